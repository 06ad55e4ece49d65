/*
 * Wraps the Win32 registry read calls behind the DataKey interface, so callers can walk keys
 * without touching handles. OpenRegistryKey and RegistryKey::OpenSubKey open a key into a
 * RegKeyHandle, which is then moved into a shared RegistryKey that owns it. The value readers
 * forward to free functions that check type and size and write the output only on success, so a
 * caller's default survives a failed read.
 */
#include "settings_export/registry_key.h"

#include "kernel/winerror.h"

#include <new>

namespace Orvex::Migration {
namespace {

// A sub-key name buffer as the older product used it.
constexpr DWORD kNameChars = 260;
// Times the string read starts over when the value grows between the size query and the read.
constexpr int kStringReadAttempts = 4;

}  // namespace

RegKeyHandle& RegKeyHandle::operator=(RegKeyHandle&& other) noexcept {
    if (this != &other) {
        reset();
        key_ = other.release();
    }
    return *this;
}

// Closes a key already held before handing out the address, because an API writing through the
// pointer would otherwise overwrite the handle and leak it.
HKEY* RegKeyHandle::put() {
    reset();
    return &key_;
}

HKEY RegKeyHandle::release() {
    HKEY key = key_;
    key_ = nullptr;
    return key;
}

void RegKeyHandle::reset() {
    if (key_ != nullptr) RegCloseKey(key_);
    key_ = nullptr;
}

bool OpenKeyForReading(HKEY parent, const std::wstring& path, RegKeyHandle& key) {
    // Read access only: an account that may only read the older keys still migrates them.
    HKEY opened = nullptr;
    if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    key = RegKeyHandle(opened);
    return true;
}

// Appends to names without clearing it and never returns ERROR_SUCCESS: the loop ends only on
// another status, which is ERROR_NO_MORE_ITEMS once the sub-keys run out.
LONG EnumKeyNames(HKEY key, std::vector<std::wstring>& names) {
    wchar_t name[kNameChars];
    for (DWORD index = 0;; ++index) {
        // RegEnumKeyExW replaces this capacity with the length of the name without its terminator,
        // so it must be set again on each pass.
        DWORD chars = kNameChars;
        const LONG status =
            RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) return status;
        names.emplace_back(name, chars);
    }
}

bool ReadDwordValue(HKEY key, const std::wstring& name, DWORD& value) {
    DWORD type = REG_NONE;
    DWORD read = 0;
    DWORD size = sizeof read;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&read),
                         &size) != ERROR_SUCCESS) {
        return false;
    }
    // A shorter value or one of another type can also fit the buffer, so the type and the exact
    // four bytes are both checked; a longer value has already failed above with ERROR_MORE_DATA.
    if (type != REG_DWORD || size != sizeof read) return false;
    value = read;
    return true;
}

bool ReadLongValue(HKEY key, const std::wstring& name, LONG& value) {
    DWORD read = 0;
    if (!ReadDwordValue(key, name, read)) return false;
    value = static_cast<LONG>(read);
    return true;
}

bool ReadFlagValue(HKEY key, const std::wstring& name, bool& value) {
    DWORD read = 0;
    if (!ReadDwordValue(key, name, read)) return false;
    value = read != 0;
    return true;
}

bool ReadStringValue(HKEY key, const std::wstring& name, std::wstring& value) {
    // The buffer takes the size the registry reports, so a long value costs one allocation
    // rather than one per step of a fixed growth.
    for (int attempt = 0; attempt < kStringReadAttempts; ++attempt) {
        DWORD type = REG_NONE;
        DWORD size = 0;
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
            return false;
        }
        if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
        if (size % sizeof(wchar_t) != 0) return false;
        if (size == 0) {
            value.clear();
            return true;
        }
        std::wstring buffer;
        try {
            buffer.resize(size / sizeof(wchar_t));
        } catch (const std::bad_alloc&) {
            return false;
        }
        // size goes in as the buffer's capacity and comes back as the bytes read. If the value
        // grew since the first query, ERROR_MORE_DATA starts a new attempt with a fresh size; if
        // it shrank, the later resize trims the buffer.
        const LONG status = RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                             reinterpret_cast<BYTE*>(buffer.data()), &size);
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) return false;
        if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
        if (size % sizeof(wchar_t) != 0) return false;
        if (size == 0) {
            value.clear();
            return true;
        }
        buffer.resize(size / sizeof(wchar_t));
        // The stored data must end in a terminator: "ab" takes 6 bytes, three characters with the
        // zero. Going through c_str() then drops that zero and cuts the text at any earlier one.
        if (buffer.back() != L'\0') return false;
        value = buffer.c_str();
        return true;
    }
    return false;
}

bool RegistryKey::OpenSubKey(std::shared_ptr<DataKey>& key, const std::wstring& name) {
    RegKeyHandle opened;
    if (!OpenKeyForReading(key_.get(), name, opened)) return false;
    key = std::make_shared<RegistryKey>(std::move(opened));
    return true;
}

LONG RegistryKey::EnumSubKeys(std::vector<std::wstring>& names) {
    return EnumKeyNames(key_.get(), names);
}

bool RegistryKey::ReadBool(const std::wstring& name, bool& value) {
    return ReadFlagValue(key_.get(), name, value);
}

bool RegistryKey::ReadLong(const std::wstring& name, LONG& value) {
    return ReadLongValue(key_.get(), name, value);
}

bool RegistryKey::ReadDword(const std::wstring& name, DWORD& value) {
    return ReadDwordValue(key_.get(), name, value);
}

bool RegistryKey::ReadString(const std::wstring& name, std::wstring& value) {
    return ReadStringValue(key_.get(), name, value);
}

// A registry key reports no lock flag, and the caller's variable is left alone.
bool RegistryKey::ReadLockFlag(const std::wstring&, bool&) { return false; }

std::shared_ptr<DataKey> OpenRegistryKey(HKEY root, const std::wstring& path) {
    RegKeyHandle opened;
    if (!OpenKeyForReading(root, path, opened)) return {};
    return std::make_shared<RegistryKey>(std::move(opened));
}

}  // namespace Orvex::Migration
