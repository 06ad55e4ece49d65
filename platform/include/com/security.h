// Security of COM calls between processes: the process defaults (CoInitializeSecurity), the
// blanket of a proxy (CoSetProxyBlanket / CoQueryProxyBlanket, through IClientSecurity), the
// authentication data of an activation (COAUTHINFO), and what a server learns of its caller
// (CoGetCallContext / IServerSecurity, CoImpersonateClient / CoRevertToSelf).
//
// Calls to other computers always run inside TLS whatever the level asked for; the levels are
// kept and reported. A proxy's identity is checked by the server when the blanket is set (or at
// activation): bad credentials give E_ACCESSDENIED there. No identity means the calling user's
// own, which servers accept from the same computer only. Local calls are checked by the peer's
// user id alone; an identity given for them is kept but not sent.
#pragma once

#include "com/guid.h"
#include "com/unknwn.h"
#include "kernel/types.h"
#include "kernel/winerror.h"

// Authentication services.
inline constexpr DWORD RPC_C_AUTHN_NONE = 0;
inline constexpr DWORD RPC_C_AUTHN_WINNT = 10;
inline constexpr DWORD RPC_C_AUTHN_GSS_NEGOTIATE = 9;
inline constexpr DWORD RPC_C_AUTHN_DEFAULT = 0xFFFFFFFF;
// Authorisation services.
inline constexpr DWORD RPC_C_AUTHZ_NONE = 0;
inline constexpr DWORD RPC_C_AUTHZ_NAME = 1;
inline constexpr DWORD RPC_C_AUTHZ_DEFAULT = 0xFFFFFFFF;
// Authentication levels.
inline constexpr DWORD RPC_C_AUTHN_LEVEL_DEFAULT = 0;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_NONE = 1;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_CONNECT = 2;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_CALL = 3;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_PKT = 4;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_PKT_INTEGRITY = 5;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_PKT_PRIVACY = 6;
// Impersonation levels.
inline constexpr DWORD RPC_C_IMP_LEVEL_DEFAULT = 0;
inline constexpr DWORD RPC_C_IMP_LEVEL_ANONYMOUS = 1;
inline constexpr DWORD RPC_C_IMP_LEVEL_IDENTIFY = 2;
inline constexpr DWORD RPC_C_IMP_LEVEL_IMPERSONATE = 3;
inline constexpr DWORD RPC_C_IMP_LEVEL_DELEGATE = 4;
// Capabilities (kept and reported only).
inline constexpr DWORD EOAC_NONE = 0x0;
inline constexpr DWORD EOAC_MUTUAL_AUTH = 0x1;
inline constexpr DWORD EOAC_STATIC_CLOAKING = 0x20;
inline constexpr DWORD EOAC_DYNAMIC_CLOAKING = 0x40;
inline constexpr DWORD EOAC_DEFAULT = 0x800;

// The principal name that keeps the one the proxy has.
inline const OLECHAR* const COLE_DEFAULT_PRINCIPAL = reinterpret_cast<const OLECHAR*>(-1);
// The identity that keeps the one the proxy has.
inline void* const COLE_DEFAULT_AUTHINFO = reinterpret_cast<void*>(-1);

inline constexpr ULONG SEC_WINNT_AUTH_IDENTITY_ANSI = 1;
inline constexpr ULONG SEC_WINNT_AUTH_IDENTITY_UNICODE = 2;

// A user, its domain and password; lengths in characters without the terminator. Only the
// UNICODE form is accepted here.
struct COAUTHIDENTITY {
    USHORT* User;
    ULONG UserLength;
    USHORT* Domain;
    ULONG DomainLength;
    USHORT* Password;
    ULONG PasswordLength;
    ULONG Flags;
};
// Note: USHORT strings are UTF-16 code units here too, as in the binary forms.
using SEC_WINNT_AUTH_IDENTITY_W = COAUTHIDENTITY;
using RPC_AUTH_IDENTITY_HANDLE = void*;
using RPC_AUTHZ_HANDLE = void*;

// The authentication of an activation on another computer.
struct COAUTHINFO {
    DWORD dwAuthnSvc;
    DWORD dwAuthzSvc;
    LPWSTR pwszServerPrincName;
    DWORD dwAuthnLevel;
    DWORD dwImpersonationLevel;
    COAUTHIDENTITY* pAuthIdentityData;  // null: the calling user's own identity
    DWORD dwCapabilities;
};

struct SECURITY_DESCRIPTOR;
using PSECURITY_DESCRIPTOR = void*;
struct SOLE_AUTHENTICATION_SERVICE;

// {0000013D-0000-0000-C000-000000000046}
inline constexpr IID IID_IClientSecurity = {
    0x0000013D, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {0000013E-0000-0000-C000-000000000046}
inline constexpr IID IID_IServerSecurity = {
    0x0000013E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The blanket of a proxy; every proxy of another process answers it.
struct IClientSecurity : IUnknown {
    // Each out pointer may be null. *pAuthInfo points to the proxy's copy of its identity (user
    // and domain; the password is never kept, its length is 0), null when it has none;
    // *pServerPrincName is a new string the caller frees with CoTaskMemFree, or null.
    virtual HRESULT QueryBlanket(IUnknown* pProxy, DWORD* pAuthnSvc, DWORD* pAuthzSvc,
                                 OLECHAR** pServerPrincName, DWORD* pAuthnLevel, DWORD* pImpLevel,
                                 void** pAuthInfo, DWORD* pCapabilities) noexcept = 0;
    // See CoSetProxyBlanket.
    virtual HRESULT SetBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc,
                               OLECHAR* pServerPrincName, DWORD dwAuthnLevel, DWORD dwImpLevel,
                               void* pAuthInfo, DWORD dwCapabilities) noexcept = 0;
    // Not supported: E_NOTIMPL.
    virtual HRESULT CopyProxy(IUnknown* pProxy, IUnknown** ppCopy) noexcept = 0;
};
PLATFORM_INTERFACE(IClientSecurity, IUnknown, IID_IClientSecurity);

// The call a server is serving, from CoGetCallContext.
struct IServerSecurity : IUnknown {
    // *pPrivs is the caller's user name ("DOMAIN\user" when a domain was given), valid as long
    // as this object; the levels are those of the connection (packet privacy inside TLS).
    virtual HRESULT QueryBlanket(DWORD* pAuthnSvc, DWORD* pAuthzSvc, OLECHAR** pServerPrincName,
                                 DWORD* pAuthnLevel, DWORD* pImpLevel, void** pPrivs,
                                 DWORD* pCapabilities) noexcept = 0;
    // The calling thread takes the caller's name (GetUserNameW gives it) until RevertToSelf.
    virtual HRESULT ImpersonateClient() noexcept = 0;
    virtual HRESULT RevertToSelf() noexcept = 0;
    virtual BOOL IsImpersonating() noexcept = 0;
};
PLATFORM_INTERFACE(IServerSecurity, IUnknown, IID_IServerSecurity);

// Sets the process's defaults for new proxies (levels and capabilities; the other arguments
// are accepted and ignored). RPC_E_TOO_LATE when called before in this process.
HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR pSecDesc, LONG cAuthSvc,
                             SOLE_AUTHENTICATION_SERVICE* asAuthSvc, void* pReserved1,
                             DWORD dwAuthnLevel, DWORD dwImpLevel, void* pAuthList,
                             DWORD dwCapabilities, void* pReserved3) noexcept;

// Sets the blanket of a proxy. pAuthInfo is a COAUTHIDENTITY whose strings are copied now
// (callers may wipe theirs right after), null for the calling user's own identity, or
// COLE_DEFAULT_AUTHINFO to keep the proxy's. On a proxy to another computer the identity is
// checked at once: E_ACCESSDENIED for bad credentials (the proxy keeps its earlier one).
// E_NOINTERFACE when pProxy is not a proxy, E_INVALIDARG for an identity not in UNICODE form.
HRESULT CoSetProxyBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc,
                          OLECHAR* pServerPrincName, DWORD dwAuthnLevel, DWORD dwImpLevel,
                          RPC_AUTH_IDENTITY_HANDLE pAuthInfo, DWORD dwCapabilities) noexcept;
// The blanket of a proxy, as IClientSecurity::QueryBlanket gives it.
HRESULT CoQueryProxyBlanket(IUnknown* pProxy, DWORD* pwAuthnSvc, DWORD* pAuthzSvc,
                            OLECHAR** pServerPrincName, DWORD* pAuthnLevel, DWORD* pImpLevel,
                            RPC_AUTH_IDENTITY_HANDLE* pAuthInfo, DWORD* pCapabilites) noexcept;

// The call context of the incoming call the calling thread serves, as riid (IServerSecurity).
// RPC_E_CALL_COMPLETE outside an incoming call.
HRESULT CoGetCallContext(REFIID riid, void** ppInterface) noexcept;
// The calling thread takes the caller's name; RPC_E_CALL_COMPLETE outside an incoming call.
HRESULT CoImpersonateClient() noexcept;
// Ends CoImpersonateClient; RPC_E_CALL_COMPLETE outside an incoming call.
HRESULT CoRevertToSelf() noexcept;
