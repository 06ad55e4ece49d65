// Winsock start-up counting and the host-name functions; the last Winsock error is the thread's
// last error, as on Windows.
#include "winsock/resolver.h"
#include "winsock/winsock2.h"

#include "kernel/last_error.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Keeps the Winsock start-up count for the process and answers the host-name calls on top of the
// resolver functions. WSAStartup raises the count and WSACleanup lowers it; gethostname and
// gethostbyname fail while it is zero. What gethostbyname returns lives in storage of the calling
// thread, so the next successful call on that thread overwrites it and the caller must not free
// it.
std::atomic<int> g_started{0};

// Sets the error itself, so callers just return their own failure value.
bool Started() {
    if (g_started.load() > 0) return true;
    WSASetLastError(WSANOTINITIALISED);
    return false;
}

// The storage gethostbyname hands out, one per thread.
struct HostStorage {
    // Its pointers lead into the members below, so they must be set again whenever those change.
    hostent entry{};
    std::string name;
    std::vector<std::array<std::uint8_t, 4>> addresses;
    std::vector<char*> address_pointers;
    char* no_aliases[1] = {nullptr};
};

thread_local HostStorage t_host;

}  // namespace

int WSAStartup(WORD version_requested, LPWSADATA data) noexcept {
    const BYTE major = LOBYTE(version_requested);
    const BYTE minor = HIBYTE(version_requested);
    // The major version is in the low byte: 0x0101 asks for 1.1, the lowest accepted. A refused
    // request leaves the count alone.
    if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
    if (data == nullptr) return WSAEFAULT;
    *data = WSADATA{};
    data->wHighVersion = MAKEWORD(2, 2);
    // A request above 2.2 is answered with 2.2, a lower one with itself: 3.0 gives 2.2, 1.1 stays
    // 1.1.
    data->wVersion = (major > 2 || (major == 2 && minor > 2)) ? MAKEWORD(2, 2) : version_requested;
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
    ++g_started;
    return 0;
}

int WSACleanup() noexcept {
    int started = g_started.load();
    // A failed exchange reloads started, so the loop tests the fresh count and concurrent
    // clean-ups cannot take it below zero.
    while (started > 0 && !g_started.compare_exchange_weak(started, started - 1)) {
    }
    if (started > 0) return 0;
    WSASetLastError(WSANOTINITIALISED);
    return SOCKET_ERROR;
}

int WSAGetLastError() noexcept { return static_cast<int>(GetLastError()); }

void WSASetLastError(int error) noexcept { SetLastError(static_cast<DWORD>(error)); }

int gethostname(char* name, int name_length) noexcept {
    if (!Started()) return SOCKET_ERROR;
    try {
        const std::string host = platform::detail::MachineHostName();
        // The terminator counts too: a host name of 5 characters needs a name_length of at least
        // 6.
        if (name == nullptr || name_length < 0 ||
            host.size() + 1 > static_cast<std::size_t>(name_length)) {
            WSASetLastError(WSAEFAULT);
            return SOCKET_ERROR;
        }
        std::memcpy(name, host.c_str(), host.size() + 1);
        return 0;
    } catch (...) {
        WSASetLastError(WSAENOBUFS);
        return SOCKET_ERROR;
    }
}

hostent* gethostbyname(const char* name) noexcept {
    if (!Started()) return nullptr;
    if (name == nullptr) {
        WSASetLastError(WSAEFAULT);
        return nullptr;
    }
    try {
        // An empty name stands for this machine.
        const std::string own = *name ? std::string() : platform::detail::MachineHostName();
        auto resolved = platform::detail::ResolveIpv4(*name ? name : own.c_str());
        if (resolved.error != 0) {
            WSASetLastError(resolved.error);
            return nullptr;
        }
        HostStorage& storage = t_host;
        storage.name = std::move(resolved.canonical_name);
        storage.addresses = std::move(resolved.addresses);
        storage.address_pointers.clear();
        for (auto& address : storage.addresses) {
            // These point into the elements of storage.addresses, so that vector must not grow or
            // be replaced while the entry is in use.
            storage.address_pointers.push_back(reinterpret_cast<char*>(address.data()));
        }
        storage.address_pointers.push_back(nullptr);
        storage.entry.h_name = storage.name.data();
        storage.entry.h_aliases = storage.no_aliases;
        storage.entry.h_addrtype = 2;
        storage.entry.h_length = 4;
        storage.entry.h_addr_list = storage.address_pointers.data();
        return &storage.entry;
    } catch (...) {
        WSASetLastError(WSAENOBUFS);
        return nullptr;
    }
}
