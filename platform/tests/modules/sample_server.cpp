// A sample in-process server: two classes in the object map, one registered from a script,
// one with the standard keys, and the five exported entry points.
#include "sample_server.h"

#include "atl/com_module.h"
#include "atl/com_object.h"

#include "kernel/module_resources.h"

namespace {

// Two classes implement ISample differently, so a caller can tell from the results which one it
// got: CSample adds and reads resource strings, CSampleAbout multiplies and returns empty text.
// Creation runs from DllGetClassObject through _AtlModule to the object map, which the
// OBJECT_ENTRY_AUTO lines fill. These two counters belong to the whole module; CSample::ObjectMain
// raises them and SampleObjectMainCalls reads them.
int object_main_starts = 0;
int object_main_ends = 0;

class CSampleModule : public CAtlDllModuleT<CSampleModule> {};
CSampleModule _AtlModule;

}  // namespace

class CSample : public CComObjectRootEx<CComMultiThreadModel>,
                public CComCoClass<CSample, &CLSID_Sample>,
                public ISupportErrorInfoImpl<&platform::interface_traits<ISample>::iid>,
                public ISample {
public:
    DECLARE_REGISTRY_RESOURCEID(108)
    BEGIN_COM_MAP(CSample)
    COM_INTERFACE_ENTRY(ISample)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    static void ObjectMain(bool starting) noexcept {
        // The conditional yields the chosen counter itself, not a copy, so the increment lands in
        // the module's variable.
        ++(starting ? object_main_starts : object_main_ends);
    }

    // A null sum leaves an error object with a message besides the E_POINTER code; CSampleAbout
    // returns the bare code.
    HRESULT Add(LONG a, LONG b, LONG* sum) noexcept override {
        if (sum == nullptr)
            return Error(L"Нет места для суммы", platform::uuid_of<ISample>(), E_POINTER);
        *sum = a + b;
        return S_OK;
    }
    HRESULT Text(UINT id, wchar_t* buffer, int size) noexcept override {
        // The module's resource instance makes the lookup use this server's strings, not those of
        // the program that loaded it.
        LoadStringW(_AtlModule.GetResourceInstance(), id, buffer, size);
        return S_OK;
    }
};
OBJECT_ENTRY_AUTO(CLSID_Sample, CSample)

class CSampleAbout : public CComObjectRootEx<CComSingleThreadModel>,
                     public CComCoClass<CSampleAbout, &CLSID_SampleAbout>,
                     public ISample {
public:
    DECLARE_REGISTRY(CSampleAbout, L"SampleAbout.1", L"SampleAbout.1", 105, THREADFLAGS_BOTH)
    DECLARE_NOT_AGGREGATABLE(CSampleAbout)
    BEGIN_COM_MAP(CSampleAbout)
    COM_INTERFACE_ENTRY(ISample)
    END_COM_MAP()

    HRESULT Add(LONG a, LONG b, LONG* sum) noexcept override {
        if (sum == nullptr) return E_POINTER;
        *sum = a * b;
        return S_OK;
    }
    HRESULT Text(UINT, wchar_t* buffer, int size) noexcept override {
        // With a size of 0 there is no room even for the terminator, so the buffer stays
        // untouched.
        if (size > 0) buffer[0] = L'\0';
        return S_OK;
    }
};
OBJECT_ENTRY_AUTO(CLSID_SampleAbout, CSampleAbout)

extern "C" {

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    // Nothing here needs thread attach and detach notices, so they are turned off once, when the
    // process loads the module.
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return _AtlModule.DllMain(reason, reserved);
}
HRESULT DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }
HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}
HRESULT DllRegisterServer() { return _AtlModule.DllRegisterServer(); }
HRESULT DllUnregisterServer() { return _AtlModule.DllUnregisterServer(); }

// How often the classes were started and ended.
void SampleObjectMainCalls(int* starts, int* ends) {
    *starts = object_main_starts;
    *ends = object_main_ends;
}

}  // extern "C"
