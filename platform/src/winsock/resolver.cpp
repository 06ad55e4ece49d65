// getaddrinfo for IPv4 with the canonical name; resolver errors mapped to Winsock codes.
#include "winsock/resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace platform::detail {

// Reads the machine's host name and resolves a name to distinct IPv4 addresses. A failed look-up
// comes back as a number in the result, not through errno or a last error, so the caller decides
// how to report it.
std::string MachineHostName() {
    char name[256] = {};
    // The size passed is one less than the zeroed array, so the text stays terminated even if the
    // name is cut off.
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

ResolvedHost ResolveIpv4(const char* name) {
    ResolvedHost result;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(name, nullptr, &hints, &found);
    if (status != 0) {
        result.error = status == EAI_AGAIN ? 11002 : status == EAI_FAIL ? 11003 : 11001;
        return result;
    }
    result.canonical_name = found->ai_canonname ? found->ai_canonname : name;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET) continue;
        std::array<std::uint8_t, 4> address;
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        std::memcpy(address.data(), &in->sin_addr, 4);
        // Duplicates are dropped by a linear search, which keeps the resolver's order.
        if (std::find(result.addresses.begin(), result.addresses.end(), address) ==
            result.addresses.end()) {
            result.addresses.push_back(address);
        }
    }
    freeaddrinfo(found);
    // The look-up worked but left no IPv4 address, which is an error of its own.
    if (result.addresses.empty()) result.error = 11004;
    return result;
}

}  // namespace platform::detail
