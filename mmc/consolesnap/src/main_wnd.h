// The snap-in's hidden notification window: the connector's and the nodes' WM_APP messages turned
// into the snap-in object's notification operations on the UI thread, and the three timers that
// keep the task lists and the product status fresh.
#pragma once

#include "atl/window.h"
#include "connector/connector.h"

#include "kernel/types.h"
#include "user/message.h"
#include "user/window.h"

namespace Orvex {

// The messages of the hidden window beyond those the connector and GetErrorMessage name.
inline constexpr UINT WM_SNAPIN_EDITED_TASK_DELETED = WM_APP + 16;
inline constexpr UINT WM_SNAPIN_START_STATUS_TIMER = WM_APP + 19;
inline constexpr UINT WM_SNAPIN_STOP_STATUS_TIMER = WM_APP + 20;
inline constexpr UINT WM_SNAPIN_SELECT_NODE = WM_APP + 21;      // wParam node kind, lParam flag
inline constexpr UINT WM_SNAPIN_ACTIVATE_NODE = WM_APP + 22;    // wParam node kind
inline constexpr UINT WM_SNAPIN_NODE_PROPERTIES = WM_APP + 23;  // wParam node kind, lParam page
inline constexpr UINT WM_SNAPIN_ACCEPTED = WM_APP + 26;         // no action
inline constexpr UINT WM_SNAPIN_OPEN_JOURNAL = WM_APP + 28;
inline constexpr UINT WM_SNAPIN_CONNECT_TO_COMPUTER = WM_APP + 32;
inline constexpr UINT WM_SNAPIN_START_PRODUCT = WM_APP + 34;
inline constexpr UINT WM_SNAPIN_STOP_PRODUCT = WM_APP + 35;

// The timers of the hidden window.
inline constexpr UINT_PTR kScanTaskGroupTimer = 101;    // group 0x2000 while one of it runs
inline constexpr UINT_PTR kUpdateTaskGroupTimer = 102;  // group 0x4000 while one of it runs
inline constexpr UINT_PTR kStatusTimer = 103;           // product status while the dashboard shows

class CMainWnd : public CWindowImpl<CMainWnd> {
public:
    // What the window's messages are turned into: the snap-in object's notification operations,
    // each called on the window's thread.
    class Target {
    public:
        // The connector in use; null when there is none.
        virtual CBLConnector* NotifyConnector() = 0;
        virtual void OnConnectRequest() = 0;
        virtual void OnConnectionTargetChanged() = 0;
        virtual void OnTasksChanged(bool flag, int groupMask) = 0;
        virtual void OnCommandFinished() = 0;
        virtual void RefreshView(int nodeKind) = 0;
        virtual void OnTaskGroupChanged(int taskType) = 0;
        virtual void RefreshDashboard() = 0;
        virtual void SelectNode(int nodeKind, bool flag) = 0;
        virtual void ActivateNode(int nodeKind) = 0;
        virtual void ShowNodeProperties(int nodeKind, LPARAM page) = 0;
        virtual void ShowServiceStopped() = 0;
        virtual void OnConnectionLost(HRESULT code) = 0;
        virtual void OpenJournal() = 0;
        virtual void ConnectToComputer() = 0;
        virtual void StartProduct() = 0;
        virtual void StopProduct() = 0;

    protected:
        ~Target() = default;
    };

    DECLARE_WND_CLASS(L"Orvex_HiddenWnd")

    // Periods of the timers for the local and for a remote computer, in milliseconds.
    static constexpr UINT kTaskGroupPeriodLocal = 4000;
    static constexpr UINT kTaskGroupPeriodRemote = 8000;
    static constexpr UINT kStatusPeriodLocal = 10000;
    static constexpr UINT kStatusPeriodRemote = 15000;

    explicit CMainWnd(Target* target) noexcept : target_(target) {}
    ~CMainWnd() override;
    CMainWnd(const CMainWnd&) = delete;
    CMainWnd& operator=(const CMainWnd&) = delete;

    // Makes the never-shown top-level window (overlapped-window style, default position, no
    // title); null on failure.
    HWND CreateHidden();

    BEGIN_MSG_MAP(CMainWnd)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_TIMER, OnTimerMessage)
    MESSAGE_RANGE_HANDLER(WM_APP, WM_APP + 0x3F, OnAppMessage)
    END_MSG_MAP()

    // Timer 101 or 102 at the period of the connector's computer; nothing while it runs, so a
    // running timer keeps its period.
    void StartTaskGroupTimer(UINT_PTR id);
    // Kills timer 101 or 102; nothing when it does not run.
    void StopTaskGroupTimer(UINT_PTR id);
    // Timer 103 at the period of the connector's computer.
    void StartStatusTimer();
    void StopStatusTimer();
    // Queues the timer's command: the runtime refresh of group 0x2000 or 0x4000, or the product
    // status; other ids are ignored.
    void OnTimer(UINT_PTR id);
    // Tells of a failed task operation (0 start, 1 stop, 2 suspend, 3 resume, 4 create,
    // 5 delete) in a message box, then lets GetErrorMessage post what the error means to this
    // window.
    void OnCommandFailed(HRESULT hr, LPARAM operation);

    bool TaskGroupTimerRunning(UINT_PTR id) const noexcept {
        return id == kScanTaskGroupTimer ? scanTimerRunning_ : updateTimerRunning_;
    }

private:
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnTimerMessage(UINT, WPARAM wparam, LPARAM, BOOL&);
    LRESULT OnAppMessage(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    // The WM_APP message's action; false for a message of no action here.
    bool HandleAppMessage(UINT message, WPARAM wparam, LPARAM lparam);
    // The connector's local flag; local when there is no connector.
    bool IsLocal() const;

    Target* target_;
    bool scanTimerRunning_ = false;
    bool updateTimerRunning_ = false;
};

}  // namespace Orvex
