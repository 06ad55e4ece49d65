// IErrorInfo, the description a failed COM call leaves for its caller on the calling thread,
// with ICreateErrorInfo, CreateErrorInfo, SetErrorInfo and GetErrorInfo.
#pragma once

#include "com/bstr.h"
#include "com/unknwn.h"
#include "kernel/types.h"
#include "kernel/winerror.h"

// {1CF2B120-547D-101B-8E65-08002B2BD119}
inline constexpr IID IID_IErrorInfo = {
    0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
// {22F03340-547D-101B-8E65-08002B2BD119}
inline constexpr IID IID_ICreateErrorInfo = {
    0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

// Methods in vtable order. Each out parameter gets a new BSTR the caller frees (null when unset).
struct IErrorInfo : IUnknown {
    virtual HRESULT GetGUID(GUID* guid) noexcept = 0;
    virtual HRESULT GetSource(BSTR* source) noexcept = 0;
    virtual HRESULT GetDescription(BSTR* description) noexcept = 0;
    virtual HRESULT GetHelpFile(BSTR* help_file) noexcept = 0;
    virtual HRESULT GetHelpContext(DWORD* help_context) noexcept = 0;

protected:
    ~IErrorInfo() = default;
};
PLATFORM_INTERFACE(IErrorInfo, IUnknown, IID_IErrorInfo);

// Methods in vtable order; each copies its argument (null text is stored as unset).
struct ICreateErrorInfo : IUnknown {
    virtual HRESULT SetGUID(REFGUID guid) noexcept = 0;
    virtual HRESULT SetSource(LPOLESTR source) noexcept = 0;
    virtual HRESULT SetDescription(LPOLESTR description) noexcept = 0;
    virtual HRESULT SetHelpFile(LPOLESTR help_file) noexcept = 0;
    virtual HRESULT SetHelpContext(DWORD help_context) noexcept = 0;

protected:
    ~ICreateErrorInfo() = default;
};
PLATFORM_INTERFACE(ICreateErrorInfo, IUnknown, IID_ICreateErrorInfo);

// A new error object, also an IErrorInfo through QueryInterface; E_POINTER for null,
// E_OUTOFMEMORY when it cannot be made.
[[nodiscard]] HRESULT CreateErrorInfo(ICreateErrorInfo** error_info) noexcept;
// Makes error_info (may be null) the calling thread's error object, dropping the previous one.
// reserved must be 0.
[[nodiscard]] HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* error_info) noexcept;
// Hands the calling thread's error object to the caller and clears it: S_OK with the object,
// S_FALSE and null when there is none.
[[nodiscard]] HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** error_info) noexcept;
