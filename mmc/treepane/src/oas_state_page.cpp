// The scope editor's state view: status and times, the start-option locks of the real-time
// tasks, the settings displays with the scan scope, the statistics in a short or full view kept
// by the host, text modes for settings and statistics that could not be loaded, and the links.
#include "oas_state_page.h"

#include "area_list.h"
#include "module.h"
#include "ui_utils.h"

#include "datastruct/task_info.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_runas_info_ser.h"
#include "datastruct/task_settings_template_ser.h"
#include "datastruct/variant_helpers.h"
#include "localizer/task_settings_readers.h"
#include "settings/predefined_tasks_settings.h"
#include "settings/scan_security_level.h"
#include "settings/task_settings_ser.h"

#include "controls/list_view.h"
#include "user/controls.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/paint.h"
#include "user/window.h"

#include <algorithm>
#include <cwchar>

namespace Orvex::TreePane {
namespace {

// Shows the state of a scan task, real-time or on-demand, in a scrolling child dialog. Init stores
// the task type, the host's view flag and the task pad and prepares the scope list for that type;
// SetData then fills the state, settings and statistics blocks, so it relies on an earlier Init.
// The last shown records are kept and compared, so unchanged data does not rebuild the lists.
// Strings in place of settings or statistics switch that block to a text mode, which has to be
// undone when real data returns. Link clicks go to the task pad, the parent window or the page's
// own statistics view.
constexpr WORD kDialogId = 224;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kOasTask = 4097;
constexpr int kNetAppTask = 513;
constexpr int kOdsTask = 8193;
constexpr int kQuarantineScanTask = 8194;
constexpr int kScopeListId = 294;
constexpr int kStatisticsListId = 296;
constexpr int kStatisticsLinkId = 297;
constexpr int kTrustedZoneLinkId = 303;
constexpr int kSettingsErrorId = 342;
constexpr int kLinkIds[] = {
    292, 322, 323, 379, 318, 320, 321, 293, 295, kStatisticsLinkId, kTrustedZoneLinkId};
// The statistics rows, rows 0 to 2 always listed.
constexpr UINT kStatisticsRows[] = {5166, 5167, 5168, 5180, 5181, 5182, 5183, 5184,
                                    5185, 5186, 5187, 5188, 5189, 5190, 5191, 5192};

// Every line feed inside the text without a carriage return beside it becomes CR LF.
std::wstring WithCrLf(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Neighbours are read from the input, not from the output, so two line feeds in a row both
        // become CR LF. "a\nb" turns into "a\r\nb", while a line feed at the very start or end
        // stays as it is.
        const bool inside = i > 0 && i + 1 < text.size();
        if (text[i] == L'\n' && inside && text[i - 1] != L'\r' && text[i + 1] != L'\r') {
            out += L"\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

// The caption without the marks of its link part.
std::wstring WithoutLinkMarks(std::wstring text) {
    for (const wchar_t* mark : {L"<h=1>", L"</h>"}) {
        // The search starts again from the front after each erase until no mark is left: "Use
        // <h=1>zone</h> now" becomes "Use zone now".
        for (std::size_t at = text.find(mark); at != std::wstring::npos; at = text.find(mark)) {
            text.erase(at, std::wcslen(mark));
        }
    }
    return text;
}

// A record of the service's byte form, only when it differs from the one shown.
template <class Record>
bool ReadChanged(const VARIANT& settings, std::optional<Record>& shown, Record& read) {
    // False means either unreadable or unchanged, so callers can take it only as "nothing new to
    // draw". A failed read leaves the remembered record alone.
    if (!ReadServiceSettings(settings, read)) return false;
    if (shown && *shown == read) return false;
    shown = read;
    return true;
}

// The settings of the first template of a template list, empty when the list has none.
platform::unique_variant FirstTemplateSettings(const VARIANT& templates) {
    platform::unique_variant settings;
    Settings::TaskSettingsTemplateList list;
    // The list may be unreadable or empty, or its first entry may be null; in each case the
    // variant is returned empty.
    if (Settings::TaskSettingsTemplateSerializer::ListFromVariant(templates, list) &&
        !list.empty() && list.front()) {
        static_cast<void>(BinaryToVariant(list.front()->Settings, settings.get()));
    }
    return settings;
}

}  // namespace

COASStatePage::COASStatePage() : COASStatePage(GetTextLibraryFolder(GetModuleInstance())) {}

COASStatePage::COASStatePage(const std::wstring& textFolder)
    : CSmartDialog(kDialogId),
      CTaskActionLinks<COASStatePage>(358, 359, kLinkColor, true),
      CLinksCollection<COASStatePage>(kLinkColor),
      textBuilder_(std::make_unique<CGeneralLocalizer>(textFolder.c_str(), 4096)) {}

COASStatePage::~COASStatePage() {
    // The window is destroyed while the brush, font and image list still exist, since its controls
    // use them up to that moment.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    background_.Free();
    if (statusFont_ != nullptr) ::DeleteObject(statusFont_);
    if (whiteBrush_ != nullptr) ::DeleteObject(whiteBrush_);
    if (scopeImages_ != nullptr) ImageList_Destroy(scopeImages_);
}

HWND COASStatePage::CreatePage(HWND parent) { return CreateStatePage(*this, kDialogId, parent); }

int COASStatePage::GetHelpTopic() {
    switch (taskType_) {
        case kNetAppTask:
            return 82093;
        case kOasTask:
            return 12070;
        case 4098:
            return 82183;
        case kQuarantineScanTask:
            return 82194;
        default:
            return 12077;
    }
}

LRESULT COASStatePage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    linksGroup_.SubclassWindow(Item(307));
    statisticsList_.SubclassWindow(Item(kStatisticsListId));
    scheduleEdit_.SubclassWindow(Item(287));
    RECT client{};
    GetClientRect(&client);
    // The scroll range starts at the size the dialog was created with; UpdateScrollSize replaces
    // it once the blocks are set up.
    SetScrollSize(client.right, client.bottom, false);

    whiteBrush_ = ::CreateSolidBrush(kWhite);

    SetUpStateBlocks(m_hWnd, stateBlock_, settingsBlock_, statisticsBlock_, blockList_,
                     Item(kSettingsErrorId), indicators_.green);
    linksGroup_.Init();

    background_.Load(m_hWnd);
    for (int id : kLinkIds) AddLink(id, true);
    // This caption carries link marks that would otherwise be shown as plain characters.
    SetLinkText(kTrustedZoneLinkId, WithoutLinkMarks(LoadText(5119)).c_str());
    SetLinkText(kStatisticsLinkId, LoadText(FullStatistics() ? 5194 : 5193).c_str());
    BuildStatisticsRows();

    // With no state read yet, the links start from -1.
    SetState(-1);
    statusFont_ =
        CreateDerivedFont(reinterpret_cast<HFONT>(::SendMessageW(Item(285), WM_GETFONT, 0, 0)), 600,
                          false, 0, nullptr);
    if (statusFont_ != nullptr) {
        ::SendMessageW(Item(285), WM_SETFONT, reinterpret_cast<WPARAM>(statusFont_), FALSE);
    }
    ::ShowWindow(Item(kSettingsErrorId), SW_HIDE);
    UpdateScrollSize();
    return TRUE;
}

LRESULT COASStatePage::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    // After this the page has no task pad, so a late link click returns at once. If the pad were
    // kept, the node, the control and the page would hold one another and none would be released.
    background_.Release();
    // The task pad is the node's, which holds the control that holds this page.
    taskPad_.reset();
    handled = FALSE;
    return 0;
}

void COASStatePage::BuildStatisticsRows() {
    statisticsList_.Reset();
    // Row positions are what ShowCounters writes to, so the order of kStatisticsRows has to match
    // kScanCounterDisplayOrder. Rows 0 to 2 go to group 0 and rows 3 to 15 to group 1, the group
    // that the short view hides.
    for (std::size_t i = 0; i < std::size(kStatisticsRows); ++i) {
        statisticsList_.AddRow(LoadText(kStatisticsRows[i]), i < 3, i < 3 ? 0 : 1, false);
    }
    // The new rows carry no numbers yet. Without forgetting the last records, ShowCounters would
    // find equal counters, skip them and leave the rows blank.
    oasStatistics_.reset();
    odsStatistics_.reset();
    netAppStatistics_.reset();
    ApplyStatisticsView();
}

void COASStatePage::ApplyStatisticsView() {
    // The order matters: the visible rows decide the list's height, and the block can take up the
    // new size only after the list has been fitted.
    statisticsList_.SetGroupVisible(1, FullStatistics(), false);
    statisticsList_.FitHeight();
    SetLinkText(kStatisticsLinkId, LoadText(FullStatistics() ? 5194 : 5193).c_str());
    statisticsBlock_.UpdateControlByHandle(statisticsList_.m_hWnd);
}

HRESULT COASStatePage::Init(int taskType, long* pFullStatFlag, IUnknown* pCallbackInterface) {
    taskType_ = taskType;
    // The flag is the host's variable, kept as a bare pointer and written when the statistics link
    // is clicked, so it has to outlive the page's use of it. Null is allowed.
    fullStatFlag_ = pFullStatFlag;
    taskPad_.reset();
    if (pCallbackInterface != nullptr) {
        static_cast<void>(pCallbackInterface->QueryInterface(IID_IVLTaskPad, taskPad_.put_void()));
    }
    // Without a window only the type, flag and pad are stored; the columns and the choice of
    // controls below need an Init call made after the window exists.
    if (m_hWnd == nullptr) return S_OK;
    // In text mode the list holds a message instead of counter rows; the view is applied later,
    // when BuildStatisticsRows restores them.
    if (!statisticsTextMode_) ApplyStatisticsView();

    CListViewCtrl scope(Item(kScopeListId));
    scope.DeleteAllItems();
    // Deleting column 0 moves the next one into its place, so the loop ends when no column is
    // left. This keeps a repeated Init from adding the headings twice.
    while (scope.DeleteColumn(0)) {
    }
    const DWORD style = LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES;
    scope.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, style, style);
    const bool realTime = taskType == kOasTask || taskType == kNetAppTask;
    scope.InsertColumn(0, LoadText(realTime ? 5053 : 5011).c_str(), LVCFMT_LEFT, 260, 0);
    scope.InsertColumn(1, LoadText(5176).c_str(), LVCFMT_LEFT, 160, 1);
    // The image list is made once and reused by later Init calls; the destructor frees it.
    if (scopeImages_ == nullptr) scopeImages_ = CreateAreaImageList();
    scope.SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(scopeImages_));

    // The quarantine scan has no scope or trusted zone display, so those controls give way to the
    // description in control 261.
    const bool quarantine = taskType == kQuarantineScanTask;
    for (int id : {303, 291, 377, 304, kScopeListId, 295}) {
        settingsBlock_.ShowControlByHandle(Item(id), !quarantine);
    }
    settingsBlock_.ShowControlByHandle(Item(261), quarantine);
    SetLinkText(295, LoadText(realTime ? 5174 : 5175).c_str());
    blockList_.LayoutAll();
    UpdateScrollSize();
    return S_OK;
}

HRESULT COASStatePage::SetData(const VARIANT& varState, const VARIANT& varSettings,
                               const VARIANT& varStatistics, const VARIANT& varTaskRunAsInfo,
                               const VARIANT& varPredefinedTaskSettings,
                               const wchar_t* strScheduling, const wchar_t* strNextStart) {
    if (m_hWnd == nullptr) return S_OK;
    // While this is false, OnNotify does not take check changes in the scope list for the user's
    // own. It turns true again only after everything has been filled in.
    dataReady_ = false;
    const bool onDemand = taskType_ == kOdsTask || taskType_ == kQuarantineScanTask;

    TaskInfo info;
    if (TaskInfoSerializer::FromVariant(varState, info)) {
        // The nil id is remembered, because ShowSettings then expects a list of templates instead
        // of one settings record. It also hides links 295 and 293.
        nilTask_ = info.PersistentInfo.PersistentTaskId == GUID_NULL;
        if (nilTask_) {
            settingsBlock_.ShowControlByHandle(Item(295), false);
            settingsBlock_.ShowControlByHandle(Item(293), false);
        }
        const LONG shown =
            ShowStateTexts(m_hWnd, *textBuilder_, info, stateTexts_, strScheduling, strNextStart);
        // A task of category 3 gives the links -1, while the texts and the indicator still follow
        // the state shown.
        SetState(info.PersistentInfo.Category == TaskCategory{3} ? -1 : shown);
        SetTextOnce(m_hWnd, 261, descriptionText_, WithCrLf(info.PersistentInfo.Description));

        const StatusLook look = StatusLookOf(shown, onDemand);
        indicator_ = look.indicator;
        statusColor_ = look.color;
        stateBlock_.SetImage(indicators_.For(look.indicator), 0);
        ::InvalidateRect(Item(285), nullptr, TRUE);
        // A running task shows its estimated finish time and any other its last finish time;
        // caption and time are chosen by the same flag, so they cannot disagree.
        const bool active = IsActiveTaskState(info.RuntimeInfo.CurrentState);
        for (int id : {365, 301, 366, 302}) stateBlock_.ShowControlByHandle(Item(id), onDemand);
        if (onDemand) {
            ::SetDlgItemTextW(m_hWnd, 365, LoadText(active ? 5173 : 5172).c_str());
            ::SetDlgItemTextW(m_hWnd, 301,
                              FormatTime64(active ? info.RuntimeInfo.EstimatedFinishTime
                                                  : info.HistoricalInfo.LastFinishTime,
                                           false)
                                  .c_str());
            const LONG category = static_cast<LONG>(info.PersistentInfo.Category);
            // The text ids do not follow the category numbers: 2 gives 5171 and 3 gives 5170. An
            // unknown category gives 0 and leaves the former text.
            const UINT categoryText = category == 1   ? 5169
                                      : category == 2 ? 5171
                                      : category == 3 ? 5170
                                                      : 0;
            if (categoryText != 0) ::SetDlgItemTextW(m_hWnd, 302, LoadText(categoryText).c_str());
        }
    }

    if (!onDemand) {
        linksGroup_.ShowControls(0, 6, true);
        Settings::PredefinedTasksSettings section;
        // The read comes first in the condition, so a section that does not read means unlocked
        // and its fields are not consulted.
        const bool locked =
            Settings::ReadPredefinedTasksSettingsFromVariant(varPredefinedTaskSettings, section) &&
            (taskType_ == kNetAppTask ? section.NetAppTaskStartOptions.locked
                                      : section.OasTaskStartOptions.locked);
        ::EnableWindow(Item(358), locked ? FALSE : TRUE);
        ::EnableWindow(Item(359), locked ? FALSE : TRUE);
        if (taskType_ == kNetAppTask) ::ShowWindow(Item(359), SW_HIDE);
    } else {
        linksGroup_.ShowControls(0, 6, false);
    }

    if (varSettings.vt == VT_BSTR) {
        // The switch is made once, on entering text mode; later strings only replace the text.
        if (!settingsTextMode_) {
            settingsTextMode_ = true;
            settingsBlock_.ShowAll(false);
            ::ShowWindow(Item(kSettingsErrorId), SW_SHOW);
        }
        SetTextOnce(m_hWnd, kSettingsErrorId, settingsErrorText_,
                    varSettings.bstrVal != nullptr ? varSettings.bstrVal : L"");
    } else {
        if (settingsTextMode_) {
            settingsTextMode_ = false;
            // ShowAll also brings back controls that do not belong to this task type, so the ones
            // Init had hidden are hidden again before the height is fitted.
            settingsBlock_.ShowAll(true);
            ::ShowWindow(Item(kSettingsErrorId), SW_HIDE);
            if (taskType_ == kQuarantineScanTask) {
                for (int id : {303, 291, 377, 304, kScopeListId, 295}) {
                    settingsBlock_.ShowControlByHandle(Item(id), false);
                }
            } else {
                settingsBlock_.ShowControlByHandle(Item(261), false);
            }
            settingsBlock_.FitHeight();
        }
        ShowSettings(varSettings, varTaskRunAsInfo);
    }

    UpdateStatistics(varStatistics);
    ::EnableWindow(Item(kStatisticsLinkId), statisticsTextMode_ ? FALSE : TRUE);
    blockList_.LayoutAll();

    // The message takes the place of the hidden settings, so it is moved level with the schedule
    // field and the block is resized around it.
    const HWND error = Item(kSettingsErrorId);
    if (::IsWindowVisible(error)) {
        RECT schedule{};
        ::GetWindowRect(Item(287), &schedule);
        RECT rect{};
        ::GetWindowRect(error, &rect);
        // Window rectangles are in screen coordinates, but a child is positioned in its parent's
        // client coordinates, hence the conversion. Only the top changes; the left edge stays.
        POINT top{rect.left, schedule.top};
        ::ScreenToClient(m_hWnd, &top);
        ::SetWindowPos(error, nullptr, top.x, top.y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::GetWindowRect(error, &rect);
        // The block's height is measured from its own top to 10 below the message: a top of 300
        // and a message bottom of 380 give a height of 90. The second layout then moves the blocks
        // to suit the new height.
        RECT block{};
        ::GetWindowRect(settingsBlock_.m_hWnd, &block);
        ::SetWindowPos(settingsBlock_.m_hWnd, nullptr, 0, 0, block.right - block.left,
                       rect.bottom + 10 - block.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        blockList_.LayoutAll();
    }
    UpdateScrollSize();
    dataReady_ = true;
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return S_OK;
}

void COASStatePage::ShowSettings(const VARIANT& settings, const VARIANT& runAs) {
    switch (taskType_) {
        case kOasTask: {
            Settings::OasSettings record;
            // Drawing only on a change matters because it empties and refills the scope list,
            // which would lose the user's selection at each refresh.
            if (ReadChanged(settings, oasSettings_, record)) ShowOasSettings(record);
            break;
        }
        case kNetAppTask: {
            Settings::NetAppMonitorSettings record;
            if (ReadChanged(settings, netAppSettings_, record)) ShowNetAppSettings(record);
            break;
        }
        case kOdsTask: {
            Settings::OdsSettings record;
            Settings::TaskRunAsInfo account;
            // Text 5138 stands in for the login when the account does not read or is not enabled.
            const std::wstring login = TaskRunAsInfoFromVariant(runAs, account) && account.Enable
                                           ? account.ImpersonationLogin
                                           : LoadText(5138);
            // The account arrives apart from the settings record, so it needs its own comparison;
            // otherwise a new login with unchanged settings would not be shown.
            const bool accountChanged = !runAsShown_ || *runAsShown_ != login;
            // A task without a persistent id gets the list of its kind's templates.
            const platform::unique_variant first =
                nilTask_ ? FirstTemplateSettings(settings) : platform::unique_variant{};
            // ReadChanged runs first and stores a new record in odsSettings_. If only the account
            // changed, the stored record is drawn again, which is why odsSettings_ is passed on
            // and not the local record. Before any record has been read, an account change draws
            // nothing.
            if (ReadChanged(nilTask_ ? *first.get() : settings, odsSettings_, record) ||
                (accountChanged && odsSettings_)) {
                ShowOdsSettings(*odsSettings_, runAs);
            }
            break;
        }
        case kQuarantineScanTask: {
            Settings::ScanQuarantineSettings record;
            if (ReadChanged(settings, quarantineSettings_, record)) {
                ShowScanQuarantineSettings(record);
            }
            break;
        }
        default:
            break;
    }
    settingsShown_ = true;
}

void COASStatePage::ShowFlag(int id, bool value) {
    ::SetDlgItemTextW(m_hWnd, id, LoadText(value ? 5117 : 5118).c_str());
}

void COASStatePage::ShowHeuristicText(bool enabled, LONG level) {
    if (!enabled) {
        ::SetDlgItemTextW(m_hWnd, 290, LoadText(5118).c_str());
        return;
    }
    // Levels 1 to 3 map to texts 5159 to 5161, so level 2 gives 5160. Any other level leaves the
    // former text in place.
    if (level >= 1 && level <= 3) {
        ::SetDlgItemTextW(m_hWnd, 290, LoadText(5158 + static_cast<UINT>(level)).c_str());
    }
}

template <class Record>
void COASStatePage::FillScope(const Record& settings) {
    CListViewCtrl scope(Item(kScopeListId));
    // Adding rows with check boxes raises change notifications; the flag stops OnNotify from
    // undoing them as if the user had clicked.
    revertingCheck_ = true;
    scope.DeleteAllItems();
    for (const auto& area : settings.ScanScope.Effective()) {
        if (!area) continue;
        AddAreaListItem(scope.m_hWnd, area->AreaType, area->AreaName, true,
                        Settings::ScanSettingsSecurityLevel(area->ScanSettings));
    }
    for (const auto& area : settings.ExcludedFromScanScope.Effective()) {
        if (area) AddAreaListItem(scope.m_hWnd, area->AreaType, area->AreaName, false, 0);
    }
    revertingCheck_ = false;
}

void COASStatePage::ShowOasSettings(const Settings::OasSettings& settings) {
    ::SetDlgItemTextW(m_hWnd, 361, LoadText(5155).c_str());
    const LONG mode = settings.ScanByAccessType.Effective();
    // The mapping is not in numeric order: mode 2 gives 5164 and mode 3 gives 5163. An unknown
    // mode leaves the former text.
    const UINT modeText = mode == 1   ? 5162
                          : mode == 2 ? 5164
                          : mode == 3 ? 5163
                          : mode == 4 ? 5165
                                      : 0;
    if (modeText != 0) ::SetDlgItemTextW(m_hWnd, 289, LoadText(modeText).c_str());
    ShowHeuristicText(settings.UseHeuristicAnalyzer.Effective(),
                      settings.HeuristicAnalyzerLevel.Effective());
    ShowFlag(291, settings.UseTrustedZoneSettings.Effective());
    // These two controls show the account for the other scope-based tasks; the record shown here
    // supplies none.
    for (int id : {304, 377}) settingsBlock_.ShowControlByHandle(Item(id), false);
    FillScope(settings);
}

void COASStatePage::ShowNetAppSettings(const Settings::NetAppMonitorSettings& settings) {
    for (int id : {361, 289}) settingsBlock_.ShowControlByHandle(Item(id), false);
    ShowHeuristicText(settings.UseHeuristicAnalyzer.Effective(),
                      settings.HeuristicAnalyzerLevel.Effective());
    ShowFlag(291, settings.UseTrustedZoneSettings.Effective());
    for (int id : {304, 377}) settingsBlock_.ShowControlByHandle(Item(id), true);
    const auto& account = settings.NetAppConnectAsInfo.Effective();
    // The login is shown only while impersonation is enabled; otherwise the field is emptied, so a
    // stored but inactive name does not appear.
    SetTextOnce(m_hWnd, 377, runAsText_,
                account.EnableNetAppImpersonation ? account.NetAppImpersonationLogin : L"");
    FillScope(settings);
}

void COASStatePage::ShowOdsSettings(const Settings::OdsSettings& settings, const VARIANT& runAs) {
    ::SetDlgItemTextW(m_hWnd, 361, LoadText(5156).c_str());
    ShowFlag(289, settings.UseLowPriorityProcess.Effective());
    ShowHeuristicText(settings.UseHeuristicAnalyzer.Effective(),
                      settings.HeuristicAnalyzerLevel.Effective());
    ShowFlag(291, settings.UseTrustedZoneSettings.Effective());
    for (int id : {304, 377}) settingsBlock_.ShowControlByHandle(Item(id), true);
    Settings::TaskRunAsInfo account;
    const std::wstring login = TaskRunAsInfoFromVariant(runAs, account) && account.Enable
                                   ? account.ImpersonationLogin
                                   : LoadText(5138);
    // Remembered in the same form as ShowSettings computes it, so that its next comparison notices
    // a changed account.
    runAsShown_ = login;
    SetTextOnce(m_hWnd, 377, runAsText_, login);
    FillScope(settings);
}

void COASStatePage::ShowScanQuarantineSettings(const Settings::ScanQuarantineSettings& settings) {
    ::SetDlgItemTextW(m_hWnd, 361, LoadText(5156).c_str());
    ShowFlag(289, settings.UseLowPriorityProcess.Effective());
    ShowHeuristicText(settings.UseHeuristicAnalyzer.Effective(),
                      settings.HeuristicAnalyzerLevel.Effective());
}

template <class Record>
void COASStatePage::ShowCounters(const VARIANT& statistics, std::optional<Record>& last) {
    Record record{};
    // Statistics that do not read leave the numbers on screen as they were.
    if (!FromVariant(statistics, record)) return;
    if (last && *last == record) return;
    last = record;
    for (std::size_t row = 0; row < kScanCounterDisplayOrder.size(); ++row) {
        statisticsList_.SetNumber(
            static_cast<int>(row),
            static_cast<int>(ScanCounterByKey(record.Scan, kScanCounterDisplayOrder[row])));
    }
}

void COASStatePage::UpdateStatistics(const VARIANT& statistics) {
    if (statistics.vt == VT_BSTR) {
        ShowStatisticsText(statisticsList_, statisticsBlock_, statisticsTextMode_,
                           statisticsErrorText_,
                           statistics.bstrVal != nullptr ? statistics.bstrVal : L"", 2);
        return;
    }
    // The error text took the place of the counter rows, so they are built again before numbers
    // are written. Rebuilding also forgets the last records, which makes the first counters appear
    // even if they equal those shown before the error.
    if (statisticsTextMode_) {
        statisticsTextMode_ = false;
        BuildStatisticsRows();
    }
    switch (taskType_) {
        case kOasTask:
            ShowCounters(statistics, oasStatistics_);
            break;
        case kNetAppTask:
            ShowCounters(statistics, netAppStatistics_);
            break;
        // Both on-demand types use the same kind of record and share one remembered copy.
        case kOdsTask:
        case kQuarantineScanTask:
            ShowCounters(statistics, odsStatistics_);
            break;
        default:
            break;
    }
    SetLinkText(kStatisticsLinkId, LoadText(FullStatistics() ? 5194 : 5193).c_str());
}

void COASStatePage::UpdateScrollSize() {
    RECT client{};
    GetClientRect(&client);
    const POINT offset = scrollOffset();
    // Scrolling shifts the controls, so the offset is added back to get the full size: a bottom of
    // 400 when scrolled by 100 gives 400 + 25 + 100 = 525, the same as a bottom of 500 unscrolled.
    // The width is kept at 1 or more.
    SetScrollSize(std::max<int>(blockList_.GetRight() + 10 + offset.x, 1),
                  blockList_.GetBottom() + 25 + offset.y, true);
}

void COASStatePage::OnLinkClicked(int id) {
    if (!taskPad_) return;
    const platform::com_ptr<IVLTaskPad> taskPad = taskPad_;  // a call may re-initialise the page
    switch (id) {
        case 292:
            taskPad->OpenLog(0);
            break;
        case 293:
            taskPad->ShowProperties(0);
            break;
        // The message is posted, not sent, so this click handler finishes before the parent acts
        // on it.
        case 295:
            ::PostMessageW(::GetParent(m_hWnd), kShowEditViewMessage, 1, 1);
            break;
        case kStatisticsLinkId:
            // The choice is written to the host's variable, so it can outlast this page. The flag
            // has to change before ApplyStatisticsView, which reads the view again.
            if (fullStatFlag_ != nullptr) *fullStatFlag_ = FullStatistics() ? 0 : 1;
            // Forgetting the last records makes the next statistics fill all rows again, even if
            // no counter has changed.
            oasStatistics_.reset();
            odsStatistics_.reset();
            netAppStatistics_.reset();
            ApplyStatisticsView();
            blockList_.LayoutAll();
            UpdateScrollSize();
            break;
        case 318:
            taskPad->ShowProperties(21);
            break;
        case 320:
            taskPad->ShowProperties(22);
            break;
        case 321:
            taskPad->ShowProperties(23);
            break;
        case 322:
            taskPad->Refresh();
            break;
        case 323:
            taskPad->ShowHelp(0);
            break;
        case 379:
            taskPad->ShowHelp(50);
            break;
        case kTrustedZoneLinkId:
            taskPad->ShowProperties(8);
            break;
        default:
            break;
    }
}

LRESULT COASStatePage::OnEraseBackground(UINT, WPARAM wparam, LPARAM, BOOL&) {
    // The scroll offset is passed on so that the background is painted to match the scrolled
    // content.
    background_.Paint(m_hWnd, reinterpret_cast<HDC>(wparam), whiteBrush_, Item(307),
                      scrollOffset());
    return 1;
}

LRESULT COASStatePage::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    PaintStateBlocks(m_hWnd, stateBlock_, settingsBlock_, statisticsBlock_);
    return 0;
}

LRESULT COASStatePage::OnCtlColor(UINT, WPARAM wparam, LPARAM lparam, BOOL&) {
    return StatePageColors(wparam, lparam, Item(285), statusColor_, whiteBrush_);
}

LRESULT COASStatePage::OnNotify(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (header == nullptr) {
        handled = FALSE;
        return 0;
    }
    if (header->code == NM_CUSTOMDRAW && header->hwndFrom == statisticsList_.m_hWnd) {
        return statisticsList_.OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
    }
    if (header->code == LVN_ITEMCHANGED && header->hwndFrom == Item(kScopeListId)) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
        const UINT before = change->uOldState & LVIS_STATEIMAGEMASK;
        const UINT after = change->uNewState & LVIS_STATEIMAGEMASK;
        // A state image index of 0 means the row has no check box yet, as during insertion, and
        // equal values mean another state changed, such as the selection. What remains is a real
        // toggle: from 0x1000, unchecked, to 0x2000, checked, is set back to 0x1000.
        if (dataReady_ && !revertingCheck_ && (change->uChanged & LVIF_STATE) != 0 && before != 0 &&
            after != 0 && before != after) {
            // The scope list is read-only: the user's change goes back at once.
            revertingCheck_ = true;
            CListViewCtrl(header->hwndFrom)
                .SetItemState(change->iItem, before, LVIS_STATEIMAGEMASK);
            // Setting the state back raises the same notification again before the call returns,
            // so the flag may be cleared only now; otherwise the two changes would keep undoing
            // each other.
            revertingCheck_ = false;
        }
        return 0;
    }
    handled = FALSE;
    return 0;
}

}  // namespace Orvex::TreePane
