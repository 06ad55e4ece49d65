// Access checks over the descriptor values: the token's user and groups against the DACL's
// entries in order.
#include "kernel/access_check.h"

#include "kernel/last_error.h"
#include "kernel/security_model.h"
#include "kernel/token_object.h"
#include "kernel/winerror.h"

#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace {

// AccessCheck refuses these bits in the desired access, so the caller must map them first. Generic
// bits inside the DACL's entries are mapped in Granted.
constexpr ACCESS_MASK kGenericBits = GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL;

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

bool Holds(const platform::detail::TokenData& token, const std::vector<BYTE>& sid) {
    if (token.user_sid == sid) return true;
    for (const auto& group : token.group_sids) {
        if (group == sid) return true;
    }
    return false;
}

// The rights granted: all that may be had for MAXIMUM_ALLOWED, else the wanted ones or 0.
ACCESS_MASK Granted(const platform::detail::DescriptorValue& descriptor,
                    const platform::detail::TokenData& token, ACCESS_MASK desired,
                    GENERIC_MAPPING mapping) {
    // MAXIMUM_ALLOWED is a mode of asking and not a right, so it is taken out before the wanted
    // bits are compared with the granted ones.
    const bool maximum = (desired & MAXIMUM_ALLOWED) != 0;
    const ACCESS_MASK wanted = desired & ~MAXIMUM_ALLOWED;
    const bool dacl_present = (descriptor.control & SE_DACL_PRESENT) != 0;
    // No DACL means no restriction. A DACL that is present but empty is the opposite case: it runs
    // the loop zero times and leaves just the owner's rights.
    if (!dacl_present || !descriptor.dacl) {
        if (!maximum) return wanted;
        DWORD all = GENERIC_ALL;
        MapGenericMask(&all, &mapping);
        return all | wanted | STANDARD_RIGHTS_ALL;
    }
    ACCESS_MASK granted = 0;
    ACCESS_MASK denied = 0;
    // The owner's rights are granted before the entries are read. A later deny entry cannot take
    // them back, because a deny leaves out bits already granted.
    if (descriptor.owner && Holds(token, *descriptor.owner)) granted |= READ_CONTROL | WRITE_DAC;
    for (const platform::detail::AceValue& ace : descriptor.dacl->aces) {
        // Once all wanted rights are granted, later entries cannot change the answer. For
        // MAXIMUM_ALLOWED the whole list must be read.
        if (!maximum && (wanted & ~granted) == 0) break;
        // Such an entry exists to be passed on to child objects and does not apply to this one.
        if ((ace.flags & INHERIT_ONLY_ACE) != 0) continue;
        if (ace.type != ACCESS_ALLOWED_ACE_TYPE && ace.type != ACCESS_DENIED_ACE_TYPE) continue;
        if (!Holds(token, ace.sid)) continue;
        DWORD mask = ace.mask;
        MapGenericMask(&mask, &mapping);
        if (ace.type == ACCESS_ALLOWED_ACE_TYPE) {
            // The first entry to mention a bit decides it. Deny 0x2 followed by allow 0x3 grants
            // 0x1, while the reverse order grants 0x3.
            granted |= mask & ~denied;
        } else {
            denied |= mask & ~granted;
            if (!maximum && (denied & wanted) != 0) return 0;
        }
    }
    if (maximum) {
        // Rights named next to MAXIMUM_ALLOWED are still required, and lacking one of them refuses
        // the whole request.
        if ((wanted & ~granted) != 0) return 0;
        return granted;
    }
    return (wanted & ~granted) == 0 ? wanted : 0;
}

}  // namespace

BOOL AccessCheck(PSECURITY_DESCRIPTOR pSecurityDescriptor, HANDLE ClientToken, DWORD DesiredAccess,
                 PGENERIC_MAPPING GenericMapping, PPRIVILEGE_SET PrivilegeSet,
                 LPDWORD PrivilegeSetLength, LPDWORD GrantedAccess, LPBOOL AccessStatus) noexcept {
    if (pSecurityDescriptor == nullptr || GenericMapping == nullptr ||
        PrivilegeSetLength == nullptr || GrantedAccess == nullptr || AccessStatus == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    try {
        DWORD access = 0;
        const auto token = platform::detail::TokenDataOf(ClientToken, &access);
        if (!token) return Fail(ERROR_INVALID_HANDLE);
        if (token->type != TokenImpersonation) return Fail(ERROR_NO_IMPERSONATION_TOKEN);
        if ((access & TOKEN_QUERY) == 0) return Fail(ERROR_ACCESS_DENIED);
        if ((DesiredAccess & kGenericBits) != 0) return Fail(ERROR_GENERIC_NOT_MAPPED);
        const std::optional<platform::detail::DescriptorValue> descriptor =
            platform::detail::ReadDescriptor(pSecurityDescriptor);
        if (!descriptor || !descriptor->owner || !descriptor->group) {
            return Fail(ERROR_INVALID_SECURITY_DESCR);
        }
        // The size needed goes back through PrivilegeSetLength, so the caller can allocate a
        // buffer and call again.
        if (PrivilegeSet == nullptr || *PrivilegeSetLength < sizeof(PRIVILEGE_SET)) {
            *PrivilegeSetLength = sizeof(PRIVILEGE_SET);
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        // A zeroed set reports that no privileges were used for the decision.
        std::memset(PrivilegeSet, 0, sizeof(PRIVILEGE_SET));
        const ACCESS_MASK granted = Granted(*descriptor, *token, DesiredAccess, *GenericMapping);
        *GrantedAccess = granted;
        *AccessStatus = granted != 0 ? TRUE : FALSE;
        // A refusal is still a completed check: the function returns TRUE, and the verdict is in
        // AccessStatus and the last error.
        SetLastError(granted != 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
        return TRUE;
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}
