// Access checks: what a client's impersonation token may do with an object guarded by a
// security descriptor.
#pragma once

#include "kernel/security_descriptor.h"
#include "kernel/token.h"
#include "kernel/types.h"

// The privileges a check used (none here: no privilege is ever consulted).
struct PRIVILEGE_SET {
    DWORD PrivilegeCount;
    DWORD Control;
    LUID_AND_ATTRIBUTES Privilege[1];
};
using PPRIVILEGE_SET = PRIVILEGE_SET*;

// Whether ClientToken (an impersonation token opened with TOKEN_QUERY) gets DesiredAccess
// (specific and standard rights, or MAXIMUM_ALLOWED for all it may have) from the descriptor,
// which must have an owner and a group. An absent or null DACL grants everything, an empty one
// nothing; entries count in their order (inherit-only ones skipped, a deny before an allow
// wins), for the token's user and enabled groups; the owner has READ_CONTROL and WRITE_DAC
// besides. The entries' generic rights are mapped with GenericMapping. TRUE with *AccessStatus
// and *GrantedAccess (0 and the last error ERROR_ACCESS_DENIED when denied); PrivilegeSet gets
// no privilege. FALSE with ERROR_NO_IMPERSONATION_TOKEN (a primary token), ERROR_INVALID_HANDLE
// (not a token), ERROR_ACCESS_DENIED (no TOKEN_QUERY), ERROR_GENERIC_NOT_MAPPED (generic bits
// in DesiredAccess), ERROR_INVALID_SECURITY_DESCR, ERROR_INSUFFICIENT_BUFFER (*PrivilegeSetLength
// below sizeof(PRIVILEGE_SET); it gets what is needed), ERROR_INVALID_PARAMETER (null arguments).
BOOL AccessCheck(PSECURITY_DESCRIPTOR pSecurityDescriptor, HANDLE ClientToken, DWORD DesiredAccess,
                 PGENERIC_MAPPING GenericMapping, PPRIVILEGE_SET PrivilegeSet,
                 LPDWORD PrivilegeSetLength, LPDWORD GrantedAccess, LPBOOL AccessStatus) noexcept;
