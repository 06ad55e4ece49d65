// The seam through which the window manager (a library of its own) follows the windows of the
// message core: their creation and destruction, default handling, translation and the input and
// paint messages a retrieval takes after the posted ones. Set once, before the first window.
#pragma once

#include "user/message.h"
#include "user/message_queue.h"
#include "user/window.h"

#include <string>

namespace platform::detail {

struct WindowManagerHooks {
    // In the table, before WM_NCCREATE; false fails the creation (a hook refused it).
    bool (*created)(HWND hwnd, CREATESTRUCTW& create, bool message_only);
    // After WM_CREATE succeeded.
    void (*create_done)(HWND hwnd);
    // Before WM_DESTROY; false keeps the window (a hook refused it).
    bool (*destroying)(HWND hwnd);
    // Out of the table.
    void (*destroyed)(HWND hwnd);
    // Default handling of what the core leaves; true with *result when handled.
    bool (*default_procedure)(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                              LRESULT* result);
    // TranslateMessage of a key message.
    BOOL (*translate)(const MSG* msg);
    // The owner thread, no lock held: an input message, else a paint message.
    bool (*take_message)(MSG* msg, const MessageFilter& filter, bool remove);
};

// The name of the window's class; empty for a handle that is not a window.
std::wstring ClassNameOf(HWND hwnd);
// Moves a child window under another parent (GetParent, the parent's destruction); false when
// hwnd is not a child window or parent not a window.
bool Reparent(HWND hwnd, HWND parent);

void SetWindowManagerHooks(const WindowManagerHooks* hooks);
const WindowManagerHooks* WindowManager();

}  // namespace platform::detail
