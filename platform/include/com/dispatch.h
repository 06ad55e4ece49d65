// IDispatch, the late-bound calling interface that dual interfaces derive from, with the
// structures of its Invoke. The function table holds its four methods at positions 3 to 6.
#pragma once

#include "com/unknwn.h"
#include "com/variant.h"
#include "kernel/lcid.h"
#include "kernel/types.h"

struct ITypeInfo;  // type information is not available here

using DISPID = LONG;

inline constexpr DISPID DISPID_UNKNOWN = -1;

// Invoke flags.
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

struct DISPPARAMS {
    VARIANTARG* rgvarg;  // the arguments, last first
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

struct IDispatch : IUnknown {
    // The number of type information interfaces the object gives (0 or 1).
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) noexcept = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) noexcept = 0;
    // The dispatch ids of a member and its named arguments; DISP_E_UNKNOWNNAME for unknown ones.
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                  DISPID* rgDispId) noexcept = 0;
    // Calls a member by dispatch id; DISP_E_MEMBERNOTFOUND for an unknown one.
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                           UINT* puArgErr) noexcept = 0;
};
PLATFORM_INTERFACE(IDispatch, IUnknown, IID_IDispatch);
