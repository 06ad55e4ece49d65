// The one modal loop that dialog boxes, message boxes, popup menus and modal sheets share, and
// the idle points at which hosts and test scripts act.
#pragma once

#include "user/message.h"
#include "user/window.h"

#include <cstddef>
#include <functional>

namespace platform::ui_host {

// The deepest nesting of modal loops on one thread.
inline constexpr int kMaxModalDepth = 32;

enum class ModalEnd {
    kEnded,    // its own flag was set
    kQuit,     // WM_QUIT came; it is in the queue again for the loop outside
    kTooDeep,  // kMaxModalDepth loops were already running; nothing was done
};

// Runs the calling thread's messages until ended() holds: owner (when given and enabled) is
// disabled meanwhile and enabled again before the loop returns, so that it can take the
// activation before the modal window goes. Every window's messages are dispatched, after
// filter (when given) declines them (IsDialogMessageW, for instance); the idle hook runs each
// time the queue is empty. WM_QUIT ends the loop and is posted again once, so that every level
// out to the thread's own loop ends.
ModalEnd RunModalLoop(HWND owner, const std::function<bool()>& ended,
                      const std::function<bool(MSG&)>& filter = {});
// How many modal loops the calling thread is running.
int ModalDepth();

// Runs a modeless dialog of the calling thread within its loops (RunModalLoop and
// PumpUntilIdle) as an application's own loop runs one: the dialog's messages go through
// IsDialogMessageW first (Tab, Enter, Esc), and once ended() holds after a message the dialog
// is destroyed. A dialog destroyed otherwise is forgotten. False for a window that is not one
// of the thread's.
bool RunModeless(HWND dialog, std::function<bool()> ended);
// How many modeless dialogs the calling thread's loops run.
std::size_t ModelessCount();

// Called on the thread that set it each time its queue is empty and every paint is done (in
// modal loops and PumpUntilIdle); null removes it.
void SetIdleHook(std::function<void()> hook);
// Dispatches the calling thread's messages until none is left (paints included), then runs the
// idle hook once; false when WM_QUIT came (it stays in the queue).
bool PumpUntilIdle();

}  // namespace platform::ui_host
