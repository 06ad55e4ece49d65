// Security descriptors as text: "O:<sid>G:<sid>D:<flags>(<ace>)...S:<flags>(<ace>)...".
//
// Flags: P (protected), AI (auto-inherited), AR (auto-inherit required), and for the DACL
// NO_ACCESS_CONTROL (a null DACL). An entry is "(<type>;<flags>;<rights>;;;<sid>)": type A, D,
// AU or AL; flags from OI CI NP IO ID SA FA; rights a number (0x hexadecimal or decimal) or
// two-letter rights (GA GR GW GX, RC SD WD WO, RP WP CC DC LC SW LO DT CR, FA FR FW FX, KA KR KW
// KX); the two object GUIDs empty (object entries are not supported). SIDs are "S-1-..." or the
// aliases of ConvertStringSidToSidW. Blanks between tokens are skipped.
#pragma once

#include "kernel/security_descriptor.h"
#include "kernel/types.h"

inline constexpr DWORD SDDL_REVISION_1 = 1;

// The text into a new self-relative descriptor freed with LocalFree (its size in *size when not
// null). FALSE with ERROR_INVALID_PARAMETER for null arguments or text that is not a descriptor,
// ERROR_INVALID_SID for a bad SID, ERROR_INVALID_ACL for a bad entry or list,
// ERROR_UNKNOWN_REVISION for a revision but 1; *descriptor is null then.
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR StringSecurityDescriptor,
                                                          DWORD StringSDRevision,
                                                          PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                          PULONG SecurityDescriptorSize) noexcept;
// The same over 8-bit text (the ANSI code page).
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR StringSecurityDescriptor,
                                                          DWORD StringSDRevision,
                                                          PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                          PULONG SecurityDescriptorSize) noexcept;

// The parts of the descriptor that SecurityInformation names, as text in a new block freed with
// LocalFree (its length in characters with the NUL in *length when not null). Known SIDs are
// written as their aliases; rights as two-letter codes when they cover the mask, else as 0x
// hexadecimal. FALSE with ERROR_INVALID_SECURITY_DESCR for a bad descriptor,
// ERROR_INVALID_PARAMETER for null arguments, ERROR_UNKNOWN_REVISION for a revision but 1.
BOOL ConvertSecurityDescriptorToStringSecurityDescriptorW(
    PSECURITY_DESCRIPTOR SecurityDescriptor, DWORD RequestedStringSDRevision,
    SECURITY_INFORMATION SecurityInformation, LPWSTR* StringSecurityDescriptor,
    PULONG StringSecurityDescriptorLen) noexcept;
BOOL ConvertSecurityDescriptorToStringSecurityDescriptorA(
    PSECURITY_DESCRIPTOR SecurityDescriptor, DWORD RequestedStringSDRevision,
    SECURITY_INFORMATION SecurityInformation, LPSTR* StringSecurityDescriptor,
    PULONG StringSecurityDescriptorLen) noexcept;
