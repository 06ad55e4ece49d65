// LoadLibraryW and its kin over the dynamic loader. The loads of each module are counted here
// so that DllMain sees one attach and one detach per process, as on Windows.
#include "kernel/module_loader.h"

#include "module_table.h"

#include "com/remoting/interface_table.h"
#include "kernel/environment.h"
#include "kernel/last_error.h"
#include "kernel/system_info.h"
#include "kernel/text_conversion.h"
#include "kernel/winerror.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <cwctype>
#include <map>
#include <mutex>
#include <string>

namespace {

// The record that LoadLibraryExW and FreeLibrary share for one module, keyed by its base address.
// Each successful load adds one to count and one handle, and each release takes both back, so
// handles is not empty while count is above zero.
struct Loaded {
    int count = 0;               // LoadLibrary calls not yet undone
    bool attached = false;       // DllMain has seen DLL_PROCESS_ATTACH
    std::vector<void*> handles;  // one dlopen handle per load
};

// Note: recursive, as a DllMain may load other modules.
std::recursive_mutex& LoaderLock() {
    // Allocated and never freed, so a FreeLibrary made while the process exits still finds a live
    // mutex.
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

// Callers hold LoaderLock. A map keeps its elements in place, so the Loaded reference held across
// a DllMain call survives nested loads that add other modules.
std::map<HMODULE, Loaded>& LoadedModules() {
    static auto* modules = new std::map<HMODULE, Loaded>;
    return *modules;
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring BaseName(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The module's base from a dlopen handle.
HMODULE BaseOf(void* handle) {
    // l_ld, the address of the object's dynamic section, lies inside the mapped object, which is
    // all ModuleBase needs to find the base.
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
    return platform::detail::ModuleBase(map->l_ld);
}

// dlsym on a handle also searches the libraries the module depends on. Without the base
// comparison, a module with no DllMain of its own would have a dependency's DllMain run in its
// place.
PDLL_MAIN EntryPoint(HMODULE module, void* handle) {
    void* symbol = ::dlsym(handle, "DllMain");
    if (symbol == nullptr || platform::detail::ModuleBase(symbol) != module) return nullptr;
    return reinterpret_cast<PDLL_MAIN>(symbol);
}

struct Search {
    std::wstring name;  // lower case
    bool whole_path = false;
    const void* found = nullptr;
};

// Callback of dl_iterate_phdr: 0 goes on to the next object, 1 stops at the match. Objects without
// a name, as the executable is listed, are passed over. The program header address kept in found
// lies within the object, so GetModuleHandleW can turn it into a base.
int MatchObject(dl_phdr_info* info, std::size_t, void* data) {
    auto& search = *static_cast<Search*>(data);
    if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
    const std::optional<std::wstring> path = platform::Utf8ToWide(info->dlpi_name);
    if (!path) return 0;
    const std::wstring candidate = Lower(search.whole_path ? *path : BaseName(*path));
    if (candidate != search.name) return 0;
    search.found = info->dlpi_phdr;
    return 1;
}

// "kernel32" is the platform itself: its exports are the platform's own functions.
HMODULE PlatformModule() noexcept {
    return platform::detail::ModuleBase(reinterpret_cast<const void*>(&IsWow64Process));
}

// A module of the system folders ("%SystemRoot%\\System32", "%SystemRoot%\\SysWOW64") is the
// shared object of that name beside the platform library; other names are unchanged.
std::wstring SystemModuleName(const std::wstring& name) {
    // Expects the '/' form that SharedObjectName produces. With a system root of R,
    // "R/System32/libfoo.so" becomes the platform library's folder plus "/libfoo.so". The folder
    // is compared without case, and a step that fails gives the name back unchanged.
    const std::size_t slash = name.find_last_of(L'/');
    if (slash == std::wstring::npos) return name;
    std::wstring root = platform::ExpandEnvironmentText(L"%SystemRoot%");
    for (wchar_t& c : root) {
        if (c == L'\\') c = L'/';
    }
    while (!root.empty() && root.back() == L'/') root.pop_back();
    const std::wstring folder = Lower(name.substr(0, slash));
    if (folder != Lower(root + L"/system32") && folder != Lower(root + L"/syswow64")) return name;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&IsWow64Process), &info) == 0 ||
        info.dli_fname == nullptr) {
        return name;
    }
    const std::optional<std::wstring> own = platform::Utf8ToWide(info.dli_fname);
    if (!own) return name;
    const std::size_t own_slash = own->find_last_of(L'/');
    if (own_slash == std::wstring::npos) return name;
    return own->substr(0, own_slash) + name.substr(slash);
}

bool NamesKernel32(const std::wstring& name) {
    const std::wstring lower = Lower(name);
    return lower == L"kernel32" || lower == L"kernel32.dll";
}

struct Export {
    const char* name;
    FARPROC function;
};

template <class Function>
FARPROC AsProc(Function function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(function));
}

FARPROC Kernel32Export(const char* name) {
    static const Export exports[] = {
        {"IsWow64Process", AsProc(&IsWow64Process)},
        {"GetNativeSystemInfo", AsProc(&GetNativeSystemInfo)},
        {"Wow64DisableWow64FsRedirection", AsProc(&Wow64DisableWow64FsRedirection)},
        {"Wow64RevertWow64FsRedirection", AsProc(&Wow64RevertWow64FsRedirection)},
    };
    for (const Export& entry : exports) {
        if (std::strcmp(entry.name, name) == 0) return entry.function;
    }
    return nullptr;
}

}  // namespace

namespace platform {

// "bin\\Foo.DLL" becomes "bin/Foo.DLL", then "bin/libFoo.so": the suffix matches in either case,
// but the stem keeps its own, which matters on a case-sensitive file system. A name without the
// suffix only has its slashes turned, and a bare ".dll" fails the length test and stays as it is.
std::wstring SharedObjectName(const std::wstring& module_name) {
    std::wstring path = module_name;
    for (wchar_t& c : path) {
        if (c == L'\\') c = L'/';
    }
    const std::size_t slash = path.find_last_of(L'/');
    const std::size_t start = slash == std::wstring::npos ? 0 : slash + 1;
    const std::wstring name = path.substr(start);
    if (name.size() > 4 && Lower(name.substr(name.size() - 4)) == L".dll") {
        // A name that already begins with "lib" keeps it: libx.dll is libx.so.
        const wchar_t* prefix = Lower(name).starts_with(L"lib") ? L"" : L"lib";
        return path.substr(0, start) + prefix + name.substr(0, name.size() - 4) + L".so";
    }
    return path;
}

}  // namespace platform

HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) noexcept {
    if (lpLibFileName == nullptr || hFile != nullptr || lpLibFileName[0] == L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        // Returned without being counted; the early return in FreeLibrary is the counterpart.
        if (NamesKernel32(lpLibFileName)) return PlatformModule();
        const std::wstring name = SystemModuleName(platform::SharedObjectName(lpLibFileName));
        const std::optional<std::string> path = platform::WideToUtf8(name);
        if (!path) {
            SetLastError(ERROR_INVALID_NAME);
            return nullptr;
        }
        // dlopen returns null for a missing file and a broken one alike, so a name with a folder
        // is probed first to tell the two errors apart. A bare name goes through the linker's
        // search, where there is no single file to probe.
        const bool has_folder = name.find(L'/') != std::wstring::npos;
        if (has_folder && ::access(path->c_str(), F_OK) != 0) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        // Held until return, DllMain included, so two threads loading one module cannot both find
        // it unattached.
        std::scoped_lock lock(LoaderLock());
        void* handle = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            SetLastError(has_folder ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        const HMODULE module = BaseOf(handle);
        if (module == nullptr) {
            ::dlclose(handle);
            SetLastError(ERROR_BAD_EXE_FORMAT);
            return nullptr;
        }
        Loaded& loaded = LoadedModules()[module];
        // These flags withhold only the DllMain call. The object still goes through dlopen, so its
        // static initialisers run and its resources register. When a plain load follows a
        // data-only one, attached is still false and the attach is sent then, as count goes from 1
        // to 2.
        const bool data_only =
            (dwFlags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE |
                        LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | DONT_RESOLVE_DLL_REFERENCES)) != 0;
        if (!data_only && !loaded.attached) {
            if (const PDLL_MAIN main = EntryPoint(module, handle)) {
                if (!main(module, DLL_PROCESS_ATTACH, nullptr)) {
                    // A failed attach is followed by a detach, then the module goes.
                    main(module, DLL_PROCESS_DETACH, nullptr);
                    // Earlier data-only loads may still hold the module, so the record goes only
                    // when no load is counted.
                    if (loaded.count == 0) LoadedModules().erase(module);
                    ::dlclose(handle);
                    SetLastError(ERROR_DLL_INIT_FAILED);
                    return nullptr;
                }
            }
            // Set even when the module has no DllMain, so later loads skip the search for one.
            loaded.attached = true;
        }
        ++loaded.count;
        loaded.handles.push_back(handle);
        return module;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) noexcept {
    return LoadLibraryExW(lpLibFileName, nullptr, 0);
}

BOOL FreeLibrary(HMODULE hLibModule) noexcept {
    // "kernel32" stays loaded.
    if (hLibModule != nullptr && hLibModule == PlatformModule()) return TRUE;
    std::scoped_lock lock(LoaderLock());
    auto& modules = LoadedModules();
    const auto found = modules.find(platform::detail::ModuleBase(hLibModule));
    // A record with count 0 exists while a module's first attach is running. A DllMain that frees
    // its own module at that point is refused here, before handles.back() is reached on an empty
    // vector.
    if (hLibModule == nullptr || found == modules.end() || found->second.count == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Loaded& loaded = found->second;
    // Taken out first but closed last: dlclose may unmap the module, so its detach call and the
    // table clean-up have to come before it.
    void* const handle = loaded.handles.back();
    loaded.handles.pop_back();
    if (--loaded.count == 0) {
        if (loaded.attached) {
            if (const PDLL_MAIN main = EntryPoint(found->first, handle)) {
                main(found->first, DLL_PROCESS_DETACH, nullptr);
            }
        }
        // What the module added to process-wide tables must not outlive its code.
        platform::remoting::detail::ForgetInterfacesOf(found->first);
        modules.erase(found);
    }
    ::dlclose(handle);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) noexcept {
    // A value with nothing above its low 16 bits is an ordinal, not a string address (0x10 >> 16
    // is 0), and strcmp or dlsym would read through it.
    if (lpProcName == nullptr || (reinterpret_cast<ULONG_PTR>(lpProcName) >> 16) == 0) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    const HMODULE module = platform::detail::ModuleBase(hModule);
    if (module != nullptr && module == PlatformModule()) {
        if (const FARPROC function = Kernel32Export(lpProcName)) return function;
    }
    Dl_info info{};
    if (module == nullptr || ::dladdr(module, &info) == 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // RTLD_NOLOAD gives a handle only if the object is already loaded, and the dlclose after the
    // lookup drops the extra reference. The executable is reopened by a null name, other modules
    // by the file name from dladdr.
    const bool executable = module == platform::detail::ModuleBase(nullptr);
    void* handle = ::dlopen(executable ? nullptr : info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* symbol = ::dlsym(handle, lpProcName);
    ::dlclose(handle);
    // dlsym also searches what the module depends on; only the module's own exports count.
    if (symbol == nullptr || platform::detail::ModuleBase(symbol) != module) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

// Scans what the dynamic linker has mapped, not LoadedModules, so it also finds objects loaded by
// other means. No load is counted, so the handle does not entitle the caller to a FreeLibrary.
HMODULE GetModuleHandleW(LPCWSTR lpModuleName) noexcept {
    if (lpModuleName == nullptr) return platform::detail::ModuleBase(nullptr);
    try {
        if (NamesKernel32(lpModuleName)) return PlatformModule();
        Search search;
        const std::wstring name = platform::SharedObjectName(lpModuleName);
        search.whole_path = name.find(L'/') != std::wstring::npos;
        search.name = Lower(name);
        ::dl_iterate_phdr(MatchObject, &search);
        if (search.found == nullptr) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        return platform::detail::ModuleBase(search.found);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL DisableThreadLibraryCalls(HMODULE hLibModule) noexcept {
    // ModuleBase takes null for the executable, so null is refused separately. Nothing has to be
    // switched off, as the DllMain calls in LoadLibraryExW and FreeLibrary are for process attach
    // and detach only.
    if (hLibModule == nullptr || platform::detail::ModuleBase(hLibModule) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
