// The process token's privileges: opening the token, privilege names and their LUIDs, and
// enabling or disabling them. The backup and restore privileges stand for Linux capabilities.
#pragma once

#include "kernel/handle.h"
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
inline constexpr DWORD TOKEN_QUERY = 0x0008;
inline constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;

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

// The LUID of a privilege name (case-insensitive) on the local system (system null or empty).
// FALSE with ERROR_NO_SUCH_PRIVILEGE for an unknown name, ERROR_INVALID_PARAMETER for a null
// name or luid, ERROR_NOT_SUPPORTED for another system.
BOOL LookupPrivilegeValueW(LPCWSTR system, LPCWSTR name, PLUID luid) noexcept;

// Enables (SE_PRIVILEGE_ENABLED) or disables (0) each privilege of new_state, or disables all
// when disable_all. The change holds for every thread of the process. previous_state (when not
// null, buffer_length bytes) gets the earlier state of the privileges named; *return_length
// the bytes it needs. TRUE with ERROR_NOT_ALL_ASSIGNED when the process lacks a privilege
// named or a LUID is unknown (the others change); TRUE with ERROR_SUCCESS otherwise. FALSE
// with ERROR_INVALID_HANDLE (no token), ERROR_ACCESS_DENIED (no TOKEN_ADJUST_PRIVILEGES),
// ERROR_INSUFFICIENT_BUFFER (nothing changed), ERROR_INVALID_PARAMETER (null new_state
// without disable_all), ERROR_NOT_SUPPORTED (SE_PRIVILEGE_REMOVED; nothing changed). Note: a thread
// takes up the change when it next calls a file or backup function of this layer, before the call's
// own work; direct system calls on a thread that has not done so since see its earlier
// capabilities.
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disable_all, PTOKEN_PRIVILEGES new_state,
                           DWORD buffer_length, PTOKEN_PRIVILEGES previous_state,
                           LPDWORD return_length) noexcept;
