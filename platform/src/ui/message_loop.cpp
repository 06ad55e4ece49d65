// The WTL-shaped message loop.
#include "wtl/message_loop.h"

#include <algorithm>

// Pumps the thread's messages until WM_QUIT and returns its exit code. Run does idle work when the
// queue is empty, then waits, and offers each message to the filters before translating and
// dispatching it. Filters and idle handlers are kept as raw pointers and are not deleted here.
BOOL CMessageLoop::AddMessageFilter(CMessageFilter* filter) {
    if (filter == nullptr) return FALSE;
    filters_.push_back(filter);
    return TRUE;
}

// Removes one match only, so a filter added twice stays registered once.
BOOL CMessageLoop::RemoveMessageFilter(CMessageFilter* filter) {
    const auto found = std::find(filters_.begin(), filters_.end(), filter);
    if (found == filters_.end()) return FALSE;
    filters_.erase(found);
    return TRUE;
}

BOOL CMessageLoop::AddIdleHandler(CIdleHandler* handler) {
    if (handler == nullptr) return FALSE;
    idle_handlers_.push_back(handler);
    return TRUE;
}

BOOL CMessageLoop::RemoveIdleHandler(CIdleHandler* handler) {
    const auto found = std::find(idle_handlers_.begin(), idle_handlers_.end(), handler);
    if (found == idle_handlers_.end()) return FALSE;
    idle_handlers_.erase(found);
    return TRUE;
}

int CMessageLoop::Run() {
    bool idle = true;
    int idle_count = 0;
    for (;;) {
        while (idle && !PeekMessageW(&msg_, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idle_count++)) idle = false;
        }
        const BOOL got = GetMessageW(&msg_, nullptr, 0, 0);
        // An error gives -1, which is nonzero and would otherwise be dispatched as a message.
        if (got == -1) continue;
        if (!got) break;
        if (!PreTranslateMessage(&msg_)) {
            TranslateMessage(&msg_);
            DispatchMessageW(&msg_);
        }
        idle = true;
        idle_count = 0;
    }
    return static_cast<int>(msg_.wParam);
}

BOOL CMessageLoop::PreTranslateMessage(MSG* msg) {
    // A copy: a filter may remove itself.
    const auto filters = filters_;
    // The newest filter goes first, and the first to return TRUE stops the message.
    for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
        if ((*it)->PreTranslateMessage(msg)) return TRUE;
    }
    return FALSE;
}

BOOL CMessageLoop::OnIdle(int) {
    const auto handlers = idle_handlers_;
    for (CIdleHandler* handler : handlers) handler->OnIdle();
    return FALSE;  // idle once per emptied queue
}
