// The NetApp node: the editor it loads and reads back, the commands and sheets of the task, and
// the texts it shows for the task in its group's list.
#include "netapp_node.h"

#include "error_page.h"
#include "export_sheets.h"
#include "import_sheets.h"
#include "main_wnd.h"
#include "netapp_page.h"
#include "ods_stat_page.h"
#include "sheet_pages.h"
#include "snapin_component.h"
#include "stand_in_page.h"
#include "task_columns.h"
#include "task_node_support.h"
#include "wait_dialog.h"

#include "connector/connector.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/record_io.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/variant_helpers.h"
#include "localizer/task_settings_readers.h"
#include "settings/settings_change.h"
#include "settings/task_settings_ser.h"

#include "user/message.h"
#include "user/message_box.h"
#include "user/window.h"

namespace Orvex {

namespace {

// {E1B4B666-F928-4107-AB1F-947F1063A31E}
constexpr GUID kNetAppNodeType = {
    0xE1B4B666, 0xF928, 0x4107, {0xAB, 0x1F, 0x94, 0x7F, 0x10, 0x63, 0xA3, 0x1E}};

// Ids of the texts loaded through LoadText. The caption serves both the error box and the question
// before saving.
constexpr UINT kNameText = 862;
constexpr UINT kCaptionText = 141;
constexpr UINT kSaveFailedText = 166;
constexpr UINT kAskSaveText = 171;
constexpr UINT kStatusSheetTitle = 176;
constexpr UINT kUnpackFailedText = 246;
constexpr UINT kScheduleSheetTitle = 263;
constexpr UINT kTemplatesSheetTitle = 468;
constexpr UINT kManagedByPolicyText = 820;

constexpr UINT kCmdStart = 32773;
constexpr UINT kCmdStop = 32774;
constexpr UINT kCmdStatistics = 32778;
constexpr UINT kCmdPause = 32780;
constexpr UINT kCmdResume = 32781;
constexpr UINT kCmdSchedule = 32782;
// UpdateMenuState greys every id from the first to the last of this pair, and Command has no case
// for them.
constexpr UINT kCmdTreeLayoutFirst = 32807;
constexpr UINT kCmdTreeLayoutLast = 32808;
// These two set display modes 3 and 4 of the editor.
constexpr UINT kCmdListLayout = 32809;
constexpr UINT kCmdListLayoutBeside = 32810;
// Saving has two ids: the toolbar's state is worked out with this one and the menu's with the
// next. Command treats them alike.
constexpr UINT kCmdSaveTask = 32826;
constexpr UINT kCmdSaveTaskMenu = 32827;
constexpr UINT kCmdTemplates = 32832;
constexpr UINT kCmdExport = 32837;
constexpr UINT kCmdImport = 32839;
constexpr UINT kCmdOpenLog = 32843;
constexpr UINT kCmdStartOrResume = 32845;

// The kinds of work handed to CWaitDlg: saving the settings, fetching the statistics and loading
// the typed data that the templates sheet asks for.
constexpr int kWaitSaveSettings = 1;
constexpr int kWaitStatistics = 27;
constexpr int kWaitLoadTypedData = 30;

// Sheet kinds: 0 the settings sheet's pages (registered as 1), and the node's own sheets.
constexpr int kSettingsKind = 0;
constexpr int kSettingsRegistryKind = 1;
constexpr int kStatisticsKind = 2;
constexpr int kScheduleKind = 3;
constexpr int kTemplatesKind = 6;
// A value apart from CCT_SCOPE and CCT_RESULT. It tells CreatePages that the sheet is one of the
// node's own, so that the sheet kind counts.
constexpr DATA_OBJECT_TYPES kOwnSheetType = static_cast<DATA_OBJECT_TYPES>(0xFFFF);

constexpr UINT kRefreshViewRequest = WM_APP + 12;
// The same number as kNetAppView in nas_top_node.cpp, by which the group finds this node for a
// refresh.
constexpr WPARAM kOwnViewKind = 12;
constexpr WPARAM kOwnNodeKind = 32;
constexpr WPARAM kTemplatesNodeKind = 25;
constexpr LPARAM kTemplatesRequest = 233;
// The list layout, the same mode 3 that the command kCmdListLayout sets.
constexpr int kEditorMode = 3;
constexpr int kNodeImage = 23;

using detail::AddPage;
using detail::TextVariant;

// Gives an empty pointer both for no control and for a control without the interface, so callers
// need one test. The result holds its own reference.
platform::com_ptr<IZELKTree> EditorOf(IUnknown* control) {
    platform::com_ptr<IZELKTree> editor;
    if (control != nullptr) {
        static_cast<void>(control->QueryInterface(IID_IZELKTree, editor.put_void()));
    }
    return editor;
}

// Every field but the scan scope and its exclusions, each with its lock.
void CopyNonScopeFields(const Settings::NetAppMonitorSettings& from,
                        Settings::NetAppMonitorSettings& to) {
    // SaveControlSettings uses this to overwrite all but the scope with the stored values, so that
    // saving from the editor can change nothing else. A setting added to the record has to be
    // added here too, or the editor's value for it would be written over the stored one.
    to.UseTrustedZoneSettings = from.UseTrustedZoneSettings;
    to.UseHeuristicAnalyzer = from.UseHeuristicAnalyzer;
    to.HeuristicAnalyzerLevel = from.HeuristicAnalyzerLevel;
    to.CheckFilerStatusPeriod = from.CheckFilerStatusPeriod;
    to.AttemptFilerReconnectThreshold = from.AttemptFilerReconnectThreshold;
    to.ClearFilerCacheWhenAvBasesUpdated = from.ClearFilerCacheWhenAvBasesUpdated;
    to.NetAppConnectAsInfo = from.NetAppConnectAsInfo;
    to.UseNubis = from.UseNubis;
}

// A command can arrive with either kind of snap-in object, and each keeps its console in its own
// member. The casts give null for a null or foreign object, and then the fallback is returned. The
// pointer is borrowed.
IConsole* ConsoleOfSnapIn(CSnapInObjectRootBase* snapIn, IConsole* fallback) {
    if (auto* data = dynamic_cast<SnapInConsoleBase*>(snapIn); data != nullptr) {
        return data->m_spConsole.get();
    }
    if (auto* component = dynamic_cast<ComponentConsoleBase*>(snapIn); component != nullptr) {
        return component->m_spConsole.get();
    }
    return fallback;
}

}  // namespace

bool ReadNetAppMonitorSettingsFromVariant(const VARIANT& blob,
                                          Settings::NetAppMonitorSettings& record) {
    return ReadServiceSettings(blob, record);
}

bool WriteNetAppMonitorSettingsToVariant(const Settings::NetAppMonitorSettings& record,
                                         VARIANT* out) {
    return detail::RecordToBytes(
        record, out,
        [](const Settings::NetAppMonitorSettings& r, basalt::Serialization::IContainer& container) {
            Settings::WriteRecord(r, container, Settings::SettingsForm::kService);
        });
}

bool ParseNetAppStatistics(const VARIANT& blob, NetAppTaskStatistics& record) {
    return FromVariant(blob, record);
}

const GUID* CNetAppTaskNode::m_NODETYPE = &kNetAppNodeType;
const OLECHAR* CNetAppTaskNode::m_SZNODETYPE = L"E1B4B666-F928-4107-AB1F-947F1063A31E";
const OLECHAR* CNetAppTaskNode::m_SZDISPLAY_NAME = L"NetApp";
const CLSID* CNetAppTaskNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

// Makes the two helpers that know this node by a plain pointer: the refresh window and the taskpad
// listener. The listener passes the taskpad's calls to the visitor methods at the end of the file.
CNetAppTaskNode::CNetAppTaskNode()
    : m_refreshWindow(std::make_unique<CRefreshStatWindow>(kTaskType, this)) {
    m_resultDataItem.nImage = 0;
    m_scopeDataItem.cChildren = 0;
    m_scopeDataItem.nImage = kNodeImage;
    m_scopeDataItem.nOpenImage = kNodeImage;
    if (std::wstring name = LoadText(kNameText); !name.empty()) m_bstrDisplayName = name;
    m_nameText = m_bstrDisplayName;
    CComObject<CTaskPadListener>* listener = nullptr;
    if (SUCCEEDED(CComObject<CTaskPadListener>::CreateInstance(&listener))) {
        // The reference is the node's own and is released in the destructor. If the listener can't
        // be made, m_listener stays null.
        listener->AddRef();
        listener->AddVisitor(static_cast<TaskpadVisitorBase*>(this));
        m_listener = listener;
    }
}

CNetAppTaskNode::~CNetAppTaskNode() {
    if (m_listener != nullptr) static_cast<IVLTaskPad*>(m_listener)->Release();
    // The window holds a pointer to this node, so it goes while the node's members still exist.
    m_refreshWindow.reset();
}

void CNetAppTaskNode::SetConnection(ConnectionHolder connection) {
    // Marks an open editor as filled from the earlier connection. SaveControlSettings then writes
    // nothing, which keeps one server's settings from being saved to another, until OnInitOcx
    // loads an editor and clears the mark.
    m_connectionChanged = true;
    m_connection = std::move(connection);
}

// ---- Lookups.

TaskListEntry CNetAppTaskNode::FindTask() const {
    // The task is looked up by type on each call and not kept, so its ids and state are those of
    // the moment.
    return detail::FindTaskOfType(m_connection, kTaskType);
}

bool CNetAppTaskNode::StartOptionsLocked() const {
    const auto predefined = detail::PredefinedTasks(m_connection);
    // When no predefined data is at hand, the start options count as not locked.
    return predefined && predefined->NetAppTaskStartOptions.locked;
}

// Leaves the work to the notify window and returns at once. False means that there was no
// connection or window, or that the message couldn't be queued.
bool CNetAppTaskNode::Post(UINT message, WPARAM wparam, LPARAM lparam) const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return false;
    HWND window = m_connection->GetImpl()->GetNotifyWindow();
    return window != nullptr && PostMessageW(window, message, wparam, lparam) != FALSE;
}

std::wstring CNetAppTaskNode::ErrorText(HRESULT hr) const {
    HWND window = m_connection && m_connection->GetImpl() != nullptr
                      ? m_connection->GetImpl()->GetNotifyWindow()
                      : nullptr;
    return GetErrorMessage(hr, window, std::wstring());
}

void CNetAppTaskNode::ShowError(const std::wstring& text) const {
    const std::wstring caption = LoadText(kCaptionText);
    MessageBoxW(GetActiveWindow(), text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

// OnShow closes the window when the node is hidden, so this has to run before m_refreshWindow is
// used again. The pointer goes by reference because the helper may have to put a window into it.
void CNetAppTaskNode::EnsureRefreshWindow() {
    detail::PrepareRefreshWindow(m_refreshWindow, kTaskType, this, m_connection);
}

// ---- The result view.

HRESULT CNetAppTaskNode::GetResultViewType(LPOLESTR* viewType, long* options) {
    // The result pane holds a control and not MMC's list. That control comes back through
    // OnInitOcx and is kept as m_control.
    return detail::ControlViewType(kZELKTreeViewName, viewType, options);
}

LPOLESTR CNetAppTaskNode::GetColumnText(int column) {
    // The indexes follow the columns that CNASTopNode::OnShow inserts. The pointers lead into the
    // node's own strings and hold until ApplyTaskInfo or ApplyEntry sets them again.
    switch (column) {
        case 1:
            return m_categoryText.data();
        case 2:
            return m_statusText.data();
        case 3:
            return m_startText.data();
        case 4:
            return m_scheduleText.data();
        case 5:
            return m_nextStartText.data();
        default:
            return m_bstrDisplayName.data();
    }
}

HRESULT CNetAppTaskNode::OnExpand(bool expanding, IConsole* console, HSCOPEITEM item) {
    if (!expanding) return S_OK;
    // Kept for later: OnRefresh selects the node by this handle and UpdateFromTaskList rewrites
    // its item with it.
    m_scopeDataItem.ID = item;
    if (console != nullptr) m_console = console;
    return S_OK;
}

detail::TaskPageData CNetAppTaskNode::PageData(bool wait) {
    // With wait set, the refresh window is made ready and passed to the reader; without it the
    // reader gets null and no window is made.
    if (wait) EnsureRefreshWindow();
    const std::wstring computer = m_connection ? m_connection->GetComputerName() : std::wstring();
    detail::TaskPageData data;
    detail::ReadTaskData(
        m_connection, kTaskType, wait ? m_refreshWindow.get() : nullptr,
        [this](HRESULT hr) { return ErrorText(hr); },
        [computer](HRESULT hr) { return GetErrorMessage(hr, nullptr, computer); },
        data.taskInfo.get(), data.settings.get(), data.statistics.get(), data.predefined.get());
    // The schedule and next start come from the node's own texts, so ApplyTaskInfo has to set
    // these before it asks for a refresh.
    data.schedule = m_scheduleText;
    data.nextStart = m_nextStartText;
    return data;
}

// Loads the editor in a fixed order: the window and m_control first, then the task's data, then
// the editor with this node as its provider of templates and selector of nodes, and last the state
// page. The first two are what the callbacks and the refresh work with.
HRESULT CNetAppTaskNode::OnInitOcx(IUnknown* control) {
    if (control == nullptr) return E_INVALIDARG;
    if (!m_connection || m_connection->GetImpl() == nullptr) return E_UNEXPECTED;
    EnsureRefreshWindow();
    m_control = platform::com_ptr<IUnknown>(control);
    // From here on the editor belongs to the present connection, so its settings may be saved
    // again.
    m_connectionChanged = false;
    detail::TaskPageData data = PageData(true);
    // Always the list layout and no drives, whatever the connection last recorded.
    platform::unique_variant drives;
    RETURN_IF_FAILED(detail::InitScopeEditor(m_connection, control, kTaskType, kEditorMode,
                                             *drives.get(), static_cast<ITemplatesProvider*>(this),
                                             static_cast<INodeSelector*>(this), data));
    if (platform::com_ptr<IZELKTree> editor = EditorOf(control); editor) {
        static_cast<void>(editor->SetDisplayMode(kEditorMode));
    }
    platform::com_ptr<IUpdStatePage> page;
    // The state page is optional: a control without it still counts as set up.
    if (SUCCEEDED(control->QueryInterface(IID_IUpdStatePage, page.put_void())) && page) {
        static_cast<void>(page->Init(kTaskType, &m_fullStatFlag, m_listener));
        // The last argument is 0 because this is a first filling. OnRefresh passes 1 when a change
        // of the settings led to it.
        detail::SendToStatePage(control, data, 0);
    }
    return S_OK;
}

HRESULT CNetAppTaskNode::OnShow(IConsole* console, LPARAM show) {
    if (show != 0) {
        if (console != nullptr) m_console = console;
        // The status goes into the description bar only when the editor is there already.
        if (console != nullptr && m_control) {
            platform::com_ptr<IResultData> result;
            if (SUCCEEDED(console->QueryInterface(IID_IResultData, result.put_void())) && result) {
                static_cast<void>(result->SetDescBarText(m_statusText.data()));
            }
        }
        // The last hide closed the window, and the next line follows the pointer without a test.
        EnsureRefreshWindow();
        detail::WatchTask(*m_refreshWindow, FindTask());
        return S_OK;
    }
    detail::CloseRefreshWindow(m_refreshWindow);
    // Taken out of the member before saving. The save can show a question and a wait dialog, and
    // whatever runs meanwhile finds no open editor, while the local pointer keeps the control
    // alive to the end.
    platform::com_ptr<IUnknown> control = std::move(m_control);
    if (platform::com_ptr<IZELKTree> editor = EditorOf(control.get()); editor) {
        // The view goes away whatever the outcome, so a refusal or a failure doesn't change the
        // result.
        static_cast<void>(SaveControlSettings(editor.get(), true));
    }
    return S_OK;
}

HRESULT CNetAppTaskNode::OnRefresh(IConsole* console) {
    if (console != nullptr) {
        // Given a console, an open view is refreshed by selecting the node again. Without a
        // console the call goes on to the version below, which just sends new data to the state
        // page.
        if (m_control) static_cast<void>(console->SelectScopeItem(m_scopeDataItem.ID));
        return S_OK;
    }
    OnRefresh();
    return S_OK;
}

void CNetAppTaskNode::OnRefresh() {
    if (!m_control || !m_connection || m_connection->GetImpl() == nullptr) return;
    platform::com_ptr<IUpdStatePage> page;
    if (FAILED(m_control->QueryInterface(IID_IUpdStatePage, page.put_void())) || !page) return;
    // PageData(false) reads without the refresh window. m_settingsChanged is set just while
    // UpdateFromTaskList applies an entry, so refreshes from elsewhere pass 0.
    detail::SendToStatePage(m_control.get(), PageData(false), m_settingsChanged ? 1 : 0);
}

bool CNetAppTaskNode::IsInEditMode() {
    platform::com_ptr<IZELKTree> editor = EditorOf(m_control.get());
    long mode = 0;
    return editor && SUCCEEDED(editor->IsInEditMode(&mode)) && mode != 0;
}

int CNetAppTaskNode::GetHelpTopic() {
    // Edit mode decides first. Otherwise the topic depends on who asked: ShowHelp clears
    // m_helpFromNode for its own call and so gets 82093.
    if (IsInEditMode()) return 82094;
    return m_helpFromNode ? 82092 : 82093;
}

// ---- Saving the editor's settings.

HRESULT CNetAppTaskNode::SaveControlSettings(IZELKTree* control, bool ask) {
    // The editor still shows the settings of an earlier connection, so there is nothing to save
    // here, and that is no error.
    if (m_connectionChanged) return S_OK;
    if (control == nullptr) return E_INVALIDARG;
    platform::unique_variant edited;
    static_cast<void>(control->GetSettings(edited.put()));
    // A text in place of the settings' bytes is taken as nothing to save.
    if (edited->vt == VT_BSTR) return S_OK;
    Settings::NetAppMonitorSettings record;
    if (!ReadNetAppMonitorSettingsFromVariant(*edited.get(), record)) return E_FAIL;
    if (!m_connection || m_connection->GetImpl() == nullptr) return E_FAIL;
    CTaskListCache& list = m_connection->GetTaskListCache();
    // Looked up once, so that reading, writing and the check of the result all concern the same
    // task.
    const GUID taskId = FindTask().Info.PersistentInfo.PersistentTaskId;
    platform::unique_variant storedBlob;
    HRESULT storedResult = S_OK;
    static_cast<void>(list.GetTaskSettings(taskId, GUID_NULL, &storedResult, storedBlob.get()));
    Settings::NetAppMonitorSettings stored;
    static_cast<void>(ReadNetAppMonitorSettingsFromVariant(*storedBlob.get(), stored));
    // After this the record differs from the stored one in the scope and exclusions at most. If
    // the editor holds a reconnect threshold of 5 and the stored one is 3, the record gets 3, and
    // with the same scope the next line ends the call without a question.
    CopyNonScopeFields(stored, record);
    if (Settings::SettingsEquivalent(stored, record)) return S_OK;
    platform::unique_variant blob;
    // Packed before the question is asked, so the user isn't asked about settings that can't be
    // written.
    if (!WriteNetAppMonitorSettingsToVariant(record, blob.put())) return E_FAIL;
    if (ask) {
        const std::wstring question = LoadText(kAskSaveText);
        const std::wstring caption = LoadText(kCaptionText);
        if (MessageBoxW(GetActiveWindow(), question.c_str(), caption.c_str(),
                        MB_YESNO | MB_ICONQUESTION) != IDYES) {
            // An answer of No leaves the stored settings alone. Callers that need to know can tell
            // this from a failure by the code.
            return E_ABORT;
        }
    }
    // The list takes the new bytes marked as Modified, the dialog below waits for the save, and
    // the list is then asked how it went. Reading the result before the dialog has closed would be
    // too early.
    list.SetTaskSettings(taskId, GUID_NULL, Modified, S_OK, blob.get());
    {
        CWaitDlg wait(m_connection.Connector().get(), kWaitSaveSettings, kTaskType, taskId, 0,
                      std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    HRESULT result = S_OK;
    // No buffer is passed because just the state and the error code are wanted.
    if (list.GetTaskSettings(taskId, GUID_NULL, &result, nullptr) == SaveFailed) {
        ShowError(LoadText(kSaveFailedText) + L" (" + ErrorText(result) + L")");
        // The editor is told that its settings did not reach the service.
        return FAILED(result) ? result : E_FAIL;
    }
    return S_OK;
}

HRESULT CNetAppTaskNode::SaveSettings() noexcept {
    // The editor calls this through an interface. An exception must not cross that border, and
    // leaving a noexcept method would end the process, so it becomes E_FAIL.
    try {
        platform::com_ptr<IZELKTree> editor = EditorOf(m_control.get());
        return SaveControlSettings(editor.get(), true);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CNetAppTaskNode::AddTemplate(VARIANT varTemplate) noexcept {
    try {
        if (!m_connection || m_connection->GetImpl() == nullptr) return E_UNEXPECTED;
        const HRESULT hr = detail::SaveTemplate(m_connection, kTaskType, varTemplate);
        if (FAILED(hr)) ShowError(LoadText(kSaveFailedText) + L" (" + ErrorText(hr) + L")");
        // Marks the cached settings as not loaded and drops their bytes, so that the next reader
        // has to fetch them. This happens after a failed save too.
        m_connection->GetTaskListCache().SetTaskSettings(
            FindTask().Info.PersistentInfo.PersistentTaskId, GUID_NULL, NotLoaded, S_OK, nullptr);
        return hr;
    } catch (...) {
        return E_FAIL;
    }
}

// ---- Texts.

void CNetAppTaskNode::ApplyEntry(const TaskListEntry& entry) {
    // The columns are set first and the name after them. With locked start options a task called
    // "Scan" is shown as "Scan", a space and text 820, in the tree and as the title of the
    // settings sheet.
    ApplyTaskInfo(entry.Info);
    m_nameText = entry.Info.PersistentInfo.Name;
    if (StartOptionsLocked()) m_nameText += L" " + LoadText(kManagedByPolicyText);
    m_bstrDisplayName = m_nameText;
}

void CNetAppTaskNode::ApplyTaskInfo(const TaskInfo& info) {
    if (m_refreshWindow) detail::FollowTaskState(*m_refreshWindow, info);
    const auto predefined = detail::PredefinedTasks(m_connection);
    // The helper gets the address of a member of the local predefined data, so that local has to
    // live through the call. Null tells it that there are none.
    detail::TaskColumns columns =
        detail::TaskColumnTexts(info, predefined ? &predefined->NetAppTaskStartOptions : nullptr);
    m_statusText = std::move(columns.state);
    m_categoryText = detail::TaskCategoryText(static_cast<LONG>(info.PersistentInfo.Category));
    m_startText = std::move(columns.time);
    m_scheduleText = std::move(columns.schedule);
    m_nextStartText = std::move(columns.nextStart);
    // Comes last because the refresh reads the schedule texts set just above; earlier it would
    // send the old ones to the state page.
    OnRefresh();
}

void CNetAppTaskNode::UpdateFromTaskList(IConsole* console, bool settingsChanged) {
    if (!m_connection || console == nullptr) return;
    const TaskListEntry entry = FindTask();
    platform::com_ptr<IConsoleNameSpace> space;
    if (FAILED(console->QueryInterface(IID_IConsoleNameSpace, space.put_void())) || !space) return;
    // The old texts are copied before ApplyEntry replaces them. The comparison below then decides
    // whether MMC has to be told at all.
    const std::wstring name = m_bstrDisplayName;
    const std::wstring status = m_statusText;
    const std::wstring texts = m_startText + L"\n" + m_scheduleText + L"\n" + m_nextStartText;
    // Raised for the one call below, which reaches OnRefresh and there becomes the flag sent to
    // the state page. Left standing, it would mark later refreshes as changes of the settings too.
    m_settingsChanged = settingsChanged;
    ApplyEntry(entry);
    m_settingsChanged = false;
    const bool statusChanged = status != m_statusText;
    if (name != m_bstrDisplayName || statusChanged ||
        texts != m_startText + L"\n" + m_scheduleText + L"\n" + m_nextStartText) {
        // Without a handle the node isn't in the tree and there is no item to rewrite.
        if (m_scopeDataItem.ID != 0) static_cast<void>(space->SetItem(&m_scopeDataItem));
        // With the editor open, ApplyEntry has already sent the state page its new data, so the
        // whole view is redrawn just when no editor is there.
        if (statusChanged && !m_control) static_cast<void>(RefreshConsoleView(console));
    }
}

void CNetAppTaskNode::UpdateDescriptionBar(IConsole* console) {
    // The buttons follow the task's state even when there is no console or editor for the
    // description bar.
    UpdateToolbarButtons();
    if (console == nullptr || !m_control) return;
    platform::com_ptr<IResultData> result;
    if (FAILED(console->QueryInterface(IID_IResultData, result.put_void())) || !result) return;
    static_cast<void>(result->SetDescBarText(m_statusText.data()));
}

// ---- Menu, toolbar and commands.

void CNetAppTaskNode::UpdateMenuState(UINT id, LPWSTR, UINT* flags) {
    if (flags == nullptr) return;
    if (id >= kCmdTreeLayoutFirst && id <= kCmdTreeLayoutLast) {
        *flags |= MF_GRAYED;
        return;
    }
    // The answer depends on the command, the lock, whether an editor is open and the task's state.
    // The lock is passed as a function, so the helper can look it up when it needs it.
    if (detail::EditorTaskCommandGrayed(
            id, [this] { return StartOptionsLocked(); }, static_cast<bool>(m_control),
            FindTask().Info.RuntimeInfo.CurrentState, kCmdSaveTaskMenu, kCmdStatistics)) {
        *flags |= MF_GRAYED;
    }
}

// Answers whether the button has the one state asked about, so it's called once for each state of
// a button and not once for each button.
BOOL CNetAppTaskNode::UpdateToolbarButton(UINT id, BYTE state) {
    return detail::EditorTaskButtonState(
               id, static_cast<MMC_BUTTON_STATE>(state), [this] { return StartOptionsLocked(); },
               static_cast<bool>(m_control), FindTask().GetState(), kCmdSaveTask)
               ? TRUE
               : FALSE;
}

void CNetAppTaskNode::UpdateToolbarButtons() {
    // The cast gives null when there is no component or it is of another kind, and then there are
    // no buttons to set.
    auto* component = dynamic_cast<ComponentConsoleBase*>(m_pComponent);
    if (component == nullptr) return;
    detail::SetToolbarStates(&component->m_toolbarMap, GetToolbarInfo(),
                             [this](UINT id, MMC_BUTTON_STATE state) {
                                 return UpdateToolbarButton(id, static_cast<BYTE>(state)) != FALSE;
                             });
}

HRESULT CNetAppTaskNode::ControlbarNotify(IControlbar* controlbar, IExtendControlbar* extend,
                                          CSnapInToolbarMap* toolbars, MMC_NOTIFY_TYPE event,
                                          LPARAM arg, LPARAM param, CSnapInObjectRootBase* object,
                                          DATA_OBJECT_TYPES type) {
    // The base handles the event first; the states are set afterwards on the toolbars it has dealt
    // with.
    const HRESULT hr = CBaseNodeItem<CNetAppTaskNode>::ControlbarNotify(
        controlbar, extend, toolbars, event, arg, param, object, type);
    // For MMCN_SELECT the high word of arg tells selecting from deselecting. On a deselect the
    // buttons are left alone.
    if (event == MMCN_SELECT && SUCCEEDED(hr) && HIWORD(arg) != 0) {
        detail::SetToolbarStates(
            toolbars, GetToolbarInfo(), [this](UINT id, MMC_BUTTON_STATE state) {
                return UpdateToolbarButton(id, static_cast<BYTE>(state)) != FALSE;
            });
    }
    return hr;
}

HRESULT CNetAppTaskNode::Command(long id, CSnapInObjectRootBase* snapIn, DATA_OBJECT_TYPES) {
    // Sheets opened from a command belong to the console it came from; the remembered one serves
    // if the snap-in object gives none.
    IConsole* console = ConsoleOfSnapIn(snapIn, m_console);
    switch (static_cast<UINT>(id)) {
        case kCmdStart:
            return StartTask();
        case kCmdStartOrResume:
            // State 7 is the one in which the task is resumed; in any other state it's started.
            return FindTask().GetState() == 7 ? ResumeTask() : StartTask();
        case kCmdStop:
            return StopTask();
        case kCmdPause:
            return SuspendTask();
        case kCmdResume:
            return ResumeTask();
        case kCmdSaveTask:
        case kCmdSaveTaskMenu: {
            platform::com_ptr<IZELKTree> editor = EditorOf(m_control.get());
            // The user has just asked to save, so no question follows. Without an editor the call
            // returns E_INVALIDARG, unless the connection has changed.
            return SaveControlSettings(editor.get(), false);
        }
        case kCmdOpenLog:
            return OpenTaskLog();
        case kCmdTemplates:
            return ShowTemplatesSheet(console);
        case kCmdExport:
            return ExportSettings();
        case kCmdImport:
            return ImportSettings();
        case kCmdStatistics:
            return ShowStatisticsSheet(console);
        case kCmdSchedule:
            return ShowScheduleSheet(console);
        case kCmdListLayout:
        case kCmdListLayoutBeside: {
            // The mode is set and recorded with the connection only if an editor is open.
            // OnInitOcx doesn't read the record and begins with mode 3 again.
            const int mode = id == kCmdListLayout ? 3 : 4;
            if (platform::com_ptr<IZELKTree> editor = EditorOf(m_control.get()); editor) {
                static_cast<void>(editor->SetDisplayMode(mode));
                if (m_connection) m_connection->SetDisplayMode(static_cast<ULONG>(mode));
            }
            return S_OK;
        }
        default:
            return S_OK;
    }
}

HRESULT CNetAppTaskNode::StartTask() {
    // An open editor is offered for saving first, so the task can start with what the user sees.
    if (platform::com_ptr<IZELKTree> editor = EditorOf(m_control.get()); editor) {
        // The task starts whatever the answer.
        static_cast<void>(SaveControlSettings(editor.get(), true));
    }
    // Starting names the task by its persistent id, while stopping, pausing and resuming name the
    // run by its runtime id.
    if (m_connection) m_connection->StartTask(FindTask().Info.PersistentInfo.PersistentTaskId);
    return S_OK;
}

HRESULT CNetAppTaskNode::StopTask() {
    if (m_connection) m_connection->StopTask(FindTask().Info.RuntimeInfo.RuntimeTaskId);
    return S_OK;
}

HRESULT CNetAppTaskNode::SuspendTask() {
    if (m_connection) m_connection->SuspendTask(FindTask().Info.RuntimeInfo.RuntimeTaskId);
    return S_OK;
}

HRESULT CNetAppTaskNode::ResumeTask() {
    if (m_connection) m_connection->ResumeTask(FindTask().Info.RuntimeInfo.RuntimeTaskId);
    return S_OK;
}

HRESULT CNetAppTaskNode::OpenTaskLog() {
    detail::HandOverTaskLog(m_connection, FindTask());
    return S_OK;
}

HRESULT CNetAppTaskNode::ExportSettings() {
    platform::com_ptr<IZELKTree> editor = EditorOf(m_control.get());
    // The sheet is given the connection and not the editor, so edits not yet saved would be
    // missing from the export. It opens whatever the answer.
    static_cast<void>(SaveControlSettings(editor.get(), true));
    NetAppExportPropertySheet sheet(m_connection);
    sheet.AddPages();
    sheet.DoModal(GetActiveWindow());
    return S_OK;
}

HRESULT CNetAppTaskNode::ImportSettings() {
    NetAppImportPropertySheet sheet(m_connection);
    sheet.AddPages();
    sheet.DoModal(GetActiveWindow());
    return S_OK;
}

// ---- Sheets.

HRESULT CNetAppTaskNode::ShowSettingsSheet(IConsole* console) {
    return ShowSheet(console, kSettingsKind);
}
HRESULT CNetAppTaskNode::ShowStatisticsSheet(IConsole* console) {
    return ShowSheet(console, kStatisticsKind);
}
HRESULT CNetAppTaskNode::ShowScheduleSheet(IConsole* console) {
    return ShowSheet(console, kScheduleKind);
}
HRESULT CNetAppTaskNode::ShowTemplatesSheet(IConsole* console) {
    return ShowSheet(console, kTemplatesKind);
}

// Opens a sheet or brings forward the one already open. The settings sheet goes by kind 0 here and
// kind 1 in the registry; the other kinds use the same number in both.
HRESULT CNetAppTaskNode::ShowSheet(IConsole* console, int sheetKind) {
    if (console == nullptr) console = m_console;
    if (console == nullptr) return E_FAIL;
    platform::com_ptr<IPropertySheetProvider> provider;
    if (FAILED(console->QueryInterface(IID_IPropertySheetProvider, provider.put_void())) ||
        !provider) {
        return E_FAIL;
    }
    const GUID taskId = FindTask().Info.PersistentInfo.PersistentTaskId;
    const bool settings = sheetKind == kSettingsKind;
    // The templates page stands in for one that is not the task's: it registers without an id.
    const GUID registered = sheetKind == kTemplatesKind ? GUID_NULL : taskId;
    if (m_connection && m_connection->GetOpenSheetRegistry().ActivateIfOpen(
                            settings ? kSettingsRegistryKind : sheetKind, registered)) {
        return S_OK;
    }
    platform::com_ptr<IDataObject> object;
    RETURN_IF_FAILED(GetDataObject(object.put(), CCT_SCOPE));
    std::wstring title = m_bstrDisplayName;
    DWORD options = 0;
    // The settings sheet keeps the node's name and all of MMC's usual parts. The others bring a
    // full title, so MMC is told to add nothing to it, and the statistics and templates sheets
    // have no Apply button.
    switch (sheetKind) {
        case kStatisticsKind:
            title = LoadText(kStatusSheetTitle);
            options = MMC_PSO_NOAPPLYNOW | MMC_PSO_NO_PROPTITLE;
            break;
        case kScheduleKind:
            title = LoadText(kScheduleSheetTitle);
            options = MMC_PSO_NO_PROPTITLE;
            break;
        case kTemplatesKind:
            title = LoadText(kTemplatesSheetTitle);
            options = MMC_PSO_NOAPPLYNOW | MMC_PSO_NO_PROPTITLE;
            break;
        default:
            break;
    }
    // The pages are made in the callback. For the schedule that is CreatePages with kind 3 and the
    // node's own sheet type; the settings sheet asks for the CCT_SCOPE pages, just as MMC would.
    return detail::OpenItemSheet(
        console, *this, object.get(), title, options,
        [this, settings, sheetKind](LPPROPERTYSHEETCALLBACK callback) {
            static_cast<void>(settings ? CreatePages(callback, 0, CCT_SCOPE)
                                       : CreatePages(callback, sheetKind, kOwnSheetType));
        });
}

HRESULT CNetAppTaskNode::CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR,
                                             IUnknown* unknown, DATA_OBJECT_TYPES type) {
    // The pointer parameter carries a small number and is not followed. The number counts only if
    // the type says the sheet is one of the node's own; otherwise the kind is 0.
    const int sheetKind = static_cast<int>(reinterpret_cast<INT_PTR>(unknown));
    static_cast<void>(CreatePages(callback, type == kOwnSheetType ? sheetKind : 0, type));
    return S_OK;
}

// Chooses the pages by type first and by sheet kind second. Where data can't be loaded or
// unpacked, the sheet still opens, with an error page in place of the usual ones.
HRESULT CNetAppTaskNode::CreatePages(LPPROPERTYSHEETCALLBACK callback, int sheetKind,
                                     DATA_OBJECT_TYPES type) {
    if (callback == nullptr) return E_POINTER;
    if (!m_connection || m_connection->GetImpl() == nullptr) return E_UNEXPECTED;
    TaskListEntry entry = FindTask();
    const GUID taskId = entry.Info.PersistentInfo.PersistentTaskId;
    const auto errorPage = [&](const std::wstring& text) {
        return AddPage(callback, new CErrorPage(m_connection, text.c_str()));
    };
    if (type == CCT_SCOPE || type == CCT_RESULT) {
        platform::unique_variant blob;
        std::wstring loadError;
        if (!detail::LoadTaskSettings(m_connection, kTaskType, entry, blob.get(), &loadError)) {
            return errorPage(loadError);
        }
        Settings::NetAppMonitorSettings record;
        if (!ReadNetAppMonitorSettingsFromVariant(*blob.get(), record)) {
            return errorPage(LoadText(kUnpackFailedText));
        }
        auto* page = new CNetAppPropertiesPage(m_connection, &taskId);
        RETURN_IF_FAILED(AddPage(callback, page));
        // Follows AddPage, so a page that couldn't be added is not touched any more.
        page->SetSettings(record);
        // The settings sheet carries the schedule pages as well, registered under its own kind.
        // The schedule sheet adds the same pages under kind 3.
        return AddSchedulePages(callback, entry, kSettingsRegistryKind);
    }
    if (type != kOwnSheetType) return S_OK;
    switch (sheetKind) {
        case kStatisticsKind: {
            {
                // The inner block closes the dialog before the statistics are read. The wait names
                // the run by its runtime id, while the cache is asked by the persistent id.
                CWaitDlg wait(m_connection.Connector().get(), kWaitStatistics,
                              static_cast<int>(entry.Info.PersistentInfo.Type),
                              entry.Info.RuntimeInfo.RuntimeTaskId, 0, std::wstring());
                wait.DoModal(GetActiveWindow());
            }
            platform::unique_variant blob;
            HRESULT hr = S_OK;
            static_cast<void>(m_connection->GetTaskListCache().GetTaskStatistics(taskId, GUID_NULL,
                                                                                 blob.get(), &hr));
            NetAppTaskStatistics statistics;
            // Cleared first, so the page gets an empty record if there is nothing to unpack. The
            // page also receives the error code and can tell the two cases apart.
            statistics.Clear();
            static_cast<void>(ParseNetAppStatistics(*blob.get(), statistics));
            auto* page = new CODSStatPage(m_connection, kTaskType, taskId);
            page->SetTaskName(m_nameText.c_str());
            page->SetStatistics(statistics, hr);
            return AddPage(callback, page);
        }
        case kScheduleKind:
            return AddSchedulePages(callback, entry, kScheduleKind);
        case kTemplatesKind: {
            {
                CWaitDlg wait(m_connection.Connector().get(), kWaitLoadTypedData, kTaskType,
                              GUID_NULL, 0, std::wstring());
                wait.DoModal(GetActiveWindow());
            }
            platform::unique_variant templates;
            // Begins as a failure, so a lookup that sets no result leads to the error page.
            HRESULT hr = E_FAIL;
            m_connection->GetImpl()->GetServiceStateCache().GetTypedData(kTaskType, templates.get(),
                                                                         &hr);
            if (FAILED(hr)) return errorPage(detail::LoadFailedText(ErrorText(hr)));
            return AddPage(callback,
                           new CStandInPage(298, m_connection, nullptr, nullptr, kTemplatesKind));
        }
        default:
            return S_OK;
    }
}

HRESULT CNetAppTaskNode::AddSchedulePages(LPPROPERTYSHEETCALLBACK callback,
                                          const TaskListEntry& entry, int sheetKind) {
    return detail::AddSchedulePages(callback, m_connection, entry, sheetKind, &m_cleanPages,
                                    &m_pages);
}

// ---- Callbacks of the editor and the taskpad.

HRESULT CNetAppTaskNode::SelectNode(long nodeKind) noexcept {
    // Posted and not carried out here: selecting another node hides this view, whose editor is the
    // caller, so its call has to return first. E_FAIL says that the request wasn't queued.
    return Post(WM_SNAPIN_SELECT_NODE, static_cast<WPARAM>(nodeKind)) ? S_OK : E_FAIL;
}

HRESULT CNetAppTaskNode::ActivateNode(long nodeKind) noexcept {
    return Post(WM_SNAPIN_ACTIVATE_NODE, static_cast<WPARAM>(nodeKind)) ? S_OK : E_FAIL;
}

HRESULT CNetAppTaskNode::ShowNodeProperties(long nodeKind) noexcept {
    return Post(WM_SNAPIN_NODE_PROPERTIES, static_cast<WPARAM>(nodeKind)) ? S_OK : E_FAIL;
}

int CNetAppTaskNode::OpenLog(int) {
    static_cast<void>(OpenTaskLog());
    return 0;
}

int CNetAppTaskNode::ShowProperties(int nodeKind) {
    // Translates the taskpad's numbers: 8 is posted as it stands, 21 becomes kind 25 with the
    // extra value 233, and 22 and 23 open the export and import sheets directly. Any other number,
    // such as 5, asks for this node's own properties as kind 32.
    switch (nodeKind) {
        case 8:
            Post(WM_SNAPIN_NODE_PROPERTIES, 8);
            return 0;
        case 21:
            Post(WM_SNAPIN_NODE_PROPERTIES, kTemplatesNodeKind, kTemplatesRequest);
            return 0;
        case 22:
            static_cast<void>(ExportSettings());
            return 0;
        case 23:
            static_cast<void>(ImportSettings());
            return 0;
        default:
            Post(WM_SNAPIN_NODE_PROPERTIES, kOwnNodeKind);
            return 0;
    }
}

int CNetAppTaskNode::Refresh() {
    // Posted, so the refresh runs after the taskpad's call has returned.
    Post(kRefreshViewRequest, kOwnViewKind);
    return 0;
}

int CNetAppTaskNode::ShowHelp(int) {
    // Lowered for this one call, so that GetHelpTopic gives the taskpad's topic unless the editor
    // is in edit mode, and raised again for help asked for in other ways.
    m_helpFromNode = false;
    static_cast<void>(OnContextHelp());
    m_helpFromNode = true;
    return 0;
}

int CNetAppTaskNode::StartTask(int) {
    // Calls the version without a parameter, so a start from the taskpad also offers to save the
    // editor first. The taskpad gets 0 whatever comes of it.
    static_cast<void>(StartTask());
    return 0;
}

int CNetAppTaskNode::StopTask(int) {
    static_cast<void>(StopTask());
    return 0;
}

int CNetAppTaskNode::SuspendTask(int) {
    static_cast<void>(SuspendTask());
    return 0;
}

int CNetAppTaskNode::ResumeTask(int) {
    static_cast<void>(ResumeTask());
    return 0;
}

}  // namespace Orvex
