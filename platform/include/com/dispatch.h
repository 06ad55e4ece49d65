// IDispatch, the late-bound call interface: member ids, the argument block of Invoke, the
// exception it reports, and the Invoke flags.
#pragma once

#include "com/variant.h"

struct ITypeInfo;  // com/type_info.h

using DISPID = LONG;
using MEMBERID = DISPID;

// Member ids with a fixed meaning.
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;  // the named argument of a property's new value
inline constexpr DISPID DISPID_NEWENUM = -4;
inline constexpr DISPID DISPID_EVALUATE = -5;
inline constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

// Invoke flags, one bit each.
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

// Arguments in reverse order (rgvarg[cArgs - 1] is the first); the named ones come first, their
// ids in rgdispidNamedArgs.
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

// What a failed member reported (Invoke then returns DISP_E_EXCEPTION); the caller frees the
// texts.
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

struct IDispatch : IUnknown {
    // 1 when the object gives type information, else 0; E_INVALIDARG for null.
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
