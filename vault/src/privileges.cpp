/*
 * Switches the process token's backup and restore privileges on for the first user and back after
 * the last. SwitchBackupPrivileges counts users in one shared state and goes through a replaceable
 * pair of calls, by default EnableBoth and RestoreBoth, which both end in SetBoth. What enable
 * found is kept until the count returns to zero and is then handed to restore. One mutex guards
 * the count, the pair and the remembered state.
 */
#include "vault/privileges.h"

#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/system_info.h"
#include "kernel/token.h"

#include <cstddef>
#include <mutex>

namespace Vault {

namespace {

// The high bit makes this a failure even when the last error is 0.
HRESULT LastErrorResult() noexcept { return static_cast<HRESULT>(0x80070000 | GetLastError()); }

// Both privileges of the process token set to attributes; *were_on gets whether both were
// enabled before. A token that lacks one still counts as success.
HRESULT SetBoth(DWORD attributes, bool* were_on) noexcept {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        return LastErrorResult();
    }
    struct Two {
        DWORD count;
        LUID_AND_ATTRIBUTES entries[2];
    };
    Two wanted{2, {{{}, attributes}, {{}, attributes}}};
    Two previous{};
    DWORD previous_size = 0;
    HRESULT hr = S_OK;
    if (!LookupPrivilegeValueW(nullptr, SE_BACKUP_NAME, &wanted.entries[0].Luid) ||
        !LookupPrivilegeValueW(nullptr, SE_RESTORE_NAME, &wanted.entries[1].Luid) ||
        !AdjustTokenPrivileges(token, FALSE, reinterpret_cast<PTOKEN_PRIVILEGES>(&wanted),
                               sizeof previous, reinterpret_cast<PTOKEN_PRIVILEGES>(&previous),
                               &previous_size)) {
        hr = LastErrorResult();
    }
    CloseHandle(token);
    if (SUCCEEDED(hr) && were_on != nullptr) {
        // The earlier state lists the privileges that changed.
        *were_on = true;
        // If both were enabled before, nothing changed, the count is 0 and *were_on stays true. If
        // one was off, its entry lacks the enabled bit and the answer is false.
        for (DWORD i = 0; i < previous.count && i < 2; ++i) {
            if ((previous.entries[i].Attributes & SE_PRIVILEGE_ENABLED) == 0) *were_on = false;
        }
    }
    return hr;
}

HRESULT EnableBoth(bool* were_on) noexcept { return SetBoth(SE_PRIVILEGE_ENABLED, were_on); }
HRESULT RestoreBoth(bool were_on) noexcept { return were_on ? S_OK : SetBoth(0, nullptr); }

struct SwitchState {
    std::mutex mutex;
    PrivilegeSwitch calls{&EnableBoth, &RestoreBoth};
    int users = 0;
    bool were_on = false;
};

SwitchState& State() {
    static SwitchState state;
    return state;
}

}  // namespace

PrivilegeSwitch DefaultPrivilegeSwitch() noexcept { return {&EnableBoth, &RestoreBoth}; }

PrivilegeSwitch SetPrivilegeSwitch(PrivilegeSwitch replacement) noexcept {
    SwitchState& state = State();
    std::scoped_lock lock(state.mutex);
    const PrivilegeSwitch old = state.calls;
    state.calls = replacement;
    return old;
}

HRESULT SwitchBackupPrivileges(bool enable) noexcept {
    SwitchState& state = State();
    // Held while enable or restore runs, so a second user can't go on before the privileges are
    // really on. A replacement must not call back into these functions, since the mutex isn't
    // recursive.
    std::scoped_lock lock(state.mutex);
    if (enable) {
        if (state.users == 0) {
            bool were_on = false;
            const HRESULT hr = state.calls.enable(&were_on);
            if (FAILED(hr)) return hr;
            state.were_on = were_on;
        }
        ++state.users;
        return S_OK;
    }
    // A disable without a matching enable changes nothing, and the count can't go below zero.
    if (state.users == 0) return S_FALSE;
    if (--state.users != 0) return S_OK;
    return state.calls.restore(state.were_on);
}

}  // namespace Vault
