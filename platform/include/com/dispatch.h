// IDispatch, the base of dual interfaces, and its remotable table entry. Between processes the
// methods of a dual interface are called by their position; of IDispatch's own methods only
// GetTypeInfoCount crosses (its answer is 0 for objects without type information), the others
// fail with E_NOTIMPL on a proxy. A dual interface IFoo : IDispatch lists IDispatch's entries
// first:
//
//   PLATFORM_REMOTE_INTERFACE(IFoo, FooProxy, PLATFORM_DISPATCH_METHODS,
//                             platform::remoting::Method<&IFoo::Bar>());
//
// and its proxy derives from platform::remoting::DispatchProxy<IFoo>, whose Forward positions
// count from IDispatch's first method (IFoo's own start at 4).
#pragma once

#include "com/remoting.h"
#include "com/unknwn.h"
#include "com/variant.h"
#include "kernel/lcid.h"
#include "kernel/types.h"

using DISPID = LONG;
using MEMBERID = DISPID;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;  // the named argument of a property's new value
inline constexpr DISPID DISPID_NEWENUM = -4;
inline constexpr DISPID DISPID_EVALUATE = -5;
inline constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

using VARIANTARG = VARIANT;

struct DISPPARAMS {
    VARIANTARG* rgvarg;  // arguments in reverse order
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

struct ITypeInfo;

struct IDispatch : IUnknown {
    // 1 when the object gives type information, else 0.
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) noexcept = 0;
    // The type information of the object's interface (iTInfo 0); DISP_E_BADINDEX for others.
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) noexcept = 0;
    // The member id of rgszNames[0] and the parameter ids of the other names, without case;
    // DISP_E_UNKNOWNNAME (DISPID_UNKNOWN in each entry not found) when one is unknown.
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                  DISPID* rgDispId) noexcept = 0;
    // Calls member dispIdMember as wFlags says with the arguments of pDispParams.
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                           UINT* puArgErr) noexcept = 0;
};
PLATFORM_INTERFACE(IDispatch, IUnknown, IID_IDispatch);
using LPDISPATCH = IDispatch*;

namespace platform {

// IDispatch of an object that is called through its function table only: it gives no type
// information, so it knows no names and takes no late-bound call (Invoke answers
// invoke_result).
template <class Base, HRESULT invoke_result = DISP_E_MEMBERNOTFOUND>
class TableOnlyDispatch : public Base {
public:
    using Base::Base;
    HRESULT GetTypeInfoCount(UINT* pctinfo) noexcept override {
        if (pctinfo == nullptr) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) noexcept override {
        if (ppTInfo != nullptr) *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   UINT*) noexcept override {
        return invoke_result;
    }
};

}  // namespace platform

namespace platform::remoting {

// The base of a proxy for a dual interface I: IDispatch's methods as the table entry gives them.
template <class I>
class DispatchProxy : public TableOnlyDispatch<Proxy<I>, E_NOTIMPL> {
public:
    using TableOnlyDispatch<Proxy<I>, E_NOTIMPL>::TableOnlyDispatch;
    HRESULT GetTypeInfoCount(UINT* pctinfo) noexcept override { return this->Forward(0, pctinfo); }
};

// The table entry of a method that does not cross processes: calls to it fail with E_NOTIMPL.
MethodInfo NotRemoted();

}  // namespace platform::remoting

// IDispatch's four table entries, first in the table of every dual interface.
#define PLATFORM_DISPATCH_METHODS                                               \
    ::platform::remoting::Method<&IDispatch::GetTypeInfoCount>(),               \
        ::platform::remoting::NotRemoted(), ::platform::remoting::NotRemoted(), \
        ::platform::remoting::NotRemoted()

namespace platform::remoting::detail {
class DispatchOnlyProxy final : public DispatchProxy<IDispatch> {
public:
    using DispatchProxy::DispatchProxy;
};
}  // namespace platform::remoting::detail

PLATFORM_REMOTE_INTERFACE(IDispatch, ::platform::remoting::detail::DispatchOnlyProxy,
                          PLATFORM_DISPATCH_METHODS);
