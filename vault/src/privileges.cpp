#include "vault/privileges.h"

#include <mutex>

namespace Vault {

namespace {

HRESULT EnableNothing(bool* were_on) noexcept {
    *were_on = false;
    return S_OK;
}
HRESULT RestoreNothing(bool) noexcept { return S_OK; }

struct SwitchState {
    std::mutex mutex;
    PrivilegeSwitch calls{&EnableNothing, &RestoreNothing};
    int users = 0;
    bool were_on = false;
};

SwitchState& State() {
    static SwitchState state;
    return state;
}

}  // namespace

PrivilegeSwitch DefaultPrivilegeSwitch() noexcept { return {&EnableNothing, &RestoreNothing}; }

PrivilegeSwitch SetPrivilegeSwitch(PrivilegeSwitch replacement) noexcept {
    SwitchState& state = State();
    std::scoped_lock lock(state.mutex);
    const PrivilegeSwitch old = state.calls;
    state.calls = replacement;
    return old;
}

HRESULT SwitchBackupPrivileges(bool enable) noexcept {
    SwitchState& state = State();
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
    if (state.users == 0) return S_FALSE;
    if (--state.users != 0) return S_OK;
    return state.calls.restore(state.were_on);
}

}  // namespace Vault
