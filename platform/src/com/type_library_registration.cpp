// Registration of type libraries in HKEY_CLASSES_ROOT as Windows lays it out, and loading a
// registered one: TypeLib\{libid}\{major.minor}\{lcid}\win64 names the file.
#include "com/owners.h"
#include "com/result.h"
#include "com/type_library.h"
#include "crt/wide_compare.h"
#include "registry/registry.h"

#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace {

using unique_hkey = platform::unique_any<HKEY, &RegCloseKey>;

// The proxies of dual (automation) interfaces and of dispatch-only ones.
constexpr wchar_t kAutomationProxy[] = L"{00020424-0000-0000-C000-000000000046}";
constexpr wchar_t kDispatchProxy[] = L"{00020420-0000-0000-C000-000000000046}";

// The braced text is 38 characters long, so 39 leaves room for the terminating null.
std::wstring GuidText(REFGUID guid) {
    wchar_t text[39];
    StringFromGUID2(guid, text, 39);
    return text;
}

// Gives lower-case digits without padding, so language 1033 becomes "409". Key names are built
// with this for both writing and lookup, so a change here would miss keys already registered.
std::wstring Hex(unsigned value) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%x", value);
    return text;
}

// Both parts are hexadecimal: version 1.10 is registered as "1.a".
std::wstring VersionText(WORD major, WORD minor) { return Hex(major) + L"." + Hex(minor); }

std::wstring LibraryKey(REFGUID libid) { return L"TypeLib\\" + GuidText(libid); }

// Any kind other than SYS_WIN32 maps to win64.
std::wstring PlatformKey(SYSKIND syskind) { return syskind == SYS_WIN32 ? L"win32" : L"win64"; }

// Writes the text as the value name of the key path under HKEY_CLASSES_ROOT, creating it.
HRESULT SetText(const std::wstring& path, LPCWSTR name, const std::wstring& text) {
    unique_hkey key;
    // Opens the key if it exists and otherwise creates it along with missing parents, so callers
    // can write a deep path directly.
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        key.put(), nullptr) != ERROR_SUCCESS) {
        return TYPE_E_REGISTRYACCESS;
    }
    // REG_SZ data is sized in bytes and includes the terminating null, hence the + 1.
    const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    if (RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       bytes) != ERROR_SUCCESS) {
        return TYPE_E_REGISTRYACCESS;
    }
    return S_OK;
}

// A text value of the key path; nothing when it is absent or not text.
std::optional<std::wstring> GetText(HKEY root, const std::wstring& path, LPCWSTR name = nullptr) {
    // The first query asks only for the size in bytes, the second fetches the text. If the value
    // grows in between, the second fails and the value counts as absent.
    DWORD size = 0;
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
            ERROR_SUCCESS ||
        size < sizeof(wchar_t)) {
        return std::nullopt;
    }
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, text.data(), &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The reported size includes the terminating null, so the string is cut back to its real
    // length; otherwise comparisons and joined paths would carry the null along.
    text.resize(std::wcslen(text.c_str()));
    return text;
}

// Collects all names before returning, so callers can delete keys while looping over the result
// without upsetting the enumeration index. A key that can't be opened gives an empty list.
std::vector<std::wstring> SubKeys(HKEY root, const std::wstring& path) {
    std::vector<std::wstring> names;
    unique_hkey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // RegEnumKeyExW overwrites length with the length of the name, so it has to be reset on
        // each pass. Key names have at most 255 characters, which fit with their null.
        DWORD length = 256;
        if (RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name, length);
    }
    return names;
}

bool KeyExists(const std::wstring& path) {
    unique_hkey key;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

// Deletes the key when it has no sub-keys left.
void DeleteIfEmpty(const std::wstring& path) {
    if (SubKeys(HKEY_CLASSES_ROOT, path).empty()) {
        static_cast<void>(RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str()));
    }
}

// The version key of the registered library that LoadRegTypeLib takes: the same major version,
// the highest minor one at or above minor.
std::optional<std::wstring> FindVersion(REFGUID libid, WORD major, WORD minor) {
    std::optional<std::wstring> best;
    unsigned best_minor = 0;
    for (const std::wstring& name : SubKeys(HKEY_CLASSES_ROOT, LibraryKey(libid))) {
        unsigned found_major = 0, found_minor = 0;
        wchar_t rest = 0;
        // The extra %lc catches trailing characters: "1.2" converts two fields and is taken, while
        // "1.2x" converts three and "1" only one, so both are skipped.
        if (std::swscanf(name.c_str(), L"%x.%x%lc", &found_major, &found_minor, &rest) != 2) {
            continue;
        }
        // Asked for 1.2 with 1.1, 1.3, 1.a and 2.0 registered, this passes over 1.1 and 2.0, takes
        // 1.3 and then replaces it with 1.a, whose minor version is 10.
        if (found_major != major || found_minor < minor || (best && found_minor <= best_minor)) {
            continue;
        }
        // The name is kept as found in the registry, because rebuilding it from the numbers could
        // give a different spelling.
        best = name;
        best_minor = found_minor;
    }
    return best;
}

// The registered file of a library version for lcid, its primary language or 0.
std::optional<std::wstring> FindPath(REFGUID libid, WORD major, WORD minor, LCID lcid) {
    // Only this one version is searched; if it lacks the language, a lower minor version that has
    // it is not tried.
    const std::optional<std::wstring> version = FindVersion(libid, major, minor);
    if (!version) return std::nullopt;
    const std::wstring base = LibraryKey(libid) + L"\\" + *version + L"\\";
    // For 0x409 the keys tried are 409, 9 and 0. Language outranks platform: a win32 file under
    // 409 is chosen before a win64 file under 9.
    for (const LCID candidate : {lcid, lcid & 0x3FF, LCID{0}}) {
        for (const SYSKIND syskind : {SYS_WIN64, SYS_WIN32}) {
            if (auto path = GetText(HKEY_CLASSES_ROOT,
                                    base + Hex(candidate) + L"\\" + PlatformKey(syskind))) {
                return path;
            }
        }
    }
    return std::nullopt;
}

// Writes the Interface keys one by one and returns at the first failure, leaving those already
// written in place.
HRESULT RegisterInterfaces(ITypeLib* library, const std::wstring& libid,
                           const std::wstring& version) {
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
        platform::com_ptr<ITypeInfo> info;
        RETURN_IF_FAILED(library->GetTypeInfo(i, info.put()));
        TYPEATTR* attr = nullptr;
        RETURN_IF_FAILED(info->GetTypeAttr(&attr));
        // The needed fields are copied out because attr must not be used after ReleaseTypeAttr.
        const TYPEKIND kind = attr->typekind;
        const WORD flags = attr->wTypeFlags;
        const GUID iid = attr->guid;
        info->ReleaseTypeAttr(attr);
        const bool automation = (flags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)) != 0;
        // Dispatch interfaces are registered whatever their flags, plain interfaces only when dual
        // or marked for automation; classes and other kinds are skipped.
        if (kind != TKIND_DISPATCH && !(kind == TKIND_INTERFACE && automation)) continue;
        platform::unique_bstr name;
        RETURN_IF_FAILED(
            info->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr));
        const std::wstring key = L"Interface\\" + GuidText(iid);
        const wchar_t* proxy = automation ? kAutomationProxy : kDispatchProxy;
        // A null BSTR stands for an empty string, so it is replaced before a std::wstring is built
        // from it.
        RETURN_IF_FAILED(SetText(key, nullptr, name.get() != nullptr ? name.get() : L""));
        RETURN_IF_FAILED(SetText(key + L"\\ProxyStubClsid", nullptr, proxy));
        RETURN_IF_FAILED(SetText(key + L"\\ProxyStubClsid32", nullptr, proxy));
        // UnRegisterTypeLib finds the interfaces of a library by this value and Version, so both
        // must keep the form it compares with.
        RETURN_IF_FAILED(SetText(key + L"\\TypeLib", nullptr, libid));
        RETURN_IF_FAILED(SetText(key + L"\\TypeLib", L"Version", version));
    }
    return S_OK;
}

}  // namespace

// The function try block matters because building strings can throw, and an exception leaving a
// noexcept function would end the process.
HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) noexcept try {
    if (ptlib == nullptr || szFullPath == nullptr) return E_INVALIDARG;
    TLIBATTR* attr = nullptr;
    RETURN_IF_FAILED(ptlib->GetLibAttr(&attr));
    // A copy of the structure outlives the release on the next line.
    const TLIBATTR lib = *attr;
    ptlib->ReleaseTLibAttr(attr);
    platform::unique_bstr name, help;
    RETURN_IF_FAILED(ptlib->GetDocumentation(-1, name.put(), help.put(), nullptr, nullptr));

    const std::wstring version = VersionText(lib.wMajorVerNum, lib.wMinorVerNum);
    const std::wstring key = LibraryKey(lib.guid) + L"\\" + version;
    const std::wstring path = szFullPath;
    std::wstring help_dir;
    if (szHelpDir != nullptr) {
        // Without a help directory the library's own folder is used: C:\libs\a.tlb gives C:\libs,
        // and a path with no separator gives an empty text.
        help_dir = szHelpDir;
    } else if (const std::size_t slash = path.find_last_of(L"\\/"); slash != std::wstring::npos) {
        help_dir = path.substr(0, slash);
    }
    // The help string serves as the title when there is one, the library name otherwise;
    // SysStringLen returns 0 for a null BSTR.
    const BSTR title = SysStringLen(help.get()) != 0 ? help.get() : name.get();
    RETURN_IF_FAILED(SetText(key, nullptr, title != nullptr ? title : L""));
    // The flags are written in decimal, unlike the hexadecimal version and language.
    RETURN_IF_FAILED(SetText(key + L"\\FLAGS", nullptr, std::to_wstring(lib.wLibFlags)));
    RETURN_IF_FAILED(SetText(key + L"\\HELPDIR", nullptr, help_dir));
    RETURN_IF_FAILED(
        SetText(key + L"\\" + Hex(lib.lcid) + L"\\" + PlatformKey(lib.syskind), nullptr, path));
    return RegisterInterfaces(ptlib, GuidText(lib.guid), version);
}
CATCH_RETURN()

HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                          SYSKIND syskind) noexcept try {
    const std::wstring libid = GuidText(libID);
    const std::wstring version = VersionText(wVerMajor, wVerMinor);
    const std::wstring key = LibraryKey(libID) + L"\\" + version;
    const std::wstring platform_key = key + L"\\" + Hex(lcid) + L"\\" + PlatformKey(syskind);
    // Checked before anything is deleted. The version, language and platform must match exactly,
    // with none of the fallbacks that FindPath allows.
    if (!KeyExists(platform_key)) return TYPE_E_LIBNOTREGISTERED;

    // The interface keys that name this library version; found in the registry, so they go
    // even when the file is gone.
    for (const std::wstring& iid : SubKeys(HKEY_CLASSES_ROOT, L"Interface")) {
        const std::wstring interface_key = L"Interface\\" + iid;
        const auto owner = GetText(HKEY_CLASSES_ROOT, interface_key + L"\\TypeLib");
        const auto owner_version =
            GetText(HKEY_CLASSES_ROOT, interface_key + L"\\TypeLib", L"Version");
        // Both the library id and the version must match, so interfaces since registered by
        // another version keep their keys. A key lacking either value is left alone.
        if (owner && owner_version && _wcsicmp(owner->c_str(), libid.c_str()) == 0 &&
            _wcsicmp(owner_version->c_str(), version.c_str()) == 0) {
            static_cast<void>(RegDeleteTreeW(HKEY_CLASSES_ROOT, interface_key.c_str()));
        }
    }
    // Of the deletions here, only this one reports failure; the others are cleanup whose results
    // are ignored.
    if (RegDeleteTreeW(HKEY_CLASSES_ROOT, platform_key.c_str()) != ERROR_SUCCESS) {
        return TYPE_E_REGISTRYACCESS;
    }
    // The language key stays while the other platform is still registered under it.
    DeleteIfEmpty(key + L"\\" + Hex(lcid));
    // The version goes when no language is left under it (FLAGS and HELPDIR are no language).
    bool languages_left = false;
    // With 409 and FLAGS left the version stays; with only FLAGS and HELPDIR left it is deleted
    // together with them.
    for (const std::wstring& sub : SubKeys(HKEY_CLASSES_ROOT, key)) {
        languages_left = languages_left || (_wcsicmp(sub.c_str(), L"FLAGS") != 0 &&
                                            _wcsicmp(sub.c_str(), L"HELPDIR") != 0);
    }
    if (!languages_left) static_cast<void>(RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str()));
    // The library's own key goes only after its last version has gone.
    DeleteIfEmpty(LibraryKey(libID));
    return S_OK;
}
CATCH_RETURN()

HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                       ITypeLib** pptlib) noexcept try {
    if (pptlib == nullptr) return E_INVALIDARG;
    *pptlib = nullptr;
    // The file loaded may have a higher minor version than asked for, or another language, as
    // FindPath allows.
    const std::optional<std::wstring> path = FindPath(rguid, wVerMajor, wVerMinor, lcid);
    if (!path) return TYPE_E_LIBNOTREGISTERED;
    return LoadTypeLib(path->c_str(), pptlib);
}
CATCH_RETURN()

HRESULT QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid,
                              BSTR* lpbstrPathName) noexcept try {
    if (lpbstrPathName == nullptr) return E_INVALIDARG;
    *lpbstrPathName = nullptr;
    // Uses the same search as LoadRegTypeLib, so both settle on the same file, but here it is not
    // opened.
    const std::optional<std::wstring> path = FindPath(guid, wMaj, wMin, lcid);
    if (!path) return TYPE_E_LIBNOTREGISTERED;
    *lpbstrPathName = SysAllocStringLen(path->data(), static_cast<UINT>(path->size()));
    // The caller owns the returned string and frees it with SysFreeString.
    return *lpbstrPathName == nullptr ? E_OUTOFMEMORY : S_OK;
}
CATCH_RETURN()
