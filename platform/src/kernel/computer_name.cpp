// Computer names from the host name and domain of the machine (uname, then the canonical name
// the resolver gives), or from the identity a test put in place.
#include "kernel/computer_name.h"

#include "kernel/codepage.h"
#include "kernel/last_error.h"
#include "kernel/text_conversion.h"
#include "kernel/winerror.h"
#include "testing/computer_name.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <cwchar>
#include <cwctype>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace {

using platform::testing::ComputerIdentity;

// Answers name queries through one path: the exported functions pass a format, which picks from a
// host and domain pair, and the result is copied into the caller's buffer. The pair is read from
// the machine on each call unless an override sits in the mutex-guarded slot. Each override keeps
// the identity it displaced and puts it back on destruction, so nested ones must end in reverse
// order.
struct OverrideSlot {
    std::mutex lock;
    std::optional<ComputerIdentity> identity;
};

OverrideSlot& Slot() {
    static OverrideSlot* const slot = new OverrideSlot;  // never destroyed
    return *slot;
}

// Splits at the first dot: web.example.org gives host web and domain example.org. Without a dot
// the resolver is asked, and if it adds nothing the domain stays empty.
ComputerIdentity MachineIdentity() {
    utsname names{};
    if (uname(&names) != 0) return {};
    std::string host = names.nodename;
    std::string domain;
    if (const auto dot = host.find('.'); dot != std::string::npos) {
        domain = host.substr(dot + 1);
        host.resize(dot);
    } else {
        addrinfo hints{};
        hints.ai_flags = AI_CANONNAME;
        hints.ai_family = AF_UNSPEC;
        addrinfo* found = nullptr;
        if (getaddrinfo(names.nodename, nullptr, &hints, &found) == 0) {
            const std::string canonical = found->ai_canonname ? found->ai_canonname : "";
            // The canonical name counts only when it extends this host. For host web,
            // web.example.org has its dot at index 3 and the domain starts at index 4;
            // webmail.example.org fails at index 3.
            if (canonical.size() > host.size() + 1 &&
                canonical.compare(0, host.size(), host) == 0 && canonical[host.size()] == '.') {
                domain = canonical.substr(host.size() + 1);
            }
            freeaddrinfo(found);
        }
    }
    return {platform::Utf8ToWide(host).value_or(L""), platform::Utf8ToWide(domain).value_or(L"")};
}

ComputerIdentity CurrentIdentity() {
    {
        OverrideSlot& slot = Slot();
        std::scoped_lock lock(slot.lock);
        // Hands out a copy, so nothing refers to the slot after unlocking. The lock ends with this
        // block because the resolver query that may follow can take long.
        if (slot.identity) return *slot.identity;
    }
    return MachineIdentity();
}

std::optional<std::wstring> NameOf(COMPUTER_NAME_FORMAT format) {
    const ComputerIdentity identity = CurrentIdentity();
    switch (format) {
        case ComputerNameNetBIOS:
        case ComputerNamePhysicalNetBIOS: {
            std::wstring name = identity.host.substr(0, MAX_COMPUTERNAME_LENGTH);
            for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
            return name;
        }
        case ComputerNameDnsHostname:
        case ComputerNamePhysicalDnsHostname:
            return identity.host;
        case ComputerNameDnsDomain:
        case ComputerNamePhysicalDnsDomain:
            return identity.domain;
        case ComputerNameDnsFullyQualified:
        case ComputerNamePhysicalDnsFullyQualified:
            return identity.domain.empty() ? identity.host : identity.host + L"." + identity.domain;
        case ComputerNameMax:
            break;
    }
    return std::nullopt;
}

// Copies name into the caller's buffer; false with the size needed when it does not fit.
bool CopyOut(const std::wstring& name, LPWSTR buffer, LPDWORD size) {
    // Counts the terminator: web needs 4. A buffer too small, or null, reports 4 through size;
    // success reports 3, the length without the terminator.
    const auto needed = static_cast<DWORD>(name.size() + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return false;
    }
    std::wmemcpy(buffer, name.c_str(), needed);
    *size = needed - 1;
    return true;
}

}  // namespace

BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, LPDWORD size) noexcept {
    try {
        // A null size yields the same empty result as an unknown format, so both become
        // ERROR_INVALID_PARAMETER before size is read.
        const auto name = size ? NameOf(format) : std::nullopt;
        if (!name) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (!CopyOut(*name, buffer, size)) {
            SetLastError(ERROR_MORE_DATA);
            return FALSE;
        }
        return TRUE;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) noexcept {
    try {
        if (size == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The NetBIOS format always yields a value, so the dereference needs no check. A short
        // buffer is ERROR_BUFFER_OVERFLOW here but ERROR_MORE_DATA in GetComputerNameExW.
        if (!CopyOut(*NameOf(ComputerNameNetBIOS), buffer, size)) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return FALSE;
        }
        return TRUE;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

namespace platform::testing {

struct ComputerNameOverride::Saved {
    std::optional<ComputerIdentity> identity;
};

ComputerNameOverride::ComputerNameOverride(ComputerIdentity identity) : saved_(new Saved) {
    OverrideSlot& slot = Slot();
    std::scoped_lock lock(slot.lock);
    saved_->identity = std::exchange(slot.identity, std::move(identity));
}

ComputerNameOverride::~ComputerNameOverride() {
    {
        OverrideSlot& slot = Slot();
        std::scoped_lock lock(slot.lock);
        slot.identity = std::move(saved_->identity);
    }
    delete saved_;
}

}  // namespace platform::testing
