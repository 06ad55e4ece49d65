// The on-demand scan task node: its data on the road to the control, the saving of the edited
// scope, its commands, menus, toolbar and sheets.
#include "ods_node_item.h"

#include "edit_task_page.h"
#include "error_page.h"
#include "main_wnd.h"
#include "oas_node.h"
#include "ods_stat_page.h"
#include "run_as_page.h"
#include "sheet_pages.h"
#include "stand_in_page.h"
#include "task_columns.h"
#include "task_node_support.h"
#include "wait_dialog.h"

#include "basalt/serialization/stldt_container.h"
#include "basalt/util/uuid_text.h"
#include "connector/connector.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/record_io.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_runas_info_ser.h"
#include "datastruct/task_schedule_ser.h"
#include "datastruct/variant_helpers.h"
#include "localizer/general_localizer.h"
#include "localizer/task_settings_readers.h"
#include "settings/predefined_tasks_settings.h"
#include "settings/task_settings_ser.h"
#include "treepane/class_ids.h"
#include "treepane/new_state_page.h"

#include "com/bstr.h"
#include "controls/property_sheet.h"
#include "user/menu.h"
#include "user/message.h"
#include "user/message_box.h"
#include "user/window.h"

#include <cstdio>
#include <cwchar>

namespace Orvex {

namespace {

// {72695C11-D53A-4800-AC4D-915F6786DD84}
constexpr GUID kOdsItemNodeType = {
    0x72695C11, 0xD53A, 0x4800, {0xAC, 0x4D, 0x91, 0x5F, 0x67, 0x86, 0xDD, 0x84}};

// Result view of an integrity check task. GetResultViewType gives kZELKTreeViewName to the other
// task types, so code that asks the control for the editor interface leaves this type out.
constexpr const wchar_t* kNewStatePageView = L"{8566C291-2A13-42d9-B725-F0160B654784}";

constexpr UINT kCaptionText = 141;
constexpr UINT kDeleteQuestion = 161;
constexpr UINT kLoadFailedText = 165;
constexpr UINT kSaveFailedText = 166;
constexpr UINT kAskSaveText = 171;
constexpr UINT kStatusSheetTitle = 176;
constexpr UINT kNoDataText = 231;
constexpr UINT kUnpackFailedText = 246;
constexpr UINT kScheduleSheetTitle = 263;
constexpr UINT kRunAsSheetTitle = 417;
constexpr UINT kReasonText = 423;
constexpr UINT kNoScopeText = 439;
constexpr UINT kStopFirstQuestion = 592;
constexpr UINT kFullStopText = 906;

constexpr UINT kScanMenu = 210;
constexpr UINT kIntegrityMenu = 362;

// Command, UpdateMenuState and IsToolbarButtonState all test these ids, so a new command needs a
// look at each of them. The layout ids must stay contiguous: Command turns the range into layouts
// by subtraction.
constexpr UINT kCmdStart = 32773;
constexpr UINT kCmdStop = 32774;
constexpr UINT kCmdStatistics = 32778;
constexpr UINT kCmdPause = 32780;
constexpr UINT kCmdResume = 32781;
constexpr UINT kCmdSchedule = 32782;
constexpr UINT kCmdDelete = 32790;
constexpr UINT kCmdLayoutFirst = 32807;
constexpr UINT kCmdLayoutLast = 32810;
constexpr UINT kCmdRunAs = 32816;
constexpr UINT kCmdSave = 32826;
constexpr UINT kCmdOpenLog = 32843;
constexpr UINT kCmdStartOrResume = 32845;

// The wait dialog's kinds.
constexpr int kWaitLoadSettings = 0;
constexpr int kWaitSaveSettings = 1;
constexpr int kWaitAppSettings = 3;
constexpr int kWaitRunAs = 11;
constexpr int kWaitStatistics = 27;
constexpr int kWaitReportSettings = 37;
constexpr int kWaitReportRunAs = 38;

// Sheet kinds, also the open-sheet registry's kinds.
constexpr int kFullSheet = 1;
constexpr int kStatisticsSheet = 2;
constexpr int kScheduleSheet = 3;
constexpr int kRunAsSheet = 4;

// Message and kinds posted to the notification window. Kinds 9 and 24 are read by the group node
// together with the task id in the transfer slot, so StoreTaskIdForTransfer has to run before the
// post.
constexpr UINT kRefreshViewRequest = WM_APP + 12;
constexpr WPARAM kGroupRefreshKind = 9;
constexpr WPARAM kTrustedZoneKind = 8;
constexpr WPARAM kThisTaskKind = 24;

// Works out as 0x80040009: the error bit, facility 4 and code 9. CollectTaskData compares a
// statistics error with it.
constexpr HRESULT kInterfaceCode9 = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 9);

// {00000000-0000-0000-0000-00000000000D} and the two other predefined ids the help and run-as
// sheet single out.
constexpr GUID kCriticalAreasId = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0x0D}};
constexpr GUID kQuarantineId = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0x04}};
constexpr GUID kIntegrityId = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0x08}};

using detail::AddPage;
using detail::RunIdOf;
using detail::TextVariant;

// Null both for a missing control and for one without the interface; callers must test the result.
// The returned pointer holds its own reference, which lets OnShow drop the control and still save
// from the editor.
platform::com_ptr<IZELKTree> EditorOf(IUnknown* control) {
    platform::com_ptr<IZELKTree> editor;
    if (control != nullptr) {
        static_cast<void>(control->QueryInterface(IID_IZELKTree, editor.put_void()));
    }
    return editor;
}

platform::com_ptr<INewStatePage> NewStatePageOf(IUnknown* control) {
    platform::com_ptr<INewStatePage> page;
    if (control != nullptr) {
        static_cast<void>(control->QueryInterface(IID_INewStatePage, page.put_void()));
    }
    return page;
}

platform::com_ptr<IUpdStatePage> StatePageOf(IUnknown* control) {
    platform::com_ptr<IUpdStatePage> page;
    if (control != nullptr) {
        static_cast<void>(control->QueryInterface(IID_IUpdStatePage, page.put_void()));
    }
    return page;
}

// Pins the service form, so that the pair has the plain two-argument shape the byte conversion
// helpers take as a function pointer. Reading and writing must use the same form.
void WriteOds(const Settings::OdsSettings& record, basalt::Serialization::IContainer& container) {
    Settings::WriteRecord(record, container, Settings::SettingsForm::kService);
}

void ReadOds(Settings::OdsSettings& record, const basalt::Serialization::IContainer& container) {
    Settings::ReadRecord(record, container, Settings::SettingsForm::kService);
}

// False means the blob could not be unpacked. SaveControlSettings then gives up with E_FAIL, and
// the property sheet shows an error page instead of its normal pages.
bool OdsFromVariant(const VARIANT& blob, Settings::OdsSettings& record) {
    return detail::RecordFromBytes(blob, record, &ReadOds);
}

bool OdsToVariant(const Settings::OdsSettings& record, VARIANT* out) {
    return detail::RecordToBytes(record, out, &WriteOds);
}

// The fields the general page edits: the service's copy wins over the editor's.
void CopyGeneralFields(const Settings::OdsSettings& from, Settings::OdsSettings& to) {
    to.UseLowPriorityProcess = from.UseLowPriorityProcess;
    to.FullScanTaskFlag = from.FullScanTaskFlag;
    to.UseTrustedZoneSettings = from.UseTrustedZoneSettings;
    to.UseHeuristicAnalyzer = from.UseHeuristicAnalyzer;
    to.HeuristicAnalyzerLevel = from.HeuristicAnalyzerLevel;
    to.ScanCriticalAreasTaskFlag = from.ScanCriticalAreasTaskFlag;
    to.UseNubis = from.UseNubis;
}

// The value in force: the policy's while the setting is locked, else the task's own. Pages and
// checks go through this, because reading value directly would miss a policy override.
template <class T>
const T& Effective(const Settings::Lockable<T>& value) {
    return value.locked ? value.policyValue : value.value;
}

// States in which DeleteTask asks a second question. 3 and 7 count, for example, while 5, 11 and
// 12, which UpdateTaskInfo treats as the end of a run, do not; nor does 1.
bool RunningState(LONG state) { return state == 2 || state == 3 || (state >= 6 && state <= 10); }

}  // namespace

const GUID* CODSNodeItem::m_NODETYPE = &kOdsItemNodeType;
// The same GUID as kOdsItemNodeType in text form, without braces. The two must be changed
// together.
const OLECHAR* CODSNodeItem::m_SZNODETYPE = L"72695C11-D53A-4800-AC4D-915F6786DD84";
const OLECHAR* CODSNodeItem::m_SZDISPLAY_NAME = L"ODS Node item";
const CLSID* CODSNodeItem::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

// The task's type is not known yet, so the refresh window is made for a plain scan task; Init
// replaces it with one of the real type. The listener comes with a reference that the destructor
// gives back.
CODSNodeItem::CODSNodeItem()
    : m_refreshWindow(std::make_unique<CRefreshStatWindow>(kScanTask, this)) {
    m_scopeDataItem.nImage = 9;
    m_scopeDataItem.nOpenImage = 9;
    m_scopeDataItem.cChildren = 0;
    m_resultDataItem.nImage = 9;
    m_listener = MakeOwnTaskPadListener(static_cast<TaskpadVisitorBase*>(this));
}

// The refresh window was given a pointer to this node, so its timer and its window handle go
// before the members are destroyed.
CODSNodeItem::~CODSNodeItem() {
    if (m_listener != nullptr) static_cast<IVLTaskPad*>(m_listener)->Release();
    DestroyRefreshWindow();
}

// Ends the timer and the window handle but keeps the object. That is why OnShow runs this on
// leaving the node and calls EnsureRefreshWindow before it uses the window again.
void CODSNodeItem::DestroyRefreshWindow() {
    if (m_refreshWindow && m_refreshWindow->m_hWnd != nullptr) {
        m_refreshWindow->StopTimer();
        m_refreshWindow->DestroyWindow();
    }
}

void CODSNodeItem::Init(ConnectionHolder connection, const TaskInfo& task, int percent,
                        HWND notifyWindow) {
    m_progress = percent;
    m_notifyWindow = notifyWindow;
    m_connection = std::move(connection);
    // The new refresh window and its connection have to be in place before UpdateTaskInfo at the
    // end, which starts or stops its timer and hands it the task ids. The category column is
    // filled only here, as UpdateTaskInfo leaves it alone.
    m_refreshWindow =
        std::make_unique<CRefreshStatWindow>(static_cast<int>(task.PersistentInfo.Type), this);
    m_refreshWindow->SetConnection(m_connection);
    m_bstrDisplayName = task.PersistentInfo.Name;
    m_columns[0] = detail::CategoryText(static_cast<LONG>(task.PersistentInfo.Category));
    UpdateTaskInfo(task);
}

void CODSNodeItem::SetConnection(ConnectionHolder connection) {
    m_connection = std::move(connection);
    if (m_refreshWindow) m_refreshWindow->SetConnection(m_connection);
    // Blocks saving: SaveControlSettings returns 1 while this is set, so edits made under the old
    // connection are not written through the new one. OnInitOcx clears it once a control is about
    // to be filled from the current connection.
    m_connectionChanged = true;
}

// ---- Lookups.

CTaskListCache* CODSNodeItem::TaskList() const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return nullptr;
    return &m_connection->GetImpl()->GetTaskListCache();
}

// Searches by the task id and by the run id the node stored at its last update. False without a
// connection or a matching entry.
bool CODSNodeItem::FindTask(TaskListEntry& entry) const {
    CTaskListCache* list = TaskList();
    return list != nullptr && list->GetTask(TaskId(), m_task.RuntimeInfo.RuntimeTaskId, entry);
}

GUID CODSNodeItem::RunId() const { return RunIdOf(m_task); }

// The connection's window wins; the one given to Init is the fallback. The result can still be
// null, which Post reports as false.
HWND CODSNodeItem::NotifyWindow() const {
    if (m_connection && m_connection->GetImpl() != nullptr) {
        if (HWND window = m_connection->GetImpl()->GetNotifyWindow(); window != nullptr) {
            return window;
        }
    }
    return m_notifyWindow;
}

// Posted, not sent: the receiver acts later from its message loop, after the control's callback
// that led here has returned. True only says that the message was queued.
bool CODSNodeItem::Post(UINT message, WPARAM wparam) const {
    HWND window = NotifyWindow();
    return window != nullptr && PostMessageW(window, message, wparam, 0) != FALSE;
}

// Leaves the task id as text in the connection's transfer slot, where the group node looks up
// which child a posted request means. The message itself carries only a kind.
bool CODSNodeItem::StoreTaskIdForTransfer() const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return false;
    platform::unique_variant id = TextVariant(UuidToWString(TaskId()));
    platform::unique_variant none;
    m_connection->GetImpl()->GetServiceStateCache().SetTransferData(*id.get(), *none.get(), S_OK);
    return true;
}

std::wstring CODSNodeItem::ErrorText(HRESULT hr, bool withComputer) const {
    const std::wstring computer =
        withComputer && m_connection ? m_connection->GetComputerName() : std::wstring();
    return GetErrorMessage(hr, nullptr, computer);
}

void CODSNodeItem::EnsureRefreshWindow() {
    detail::PrepareRefreshWindow(m_refreshWindow, static_cast<int>(TaskType()), this, m_connection);
}

// ---- The task's texts.

void CODSNodeItem::UpdateFromEntry(const TaskListEntry& entry, bool settingsChanged) {
    m_bstrDisplayName = TaskListEntry::GetName(entry);
    // Carries the flag through UpdateTaskInfo, whose closing OnRefresh hands it to PushData. It is
    // cleared below so that a later refresh does not tell the control again that the settings
    // changed.
    m_settingsChanged = settingsChanged;
    // If neither the entry nor the settings changed, only the name is taken over and the control
    // is left undisturbed.
    if (!(entry.Info == m_task)) {
        UpdateTaskInfo(entry.Info);
    } else if (settingsChanged) {
        OnRefresh();
    }
    m_settingsChanged = false;
}

// Recomputes the column texts from the new task record, keeps the refresh timer in step with the
// run and finally pushes the result to the control. The order matters: PushData sends the schedule
// columns, so they must be filled first.
void CODSNodeItem::UpdateTaskInfo(const TaskInfo& task) {
    m_task = task;
    // A null run id means that nothing is running. State, times and percentage then come from the
    // last run's history, not from the runtime part.
    const bool idle = task.RuntimeInfo.RuntimeTaskId == GUID_NULL;
    if (m_refreshWindow) {
        // Only state 3 is polled by timer; every other state stops it.
        if (task.RuntimeInfo.CurrentState == 3) {
            m_refreshWindow->StartTimer();
        } else {
            m_refreshWindow->StopTimer();
        }
        m_refreshWindow->SetTask(RunIdOf(task), task.PersistentInfo.PersistentTaskId);
    }
    const LONG state = idle ? task.HistoricalInfo.LastFinalState : task.RuntimeInfo.CurrentState;
    // Asks for the statistics once at the end of a run the node has seen in progress. With the
    // states 3, 3, 5, 5 the flag is set by the first, the first 5 sends the request and clears it,
    // and the second 5 does nothing. A task already finished when first seen sends no request.
    if (m_runObserved && (state == 5 || state == 11 || state == 12)) {
        if (m_refreshWindow) m_refreshWindow->RequestStatistics();
        m_runObserved = false;
    }
    if (task.RuntimeInfo.CurrentState == 1 || task.RuntimeInfo.CurrentState == 3) {
        m_runObserved = true;
    }

    LONG kind = 0;
    unsigned char percent = 0;
    const auto texts = detail::TaskTexts();
    m_columns[1] = texts ? texts->TaskStatusText(task, &kind, &percent) : std::wstring();
    // Without the localized texts the status column stays blank, but kind and percentage still
    // have to be set by hand, since the progress display and the time columns below depend on
    // them.
    if (!texts) {
        kind = state;
        percent = static_cast<unsigned char>(idle ? task.HistoricalInfo.LastCompletePercent
                                                  : task.RuntimeInfo.CompletePercent);
    }
    m_progress = percent;
    ShowStatusProgress(kind);
    // Start times show for a percentage of 1 to 100, or for a kind outside the list below whatever
    // the percentage. Kind 5 at 0 leaves the column blank, kind 5 at 40 shows it, and kind 3 shows
    // it even at 0.
    bool showTimes = m_progress > 0 && m_progress <= 100;
    if (kind != 0 && kind != 2 && kind != 5 && kind != 12 && kind != 13) showTimes = true;
    if (idle) {
        m_columns[2] =
            showTimes ? FormatDateTime(task.HistoricalInfo.LastStartTime, false) : std::wstring();
        m_columns[3].clear();
    } else {
        m_columns[2] =
            showTimes ? FormatDateTime(task.RuntimeInfo.StartTime, false) : std::wstring();
        // An estimated finish makes sense only for kind 3; in the other kinds the column is
        // emptied so that no old estimate remains.
        m_columns[3] = showTimes && kind == 3
                           ? FormatDateTime(task.RuntimeInfo.EstimatedFinishTime, false)
                           : std::wstring();
    }

    const Settings::TaskSchedule& schedule = task.ActualSchedule;
    // Both schedule columns depend on the predefined task settings. When these cannot be had, the
    // columns keep their earlier texts.
    if (const auto predefined = detail::PredefinedTasks(m_connection); predefined) {
        bool forbidden = false;
        // For category 1 a setting, possibly imposed by policy, decides whether scheduling is
        // permitted. If it is off, the next start text is built as forbidden while the schedule
        // itself is still shown.
        if (Category() == 1) forbidden = !Effective(predefined->EnableSystemOdsTasksScheduling);
        m_columns[4] = texts ? texts->ScheduleText(schedule) : std::wstring();
        if (Category() == 3) forbidden = false;
        m_columns[5] = detail::NextStartText(schedule, forbidden, m_calculator);
    }
    OnRefresh();
}

// Does nothing unless a control is present and OnShow has obtained the console. The kinds tested
// below add the percentage: with m_progress at 42 the text becomes "|%42", which MMC reads as
// progress for the second status bar field. Other kinds send a bare "|" and so clear it.
void CODSNodeItem::ShowStatusProgress(LONG kind) {
    if (!m_control || !m_console) return;
    try {
        wchar_t text[20] = L"|";
        if (kind == 3 || kind == 4 || kind == 6 || kind == 7 || kind == 8 || kind == 10) {
            std::swprintf(text, 20, L"|%%%d", m_progress);
        }
        static_cast<void>(m_console->SetStatusText(text));
    } catch (...) {
    }
}

void CODSNodeItem::ShowDescriptionBar(IConsole* console) {
    if (!m_control || console == nullptr) return;
    platform::com_ptr<IResultData> result;
    if (FAILED(console->QueryInterface(IID_IResultData, result.put_void())) || !result) return;
    // The description bar repeats the status column, so it shows the text of the last
    // UpdateTaskInfo.
    static_cast<void>(result->SetDescBarText(m_columns[1].data()));
}

// Column 0 is the name and columns 1 to 6 map to m_columns[0] to m_columns[5]; column 2, for
// example, is the status text in m_columns[1]. The pointer refers to the node's own storage and
// holds only until that text is next changed. Unknown columns give an empty text, not null.
LPOLESTR CODSNodeItem::GetColumnText(int column) {
    if (column >= 1 && column <= 6) return m_columns[column - 1].data();
    if (column == 0) return m_bstrDisplayName.data();
    static wchar_t empty[1] = L"";
    return empty;
}

// ---- The result view.

HRESULT CODSNodeItem::GetResultViewType(LPOLESTR* viewType, long* options) {
    if (viewType == nullptr || options == nullptr) return E_INVALIDARG;
    if (CTaskListCache* list = TaskList(); list != nullptr) {
        // Marks the settings as requested before the control exists; OnInitOcx then waits for them
        // in CollectTaskData.
        list->SetTaskSettings(TaskId(), m_task.RuntimeInfo.RuntimeTaskId, Requested, S_OK, nullptr);
    }
    m_noView = false;
    return detail::ControlViewType(
        TaskType() == kIntegrityCheckTask ? kNewStatePageView : kZELKTreeViewName, viewType,
        options);
}

void CODSNodeItem::CollectTaskData(bool wait, VARIANT* taskInfo, VARIANT* settings,
                                   VARIANT* statistics, VARIANT* runAs, VARIANT* tieredStorage) {
    // Without a task list the output variants stay as the caller passed them. With wait set, modal
    // dialogs run while data is fetched, which suits the first fill of a control. PushData passes
    // false and takes what the caches hold, so a background refresh does not open a dialog.
    CTaskListCache* list = TaskList();
    if (list == nullptr) return;
    const GUID taskId = TaskId();
    const GUID runId = RunId();
    TaskListEntry entry;
    static_cast<void>(list->GetTask(taskId, runId, entry));
    static_cast<void>(TaskInfoSerializer::ToVariant(entry.Info, taskInfo));
    CBLConnector* connector = m_connection.Connector().get();
    if (wait) {
        // A task without a persistent id is looked up by its run id and uses the report kinds of
        // the wait dialog. The same switch is made for the run-as data below.
        CWaitDlg dialog(connector, taskId == GUID_NULL ? kWaitReportSettings : kWaitLoadSettings,
                        static_cast<int>(TaskType()), taskId == GUID_NULL ? runId : taskId, 0,
                        std::wstring());
        dialog.DoModal(GetActiveWindow());
    }
    HRESULT hr = S_OK;
    if (list->GetTaskSettings(taskId, runId, &hr, settings) == LoadFailed) {
        // On failure the record is replaced by a readable error text, so the receiver has to look
        // at the variant's type. SaveControlSettings relies on this and does not save when it gets
        // a text back.
        static_cast<void>(VariantClear(settings));
        *settings = TextVariant(LoadText(kLoadFailedText) + L" " + LoadText(kReasonText) + L" " +
                                ErrorText(hr, false) + LoadText(kFullStopText))
                        .release();
    }
    if (wait) {
        EnsureRefreshWindow();
        // The statistics are only asked for here, without waiting. The read below may therefore
        // still give the earlier cached ones.
        m_refreshWindow->RequestStatistics();
    }
    hr = S_OK;
    static_cast<void>(list->GetTaskStatistics(taskId, runId, statistics, &hr));
    // A task that never ran has no statistics yet; only the interface's code 9 still counts.
    if (FAILED(hr) && runId == GUID_NULL && hr != kInterfaceCode9) hr = S_OK;
    if (FAILED(hr)) {
        static_cast<void>(VariantClear(statistics));
        *statistics = TextVariant(LoadText(kNoDataText) + L" " + LoadText(kReasonText) + L" " +
                                  ErrorText(hr, false) + LoadText(kFullStopText))
                          .release();
    }
    if (wait) {
        CWaitDlg dialog(connector, taskId == GUID_NULL ? kWaitReportRunAs : kWaitRunAs,
                        static_cast<int>(TaskType()), taskId == GUID_NULL ? runId : taskId, 0,
                        std::wstring());
        dialog.DoModal(GetActiveWindow());
    }
    hr = S_OK;
    // The closing false selects the run-as data from this shared getter; AddRunAsPage reads it the
    // same way.
    static_cast<void>(list->GetTaskScheduleOrRunAs(taskId, runId, &hr, runAs, false));
    if (wait) {
        // The 9 must be the same number as in the GetAppSettings call below, or the dialog would
        // wait for one group of settings and another would be read.
        CWaitDlg dialog(connector, kWaitAppSettings, 0, GUID_NULL, 9, std::wstring());
        dialog.DoModal(GetActiveWindow());
    }
    hr = S_OK;
    static_cast<void>(
        m_connection->GetImpl()->GetServiceStateCache().GetAppSettings(9, &hr, tieredStorage));
}

void CODSNodeItem::SendNewStateData(INewStatePage& page, const VARIANT& taskInfo,
                                    const VARIANT& settings, const VARIANT& statistics) {
    platform::unique_bstr schedule(SysAllocString(m_columns[4].c_str()));
    platform::unique_bstr next(SysAllocString(m_columns[5].c_str()));
    platform::unique_variant none;
    static_cast<void>(
        page.SetData(taskInfo, settings, statistics, *none.get(), schedule.get(), next.get()));
}

// Called with a freshly created control. Keeps a reference to it, gathers the task's data with
// wait dialogs and fills the control through whichever interfaces it offers. Without a connection
// the control is kept but stays unfilled, and the result is still S_OK.
HRESULT CODSNodeItem::OnInitOcx(IUnknown* control) {
    if (control == nullptr) return E_INVALIDARG;
    m_control = platform::com_ptr<IUnknown>(control);
    m_connectionChanged = false;
    if (!m_connection || m_connection->GetImpl() == nullptr) return S_OK;
    platform::unique_variant taskInfo, settings, statistics, runAs, tiered;
    CollectTaskData(true, taskInfo.get(), settings.get(), statistics.get(), runAs.get(),
                    tiered.get());
    // The integrity check page has neither editor nor run-as data, so it is filled through its own
    // interface and the rest is skipped.
    if (TaskType() == kIntegrityCheckTask) {
        if (platform::com_ptr<INewStatePage> page = NewStatePageOf(control); page) {
            static_cast<void>(
                page->Init(static_cast<int>(TaskType()), static_cast<IVLTaskPad*>(m_listener)));
            SendNewStateData(*page, *taskInfo.get(), *settings.get(), *statistics.get());
        }
        return S_OK;
    }
    CBLConnectorImpl& impl = *m_connection->GetImpl();
    platform::unique_variant templates, drives, password, policy;
    HRESULT ignored = S_OK;
    impl.GetServiceStateCache().GetTypedData(kScanTask, templates.get(), &ignored);
    impl.GetServiceStateCache().GetConnectionTaskData(drives.get());
    const CConnectionCredentials credentials = impl.GetCredentials();
    const ProtectedPassword secret = credentials.GetPassword();
    // If the stored password cannot be obtained, the variant stays empty and the editor is still
    // initialised.
    if (!secret.Failed()) static_cast<void>(BinaryToVariant(secret.Bytes(), password.put()));
    impl.GetServiceStateCache().GetPendingTaskSettings(policy.get(), &ignored);
    // The editor and the state page are two interfaces of one control, each filled only if
    // present. The editor gets the node itself as template provider and node selector, through
    // which it calls back into this class.
    if (platform::com_ptr<IZELKTree> editor = EditorOf(control); editor) {
        platform::unique_bstr server(SysAllocString(m_connection->GetComputerName().c_str()));
        platform::unique_bstr user(SysAllocString(credentials.UserName().c_str()));
        static_cast<void>(editor->Init(
            m_connection->IsLocal() ? 1 : 0, *taskInfo.get(), *settings.get(),
            static_cast<long>(m_connection->DisplayMode()), server.get(),
            static_cast<ITemplatesProvider*>(this), *templates.get(), *drives.get(), user.get(),
            *password.get(), static_cast<INodeSelector*>(this), *policy.get()));
    }
    if (platform::com_ptr<IUpdStatePage> page = StatePageOf(control); page) {
        static_cast<void>(page->Init(static_cast<int>(TaskType()), &m_fullStatistics, m_listener));
        platform::unique_bstr schedule(SysAllocString(m_columns[4].c_str()));
        platform::unique_bstr next(SysAllocString(m_columns[5].c_str()));
        platform::unique_variant none;
        static_cast<void>(page->SetData(*taskInfo.get(), *settings.get(), *statistics.get(),
                                        *runAs.get(), *none.get(), schedule.get(), next.get(), 0));
        static_cast<void>(page->SetHSMData(*tiered.get()));
    }
    return S_OK;
}

// With a console, the node is selected again, and only if a control is showing. Without one, the
// current data is pushed into the existing control.
HRESULT CODSNodeItem::OnRefresh(IConsole* console) {
    if (console != nullptr) {
        if (m_control) static_cast<void>(console->SelectScopeItem(m_scopeDataItem.ID));
        return S_OK;
    }
    OnRefresh();
    return S_OK;
}

void CODSNodeItem::OnRefresh() { PushData(m_settingsChanged); }

void CODSNodeItem::PushData(bool settingsChanged) {
    // Most updates arrive while the node is not on screen; they end here, and the next OnInitOcx
    // collects the data afresh.
    if (!m_control || m_noView || !m_connection || m_connection->GetImpl() == nullptr) return;
    platform::unique_variant taskInfo, settings, statistics, runAs, tiered;
    if (TaskType() == kIntegrityCheckTask) {
        platform::com_ptr<INewStatePage> page = NewStatePageOf(m_control.get());
        if (!page) return;
        CollectTaskData(false, taskInfo.get(), settings.get(), statistics.get(), runAs.get(),
                        tiered.get());
        SendNewStateData(*page, *taskInfo.get(), *settings.get(), *statistics.get());
        return;
    }
    platform::com_ptr<IUpdStatePage> page = StatePageOf(m_control.get());
    if (!page) return;
    CollectTaskData(false, taskInfo.get(), settings.get(), statistics.get(), runAs.get(),
                    tiered.get());
    platform::unique_bstr schedule(SysAllocString(m_columns[4].c_str()));
    platform::unique_bstr next(SysAllocString(m_columns[5].c_str()));
    platform::unique_variant none;
    static_cast<void>(page->SetData(*taskInfo.get(), *settings.get(), *statistics.get(),
                                    *runAs.get(), *none.get(), schedule.get(), next.get(),
                                    settingsChanged ? 1 : 0));
    if (TaskType() != kQuarantineScanTask) static_cast<void>(page->SetHSMData(*tiered.get()));
}

// Showing stores the console and restarts the statistics polling. Hiding stops the polling, lets
// go of the control and offers to save what was edited in it.
HRESULT CODSNodeItem::OnShow(IConsole* console, LPARAM show) {
    if (show != 0) {
        if (console != nullptr) {
            platform::com_ptr<IConsole2> console2;
            if (SUCCEEDED(console->QueryInterface(IID_IConsole2, console2.put_void()))) {
                // IConsole2 is kept beyond this call: ShowStatusProgress needs it for the status
                // bar, and commands and sheets fall back on it when they get no console.
                m_console = std::move(console2);
            }
            ShowDescriptionBar(console);
        }
        ShowStatusProgress(m_task.RuntimeInfo.CurrentState);
        EnsureRefreshWindow();
        TaskListEntry entry;
        // The task list is asked again because the run may have changed while the node was hidden
        // and the timer was off.
        if (FindTask(entry)) {
            m_refreshWindow->SetTask(RunIdOf(entry.Info), TaskId());
            m_refreshWindow->RequestStatistics();
            if (entry.GetState() == 3) m_refreshWindow->StartTimer();
        }
        return S_OK;
    }
    DestroyRefreshWindow();
    if (m_noView) {
        m_control.reset();
        return S_OK;
    }
    // The member is emptied before saving. SaveControlSettings opens modal dialogs that run a
    // message loop, and an update arriving meanwhile finds no control in PushData and returns at
    // once. The editor pointer taken below keeps the edits reachable.
    platform::com_ptr<IUnknown> control = std::move(m_control);
    platform::com_ptr<IZELKTree> editor = EditorOf(control.get());
    control.reset();
    if (TaskType() != kIntegrityCheckTask)
        static_cast<void>(SaveControlSettings(editor.get(), true));
    return S_OK;
}

// False also when there is no control, no editor interface or the query fails. GetHelpTopic uses
// it to choose the editing topic.
bool CODSNodeItem::IsControlInEditMode() {
    if (TaskType() == kIntegrityCheckTask || !m_control) return false;
    platform::com_ptr<IZELKTree> editor = EditorOf(m_control.get());
    long mode = 0;
    return editor && SUCCEEDED(editor->IsInEditMode(&mode)) && mode != 0;
}

// ---- Saving the editor's settings.

HRESULT CODSNodeItem::SaveControlSettings(IZELKTree* editor, bool ask) {
    // Success codes are S_OK for saved or nothing that could be saved, and 1 for no change or a
    // changed connection. E_ABORT means that the user declined or that the scope is empty. A
    // failed save returns its own error, so callers must not take every success for a completed
    // save.
    if (m_connectionChanged) return 1;
    if (editor == nullptr || Category() == 3) return E_INVALIDARG;
    const GUID taskId = TaskId();
    // Settings are saved under the persistent id, so a task that has only a run has nowhere to put
    // them.
    if (taskId == GUID_NULL) return S_OK;
    CTaskListCache* list = TaskList();
    TaskListEntry entry;
    if (list == nullptr || !list->GetTask(taskId, m_task.RuntimeInfo.RuntimeTaskId, entry)) {
        return E_UNEXPECTED;
    }
    platform::unique_variant edited;
    static_cast<void>(editor->GetSettings(edited.put()));
    // A text stands where the settings could not be loaded, so there is no record to compare or
    // save.
    if (edited->vt == VT_BSTR) return S_OK;
    Settings::OdsSettings record;
    if (!OdsFromVariant(*edited.get(), record)) return E_FAIL;
    const GUID runtimeId = m_task.RuntimeInfo.RuntimeTaskId;
    Settings::OdsSettings cached;
    {
        platform::unique_variant blob;
        HRESULT hr = S_OK;
        // Taken before the reload below, so this is the state the cache held while the user was
        // editing. It is the base for deciding whether anything changed.
        static_cast<void>(list->GetTaskSettings(taskId, runtimeId, &hr, blob.get()));
        static_cast<void>(OdsFromVariant(*blob.get(), cached));
    }
    {
        CWaitDlg wait(m_connection.Connector().get(), kWaitLoadSettings,
                      static_cast<int>(TaskType()), taskId, 0, std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    {
        platform::unique_variant blob;
        HRESULT hr = S_OK;
        Settings::OdsSettings fresh;
        if (list->GetTaskSettings(taskId, runtimeId, &hr, blob.get()) == Loaded &&
            OdsFromVariant(*blob.get(), fresh)) {
            // The fresh general fields go into both copies, so a change made on the general page
            // is neither overwritten by the editor's older value nor mistaken for an edit. If the
            // page raised HeuristicAnalyzerLevel from 1 to 2 while the editor still holds 1, both
            // copies get 2 and compare equal. If the reload fails, both keep what they had.
            CopyGeneralFields(fresh, cached);
            CopyGeneralFields(fresh, record);
        }
    }
    if (record == cached) return 1;
    platform::unique_variant blob;
    if (!OdsToVariant(record, blob.put())) return E_FAIL;
    const std::wstring caption = LoadText(kCaptionText);
    if (ask) {
        const std::wstring question = LoadText(kAskSaveText);
        if (MessageBoxW(GetActiveWindow(), question.c_str(), caption.c_str(),
                        MB_ICONQUESTION | MB_YESNO) != IDYES) {
            return E_ABORT;
        }
    }
    // Checked on the effective scope, so a policy scope counts as well. An empty one is refused
    // after the user has agreed to save, before the cache is touched.
    if (Effective(record.ScanScope).empty()) {
        const std::wstring text = LoadText(kNoScopeText);
        MessageBoxW(GetActiveWindow(), text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
        return E_ABORT;
    }
    // Marking the record as modified puts it in the cache; the wait dialog that follows covers the
    // save. Only afterwards does the state tell whether it succeeded, and no record is needed for
    // that, hence the null output.
    list->SetTaskSettings(taskId, runtimeId, Modified, S_OK, blob.get());
    {
        CWaitDlg wait(m_connection.Connector().get(), kWaitSaveSettings, kScanTask, taskId, 0,
                      std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    HRESULT result = S_OK;
    if (list->GetTaskSettings(taskId, runtimeId, &result, nullptr) == SaveFailed) {
        const std::wstring text =
            LoadText(kSaveFailedText) + L" (" + ErrorText(result, true) + L")";
        MessageBoxW(GetActiveWindow(), text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
        // The editor keeps the edits; the caller learns that nothing was saved.
        return FAILED(result) ? result : E_FAIL;
    }
    return S_OK;
}

// Callback for the control. It is noexcept, so an exception is turned into E_FAIL here and does
// not cross the COM boundary. The user is asked before anything is saved.
HRESULT CODSNodeItem::SaveSettings() noexcept {
    try {
        platform::com_ptr<IZELKTree> editor = EditorOf(m_control.get());
        return SaveControlSettings(editor.get(), true);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CODSNodeItem::AddTemplate(VARIANT varTemplate) noexcept {
    try {
        if (!m_connection || m_connection->GetImpl() == nullptr) return E_UNEXPECTED;
        const HRESULT hr = detail::SaveTemplate(m_connection, kScanTask, varTemplate);
        if (FAILED(hr)) {
            const std::wstring caption = LoadText(kCaptionText);
            const std::wstring text =
                LoadText(kSaveFailedText) + L" (" + ErrorText(hr, true) + L")";
            MessageBoxW(GetActiveWindow(), text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
        }
        // Done whether or not the template was saved: the cached settings lose their loaded state,
        // so they are not taken for current afterwards.
        if (CTaskListCache* list = TaskList(); list != nullptr) {
            list->SetTaskSettings(TaskId(), m_task.RuntimeInfo.RuntimeTaskId, NotLoaded, S_OK,
                                  nullptr);
        }
        return hr;
    } catch (...) {
        return E_FAIL;
    }
}

// ---- Menus and toolbar.

HRESULT CODSNodeItem::AddMenuItems(LPCONTEXTMENUCALLBACK callback, long* insertionAllowed,
                                   DATA_OBJECT_TYPES) {
    if (callback == nullptr || insertionAllowed == nullptr) return E_INVALIDARG;
    return platform::atl::AddSnapInMenuItems(
        GetResourceInstance(), TaskType() == kIntegrityCheckTask ? kIntegrityMenu : kScanMenu,
        callback, insertionAllowed,
        [](void* item, UINT id, LPWSTR text, UINT* flags) {
            // The item travels as a void pointer made from CSnapInItem*, so it must first be cast
            // back to exactly that type. The class has several bases, and a direct cast to
            // CODSNodeItem could give a wrong address.
            static_cast<CODSNodeItem*>(static_cast<CSnapInItem*>(item))
                ->UpdateMenuState(id, text, flags);
        },
        static_cast<CSnapInItem*>(this));
}

// Only ever adds the grayed flag. The checks run from the special cases to the general one, and
// the first that decides returns; what none of them settles goes to the shared state rule at the
// end.
void CODSNodeItem::UpdateMenuState(UINT id, LPWSTR, UINT* flags) {
    if (flags == nullptr) return;
    const auto gray = [flags] { *flags |= MF_GRAYED; };
    if (id >= kCmdLayoutFirst && id <= kCmdLayoutLast) {
        if (TaskType() == kIntegrityCheckTask) {
            gray();
            return;
        }
        platform::com_ptr<IZELKTree> editor = EditorOf(m_control.get());
        long mode = 0;
        // Layouts apply to the editor, so they are grayed while it reports that it is not in edit
        // mode. If there is no editor or it does not answer, the later checks decide.
        if (editor && SUCCEEDED(editor->IsInEditMode(&mode)) && mode == 0) {
            gray();
            return;
        }
    }
    const LONG state = m_task.RuntimeInfo.CurrentState;
    // Category 3 is read only: the commands that change or drive the task are grayed. Statistics
    // stay available except in states 0, 5, 11 and 12, and other commands, such as opening the
    // log, are left enabled.
    if (Category() == 3) {
        const bool command = id == kCmdStart || id == kCmdStop || id == kCmdPause ||
                             id == kCmdResume || id == kCmdDelete || id == kCmdSave;
        const bool noStatistics =
            id == kCmdStatistics && (state == 0 || state == 5 || state == 11 || state == 12);
        if (command || noStatistics) gray();
        return;
    }
    // Schedule and run-as data belong to the persistent task, so a task without that id has
    // neither to show.
    if (TaskId() == GUID_NULL && (id == kCmdSchedule || id == kCmdRunAs)) {
        gray();
        return;
    }
    if (id == kCmdDelete && Category() == 1) {
        gray();
        return;
    }
    if (id == kCmdSave && (m_noView || TaskType() == kIntegrityCheckTask || !m_control)) {
        gray();
        return;
    }
    if (detail::TaskCommandGrayed(id, state, kCmdStatistics)) gray();
}

// Answers whether the button has the one state asked about, not what its state is; UpdateToolbar
// puts the question for the states in turn. Start, stop and pause only ever answer to ENABLED. The
// save button can also be hidden, where there is no editable control.
bool CODSNodeItem::IsToolbarButtonState(UINT id, BYTE query) {
    if (id == kCmdStop || id == kCmdPause || id == kCmdStartOrResume) {
        if (query != ENABLED || Category() == 3) return false;
        return detail::TaskButtonEnabled(id, m_task.RuntimeInfo.CurrentState);
    }
    if (id == kCmdSave) {
        if (query == ENABLED) {
            return !m_noView && m_control && Category() != 3 && TaskType() != kIntegrityCheckTask;
        }
        if (query == HIDDEN) {
            return m_noView || !m_control || TaskType() == kIntegrityCheckTask ||
                   TaskType() == kQuarantineScanTask;
        }
    }
    return false;
}

HRESULT CODSNodeItem::ControlbarNotify(IControlbar* controlbar, IExtendControlbar* extend,
                                       CSnapInToolbarMap* toolbars, MMC_NOTIFY_TYPE event,
                                       LPARAM arg, LPARAM param, CSnapInObjectRootBase* object,
                                       DATA_OBJECT_TYPES type) {
    // The base class goes first, so the button states are set only after it has handled the event.
    // For a select event the high word of arg says whether the node is being selected; on
    // deselection there is nothing to update.
    const HRESULT hr = CBaseNodeItem<CODSNodeItem>::ControlbarNotify(
        controlbar, extend, toolbars, event, arg, param, object, type);
    if (event == MMCN_SELECT && SUCCEEDED(hr) && HIWORD(arg) != 0) UpdateToolbar(toolbars);
    return hr;
}

void CODSNodeItem::UpdateToolbar(CSnapInToolbarMap* toolbars) {
    detail::SetToolbarStates(toolbars, GetToolbarInfo(), [this](UINT id, MMC_BUTTON_STATE state) {
        return IsToolbarButtonState(id, static_cast<BYTE>(state));
    });
}

// ---- Commands.

HRESULT CODSNodeItem::Command(long id, CSnapInObjectRootBase* snapIn, DATA_OBJECT_TYPES) {
    IConsole* console = detail::CommandConsole(snapIn, m_console.get());
    switch (static_cast<UINT>(id)) {
        case kCmdStart:
            return StartTask();
        case kCmdStop:
            return StopTask();
        case kCmdPause:
            return SuspendTask();
        case kCmdResume:
            return ResumeTask();
        case kCmdStartOrResume:
            // State 7 is the one that is resumed; in every other state the shared button starts
            // the task.
            return m_task.RuntimeInfo.CurrentState == 7 ? ResumeTask() : StartTask();
        case kCmdSave: {
            platform::com_ptr<IZELKTree> editor = EditorOf(m_control.get());
            // An explicit save command needs no confirmation, unlike leaving the node or starting
            // the task.
            return SaveControlSettings(editor.get(), false);
        }
        case kCmdDelete:
            return DeleteTask(console);
        case kCmdOpenLog:
            return OpenTaskLog(false);
        case kCmdStatistics:
            return ShowSheet(console, kStatisticsSheet);
        case kCmdSchedule:
            return ShowSheet(console, kScheduleSheet);
        case kCmdRunAs:
            return ShowSheet(console, kRunAsSheet);
        default:
            if (static_cast<UINT>(id) >= kCmdLayoutFirst &&
                static_cast<UINT>(id) <= kCmdLayoutLast) {
                // Maps the contiguous command range to layouts 1 to 4: 32807 gives 1 and 32809
                // gives 3.
                SetEditorLayout(static_cast<int>(id - kCmdLayoutFirst) + 1);
            }
            return S_OK;
    }
}

HRESULT CODSNodeItem::StartTask() {
    // Offers to save first, so that the run uses the scope on screen. The outcome is ignored: a
    // failed save does not hold back the start either.
    if (!m_noView && m_control && TaskType() != kIntegrityCheckTask) {
        platform::com_ptr<IZELKTree> editor = EditorOf(m_control.get());
        // A No to the question still starts the task.
        static_cast<void>(SaveControlSettings(editor.get(), true));
    }
    if (m_connection) m_connection->StartTask(TaskId());
    return S_OK;
}

HRESULT CODSNodeItem::StopTask() {
    // Starting takes the persistent id, but stop, suspend and resume act on a particular run. Its
    // id is read from the task list's entry, not from the node's copy.
    TaskListEntry entry;
    static_cast<void>(FindTask(entry));
    if (m_connection) m_connection->StopTask(entry.Info.RuntimeInfo.RuntimeTaskId);
    return S_OK;
}

HRESULT CODSNodeItem::SuspendTask() {
    TaskListEntry entry;
    static_cast<void>(FindTask(entry));
    if (m_connection) m_connection->SuspendTask(entry.Info.RuntimeInfo.RuntimeTaskId);
    return S_OK;
}

HRESULT CODSNodeItem::ResumeTask() {
    TaskListEntry entry;
    static_cast<void>(FindTask(entry));
    if (m_connection) m_connection->ResumeTask(entry.Info.RuntimeInfo.RuntimeTaskId);
    return S_OK;
}

// Asks for confirmation, and asks again if the task is in a running state: state 3 brings two
// questions, state 5 one. Any answer but Yes leaves the task alone and still returns S_OK.
HRESULT CODSNodeItem::DeleteTask(IConsole* console) {
    if (console == nullptr) console = m_console.get();
    if (console == nullptr || !m_connection) return S_OK;
    const std::wstring caption = LoadText(kCaptionText);
    const std::wstring question = LoadText(kDeleteQuestion);
    int answer = 0;
    static_cast<void>(console->MessageBox(question.c_str(), caption.c_str(),
                                          MB_YESNO | MB_ICONQUESTION, &answer));
    if (answer != IDYES) return S_OK;
    if (RunningState(m_task.RuntimeInfo.CurrentState)) {
        const std::wstring stopFirst = LoadText(kStopFirstQuestion);
        // Reset because the Yes to the first question is still in here; if the second box fails to
        // open, that old answer must not count as consent.
        answer = 0;
        static_cast<void>(console->MessageBox(stopFirst.c_str(), caption.c_str(),
                                              MB_YESNO | MB_ICONQUESTION, &answer));
        if (answer != IDYES) return S_OK;
    }
    m_connection->DeleteTask(TaskId(), m_task.RuntimeInfo.RuntimeTaskId, NotifyWindow());
    return S_OK;
}

// The menu command passes false and opens the log of the current run id, which is null for an idle
// task. The control's link passes true and uses RunId.
HRESULT CODSNodeItem::OpenTaskLog(bool lastRunWhenIdle) {
    detail::HandOverTaskLog(m_connection, TaskId(),
                            lastRunWhenIdle ? RunId() : m_task.RuntimeInfo.RuntimeTaskId);
    return S_OK;
}

void CODSNodeItem::SetEditorLayout(int layout) {
    platform::com_ptr<IZELKTree> editor = EditorOf(m_control.get());
    if (!editor) return;
    static_cast<void>(editor->SetDisplayMode(layout));
    // Remembered in the connection, from which OnInitOcx hands the layout to the next editor it
    // fills. Without an editor neither is changed.
    if (m_connection) m_connection->SetDisplayMode(static_cast<ULONG>(layout));
}

int CODSNodeItem::GetHelpTopic() {
    // Edit mode comes before everything else. After that the topic depends on who asked: the
    // console, or the control through ShowHelp, which lowers m_helpFromConsole for the length of
    // the call.
    if (IsControlInEditMode()) return 11126;
    const GUID& id = TaskId();
    if (m_helpFromConsole) {
        if (id == kCriticalAreasId) return 14164;
        if (id == kQuarantineId) return 12433;
        if (id == kIntegrityId) return 11116;
        return TaskType() == kIntegrityCheckTask ? 93330 : 14175;
    }
    if (TaskType() == kIntegrityCheckTask) return 92584;
    if (id == kQuarantineId) return 82194;
    return 12077;
}

// ---- Sheets.

HRESULT CODSNodeItem::ShowSheet(IConsole* console, int sheetKind) {
    // Creates the sheet, adds this node's pages through the callback and shows it; each step needs
    // the one before. A null console is replaced by the one stored by OnShow, and with neither the
    // call fails.
    if (console == nullptr) console = m_console.get();
    if (console == nullptr) return E_FAIL;
    platform::com_ptr<IPropertySheetProvider> provider;
    if (FAILED(console->QueryInterface(IID_IPropertySheetProvider, provider.put_void())) ||
        !provider) {
        return E_FAIL;
    }
    // One sheet per kind and task: one already open is brought forward, so two copies cannot be
    // edited side by side.
    if (m_connection && m_connection->GetOpenSheetRegistry().ActivateIfOpen(sheetKind, TaskId())) {
        return S_OK;
    }
    HWND mainWindow = nullptr;
    static_cast<void>(console->GetMainWindow(&mainWindow));
    platform::com_ptr<IDataObject> object;
    RETURN_IF_FAILED(GetDataObject(object.put(), CCT_SCOPE));
    std::wstring title;
    DWORD options = 0;
    switch (sheetKind) {
        case kStatisticsSheet:
            title = LoadText(kStatusSheetTitle);
            options = MMC_PSO_NOAPPLYNOW | MMC_PSO_NO_PROPTITLE;
            break;
        case kScheduleSheet:
            title = LoadText(kScheduleSheetTitle);
            options = MMC_PSO_NO_PROPTITLE;
            break;
        case kRunAsSheet:
            title = LoadText(kRunAsSheetTitle);
            // These two cases get a run-as sheet without an Apply button.
            options = TaskId() == kQuarantineId || TaskType() == kIntegrityCheckTask
                          ? MMC_PSO_NOAPPLYNOW | MMC_PSO_NO_PROPTITLE
                          : MMC_PSO_NO_PROPTITLE;
            break;
        default:
            title = m_bstrDisplayName;
            break;
    }
    // The cookie has to be made from the CSnapInItem base, the type by which the snap-in framework
    // recovers an item from it. With several bases, the address of the derived object may differ.
    const auto cookie = reinterpret_cast<MMC_COOKIE>(static_cast<CSnapInItem*>(this));
    RETURN_IF_FAILED(
        provider->CreatePropertySheet(title.c_str(), TRUE, cookie, object.get(), options));
    platform::com_ptr<IPropertySheetCallback> callback;
    if (FAILED(console->QueryInterface(IID_IPropertySheetCallback, callback.put_void())) ||
        !callback) {
        // The console is tried first for the page callback, then the sheet provider itself.
        // Without one no page can be added.
        static_cast<void>(
            provider->QueryInterface(IID_IPropertySheetCallback, callback.put_void()));
    }
    if (!callback) return E_FAIL;
    // A single-topic sheet passes its kind in the IUnknown parameter, marked by CCT_UNINITIALIZED.
    // The value is a small number, not an object, and must not be called or released.
    const HRESULT pages =
        sheetKind == kFullSheet
            ? CreatePropertyPages(callback.get(), 0, nullptr, CCT_SCOPE)
            : CreatePropertyPages(callback.get(), 0,
                                  reinterpret_cast<IUnknown*>(static_cast<INT_PTR>(sheetKind)),
                                  CCT_UNINITIALIZED);
    // Schedule and run-as sheets consist of nothing but those pages, so a failure ends here. The
    // full sheet and the statistics sheet go on to be shown.
    if (FAILED(pages) && (sheetKind == kScheduleSheet || sheetKind == kRunAsSheet)) return pages;
    // The pages are already in the sheet through the callback, so no component is named here.
    const HRESULT added = provider->AddPrimaryPages(nullptr, FALSE, nullptr, FALSE);
    if (FAILED(added)) return added;
    return provider->Show(reinterpret_cast<LONG_PTR>(mainWindow), 0);
}

// Serves two callers: MMC with a scope or result type, for the full set of pages, and ShowSheet
// with the sheet kind hidden in unknown. Other types add nothing and succeed.
HRESULT CODSNodeItem::CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR,
                                          IUnknown* unknown, DATA_OBJECT_TYPES type) {
    if (callback == nullptr) return E_POINTER;
    CTaskListCache* list = TaskList();
    TaskListEntry entry;
    if (list == nullptr || !list->GetTask(TaskId(), m_task.RuntimeInfo.RuntimeTaskId, entry)) {
        return E_FAIL;
    }
    const bool readOnly = Category() == 3;
    // Adds a page with the reason in place of the normal ones and returns S_OK, so that the sheet
    // opens and the user sees the error.
    const auto errorPage = [&](const std::wstring& text) {
        static_cast<void>(AddPage(callback, new CErrorPage(m_connection, text.c_str())));
        return S_OK;
    };
    if (type == CCT_SCOPE || type == CCT_RESULT) {
        // Requests the settings anew and waits, so the pages do not start from an old cached copy.
        // The null run id is the same in the request and in the read below, so both mean the same
        // settings.
        list->SetTaskSettings(TaskId(), GUID_NULL, Requested, S_OK, nullptr);
        {
            CWaitDlg wait(m_connection.Connector().get(), kWaitLoadSettings,
                          static_cast<int>(TaskType()), TaskId(), 0, std::wstring());
            wait.DoModal(GetActiveWindow());
        }
        platform::unique_variant blob;
        HRESULT hr = S_OK;
        if (list->GetTaskSettings(TaskId(), GUID_NULL, &hr, blob.get()) == LoadFailed) {
            return errorPage(detail::LoadFailedText(ErrorText(hr, true)));
        }
        // Tasks of categories 1 and 3 cannot be edited on the general page. For run-as and
        // schedule the read-only flag covers category 3 alone.
        const bool canEdit = Category() != 1 && Category() != 3;
        bool background = false, critical = false, trusted = false, trustedLocked = false;
        bool cloud = false, heuristic = false, heuristicLocked = false, backgroundLocked = false;
        LONG level = 2;
        // Generic because the scan and quarantine records share these field names. The critical
        // areas flag exists only for the scan record and is taken separately. For other task types
        // neither branch runs, and the page gets the defaults above: all flags false, level 2.
        const auto take = [&](const auto& record) {
            background = Effective(record.UseLowPriorityProcess);
            backgroundLocked = record.UseLowPriorityProcess.locked;
            trusted = Effective(record.UseTrustedZoneSettings);
            trustedLocked = record.UseTrustedZoneSettings.locked;
            cloud = Effective(record.UseNubis);
            heuristic = Effective(record.UseHeuristicAnalyzer);
            heuristicLocked = record.UseHeuristicAnalyzer.locked;
            level = Effective(record.HeuristicAnalyzerLevel);
        };
        if (TaskType() == kScanTask) {
            Settings::OdsSettings record;
            if (!OdsFromVariant(*blob.get(), record)) return errorPage(LoadText(kUnpackFailedText));
            take(record);
            critical = Effective(record.ScanCriticalAreasTaskFlag);
        } else if (TaskType() == kQuarantineScanTask) {
            Settings::ScanQuarantineSettings record;
            if (!ReadServiceSettings(*blob.get(), record)) {
                return errorPage(LoadText(kUnpackFailedText));
            }
            take(record);
        }
        RETURN_IF_FAILED(
            AddPage(callback,
                    new CEditTaskPage(false, m_connection, entry.Info, canEdit, background,
                                      critical, trusted, trustedLocked, cloud, heuristic,
                                      static_cast<int>(level), heuristicLocked, backgroundLocked)));
        RETURN_IF_FAILED(AddRunAsPage(callback, entry, readOnly));
        return AddSchedulePages(callback, entry, readOnly);
    }
    if (type != CCT_UNINITIALIZED) return S_OK;
    // Turns the disguised parameter back into the sheet kind ShowSheet put there.
    switch (static_cast<int>(reinterpret_cast<INT_PTR>(unknown))) {
        case kStatisticsSheet:
            return AddStatisticsPage(callback, entry);
        case kScheduleSheet:
            return AddSchedulePages(callback, entry, readOnly);
        case kRunAsSheet:
            return AddRunAsPage(callback, entry, readOnly);
        default:
            return S_OK;
    }
}

HRESULT CODSNodeItem::AddStatisticsPage(LPPROPERTYSHEETCALLBACK callback,
                                        const TaskListEntry& entry) {
    {
        CWaitDlg wait(m_connection.Connector().get(), kWaitStatistics, static_cast<int>(TaskType()),
                      entry.Info.RuntimeInfo.RuntimeTaskId, 0, std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    platform::unique_variant blob;
    HRESULT hr = S_OK;
    static_cast<void>(TaskList()->GetTaskStatistics(TaskId(), entry.Info.RuntimeInfo.RuntimeTaskId,
                                                    blob.get(), &hr));
    OdsTaskStatistics record;
    static_cast<void>(FromVariant(*blob.get(), record));
    auto* page = new CODSStatPage(m_connection, static_cast<int>(TaskType()), TaskId());
    // The result code goes to the page with the record, so a failed read still gives a page and
    // not an error.
    page->SetStatistics(record, hr);
    // Returns before the page is touched again if it could not be added; the task name is set only
    // on a page that is in the sheet.
    RETURN_IF_FAILED(AddPage(callback, page));
    page->SetTaskName(entry.Info.PersistentInfo.Name.c_str());
    return S_OK;
}

HRESULT CODSNodeItem::AddRunAsPage(LPPROPERTYSHEETCALLBACK callback, const TaskListEntry& entry,
                                   bool readOnly) {
    {
        CWaitDlg wait(m_connection.Connector().get(), kWaitRunAs, static_cast<int>(TaskType()),
                      TaskId(), 0, std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    platform::unique_variant blob;
    HRESULT hr = S_OK;
    // Either sign of failure leads to an error page: a false return or a failed code. The blob is
    // unpacked only when both are good.
    if (!TaskList()->GetTaskScheduleOrRunAs(TaskId(), entry.Info.RuntimeInfo.RuntimeTaskId, &hr,
                                            blob.get(), false) ||
        FAILED(hr)) {
        return AddPage(
            callback,
            new CErrorPage(
                m_connection,
                (LoadText(kLoadFailedText) + L" (" + ErrorText(hr, true) + L")").c_str()));
    }
    Settings::TaskRunAsInfo record;
    if (!Settings::TaskRunAsInfoFromVariant(*blob.get(), record)) {
        return AddPage(callback, new CErrorPage(m_connection, LoadText(kUnpackFailedText).c_str()));
    }
    auto* page = new CRunAsPage(m_connection, TaskId(), static_cast<int>(TaskType()));
    page->LoadRunAs(record, readOnly);
    return AddPage(callback, page);
}

HRESULT CODSNodeItem::AddSchedulePages(LPPROPERTYSHEETCALLBACK callback, const TaskListEntry& entry,
                                       bool) {
    return detail::AddSchedulePages(callback, m_connection, entry, kScheduleSheet, &m_cleanPages,
                                    &m_pages);
}

// ---- Callbacks of the controls.

HRESULT CODSNodeItem::SelectNode(long nodeKind) noexcept {
    // The kind travels in wparam and the window finds the node. S_OK is returned even if no window
    // could be reached, as for the two callbacks below.
    Post(WM_SNAPIN_SELECT_NODE, static_cast<WPARAM>(nodeKind));
    return S_OK;
}

HRESULT CODSNodeItem::ActivateNode(long nodeKind) noexcept {
    Post(WM_SNAPIN_ACTIVATE_NODE, static_cast<WPARAM>(nodeKind));
    return S_OK;
}

HRESULT CODSNodeItem::ShowNodeProperties(long nodeKind) noexcept {
    Post(WM_SNAPIN_NODE_PROPERTIES, static_cast<WPARAM>(nodeKind));
    return S_OK;
}

int CODSNodeItem::OpenLog(int) {
    static_cast<void>(OpenTaskLog(true));
    return 0;
}

int CODSNodeItem::ShowProperties(int nodeKind) {
    // The id must be in the transfer slot before the post, since kind 24 stands for whichever task
    // is stored there. A request for kind 8 is passed on as it is; any other number becomes 24 and
    // opens this task's own sheet.
    StoreTaskIdForTransfer();
    Post(WM_SNAPIN_NODE_PROPERTIES,
         nodeKind == static_cast<int>(kTrustedZoneKind) ? kTrustedZoneKind : kThisTaskKind);
    return 0;
}

int CODSNodeItem::Refresh() {
    // Takes the way round through the notification window and the group node, which finds this
    // child again by the stored id and has it rebuild its view.
    StoreTaskIdForTransfer();
    Post(kRefreshViewRequest, kGroupRefreshKind);
    return 0;
}

int CODSNodeItem::ShowHelp(int) {
    // Lowered only around the call, so that GetHelpTopic picks the control's topics: for the
    // quarantine task 82194 instead of 12433. It has to be raised again, or help asked for from
    // the console would get them too.
    m_helpFromConsole = false;
    static_cast<void>(OnContextHelp());
    m_helpFromConsole = true;
    return 0;
}

// This and the three below give the task pad's callbacks the same path as the menu commands, so a
// start from the control also offers to save the editor first. The result is dropped, and the
// control gets 0 in every case.
int CODSNodeItem::StartTask(int) {
    static_cast<void>(StartTask());
    return 0;
}

int CODSNodeItem::StopTask(int) {
    static_cast<void>(StopTask());
    return 0;
}

int CODSNodeItem::SuspendTask(int) {
    static_cast<void>(SuspendTask());
    return 0;
}

int CODSNodeItem::ResumeTask(int) {
    static_cast<void>(ResumeTask());
    return 0;
}

}  // namespace Orvex
