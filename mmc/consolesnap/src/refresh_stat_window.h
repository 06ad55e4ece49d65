// The hidden window of a task node: it polls the statistics of the node's task on a timer and
// calls the node back when they arrive.
#pragma once

#include "taskpad_listener.h"

#include "atl/window.h"
#include "connector/connector_registry.h"

#include "com/guid.h"
#include "kernel/types.h"
#include "user/message.h"
#include "user/window.h"

namespace Orvex {

class CRefreshStatWindow : public CWindowImpl<CRefreshStatWindow> {
public:
    DECLARE_WND_CLASS(L"Orvex_HiddenRefreshWnd")

    static constexpr UINT_PTR kTimerId = 1;
    // The polling period for the local and for a remote computer, in milliseconds.
    static constexpr UINT kPeriodLocal = 3000;
    static constexpr UINT kPeriodRemote = 6000;

    // Nil ids, no connection, no window yet; sink (not owned) is told when statistics arrive.
    CRefreshStatWindow(int taskType, Util::IRefreshSink* sink) noexcept
        : sink_(sink), taskType_(taskType) {}
    ~CRefreshStatWindow() override;
    CRefreshStatWindow(const CRefreshStatWindow&) = delete;
    CRefreshStatWindow& operator=(const CRefreshStatWindow&) = delete;

    // Makes the never-shown top-level window; null on failure.
    HWND CreateHidden();

    BEGIN_MSG_MAP(CRefreshStatWindow)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_APP + 8, OnStatistics)
    END_MSG_MAP()

    // Holds this connection in place of the one before; window, timer and ids stay.
    void SetConnection(ConnectionHolder connection);
    // Timer 1 every 3 s for the local computer, else every 6 s; nothing without a window.
    void StartTimer();
    // Kills timer 1; nothing without a window.
    void StopTimer();
    // Queues the statistics request of the run with this window as reply window; nothing
    // without a window or a connection.
    void RequestStatistics();
    // Keeps the task id; a new run id is kept and its statistics asked for at once, a nil one
    // asks again for the last known run's, the same one asks for nothing.
    void SetTask(const GUID& runtimeId, const GUID& taskId);

    const GUID& RuntimeId() const noexcept { return runtimeId_; }
    const GUID& TaskId() const noexcept { return taskId_; }
    const ConnectionHolder& Connection() const noexcept { return connection_; }

private:
    LRESULT OnTimer(UINT, WPARAM wparam, LPARAM, BOOL& handled);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnStatistics(UINT, WPARAM, LPARAM, BOOL&);

    ConnectionHolder connection_;
    Util::IRefreshSink* sink_;
    GUID runtimeId_ = GUID_NULL;
    GUID taskId_ = GUID_NULL;
    int taskType_;
};

}  // namespace Orvex
