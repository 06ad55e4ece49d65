// The hidden notification window's message table, timers and failed-operation message.
#include "main_wnd.h"

#include "connector/messages.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"

#include "user/focus.h"
#include "user/message_box.h"
#include "user/timer.h"

#include <string>

namespace Orvex {

namespace {

// Turns messages arriving at a hidden window into calls on target_, and polls the connector with
// three timers. OnAppMessage checks for a target and HandleAppMessage picks the call from the
// message number; two of the messages start and stop the status timer. Each timer tick asks the
// connector for fresh data and hands it this window's handle. The two entry points for timer and
// application messages stop exceptions, so one failed handler does not end the message loop.
constexpr UINT kTextStartFailed = 441;
constexpr UINT kTextStopFailed = 442;
constexpr UINT kTextCreateFailed = 583;
constexpr UINT kTextDeleteFailed = 584;
constexpr UINT kTextEditedTaskDeleted = 321;
constexpr UINT kTextCaption = 141;

constexpr int kScanTaskGroup = 0x2000;
constexpr int kUpdateTaskGroup = 0x4000;

// Operations 1 and 2 share the stop text, 4 and 5 have their own, and any other number, such as 0
// or 3, gets the start text.
UINT FailureText(LPARAM operation) {
    switch (operation) {
        case 1:
        case 2:
            return kTextStopFailed;
        case 4:
            return kTextCreateFailed;
        case 5:
            return kTextDeleteFailed;
        default:
            return kTextStartFailed;
    }
}

}  // namespace

// The window goes while the object is still whole, so OnDestroy can run on it; the IsWindow check
// skips a handle that is already gone.
CMainWnd::~CMainWnd() {
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

HWND CMainWnd::CreateHidden() {
    // No parent: a top-level window, a child of the desktop.
    return Create(nullptr, rcDefault, nullptr, WS_OVERLAPPEDWINDOW, 0);
}

// With no target or no connector the answer is true, so a timer started then gets the local
// period.
bool CMainWnd::IsLocal() const {
    CBLConnector* connector = target_ != nullptr ? target_->NotifyConnector() : nullptr;
    return connector == nullptr || connector->IsLocal();
}

void CMainWnd::StartTaskGroupTimer(UINT_PTR id) {
    // Any id other than the scan timer's is taken as the update timer, so callers must pass one of
    // these two.
    bool& running = id == kScanTaskGroupTimer ? scanTimerRunning_ : updateTimerRunning_;
    // SetTimer on a running id would restart its interval, so repeated requests could keep putting
    // off the tick; the flag prevents that. The period is chosen at the start and stays until the
    // timer is stopped and started again.
    if (running || m_hWnd == nullptr) return;
    running = true;
    SetTimer(m_hWnd, id, IsLocal() ? kTaskGroupPeriodLocal : kTaskGroupPeriodRemote, nullptr);
}

void CMainWnd::StopTaskGroupTimer(UINT_PTR id) {
    bool& running = id == kScanTaskGroupTimer ? scanTimerRunning_ : updateTimerRunning_;
    if (!running) return;
    running = false;
    if (m_hWnd != nullptr) KillTimer(m_hWnd, id);
}

// No running flag here: a repeated start re-arms the timer with the period that suits the current
// connector.
void CMainWnd::StartStatusTimer() {
    if (m_hWnd == nullptr) return;
    SetTimer(m_hWnd, kStatusTimer, IsLocal() ? kStatusPeriodLocal : kStatusPeriodRemote, nullptr);
}

void CMainWnd::StopStatusTimer() {
    if (m_hWnd != nullptr) KillTimer(m_hWnd, kStatusTimer);
}

void CMainWnd::OnTimer(UINT_PTR id) {
    if (id != kScanTaskGroupTimer && id != kUpdateTaskGroupTimer && id != kStatusTimer) return;
    CBLConnector* connector = target_ != nullptr ? target_->NotifyConnector() : nullptr;
    // Without a connector the tick is skipped but the timer runs on, so polling resumes by itself
    // once there is one.
    if (connector == nullptr) return;
    if (id == kStatusTimer) {
        connector->GetParamsB(m_hWnd);
        return;
    }
    connector->RefreshAllTasksRuntimeInfo(
        m_hWnd, id == kScanTaskGroupTimer ? kScanTaskGroup : kUpdateTaskGroup);
}

void CMainWnd::OnCommandFailed(HRESULT hr, LPARAM operation) {
    // Puts the error in brackets after the operation's text; operation 5, for example, gives text
    // 584 followed by " (...)". No window is passed in this call, so nothing is posted yet.
    const std::wstring text =
        LoadText(FailureText(operation)) + L" (" + GetErrorMessage(hr, nullptr, L"") + L")";
    // The box blocks until the user closes it, so the posting call below comes only afterwards.
    MessageBoxW(GetActiveWindow(), text.c_str(), LoadText(kTextCaption).c_str(),
                MB_OK | MB_ICONERROR);
    // Only for what it posts to this window: a lost connection or a stopped service.
    static_cast<void>(GetErrorMessage(hr, m_hWnd, L""));
}

LRESULT CMainWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    // Killing a timer that is not running merely fails, so all three are stopped without checks.
    // The flags are reset too, or a window created later could not start its group timers.
    KillTimer(m_hWnd, kScanTaskGroupTimer);
    KillTimer(m_hWnd, kUpdateTaskGroupTimer);
    KillTimer(m_hWnd, kStatusTimer);
    scanTimerRunning_ = false;
    updateTimerRunning_ = false;
    handled = FALSE;
    return 0;
}

// An exception must not leave through the window procedure into the system's code, so it ends
// here.
LRESULT CMainWnd::OnTimerMessage(UINT, WPARAM wparam, LPARAM, BOOL&) {
    try {
        OnTimer(static_cast<UINT_PTR>(wparam));
    } catch (...) {
        // The next expiry queues the command again.
    }
    return 0;
}

LRESULT CMainWnd::OnAppMessage(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    // Without a target the message is reported as not handled, so the handlers below can use
    // target_ unchecked.
    if (target_ == nullptr) {
        handled = FALSE;
        return 0;
    }
    try {
        handled = HandleAppMessage(message, wparam, lparam) ? TRUE : FALSE;
    } catch (...) {
        // A handler's failure ends with the message; the window goes on.
        handled = TRUE;
    }
    return 0;
}

bool CMainWnd::HandleAppMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    // wparam means different things by message: a number for most uses of kind, but a flag or an
    // HRESULT in some cases, which read wparam directly.
    const int kind = static_cast<int>(wparam);
    switch (message) {
        case WM_BL_CONNECT_DONE:
            target_->OnConnectRequest();
            return true;
        case WM_BL_QUEUE_MARKER:
            target_->OnConnectionTargetChanged();
            return true;
        case WM_BL_TASK_CREATED:
        case WM_BL_TASK_DELETED:
        case WM_BL_TASK_INFO_CHANGED:
            // Here the flag is in wparam and the number in lparam; WM_BL_TASKS_CHANGED below
            // carries the number in wparam and always passes false.
            target_->OnTasksChanged(wparam != 0, static_cast<int>(lparam));
            return true;
        case WM_BL_COMMAND_DONE:
            target_->OnCommandFinished();
            return true;
        case WM_BL_TASKS_CHANGED:
            target_->OnTasksChanged(false, kind);
            return true;
        case WM_BL_REFRESH_VIEW:
            target_->RefreshView(kind);
            return true;
        case WM_SNAPIN_EDITED_TASK_DELETED:
            MessageBoxW(nullptr, LoadText(kTextEditedTaskDeleted).c_str(),
                        LoadText(kTextCaption).c_str(), MB_OK | MB_ICONWARNING);
            return true;
        case WM_BL_TASK_STATE_CHANGED:
            target_->OnTaskGroupChanged(kind);
            return true;
        case WM_BL_PARAMS_B_READY:
            target_->RefreshDashboard();
            return true;
        case WM_SNAPIN_START_STATUS_TIMER:
            StartStatusTimer();
            return true;
        case WM_SNAPIN_STOP_STATUS_TIMER:
            StopStatusTimer();
            return true;
        case WM_SNAPIN_SELECT_NODE:
            target_->SelectNode(kind, lparam != 0);
            return true;
        case WM_SNAPIN_ACTIVATE_NODE:
            target_->ActivateNode(kind);
            return true;
        case WM_SNAPIN_NODE_PROPERTIES:
            target_->ShowNodeProperties(kind, lparam);
            return true;
        case WM_BL_COMMAND_FAILED:
            // The cast keeps the low 32 bits, so a failure code such as 0x80070005 comes out
            // negative again.
            OnCommandFailed(static_cast<HRESULT>(wparam), lparam);
            return true;
        case WM_SNAPIN_SERVICE_NOT_RUNNING:
            target_->ShowServiceStopped();
            return true;
        // Needs no action, but is claimed so that it is not reported as unhandled.
        case WM_SNAPIN_ACCEPTED:
            return true;
        case WM_SNAPIN_CONNECTION_LOST:
            target_->OnConnectionLost(static_cast<HRESULT>(wparam));
            return true;
        case WM_SNAPIN_OPEN_JOURNAL:
            target_->OpenJournal();
            return true;
        case WM_SNAPIN_CONNECT_TO_COMPUTER:
            target_->ConnectToComputer();
            return true;
        case WM_SNAPIN_START_PRODUCT:
            target_->StartProduct();
            return true;
        case WM_SNAPIN_STOP_PRODUCT:
            target_->StopProduct();
            return true;
        default:
            return false;
    }
}

}  // namespace Orvex
