// Security identifiers: their binary form, their string form, and the accounts they name on this
// computer (users S-1-22-1-<uid>, groups S-1-22-2-<gid>, and the well-known SIDs).
#pragma once

#include "kernel/types.h"

using PSID = void*;

inline constexpr BYTE SID_REVISION = 1;
inline constexpr BYTE SID_MAX_SUB_AUTHORITIES = 15;

struct SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];  // big-endian 48-bit number
};

// The variable-length binary form: SubAuthorityCount entries follow.
struct SID {
    BYTE Revision;
    BYTE SubAuthorityCount;
    SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
    DWORD SubAuthority[1];
};

enum SID_NAME_USE {
    SidTypeUser = 1,
    SidTypeGroup,
    SidTypeDomain,
    SidTypeAlias,
    SidTypeWellKnownGroup,
    SidTypeDeletedAccount,
    SidTypeInvalid,
    SidTypeUnknown,
    SidTypeComputer,
    SidTypeLabel,
};

// True for revision 1 with at most 15 sub-authorities.
BOOL IsValidSid(PSID pSid) noexcept;
// The bytes of a valid SID; 0 for an invalid one.
DWORD GetLengthSid(PSID pSid) noexcept;

// "S-1-<authority>-<sub>..." (the authority in decimal or as 0x and 12 hexadecimal digits), or
// one of the two-letter aliases (WD CO CG OW NU IU SU AN AU SY LS NS, and of BUILTIN BA BU BG PU
// AO SO PO BO RE), into a new SID freed with
// LocalFree. FALSE with ERROR_INVALID_SID for any other text, ERROR_INVALID_PARAMETER for null.
BOOL ConvertStringSidToSidW(LPCWSTR StringSid, PSID* Sid) noexcept;
// The "S-1-..." text of a valid SID in a new block freed with LocalFree; FALSE with
// ERROR_INVALID_SID for an invalid one, ERROR_INVALID_PARAMETER for null.
BOOL ConvertSidToStringSidW(PSID Sid, LPWSTR* StringSid) noexcept;

// The account of the SID on this computer (lpSystemName null or this computer's name): its
// name and domain with their NULs, and its kind. The users and groups of the system's database
// have this computer's name as domain; the well-known SIDs have their own ("NT AUTHORITY",
// "BUILTIN", or none). When a buffer is too small (or null): ERROR_INSUFFICIENT_BUFFER with both
// sizes set to what is needed. ERROR_NONE_MAPPED for a SID without an account,
// ERROR_INVALID_SID for an invalid one, RPC_S_SERVER_UNAVAILABLE for another computer.
BOOL LookupAccountSidW(LPCWSTR lpSystemName, PSID Sid, LPWSTR Name, LPDWORD cchName,
                       LPWSTR ReferencedDomainName, LPDWORD cchReferencedDomainName,
                       SID_NAME_USE* peUse) noexcept;

// The SID of an account on this computer (lpSystemName null, empty, or this computer's name,
// with or without a leading "\\"): "name" or "DOMAIN\name", DOMAIN this computer's NetBIOS
// name for the users and groups of the system's database (a user before a group of the same
// name), "NT AUTHORITY" or "BUILTIN" for the well-known accounts, whose plain names are found
// too (case-insensitively). Sid gets cbSid bytes, the domain cchReferencedDomainName characters
// with its NUL. On success *cbSid is the SID's length and *cchReferencedDomainName the domain's
// length without its NUL. When a buffer is too small (or null): ERROR_INSUFFICIENT_BUFFER with
// both sizes set to what is needed. ERROR_NONE_MAPPED for a name without an account (another
// domain included), ERROR_INVALID_PARAMETER for null arguments. Another computer's accounts
// come from its account directory when one is reachable, else RPC_S_SERVER_UNAVAILABLE.
BOOL LookupAccountNameW(LPCWSTR lpSystemName, LPCWSTR lpAccountName, PSID Sid, LPDWORD cbSid,
                        LPWSTR ReferencedDomainName, LPDWORD cchReferencedDomainName,
                        SID_NAME_USE* peUse) noexcept;
