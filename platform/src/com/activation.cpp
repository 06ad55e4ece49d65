// In-process activation: the registry names the server module, the module's DllGetClassObject
// gives the class object. Loaded servers are kept in one table until they say they can go.
#include "com/activation.h"

#include "com/owners.h"
#include "com/result.h"
#include "kernel/module_loader.h"
#include "registry/registry.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One loaded module and its entry points. get_class_object is set in every table entry;
// can_unload_now may be null, and such a module is never unloaded by CoFreeUnusedLibraries.
struct Server {
    HMODULE module = nullptr;
    LPFNGETCLASSOBJECT get_class_object = nullptr;
    LPFNCANUNLOADNOW can_unload_now = nullptr;
};

struct Servers {
    std::mutex mutex;
    // Keyed by the path text as registered. Classes that name the same path share one entry and
    // one load, while two spellings of a path make two entries.
    std::map<std::wstring, Server> by_path;
};

// Allocated on first use and never deleted, so the table outlives static destruction and late
// callers can still reach it.
Servers& TheServers() {
    static auto* servers = new Servers;
    return *servers;
}

// The InprocServer32 default value of the class; empty when it is not registered.
std::wstring ServerPath(REFCLSID clsid) {
    // A GUID in braces takes 38 characters, plus one for the terminator.
    wchar_t text[39];
    StringFromGUID2(clsid, text, 39);
    const std::wstring key = std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
    DWORD size = 0;
    // The first call only asks for the size, which is in bytes and includes the terminator. A size
    // too small for one character counts as not registered.
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS ||
        size < sizeof(wchar_t)) {
        return {};
    }
    std::wstring path(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path.data(),
                     &size) != ERROR_SUCCESS) {
        return {};
    }
    // The second call reports the bytes it really wrote. The terminator is then trimmed: five
    // characters and a NUL arrive as six units and leave five, so the path compares cleanly as a
    // map key and an empty value is seen as empty.
    path.resize(size / sizeof(wchar_t));
    while (!path.empty() && path.back() == L'\0') path.pop_back();
    return path;
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid,
                         LPVOID* ppv) noexcept {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (pvReserved != nullptr) return E_INVALIDARG;
    // Other context bits are ignored as long as the in-process one is set.
    if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
    try {
        const std::wstring path = ServerPath(rclsid);
        if (path.empty()) return REGDB_E_CLASSNOTREG;
        LPFNGETCLASSOBJECT get_class_object = nullptr;
        {
            Servers& servers = TheServers();
            std::scoped_lock lock(servers.mutex);
            auto found = servers.by_path.find(path);
            // Lookup, load and insertion share one lock, so two threads asking for the same path
            // cause one load and one entry.
            if (found == servers.by_path.end()) {
                Server server;
                server.module = LoadLibraryExW(path.c_str(), nullptr, 0);
                if (server.module == nullptr) return CO_E_DLLNOTFOUND;
                server.get_class_object =
                    reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void (*)()>(
                        GetProcAddress(server.module, "DllGetClassObject")));
                server.can_unload_now = reinterpret_cast<LPFNCANUNLOADNOW>(
                    reinterpret_cast<void (*)()>(GetProcAddress(server.module, "DllCanUnloadNow")));
                // A module without the entry point is released at once and never enters the table,
                // so the next request loads it again.
                if (server.get_class_object == nullptr) {
                    FreeLibrary(server.module);
                    return CO_E_ERRORINDLL;
                }
                found = servers.by_path.emplace(path, server).first;
            }
            get_class_object = found->second.get_class_object;
        }
        // Called outside the lock: the server may create objects of other servers.
        return get_class_object(rclsid, riid, ppv);
    }
    CATCH_RETURN()
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv) noexcept {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    platform::com_ptr<IClassFactory> factory;
    // pUnkOuter is passed on unexamined, so the class's own factory decides about aggregation.
    RETURN_IF_FAILED(
        CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, factory.put_void()));
    return factory->CreateInstance(pUnkOuter, riid, ppv);
}

void CoFreeUnusedLibraries() noexcept {
    // Modules are collected under the lock and freed after it, because FreeLibrary can run module
    // code that calls back into activation and needs the mutex.
    std::vector<HMODULE> idle;
    {
        Servers& servers = TheServers();
        std::scoped_lock lock(servers.mutex);
        for (auto it = servers.by_path.begin(); it != servers.by_path.end();) {
            const Server& server = it->second;
            if (server.can_unload_now != nullptr && server.can_unload_now() == S_OK) {
                idle.push_back(server.module);
                it = servers.by_path.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const HMODULE module : idle) FreeLibrary(module);
}

// Both arguments are ignored, so a requested delay has no effect.
void CoFreeUnusedLibrariesEx(DWORD, DWORD) noexcept { CoFreeUnusedLibraries(); }
