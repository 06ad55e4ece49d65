// The in-process server: its classes are registered with the process when the library loads,
// and served to a loader through DllGetClassObject.
#include "treepane/dashboard.h"
#include "treepane/scope_editor.h"
#include "treepane/scope_editor_standin.h"
#include "treepane/taskpad.h"

#include "com/activation.h"
#include "com/ref_counted.h"

#include <atomic>

namespace {

std::atomic<long> liveObjects{0};

using CreateFunction = HRESULT (*)(REFIID, void**) noexcept;

class ControlFactory final : public platform::RefCounted<IClassFactory> {
public:
    explicit ControlFactory(CreateFunction create) noexcept : create_(create) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) noexcept override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return create_(riid, out);
    }
    HRESULT LockServer(BOOL lock) noexcept override {
        liveObjects += lock ? 1 : -1;
        return S_OK;
    }

private:
    CreateFunction create_;
};

HRESULT GetClassObjectOf(CreateFunction create, REFIID riid, void** object) noexcept {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    auto factory = platform::MakeRefCounted<ControlFactory>(create);
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, object);
}

HRESULT GetDashboardClassObject(REFIID riid, void** object) noexcept {
    return GetClassObjectOf(&Orvex::TreePane::CreateDashboard, riid, object);
}

HRESULT GetScopeEditorClassObject(REFIID riid, void** object) noexcept {
    return GetClassObjectOf(&Orvex::TreePane::CreateScopeEditor, riid, object);
}

const bool registered = [] {
    Orvex::TreePane::RegisterClasses();
    return true;
}();

}  // namespace

void Orvex::TreePane::RegisterClasses() noexcept {
    static const bool done = [] {
        platform::RegisterInprocClass(CLSID_Dashboard, &GetDashboardClassObject);
        platform::RegisterInprocClass(Orvex::CLSID_ZELKTree, &GetScopeEditorClassObject);
        return true;
    }();
    static_cast<void>(done);
}

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid,
                                                                 LPVOID* ppv) noexcept {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualCLSID(rclsid, Orvex::CLSID_Dashboard)) return GetDashboardClassObject(riid, ppv);
    if (IsEqualCLSID(rclsid, Orvex::CLSID_ZELKTree)) return GetScopeEditorClassObject(riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() noexcept {
    return liveObjects.load() == 0 ? S_OK : S_FALSE;
}

}  // extern "C"
