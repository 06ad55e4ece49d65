// Security descriptors in their two binary forms: the part accessors, lists and entries, and the
// descriptor values the text forms are read into and written from.
#include "kernel/security_descriptor.h"

#include "kernel/last_error.h"
#include "kernel/security_model.h"
#include "kernel/winerror.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace {

// Four bytes of header and four of mask; the SID of an entry begins right behind them.
constexpr std::size_t kAceHeaderSize = sizeof(ACE_HEADER) + sizeof(ACCESS_MASK);
// The first offset at which a part of a self-relative block may begin.
constexpr std::size_t kRelativeSize = sizeof(SECURITY_DESCRIPTOR_RELATIVE);

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// Copies the bytes instead of casting the pointer, so the address need not be aligned.
WORD ReadWord(const BYTE* at) {
    WORD value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// These types share one layout of header, mask and SID, which is why one parser is enough for
// them. Object entries have a higher type and are refused.
bool KnownAceType(BYTE type) { return type <= SYSTEM_ALARM_ACE_TYPE; }

// Accepts revisions 2 to 4. Callers that hold a DWORD must test its upper bytes themselves, since
// the parameter keeps only the lowest.
bool ValidAclRevision(BYTE revision) {
    return revision >= ACL_REVISION && revision <= ACL_REVISION_DS;
}

// The header fields of either form.
struct Parts {
    // The pointers that follow lead into the caller's descriptor or to the parts it refers to.
    // Nothing is copied, so they last only as long as that memory.
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    const void* owner = nullptr;
    const void* group = nullptr;
    const ACL* sacl = nullptr;
    const ACL* dacl = nullptr;
};

// Brings both forms down to plain pointers, so that the accessors need not know which one they
// were given. Only the header is examined here; the SIDs and lists behind the pointers are checked
// by ReadDescriptor.
std::optional<Parts> PartsOf(const void* descriptor) {
    if (descriptor == nullptr) return std::nullopt;
    const auto* bytes = static_cast<const BYTE*>(descriptor);
    // The revision at byte 0 and the control word at byte 2 have the same place in both forms, so
    // they can be read before the form is known.
    if (bytes[0] != SECURITY_DESCRIPTOR_REVISION) return std::nullopt;
    Parts parts;
    parts.control = ReadWord(bytes + 2);
    if ((parts.control & SE_SELF_RELATIVE) != 0) {
        SECURITY_DESCRIPTOR_RELATIVE header{};
        std::memcpy(&header, bytes, sizeof header);
        // Offsets count from the start of the block, and 0 means that the part is missing.
        auto at = [bytes](DWORD offset) -> const void* {
            return offset == 0 ? nullptr : bytes + offset;
        };
        // A part that began inside the 20-byte header would have header fields read as its
        // content; an offset of 8, for example, is refused.
        if ((header.Owner != 0 && header.Owner < kRelativeSize) ||
            (header.Group != 0 && header.Group < kRelativeSize) ||
            (header.Sacl != 0 && header.Sacl < kRelativeSize) ||
            (header.Dacl != 0 && header.Dacl < kRelativeSize)) {
            return std::nullopt;
        }
        parts.owner = at(header.Owner);
        parts.group = at(header.Group);
        parts.sacl = static_cast<const ACL*>(at(header.Sacl));
        parts.dacl = static_cast<const ACL*>(at(header.Dacl));
    } else {
        const auto* absolute = static_cast<const SECURITY_DESCRIPTOR*>(descriptor);
        parts.owner = absolute->Owner;
        parts.group = absolute->Group;
        parts.sacl = absolute->Sacl;
        parts.dacl = absolute->Dacl;
    }
    // Without its present bit a list pointer means nothing and is dropped. With the bit set, a
    // null pointer remains and stands for a null list.
    if ((parts.control & SE_DACL_PRESENT) == 0) parts.dacl = nullptr;
    if ((parts.control & SE_SACL_PRESENT) == 0) parts.sacl = nullptr;
    return parts;
}

// Gate for the setters, which store pointers. A self-relative block has offsets in those places,
// so it is refused, as is memory whose revision was not set by InitializeSecurityDescriptor.
SECURITY_DESCRIPTOR* Absolute(PSECURITY_DESCRIPTOR descriptor) {
    auto* absolute = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    if (absolute == nullptr || absolute->Revision != SECURITY_DESCRIPTOR_REVISION ||
        (absolute->Control & SE_SELF_RELATIVE) != 0) {
        return nullptr;
    }
    return absolute;
}

// The bytes a list takes in a self-relative block: its whole AclSize.
DWORD AclBytes(const ACL* acl) { return acl == nullptr ? 0 : acl->AclSize; }

// Appends behind the last entry in the caller's own buffer. Nothing is sorted: a deny entry added
// after an allow entry stays after it. All checks come before the first write, so a failed call
// leaves the list unchanged.
BOOL AddAce(PACL acl, DWORD revision, BYTE type, DWORD flags, DWORD mask, PSID sid) {
    // The full check also covers the entry sizes, which the sum further down depends on.
    if (acl == nullptr || !ValidAclRevision(acl->AclRevision) || !IsValidAcl(acl)) {
        return Fail(ERROR_INVALID_ACL);
    }
    // The cast alone would let 0x102 pass as revision 2; the comparison with 0xFF stops it.
    if (!ValidAclRevision(static_cast<BYTE>(revision)) || revision > 0xFF ||
        (flags & ~DWORD{VALID_INHERIT_FLAGS}) != 0) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (!IsValidSid(sid)) return Fail(ERROR_INVALID_SID);
    auto* bytes = reinterpret_cast<BYTE*>(acl);
    std::size_t used = sizeof(ACL);
    // Adds up the AceSize fields, found at byte 2 of each entry, to reach the first free byte.
    // With one 20-byte entry that is 8 + 20 = 28.
    for (WORD i = 0; i < acl->AceCount; ++i) used += ReadWord(bytes + used + 2);
    const DWORD sid_size = GetLengthSid(sid);
    const std::size_t size = kAceHeaderSize + sid_size;
    // Passing this also means that size fits the 16-bit field it is narrowed to, as AclSize is
    // itself 16 bits wide.
    if (used + size > acl->AclSize) return Fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
    ACE_HEADER header{type, static_cast<BYTE>(flags), static_cast<WORD>(size)};
    std::memcpy(bytes + used, &header, sizeof header);
    std::memcpy(bytes + used + sizeof header, &mask, sizeof mask);
    std::memcpy(bytes + used + kAceHeaderSize, sid, sid_size);
    ++acl->AceCount;
    // The revision is only ever raised, so earlier entries never end up under a lower one.
    if (revision > acl->AclRevision) acl->AclRevision = static_cast<BYTE>(revision);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace

namespace platform::detail {

// Takes the length from the SID itself, so it must be given a SID that has already been checked,
// as ReadDescriptor does.
std::vector<BYTE> SidCopy(const void* sid) {
    const auto* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(const_cast<void*>(sid)));
}

// Copies a binary list into a value and checks each entry before touching it. IsValidAcl uses it
// as its test, so its rules define what a valid list is. Bytes behind the last entry are free
// space and are ignored.
std::optional<AclValue> ReadAcl(const ACL* acl) {
    if (acl == nullptr || !ValidAclRevision(acl->AclRevision) || acl->AclSize < sizeof(ACL)) {
        return std::nullopt;
    }
    AclValue value;
    value.revision = acl->AclRevision;
    const auto* bytes = reinterpret_cast<const BYTE*>(acl);
    std::size_t at = sizeof(ACL);
    for (WORD i = 0; i < acl->AceCount; ++i) {
        // The smallest entry has 8 bytes of header and mask plus a SID of 8 bytes without
        // sub-authorities. The subtraction cannot wrap: at begins no higher than AclSize, and
        // every accepted entry fits in what is left.
        if (acl->AclSize - at < kAceHeaderSize + 8) return std::nullopt;
        ACE_HEADER header{};
        std::memcpy(&header, bytes + at, sizeof header);
        // The lower bound guarantees that the walk moves forward, the upper one that it stays
        // within the list.
        if (!KnownAceType(header.AceType) || header.AceSize < kAceHeaderSize + 8 ||
            header.AceSize > acl->AclSize - at) {
            return std::nullopt;
        }
        const BYTE* sid = bytes + at + kAceHeaderSize;
        const std::size_t room = header.AceSize - kAceHeaderSize;
        // The SID has to fit in its own entry, not merely in the list. Two sub-authorities need 8
        // + 2 * 4 = 16 bytes, so AceSize must be at least 24.
        if (sid[0] != SID_REVISION || sid[1] > SID_MAX_SUB_AUTHORITIES ||
            8u + sid[1] * sizeof(DWORD) > room) {
            return std::nullopt;
        }
        AceValue ace;
        ace.type = header.AceType;
        ace.flags = header.AceFlags;
        std::memcpy(&ace.mask, bytes + at + sizeof header, sizeof ace.mask);
        // Copies the SID's own length, not the whole room, so padding after it is lost and a
        // rewritten entry can be shorter than the one read.
        ace.sid.assign(sid, sid + 8 + sid[1] * sizeof(DWORD));
        value.aces.push_back(std::move(ace));
        at += header.AceSize;
    }
    return value;
}

// Packs the entries without free space, so AclSize equals the length of the result. The size is
// narrowed to 16 bits: the text reader enforces the limit for its lists, and a list from ReadAcl
// never takes more than its old AclSize.
std::vector<BYTE> WriteAcl(const AclValue& acl) {
    std::size_t size = sizeof(ACL);
    for (const AceValue& ace : acl.aces) size += kAceHeaderSize + ace.sid.size();
    std::vector<BYTE> bytes(size);
    const ACL header{acl.revision, 0, static_cast<WORD>(size), static_cast<WORD>(acl.aces.size()),
                     0};
    std::memcpy(bytes.data(), &header, sizeof header);
    std::size_t at = sizeof(ACL);
    for (const AceValue& ace : acl.aces) {
        const ACE_HEADER ace_header{ace.type, ace.flags,
                                    static_cast<WORD>(kAceHeaderSize + ace.sid.size())};
        std::memcpy(bytes.data() + at, &ace_header, sizeof ace_header);
        std::memcpy(bytes.data() + at + sizeof ace_header, &ace.mask, sizeof ace.mask);
        std::memcpy(bytes.data() + at + kAceHeaderSize, ace.sid.data(), ace.sid.size());
        at += ace_header.AceSize;
    }
    return bytes;
}

// Turns either form into a value that owns copies of its parts and no longer depends on the
// descriptor's memory. One bad part makes the whole result empty.
std::optional<DescriptorValue> ReadDescriptor(const void* descriptor) {
    const std::optional<Parts> parts = PartsOf(descriptor);
    if (!parts) return std::nullopt;
    DescriptorValue value;
    // The form is a matter of layout and not of content, so its bit is removed here and
    // WriteSelfRelative adds it again.
    value.control = parts->control & static_cast<WORD>(~SE_SELF_RELATIVE);
    if (parts->owner != nullptr) {
        // Must come before SidCopy, which takes its length from the SID.
        if (!IsValidSid(const_cast<void*>(parts->owner))) return std::nullopt;
        value.owner = SidCopy(parts->owner);
    }
    if (parts->group != nullptr) {
        if (!IsValidSid(const_cast<void*>(parts->group))) return std::nullopt;
        value.group = SidCopy(parts->group);
    }
    // A null list skips this and shows in the value as a present bit with an empty optional.
    if (parts->dacl != nullptr) {
        value.dacl = ReadAcl(parts->dacl);
        if (!value.dacl) return std::nullopt;
    }
    if (parts->sacl != nullptr) {
        value.sacl = ReadAcl(parts->sacl);
        if (!value.sacl) return std::nullopt;
    }
    return value;
}

// Lays out the header, owner, group, SACL and DACL in that order with nothing between them. Parts
// that are missing keep offset 0.
std::vector<BYTE> WriteSelfRelative(const DescriptorValue& descriptor) {
    std::vector<BYTE> bytes(kRelativeSize);
    SECURITY_DESCRIPTOR_RELATIVE header{};
    header.Revision = SECURITY_DESCRIPTOR_REVISION;
    header.Control = descriptor.control | SE_SELF_RELATIVE;
    // Returns where the part begins, as an offset and not a pointer because growing the vector may
    // move its bytes. A 12-byte owner lands at 20, a 16-byte group after it at 32 and the next
    // list at 48.
    auto append = [&bytes](const std::vector<BYTE>& part) {
        const auto offset = static_cast<DWORD>(bytes.size());
        bytes.insert(bytes.end(), part.begin(), part.end());
        return offset;
    };
    if (descriptor.owner) header.Owner = append(*descriptor.owner);
    if (descriptor.group) header.Group = append(*descriptor.group);
    // The bit is already in the control word, so a null list comes out as present with offset 0,
    // which PartsOf reads back the same way.
    if ((descriptor.control & SE_SACL_PRESENT) != 0 && descriptor.sacl) {
        header.Sacl = append(WriteAcl(*descriptor.sacl));
    }
    if ((descriptor.control & SE_DACL_PRESENT) != 0 && descriptor.dacl) {
        header.Dacl = append(WriteAcl(*descriptor.dacl));
    }
    // The header goes in last, when all the offsets are known; its space was reserved at the
    // start.
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

}  // namespace platform::detail

// Replaces each generic bit by the rights the mapping gives for it and keeps the specific bits
// already set. With GenericRead 0x120089, a mask of GENERIC_READ | 0x2 becomes 0x12008B.
void MapGenericMask(PDWORD AccessMask, PGENERIC_MAPPING GenericMapping) noexcept {
    if (AccessMask == nullptr || GenericMapping == nullptr) return;
    DWORD mask = *AccessMask;
    if ((mask & GENERIC_READ) != 0) mask |= GenericMapping->GenericRead;
    if ((mask & GENERIC_WRITE) != 0) mask |= GenericMapping->GenericWrite;
    if ((mask & GENERIC_EXECUTE) != 0) mask |= GenericMapping->GenericExecute;
    if ((mask & GENERIC_ALL) != 0) mask |= GenericMapping->GenericAll;
    *AccessMask = mask & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
}

// Produces an empty absolute descriptor. It has to come before the setters, which test the
// revision written here, and it drops whatever parts the structure referred to without freeing
// them.
BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                  DWORD dwRevision) noexcept {
    if (pSecurityDescriptor == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (dwRevision != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_UNKNOWN_REVISION);
    auto* absolute = static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor);
    *absolute = SECURITY_DESCRIPTOR{};
    absolute->Revision = SECURITY_DESCRIPTOR_REVISION;
    return TRUE;
}

// Does a complete read and throws the value away, so a descriptor is valid exactly when the
// converters can read it. The copying can run out of memory, which is reported as FALSE too, with
// its own error code.
BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor) noexcept {
    try {
        return platform::detail::ReadDescriptor(pSecurityDescriptor) ? TRUE : FALSE;
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

// Returns 0 when the header is not acceptable. The two forms are measured differently: one is a
// single block, the other a structure with parts anywhere in memory.
DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR pSecurityDescriptor) noexcept {
    const std::optional<Parts> parts = PartsOf(pSecurityDescriptor);
    if (!parts) return 0;
    if ((parts->control & SE_SELF_RELATIVE) != 0) {
        // The block runs to the end of its last part.
        const auto* base = static_cast<const BYTE*>(pSecurityDescriptor);
        DWORD end = kRelativeSize;
        // Keeps the farthest end, so the order of the parts does not matter and gaps between them
        // count. An owner of 12 bytes at 20 ends at 32, and a list of 28 bytes at 32 then gives
        // 60.
        auto reach = [&end, base](const void* part, DWORD size) {
            if (part == nullptr) return;
            const auto last = static_cast<DWORD>(static_cast<const BYTE*>(part) - base) + size;
            if (last > end) end = last;
        };
        reach(parts->owner, GetLengthSid(const_cast<void*>(parts->owner)));
        reach(parts->group, GetLengthSid(const_cast<void*>(parts->group)));
        reach(parts->sacl, AclBytes(parts->sacl));
        reach(parts->dacl, AclBytes(parts->dacl));
        return end;
    }
    // A sum over the pointer-holding structure and full AclSize values. MakeSelfRelativeSD uses
    // another header and drops free space, so the buffer it asks for can differ from this.
    return static_cast<DWORD>(sizeof(SECURITY_DESCRIPTOR) +
                              GetLengthSid(const_cast<void*>(parts->owner)) +
                              GetLengthSid(const_cast<void*>(parts->group)) +
                              AclBytes(parts->sacl) + AclBytes(parts->dacl));
}

// The control word comes back with SE_SELF_RELATIVE still in it, so a caller can tell the two
// forms apart.
BOOL GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                  PSECURITY_DESCRIPTOR_CONTROL pControl,
                                  LPDWORD lpdwRevision) noexcept {
    if (pControl == nullptr || lpdwRevision == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const std::optional<Parts> parts = PartsOf(pSecurityDescriptor);
    if (!parts) return Fail(ERROR_INVALID_SECURITY_DESCR);
    *pControl = parts->control;
    *lpdwRevision = SECURITY_DESCRIPTOR_REVISION;
    return TRUE;
}

// Has three successful outcomes: no list, a present list with a null pointer, which is a null
// list, and a present list. Callers must look at the present flag before the pointer. The pointer
// leads to the descriptor's own list and must not be freed separately.
BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, LPBOOL lpbDaclPresent,
                               PACL* pDacl, LPBOOL lpbDaclDefaulted) noexcept {
    if (lpbDaclPresent == nullptr || pDacl == nullptr || lpbDaclDefaulted == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const std::optional<Parts> parts = PartsOf(pSecurityDescriptor);
    if (!parts) return Fail(ERROR_INVALID_SECURITY_DESCR);
    *lpbDaclPresent = (parts->control & SE_DACL_PRESENT) != 0 ? TRUE : FALSE;
    *pDacl = const_cast<PACL>(parts->dacl);
    *lpbDaclDefaulted = (parts->control & SE_DACL_DEFAULTED) != 0 ? TRUE : FALSE;
    return TRUE;
}

// Follows the same pattern as the DACL accessor: a null pointer has a meaning only together with
// the present flag.
BOOL GetSecurityDescriptorSacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, LPBOOL lpbSaclPresent,
                               PACL* pSacl, LPBOOL lpbSaclDefaulted) noexcept {
    if (lpbSaclPresent == nullptr || pSacl == nullptr || lpbSaclDefaulted == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const std::optional<Parts> parts = PartsOf(pSecurityDescriptor);
    if (!parts) return Fail(ERROR_INVALID_SECURITY_DESCR);
    *lpbSaclPresent = (parts->control & SE_SACL_PRESENT) != 0 ? TRUE : FALSE;
    *pSacl = const_cast<PACL>(parts->sacl);
    *lpbSaclDefaulted = (parts->control & SE_SACL_DEFAULTED) != 0 ? TRUE : FALSE;
    return TRUE;
}

// A descriptor without an owner is a success with a null pointer. Otherwise the pointer is
// borrowed from the descriptor and valid as long as it is.
BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID* pOwner,
                                LPBOOL lpbOwnerDefaulted) noexcept {
    if (pOwner == nullptr || lpbOwnerDefaulted == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const std::optional<Parts> parts = PartsOf(pSecurityDescriptor);
    if (!parts) return Fail(ERROR_INVALID_SECURITY_DESCR);
    *pOwner = const_cast<PSID>(parts->owner);
    *lpbOwnerDefaulted = (parts->control & SE_OWNER_DEFAULTED) != 0 ? TRUE : FALSE;
    return TRUE;
}

// A missing group likewise gives TRUE and null, so callers must test the pointer as well as the
// result.
BOOL GetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID* pGroup,
                                LPBOOL lpbGroupDefaulted) noexcept {
    if (pGroup == nullptr || lpbGroupDefaulted == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const std::optional<Parts> parts = PartsOf(pSecurityDescriptor);
    if (!parts) return Fail(ERROR_INVALID_SECURITY_DESCR);
    *pGroup = const_cast<PSID>(parts->group);
    *lpbGroupDefaulted = (parts->control & SE_GROUP_DEFAULTED) != 0 ? TRUE : FALSE;
    return TRUE;
}

// Stores the pointer without copying or checking the list, so the list must outlive the
// descriptor. A malformed one is noticed only when the descriptor is read.
BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent,
                               PACL pDacl, BOOL bDaclDefaulted) noexcept {
    SECURITY_DESCRIPTOR* absolute = Absolute(pSecurityDescriptor);
    if (absolute == nullptr) return Fail(ERROR_INVALID_SECURITY_DESCR);
    // Starts from the state without a list, so a call with bDaclPresent FALSE removes the old one
    // and ignores the other two arguments.
    absolute->Control &= static_cast<WORD>(~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
    absolute->Dacl = nullptr;
    if (bDaclPresent) {
        absolute->Control |= SE_DACL_PRESENT;
        // Null is accepted here and, with the present bit, records a null list.
        absolute->Dacl = pDacl;
        if (bDaclDefaulted) absolute->Control |= SE_DACL_DEFAULTED;
    }
    return TRUE;
}

// Same contract as for the DACL: the old list is detached but not freed, and the new one is only
// referred to.
BOOL SetSecurityDescriptorSacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bSaclPresent,
                               PACL pSacl, BOOL bSaclDefaulted) noexcept {
    SECURITY_DESCRIPTOR* absolute = Absolute(pSecurityDescriptor);
    if (absolute == nullptr) return Fail(ERROR_INVALID_SECURITY_DESCR);
    absolute->Control &= static_cast<WORD>(~(SE_SACL_PRESENT | SE_SACL_DEFAULTED));
    absolute->Sacl = nullptr;
    if (bSaclPresent) {
        absolute->Control |= SE_SACL_PRESENT;
        absolute->Sacl = pSacl;
        if (bSaclDefaulted) absolute->Control |= SE_SACL_DEFAULTED;
    }
    return TRUE;
}

// Keeps the caller's pointer. Null removes the owner, since readers take a null pointer as no
// owner.
BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID pOwner,
                                BOOL bOwnerDefaulted) noexcept {
    SECURITY_DESCRIPTOR* absolute = Absolute(pSecurityDescriptor);
    if (absolute == nullptr) return Fail(ERROR_INVALID_SECURITY_DESCR);
    absolute->Owner = pOwner;
    // Cleared first, so that the flag reflects this call and not an earlier one.
    absolute->Control &= static_cast<WORD>(~SE_OWNER_DEFAULTED);
    if (bOwnerDefaulted) absolute->Control |= SE_OWNER_DEFAULTED;
    return TRUE;
}

// The SID is referred to and not copied, so it must stay alive as long as the descriptor is in
// use.
BOOL SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID pGroup,
                                BOOL bGroupDefaulted) noexcept {
    SECURITY_DESCRIPTOR* absolute = Absolute(pSecurityDescriptor);
    if (absolute == nullptr) return Fail(ERROR_INVALID_SECURITY_DESCR);
    absolute->Group = pGroup;
    absolute->Control &= static_cast<WORD>(~SE_GROUP_DEFAULTED);
    if (bGroupDefaulted) absolute->Control |= SE_GROUP_DEFAULTED;
    return TRUE;
}

// Meant to be called twice: first with no buffer to learn the size, then with one that is large
// enough. The source may be in either form, as ReadDescriptor takes both, and its lists are packed
// again without their free space.
BOOL MakeSelfRelativeSD(PSECURITY_DESCRIPTOR pAbsoluteSecurityDescriptor,
                        PSECURITY_DESCRIPTOR pSelfRelativeSecurityDescriptor,
                        LPDWORD lpdwBufferLength) noexcept {
    if (lpdwBufferLength == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    try {
        const auto value = platform::detail::ReadDescriptor(pAbsoluteSecurityDescriptor);
        if (!value) return Fail(ERROR_INVALID_SECURITY_DESCR);
        const std::vector<BYTE> bytes = platform::detail::WriteSelfRelative(*value);
        const auto need = static_cast<DWORD>(bytes.size());
        // A null buffer counts as too small whatever length is given. The needed size is stored
        // before failing so that the caller can allocate it.
        if (pSelfRelativeSecurityDescriptor == nullptr || *lpdwBufferLength < need) {
            *lpdwBufferLength = need;
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(pSelfRelativeSecurityDescriptor, bytes.data(), bytes.size());
        *lpdwBufferLength = need;
        return TRUE;
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

// Writes just the list header; the space behind it is left as it is and counts as free until
// AddAce fills it.
BOOL InitializeAcl(PACL pAcl, DWORD nAclLength, DWORD dwAclRevision) noexcept {
    // 0xFFFC is the largest multiple of four that the 16-bit AclSize can hold.
    if (pAcl == nullptr || dwAclRevision > 0xFF ||
        !ValidAclRevision(static_cast<BYTE>(dwAclRevision)) || nAclLength > 0xFFFC) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // The raw length can be tested because the rounding down to a multiple of four that follows
    // cannot take it below the 8-byte header: 30 becomes 28, while 8 to 11 become 8.
    if (nAclLength < sizeof(ACL)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    *pAcl = ACL{static_cast<BYTE>(dwAclRevision), 0, static_cast<WORD>(nAclLength & ~3u), 0, 0};
    return TRUE;
}

// Builds a full copy of the list just to see whether that works. Null gives FALSE.
BOOL IsValidAcl(PACL pAcl) noexcept {
    try {
        return platform::detail::ReadAcl(pAcl) ? TRUE : FALSE;
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL GetAclInformation(PACL pAcl, LPVOID pAclInformation, DWORD nAclInformationLength,
                       ACL_INFORMATION_CLASS dwAclInformationClass) noexcept {
    if (pAclInformation == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // Has to come before the walk over the entries, which follows their size fields without
    // further checks.
    if (!IsValidAcl(pAcl)) return Fail(ERROR_INVALID_ACL);
    if (dwAclInformationClass == AclRevisionInformation) {
        if (nAclInformationLength < sizeof(ACL_REVISION_INFORMATION)) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        static_cast<ACL_REVISION_INFORMATION*>(pAclInformation)->AclRevision = pAcl->AclRevision;
        return TRUE;
    }
    if (dwAclInformationClass == AclSizeInformation) {
        if (nAclInformationLength < sizeof(ACL_SIZE_INFORMATION)) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        const auto* bytes = reinterpret_cast<const BYTE*>(pAcl);
        DWORD used = sizeof(ACL);
        for (WORD i = 0; i < pAcl->AceCount; ++i) used += ReadWord(bytes + used + 2);
        auto* info = static_cast<ACL_SIZE_INFORMATION*>(pAclInformation);
        info->AceCount = pAcl->AceCount;
        info->AclBytesInUse = used;
        // Cannot go below zero, since the check above found every entry inside AclSize. A 100-byte
        // list with one 20-byte entry has 28 bytes in use and 72 free.
        info->AclBytesFree = pAcl->AclSize - used;
        return TRUE;
    }
    return Fail(ERROR_INVALID_PARAMETER);
}

// Walks to the entry by the size fields, as entries differ in length, and returns a pointer into
// the list, not a copy. It does not run the full validity check; each step is tested on the way
// instead.
BOOL GetAce(PACL pAcl, DWORD dwAceIndex, LPVOID* pAce) noexcept {
    if (pAcl == nullptr || pAce == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (dwAceIndex >= pAcl->AceCount) return Fail(ERROR_INVALID_PARAMETER);
    auto* bytes = reinterpret_cast<BYTE*>(pAcl);
    DWORD at = sizeof(ACL);
    for (DWORD i = 0; i < dwAceIndex; ++i) {
        const WORD size = ReadWord(bytes + at + 2);
        // A zero size would keep the walk on the same entry, and a size past the end would lead
        // out of the list.
        if (size == 0 || at + size > pAcl->AclSize) return Fail(ERROR_INVALID_ACL);
        at += size;
    }
    // Makes sure of the entry's header only. The caller learns the type and size from it before
    // reading further.
    if (at + sizeof(ACE_HEADER) > pAcl->AclSize) return Fail(ERROR_INVALID_ACL);
    *pAce = bytes + at;
    return TRUE;
}

// Flags outside VALID_INHERIT_FLAGS are refused by AddAce, so the audit flags cannot be given
// here.
BOOL AddAccessAllowedAceEx(PACL pAcl, DWORD dwAceRevision, DWORD AceFlags, DWORD AccessMask,
                           PSID pSid) noexcept {
    return AddAce(pAcl, dwAceRevision, ACCESS_ALLOWED_ACE_TYPE, AceFlags, AccessMask, pSid);
}

// Callers who want a deny entry to take effect before allow entries have to add it first, as
// entries go in at the end.
BOOL AddAccessDeniedAceEx(PACL pAcl, DWORD dwAceRevision, DWORD AceFlags, DWORD AccessMask,
                          PSID pSid) noexcept {
    return AddAce(pAcl, dwAceRevision, ACCESS_DENIED_ACE_TYPE, AceFlags, AccessMask, pSid);
}

// Passes no flags, so the entry applies to the object itself and is not inherited.
BOOL AddAccessAllowedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid) noexcept {
    return AddAce(pAcl, dwAceRevision, ACCESS_ALLOWED_ACE_TYPE, 0, AccessMask, pSid);
}

// Without flags too; use the Ex form for a deny entry that child objects should inherit.
BOOL AddAccessDeniedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid) noexcept {
    return AddAce(pAcl, dwAceRevision, ACCESS_DENIED_ACE_TYPE, 0, AccessMask, pSid);
}
