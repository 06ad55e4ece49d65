// The bodies of backup records that are parsed whole: extended attribute lists, self-relative
// security descriptors and alternate stream names, to and from their Linux counterparts.
#pragma once

#include "kernel/types.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

// The xattr prefixes that hold EAs and alternate streams; nothing else is read or written.
inline constexpr std::string_view kEaPrefix = "user.win.ea.";
inline constexpr std::string_view kStreamPrefix = "user.win.ads.";

struct ExtendedAttribute {
    std::string name;  // the EA's name, no NUL
    BYTE flags;
    std::string value;
};

// Parses a FILE_FULL_EA_INFORMATION list; empty on a malformed list (an entry past the end, a
// name without its NUL or with one inside, a name too long for an xattr).
std::optional<std::vector<ExtendedAttribute>> ParseEaList(std::string_view bytes);
// The list of entries, each aligned to 4 bytes; empty for no entries.
std::string BuildEaList(const std::vector<ExtendedAttribute>& entries);

struct FileSecurity {
    std::optional<uid_t> owner;  // S-1-22-1-<uid>
    std::optional<gid_t> group;  // S-1-22-2-<gid>
    std::optional<mode_t> mode;  // the nine permission bits, when a DACL is present
};

// Parses a self-relative descriptor; empty when malformed. Owners and groups of other accounts,
// the SACL, deny ACEs, inherit-only ACEs and ACEs of other accounts are dropped.
std::optional<FileSecurity> ParseSecurityDescriptor(std::string_view bytes);
// A self-relative descriptor with owner, group and a DACL of allow ACEs for owner, group and
// everyone (S-1-1-0) after the mode's bits.
std::string BuildSecurityDescriptor(uid_t owner, gid_t group, mode_t mode);

// The xattr name of a well-formed UTF-16LE stream name ":name:$DATA"; empty when malformed (odd
// size, bad UTF-16, NUL, ':' inside, empty name, longer than an xattr name may be).
std::optional<std::string> StreamXattrName(std::string_view utf16_name);
// The UTF-16LE ":name:$DATA" of an xattr name under kStreamPrefix; empty when it does not
// convert.
std::optional<std::string> StreamNameOf(std::string_view xattr_name);

}  // namespace platform::detail
