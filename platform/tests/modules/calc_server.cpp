// A sample automation server: one class with a dual interface served through its type
// library, class information with an outgoing interface, and the standard entry points, which
// register the type library too.
#include "calc_server.h"

#include "atl/com_module.h"
#include "atl/com_object.h"
#include "atl/dispatch_impl.h"

#include "com/owners.h"

#include <cwchar>
#include <string>

namespace {

// The exported entry points hand over to the single _AtlModule, which finds CCalc through the
// object map entry made by OBJECT_ENTRY_AUTO. Direct vtable calls and late-bound IDispatch calls
// end in the same CCalc overrides, so the member order and signatures of ICalc must keep matching
// the type library. Apart from the stored name, the methods work only on their arguments, and
// results go out through pointers checked for null first.
class CCalcModule : public CAtlDllModuleT<CCalcModule> {
public:
    DECLARE_LIBID(LIBID_CalcLib)
};
CCalcModule _AtlModule;

}  // namespace

class CCalc : public CComObjectRootEx<CComMultiThreadModel>,
              public CComCoClass<CCalc, &CLSID_Calc>,
              public IDispatchImpl<ICalc>,
              public IProvideClassInfo2Impl<&CLSID_Calc, &DIID__ICalcEvents, &LIBID_CalcLib, 1, 2>,
              public ISupportErrorInfoImpl<&platform::interface_traits<ICalc>::iid> {
public:
    DECLARE_REGISTRY(CCalc, L"CalcSample.Calc.1", L"CalcSample.Calc", 101, THREADFLAGS_BOTH)
    BEGIN_COM_MAP(CCalc)
    COM_INTERFACE_ENTRY(ICalc)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    HRESULT Add(LONG a, LONG b, LONG* sum) noexcept override {
        if (sum == nullptr) return E_POINTER;
        *sum = a + b;
        return S_OK;
    }
    HRESULT Concat(BSTR a, DOUBLE b, BSTR* text) noexcept override {
        if (text == nullptr) return E_POINTER;
        // The longest %g result, such as -1.79769e+308, has 13 characters, so 32 leaves room for
        // the terminator.
        wchar_t number[32];
        std::swprintf(number, 32, L"%g", b);
        const std::wstring joined = std::wstring(a != nullptr ? a : L"") + number;
        *text = SysAllocString(joined.c_str());
        return *text != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT get_Name(BSTR* name) noexcept override {
        if (name == nullptr) return E_POINTER;
        *name = SysAllocString(name_.c_str());
        return *name != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT put_Name(BSTR name) noexcept override {
        // A null BSTR stands for empty text, and std::wstring must not be assigned from a null
        // pointer.
        name_ = name != nullptr ? name : L"";
        return S_OK;
    }
    HRESULT Fail(LONG code) noexcept override {
        return Error(L"Отказ", platform::uuid_of<ICalc>(), static_cast<HRESULT>(code));
    }
    HRESULT Swap(LONG* a, VARIANT* b) noexcept override {
        if (a == nullptr || b == nullptr) return E_POINTER;
        *a *= 2;
        // *b comes in holding the caller's value, so whatever it owns must be freed before the new
        // type and text overwrite it.
        const HRESULT hr = VariantClear(b);
        if (FAILED(hr)) return hr;
        b->vt = VT_BSTR;
        b->bstrVal = SysAllocString(L"done");
        return S_OK;
    }
    HRESULT Optional(VARIANT a, VARIANT b, VARIANT* result) noexcept override {
        if (result == nullptr) return E_POINTER;
        result->vt = VT_I4;
        // With a VT_I4 (3) and b left out (VT_ERROR, 10) this gives 310.
        result->lVal = a.vt * 100 + b.vt;
        return S_OK;
    }
    // VARIANT_TRUE is -1, so on is compared with VARIANT_FALSE instead of being added directly:
    // VARIANT_TRUE, 2, 0.5 and 4 give 7.5.
    HRESULT Mix(VARIANT_BOOL on, SHORT s, FLOAT f, LONGLONG h, DOUBLE* total) noexcept override {
        if (total == nullptr) return E_POINTER;
        *total = (on != VARIANT_FALSE ? 1.0 : 0.0) + s + f + static_cast<double>(h);
        return S_OK;
    }

private:
    std::wstring name_;
};
OBJECT_ENTRY_AUTO(CLSID_Calc, CCalc)

extern "C" {

BOOL DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    return _AtlModule.DllMain(reason, reserved);
}
HRESULT DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }
HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}
HRESULT DllRegisterServer() { return _AtlModule.DllRegisterServer(); }
HRESULT DllUnregisterServer() { return _AtlModule.DllUnregisterServer(); }

}  // extern "C"
