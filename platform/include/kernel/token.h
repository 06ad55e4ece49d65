// Access tokens: the process's, a thread's own while it impersonates, and those of logons; what
// they hold (the user and the logon they came from); privilege names and their LUIDs, and
// enabling or disabling them. The backup and restore privileges stand for Linux capabilities.
#pragma once

#include "kernel/handle.h"
#include "kernel/sid.h"
#include "kernel/types.h"

// A locally unique id; privileges are named by one.
struct LUID {
    DWORD LowPart;
    LONG HighPart;
};
using PLUID = LUID*;

struct LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
};

// A count of privileges and that many entries (the array runs past its declared size).
struct TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
};
using PTOKEN_PRIVILEGES = TOKEN_PRIVILEGES*;

// Token access rights.
inline constexpr DWORD TOKEN_ASSIGN_PRIMARY = 0x0001;
inline constexpr DWORD TOKEN_DUPLICATE = 0x0002;
inline constexpr DWORD TOKEN_IMPERSONATE = 0x0004;
inline constexpr DWORD TOKEN_QUERY = 0x0008;
inline constexpr DWORD TOKEN_QUERY_SOURCE = 0x0010;
inline constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
inline constexpr DWORD TOKEN_ADJUST_GROUPS = 0x0040;
inline constexpr DWORD TOKEN_ADJUST_DEFAULT = 0x0080;
inline constexpr DWORD TOKEN_ADJUST_SESSIONID = 0x0100;
inline constexpr DWORD TOKEN_ALL_ACCESS = 0x000F01FF;

enum SECURITY_IMPERSONATION_LEVEL {
    SecurityAnonymous,
    SecurityIdentification,
    SecurityImpersonation,
    SecurityDelegation,
};

enum TOKEN_TYPE {
    TokenPrimary = 1,
    TokenImpersonation,
};

// What GetTokenInformation reads; only the classes named here are answered.
enum TOKEN_INFORMATION_CLASS {
    TokenUser = 1,
    TokenGroups = 2,
    TokenType = 8,
    TokenImpersonationLevel = 9,
    TokenOrigin = 17,
};

struct SID_AND_ATTRIBUTES {
    PSID Sid;
    DWORD Attributes;
};

// TokenUser: the user; the SID follows in the same buffer.
struct TOKEN_USER {
    SID_AND_ATTRIBUTES User;
};

// TokenGroups: the groups the user belongs to (the system's groups as S-1-22-2-<gid>, then
// Everyone, Authenticated Users and BUILTIN\Users, and BUILTIN\Administrators for root and the
// members of the administrators' group); the SIDs follow in the same buffer.
struct TOKEN_GROUPS {
    DWORD GroupCount;
    SID_AND_ATTRIBUTES Groups[1];
};
using PTOKEN_GROUPS = TOKEN_GROUPS*;

// Group attributes.
inline constexpr DWORD SE_GROUP_MANDATORY = 0x00000001;
inline constexpr DWORD SE_GROUP_ENABLED_BY_DEFAULT = 0x00000002;
inline constexpr DWORD SE_GROUP_ENABLED = 0x00000004;
inline constexpr DWORD SE_GROUP_OWNER = 0x00000008;

// TokenOrigin: the logon session the token came from (the process's own for the process token
// and its copies; a new one for each logon).
struct TOKEN_ORIGIN {
    LUID OriginatingLogonSession;
};

// Privilege attributes.
inline constexpr DWORD SE_PRIVILEGE_ENABLED_BY_DEFAULT = 0x00000001;
inline constexpr DWORD SE_PRIVILEGE_ENABLED = 0x00000002;
inline constexpr DWORD SE_PRIVILEGE_REMOVED = 0x00000004;  // not supported

// Privilege names. "SeBackupPrivilege" stands for CAP_DAC_READ_SEARCH; "SeRestorePrivilege"
// for CAP_DAC_OVERRIDE, CAP_CHOWN and CAP_FOWNER. A privilege is held when all its
// capabilities are in the permitted set; enabled, they are in the effective set.
inline constexpr const wchar_t* SE_BACKUP_NAME = L"SeBackupPrivilege";
inline constexpr const wchar_t* SE_RESTORE_NAME = L"SeRestorePrivilege";

// A handle on the current process's token (process must be GetCurrentProcess()), closed with
// CloseHandle. FALSE with ERROR_INVALID_PARAMETER (null token), ERROR_INVALID_HANDLE (another
// process).
BOOL OpenProcessToken(HANDLE process, DWORD desired_access, PHANDLE token) noexcept;

// The calling thread takes an impersonation token of the process's own user at the level, held
// until RevertToSelf (or another ImpersonateSelf). Each thread has its own. FALSE with
// ERROR_BAD_IMPERSONATION_LEVEL for a level beyond SecurityDelegation.
BOOL ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL ImpersonationLevel) noexcept;
// Ends the calling thread's impersonation, that of ImpersonateSelf and that of
// CoImpersonateClient; TRUE also when there is none.
BOOL RevertToSelf() noexcept;
// A handle on the impersonation token of the thread (GetCurrentThread() or a thread handle of
// this process), closed with CloseHandle; open_as_self changes nothing here. FALSE with
// ERROR_NO_TOKEN when the thread does not impersonate, ERROR_INVALID_HANDLE for a handle that is
// not a thread, ERROR_INVALID_PARAMETER for a null token.
BOOL OpenThreadToken(HANDLE ThreadHandle, DWORD DesiredAccess, BOOL OpenAsSelf,
                     PHANDLE TokenHandle) noexcept;
// A new impersonation token of the same user and logon at the level, opened for
// TOKEN_IMPERSONATE and TOKEN_QUERY. FALSE with ERROR_INVALID_HANDLE (not a token),
// ERROR_ACCESS_DENIED (no TOKEN_DUPLICATE), ERROR_BAD_IMPERSONATION_LEVEL (above the level of an
// impersonation token, or beyond SecurityDelegation), ERROR_INVALID_PARAMETER (null out).
BOOL DuplicateToken(HANDLE ExistingTokenHandle, SECURITY_IMPERSONATION_LEVEL ImpersonationLevel,
                    PHANDLE DuplicateTokenHandle) noexcept;
// Reads one class of what the token holds into the buffer; *ReturnLength gets the bytes needed.
// FALSE with ERROR_INSUFFICIENT_BUFFER when the buffer is too small or null, ERROR_ACCESS_DENIED
// without TOKEN_QUERY, ERROR_INVALID_HANDLE (not a token), ERROR_INVALID_PARAMETER (another
// class; TokenImpersonationLevel of a primary token).
BOOL GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                         LPVOID TokenInformation, DWORD TokenInformationLength,
                         LPDWORD ReturnLength) noexcept;

// The LUID of a privilege name (case-insensitive) on the local system (system null or empty).
// FALSE with ERROR_NO_SUCH_PRIVILEGE for an unknown name, ERROR_INVALID_PARAMETER for a null
// name or luid, ERROR_NOT_SUPPORTED for another system.
BOOL LookupPrivilegeValueW(LPCWSTR system, LPCWSTR name, PLUID luid) noexcept;

// Enables (SE_PRIVILEGE_ENABLED) or disables (0) each privilege of new_state, or disables all
// when disable_all. The change holds for every thread of the process. previous_state (when not
// null, buffer_length bytes) gets the earlier state of the privileges named; *return_length
// the bytes it needs. TRUE with ERROR_NOT_ALL_ASSIGNED when the process lacks a privilege
// named or a LUID is unknown (the others change); TRUE with ERROR_SUCCESS otherwise. Tokens of the
// process's own user (the process token, ImpersonateSelf's and their copies) change the
// process's state; a logon's token holds no privilege. FALSE
// with ERROR_INVALID_HANDLE (no token), ERROR_ACCESS_DENIED (no TOKEN_ADJUST_PRIVILEGES),
// ERROR_INSUFFICIENT_BUFFER (nothing changed), ERROR_INVALID_PARAMETER (null new_state
// without disable_all), ERROR_NOT_SUPPORTED (SE_PRIVILEGE_REMOVED; nothing changed). Note: a thread
// takes up the change when it next calls a file or backup function of this layer, before the call's
// own work; direct system calls on a thread that has not done so since see its earlier
// capabilities.
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disable_all, PTOKEN_PRIVILEGES new_state,
                           DWORD buffer_length, PTOKEN_PRIVILEGES previous_state,
                           LPDWORD return_length) noexcept;
