// The shared modal loop and the idle points.
#include "ui_host/modal_loop.h"

#include "ui_host/sheets.h"

#include "controls/property_sheet.h"
#include "user/dialog.h"
#include "user/geometry.h"
#include "user/window.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Runs nested modal loops and serves modeless dialogs alongside them, all with per-thread state.
// RunModalLoop and PumpUntilIdle take messages from the queue and pass them to Deliver, which
// tries the modeless dialogs' keyboard handling before normal dispatch and then sweeps out dialogs
// that have ended. When the queue runs empty, the idle hook gets a turn.
thread_local int t_depth = 0;
thread_local std::function<void()> t_idle;

struct Modeless {
    HWND dialog;
    std::function<bool()> ended;
};
thread_local std::vector<Modeless> t_modeless;

// The modeless dialog whose keyboard interface takes the message.
bool ModelessTakes(MSG& msg) {
    if (t_modeless.empty() || msg.hwnd == nullptr) return false;
    const std::vector<Modeless> dialogs = t_modeless;  // a dialog may go meanwhile
    for (const Modeless& modeless : dialogs) {
        if (!IsWindow(modeless.dialog)) continue;
        if (msg.hwnd != modeless.dialog && !IsChild(modeless.dialog, msg.hwnd)) continue;
        // A property sheet adds its page keys to the dialog's.
        if (platform::ui_host::IsPropertySheet(modeless.dialog)) {
            return SendMessageW(modeless.dialog, PSM_ISDIALOGMESSAGE, 0,
                                reinterpret_cast<LPARAM>(&msg)) != FALSE;
        }
        return IsDialogMessageW(modeless.dialog, &msg) != FALSE;
    }
    return false;
}

// Destroys the modeless dialogs that have ended and forgets the ones gone.
void SweepModeless() {
    if (t_modeless.empty()) return;
    const std::vector<Modeless> dialogs = t_modeless;
    for (const Modeless& modeless : dialogs) {
        const bool gone = !IsWindow(modeless.dialog);
        // IsWindow is tested first so that ended is not called for a window already destroyed,
        // perhaps by an earlier turn of this loop.
        if (!gone && !modeless.ended()) continue;
        // The entry goes before the window: DestroyWindow sends messages, and a sweep started from
        // them must not find this dialog again.
        std::erase_if(t_modeless, [&](const Modeless& m) { return m.dialog == modeless.dialog; });
        if (!gone) DestroyWindow(modeless.dialog);
    }
}

void Deliver(MSG& msg) {
    if (!ModelessTakes(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    SweepModeless();
}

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
    // Refused before anything changes, so the owner stays enabled and the depth needs no undoing.
    if (t_depth >= kMaxModalDepth) return ModalEnd::kTooDeep;
    ++t_depth;
    // Only a loop that disabled the owner enables it again; an inner loop with the same owner
    // leaves that to the outer one.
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
                // Goes back to test ended and the queue, since the hook may have finished the loop
                // or posted messages.
                continue;
            }
            idle_done = false;
            // The 0 returned for WM_QUIT needs no test here, as the message check below catches
            // it.
            if (GetMessageW(&msg, nullptr, 0, 0) == -1) break;
        }
        if (msg.message == WM_QUIT) {
            // Posted again so that the enclosing loop also sees the quit and unwinds.
            PostQuitMessage(static_cast<int>(msg.wParam));
            end = ModalEnd::kQuit;
            break;
        }
        idle_done = false;
        if (filter && filter(msg)) {
            SweepModeless();
            continue;
        }
        Deliver(msg);
    }
    if (disabled_owner && IsWindow(owner)) EnableWindow(owner, TRUE);
    --t_depth;
    return end;
}

int ModalDepth() { return t_depth; }

bool RunModeless(HWND dialog, std::function<bool()> ended) {
    DWORD process = 0;
    // The list is per thread, so a dialog of another thread would not be served by its own loops.
    if (!IsWindow(dialog) || !ended ||
        GetWindowThreadProcessId(dialog, &process) != GetCurrentThreadId()) {
        return false;
    }
    // Registering a dialog again replaces its ended test instead of adding a second entry.
    std::erase_if(t_modeless, [&](const Modeless& m) { return m.dialog == dialog; });
    t_modeless.push_back(Modeless{dialog, std::move(ended)});
    return true;
}

std::size_t ModelessCount() {
    std::erase_if(t_modeless, [](const Modeless& m) { return !IsWindow(m.dialog); });
    return t_modeless.size();
}

void SetIdleHook(std::function<void()> hook) { t_idle = std::move(hook); }

bool PumpUntilIdle() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        // The peek left WM_QUIT in the queue for the main loop; false tells the caller to stop,
        // and the idle hook is skipped.
        if (msg.message == WM_QUIT) return false;
        PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
        Deliver(msg);
    }
    RunIdle();
    return true;
}

}  // namespace platform::ui_host
