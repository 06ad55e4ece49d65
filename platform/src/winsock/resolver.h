// Host names and IPv4 look-ups on the POSIX resolver, kept apart from the Winsock names so that
// the POSIX declarations of the same names stay out of that file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::detail {

// The machine's host name; empty when it cannot be read.
std::string MachineHostName();

struct ResolvedHost {
    int error = 0;  // a WSA code; 0 on success
    std::string canonical_name;
    std::vector<std::array<std::uint8_t, 4>> addresses;  // in network order
};

// The IPv4 addresses of a host name or dotted address.
ResolvedHost ResolveIpv4(const char* name);

}  // namespace platform::detail
