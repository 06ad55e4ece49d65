// The quarantine scan dialog.
#include "scan_quar_dialog.h"

#include "oas_node.h"

#include "basalt/opl/qb_objects.h"
#include "basalt/util/uuid_wrapper.h"
#include "connector/connector.h"
#include "connector/task_list_cache.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/record_io.h"
#include "localizer/general_localizer.h"
#include "settings/field_ser.h"
#include "settings/task_settings_ser.h"

#include "com/owners.h"
#include "controls/progress.h"
#include "user/message_box.h"
#include "user/resource_loaders.h"
#include "user/timer.h"
#include "user/window.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <vector>

namespace Orvex {

namespace {

// Runs a scan of quarantined objects behind a modal progress dialog. The constructor picks the
// mode: no rows means the predefined task, otherwise a temporary task over the collected row ids.
// OnInitDialog makes the dialog the connection's notification window and starts the task, and the
// connector's replies then arrive as window messages. Once runtimeId_ is known, a timer keeps
// requesting progress, and the handlers look the task up again in the cached task list. Finish
// must run before the dialog closes, because it gives the notification window back; finished_ then
// keeps late messages from restarting that path.
constexpr int kNameEdit = 400;
constexpr int kStateText = 401;
constexpr int kProgress = 403;
constexpr UINT kTitleText = 141;
constexpr UINT kTemporaryNameText = 588;
constexpr UINT kStartFailedText = 441;
constexpr WORD kIcon = 213;
constexpr int kQuarantineScanType = 8194;
constexpr int kOnDemandMask = 0x2000;
constexpr LPARAM kStartOperation = 0;
constexpr LPARAM kStopOperation = 1;
constexpr GUID kQuarantineTask = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 4}};

// Gives an empty string when the task texts are unavailable, so the state line goes blank and the
// scan still runs.
std::wstring StateText(int state) {
    const auto texts = detail::TaskTexts();
    return texts ? texts->TaskStateText(state) : std::wstring();
}

// The states that end the following: OnTaskInfo closes the dialog on them in either mode,
// OnTasksOfType only for the whole quarantine.
bool FinalState(int state) { return state == 5 || state == 11 || state == 12 || state == 13; }

// Reads the connector's cached list, not the service. Without a connection the list is empty, so
// FindTask reports the task as missing.
std::vector<TaskListEntry> OnDemandTasks(const ConnectionHolder& connection) {
    std::vector<TaskListEntry> tasks;
    if (connection && connection->GetImpl() != nullptr) {
        connection->GetImpl()->GetTaskListCache().GetTasksByTypeMask(kOnDemandMask, tasks);
    }
    return tasks;
}

}  // namespace

// Rows that cannot be extracted, by a false result or by an exception, count as no rows, so the
// dialog falls back to the whole quarantine. Three readable rows give three ids in ScanObjects and
// whole_ false.
CScanQuarDialog::CScanQuarDialog(const ConnectionHolder& connection, const VARIANT& objects)
    : connection_(connection) {
    std::vector<qb::object> rows;
    try {
        if (!qb::ExtractObjects(objects, rows)) rows.clear();
    } catch (...) {
        rows.clear();
    }
    whole_ = rows.empty();
    // These settings are sent only for the temporary task; the predefined task is started by its
    // id alone.
    settings_.ScanAllObjects.value = false;
    settings_.ScanAllObjects.locked = false;
    std::vector<LONGLONG> ids;
    ids.reserve(rows.size());
    for (const qb::object& row : rows) ids.push_back(row.rowid());
    settings_.ScanObjects.value = std::move(ids);
    Settings::OdsScanSettings& scan = settings_.ScanSettings.value;
    // Infected objects are disinfected first and deleted as the second action, while suspicious
    // ones are skipped in both steps.
    scan.InfectedFirstAction.value.ActionType = Settings::kActionDisinfect;
    scan.InfectedSecondAction.value.ActionType = Settings::kActionDelete;
    scan.SuspiciousFirstAction.value.ActionType = Settings::kActionSkip;
    scan.SuspiciousSecondAction.value.ActionType = Settings::kActionSkip;
}

bool CScanQuarDialog::PendingSettings(const Settings::ScanQuarantineSettings& settings,
                                      VARIANT* out) {
    return detail::RecordToBytes(
        settings, out,
        [](const Settings::ScanQuarantineSettings& r, basalt::Serialization::IContainer& c) {
            Settings::WriteRecord(r, c);
        });
}

bool CScanQuarDialog::FindTask(TaskListEntry& found) {
    for (const TaskListEntry& entry : OnDemandTasks(connection_)) {
        const auto& info = entry.Info;
        // The predefined task is matched by its persistent id, which is known before it starts. A
        // temporary task has a null persistent id, so its runtime id from OnCommandDone has to
        // identify it.
        const bool match = whole_ ? info.PersistentInfo.PersistentTaskId == kQuarantineTask
                                  : info.PersistentInfo.PersistentTaskId == GUID_NULL &&
                                        info.RuntimeInfo.RuntimeTaskId == runtimeId_;
        if (match) {
            found = entry;
            return true;
        }
    }
    return false;
}

// Ends the following but leaves the dialog open: callers either call EndDialog themselves or let
// the next 0x8007 message close it with endCode_. The timer is stopped and the saved notification
// window restored while m_hWnd still exists.
void CScanQuarDialog::Finish(int code) {
    finished_ = true;
    endCode_ = code;
    KillTimer(m_hWnd, kTimer);
    if (connection_ && connection_->GetImpl() != nullptr) {
        connection_->GetImpl()->SetNotifyWindow(savedNotifyWindow_);
        connection_.Connector()->RefreshAllTasksRuntimeInfo(m_hWnd, 0);
    }
}

// Needs runtimeId_ to be set, since both the timer's requests and Cancel use it. Polling runs
// every second on a local connection and every three seconds otherwise.
void CScanQuarDialog::StartFollowing() {
    ::EnableWindow(GetDlgItem(IDCANCEL), TRUE);
    const bool local = connection_ && connection_->IsLocal();
    SetTimer(m_hWnd, kTimer, local ? 1000 : 3000, nullptr);
}

void CScanQuarDialog::ShowStartFailure(HRESULT hr) {
    const std::wstring text =
        LoadText(kStartFailedText) + L" (" + GetErrorMessage(hr, nullptr, std::wstring()) + L")";
    MessageBoxW(GetActiveWindow(), text.c_str(), LoadText(kTitleText).c_str(), MB_ICONERROR);
    Finish(IDCANCEL);
    EndDialog(IDCANCEL);
}

LRESULT CScanQuarDialog::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    if (connection_ && connection_->GetImpl() != nullptr) {
        // The previous window is saved before it is replaced, so that Finish can restore it.
        savedNotifyWindow_ = connection_->GetImpl()->GetNotifyWindow();
        connection_->GetImpl()->SetNotifyWindow(m_hWnd);
    }
    const auto icon = static_cast<HICON>(
        LoadImageW(GetResourceInstance(), MAKEINTRESOURCEW(kIcon), IMAGE_ICON, 0, 0, 0));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    // Cancel stays disabled from here until StartFollowing, because there is no runtime id to stop
    // yet.
    SetWindowTextW(m_hWnd, LoadText(kTitleText).c_str());
    ::EnableWindow(GetDlgItem(IDCANCEL), FALSE);
    const std::wstring starting = StateText(2);
    if (whole_) {
        TaskListEntry task;
        // Leaves through Finish even though nothing started, because the notification window has
        // already been replaced.
        if (!FindTask(task)) {
            Finish(IDCANCEL);
            EndDialog(IDCANCEL);
            return TRUE;
        }
        SetDlgItemTextW(m_hWnd, kNameEdit, TaskListEntry::GetName(task).c_str());
        SetDlgItemTextW(m_hWnd, kStateText, starting.c_str());
        connection_.Connector()->StartTask(kQuarantineTask);
    } else {
        const std::wstring name =
            LoadText(kTemporaryNameText) + L" " + FormatDateTime(std::time(nullptr), false);
        SetDlgItemTextW(m_hWnd, kNameEdit, name.c_str());
        SetDlgItemTextW(m_hWnd, kStateText, starting.c_str());
        platform::unique_variant pending;
        // The settings are stored before the run request, which carries just the window, task type
        // and name.
        if (PendingSettings(settings_, pending.get()) && connection_ &&
            connection_->GetImpl() != nullptr) {
            connection_->GetImpl()->GetServiceStateCache().SetPendingTaskSettings(*pending.get(),
                                                                                  S_OK);
        }
        connection_.Connector()->RunTemporaryScanTask(m_hWnd, kQuarantineScanType, name.c_str());
    }
    ::SendMessageW(GetDlgItem(kProgress), PBM_SETRANGE32, 0, 100);
    ::SetFocus(GetDlgItem(kStateText));
    // FALSE tells the dialog manager to keep the focus that was just set.
    return FALSE;
}

LRESULT CScanQuarDialog::OnCommandDone(UINT, WPARAM, LPARAM, BOOL&) {
    if (finished_) return 0;
    platform::unique_variant slot;
    HRESULT hr = S_OK;
    if (connection_ && connection_->GetImpl() != nullptr) {
        // The slot that held the settings is read back here for the started task's runtime id in
        // text form.
        connection_->GetImpl()->GetServiceStateCache().GetPendingTaskSettings(slot.get(), &hr);
    }
    if (slot->vt == VT_BSTR && slot->bstrVal != nullptr) {
        try {
            GUID id = GUID_NULL;
            // Text that does not parse leaves runtimeId_ unchanged; if it is still null, the check
            // below reports a failed start.
            basalt::util::UuidFromStringW(slot->bstrVal, id);
            runtimeId_ = id;
        } catch (const std::exception&) {
        }
    }
    // hr may be a success code although no id came back, so E_FAIL then stands in for it in the
    // message.
    if (runtimeId_ == GUID_NULL) {
        // Nothing to follow: the dialog could not close otherwise.
        ShowStartFailure(FAILED(hr) ? hr : E_FAIL);
        return 0;
    }
    StartFollowing();
    return 0;
}

LRESULT CScanQuarDialog::OnTimer(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    if (wparam != kTimer) {
        // Leaves other timers to their own handling.
        handled = FALSE;
        return 0;
    }
    if (runtimeId_ != GUID_NULL && connection_) {
        connection_.Connector()->GetTaskRuntimeInfo(m_hWnd, runtimeId_);
    }
    return 0;
}

LRESULT CScanQuarDialog::OnTaskInfo(UINT, WPARAM, LPARAM, BOOL&) {
    // The reply that arrives after Finish closes the dialog, as happens after a failed stop.
    if (finished_) {
        EndDialog(endCode_);
        return 0;
    }
    TaskListEntry task;
    if (!FindTask(task)) {
        // A temporary task that has left the list is taken as completed. The predefined task may
        // be missing for a moment, so the dialog keeps waiting.
        if (!whole_) {
            Finish(IDOK);
            EndDialog(endCode_);
        }
        return 0;
    }
    if (FinalState(task.GetState())) {
        Finish(IDOK);
        EndDialog(IDOK);
        return 0;
    }
    // Capped to the bar's range of 0 to 100: a reported 130 shows as 100.
    const int percent = std::min<int>(task.Info.RuntimeInfo.CompletePercent, 100);
    ::SendMessageW(GetDlgItem(kProgress), PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    return 0;
}

LRESULT CScanQuarDialog::OnTasksOfType(UINT, WPARAM wparam, LPARAM, BOOL&) {
    if (static_cast<int>(wparam) != kQuarantineScanType || finished_) return 0;
    TaskListEntry task;
    if (!FindTask(task)) {
        Finish(IDOK);
        EndDialog(IDOK);
        return 0;
    }
    // The predefined task was started by its persistent id, so its runtime id is first learned
    // here. The null check makes polling start once.
    if (whole_ && runtimeId_ == GUID_NULL) {
        runtimeId_ = task.Info.RuntimeInfo.RuntimeTaskId;
        StartFollowing();
    }
    SetDlgItemTextW(m_hWnd, kStateText, StateText(task.GetState()).c_str());
    if (whole_ && FinalState(task.GetState())) {
        Finish(IDOK);
        EndDialog(IDOK);
    }
    return 0;
}

LRESULT CScanQuarDialog::OnCommandFailed(UINT, WPARAM wparam, LPARAM lparam, BOOL&) {
    if (finished_) return 0;
    if (lparam == kStartOperation) {
        // The HRESULT travels in the low 32 bits of wparam; going through ULONG drops the upper
        // half on 64-bit builds and keeps the failure bit as the sign.
        ShowStartFailure(static_cast<HRESULT>(static_cast<ULONG>(wparam)));
    } else if (lparam == kStopOperation) {
        // A failed stop ends the following without closing at once: OnTaskInfo closes the dialog
        // with IDCANCEL on the next message.
        Finish(IDCANCEL);
    }
    return 0;
}

LRESULT CScanQuarDialog::OnCancel(WORD, WORD, HWND, BOOL&) {
    // Only requests the stop. The dialog stays open until a later message reports a final state, a
    // missing task or a failed stop.
    if (connection_ && runtimeId_ != GUID_NULL) connection_.Connector()->StopTask(runtimeId_);
    return 0;
}

}  // namespace Orvex
