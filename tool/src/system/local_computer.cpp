// The names of this computer.
#include "tool/system/fs_enumerator.h"
#include "winsock/winsock2.h"

#include "kernel/text_conversion.h"

#include <cstdio>
#include <cwctype>
#include <mutex>

namespace {

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    return true;
}

std::wstring Wide(const char* text) {
    const auto wide = platform::Utf8ToWide(text);
    return wide ? *wide : std::wstring();
}

std::mutex& ProcessNamesLock() {
    static std::mutex lock;
    return lock;
}

LocalComputerNames& ProcessNames() {
    static LocalComputerNames names;
    return names;
}

}  // namespace

// Balances the WSAStartup made by Names; when Winsock was already running, the object has no
// startup of its own to undo.
LocalComputerNames::~LocalComputerNames() {
    if (started_) WSACleanup();
}

// Fills the cache on first success and returns it from then on. A failure leaves it empty, so the
// next call tries again. There is no locking here: GetLocalComputerNames holds the process lock
// around the call.
const std::vector<std::wstring>& LocalComputerNames::Names() {
    if (!names_.empty()) return names_;
    char host[256] = {};
    if (gethostname(host, static_cast<int>(sizeof host)) != 0) {
        // Winsock is started here only if nobody has done so, and started_ prevents a second
        // startup that the single cleanup would not match.
        if (started_ || WSAGetLastError() != WSANOTINITIALISED) return names_;
        WSADATA data{};
        if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return names_;
        started_ = true;
        if (gethostname(host, static_cast<int>(sizeof host)) != 0) return names_;
    }
    std::vector<std::wstring> names{Wide(host)};
    if (names.front().empty()) return names_;
    if (const hostent* entry = gethostbyname(host)) {
        if (entry->h_name != nullptr) {
            const std::wstring canonical = Wide(entry->h_name);
            // The host name stays first; the canonical name follows only if it differs by more
            // than case, then the addresses.
            if (!canonical.empty() && !EqualNoCase(canonical, names.front())) {
                names.push_back(canonical);
            }
        }
        for (char** address = entry->h_addr_list; address != nullptr && *address != nullptr;
             ++address) {
            const auto* b = reinterpret_cast<const unsigned char*>(*address);
            char dotted[16];
            std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
            names.push_back(Wide(dotted));
        }
    }
    names_ = std::move(names);
    return names_;
}

// Copies the list while the lock is held, so the caller's copy needs no lock afterwards.
void GetLocalComputerNames(std::vector<std::wstring>& names) {
    std::scoped_lock lock(ProcessNamesLock());
    names = ProcessNames().Names();
}

bool IsLocalComputer(const std::wstring& name) {
    // These fixed spellings are answered before any name lookup, so they work even when the host
    // name cannot be read.
    if (EqualNoCase(name, L".") || EqualNoCase(name, L"localhost") ||
        EqualNoCase(name, L"127.0.0.1")) {
        return true;
    }
    std::vector<std::wstring> names;
    GetLocalComputerNames(names);
    for (const std::wstring& own : names) {
        if (EqualNoCase(own, name)) return true;
    }
    return false;
}
