// The Reg* functions: each runs under the registry's lock, reads the hives it needs afresh when
// their files changed, and saves a change before it returns.
#include "registry/registry.h"

#include "limits.h"
#include "registry_state.h"
#include "unique_fd.h"

#include "kernel/environment.h"
#include "kernel/utf16.h"
#include "kernel/winerror.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

using platform::registry::KeyNode;
using platform::registry::KeyRef;
using platform::registry::KeyView;
using platform::registry::Registry;
using platform::registry::StoredValue;
using platform::registry::View;

namespace {

// These types are stored as UTF-16 LE and handed to callers as wchar_t text. Data of other types
// passes through byte for byte, so this test must give the same answer on the way in and on the
// way out.
bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Stored UTF-16 LE bytes as wide text; an odd last byte counts as one unit.
std::wstring WideFromStored(const std::vector<BYTE>& data) {
    std::u16string units;
    // Rounds up to leave room for an odd last byte: 5 bytes make 3 units.
    units.reserve((data.size() + 1) / 2);
    for (std::size_t i = 0; i < data.size(); i += 2) {
        const BYTE high = i + 1 < data.size() ? data[i + 1] : 0;
        // The low byte comes first, so the bytes AC 20 become the unit 0x20AC.
        units.push_back(static_cast<char16_t>(data[i] | (high << 8)));
    }
    return platform::Utf16ToWide(units);
}

// The size counts bytes of wchar_t and adds no terminator: with a four-byte wchar_t, two
// characters give 8 bytes. Empty text skips the copy, because the vector's pointer may then be
// null.
std::vector<BYTE> BytesOf(const std::wstring& text) {
    std::vector<BYTE> bytes(text.size() * sizeof(wchar_t));
    if (!text.empty()) std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

// The data as the caller sees it: text types as wchar_t text.
std::vector<BYTE> CallerData(const StoredValue& value) {
    if (!IsText(value.type)) return value.data;
    return BytesOf(WideFromStored(value.data));
}

// The reverse of CallerData: turns what the caller passed into the stored form. Text is converted
// with the NULs it contains, and none is added, so a string set without a terminator is stored
// without one.
DWORD StoredData(DWORD type, const BYTE* data, DWORD size, std::vector<BYTE>& out) {
    if (!IsText(type)) {
        out.assign(data, data + size);
        return ERROR_SUCCESS;
    }
    // Text has to be a whole number of wchar_t; a remainder would mean a character cut in two.
    if (size % sizeof(wchar_t) != 0) return ERROR_INVALID_PARAMETER;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (size > 0) std::memcpy(text.data(), data, size);
    const auto units = platform::WideToUtf16(text);
    if (!units) return ERROR_NO_UNICODE_TRANSLATION;
    out.clear();
    out.reserve(units->size() * 2);
    for (const char16_t unit : *units) {
        // Writes the low byte first whatever the byte order of the machine, which is the order
        // WideFromStored reads: 0x20AC is stored as AC 20.
        out.push_back(static_cast<BYTE>(unit & 0xFF));
        out.push_back(static_cast<BYTE>(unit >> 8));
    }
    return ERROR_SUCCESS;
}

// The Reg functions are noexcept, so an exception leaving one would end the process. They run
// their work through here, where running out of memory and other exceptions become error codes.
template <class Body>
LSTATUS Guarded(Body body) noexcept {
    try {
        return static_cast<LSTATUS>(body());
    } catch (const std::bad_alloc&) {
        return static_cast<LSTATUS>(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        return static_cast<LSTATUS>(ERROR_GEN_FAILURE);
    }
}

// The hives of key, brought up to date, and its merged view; ERROR_KEY_DELETED when gone.
DWORD Read(const KeyRef& key, KeyView& view) {
    // Refresh has to come before ViewOf, or the view would show the trees as they were before
    // another process changed the files. A handle can outlive its key, which is why existence is
    // tested again on each call.
    const DWORD result = platform::registry::Refresh(key);
    if (result != ERROR_SUCCESS) return result;
    view = platform::registry::ViewOf(key);
    return view.exists() ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Copies data to the caller's buffer with the size query and ERROR_MORE_DATA.
DWORD CopyData(const std::vector<BYTE>& bytes, LPBYTE data, LPDWORD size) {
    const auto needed = static_cast<DWORD>(bytes.size());
    // Without a buffer this is a size query and succeeds. size may be null here too, for a caller
    // that wants only the type or wants to know whether the value exists.
    if (data == nullptr) {
        if (size != nullptr) *size = needed;
        return ERROR_SUCCESS;
    }
    // With a buffer, size must not be null; the callers check that beforehand. A buffer of 4 bytes
    // for 10 bytes of data is left untouched, *size becomes 10 and the result is ERROR_MORE_DATA.
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    *size = needed;
    return ERROR_SUCCESS;
}

// Copies a name and its NUL; *chars becomes the length without the NUL.
DWORD CopyName(const std::wstring& name, LPWSTR buffer, LPDWORD chars) {
    // A name of 3 characters needs *chars to be at least 4 and leaves it at 3. When the buffer is
    // too small, neither it nor *chars is changed.
    if (*chars < name.size() + 1) return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    *chars = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// RegCreateKeyExW drops the class it is given, so queries report an empty one. The terminator is
// written before the count is cleared, because the test for room reads that count.
void EmptyClass(LPWSTR lpClass, LPDWORD lpcchClass) {
    if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) *lpClass = L'\0';
    if (lpcchClass != nullptr) *lpcchClass = 0;
}

// A null name and an empty one both mean the key's default value, so later code deals with one
// form only.
std::wstring NameOf(LPCWSTR name) { return name == nullptr ? std::wstring() : std::wstring(name); }

// Shared by open and create, which differ in argument checks, in some error codes and in what
// happens when the key is absent. The result handle is set to null early, so a failure after that
// point leaves no stale handle with the caller.
DWORD OpenOrCreate(HKEY hKey, LPCWSTR lpSubKey, DWORD dwOptions, REGSAM samDesired, PHKEY phkResult,
                   LPDWORD lpdwDisposition, bool create) {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    if (create && lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
    if (create && (dwOptions & (REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK)) != 0) {
        return ERROR_NOT_SUPPORTED;
    }
    Registry& registry = Registry::Instance();
    std::scoped_lock lock(registry.mutex());
    KeyRef base;
    DWORD result = registry.Resolve(hKey, base);
    if (result != ERROR_SUCCESS) return result;
    std::vector<std::wstring> parts;
    result = platform::registry::ParseSubKey(lpSubKey, create, parts);
    if (result != ERROR_SUCCESS) return result;
    KeyView view;
    // Refreshes the hives and rejects a base key that has been deleted. The lookup of the child
    // further down relies on this, as it calls ViewOf without a Refresh of its own.
    result = Read(base, view);
    if (result != ERROR_SUCCESS) return result;
    KeyRef child;
    result = platform::registry::Combine(base, parts, child);
    if (result != ERROR_SUCCESS) return create ? ERROR_ACCESS_DENIED : result;
    // The rights asked for are stored with the handle; ChangeKey and ReadKey check them on later
    // calls.
    child.access = platform::registry::MapAccess(samDesired);
    bool created = false;
    if (!platform::registry::ViewOf(child).exists()) {
        if (!create) return ERROR_FILE_NOT_FOUND;
        // The right to create is needed only when the key is absent. Calling the create function
        // on an existing key opens it without this right.
        if ((base.access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
        result = platform::registry::Change(platform::registry::HivesOf(child), [&] {
            return platform::registry::CreateKey(child, &created);
        });
        if (result != ERROR_SUCCESS) return result;
    }
    // created stays false unless CreateKey sets it, so a key that was already there is reported as
    // opened.
    if (lpdwDisposition != nullptr) {
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    *phkResult = registry.Register(std::move(child));
    return ERROR_SUCCESS;
}

// Runs a change on the key behind hKey after checking the rights it needs.
template <class Body>
DWORD ChangeKey(HKEY hKey, REGSAM needed, Body body) {
    Registry& registry = Registry::Instance();
    std::scoped_lock lock(registry.mutex());
    KeyRef key;
    DWORD result = registry.Resolve(hKey, key);
    if (result != ERROR_SUCCESS) return result;
    // Every bit in needed must be present, not just one of them. With needed at 0 the test passes
    // for any handle.
    if ((key.access & needed) != needed) return ERROR_ACCESS_DENIED;
    KeyView view;
    // Called for its checks: the body gets the key alone, and a key that is gone fails here before
    // Change is entered.
    result = Read(key, view);
    if (result != ERROR_SUCCESS) return result;
    return platform::registry::Change(platform::registry::HivesOf(key), [&] { return body(key); });
}

// Reads the key behind hKey after checking the rights it needs.
template <class Body>
DWORD ReadKey(HKEY hKey, REGSAM needed, Body body) {
    Registry& registry = Registry::Instance();
    std::scoped_lock lock(registry.mutex());
    KeyRef key;
    DWORD result = registry.Resolve(hKey, key);
    if (result != ERROR_SUCCESS) return result;
    if ((key.access & needed) != needed) return ERROR_ACCESS_DENIED;
    KeyView view;
    result = Read(key, view);
    if (result != ERROR_SUCCESS) return result;
    // The body runs while the lock is held, so node and value pointers taken from the view can be
    // used to fill the caller's buffers. They must not be kept beyond the body.
    return body(key, view);
}

// Times are kept per hive, not per key, so the result is the latest write to any hive that backs
// this key. It can therefore move when a different key in the same hive changes.
FILETIME LastWrite(const KeyRef& key) {
    FILETIME latest{};
    for (const auto* hive : platform::registry::HivesOf(key)) {
        const FILETIME time = hive->last_write();
        // The high halves decide and the low halves only break a tie: high 5 with low 1 is later
        // than high 4 with low 9.
        if (time.dwHighDateTime > latest.dwHighDateTime ||
            (time.dwHighDateTime == latest.dwHighDateTime &&
             time.dwLowDateTime > latest.dwLowDateTime)) {
            latest = time;
        }
    }
    return latest;
}

// Which RRF_RT_ bit accepts a type; 0 for types only RRF_RT_ANY accepts.
DWORD RestrictionBit(DWORD type) {
    switch (type) {
        case REG_NONE:
            return RRF_RT_REG_NONE;
        case REG_SZ:
            return RRF_RT_REG_SZ;
        case REG_EXPAND_SZ:
            return RRF_RT_REG_EXPAND_SZ;
        case REG_BINARY:
            return RRF_RT_REG_BINARY;
        case REG_DWORD:
            return RRF_RT_REG_DWORD;
        case REG_MULTI_SZ:
            return RRF_RT_REG_MULTI_SZ;
        case REG_QWORD:
            return RRF_RT_REG_QWORD;
        default:
            return 0;
    }
}

// Finds the value, brings it into the caller's form, and only then tests type and size. The order
// matters because expansion changes the type, and added terminators change the size that is
// reported.
DWORD GetValue(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType,
               PVOID pvData, LPDWORD pcbData) {
    if (pvData != nullptr && pcbData == nullptr) return ERROR_INVALID_PARAMETER;
    const DWORD restriction = dwFlags & RRF_RT_ANY;
    if (restriction == 0) return ERROR_INVALID_PARAMETER;
    const bool expand = (dwFlags & RRF_NOEXPAND) == 0;
    // Expansion turns REG_EXPAND_SZ into REG_SZ, so a caller that asks for the unexpanded type
    // must also pass RRF_NOEXPAND. RRF_RT_ANY is exempt, as it accepts either type.
    if ((restriction & RRF_RT_REG_EXPAND_SZ) != 0 && expand && restriction != RRF_RT_ANY) {
        return ERROR_INVALID_PARAMETER;
    }
    Registry& registry = Registry::Instance();
    std::scoped_lock lock(registry.mutex());
    KeyRef base;
    DWORD result = registry.Resolve(hkey, base);
    if (result != ERROR_SUCCESS) return result;
    std::vector<std::wstring> parts;
    result = platform::registry::ParseSubKey(lpSubKey, false, parts);
    if (result != ERROR_SUCCESS) return result;
    // The handle's query right is tested only when the value belongs to the handle's own key. With
    // a sub key the value lies in another key, and this test does not apply.
    if (parts.empty() && (base.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    KeyView view;
    result = Read(base, view);
    if (result != ERROR_SUCCESS) return result;
    KeyRef key;
    result = platform::registry::Combine(base, parts, key);
    if (result != ERROR_SUCCESS) return result;
    view = platform::registry::ViewOf(key);
    // A missing sub key gives ERROR_FILE_NOT_FOUND, while a deleted base key has already ended in
    // ERROR_KEY_DELETED inside Read.
    if (!view.exists()) return ERROR_FILE_NOT_FOUND;
    const StoredValue* value = view.FindValue(NameOf(lpValue));
    if (value == nullptr) return ERROR_FILE_NOT_FOUND;

    DWORD type = value->type;
    std::vector<BYTE> bytes;
    if (IsText(type)) {
        std::wstring text = WideFromStored(value->data);
        if (type == REG_EXPAND_SZ && expand) {
            text = platform::ExpandEnvironmentText(text);
            type = REG_SZ;
        }
        // Stored text may lack its terminator, and callers of this function may rely on one, so it
        // is added if absent.
        if (text.empty() || text.back() != L'\0') text.push_back(L'\0');
        // A list ends with two NULs. Text a, NUL, b first gains one NUL above and a second here; a
        // list already ending in two is left alone. Empty data ends up as a single NUL, since the
        // size test fails.
        if (type == REG_MULTI_SZ && text.size() >= 2 && text[text.size() - 2] != L'\0') {
            text.push_back(L'\0');
        }
        bytes = BytesOf(text);
    } else {
        bytes = value->data;
    }
    const DWORD bit = RestrictionBit(type);
    // A type without a bit of its own passes only under RRF_RT_ANY. For the others the matching
    // bit must be set, judged by the type after expansion.
    if (bit == 0 ? restriction != RRF_RT_ANY : (restriction & bit) == 0) {
        return ERROR_UNSUPPORTED_TYPE;
    }
    // Numbers must have their exact width. RRF_RT_DWORD and RRF_RT_QWORD also let REG_BINARY
    // through, but then the data has to be 4 or 8 bytes long; RRF_RT_REG_BINARY alone sets no
    // size.
    if ((type == REG_DWORD && bytes.size() != 4) || (type == REG_QWORD && bytes.size() != 8) ||
        (type == REG_BINARY && restriction == RRF_RT_DWORD && bytes.size() != 4) ||
        (type == REG_BINARY && restriction == RRF_RT_QWORD && bytes.size() != 8)) {
        return ERROR_DATATYPE_MISMATCH;
    }
    // Set before the copy, so a size query and a buffer that is too small also learn the type.
    if (pdwType != nullptr) *pdwType = type;
    return CopyData(bytes, static_cast<LPBYTE>(pvData), pcbData);
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*ulOptions*/, REGSAM samDesired,
                      PHKEY phkResult) noexcept {
    return Guarded(
        [&] { return OpenOrCreate(hKey, lpSubKey, 0, samDesired, phkResult, nullptr, false); });
}

// The class and the security attributes are accepted for the sake of the signature and have no
// effect.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*Reserved*/, LPWSTR /*lpClass*/,
                        DWORD dwOptions, REGSAM samDesired,
                        const LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, PHKEY phkResult,
                        LPDWORD lpdwDisposition) noexcept {
    return Guarded([&] {
        return OpenOrCreate(hKey, lpSubKey, dwOptions, samDesired, phkResult, lpdwDisposition,
                            true);
    });
}

LSTATUS RegCloseKey(HKEY hKey) noexcept {
    return Guarded([&] {
        // Predefined roots are not entries that Close could release, so closing one succeeds and
        // changes nothing, and the root stays usable.
        if (Registry::IsPredefined(hKey)) return ERROR_SUCCESS;
        Registry& registry = Registry::Instance();
        std::scoped_lock lock(registry.mutex());
        return registry.Close(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    });
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                         LPBYTE lpData, LPDWORD lpcbData) noexcept {
    return Guarded([&] {
        // CopyData reads *size whenever there is a buffer, so a buffer without a size must be
        // refused here.
        if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) {
            return ERROR_INVALID_PARAMETER;
        }
        return ReadKey(hKey, KEY_QUERY_VALUE, [&](const KeyRef&, const KeyView& view) {
            const StoredValue* value = view.FindValue(NameOf(lpValueName));
            if (value == nullptr) return ERROR_FILE_NOT_FOUND;
            if (lpType != nullptr) *lpType = value->type;
            // The size is that of the wchar_t form, not of the stored bytes. Unlike RegGetValueW,
            // no terminator is added, so a string stored without one comes back without one.
            return CopyData(CallerData(*value), lpData, lpcbData);
        });
    });
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD /*Reserved*/, DWORD dwType,
                       const BYTE* lpData, DWORD cbData) noexcept {
    return Guarded([&] {
        const std::wstring name = NameOf(lpValueName);
        // A name is refused if it is too long, contains a line break or has no UTF-16 form. This
        // happens before the lock is taken, so a bad name does not reach a hive.
        if (name.size() > platform::registry::kMaxValueNameLength ||
            name.find_first_of(L"\r\n") != std::wstring::npos || !platform::WideToUtf16(name)) {
            return ERROR_INVALID_PARAMETER;
        }
        // Null data with size 0 is valid and stores an empty value.
        if (lpData == nullptr && cbData != 0) return ERROR_NOACCESS;
        StoredValue value{name, dwType, {}};
        // Converts before ChangeKey is called, so text that cannot be converted fails without a
        // change being started.
        const DWORD converted = StoredData(dwType, lpData, cbData, value.data);
        if (converted != ERROR_SUCCESS) return converted;
        return ChangeKey(hKey, KEY_SET_VALUE, [&](const KeyRef& key) {
            return platform::registry::SetValue(key, std::move(value));
        });
    });
}

LSTATUS RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType,
                     PVOID pvData, LPDWORD pcbData) noexcept {
    return Guarded([&] {
        // The size must be saved now, because GetValue overwrites *pcbData with the size it needs.
        // If a 4-byte buffer meets 10 bytes of data, clearing by the new number would write 6
        // bytes past its end.
        const DWORD capacity = pcbData != nullptr ? *pcbData : 0;
        const DWORD result = GetValue(hkey, lpSubKey, lpValue, dwFlags, pdwType, pvData, pcbData);
        if (result != ERROR_SUCCESS && (dwFlags & RRF_ZEROONFAILURE) != 0 && pvData != nullptr) {
            std::memset(pvData, 0, capacity);
        }
        return result;
    });
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) noexcept {
    return Guarded([&] {
        const std::wstring name = NameOf(lpValueName);
        return ChangeKey(hKey, KEY_SET_VALUE, [&](const KeyRef& key) {
            return platform::registry::DeleteValue(key, name);
        });
    });
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) noexcept {
    return Guarded([&] {
        // A null sub key is an error here, whereas RegDeleteTreeW passes it on to ParseSubKey.
        if (lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
        std::vector<std::wstring> parts;
        DWORD result = platform::registry::ParseSubKey(lpSubKey, false, parts);
        if (result != ERROR_SUCCESS) return result;
        // With an empty path the key to delete is the one behind the handle, so the handle needs
        // the delete right. For a named sub key no right of the handle is asked for.
        const REGSAM needed = parts.empty() ? platform::registry::kDeleteRight : 0;
        return ChangeKey(hKey, needed, [&](const KeyRef& base) {
            KeyRef key;
            const DWORD combined = platform::registry::Combine(base, parts, key);
            if (combined != ERROR_SUCCESS) return combined;
            return platform::registry::DeleteKey(key);
        });
    });
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) noexcept {
    return Guarded([&] {
        std::vector<std::wstring> parts;
        DWORD result = platform::registry::ParseSubKey(lpSubKey, false, parts);
        if (result != ERROR_SUCCESS) return result;
        REGSAM needed = platform::registry::kDeleteRight | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
        // Without a sub key the change is made to the handle's own key through ClearKey, so the
        // right to set values is needed as well.
        if (parts.empty()) needed |= KEY_SET_VALUE;
        return ChangeKey(hKey, needed, [&](const KeyRef& base) {
            if (parts.empty()) return platform::registry::ClearKey(base);
            KeyRef key;
            const DWORD combined = platform::registry::Combine(base, parts, key);
            if (combined != ERROR_SUCCESS) return combined;
            return platform::registry::DeleteTree(key);
        });
    });
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                      LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                      FILETIME* lpftLastWriteTime) noexcept {
    return Guarded([&] {
        if (lpName == nullptr || lpcchName == nullptr || lpReserved != nullptr ||
            (lpClass != nullptr && lpcchClass == nullptr)) {
            return ERROR_INVALID_PARAMETER;
        }
        return ReadKey(hKey, KEY_ENUMERATE_SUB_KEYS, [&](const KeyRef& key, const KeyView& view) {
            // The index counts subkeys of the merged view as it is during this call. Nothing is
            // remembered between calls, so a subkey added or removed in the middle of an
            // enumeration can shift the rest.
            const KeyNode* child = view.SubkeyAt(dwIndex);
            if (child == nullptr) return ERROR_NO_MORE_ITEMS;
            const DWORD result = CopyName(child->name, lpName, lpcchName);
            if (result != ERROR_SUCCESS) return result;
            EmptyClass(lpClass, lpcchClass);
            // The time is taken from key, the parent, so every subkey in one enumeration gets the
            // time of the parent's hives.
            if (lpftLastWriteTime != nullptr) *lpftLastWriteTime = LastWrite(key);
            return ERROR_SUCCESS;
        });
    });
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                      LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) noexcept {
    return Guarded([&] {
        if (lpValueName == nullptr || lpcchValueName == nullptr || lpReserved != nullptr ||
            (lpData != nullptr && lpcbData == nullptr)) {
            return ERROR_INVALID_PARAMETER;
        }
        return ReadKey(hKey, KEY_QUERY_VALUE, [&](const KeyRef&, const KeyView& view) {
            const StoredValue* found = view.ValueAt(dwIndex);
            if (found == nullptr) return ERROR_NO_MORE_ITEMS;
            const StoredValue& value = *found;
            const std::vector<BYTE> bytes = CallerData(value);
            // The data buffer is tested before the name is copied. A caller whose buffer is too
            // small gets the needed size with the name buffer and its count untouched, and can
            // repeat the call with the same index.
            if (lpData != nullptr && *lpcbData < bytes.size()) {
                if (lpType != nullptr) *lpType = value.type;
                *lpcbData = static_cast<DWORD>(bytes.size());
                return ERROR_MORE_DATA;
            }
            const DWORD result = CopyName(value.name, lpValueName, lpcchValueName);
            // If the name does not fit, type and data are left as they were. The data is known to
            // fit by now, so the copy at the end does not fail for lack of room.
            if (result != ERROR_SUCCESS) return result;
            if (lpType != nullptr) *lpType = value.type;
            return CopyData(bytes, lpData, lpcbData);
        });
    });
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                         LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                         LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                         LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime) noexcept {
    return Guarded([&] {
        if (lpReserved != nullptr || (lpClass != nullptr && lpcchClass == nullptr)) {
            return ERROR_INVALID_PARAMETER;
        }
        return ReadKey(hKey, KEY_QUERY_VALUE, [&](const KeyRef& key, const KeyView& view) {
            const std::vector<const KeyNode*> children = view.Subkeys();
            const std::vector<const StoredValue*> values = view.Values();
            DWORD longest_key = 0;
            for (const KeyNode* child : children) {
                // Lengths leave out the NUL, while CopyName demands room for it, so a caller has
                // to add 1 when sizing a name buffer.
                longest_key = std::max(longest_key, static_cast<DWORD>(child->name.size()));
            }
            DWORD longest_name = 0;
            DWORD largest = 0;
            for (const StoredValue* value : values) {
                longest_name = std::max(longest_name, static_cast<DWORD>(value->name.size()));
                // Measured in the form the caller will receive. With a four-byte wchar_t, a
                // two-character string stored in 4 bytes counts as 8; the stored size would lead
                // to a buffer that is too small.
                largest = std::max(largest, static_cast<DWORD>(CallerData(*value).size()));
            }
            EmptyClass(lpClass, lpcchClass);
            if (lpcSubKeys != nullptr) *lpcSubKeys = static_cast<DWORD>(children.size());
            if (lpcbMaxSubKeyLen != nullptr) *lpcbMaxSubKeyLen = longest_key;
            if (lpcbMaxClassLen != nullptr) *lpcbMaxClassLen = 0;
            if (lpcValues != nullptr) *lpcValues = static_cast<DWORD>(values.size());
            if (lpcbMaxValueNameLen != nullptr) *lpcbMaxValueNameLen = longest_name;
            if (lpcbMaxValueLen != nullptr) *lpcbMaxValueLen = largest;
            // No security descriptor is reported for a key, so its size is 0, like the class
            // length above.
            if (lpcbSecurityDescriptor != nullptr) *lpcbSecurityDescriptor = 0;
            if (lpftLastWriteTime != nullptr) *lpftLastWriteTime = LastWrite(key);
            return ERROR_SUCCESS;
        });
    });
}

LSTATUS RegFlushKey(HKEY hKey) noexcept {
    return Guarded([&] {
        // Changes are saved before the call that makes them returns, so there is nothing left to
        // write. The read still reports a bad handle or a deleted key, and needed is 0, so any
        // open handle may flush.
        return ReadKey(hKey, 0, [](const KeyRef&, const KeyView&) { return ERROR_SUCCESS; });
    });
}
