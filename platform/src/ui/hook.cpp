// WH_CBT hooks of the calling thread, newest first. A hook removed while the chain runs is
// skipped from then on.
#include "user/hook.h"

#include "ui/window_manager.h"

#include "kernel/last_error.h"
#include "kernel/process.h"
#include "kernel/winerror.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Keeps a chain of CBT hooks for each thread, which needs no lock because it is thread_local. A
// new hook goes to the front; CallCbtHooks calls the first one, and that procedure decides whether
// the next runs by calling CallNextHookEx with its own handle. Handles are the addresses of the
// Hook objects and are compared, not followed.
struct Hook {
    HOOKPROC procedure;
    bool removed = false;
};

thread_local std::vector<std::shared_ptr<Hook>> t_chain;

HHOOK HandleOf(const std::shared_ptr<Hook>& hook) { return reinterpret_cast<HHOOK>(hook.get()); }

// Calls the first live hook at or after index.
LRESULT CallFrom(std::size_t index, int code, WPARAM wparam, LPARAM lparam) {
    const std::vector<std::shared_ptr<Hook>> chain = t_chain;  // hooks may unhook meanwhile
    for (std::size_t i = index; i < chain.size(); ++i) {
        // Only one procedure is called here; its result is the result of the whole chain.
        if (!chain[i]->removed) return chain[i]->procedure(code, wparam, lparam);
    }
    return 0;
}

}  // namespace

namespace platform::ui {

LRESULT CallCbtHooks(int code, WPARAM wparam, LPARAM lparam) {
    return t_chain.empty() ? 0 : CallFrom(0, code, wparam, lparam);
}

}  // namespace platform::ui

HHOOK SetWindowsHookExW(int kind, HOOKPROC procedure, HINSTANCE, DWORD thread_id) noexcept {
    if (kind != WH_CBT) {
        SetLastError(ERROR_INVALID_HOOK_FILTER);
        return nullptr;
    }
    // A thread id of zero is taken as the calling thread.
    if (procedure == nullptr || (thread_id != 0 && thread_id != GetCurrentThreadId())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        auto hook = std::make_shared<Hook>(Hook{procedure});
        t_chain.insert(t_chain.begin(), hook);
        return HandleOf(hook);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL UnhookWindowsHookEx(HHOOK hook) noexcept {
    const auto found = std::find_if(t_chain.begin(), t_chain.end(),
                                    [&](const auto& h) { return HandleOf(h) == hook; });
    if (hook == nullptr || found == t_chain.end()) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return FALSE;
    }
    (*found)->removed = true;
    // Erasing drops it from t_chain only; the removed flag is what reaches copies of the chain
    // still being walked in CallFrom.
    t_chain.erase(found);
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wparam, LPARAM lparam) noexcept {
    const auto found = std::find_if(t_chain.begin(), t_chain.end(),
                                    [&](const auto& h) { return HandleOf(h) == hook; });
    // A handle no longer in the chain has no position to go on from, so the chain ends with 0.
    if (found == t_chain.end()) return 0;
    return CallFrom(static_cast<std::size_t>(found - t_chain.begin()) + 1, code, wparam, lparam);
}
