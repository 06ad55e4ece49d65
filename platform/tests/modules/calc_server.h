// The dual interface, events and class of the sample automation server that the tests load.
#pragma once

#include "com/dispatch.h"

// Members in the order of the server's type library.
struct ICalc : IDispatch {
    // a + b.
    virtual HRESULT Add(LONG a, LONG b, LONG* sum) noexcept = 0;
    // a followed by b as text.
    virtual HRESULT Concat(BSTR a, DOUBLE b, BSTR* text) noexcept = 0;
    virtual HRESULT get_Name(BSTR* name) noexcept = 0;
    virtual HRESULT put_Name(BSTR name) noexcept = 0;
    // Fails with code, leaving an error object.
    virtual HRESULT Fail(LONG code) noexcept = 0;
    // Doubles *a and sets *b to the text "done".
    virtual HRESULT Swap(LONG* a, VARIANT* b) noexcept = 0;
    // The type of b (VT_ERROR when left out) plus 100 times the type of a, as VT_I4.
    virtual HRESULT Optional(VARIANT a, VARIANT b, VARIANT* result) noexcept = 0;
    // on (1 or 0) + s + f + h.
    virtual HRESULT Mix(VARIANT_BOOL on, SHORT s, FLOAT f, LONGLONG h, DOUBLE* total) noexcept = 0;
};
PLATFORM_INTERFACE(ICalc, IDispatch,
                   {0x5E1A7C10, 0x3D2B, 0x4A61, {0x9F, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x31}});

inline constexpr GUID LIBID_CalcLib = {
    0x5E1A7C10, 0x3D2B, 0x4A61, {0x9F, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x30}};
// The class's outgoing dispatch interface.
inline constexpr IID DIID__ICalcEvents = {
    0x5E1A7C10, 0x3D2B, 0x4A61, {0x9F, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x32}};
inline constexpr CLSID CLSID_Calc = {
    0x5E1A7C10, 0x3D2B, 0x4A61, {0x9F, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x33}};
