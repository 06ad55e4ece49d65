// Logging an account of this computer on with its password, through PAM. The service's rules
// are those of the PAM service "logonuser" (the system's "other" rules when it has none).
#pragma once

#include "kernel/handle.h"
#include "kernel/types.h"

// Logon types.
inline constexpr DWORD LOGON32_LOGON_INTERACTIVE = 2;
inline constexpr DWORD LOGON32_LOGON_NETWORK = 3;
inline constexpr DWORD LOGON32_LOGON_BATCH = 4;
inline constexpr DWORD LOGON32_LOGON_SERVICE = 5;
inline constexpr DWORD LOGON32_LOGON_UNLOCK = 7;
inline constexpr DWORD LOGON32_LOGON_NETWORK_CLEARTEXT = 8;
inline constexpr DWORD LOGON32_LOGON_NEW_CREDENTIALS = 9;

// Logon providers; all mean PAM here.
inline constexpr DWORD LOGON32_PROVIDER_DEFAULT = 0;
inline constexpr DWORD LOGON32_PROVIDER_WINNT35 = 1;
inline constexpr DWORD LOGON32_PROVIDER_WINNT40 = 2;
inline constexpr DWORD LOGON32_PROVIDER_WINNT50 = 3;

// Checks the user's password and account with PAM and gives a token of the account (closed with
// CloseHandle): its user and a new logon session. A network logon gives an impersonation token
// (SecurityImpersonation), the others a primary one. The user is "name", or "name@computer"
// with no domain; the domain is null, empty, "." or this computer's name. The password is read
// where it lies; the one copy made for PAM is wiped.
// FALSE with ERROR_LOGON_FAILURE for a wrong password, an unknown user, another domain or
// computer, or PAM failing; ERROR_ACCOUNT_EXPIRED, ERROR_PASSWORD_MUST_CHANGE or
// ERROR_ACCOUNT_RESTRICTION when PAM refuses the account; ERROR_INVALID_PARAMETER for null
// arguments or an unknown type or provider; ERROR_NOT_SUPPORTED for
// LOGON32_LOGON_NEW_CREDENTIALS.
BOOL LogonUserW(LPCWSTR lpszUsername, LPCWSTR lpszDomain, LPCWSTR lpszPassword, DWORD dwLogonType,
                DWORD dwLogonProvider, PHANDLE phToken) noexcept;
