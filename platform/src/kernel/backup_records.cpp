// Extended attribute lists, self-relative descriptors and stream names in their backup forms.
#include "kernel/backup_records.h"

#include "kernel/text_conversion.h"
#include "kernel/utf16.h"

#include <linux/limits.h>

#include <array>

namespace platform::detail {
namespace {

// Descriptor control bits and ACE types.
constexpr WORD kSelfRelative = 0x8000;
constexpr WORD kDaclPresent = 0x0004;
constexpr BYTE kAccessAllowedAce = 0;
constexpr BYTE kInheritOnlyAce = 0x08;
// One revision byte, one zero byte, the 16-bit control word and four 32-bit offsets: 1 + 1 + 2 +
// 16 = 20.
constexpr size_t kDescriptorHeader = 20;
constexpr size_t kAclHeader = 8;
constexpr size_t kMaxSubAuthorities = 15;

// Rights of an allow ACE: what each permission bit grants, and what grants it back.
constexpr DWORD kFileGenericRead = 0x00120089;
constexpr DWORD kFileGenericWrite = 0x00120116;
constexpr DWORD kFileGenericExecute = 0x001200A0;
// Only the data bit or a generic right counts here, because the three masks above overlap: all
// share 0x00120000, and read and execute share 0x80. Testing for any common bit would turn a read
// grant into execute as well.
constexpr DWORD kReadData = 0x0001 | 0x80000000 | 0x10000000;
constexpr DWORD kWriteData = 0x0002 | 0x40000000 | 0x10000000;
constexpr DWORD kExecute = 0x0020 | 0x20000000 | 0x10000000;

// Little-endian. The caller must have checked that four bytes exist at `at`. The cast to BYTE
// keeps a byte such as 0x89 from being sign-extended over the higher ones.
uint32_t Load32(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<BYTE>(bytes[at + i]);
    return value;
}
uint16_t Load16(std::string_view bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<BYTE>(bytes[at]) |
                                 (static_cast<BYTE>(bytes[at + 1]) << 8));
}
void Store32(std::string* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
void Store16(std::string* out, uint16_t value) {
    out->push_back(static_cast<char>(value & 0xFF));
    out->push_back(static_cast<char>(value >> 8));
}

// A SID of one authority and its sub-authorities.
struct Sid {
    uint64_t authority = 0;
    std::vector<uint32_t> sub;
    bool operator==(const Sid&) const = default;
};

// The authority is written big-endian but the sub-authorities little-endian. UserSid(1000) gives
// 16 bytes: 01 02, 00 00 00 00 00 16, 01 00 00 00, E8 03 00 00.
std::string BuildSid(const Sid& sid) {
    std::string out;
    out.push_back(1);
    out.push_back(static_cast<char>(sid.sub.size()));
    for (int i = 5; i >= 0; --i)
        out.push_back(static_cast<char>((sid.authority >> (8 * i)) & 0xFF));
    for (uint32_t sub : sid.sub) Store32(&out, sub);
    return out;
}

// The SID at bytes[at...]; *size gets its length. Empty when it does not fit or is malformed.
std::optional<Sid> ParseSid(std::string_view bytes, size_t at, size_t* size) {
    // The first test must come before the subtraction, which would wrap for an offset past the
    // end.
    if (at > bytes.size() || bytes.size() - at < 8) return std::nullopt;
    if (static_cast<BYTE>(bytes[at]) != 1) return std::nullopt;
    const size_t count = static_cast<BYTE>(bytes[at + 1]);
    if (count > kMaxSubAuthorities || bytes.size() - at - 8 < count * 4) return std::nullopt;
    Sid sid;
    for (size_t i = 0; i < 6; ++i)
        sid.authority = (sid.authority << 8) | static_cast<BYTE>(bytes[at + 2 + i]);
    for (size_t i = 0; i < count; ++i) sid.sub.push_back(Load32(bytes, at + 8 + 4 * i));
    *size = 8 + count * 4;
    return sid;
}

Sid UserSid(uid_t uid) { return {22, {1, static_cast<uint32_t>(uid)}}; }
Sid GroupSid(gid_t gid) { return {22, {2, static_cast<uint32_t>(gid)}}; }
Sid Everyone() { return {1, {0}}; }

// A SID outside this mapping is no error: the caller leaves its field empty and can still use the
// SID itself for matching.
std::optional<uid_t> UidOf(const Sid& sid) {
    if (sid.authority != 22 || sid.sub.size() != 2 || sid.sub[0] != 1) return std::nullopt;
    return static_cast<uid_t>(sid.sub[1]);
}
std::optional<gid_t> GidOf(const Sid& sid) {
    if (sid.authority != 22 || sid.sub.size() != 2 || sid.sub[0] != 2) return std::nullopt;
    return static_cast<gid_t>(sid.sub[1]);
}

DWORD RightsOf(mode_t bits) {
    DWORD mask = 0;
    if ((bits & 4) != 0) mask |= kFileGenericRead;
    if ((bits & 2) != 0) mask |= kFileGenericWrite;
    if ((bits & 1) != 0) mask |= kFileGenericExecute;
    return mask;
}
// Inverse of RightsOf for the low three bits: 5 becomes 0x001200A9, which has 0x0001 and 0x0020
// but not 0x0002, so 5 comes back.
mode_t BitsOf(DWORD mask) {
    mode_t bits = 0;
    if ((mask & kReadData) != 0) bits |= 4;
    if ((mask & kWriteData) != 0) bits |= 2;
    if ((mask & kExecute) != 0) bits |= 1;
    return bits;
}

// Whether a name may follow a prefix in an xattr name.
bool FitsXattr(std::string_view prefix, std::string_view name) {
    // The limit counts bytes with the prefix included, so the 12 bytes of kEaPrefix leave 243 of
    // 255 for an EA name.
    return !name.empty() && name.find('\0') == std::string_view::npos &&
           prefix.size() + name.size() <= XATTR_NAME_MAX;
}

}  // namespace

std::optional<std::vector<ExtendedAttribute>> ParseEaList(std::string_view bytes) {
    std::vector<ExtendedAttribute> entries;
    size_t at = 0;
    // Empty input skips the loop and gives an empty list, not a failure.
    while (at < bytes.size()) {
        const size_t left = bytes.size() - at;
        if (left < 8) return std::nullopt;
        const uint32_t next = Load32(bytes, at);
        const BYTE flags = static_cast<BYTE>(bytes[at + 4]);
        const size_t name_length = static_cast<BYTE>(bytes[at + 5]);
        const size_t value_length = Load16(bytes, at + 6);
        // Fixed part, name, its NUL, value: a 2-byte name with a 3-byte value needs 8 + 2 + 1 + 3
        // = 14 bytes.
        const size_t needed = 8 + name_length + 1 + value_length;
        // A nonzero `next` counts from this entry's start. It must clear the whole entry, so
        // entries never overlap and the loop always advances, and it must stay within `left`, so
        // `at` never passes the end.
        if (needed > left || (next != 0 && (next < needed || next > left))) return std::nullopt;
        if (bytes[at + 8 + name_length] != '\0') return std::nullopt;
        ExtendedAttribute entry{std::string(bytes.substr(at + 8, name_length)), flags,
                                std::string(bytes.substr(at + 9 + name_length, value_length))};
        if (!FitsXattr(kEaPrefix, entry.name)) return std::nullopt;
        entries.push_back(std::move(entry));
        // Zero marks the last entry; bytes after it are ignored.
        if (next == 0) break;
        at += next;
    }
    return entries;
}

std::string BuildEaList(const std::vector<ExtendedAttribute>& entries) {
    std::string out;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        const size_t size = 8 + entry.name.size() + 1 + entry.value.size();
        // Rounds up to a multiple of four: 14 becomes 16, and 16 stays 16.
        const size_t padded = (size + 3) & ~size_t{3};
        Store32(&out, i + 1 == entries.size() ? 0 : static_cast<uint32_t>(padded));
        out.push_back(static_cast<char>(entry.flags));
        out.push_back(static_cast<char>(entry.name.size()));
        Store16(&out, static_cast<uint16_t>(entry.value.size()));
        out += entry.name;
        out.push_back('\0');
        out += entry.value;
        // The last entry gets no padding, so the list ends with its value.
        if (i + 1 != entries.size()) out.append(padded - size, '\0');
    }
    return out;
}

std::optional<FileSecurity> ParseSecurityDescriptor(std::string_view bytes) {
    if (bytes.size() < kDescriptorHeader || static_cast<BYTE>(bytes[0]) != 1) return std::nullopt;
    const WORD control = Load16(bytes, 2);
    if ((control & kSelfRelative) == 0) return std::nullopt;
    const uint32_t owner_at = Load32(bytes, 4);
    const uint32_t group_at = Load32(bytes, 8);
    const uint32_t dacl_at = Load32(bytes, 16);
    FileSecurity security;
    size_t size = 0;
    std::optional<Sid> owner;
    // Offset zero means the descriptor names no owner. The parsed SID is kept besides the uid,
    // since ACEs are matched against it even when it maps to no Linux user.
    if (owner_at != 0) {
        owner = ParseSid(bytes, owner_at, &size);
        if (!owner) return std::nullopt;
        security.owner = UidOf(*owner);
    }
    std::optional<Sid> group;
    if (group_at != 0) {
        group = ParseSid(bytes, group_at, &size);
        if (!group) return std::nullopt;
        security.group = GidOf(*group);
    }
    // Without a DACL `mode` stays empty, which differs from a DACL with no matching ACE: that
    // gives mode 0.
    if ((control & kDaclPresent) == 0 || dacl_at == 0) return security;
    if (dacl_at > bytes.size() || bytes.size() - dacl_at < kAclHeader) return std::nullopt;
    const size_t acl_size = Load16(bytes, dacl_at + 2);
    const size_t ace_count = Load16(bytes, dacl_at + 4);
    if (acl_size < kAclHeader || acl_size > bytes.size() - dacl_at) return std::nullopt;
    const std::string_view acl = bytes.substr(dacl_at, acl_size);
    mode_t mode = 0;
    size_t at = kAclHeader;
    for (size_t i = 0; i < ace_count; ++i) {
        // `at` never exceeds acl.size(), because it starts at the header size checked above and
        // each step is bounded by the bytes left; the subtraction cannot wrap.
        if (acl.size() - at < 8) return std::nullopt;
        const BYTE type = static_cast<BYTE>(acl[at]);
        const BYTE flags = static_cast<BYTE>(acl[at + 1]);
        const size_t ace_size = Load16(acl, at + 2);
        if (ace_size < 8 || ace_size > acl.size() - at) return std::nullopt;
        if (type == kAccessAllowedAce && (flags & kInheritOnlyAce) == 0) {
            const DWORD mask = Load32(acl, at + 4);
            // Cutting the view at this ACE's end keeps a large sub-authority count from reading
            // into the next ACE, while offsets stay relative to the ACL.
            const auto sid = ParseSid(acl.substr(0, at + ace_size), at + 8, &size);
            if (!sid) return std::nullopt;
            // The three tests are independent, so one SID may fill several classes, and repeated
            // ACEs add up. An owner mask of 0x0012019F gives 6, shifted to 0600.
            if (owner && *sid == *owner) mode |= BitsOf(mask) << 6;
            if (group && *sid == *group) mode |= BitsOf(mask) << 3;
            if (*sid == Everyone()) mode |= BitsOf(mask);
        }
        at += ace_size;
    }
    security.mode = mode;
    return security;
}

// Mode 0640 yields the masks 0x0012019F, 0x00120089 and 0. All three ACEs are written even with an
// empty mask, and bits above 0777 are dropped.
std::string BuildSecurityDescriptor(uid_t owner, gid_t group, mode_t mode) {
    const std::string owner_sid = BuildSid(UserSid(owner));
    const std::string group_sid = BuildSid(GroupSid(group));
    const std::array<std::pair<std::string, DWORD>, 3> aces{{
        {owner_sid, RightsOf((mode >> 6) & 7)},
        {group_sid, RightsOf((mode >> 3) & 7)},
        {BuildSid(Everyone()), RightsOf(mode & 7)},
    }};
    std::string acl;
    for (const auto& [sid, mask] : aces) {
        acl.push_back(static_cast<char>(kAccessAllowedAce));
        acl.push_back(0);
        Store16(&acl, static_cast<uint16_t>(8 + sid.size()));
        Store32(&acl, mask);
        acl += sid;
    }
    std::string out;
    out.push_back(1);
    out.push_back(0);
    Store16(&out, kSelfRelative | kDaclPresent);
    // The offsets must follow the order of the appends below: owner at 20, group at 36, DACL at
    // 52, as both account SIDs take 16 bytes.
    const auto owner_at = static_cast<uint32_t>(kDescriptorHeader);
    const auto group_at = static_cast<uint32_t>(owner_at + owner_sid.size());
    const auto dacl_at = static_cast<uint32_t>(group_at + group_sid.size());
    Store32(&out, owner_at);
    Store32(&out, group_at);
    // The SACL offset; zero because none is written.
    Store32(&out, 0);
    Store32(&out, dacl_at);
    out += owner_sid;
    out += group_sid;
    out.push_back(2);
    out.push_back(0);
    // The size includes the header: 8 + 24 + 24 + 20 = 76.
    Store16(&out, static_cast<uint16_t>(kAclHeader + acl.size()));
    Store16(&out, static_cast<uint16_t>(aces.size()));
    Store16(&out, 0);
    out += acl;
    return out;
}

std::optional<std::string> StreamXattrName(std::string_view utf16_name) {
    // Load16 below reads whole pairs, so an odd size would run past the end.
    if (utf16_name.size() % 2 != 0) return std::nullopt;
    std::u16string units;
    for (size_t i = 0; i < utf16_name.size(); i += 2) {
        units.push_back(static_cast<char16_t>(Load16(utf16_name, i)));
    }
    const auto utf8 = WideToUtf8(Utf16ToWide(units));  // a lone surrogate fails here
    if (!utf8) return std::nullopt;
    constexpr std::string_view kSuffix = ":$DATA";
    const std::string& text = *utf8;
    // The minimum size keeps the leading colon apart from the suffix's own and the compare
    // position from wrapping. "::$DATA" passes here and is refused below for its empty name.
    if (text.size() < 1 + kSuffix.size() || text[0] != ':' ||
        text.compare(text.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
        return std::nullopt;
    }
    const std::string name = text.substr(1, text.size() - 1 - kSuffix.size());
    // The length is checked in UTF-8 bytes, so a Cyrillic letter uses two.
    if (name.find(':') != std::string::npos || !FitsXattr(kStreamPrefix, name)) {
        return std::nullopt;
    }
    return std::string(kStreamPrefix) + name;
}

// Turns "user.win.ads.notes" into the 12 units of ":notes:$DATA", 24 bytes with no terminating
// NUL. A name that is not valid UTF-8 gives an empty result instead of replacement characters.
std::optional<std::string> StreamNameOf(std::string_view xattr_name) {
    if (xattr_name.substr(0, kStreamPrefix.size()) != kStreamPrefix) return std::nullopt;
    const auto wide = Utf8ToWide(std::string(":") +
                                 std::string(xattr_name.substr(kStreamPrefix.size())) + ":$DATA");
    if (!wide) return std::nullopt;
    const auto units = WideToUtf16(*wide);
    if (!units) return std::nullopt;
    std::string out;
    for (char16_t unit : *units) Store16(&out, unit);
    return out;
}

}  // namespace platform::detail
