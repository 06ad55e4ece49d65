// Privileges over libcap. The process's state is one word (a generation and the enabled
// privileges); each thread compares its own copy when it enters a file or backup call and sets
// its effective capabilities to match. Threads are not signalled: psx reaches only threads
// started through its wrapped pthread_create, which std::thread (inside libstdc++) bypasses.
#include "kernel/token.h"

#include "kernel/handle_table.h"
#include "kernel/last_error.h"
#include "kernel/privilege_state.h"
#include "kernel/winerror.h"

#include <sys/capability.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cwctype>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Privilege {
    const wchar_t* name;
    DWORD luid;
    std::array<cap_value_t, 3> capabilities;
    size_t count;
};

// The LUIDs are Windows' own numbers for these privileges.
constexpr std::array<Privilege, 2> kPrivileges = {{
    {L"SeBackupPrivilege", 17, {CAP_DAC_READ_SEARCH}, 1},
    {L"SeRestorePrivilege", 18, {CAP_DAC_OVERRIDE, CAP_CHOWN, CAP_FOWNER}, 3},
}};

constexpr int kGenerationShift = 8;

// Generation << kGenerationShift | bit i for kPrivileges[i] enabled; 0 until the first change.
std::atomic<uint64_t> g_state{0};
std::mutex g_adjusting;
thread_local uint64_t t_state = 0;

class Token : public platform::KernelObject {
public:
    explicit Token(DWORD access) : access_(access) {}
    DWORD access() const { return access_; }

private:
    const DWORD access_;
};

struct CapsDeleter {
    void operator()(cap_t caps) const { cap_free(caps); }
};
using Caps = std::unique_ptr<std::remove_pointer_t<cap_t>, CapsDeleter>;

bool AllSet(cap_t caps, const Privilege& privilege, cap_flag_t flag) {
    for (size_t i = 0; i < privilege.count; ++i) {
        cap_flag_value_t value = CAP_CLEAR;
        if (cap_get_flag(caps, privilege.capabilities[i], flag, &value) != 0 || value != CAP_SET) {
            return false;
        }
    }
    return true;
}

// Sets the calling thread's effective capabilities of each held privilege to its bit.
bool Apply(uint64_t bits) {
    const Caps caps(cap_get_proc());
    if (!caps) return false;
    for (size_t i = 0; i < kPrivileges.size(); ++i) {
        const Privilege& privilege = kPrivileges[i];
        for (size_t c = 0; c < privilege.count; ++c) {
            cap_flag_value_t permitted = CAP_CLEAR;
            cap_get_flag(caps.get(), privilege.capabilities[c], CAP_PERMITTED, &permitted);
            const cap_flag_value_t value =
                (bits >> i & 1) != 0 && permitted == CAP_SET ? CAP_SET : CAP_CLEAR;
            cap_set_flag(caps.get(), CAP_EFFECTIVE, 1, &privilege.capabilities[c], value);
        }
    }
    return cap_set_proc(caps.get()) == 0;
}

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

}  // namespace

namespace platform::detail {

void TakeUpPrivileges() noexcept {
    const uint64_t state = g_state.load(std::memory_order_acquire);
    if (state == t_state) return;
    if (Apply(state)) t_state = state;
}

}  // namespace platform::detail

BOOL OpenProcessToken(HANDLE process, DWORD desired_access, PHANDLE token) noexcept {
    if (token == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *token = nullptr;
    if (process != reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1))) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    try {
        *token = platform::RegisterHandle(std::make_shared<Token>(desired_access));
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL LookupPrivilegeValueW(LPCWSTR system, LPCWSTR name, PLUID luid) noexcept {
    if (name == nullptr || luid == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (system != nullptr && *system != L'\0') return Fail(ERROR_NOT_SUPPORTED);
    for (const Privilege& privilege : kPrivileges) {
        const wchar_t* a = privilege.name;
        const wchar_t* b = name;
        while (*a != L'\0' && std::towlower(*a) == std::towlower(*b)) {
            ++a;
            ++b;
        }
        if (*a == L'\0' && *b == L'\0') {
            *luid = {privilege.luid, 0};
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
    }
    return Fail(ERROR_NO_SUCH_PRIVILEGE);
}

BOOL AdjustTokenPrivileges(HANDLE token, BOOL disable_all, PTOKEN_PRIVILEGES new_state,
                           DWORD buffer_length, PTOKEN_PRIVILEGES previous_state,
                           LPDWORD return_length) noexcept {
    const auto object = platform::LookupHandleAs<Token>(token);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    if ((object->access() & TOKEN_ADJUST_PRIVILEGES) == 0) return Fail(ERROR_ACCESS_DENIED);
    if (!disable_all && new_state == nullptr) return Fail(ERROR_INVALID_PARAMETER);

    std::scoped_lock lock(g_adjusting);
    platform::detail::TakeUpPrivileges();
    const Caps caps(cap_get_proc());
    if (!caps) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    uint64_t bits = 0;
    uint64_t held = 0;
    for (size_t i = 0; i < kPrivileges.size(); ++i) {
        if (AllSet(caps.get(), kPrivileges[i], CAP_EFFECTIVE)) bits |= uint64_t{1} << i;
        if (AllSet(caps.get(), kPrivileges[i], CAP_PERMITTED)) held |= uint64_t{1} << i;
    }

    bool all_assigned = true;
    uint64_t wanted = bits;
    if (disable_all) {
        wanted = 0;
    } else {
        // Entries follow the header; the count is the caller's.
        const LUID_AND_ATTRIBUTES* entries = new_state->Privileges;
        for (DWORD n = 0; n < new_state->PrivilegeCount; ++n) {
            const LUID_AND_ATTRIBUTES& entry = entries[n];
            if ((entry.Attributes & SE_PRIVILEGE_REMOVED) != 0) return Fail(ERROR_NOT_SUPPORTED);
            size_t i = 0;
            while (i < kPrivileges.size() &&
                   (entry.Luid.HighPart != 0 || entry.Luid.LowPart != kPrivileges[i].luid)) {
                ++i;
            }
            if (i == kPrivileges.size() || (held >> i & 1) == 0) {
                all_assigned = false;
                continue;
            }
            const uint64_t bit = uint64_t{1} << i;
            wanted = (entry.Attributes & SE_PRIVILEGE_ENABLED) != 0 ? wanted | bit : wanted & ~bit;
        }
    }

    if (previous_state != nullptr) {
        std::vector<size_t> changed;
        for (size_t i = 0; i < kPrivileges.size(); ++i) {
            if (((bits ^ wanted) >> i & 1) != 0) changed.push_back(i);
        }
        const DWORD need = static_cast<DWORD>(offsetof(TOKEN_PRIVILEGES, Privileges) +
                                              changed.size() * sizeof(LUID_AND_ATTRIBUTES));
        if (return_length != nullptr) *return_length = need;
        if (buffer_length < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
        previous_state->PrivilegeCount = static_cast<DWORD>(changed.size());
        LUID_AND_ATTRIBUTES* out = previous_state->Privileges;
        for (size_t n = 0; n < changed.size(); ++n) {
            const size_t i = changed[n];
            out[n] = {{kPrivileges[i].luid, 0}, (bits >> i & 1) != 0 ? SE_PRIVILEGE_ENABLED : 0};
        }
    }

    const uint64_t generation = (g_state.load(std::memory_order_relaxed) >> kGenerationShift) + 1;
    g_state.store(generation << kGenerationShift | wanted, std::memory_order_release);
    platform::detail::TakeUpPrivileges();
    SetLastError(all_assigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return TRUE;
}
