// FindResourceW and the rest over the module table; LoadStringW over its decoded strings.
#include "kernel/module_resources.h"

#include "module_table.h"

#include "kernel/last_error.h"
#include "kernel/utf16.h"
#include "kernel/winerror.h"

#include <cwctype>
#include <optional>

namespace {

using platform::ResourceKey;

// A type or name argument as a key: a number, "#number", or text compared in upper case.
std::optional<ResourceKey> KeyOf(LPCWSTR name) {
    // Null is refused first, since it would otherwise pass as number 0. The IS_INTRESOURCE test
    // has to precede the string copy, because such a value is a number and points at no text.
    if (name == nullptr) return std::nullopt;
    if (IS_INTRESOURCE(name))
        return ResourceKey{static_cast<std::uint16_t>(reinterpret_cast<ULONG_PTR>(name)), {}};
    std::wstring text(name);
    if (text.empty()) return std::nullopt;
    if (text[0] == L'#') {
        unsigned long value = 0;
        // Allows one to five digits, so the sum stays small; "#10" runs through 1 to 10 and gives
        // the same key as the plain number 10. Five digits can still pass 16 bits, as "#65536"
        // does, hence the later range check.
        if (text.size() < 2 || text.size() > 6) return std::nullopt;
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i] < L'0' || text[i] > L'9') return std::nullopt;
            value = value * 10 + static_cast<unsigned long>(text[i] - L'0');
        }
        if (value > 0xFFFF) return std::nullopt;
        return ResourceKey{static_cast<std::uint16_t>(value), {}};
    }
    // Raises ASCII letters only, just as ReadKey does for names stored in a blob. The two must
    // change together, or named resources stop matching.
    for (wchar_t& c : text) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    std::optional<std::u16string> units = platform::WideToUtf16(text);
    if (!units) return std::nullopt;
    return ResourceKey{0, std::move(*units)};
}

// The handle returned is the address of the table's own entry, so it holds only while the module's
// blob stays registered. When both arguments are unusable, the type is the one reported.
HRSRC Find(HMODULE module, LPCWSTR type, LPCWSTR name, std::optional<WORD> language) noexcept {
    try {
        const std::optional<ResourceKey> type_key = KeyOf(type);
        const std::optional<ResourceKey> name_key = KeyOf(name);
        if (!type_key) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return nullptr;
        }
        if (!name_key) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        DWORD error = 0;
        const platform::ResourceBlobEntry* entry = platform::detail::FindModuleResource(
            platform::detail::ModuleBase(module), *type_key, *name_key, language, error);
        if (entry == nullptr) SetLastError(error);
        return reinterpret_cast<HRSRC>(const_cast<platform::ResourceBlobEntry*>(entry));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

const platform::ResourceBlobEntry* EntryOf(HRSRC resource) {
    return reinterpret_cast<const platform::ResourceBlobEntry*>(resource);
}

}  // namespace

HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) noexcept {
    return Find(hModule, lpType, lpName, std::nullopt);
}

HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) noexcept {
    // Language 0 stands for no preference, which selects the first entry of that type and name.
    return Find(hModule, lpType, lpName,
                wLanguage == 0 ? std::nullopt : std::optional<WORD>(wLanguage));
}

HGLOBAL LoadResource(HMODULE, HRSRC hResInfo) noexcept {
    if (hResInfo == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Points straight into the registered blob without copying, which is why LockResource can
    // return its argument and FreeResource has nothing to release.
    return const_cast<std::uint8_t*>(EntryOf(hResInfo)->data);
}

LPVOID LockResource(HGLOBAL hResData) noexcept { return hResData; }

DWORD SizeofResource(HMODULE, HRSRC hResInfo) noexcept {
    if (hResInfo == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return EntryOf(hResInfo)->size;
}

BOOL FreeResource(HGLOBAL) noexcept { return FALSE; }

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) noexcept {
    if (lpBuffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try {
        // FindModuleString narrows the block number to 16 bits, so larger ids must stop here: id
        // 1048576 would give block 65537, which wraps to block 1.
        const std::wstring* text = uID > 0xFFFF ? nullptr
                                                : platform::detail::FindModuleString(
                                                      platform::detail::ModuleBase(hInstance), uID);
        // With a size of 0, lpBuffer receives a pointer instead of characters. It refers to the
        // cached string, so the caller must not write through it or keep it after the module
        // unregisters.
        if (cchBufferMax == 0) {
            if (text == nullptr) {
                SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
                return 0;
            }
            *reinterpret_cast<LPCWSTR*>(lpBuffer) = text->data();
            return static_cast<int>(text->size());
        }
        if (cchBufferMax < 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (text == nullptr) {
            lpBuffer[0] = L'\0';
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return 0;
        }
        // One place is kept for the terminator: "Hello" into a buffer of 4 copies "Hel" and
        // returns 3. A buffer of 1 gets only the terminator and returns 0.
        const std::size_t copied =
            std::min(text->size(), static_cast<std::size_t>(cchBufferMax - 1));
        text->copy(lpBuffer, copied);
        lpBuffer[copied] = L'\0';
        return static_cast<int>(copied);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}
