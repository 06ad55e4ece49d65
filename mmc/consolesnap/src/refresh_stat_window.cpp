// The statistics polling of a task node's refresh window.
#include "refresh_stat_window.h"

#include "user/timer.h"

#include <utility>

namespace Orvex {

CRefreshStatWindow::~CRefreshStatWindow() {
    // The handle may outlive its window, hence the IsWindow test. Destroying the window also stops
    // the timer, through OnDestroy.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

HWND CRefreshStatWindow::CreateHidden() {
    // No parent: a top-level window, a child of the desktop.
    return Create(nullptr, rcDefault, nullptr, WS_OVERLAPPEDWINDOW, 0);
}

void CRefreshStatWindow::SetConnection(ConnectionHolder connection) {
    connection_ = std::move(connection);
}

void CRefreshStatWindow::StartTimer() {
    if (m_hWnd == nullptr) return;
    // Without a connection the local period applies. SetConnection does not touch a running timer;
    // calling StartTimer again replaces timer 1 and its period.
    const bool local = !connection_ || connection_->IsLocal();
    SetTimer(m_hWnd, kTimerId, local ? kPeriodLocal : kPeriodRemote, nullptr);
}

void CRefreshStatWindow::StopTimer() {
    if (m_hWnd != nullptr) KillTimer(m_hWnd, kTimerId);
}

void CRefreshStatWindow::RequestStatistics() {
    if (m_hWnd == nullptr || !connection_) return;
    connection_->GetTaskStatistics(runtimeId_, taskId_, taskType_, m_hWnd);
}

void CRefreshStatWindow::SetTask(const GUID& runtimeId, const GUID& taskId) {
    // Stored before any request, so that the request already carries the new task id.
    taskId_ = taskId;
    if (runtimeId == runtimeId_) return;
    // The last known run id stays. The calls A, nil, A therefore ask for A, ask for A again, and
    // then do nothing.
    if (runtimeId == GUID_NULL) {
        RequestStatistics();
        return;
    }
    runtimeId_ = runtimeId;
    RequestStatistics();
}

LRESULT CRefreshStatWindow::OnTimer(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    // Leaves other timers to the default handling.
    if (wparam != kTimerId) {
        handled = FALSE;
        return 0;
    }
    // An exception must not leave a window procedure.
    try {
        RequestStatistics();
    } catch (...) {
        // The next tick asks again.
    }
    return 0;
}

LRESULT CRefreshStatWindow::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    StopTimer();
    // Lets the default handling of WM_DESTROY run as well.
    handled = FALSE;
    return 0;
}

LRESULT CRefreshStatWindow::OnStatistics(UINT, WPARAM, LPARAM, BOOL&) {
    // The message comes to this window because RequestStatistics names it as the reply window.
    if (sink_ == nullptr) return 0;
    try {
        sink_->OnRefresh();
    } catch (...) {
        // The view keeps what it showed.
    }
    return 0;
}

}  // namespace Orvex
