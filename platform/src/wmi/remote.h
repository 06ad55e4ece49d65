// How the provider's results cross a connection: the enumerator's batch interface, and the
// proxies of IWbemServices and IEnumWbemClassObject.
#pragma once

#include "wmi/wbemcli.h"

#include "com/unknwn.h"

namespace platform::wmi::detail {

// The most objects one batch carries.
inline constexpr ULONG kMaxBatch = 4096;

// The batches behind a remote enumerator's Next.
struct IWbemFetchBatch : IUnknown {
    // Up to count (at most kMaxBatch) packed objects in *batch (VT_ARRAY|VT_VARIANT): the codes
    // of IEnumWbemClassObject::Next.
    virtual HRESULT Fetch(LONG timeout, ULONG count, VARIANT* batch) noexcept = 0;
};

}  // namespace platform::wmi::detail

// The identifier FillBatch queries for through uuid_of. Both ends of a connection must agree on
// it, and by COM's rules a change to Fetch's signature calls for a new one.
PLATFORM_INTERFACE(platform::wmi::detail::IWbemFetchBatch, IUnknown,
                   {0x1f7e5b2c, 0x4d8a, 0x4c3e, {0x9a, 0x06, 0x7b, 0x5e, 0x21, 0xd4, 0x8c, 0x6f}});

namespace platform::wmi::detail {

// Every IWbemServices method but ExecQuery: WBEM_E_NOT_SUPPORTED, out pointers nulled.
template <class Base>
class UnsupportedServices : public Base {
public:
    using Base::Base;
    // Parameters that are not written stay unnamed, since the answer does not depend on them.
    // ExecQuery is not overridden in this template, so a class built on it has to supply that
    // method itself.
    HRESULT OpenNamespace(BSTR, LONG, IWbemContext*, IWbemServices** ns,
                          IWbemCallResult** result) noexcept override {
        // Cleared before the refusal, so that a caller who tests or releases the pointers without
        // looking at the code finds null. Either argument may itself be null.
        Null(ns, result);
        return WBEM_E_NOT_SUPPORTED;
    }
    // There is no out pointer here, so nothing needs clearing.
    HRESULT CancelAsyncCall(IWbemObjectSink*) noexcept override { return WBEM_E_NOT_SUPPORTED; }
    HRESULT QueryObjectSink(LONG, IWbemObjectSink** sink) noexcept override {
        Null(sink);
        return WBEM_E_NOT_SUPPORTED;
    }
    // Both results are cleared whichever of them the caller meant to use, as the flags are not
    // read.
    HRESULT GetObject(BSTR, LONG, IWbemContext*, IWbemClassObject** object,
                      IWbemCallResult** result) noexcept override {
        Null(object, result);
        return WBEM_E_NOT_SUPPORTED;
    }
    // The sink is neither called nor kept: no status arrives through it, and the returned code is
    // the only notice the caller gets. The same holds for the other methods here that take a sink
    // to report to.
    HRESULT GetObjectAsync(BSTR, LONG, IWbemContext*, IWbemObjectSink*) noexcept override {
        return WBEM_E_NOT_SUPPORTED;
    }
    // The class object is not read and no reference to it is taken.
    HRESULT PutClass(IWbemClassObject*, LONG, IWbemContext*,
                     IWbemCallResult** result) noexcept override {
        Null(result);
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT PutClassAsync(IWbemClassObject*, LONG, IWbemContext*,
                          IWbemObjectSink*) noexcept override {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT DeleteClass(BSTR, LONG, IWbemContext*, IWbemCallResult** result) noexcept override {
        Null(result);
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT DeleteClassAsync(BSTR, LONG, IWbemContext*, IWbemObjectSink*) noexcept override {
        return WBEM_E_NOT_SUPPORTED;
    }
    // The enumerator comes back null, so a caller has to check the code before calling Next on it.
    HRESULT CreateClassEnum(BSTR, LONG, IWbemContext*,
                            IEnumWbemClassObject** result) noexcept override {
        Null(result);
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT CreateClassEnumAsync(BSTR, LONG, IWbemContext*, IWbemObjectSink*) noexcept override {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT PutInstance(IWbemClassObject*, LONG, IWbemContext*,
                        IWbemCallResult** result) noexcept override {
        Null(result);
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT PutInstanceAsync(IWbemClassObject*, LONG, IWbemContext*,
                             IWbemObjectSink*) noexcept override {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT DeleteInstance(BSTR, LONG, IWbemContext*, IWbemCallResult** result) noexcept override {
        Null(result);
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT DeleteInstanceAsync(BSTR, LONG, IWbemContext*, IWbemObjectSink*) noexcept override {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT CreateInstanceEnum(BSTR, LONG, IWbemContext*,
                               IEnumWbemClassObject** result) noexcept override {
        Null(result);
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT CreateInstanceEnumAsync(BSTR, LONG, IWbemContext*, IWbemObjectSink*) noexcept override {
        return WBEM_E_NOT_SUPPORTED;
    }
    // Refused although ExecQuery is supported; the query text is not looked at, so a malformed
    // query gets the same code as a good one.
    HRESULT ExecQueryAsync(BSTR, BSTR, LONG, IWbemContext*, IWbemObjectSink*) noexcept override {
        return WBEM_E_NOT_SUPPORTED;
    }
    // Event queries get no enumerator, not even an empty one.
    HRESULT ExecNotificationQuery(BSTR, BSTR, LONG, IWbemContext*,
                                  IEnumWbemClassObject** result) noexcept override {
        Null(result);
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT ExecNotificationQueryAsync(BSTR, BSTR, LONG, IWbemContext*,
                                       IWbemObjectSink*) noexcept override {
        return WBEM_E_NOT_SUPPORTED;
    }
    // The input parameters object is left untouched; the output object and the call result are
    // both cleared.
    HRESULT ExecMethod(BSTR, BSTR, LONG, IWbemContext*, IWbemClassObject*, IWbemClassObject** out,
                       IWbemCallResult** result) noexcept override {
        Null(out, result);
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT ExecMethodAsync(BSTR, BSTR, LONG, IWbemContext*, IWbemClassObject*,
                            IWbemObjectSink*) noexcept override {
        return WBEM_E_NOT_SUPPORTED;
    }

private:
    // Folds over the comma operator, one step per argument from left to right: Null(ns, result)
    // clears *ns, then *result, and skips an argument that is null. The pack lets each pointer
    // have its own interface type, and the casts to void give both branches of the conditional one
    // type.
    template <class... P>
    static void Null(P**... pointers) noexcept {
        ((pointers != nullptr ? static_cast<void>(*pointers = nullptr) : static_cast<void>(0)),
         ...);
    }
};

}  // namespace platform::wmi::detail
