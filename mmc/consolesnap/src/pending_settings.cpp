// Sending a task's pending settings after the pages stored them.
#include "pending_settings.h"

#include "wait_dialog.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "consolesnap_testing/settings_packing.h"

#include "com/owners.h"
#include "user/message_box.h"

#include <atomic>

namespace Orvex::detail {

namespace {

constexpr UINT kCaptionText = 141;
constexpr UINT kSaveFailedText = 166;
constexpr UINT kPackFailedText = 245;
constexpr int kWaitSaveSettings = 1;

// PackTaskSettings reads this before it calls pack, and FailTaskSettingsPacking at the end sets
// it. Being atomic, a store on one thread and a load on another do not race.
std::atomic<bool> g_failPacking{false};

}  // namespace

bool PackTaskSettings(const std::function<bool(VARIANT*)>& pack, VARIANT* out) {
    if (g_failPacking.load()) return false;
    return pack(out);
}

void ShowPageError(HWND owner, const std::wstring& text) {
    const std::wstring caption = LoadText(kCaptionText);
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

// Works in two steps: the modal wait dialog covers the send, then the outcome is read back from
// the task list cache. The settings must be in the cache before the call, as SendPackedSettings
// arranges.
bool SendPendingSettings(CSmartPropertyPage& page, HWND owner, int taskType, const GUID& taskId) {
    const ConnectionHolder& connection = page.connection();
    if (!connection || connection->GetImpl() == nullptr) return false;
    TaskListEntry entry;
    // A failed lookup does not stop the send. The entry is needed further down just for the
    // runtime task id that goes into the outcome query.
    static_cast<void>(connection->GetTaskListCache().FindTaskByType(taskType, entry));
    {
        // DoModal returns when the dialog has ended, and the block destroys the dialog before the
        // outcome is read.
        CWaitDlg wait(connection.Connector().get(), kWaitSaveSettings, taskType, taskId, 0,
                      std::wstring());
        wait.DoModal(owner);
    }
    HRESULT hr = S_OK;
    // SaveFailed is the one state that counts as failure; with any other state hr is ignored and
    // the result is true.
    if (connection->GetTaskListCache().GetTaskSettings(taskId, entry.Info.RuntimeInfo.RuntimeTaskId,
                                                       &hr, nullptr) == SaveFailed) {
        ShowPageError(owner, LoadText(kSaveFailedText) + L" (" +
                                 GetErrorMessage(hr, connection->GetImpl()->GetNotifyWindow(),
                                                 connection->GetComputerName()) +
                                 L")");
        return false;
    }
    return true;
}

bool SendPackedSettings(CSmartPropertyPage& page, int taskType, const GUID& taskId,
                        const std::function<bool(VARIANT*)>& pack) {
    const ConnectionHolder& connection = page.connection();
    if (!connection || connection->GetImpl() == nullptr) return false;
    platform::unique_variant blob;
    // Packing comes first, so when it fails the cache has not been touched and no wait dialog
    // opens.
    if (!PackTaskSettings(pack, blob.put())) {
        ShowPageError(page.m_hWnd, LoadText(kPackFailedText));
        return false;
    }
    // The blob must be in the cache, marked Modified, before the send, because SendPendingSettings
    // is given no settings of its own.
    connection->GetTaskListCache().SetTaskSettings(taskId, GUID_NULL, Modified, S_OK, blob.get());
    return SendPendingSettings(page, page.m_hWnd, taskType, taskId);
}

bool SendScheduleOrRunAs(CSmartPropertyPage& page, int waitKind, int taskType, const GUID& taskId,
                         bool schedule) {
    const ConnectionHolder& connection = page.connection();
    if (!connection || connection->GetImpl() == nullptr) return false;
    {
        CWaitDlg wait(connection.Connector().get(), waitKind, taskType, taskId, 0, std::wstring());
        wait.DoModal(page.m_hWnd);
    }
    // Starts as a failure, so that a query that returns false without writing hr still gives the
    // message an error code.
    HRESULT hr = E_FAIL;
    platform::unique_variant blob;
    // Both conditions must hold: the query returns true and hr is a success code. A true result
    // with a failed hr still ends in the error box.
    if (connection->GetTaskListCache().GetTaskScheduleOrRunAs(taskId, GUID_NULL, &hr, blob.get(),
                                                              schedule) &&
        SUCCEEDED(hr)) {
        return true;
    }
    ShowPageError(
        page.m_hWnd,
        LoadText(kSaveFailedText) + L" (" +
            GetErrorMessage(hr, connection->GetImpl()->GetNotifyWindow(), std::wstring()) + L")");
    return false;
}

}  // namespace Orvex::detail

namespace consolesnap::testing {

void FailTaskSettingsPacking(bool fail) { Orvex::detail::g_failPacking.store(fail); }

}  // namespace consolesnap::testing
