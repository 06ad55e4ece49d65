// Error objects: the calling thread's error information (SetErrorInfo / GetErrorInfo), the
// object that CreateErrorInfo builds, and ISupportErrorInfo, by which an object says which of
// its interfaces set it.
#pragma once

#include "com/bstr.h"
#include "com/unknwn.h"

// {1CF2B120-547D-101B-8E65-08002B2BD119}
inline constexpr IID IID_IErrorInfo = {
    0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
// {22F03340-547D-101B-8E65-08002B2BD119}
inline constexpr IID IID_ICreateErrorInfo = {
    0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
// {DF0B3D60-548F-101B-8E65-08002B2BD119}
inline constexpr IID IID_ISupportErrorInfo = {
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

// What went wrong, as the object that failed described it. Each getter gives a copy the caller
// frees (SysFreeString); E_INVALIDARG for a null out pointer.
struct IErrorInfo : IUnknown {
    virtual HRESULT GetGUID(GUID* pGUID) noexcept = 0;
    virtual HRESULT GetSource(BSTR* pBstrSource) noexcept = 0;
    virtual HRESULT GetDescription(BSTR* pBstrDescription) noexcept = 0;
    virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) noexcept = 0;
    virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) noexcept = 0;
};
PLATFORM_INTERFACE(IErrorInfo, IUnknown, IID_IErrorInfo);

// Fills an error object; each setter copies its text (null keeps an empty text).
struct ICreateErrorInfo : IUnknown {
    virtual HRESULT SetGUID(REFGUID rguid) noexcept = 0;
    virtual HRESULT SetSource(LPOLESTR szSource) noexcept = 0;
    virtual HRESULT SetDescription(LPOLESTR szDescription) noexcept = 0;
    virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) noexcept = 0;
    virtual HRESULT SetHelpContext(DWORD dwHelpContext) noexcept = 0;
};
PLATFORM_INTERFACE(ICreateErrorInfo, IUnknown, IID_ICreateErrorInfo);

struct ISupportErrorInfo : IUnknown {
    // S_OK when the interface riid sets error information, S_FALSE otherwise.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) noexcept = 0;
};
PLATFORM_INTERFACE(ISupportErrorInfo, IUnknown, IID_ISupportErrorInfo);

// A new empty error object (both interfaces on one object) in *pperrinfo; E_INVALIDARG for
// null, E_OUTOFMEMORY.
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) noexcept;
// Replaces the calling thread's error object (null clears it), taking a reference; S_OK.
// E_INVALIDARG for a non-zero dwReserved.
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) noexcept;
// Hands the calling thread's error object to the caller and clears it: S_OK with the object,
// S_FALSE with null when there is none. E_INVALIDARG for a null pperrinfo.
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) noexcept;
