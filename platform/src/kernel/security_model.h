// Security descriptors as values: read from either binary form with every part checked, and
// written as one self-relative block.
#pragma once

#include "kernel/security_descriptor.h"

#include <optional>
#include <vector>

namespace platform::detail {

struct AceValue {
    BYTE type = ACCESS_ALLOWED_ACE_TYPE;
    BYTE flags = 0;
    ACCESS_MASK mask = 0;
    std::vector<BYTE> sid;
};

struct AclValue {
    BYTE revision = ACL_REVISION;
    std::vector<AceValue> aces;
};

struct DescriptorValue {
    // Every bit but SE_SELF_RELATIVE; SE_DACL_PRESENT and SE_SACL_PRESENT say whether the lists
    // are there (present without a list: a null list).
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    std::optional<std::vector<BYTE>> owner;
    std::optional<std::vector<BYTE>> group;
    std::optional<AclValue> dacl;
    std::optional<AclValue> sacl;
};

// The list's entries; nullopt for a bad revision, size or entry.
std::optional<AclValue> ReadAcl(const ACL* acl);
// The list as bytes (AclSize the bytes in use).
std::vector<BYTE> WriteAcl(const AclValue& acl);
// The descriptor's parts; nullopt for a bad one.
std::optional<DescriptorValue> ReadDescriptor(const void* descriptor);
// One self-relative block.
std::vector<BYTE> WriteSelfRelative(const DescriptorValue& descriptor);
// The bytes of a valid SID.
std::vector<BYTE> SidCopy(const void* sid);

}  // namespace platform::detail
