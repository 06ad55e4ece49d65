// The shared modal loop and the idle points.
#include "ui_host/modal_loop.h"

#include "user/geometry.h"

#include <utility>

namespace {

thread_local int t_depth = 0;
thread_local std::function<void()> t_idle;

void RunIdle() {
    if (t_idle) {
        const auto hook = t_idle;  // the hook may replace itself
        hook();
    }
}

}  // namespace

namespace platform::ui_host {

ModalEnd RunModalLoop(HWND owner, const std::function<bool()>& ended,
                      const std::function<bool(MSG&)>& filter) {
    if (t_depth >= kMaxModalDepth) return ModalEnd::kTooDeep;
    ++t_depth;
    const bool disabled_owner = owner != nullptr && IsWindowEnabled(owner);
    if (disabled_owner) EnableWindow(owner, FALSE);
    ModalEnd end = ModalEnd::kEnded;
    MSG msg;
    bool idle_done = false;
    while (!ended()) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!idle_done) {
                idle_done = true;
                RunIdle();
                continue;
            }
            idle_done = false;
            if (GetMessageW(&msg, nullptr, 0, 0) == -1) break;
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            end = ModalEnd::kQuit;
            break;
        }
        idle_done = false;
        if (filter && filter(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (disabled_owner && IsWindow(owner)) EnableWindow(owner, TRUE);
    --t_depth;
    return end;
}

int ModalDepth() { return t_depth; }

void SetIdleHook(std::function<void()> hook) { t_idle = std::move(hook); }

bool PumpUntilIdle() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (msg.message == WM_QUIT) return false;
        PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    RunIdle();
    return true;
}

}  // namespace platform::ui_host
