// The module of an in-process server in the ATL shape: its lock count, its object map of
// creatable classes, registration from its scripts, and the four entry points.
//
//   class CSampleModule : public CAtlDllModuleT<CSampleModule> {};
//   CSampleModule _AtlModule;
//   extern "C" HRESULT DllGetClassObject(REFCLSID c, REFIID i, LPVOID* p) {
//       return _AtlModule.DllGetClassObject(c, i, p);
//   }
//   OBJECT_ENTRY_AUTO(CLSID_Sample, CSample)  // in the class's source file
#pragma once

#include "com/activation.h"
#include "com/guid.h"
#include "kernel/module_loader.h"
#include "kernel/process.h"

#include <atomic>
#include <mutex>

// Names that each shared object keeps for itself (its own module, its own object map).
#define ATL_MODULE_LOCAL __attribute__((visibility("hidden")))

using _ATL_CREATORFUNC = HRESULT(void* pv, REFIID riid, LPVOID* ppv);

// One creatable class of a module.
struct _ATL_OBJMAP_ENTRY {
    const CLSID* pclsid;
    HRESULT (*pfnUpdateRegistry)(BOOL bRegister);
    _ATL_CREATORFUNC* pfnGetClassObject;  // makes the class object from pfnCreateInstance
    _ATL_CREATORFUNC* pfnCreateInstance;
    IUnknown* pCF;  // the class object, made on first request and kept until Term
    void (*pfnObjectMain)(bool bStarting);
    _ATL_OBJMAP_ENTRY* pNext;
};

// One replacement of a registry script: %szKey% becomes szData. A list ends with a null szKey.
struct _ATL_REGMAP_ENTRY {
    LPCOLESTR szKey;
    LPCOLESTR szData;
};

// ThreadingModel values of the standard class registration.
inline constexpr DWORD THREADFLAGS_APARTMENT = 0x1;
inline constexpr DWORD THREADFLAGS_BOTH = 0x2;

// The module-wide state, found by every object of the module through _pAtlModule.
class CAtlModule {
public:
    CAtlModule() noexcept;
    virtual ~CAtlModule();
    CAtlModule(const CAtlModule&) = delete;
    CAtlModule& operator=(const CAtlModule&) = delete;

    // Objects and LockServer calls alive; the new count.
    virtual LONG Lock() noexcept;
    virtual LONG Unlock() noexcept;
    virtual LONG GetLockCount() noexcept;

    // Runs registry script nResID (type "REGISTRY") of the resource instance, with %MODULE%
    // the module's file path.
    HRESULT UpdateRegistryFromResource(UINT nResID, BOOL bRegister) noexcept;
    // The same with the replacements of pMapEntries (null: none) beside %MODULE%.
    HRESULT UpdateRegistryFromResource(UINT nResID, BOOL bRegister,
                                       const _ATL_REGMAP_ENTRY* pMapEntries) noexcept;
    // The standard class keys: ProgID and version-independent ProgID with CLSID (and CurVer),
    // CLSID\{clsid} with the description (string nDescID of the resource instance, read into
    // 256 characters), ProgID, VersionIndependentProgID and InprocServer32 with its
    // ThreadingModel ("Apartment" or "Both" by dwFlags, none otherwise).
    HRESULT UpdateRegistryClass(const CLSID& clsid, LPCOLESTR lpszProgID,
                                LPCOLESTR lpszVerIndProgID, UINT nDescID, DWORD dwFlags,
                                BOOL bRegister) noexcept;

    // Registers the module's type library (TYPELIB resource 1) for its file path; S_OK
    // when the module has no type library; the errors of LoadTypeLib and RegisterTypeLib.
    HRESULT RegisterTypeLib() noexcept;
    // Removes the registration of the module's type library; S_OK when it has none or it
    // is not registered.
    HRESULT UnRegisterTypeLib() noexcept;

    // The module's own handle, and where its resources are taken from (the module itself
    // unless a localization library was set).
    HINSTANCE GetModuleInstance() const noexcept { return m_hInst; }
    HINSTANCE GetResourceInstance() const noexcept { return m_hInstResource.load(); }
    // Sets the resource instance; returns the one before.
    HINSTANCE SetResourceInstance(HINSTANCE instance) noexcept {
        return m_hInstResource.exchange(instance);
    }

    GUID m_libid = GUID_NULL;
    // Hidden by DECLARE_LIBID.
    static void InitLibId() noexcept {}

protected:
    // The object map operations over a module's list of entries.
    HRESULT GetClassObjectFromMap(_ATL_OBJMAP_ENTRY* map, REFCLSID rclsid, REFIID riid,
                                  LPVOID* ppv) noexcept;
    HRESULT RegisterMap(_ATL_OBJMAP_ENTRY* map, BOOL bRegister) noexcept;
    // Calls each class's ObjectMain(true) once.
    void StartMap(_ATL_OBJMAP_ENTRY* map) noexcept;
    // Releases the class objects and calls ObjectMain(false), once after StartMap.
    void TermMap(_ATL_OBJMAP_ENTRY* map) noexcept;

private:
    HINSTANCE m_hInst = nullptr;
    std::atomic<HINSTANCE> m_hInstResource{nullptr};
    std::atomic<LONG> m_nLockCnt{0};
    std::mutex m_mutex;  // creation of class objects
    bool m_started = false;
};

// This shared object's module (null until its module object is built) and object map.
ATL_MODULE_LOCAL inline CAtlModule* _pAtlModule = nullptr;
ATL_MODULE_LOCAL inline _ATL_OBJMAP_ENTRY* _AtlObjectMap = nullptr;
ATL_MODULE_LOCAL inline _ATL_OBJMAP_ENTRY** _AtlObjectMapEnd = &_AtlObjectMap;

// Where this shared object's windows and dialogs come from: its module's handle and resource
// instance, null before its module object is built. Hidden like _pAtlModule, so that a call
// compiled into a module reads that module's own, never another's.
ATL_MODULE_LOCAL inline HINSTANCE AtlModuleInstance() noexcept {
    return _pAtlModule != nullptr ? _pAtlModule->GetModuleInstance() : nullptr;
}
ATL_MODULE_LOCAL inline HINSTANCE AtlResourceInstance() noexcept {
    return _pAtlModule != nullptr ? _pAtlModule->GetResourceInstance() : nullptr;
}

// Adds an entry at the end of this shared object's map; for OBJECT_ENTRY_AUTO.
ATL_MODULE_LOCAL inline bool AtlAddObjectEntry(_ATL_OBJMAP_ENTRY* entry) noexcept {
    *_AtlObjectMapEnd = entry;
    _AtlObjectMapEnd = &entry->pNext;
    return true;
}

// The module of a DLL: T derives from it and one object of T is made at namespace scope.
template <class T>
class CAtlDllModuleT : public CAtlModule {
public:
    CAtlDllModuleT() noexcept {
        _pAtlModule = this;
        T::InitLibId();
    }
    ~CAtlDllModuleT() override {
        TermMap(_AtlObjectMap);
        if (_pAtlModule == this) _pAtlModule = nullptr;
    }

    // Process attach starts the classes, detach ends them; TRUE.
    BOOL DllMain(DWORD dwReason, LPVOID) noexcept {
        if (dwReason == DLL_PROCESS_ATTACH) StartMap(_AtlObjectMap);
        if (dwReason == DLL_PROCESS_DETACH) TermMap(_AtlObjectMap);
        return TRUE;
    }
    // S_OK when no object or lock is alive, else S_FALSE.
    HRESULT DllCanUnloadNow() noexcept { return GetLockCount() == 0 ? S_OK : S_FALSE; }
    // The class object of a class of the map; CLASS_E_CLASSNOTAVAILABLE for others, E_POINTER
    // for a null ppv.
    HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) noexcept {
        return GetClassObjectFromMap(_AtlObjectMap, rclsid, riid, ppv);
    }
    // Registers every class of the map, then the module's type library when bRegTypeLib.
    HRESULT DllRegisterServer(BOOL bRegTypeLib = TRUE) noexcept {
        const HRESULT hr = RegisterMap(_AtlObjectMap, TRUE);
        if (FAILED(hr) || !bRegTypeLib) return hr;
        return RegisterTypeLib();
    }
    // Removes what DllRegisterServer wrote, the type library when bUnRegTypeLib.
    HRESULT DllUnregisterServer(BOOL bUnRegTypeLib = TRUE) noexcept {
        const HRESULT hr = RegisterMap(_AtlObjectMap, FALSE);
        if (FAILED(hr) || !bUnRegTypeLib) return hr;
        return UnRegisterTypeLib();
    }
};

// Puts class (a CComCoClass) in this module's object map under clsid.
#define OBJECT_ENTRY_AUTO(clsid, class)                                                       \
    namespace {                                                                               \
    _ATL_OBJMAP_ENTRY atl_object_entry_##class = {                                            \
        &clsid,                                                                               \
        class ::UpdateRegistry,                                                               \
        class ::_ClassFactoryCreatorClass::CreateInstance,                                    \
        class ::_CreatorClass::CreateInstance,                                                \
        nullptr,                                                                              \
        class ::ObjectMain,                                                                   \
        nullptr};                                                                             \
    const bool atl_object_entry_added_##class = AtlAddObjectEntry(&atl_object_entry_##class); \
    }

// The module's type library id, in the module class.
#define DECLARE_LIBID(libid) \
    static void InitLibId() noexcept { _pAtlModule->m_libid = libid; }
