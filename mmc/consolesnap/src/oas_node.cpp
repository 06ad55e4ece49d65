// The on-access node: the editor it loads and reads back, the commands and sheets of the task,
// and the texts it shows for the task in its group's list.
#include "oas_node.h"

#include "error_page.h"
#include "export_sheets.h"
#include "import_sheets.h"
#include "main_wnd.h"
#include "oas_properties_page.h"
#include "sheet_pages.h"
#include "stand_in_page.h"
#include "task_columns.h"
#include "task_node_support.h"
#include "templates_page.h"
#include "wait_dialog.h"

#include "basalt/util/uuid_text.h"
#include "connector/connector.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_schedule_ser.h"
#include "datastruct/task_statistics_ser.h"
#include "datastruct/variant_helpers.h"
#include "localizer/general_localizer.h"
#include "settings/oas_settings_blob.h"

#include "com/bstr.h"
#include "com/task_memory.h"
#include "controls/property_sheet.h"
#include "user/menu.h"
#include "user/message.h"
#include "user/message_box.h"
#include "user/window.h"

#include <cstring>
#include <cwchar>

namespace Orvex {

namespace {

// {42ED477F-1E94-441d-A32B-C5E9102DED40}
constexpr GUID kOasNodeType = {
    0x42ED477F, 0x1E94, 0x441D, {0xA3, 0x2B, 0xC5, 0xE9, 0x10, 0x2D, 0xED, 0x40}};

// Ids handed to LoadText. The failure messages are put together from several of them, such as lead
// text, reason label, error text and full stop, so a reworded text has to keep fitting its
// neighbours.
constexpr UINT kNameText = 109;
constexpr UINT kCaptionText = 141;
constexpr UINT kLoadFailedText = 165;
constexpr UINT kSaveFailedText = 166;
constexpr UINT kAskSaveText = 171;
constexpr UINT kStatusSheetTitle = 176;
constexpr UINT kNoDataText = 231;
constexpr UINT kUnpackFailedText = 246;
constexpr UINT kScheduleSheetTitle = 263;
constexpr UINT kReasonText = 423;
constexpr UINT kNoScopeText = 438;
constexpr UINT kTemplatesSheetTitle = 468;
constexpr UINT kManagedByPolicyText = 820;
constexpr UINT kFullStopText = 906;

// Ids shared by Command, UpdateMenuState and UpdateToolbarButton. The layout ids must stay a
// gapless run, because Command turns them into a layout number by subtraction.
constexpr UINT kCmdStart = 32773;
constexpr UINT kCmdStop = 32774;
constexpr UINT kCmdStatus = 32778;
constexpr UINT kCmdPause = 32780;
constexpr UINT kCmdResume = 32781;
constexpr UINT kCmdSchedule = 32782;
constexpr UINT kCmdLayoutFirst = 32807;
constexpr UINT kCmdLayoutLast = 32810;
constexpr UINT kCmdSaveTask = 32826;
constexpr UINT kCmdSaveTaskMenu = 32827;
constexpr UINT kCmdTemplates = 32832;
constexpr UINT kCmdExport = 32837;
constexpr UINT kCmdImport = 32839;
constexpr UINT kCmdOpenLog = 32843;
constexpr UINT kCmdStartOrResume = 32845;

// The wait dialog's kinds.
constexpr int kWaitLoadSettings = 0;
constexpr int kWaitSaveSettings = 1;
constexpr int kWaitStatistics = 27;

// Sheet kinds; the one-kind sheets' page kinds are the same numbers.
constexpr int kOwnSheet = 1;
// These kinds also pass through ShowSheet into CreatePages as the page kind, so one number has to
// select the title, the options and the pages of the same sheet.
constexpr int kStatisticsKind = 2;
constexpr int kScheduleKind = 3;
constexpr int kTemplatesKind = 6;

// Requests of the hidden notification window.
constexpr UINT kRefreshViewRequest = WM_APP + 12;
constexpr UINT kSelectNodeRequest = WM_SNAPIN_SELECT_NODE;
constexpr UINT kActivateNodeRequest = WM_SNAPIN_ACTIVATE_NODE;
constexpr UINT kShowPropertiesRequest = WM_SNAPIN_NODE_PROPERTIES;
constexpr WPARAM kOwnViewKind = 10;

// The statistics failure that counts even for a task that never ran.
constexpr HRESULT kInterfaceCode9 = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 9);

using detail::AddPage;
using detail::RunIdOf;
using detail::TextVariant;

// Answers with an empty pointer both for a null control and for one that does not offer the editor
// interface. Callers test the pointer, which is why the result of the query is dropped.
platform::com_ptr<IZELKTree> EditorOf(IUnknown* control) {
    platform::com_ptr<IZELKTree> editor;
    if (control != nullptr) {
        static_cast<void>(control->QueryInterface(IID_IZELKTree, editor.put_void()));
    }
    return editor;
}

// The five fields the properties page edits, each whole.
void CopyPageFields(const Settings::OasSettings& from, Settings::OasSettings& to) {
    to.ScanByAccessType = from.ScanByAccessType;
    to.UseTrustedZoneSettings = from.UseTrustedZoneSettings;
    to.UseHeuristicAnalyzer = from.UseHeuristicAnalyzer;
    to.HeuristicAnalyzerLevel = from.HeuristicAnalyzerLevel;
    to.UseNubis = from.UseNubis;
}

// Whether the two records hold the same values, policy values and lock flags everywhere.
bool SameForm(const Settings::OasSettings& a, const Settings::OasSettings& b) {
    // Both records go through the serializer and are compared as bytes, so a new field takes part
    // as soon as the serializer writes it. A failed conversion counts as different, which lets a
    // save go ahead rather than be skipped.
    platform::unique_variant first;
    platform::unique_variant second;
    if (!Settings::OasSettingsToVariant(a, first.put()) ||
        !Settings::OasSettingsToVariant(b, second.put())) {
        return false;
    }
    std::vector<char> x;
    std::vector<char> y;
    return VariantToBinary(*first.get(), x) && VariantToBinary(*second.get(), y) && x == y;
}

}  // namespace

// Falls back to the help folder when the module's folder comes back empty. A standard exception
// ends in a null pointer, so callers have to test the result before they look up texts.
std::unique_ptr<CGeneralLocalizer> detail::TaskTexts() {
    try {
        std::wstring folder = GetModuleFolder(L"listpane.dll");
        if (folder.empty()) folder = GetHelpFolder();
        return std::make_unique<CGeneralLocalizer>(folder.c_str(), 4096);
    } catch (const std::exception&) {
        return nullptr;
    }
}

const GUID* COASNode::m_NODETYPE = &kOasNodeType;
// Spells the same GUID as kOasNodeType, without braces. The two forms have to be changed together.
const OLECHAR* COASNode::m_SZNODETYPE = L"42ED477F-1E94-441d-A32B-C5E9102DED40";
const OLECHAR* COASNode::m_SZDISPLAY_NAME = L"OAS";
const CLSID* COASNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

COASNode::COASNode() : m_refreshWindow(std::make_unique<CRefreshStatWindow>(kTaskType, this)) {
    m_resultDataItem.nImage = 0;
    m_scopeDataItem.cChildren = 1;
    m_scopeDataItem.nImage = 10;
    m_scopeDataItem.nOpenImage = 10;
    std::wstring name = LoadText(kNameText);
    if (!name.empty()) {
        // The display name is copied from the loaded text before the text is moved into
        // m_nodeName; the other way round it would be read after the move.
        m_bstrDisplayName = name;
        m_nodeName = std::move(name);
    } else {
        m_nodeName = m_SZDISPLAY_NAME;
    }
    // Holds until UpdateFromEntry puts the task's own name here. m_nodeName stays unchanged and
    // remains the fallback for a task without a name.
    m_taskName = m_nodeName;
    // The node keeps this reference for its whole life: OnInitOcx hands the listener to the state
    // page, and the destructor releases it.
    m_listener = MakeOwnTaskPadListener(static_cast<TaskpadVisitorBase*>(this));
}

COASNode::~COASNode() {
    if (m_listener != nullptr) static_cast<IVLTaskPad*>(m_listener)->Release();
    // The window was given a pointer to this node, so it is destroyed here, while the node's other
    // members still exist.
    m_refreshWindow.reset();
}

// ---- Lookups.

CTaskListCache* COASNode::TaskList() const {
    // The pointer is borrowed from the connection's implementation, so it must not be freed or
    // kept beyond the connection. A result that is not null also proves that m_connection and
    // GetImpl() can be used, which CollectTaskData relies on.
    if (!m_connection || m_connection->GetImpl() == nullptr) return nullptr;
    return &m_connection->GetImpl()->GetTaskListCache();
}

TaskListEntry COASNode::FindTask() const {
    // Without a task list the entry stays default constructed. Callers get no sign of that and go
    // on with the ids such an entry holds.
    TaskListEntry entry;
    if (CTaskListCache* list = TaskList(); list != nullptr) {
        static_cast<void>(list->FindTaskByType(kTaskType, entry));
    }
    return entry;
}

std::optional<Settings::PredefinedTasksSettings> COASNode::PredefinedSettings() const {
    // No connection and data that does not unpack both give an empty optional, so callers cannot
    // tell the two apart.
    if (!m_connection || m_connection->GetImpl() == nullptr) return std::nullopt;
    platform::unique_variant data;
    m_connection->GetImpl()->GetServiceStateCache().GetAppSettingsData(8, data.get());
    Settings::PredefinedTasksSettings settings;
    if (!Settings::ReadPredefinedTasksSettingsFromVariant(*data.get(), settings)) {
        return std::nullopt;
    }
    return settings;
}

bool COASNode::StartLockedByPolicy() const {
    const auto settings = PredefinedSettings();
    // Settings that cannot be read count as not locked, so the task commands are not held back by
    // a missing answer.
    return settings && settings->OasTaskStartOptions.locked;
}

HWND COASNode::NotifyWindow() const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return nullptr;
    return m_connection->GetImpl()->GetNotifyWindow();
}

bool COASNode::Post(UINT message, WPARAM wparam) const {
    // The message is posted, not sent: the caller returns before the request is handled. True
    // means only that the message was queued.
    HWND window = NotifyWindow();
    return window != nullptr && PostMessageW(window, message, wparam, 0) != FALSE;
}

std::wstring COASNode::ErrorText(HRESULT hr) const {
    const std::wstring computer = m_connection ? m_connection->GetComputerName() : std::wstring();
    return GetErrorMessage(hr, NotifyWindow(), computer);
}

void COASNode::ShowError(HWND owner, const std::wstring& text) const {
    const std::wstring caption = LoadText(kCaptionText);
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

void COASNode::EnsureRefreshWindow() {
    // May be called repeatedly. OnShow closes the window when the view is left, so the object and
    // its window handle are checked separately and made again when gone; the connection is set on
    // every call.
    if (!m_refreshWindow) m_refreshWindow = std::make_unique<CRefreshStatWindow>(kTaskType, this);
    if (m_refreshWindow->m_hWnd == nullptr) m_refreshWindow->CreateHidden();
    m_refreshWindow->SetConnection(m_connection);
}

// ---- The result view.

HRESULT COASNode::GetResultViewType(LPOLESTR* viewType, long* options) {
    return detail::ControlViewType(kZELKTreeViewName, viewType, options);
}

LPOLESTR COASNode::GetColumnText(int column) {
    // The pointers lead into the node's own strings and hold only until the next UpdateStatusTexts
    // or UpdateFromEntry replaces them. Column 0 and unknown columns show the display name.
    switch (column) {
        case 1:
            return m_stateText.data();
        case 2:
            return m_timeText.data();
        case 3:
            return m_scheduleText.data();
        case 4:
            return m_nextStartText.data();
        default:
            return m_bstrDisplayName.data();
    }
}

HRESULT COASNode::OnExpand(bool expanding, IConsole* console, HSCOPEITEM item) {
    if (!expanding) return S_OK;
    // The console's id for this node is learned here. UpdateScopeItem needs it to redraw the item
    // and OnRefresh to select it.
    m_scopeDataItem.ID = item;
    if (console != nullptr) m_console = console;
    return S_OK;
}

void COASNode::CollectTaskData(bool fetch, VARIANT* taskInfo, VARIANT* settings,
                               VARIANT* statistics, VARIANT* predefined) {
    // With fetch set, a wait dialog and a statistics request come before the reads; without it the
    // method only reads the caches, which suits the frequent calls from OnRefresh. The task info
    // is written before the list is checked, so it is filled even when the other three outputs
    // stay untouched.
    const TaskListEntry entry = FindTask();
    const GUID taskId = entry.Info.PersistentInfo.PersistentTaskId;
    static_cast<void>(TaskInfoSerializer::ToVariant(entry.Info, taskInfo));
    CTaskListCache* list = TaskList();
    if (list == nullptr) return;
    if (fetch) {
        // The modal dialog has to end before the settings are read from the cache below.
        CWaitDlg wait(m_connection.Connector().get(), kWaitLoadSettings, kTaskType, taskId, 0,
                      std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    HRESULT settingsResult = S_OK;
    // A failed load puts a message string where the settings record would be. SaveControlSettings
    // recognises a string read back from the editor and leaves the task alone.
    if (list->GetTaskSettings(taskId, GUID_NULL, &settingsResult, settings) == LoadFailed) {
        // The assignment below copies over the raw VARIANT without freeing what it held, so it is
        // cleared first.
        static_cast<void>(VariantClear(settings));
        *settings = TextVariant(LoadText(kLoadFailedText) + L" " + LoadText(kReasonText) + L" " +
                                ErrorText(settingsResult) + LoadText(kFullStopText))
                        .release();
    }
    if (fetch) {
        EnsureRefreshWindow();
        m_refreshWindow->RequestStatistics();
    }
    HRESULT statisticsResult = S_OK;
    static_cast<void>(list->GetTaskStatistics(taskId, GUID_NULL, statistics, &statisticsResult));
    const bool neverRan = RunIdOf(entry.Info) == GUID_NULL;
    // For a task that never ran, missing statistics are normal and the variant is left as it is.
    // With a null run id, E_FAIL gives !(true && true), so no message; kInterfaceCode9 gives
    // !(true && false), so the message is shown. Once there is a run id, every failure is shown.
    if (FAILED(statisticsResult) && !(neverRan && statisticsResult != kInterfaceCode9)) {
        const std::wstring computer = m_connection->GetComputerName();
        static_cast<void>(VariantClear(statistics));
        *statistics = TextVariant(LoadText(kNoDataText) + L" " + LoadText(kReasonText) + L" " +
                                  GetErrorMessage(statisticsResult, nullptr, computer) +
                                  LoadText(kFullStopText))
                          .release();
    }
    m_connection->GetImpl()->GetServiceStateCache().GetAppSettingsData(8, predefined);
}

HRESULT COASNode::OnInitOcx(IUnknown* control) {
    if (control == nullptr) return E_INVALIDARG;
    if (!m_connection || m_connection->GetImpl() == nullptr) return E_UNEXPECTED;
    EnsureRefreshWindow();
    m_control = platform::com_ptr<IUnknown>(control);
    // Every new control starts with saving enabled, whatever the previous one left behind.
    m_savingSuppressed = false;
    detail::TaskPageData data;
    CollectTaskData(true, data.taskInfo.get(), data.settings.get(), data.statistics.get(),
                    data.predefined.get());
    // CollectTaskData does not deliver these two texts. They come from the last UpdateStatusTexts,
    // so they are as fresh as that call.
    data.schedule = m_scheduleText;
    data.nextStart = m_nextStartText;
    platform::unique_variant drives;
    m_connection->GetImpl()->GetServiceStateCache().GetConnectionTaskData(drives.get());
    // The display mode comes from the connection, where SetEditorLayout stores it, so a layout
    // chosen earlier is used again for a new control. If the editor cannot be set up, the state
    // page below is not connected either.
    RETURN_IF_FAILED(detail::InitScopeEditor(m_connection, control, kTaskType,
                                             static_cast<long>(m_connection->DisplayMode()),
                                             *drives.get(), static_cast<ITemplatesProvider*>(this),
                                             static_cast<INodeSelector*>(this), data));
    // The editor's overview is the task's state page too.
    platform::com_ptr<IUpdStatePage> page;
    if (SUCCEEDED(control->QueryInterface(IID_IUpdStatePage, page.put_void())) && page) {
        // The page receives the address of m_fullStatFlag and the node's listener, so both have to
        // stay valid while the page uses them.
        static_cast<void>(page->Init(kTaskType, &m_fullStatFlag, m_listener));
        detail::SendToStatePage(control, data, 0);
    }
    return S_OK;
}

HRESULT COASNode::OnShow(IConsole* console, LPARAM show) {
    if (show != 0) {
        if (console != nullptr) m_console = console;
        ShowDescriptionText(console);
        EnsureRefreshWindow();
        const TaskListEntry entry = FindTask();
        // Watching starts only after the refresh window exists, which is why EnsureRefreshWindow
        // comes first.
        detail::WatchTask(*m_refreshWindow, entry);
        return S_OK;
    }
    detail::CloseRefreshWindow(m_refreshWindow);
    // The control is moved out of the member before the save. The question and the wait dialog run
    // message loops, and calls that arrive meanwhile then find no control, while the local pointer
    // keeps it alive until the save is done.
    platform::com_ptr<IUnknown> control = std::move(m_control);
    if (platform::com_ptr<IZELKTree> editor = EditorOf(control.get()); editor) {
        // The result is dropped because the view is being left in either case: after a No, or with
        // an empty scope, the edits go with the control.
        static_cast<void>(SaveControlSettings(editor.get(), true));
    }
    return S_OK;
}

HRESULT COASNode::OnRefresh(IConsole* console) {
    if (console != nullptr) {
        // With a console the refresh goes through selecting the node again, and only while its
        // view is up. Without one, the overload below updates the state page alone.
        if (m_control) static_cast<void>(console->SelectScopeItem(m_scopeDataItem.ID));
        return S_OK;
    }
    OnRefresh();
    return S_OK;
}

void COASNode::OnRefresh() {
    if (!m_control || !m_connection || m_connection->GetImpl() == nullptr) return;
    platform::com_ptr<IUpdStatePage> page;
    // The editor is left alone here; it got its data in OnInitOcx. Only a control that is a state
    // page without being an editor is updated from the caches.
    if (EditorOf(m_control.get())) return;
    if (FAILED(m_control->QueryInterface(IID_IUpdStatePage, page.put_void())) || !page) return;
    detail::TaskPageData data;
    // No fetching here: this runs at the end of each UpdateStatusTexts, where a modal wait dialog
    // would be out of place.
    CollectTaskData(false, data.taskInfo.get(), data.settings.get(), data.statistics.get(),
                    data.predefined.get());
    data.schedule = m_scheduleText;
    data.nextStart = m_nextStartText;
    // The last argument is 1 only while UpdateScopeItem runs with its flag set, since it raises
    // m_settingsChanged just for that call.
    detail::SendToStatePage(m_control.get(), data, m_settingsChanged ? 1 : 0);
}

bool COASNode::IsInEditMode() {
    platform::com_ptr<IZELKTree> editor = EditorOf(m_control.get());
    long mode = 0;
    // No control, no editor and a failed query all count as not editing.
    return editor && SUCCEEDED(editor->IsInEditMode(&mode)) && mode != 0;
}

int COASNode::GetHelpTopic() {
    // Edit mode wins over the origin of the request. Otherwise the flag that ShowHelp raises
    // around its call chooses between the two remaining topics.
    if (IsInEditMode()) return 11089;
    return m_helpFromTaskpad ? 12070 : 12071;
}

// ---- Saving the editor's settings.

HRESULT COASNode::SaveControlSettings(IZELKTree* control, bool ask) {
    // Reads the editor back, merges in the page's fields, compares with the cache, asks if told
    // to, and then saves through the cache. S_OK also covers having nothing to save and a failed
    // save that was already shown to the user; E_ABORT means a No or an empty scope.
    if (control == nullptr) return E_INVALIDARG;
    if (m_savingSuppressed) return S_OK;
    platform::unique_variant edited;
    static_cast<void>(control->GetSettings(edited.put()));
    // A string is the message CollectTaskData supplied in place of a record that failed to load,
    // so there is nothing to save.
    if (edited->vt == VT_BSTR) return S_OK;
    Settings::OasSettings record;
    if (!Settings::VariantToOasSettings(*edited.get(), record)) return E_FAIL;
    CTaskListCache* list = TaskList();
    if (list == nullptr) return E_FAIL;
    const TaskListEntry entry = FindTask();
    const GUID taskId = entry.Info.PersistentInfo.PersistentTaskId;
    platform::unique_variant cachedBlob;
    HRESULT cachedResult = S_OK;
    static_cast<void>(list->GetTaskSettings(taskId, GUID_NULL, &cachedResult, cachedBlob.get()));
    Settings::OasSettings cached;
    // The page's fields come from the service's copy; when that copy is not there (a template
    // was added, or the load failed), the editor's own values of them are kept.
    const bool cacheRead = Settings::VariantToOasSettings(*cachedBlob.get(), cached);
    if (cacheRead) {
        CopyPageFields(cached, record);
        // After the merge, only edits made in the editor can differ, so an unchanged task is left
        // without a question or a write. When the cache could not be read there is nothing to
        // compare with, and the save goes on.
        if (SameForm(cached, record)) return S_OK;
    }
    platform::unique_variant blob;
    if (!Settings::OasSettingsToVariant(record, blob.put())) return E_FAIL;
    const std::wstring caption = LoadText(kCaptionText);
    // The save commands pass false, since the user has just asked for the save. Leaving the view,
    // starting the task and exporting pass true.
    if (ask) {
        const std::wstring question = LoadText(kAskSaveText);
        if (MessageBoxW(GetActiveWindow(), question.c_str(), caption.c_str(),
                        MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return E_ABORT;
        }
    }
    // The scope in force is the one checked. A locked scope with one policy entry and an empty
    // local value passes; a locked scope with an empty policy value is refused even if the local
    // value has entries.
    const auto& scope =
        record.ScanScope.locked ? record.ScanScope.policyValue : record.ScanScope.value;
    if (scope.empty()) {
        const std::wstring text = LoadText(kNoScopeText);
        MessageBoxW(GetActiveWindow(), text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
        return E_ABORT;
    }
    // The new blob is put into the cache marked Modified before the wait dialog runs, and the
    // outcome is read only after the dialog has closed. The three steps depend on this order.
    list->SetTaskSettings(taskId, GUID_NULL, Modified, S_OK, blob.get());
    {
        CWaitDlg wait(m_connection.Connector().get(), kWaitSaveSettings, kTaskType, taskId, 0,
                      std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    HRESULT result = S_OK;
    // Only the state and the error code are wanted here, so no variant is passed for the settings.
    if (list->GetTaskSettings(taskId, GUID_NULL, &result, nullptr) == SaveFailed) {
        ShowError(GetActiveWindow(), LoadText(kSaveFailedText) + L" (" +
                                         GetErrorMessage(result, NotifyWindow(), std::wstring()) +
                                         L")");
    }
    return S_OK;
}

HRESULT COASNode::SaveSettings() noexcept {
    // Called through a COM interface, so no exception may leave the method. Without an editor the
    // pointer is empty and SaveControlSettings answers E_INVALIDARG.
    try {
        platform::com_ptr<IZELKTree> editor = EditorOf(m_control.get());
        return SaveControlSettings(editor.get(), true);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT COASNode::AddTemplate(VARIANT varTemplate) noexcept {
    try {
        if (!m_connection || m_connection->GetImpl() == nullptr) return E_UNEXPECTED;
        const HRESULT hr = detail::SaveTemplate(m_connection, kTaskType, varTemplate);
        if (FAILED(hr)) {
            ShowError(GetActiveWindow(), LoadText(kSaveFailedText) + L" (" + ErrorText(hr) + L")");
        }
        const TaskListEntry entry = FindTask();
        if (CTaskListCache* list = TaskList(); list != nullptr) {
            // Marks the cached settings as not loaded, whether or not the template was saved.
            // Until they are loaded again, SaveControlSettings has no cached copy to merge from
            // and keeps the editor's own values.
            list->SetTaskSettings(entry.Info.PersistentInfo.PersistentTaskId, GUID_NULL, NotLoaded,
                                  S_OK, nullptr);
        }
        return hr;
    } catch (...) {
        return E_FAIL;
    }
}

// ---- Names and texts.

void COASNode::UpdateFromEntry(const TaskListEntry& entry) {
    // Refreshes the column texts first, then builds the name afresh from the entry. Because the
    // name is replaced before the policy text is added, repeated calls do not pile up that suffix.
    UpdateStatusTexts(entry.Info);
    m_taskName = TaskListEntry::GetName(entry);
    if (m_taskName.empty()) m_taskName = m_nodeName;
    if (StartLockedByPolicy()) m_taskName += L" " + LoadText(kManagedByPolicyText);
    m_bstrDisplayName = m_taskName;
}

void COASNode::UpdateScopeItem(IConsole* console, bool flag) {
    if (!m_connection || console == nullptr) return;
    const TaskListEntry entry = FindTask();
    platform::com_ptr<IConsoleNameSpace> space;
    if (FAILED(console->QueryInterface(IID_IConsoleNameSpace, space.put_void())) || !space) return;
    // The shown texts are copied before the update, so that the console is bothered only when
    // something visible has changed.
    const std::wstring name = m_bstrDisplayName;
    const std::wstring state = m_stateText;
    // The line breaks keep the columns apart in the comparison: a text "5" moving from the time to
    // the schedule column changes "5\n\n" into "\n5\n", while plain joining would give "5" both
    // times.
    const std::wstring texts = m_timeText + L"\n" + m_scheduleText + L"\n" + m_nextStartText;
    // Raised only around UpdateFromEntry, which reaches OnRefresh through UpdateStatusTexts; there
    // the flag is passed on to the state page.
    m_settingsChanged = flag;
    UpdateFromEntry(entry);
    m_settingsChanged = false;
    const bool stateChanged = state != m_stateText;
    if (name != m_bstrDisplayName || stateChanged ||
        texts != m_timeText + L"\n" + m_scheduleText + L"\n" + m_nextStartText) {
        // An id of 0 means the console's item is not known yet, so there is nothing to redraw.
        if (m_scopeDataItem.ID != 0) static_cast<void>(space->SetItem(&m_scopeDataItem));
        // A changed state also refreshes the console's view, but not while this node's own control
        // is open.
        if (stateChanged && !m_control) static_cast<void>(RefreshConsoleView(console));
    }
}

std::wstring COASNode::GetDescriptionText() const {
    // Gives "name: state", or the name alone while no state text has been set, so that no loose
    // colon appears.
    if (m_stateText.empty()) return m_taskName;
    return m_taskName + L": " + m_stateText;
}

void COASNode::ShowDescriptionText(IConsole* console) {
    if (console == nullptr) return;
    // The texts are brought up to date even when no control is open; only the description bar
    // below needs one.
    UpdateStatusTexts(FindTask().Info);
    if (!m_control) return;
    platform::com_ptr<IResultData> result;
    if (FAILED(console->QueryInterface(IID_IResultData, result.put_void())) || !result) return;
    // SetDescBarText takes a writable string pointer, so a local copy is passed instead of a
    // constant text.
    std::wstring text = GetDescriptionText();
    static_cast<void>(result->SetDescBarText(text.data()));
}

void COASNode::UpdateStatusTexts(const TaskInfo& info) {
    if (m_refreshWindow) detail::FollowTaskState(*m_refreshWindow, info);
    const auto predefined = PredefinedSettings();
    // The options pointer leads into the local predefined object, which therefore has to live
    // through this call. A null pointer tells the helper that the settings could not be read.
    detail::TaskColumns columns =
        detail::TaskColumnTexts(info, predefined ? &predefined->OasTaskStartOptions : nullptr);
    m_stateText = std::move(columns.state);
    m_timeText = std::move(columns.time);
    m_scheduleText = std::move(columns.schedule);
    m_nextStartText = std::move(columns.nextStart);
    // Has to come last, since OnRefresh passes the schedule and next start texts on to the state
    // page. It reads the caches without calling back here, so the two methods do not loop.
    OnRefresh();
}

// ---- Menu, toolbar and commands.

void COASNode::UpdateMenuState(UINT id, LPWSTR, UINT* flags) {
    if (flags == nullptr) return;
    if (id >= kCmdLayoutFirst && id <= kCmdLayoutLast) {
        platform::com_ptr<IZELKTree> editor = EditorOf(m_control.get());
        long mode = 0;
        // A layout command is greyed only when the editor positively reports that it is not in
        // edit mode. Without an editor, or when the query fails, the flags stay as they came.
        if (editor && SUCCEEDED(editor->IsInEditMode(&mode)) && mode == 0) *flags |= MF_GRAYED;
        return;
    }
    // The policy check is passed as a function, so the helper decides whether to look it up. The
    // menu uses kCmdSaveTaskMenu and the toolbar kCmdSaveTask, though Command treats both the
    // same.
    if (detail::EditorTaskCommandGrayed(
            id, [this] { return StartLockedByPolicy(); }, static_cast<bool>(m_control),
            FindTask().Info.RuntimeInfo.CurrentState, kCmdSaveTaskMenu, kCmdStatus)) {
        *flags |= MF_GRAYED;
    }
}

BOOL COASNode::UpdateToolbarButton(UINT id, BYTE state) {
    // The answer concerns one button and one state at a time: TRUE means that the given state
    // applies to it. The state travels as a byte because the base class's signature asks for one.
    return detail::EditorTaskButtonState(
               id, static_cast<MMC_BUTTON_STATE>(state), [this] { return StartLockedByPolicy(); },
               static_cast<bool>(m_control), FindTask().GetState(), kCmdSaveTask)
               ? TRUE
               : FALSE;
}

HRESULT COASNode::ControlbarNotify(IControlbar* controlbar, IExtendControlbar* extend,
                                   CSnapInToolbarMap* toolbars, MMC_NOTIFY_TYPE event, LPARAM arg,
                                   LPARAM param, CSnapInObjectRootBase* object,
                                   DATA_OBJECT_TYPES type) {
    const HRESULT hr = CBaseNodeItem<COASNode>::ControlbarNotify(controlbar, extend, toolbars,
                                                                 event, arg, param, object, type);
    // For MMCN_SELECT the high word of arg tells whether the item was selected or deselected. The
    // base class goes first, and the buttons are set only on a successful selection.
    if (event == MMCN_SELECT && SUCCEEDED(hr) && HIWORD(arg) != 0) UpdateToolbar(toolbars);
    return hr;
}

void COASNode::UpdateToolbar(CSnapInToolbarMap* toolbars) {
    detail::SetToolbarStates(toolbars, GetToolbarInfo(), [this](UINT id, MMC_BUTTON_STATE state) {
        return UpdateToolbarButton(id, static_cast<BYTE>(state)) != FALSE;
    });
}

HRESULT COASNode::Command(long id, CSnapInObjectRootBase* snapIn, DATA_OBJECT_TYPES) {
    IConsole* console = m_console;
    // The command may come from the snap-in's data object or from one of its view components, and
    // each holds its own console. The remembered m_console serves when the caller is neither.
    if (auto* data = dynamic_cast<SnapInConsoleBase*>(snapIn); data != nullptr) {
        console = data->m_spConsole.get();
    } else if (auto* component = dynamic_cast<ComponentConsoleBase*>(snapIn);
               component != nullptr) {
        console = component->m_spConsole.get();
    }
    switch (static_cast<UINT>(id)) {
        case kCmdStart:
            return StartTask();
        case kCmdStop:
            return StopTask();
        case kCmdPause:
            return SuspendTask();
        case kCmdResume:
            return ResumeTask();
        case kCmdStatus:
            return ShowStatusSheet(console);
        case kCmdSchedule:
            return ShowScheduleSheet(console);
        case kCmdTemplates:
            return ShowTemplatesSheet(console);
        case kCmdSaveTask:
        case kCmdSaveTaskMenu: {
            platform::com_ptr<IZELKTree> editor = EditorOf(m_control.get());
            // Without an open editor this returns E_INVALIDARG, so the save commands depend on the
            // node's view being shown.
            return SaveControlSettings(editor.get(), false);
        }
        case kCmdExport:
            return ExportSettings();
        case kCmdImport:
            return ImportSettings();
        case kCmdOpenLog:
            return OpenTaskLog();
        case kCmdStartOrResume:
            // State 7 continues the existing run; every other state goes through StartTask,
            // including its offer to save the editor first.
            return FindTask().GetState() == 7 ? ResumeTask() : StartTask();
        default:
            if (static_cast<UINT>(id) >= kCmdLayoutFirst &&
                static_cast<UINT>(id) <= kCmdLayoutLast) {
                // Layouts count from 1: id 32807 gives 1 and id 32810 gives 4.
                SetEditorLayout(static_cast<int>(id - kCmdLayoutFirst) + 1);
                return S_OK;
            }
            return S_OK;
    }
}

HRESULT COASNode::StartTask() {
    if (platform::com_ptr<IZELKTree> editor = EditorOf(m_control.get()); editor) {
        // A No to the question still starts the task.
        static_cast<void>(SaveControlSettings(editor.get(), true));
    }
    if (!m_connection) return S_OK;
    // Starting uses the persistent id, because there need not be a run yet. Stopping, suspending
    // and resuming address the current run by its runtime id instead.
    m_connection->StartTask(FindTask().Info.PersistentInfo.PersistentTaskId);
    return S_OK;
}

HRESULT COASNode::StopTask() {
    if (m_connection) m_connection->StopTask(FindTask().Info.RuntimeInfo.RuntimeTaskId);
    return S_OK;
}

HRESULT COASNode::SuspendTask() {
    if (m_connection) m_connection->SuspendTask(FindTask().Info.RuntimeInfo.RuntimeTaskId);
    return S_OK;
}

HRESULT COASNode::ResumeTask() {
    if (m_connection) m_connection->ResumeTask(FindTask().Info.RuntimeInfo.RuntimeTaskId);
    return S_OK;
}

HRESULT COASNode::OpenTaskLog() {
    detail::HandOverTaskLog(m_connection, FindTask());
    return S_OK;
}

void COASNode::SetEditorLayout(int layout) {
    platform::com_ptr<IZELKTree> editor = EditorOf(m_control.get());
    if (!editor) return;
    static_cast<void>(editor->SetDisplayMode(layout));
    // Also kept on the connection, from where OnInitOcx gives it to the next control.
    if (m_connection) m_connection->SetDisplayMode(static_cast<ULONG>(layout));
}

HRESULT COASNode::ImportSettings() {
    OasImportPropertySheet sheet(m_connection);
    sheet.AddPages();
    sheet.DoModal(GetActiveWindow());
    return S_OK;
}

HRESULT COASNode::ExportSettings() {
    if (platform::com_ptr<IZELKTree> editor = EditorOf(m_control.get()); editor) {
        // The export sheet receives only the connection, so edits still in the editor can reach it
        // only if they are saved first. After a No the export goes on without them.
        static_cast<void>(SaveControlSettings(editor.get(), true));
    }
    OasExportPropertySheet sheet(m_connection);
    sheet.AddPages();
    sheet.DoModal(GetActiveWindow());
    return S_OK;
}

// ---- Sheets.

HRESULT COASNode::ShowScheduleSheet(IConsole* console) { return ShowSheet(console, kScheduleKind); }
HRESULT COASNode::ShowStatusSheet(IConsole* console) { return ShowSheet(console, kStatisticsKind); }
HRESULT COASNode::ShowTemplatesSheet(IConsole* console) {
    return ShowSheet(console, kTemplatesKind);
}
HRESULT COASNode::ShowPropertiesSheet(IConsole* console) { return ShowSheet(console, kOwnSheet); }

HRESULT COASNode::ShowSheet(IConsole* console, int sheetKind) {
    // The order from here on matters: look for an open sheet, create the new one, add its pages
    // through the callback, and only then show it.
    if (console == nullptr) console = m_console;
    if (console == nullptr) return E_FAIL;
    HWND mainWindow = nullptr;
    static_cast<void>(console->GetMainWindow(&mainWindow));
    platform::com_ptr<IPropertySheetProvider> provider;
    if (FAILED(console->QueryInterface(IID_IPropertySheetProvider, provider.put_void())) ||
        !provider) {
        return E_FAIL;
    }
    const GUID taskId = FindTask().Info.PersistentInfo.PersistentTaskId;
    // The schedule pages register the sheet under the task id, pages that stand in for others
    // without it.
    const GUID registered =
        sheetKind == kOwnSheet || sheetKind == kScheduleKind ? taskId : GUID_NULL;
    // A sheet that is already open is brought up instead of opening a second one over the same
    // data. The key must match the one its pages registered, or the open sheet is not found.
    if (m_connection &&
        m_connection->GetOpenSheetRegistry().ActivateIfOpen(sheetKind, registered)) {
        return S_OK;
    }
    platform::com_ptr<IDataObject> object;
    RETURN_IF_FAILED(GetDataObject(object.put(), CCT_SCOPE));
    std::wstring title;
    // By default the title gets no "Properties" wording and the sheet no Apply button. The
    // schedule sheet keeps Apply, and the node's own sheet keeps both.
    DWORD options = MMC_PSO_NO_PROPTITLE | MMC_PSO_NOAPPLYNOW;
    switch (sheetKind) {
        case kScheduleKind:
            title = LoadText(kScheduleSheetTitle);
            options = MMC_PSO_NO_PROPTITLE;
            break;
        case kStatisticsKind:
            title = LoadText(kStatusSheetTitle);
            break;
        case kTemplatesKind:
            title = LoadText(kTemplatesSheetTitle);
            break;
        default:
            title = m_bstrDisplayName;
            options = 0;
            break;
    }
    // The cast to the base class comes before the reinterpret_cast because, with several bases,
    // the address of the base part can differ from this.
    const auto cookie = reinterpret_cast<MMC_COOKIE>(static_cast<CSnapInItem*>(this));
    RETURN_IF_FAILED(
        provider->CreatePropertySheet(title.c_str(), TRUE, cookie, object.get(), options));
    platform::com_ptr<IPropertySheetCallback> callback;
    if (FAILED(console->QueryInterface(IID_IPropertySheetCallback, callback.put_void())) ||
        !callback) {
        // The console is asked for the callback first and the provider second; without a callback
        // no pages can be added.
        static_cast<void>(
            provider->QueryInterface(IID_IPropertySheetCallback, callback.put_void()));
    }
    if (!callback) return E_FAIL;
    // The own sheet is built as for a selected scope item, where the kind is ignored. The other
    // sheets use CCT_UNINITIALIZED, the type for which CreatePages looks at the page kind.
    const HRESULT pages = sheetKind == kOwnSheet
                              ? CreatePages(callback.get(), 0, CCT_SCOPE)
                              : CreatePages(callback.get(), sheetKind, CCT_UNINITIALIZED);
    // Failed pages stop the schedule and templates sheets. The statistics sheet and the own sheet
    // are still opened with whatever pages were added.
    if (FAILED(pages) && sheetKind != kStatisticsKind && sheetKind != kOwnSheet) return pages;
    // The pages were already added through the callback, so no component object is named here.
    RETURN_IF_FAILED(provider->AddPrimaryPages(nullptr, FALSE, nullptr, FALSE));
    return provider->Show(reinterpret_cast<LONG_PTR>(mainWindow), 0);
}

HRESULT COASNode::CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR, IUnknown* unknown,
                                      DATA_OBJECT_TYPES type) {
    // The parameter carries a page kind as a number when the type is CCT_UNINITIALIZED, not an
    // interface. It must never be dereferenced or released.
    const int pageKind = static_cast<int>(reinterpret_cast<INT_PTR>(unknown));
    static_cast<void>(CreatePages(callback, type == CCT_UNINITIALIZED ? pageKind : 0, type));
    return S_OK;
}

HRESULT COASNode::CreatePages(LPPROPERTYSHEETCALLBACK callback, int pageKind,
                              DATA_OBJECT_TYPES type) {
    if (callback == nullptr) return E_POINTER;
    CTaskListCache* list = TaskList();
    if (list == nullptr) return E_UNEXPECTED;
    TaskListEntry entry = FindTask();
    const GUID taskId = entry.Info.PersistentInfo.PersistentTaskId;
    const auto errorPage = [&](const std::wstring& text) {
        // Puts a page with the message in place of the real ones. The method then returns the
        // result of adding it, so a load failure is shown inside the sheet and does not come back
        // as an error.
        return AddPage(callback, new CErrorPage(m_connection, text.c_str()));
    };
    if (type == CCT_SCOPE || type == CCT_RESULT) {
        platform::unique_variant blob;
        std::wstring loadFailed;
        if (!detail::LoadTaskSettings(m_connection, kTaskType, entry, blob.get(), &loadFailed)) {
            return errorPage(loadFailed);
        }
        Settings::OasSettings record;
        if (!Settings::VariantToOasSettings(*blob.get(), record)) {
            return errorPage(LoadText(kUnpackFailedText));
        }
        auto* page = new COASPropertiesPage(m_connection, taskId);
        RETURN_IF_FAILED(AddPage(callback, page));
        page->LoadSettings(record);
        // The schedule pages join the properties sheet under its own kind, so that they match the
        // key ShowSheet looks for.
        return AddSchedulePages(callback, entry, kOwnSheet);
    }
    if (type != CCT_UNINITIALIZED) return S_OK;
    switch (pageKind) {
        case kStatisticsKind: {
            {
                // The inner block closes and destroys the dialog before the statistics are read
                // from the cache. The wait is for the current run, hence the runtime id, while the
                // cache is asked by the persistent id.
                CWaitDlg wait(m_connection.Connector().get(), kWaitStatistics,
                              static_cast<int>(entry.Info.PersistentInfo.Type),
                              entry.Info.RuntimeInfo.RuntimeTaskId, 0, std::wstring());
                wait.DoModal(GetActiveWindow());
            }
            platform::unique_variant blob;
            HRESULT hr = S_OK;
            static_cast<void>(list->GetTaskStatistics(taskId, GUID_NULL, blob.get(), &hr));
            OasTaskStatistics statistics;
            static_cast<void>(UnpackOasStatistics(*blob.get(), statistics));
            return AddPage(callback,
                           new CStandInPage(216, m_connection, nullptr, nullptr, kStatisticsKind));
        }
        case kScheduleKind:
            return AddSchedulePages(callback, entry, kScheduleKind);
        case kTemplatesKind:
            return AddTemplatesPage(callback, m_connection, kTaskType, kTemplatesKind,
                                    [this](HRESULT hr) { return ErrorText(hr); });
        default:
            return S_OK;
    }
}

HRESULT COASNode::AddSchedulePages(LPPROPERTYSHEETCALLBACK callback, const TaskListEntry& entry,
                                   int sheetKind) {
    return detail::AddSchedulePages(callback, m_connection, entry, sheetKind, &m_cleanPages,
                                    &m_pages);
}

// ---- Callbacks of the editor and the taskpad.

HRESULT COASNode::SelectNode(long nodeKind) noexcept {
    // S_OK says that the request was queued, not that the node has been selected; E_FAIL means
    // there was no window or the post failed. The next two methods work the same way.
    return Post(kSelectNodeRequest, static_cast<WPARAM>(nodeKind)) ? S_OK : E_FAIL;
}

HRESULT COASNode::ActivateNode(long nodeKind) noexcept {
    return Post(kActivateNodeRequest, static_cast<WPARAM>(nodeKind)) ? S_OK : E_FAIL;
}

HRESULT COASNode::ShowNodeProperties(long nodeKind) noexcept {
    return Post(kShowPropertiesRequest, static_cast<WPARAM>(nodeKind)) ? S_OK : E_FAIL;
}

int COASNode::OpenLog(int) {
    static_cast<void>(OpenTaskLog());
    return 0;
}

int COASNode::ShowProperties(int nodeKind) {
    // Kinds 22 and 23 open their modal sheets directly, before the call returns. The others are
    // posted to the notification window and handled later.
    switch (nodeKind) {
        case 22:
            static_cast<void>(ExportSettings());
            return 0;
        case 23:
            static_cast<void>(ImportSettings());
            return 0;
        case 8:
            Post(kShowPropertiesRequest, 8);
            return 0;
        case 21:
            // The kind is translated on the way: 21 from the taskpad is posted as 25, 8 is passed
            // unchanged, and kinds not listed become 0.
            Post(kShowPropertiesRequest, 25);
            return 0;
        default:
            Post(kShowPropertiesRequest, 0);
            return 0;
    }
}

int COASNode::Refresh() {
    Post(kRefreshViewRequest, kOwnViewKind);
    return 0;
}

int COASNode::ShowHelp(int) {
    // The flag is up only during the help call, so that GetHelpTopic picks the taskpad's topic for
    // this request and the usual one afterwards.
    m_helpFromTaskpad = true;
    static_cast<void>(OnContextHelp());
    m_helpFromTaskpad = false;
    return 0;
}

int COASNode::StartTask(int) {
    // The call without an argument picks the COM-style overload that does the work. This taskpad
    // form and the three below ignore their argument and return 0 whatever the outcome.
    static_cast<void>(StartTask());
    return 0;
}

int COASNode::StopTask(int) {
    static_cast<void>(StopTask());
    return 0;
}

int COASNode::SuspendTask(int) {
    static_cast<void>(SuspendTask());
    return 0;
}

int COASNode::ResumeTask(int) {
    static_cast<void>(ResumeTask());
    return 0;
}

}  // namespace Orvex
