// Private object security over the descriptor values; every descriptor handed out is one
// self-relative LocalAlloc block.
#include "kernel/private_security.h"

#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/security_model.h"
#include "kernel/token_object.h"
#include "kernel/winerror.h"

#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace {

using platform::detail::AclValue;
using platform::detail::DescriptorValue;

// Creates, reads, changes and frees security descriptors that callers keep as opaque blocks. Each
// operation on the contents parses a block into a DescriptorValue, works on that copy and writes
// it out again, so a block is never edited in place. Generic rights are mapped to specific ones
// whenever an ACL enters a stored descriptor, in creation and in change alike. Creation returns a
// block that the caller keeps; a change replaces that block and updates the caller's pointer, and
// destruction frees it.
BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// Replaces generic rights in each entry by the object type's specific ones; an absent list stays
// absent. The mapping is taken by value because MapGenericMask wants a pointer to non-const.
void MapList(std::optional<AclValue>& acl, GENERIC_MAPPING mapping) {
    if (!acl) return;
    for (platform::detail::AceValue& ace : acl->aces) MapGenericMask(&ace.mask, &mapping);
}

// The value as a new block, or null with ERROR_NOT_ENOUGH_MEMORY.
PSECURITY_DESCRIPTOR NewBlock(const DescriptorValue& value) {
    const std::vector<BYTE> bytes = platform::detail::WriteSelfRelative(value);
    // Comes from LocalAlloc because SetPrivateObjectSecurity and DestroyPrivateObjectSecurity
    // release blocks with LocalFree.
    void* block = LocalAlloc(LMEM_FIXED, bytes.size());
    if (block != nullptr) std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

// Only the parts named.
DescriptorValue PartsOf(const DescriptorValue& whole, SECURITY_INFORMATION information) {
    // Starts without owner, group or lists, so whatever is not asked for stays absent in the
    // result.
    DescriptorValue parts;
    if ((information & OWNER_SECURITY_INFORMATION) != 0) parts.owner = whole.owner;
    if ((information & GROUP_SECURITY_INFORMATION) != 0) parts.group = whole.group;
    constexpr SECURITY_DESCRIPTOR_CONTROL kDaclBits = SE_DACL_PRESENT | SE_DACL_DEFAULTED |
                                                      SE_DACL_AUTO_INHERIT_REQ |
                                                      SE_DACL_AUTO_INHERITED | SE_DACL_PROTECTED;
    constexpr SECURITY_DESCRIPTOR_CONTROL kSaclBits = SE_SACL_PRESENT | SE_SACL_DEFAULTED |
                                                      SE_SACL_AUTO_INHERIT_REQ |
                                                      SE_SACL_AUTO_INHERITED | SE_SACL_PROTECTED;
    if ((information & DACL_SECURITY_INFORMATION) != 0) {
        // The control bits travel with their list, since SE_DACL_PRESENT is what tells a
        // descriptor with a null DACL from one that has none.
        parts.control |= whole.control & kDaclBits;
        parts.dacl = whole.dacl;
    }
    if ((information & SACL_SECURITY_INFORMATION) != 0) {
        parts.control |= whole.control & kSaclBits;
        parts.sacl = whole.sacl;
    }
    return parts;
}

// Compares whole SIDs byte for byte, against the user first and then each group.
bool TokenHolds(const platform::detail::TokenData& token, const std::vector<BYTE>& sid) {
    if (token.user_sid == sid) return true;
    for (const auto& group : token.group_sids) {
        if (group == sid) return true;
    }
    return false;
}

}  // namespace

BOOL CreatePrivateObjectSecurity(PSECURITY_DESCRIPTOR /*ParentDescriptor*/,
                                 PSECURITY_DESCRIPTOR CreatorDescriptor,
                                 PSECURITY_DESCRIPTOR* NewDescriptor, BOOL /*IsDirectoryObject*/,
                                 HANDLE Token, PGENERIC_MAPPING GenericMapping) noexcept {
    if (NewDescriptor == nullptr || GenericMapping == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    *NewDescriptor = nullptr;
    try {
        DescriptorValue value;
        // Without a creator descriptor the value starts empty: owner and group then come from the
        // token, and there is no DACL or SACL.
        if (CreatorDescriptor != nullptr) {
            std::optional<DescriptorValue> read =
                platform::detail::ReadDescriptor(CreatorDescriptor);
            if (!read) return Fail(ERROR_INVALID_SECURITY_DESCR);
            value = std::move(*read);
        }
        // The token is looked up only if something is missing, so a descriptor with both owner and
        // group does not need one.
        if (!value.owner || !value.group) {
            const auto token = platform::detail::TokenDataOf(Token, nullptr);
            if (!token) return Fail(ERROR_NO_TOKEN);
            if (!value.owner) value.owner = token->user_sid;
            if (!value.group) {
                if (token->group_sids.empty()) return Fail(ERROR_INVALID_SECURITY_DESCR);
                // The first group listed in the token stands in for the missing group.
                value.group = token->group_sids.front();
            }
        }
        MapList(value.dacl, *GenericMapping);
        MapList(value.sacl, *GenericMapping);
        *NewDescriptor = NewBlock(value);
        // NewBlock() has left the last error set, so it is not set again here.
        if (*NewDescriptor == nullptr) return FALSE;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL GetPrivateObjectSecurity(PSECURITY_DESCRIPTOR ObjectDescriptor,
                              SECURITY_INFORMATION SecurityInformation,
                              PSECURITY_DESCRIPTOR ResultantDescriptor, DWORD DescriptorLength,
                              PDWORD ReturnLength) noexcept {
    if (ReturnLength == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    try {
        const std::optional<DescriptorValue> whole =
            platform::detail::ReadDescriptor(ObjectDescriptor);
        if (!whole) return Fail(ERROR_INVALID_SECURITY_DESCR);
        // Built before the buffer is looked at, because the length to report depends on which
        // parts were asked for.
        const std::vector<BYTE> bytes =
            platform::detail::WriteSelfRelative(PartsOf(*whole, SecurityInformation));
        *ReturnLength = static_cast<DWORD>(bytes.size());
        // The length is already stored at this point, so a call with a null buffer asks for the
        // size. If 100 bytes are needed and 64 are given, the caller gets 100 back and nothing is
        // copied.
        if (ResultantDescriptor == nullptr || DescriptorLength < bytes.size()) {
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(ResultantDescriptor, bytes.data(), bytes.size());
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL SetPrivateObjectSecurity(SECURITY_INFORMATION SecurityInformation,
                              PSECURITY_DESCRIPTOR ModificationDescriptor,
                              PSECURITY_DESCRIPTOR* ObjectsSecurityDescriptor,
                              PGENERIC_MAPPING GenericMapping, HANDLE Token) noexcept {
    if (ObjectsSecurityDescriptor == nullptr || GenericMapping == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    try {
        // All changes go into this parsed copy; any failure before the swap at the end leaves the
        // object's descriptor as it was.
        std::optional<DescriptorValue> value =
            platform::detail::ReadDescriptor(*ObjectsSecurityDescriptor);
        const std::optional<DescriptorValue> change =
            platform::detail::ReadDescriptor(ModificationDescriptor);
        if (!value || !change) return Fail(ERROR_INVALID_SECURITY_DESCR);
        if ((SecurityInformation & OWNER_SECURITY_INFORMATION) != 0) {
            if (!change->owner) return Fail(ERROR_INVALID_SECURITY_DESCR);
            // Setting the owner it already has needs no token. A new owner must be the token's
            // user or one of its groups.
            if (!value->owner || *value->owner != *change->owner) {
                const auto token = platform::detail::TokenDataOf(Token, nullptr);
                if (!token) return Fail(ERROR_NO_TOKEN);
                if (!TokenHolds(*token, *change->owner)) return Fail(ERROR_INVALID_OWNER);
            }
            value->owner = change->owner;
        }
        if ((SecurityInformation & GROUP_SECURITY_INFORMATION) != 0) {
            if (!change->group) return Fail(ERROR_INVALID_SECURITY_DESCR);
            value->group = change->group;
        }
        // Limits the change to the named parts, so a list that the caller supplied but did not
        // name has no effect.
        const DescriptorValue parts = PartsOf(*change, SecurityInformation);
        if ((SecurityInformation & DACL_SECURITY_INFORMATION) != 0) {
            constexpr SECURITY_DESCRIPTOR_CONTROL kDaclBits =
                SE_DACL_PRESENT | SE_DACL_DEFAULTED | SE_DACL_AUTO_INHERIT_REQ |
                SE_DACL_AUTO_INHERITED | SE_DACL_PROTECTED;
            // Clears the old DACL bits before adding the new, and keeps the rest. With control
            // 0x1014 (DACL protected, SACL present, DACL present) and a change of 0x0004, 0x0010
            // is kept and the result is 0x0014: the protection goes and the SACL bit stays.
            value->control = (value->control & ~kDaclBits) | (parts.control & kDaclBits);
            // A change that names the DACL but carries none removes the object's list.
            value->dacl = parts.dacl;
            MapList(value->dacl, *GenericMapping);
        }
        if ((SecurityInformation & SACL_SECURITY_INFORMATION) != 0) {
            constexpr SECURITY_DESCRIPTOR_CONTROL kSaclBits =
                SE_SACL_PRESENT | SE_SACL_DEFAULTED | SE_SACL_AUTO_INHERIT_REQ |
                SE_SACL_AUTO_INHERITED | SE_SACL_PROTECTED;
            // The same exchange for the SACL bits; the DACL bits set just above are outside the
            // mask and survive.
            value->control = (value->control & ~kSaclBits) | (parts.control & kSaclBits);
            value->sacl = parts.sacl;
            MapList(value->sacl, *GenericMapping);
        }
        // The new block is made before the old one is freed, so running out of memory leaves the
        // caller with a valid descriptor.
        PSECURITY_DESCRIPTOR block = NewBlock(*value);
        if (block == nullptr) return FALSE;
        // The old block must have come from LocalAlloc, and any other copy of its pointer is
        // invalid from here on.
        LocalFree(*ObjectsSecurityDescriptor);
        *ObjectsSecurityDescriptor = block;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL DestroyPrivateObjectSecurity(PSECURITY_DESCRIPTOR* ObjectDescriptor) noexcept {
    if (ObjectDescriptor == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // Frees the block and then clears the caller's pointer, so that it does not go on pointing at
    // freed memory.
    LocalFree(*ObjectDescriptor);
    *ObjectDescriptor = nullptr;
    return TRUE;
}
