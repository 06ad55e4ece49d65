// The account directory a remoting server offers other computers: names and SIDs of its own
// accounts, looked up as LookupAccountNameW and LookupAccountSidW do on that computer. Those
// functions reach it when they are given another computer's name.
#pragma once

#include "com/bstr.h"
#include "com/guid.h"
#include "com/unknwn.h"
#include "kernel/types.h"

// {2058C68D-0749-41F2-9DEC-7B73C7D949B8}
inline constexpr CLSID CLSID_AccountDirectory = {
    0x2058C68D, 0x0749, 0x41F2, {0x9D, 0xEC, 0x7B, 0x73, 0xC7, 0xD9, 0x49, 0xB8}};
// {ED356607-9A0F-4271-8503-F69C150DFBFE}
inline constexpr IID IID_IAccountDirectory = {
    0xED356607, 0x9A0F, 0x4271, {0x85, 0x03, 0xF6, 0x9C, 0x15, 0x0D, 0xFB, 0xFE}};

struct IAccountDirectory : IUnknown {
    // The SID text, the domain and the SID_NAME_USE of an account name ("name" or
    // "DOMAIN\name"); HRESULT_FROM_WIN32(ERROR_NONE_MAPPED) for none, E_INVALIDARG for null.
    virtual HRESULT LookupName(BSTR name, BSTR* sid, BSTR* domain, LONG* use) noexcept = 0;
    // The name, the domain and the SID_NAME_USE of a SID text; HRESULT_FROM_WIN32 of
    // ERROR_NONE_MAPPED or ERROR_INVALID_SID.
    virtual HRESULT LookupSid(BSTR sid, BSTR* name, BSTR* domain, LONG* use) noexcept = 0;

protected:
    ~IAccountDirectory() = default;
};
PLATFORM_INTERFACE(IAccountDirectory, IUnknown, IID_IAccountDirectory);

namespace platform::remoting {

// Offers this process's account directory to other computers (through its TlsServer); the
// cookie revokes it with CoRevokeClassObject.
HRESULT ServeAccountDirectory(DWORD* cookie) noexcept;

}  // namespace platform::remoting
