// The update tasks' state page: status, times, category and action links by the update kind,
// the source with its custom sources (whose check boxes the user cannot change), the options of
// module update and update copy, the run-as account, the received data and update counters, text
// modes in place of settings and statistics, and the links.
#include "upd_state_page.h"

#include "help_link.h"
#include "historical_settings.h"
#include "module.h"
#include "ui_utils.h"

#include "datastruct/task_info.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_runas_info_ser.h"
#include "localizer/task_settings_readers.h"
#include "settings/update_settings_ser.h"

#include "controls/list_view.h"
#include "user/controls.h"
#include "user/draw.h"
#include "user/geometry.h"
#include "user/paint.h"
#include "user/window.h"

#include <algorithm>

namespace Orvex::TreePane {
namespace {

constexpr WORD kDialogId = 109;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kBasesTask = 16385;
constexpr int kComponentsTask = 16386;
constexpr int kRetranslationTask = 16387;
constexpr int kRollbackTask = 16388;
constexpr int kSettingsTextId = 342;
constexpr int kSourceListId = 350;
constexpr int kPropertiesLinkId = 378;
// OnInitDialog uses the position in this array as the index into edits_, so it may not grow beyond
// the five elements edits_ has.
constexpr int kEditIds[] = {289, 301, 303, 294, 287};
// OnInitDialog registers each of these with AddLink, and OnLinkClicked needs a case for each; an
// id without one does nothing when clicked.
constexpr int kLinkIds[] = {292, kPropertiesLinkId, 322, 323, 379};

}  // namespace

CUpdStatePage::CUpdStatePage(const std::wstring& textFolder)
    : CTaskActionLinks<CUpdStatePage>(358, 359, kLinkColor, false),
      CLinksCollection<CUpdStatePage>(kLinkColor),
      textBuilder_(std::make_unique<CGeneralLocalizer>(textFolder.c_str(), 4096)) {}

// The window goes first, while the members its controls use still exist: DestroyWindow sends
// WM_DESTROY synchronously, so OnDestroy still works on background_, and the status control must
// be gone before its font is deleted. IsWindow covers a window that was already destroyed while
// m_hWnd kept its handle.
CUpdStatePage::~CUpdStatePage() {
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    background_.Free();
    header_.Free();
    if (statusFont_ != nullptr) ::DeleteObject(statusFont_);
    if (whiteBrush_ != nullptr) ::DeleteObject(whiteBrush_);
}

HWND CUpdStatePage::Create(HWND parent, const RECT& rect) {
    return CreateStatePage(*this, kDialogId, parent, &rect);
}

int CUpdStatePage::GetHelpTopic() const {
    switch (taskType_) {
        case kBasesTask:
            return 11151;
        case kComponentsTask:
            return 11152;
        case kRetranslationTask:
            return 11153;
        case kRollbackTask:
            return 11154;
        default:
            return 0;
    }
}

long CUpdStatePage::TaskKind() const {
    switch (taskType_) {
        case kBasesTask:
            return 1;
        case kComponentsTask:
            return 2;
        case kRetranslationTask:
            return 7;
        case kRollbackTask:
            return 8;
        default:
            return 0;
    }
}

// The order of the rows is fixed, because ShowStatistics addresses them by number: row 0 takes the
// bytes received, rows 1 to 3 the counters of kComponentsTask. It starts with a reset because it
// runs again when the statistics leave text mode.
void CUpdStatePage::AddStatisticsRows() {
    statisticsList_.Reset();
    statisticsList_.AddRow(LoadText(5127), false, 0, false);
    for (UINT id : {5148u, 5149u, 5150u}) statisticsList_.AddRow(LoadText(id), false, 1, false);
}

// Group 1 is visible for kComponentsTask only, so this has to run again after the rows are rebuilt
// and after Init changes the type. The block is told last, once the list has its new set of rows.
void CUpdStatePage::UpdateLayout() {
    statisticsList_.SetGroupVisible(1, taskType_ == kComponentsTask, true);
    statisticsBlock_.UpdateControlByHandle(statisticsList_.m_hWnd);
}

// Rollback shows neither block. For the other types the settings controls stay hidden in text
// mode, where the single text control stands in for them.
void CUpdStatePage::ShowBlocksForType() {
    const int show = taskType_ == kRollbackTask ? SW_HIDE : SW_SHOW;
    settingsBlock_.ShowWindow(show);
    statisticsBlock_.ShowWindow(show);
    settingsBlock_.ShowAll(show == SW_SHOW && !settingsTextMode_);
    statisticsBlock_.ShowAll(show == SW_SHOW);
}

// Builds the page in dependent steps: controls are subclassed before the blocks and rows use them,
// and the status font is set before the header reads it. If Init has not run yet, taskType_ is 0
// and the page takes the defaults until Init adjusts it.
LRESULT CUpdStatePage::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    tabs_.SubclassWindow(Item(355));
    for (std::size_t i = 0; i < std::size(kEditIds); ++i)
        edits_[i].SubclassWindow(Item(kEditIds[i]));
    statisticsList_.SubclassWindow(Item(296));
    whiteBrush_ = ::CreateSolidBrush(kWhite);

    SetUpStateBlocks(m_hWnd, stateBlock_, settingsBlock_, statisticsBlock_, blockList_,
                     Item(kSettingsTextId), indicators_.green);
    SetState(-1);

    // Height 0 and the null face keep the control's own size and face, so only the weight changes,
    // to 600. The page owns the new font and deletes it in the destructor; on failure the control
    // keeps the dialog's font.
    statusFont_ =
        CreateDerivedFont(reinterpret_cast<HFONT>(::SendMessageW(Item(285), WM_GETFONT, 0, 0)), 600,
                          false, 0, nullptr);
    if (statusFont_ != nullptr) {
        ::SendMessageW(Item(285), WM_SETFONT, reinterpret_cast<WPARAM>(statusFont_), FALSE);
    }
    // The client size at creation becomes the scroll size. WM_SIZE is posted, not sent, so it is
    // handled only after this handler has finished setting up the controls.
    RECT client{};
    GetClientRect(&client);
    SetScrollSize(client.right, client.bottom, false);
    PostMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));

    AddStatisticsRows();
    UpdateLayout();
    // The style is passed both as mask and as value, so these two bits are set and the list's
    // other extended styles stay as they are.
    CListViewCtrl sources(Item(kSourceListId));
    const DWORD style = LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES;
    sources.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, style, style);
    sources.InsertColumn(0, L"", LVCFMT_LEFT, 218, 0);
    for (int id : kLinkIds) AddLink(id, true);
    ShowBlocksForType();

    // The font is asked for again here, after WM_SETFONT, so the header gets the derived font when
    // there is one. The choice of 256, 255 or 258 by type is repeated in Init and has to stay the
    // same in both.
    header_.Load(m_hWnd, reinterpret_cast<HFONT>(::SendMessageW(Item(285), WM_GETFONT, 0, 0)),
                 taskType_ == kRollbackTask        ? 256
                 : taskType_ == kRetranslationTask ? 255
                                                   : 258);
    background_.Load(m_hWnd);
    if (tabs_.m_hWnd != nullptr) {
        // GetWindowRect gives screen coordinates; mapping the rectangle as two points turns them
        // into client ones. The strip's lower edge is then the header height: a strip from y = 4
        // to y = 28 gives 28. Without a tab strip the default height stays.
        RECT strip{};
        ::GetWindowRect(tabs_.m_hWnd, &strip);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&strip), 2);
        headerHeight_ = strip.bottom;
        tabs_.ResetTabs();
        tabs_.AddTab(LoadText(5206).c_str());
    }
    ::ShowWindow(Item(kSettingsTextId), SW_HIDE);
    return TRUE;
}

// Clearing handled lets WM_DESTROY go on to the chained maps and the default processing.
LRESULT CUpdStatePage::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    background_.Release();
    handled = FALSE;
    return 0;
}

// May run before the window exists: the type and task pad are stored and OnInitDialog picks the
// type up. The old task pad is dropped first, so a null callback or one without IVLTaskPad leaves
// the pointer empty, which turns the links off; that is why the result of QueryInterface is not
// needed.
void CUpdStatePage::Init(int taskType, IUnknown* callback) {
    taskType_ = taskType;
    taskPad_.reset();
    if (callback != nullptr) {
        static_cast<void>(callback->QueryInterface(IID_IVLTaskPad, taskPad_.put_void()));
    }
    if (m_hWnd == nullptr) return;
    header_.SetIcon(taskType == kRollbackTask        ? 256
                    : taskType == kRetranslationTask ? 255
                                                     : 258,
                    title_);
    // The blocks are laid out last, since the two calls before change which rows and blocks are
    // visible.
    UpdateLayout();
    ShowBlocksForType();
    blockList_.LayoutAll();
}

// Does nothing without a window or when the state cannot be read, so the page then keeps its
// earlier contents. The state comes first because nilTask_, taken from it, decides how
// ReadSettings reads the settings; the layout comes last because settings and statistics change
// what is visible.
void CUpdStatePage::SetData(const VARIANT& state, const VARIANT& settings,
                            const VARIANT& statistics, const VARIANT& runAs,
                            const wchar_t* scheduling, const wchar_t* nextStart) {
    if (m_hWnd == nullptr) return;
    TaskInfo info;
    if (!TaskInfoSerializer::FromVariant(state, info)) return;
    nilTask_ = info.PersistentInfo.PersistentTaskId == GUID_NULL;
    if (nilTask_) settingsBlock_.ShowControlByHandle(Item(kPropertiesLinkId), false);
    // The header is painted in OnEraseBackground, so a new name needs an invalidation with erase;
    // an unchanged name skips it and spares the page a flicker.
    if (info.PersistentInfo.Name != title_) {
        title_ = info.PersistentInfo.Name;
        header_.Compose(title_);
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        ::UpdateWindow(m_hWnd);
    }
    const bool active = IsActiveTaskState(info.RuntimeInfo.CurrentState);
    const LONG shown =
        ShowStateTexts(m_hWnd, *textBuilder_, info, stateTexts_, scheduling, nextStart);
    // Category 3 passes -1, the same value as before any data has arrived, whatever the state
    // shown.
    SetState(info.PersistentInfo.Category == TaskCategory{3} ? -1 : shown);
    stateBlock_.SetImage(shown == 11 ? indicators_.red : indicators_.green, 0);
    // The colour reaches the control only through OnCtlColor when it repaints, hence the
    // invalidation that follows.
    statusColor_ = shown == 11 ? kStatusErrorColor : kStatusNormalColor;
    ::InvalidateRect(Item(285), nullptr, TRUE);
    ::SetDlgItemTextW(
        m_hWnd, 300,
        active ? L"" : FormatTime64(info.HistoricalInfo.LastFinishTime, false).c_str());
    SetTextOnce(m_hWnd, 302, categoryText_,
                textBuilder_->TaskCategoryText(static_cast<LONG>(info.PersistentInfo.Category)));

    // A non-null string replaces the settings rows by one text; anything else, a null string
    // included, is read as a settings record.
    if (settings.vt == VT_BSTR && settings.bstrVal != nullptr) {
        // The switch of controls is done once, on entering text mode; further strings only change
        // the text.
        if (!settingsTextMode_) {
            settingsTextMode_ = true;
            settingsBlock_.ShowAll(false);
            if (taskType_ != kRollbackTask) {
                const HWND text = Item(kSettingsTextId);
                ::ShowWindow(text, SW_SHOW);
                RECT box{};
                ::GetWindowRect(settingsBlock_.m_hWnd, &box);
                RECT rect{};
                ::GetWindowRect(text, &rect);
                // Both rectangles are in screen coordinates, so their difference is a plain
                // height: a block top at 200 and a text bottom at 330 give 330 - 200 + 10 = 140.
                const int height = rect.bottom - box.top + 10;
                if (height != box.bottom - box.top) {
                    ::SetWindowPos(settingsBlock_.m_hWnd, nullptr, 0, 0, box.right - box.left,
                                   height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                }
            }
        }
        SetTextOnce(m_hWnd, kSettingsTextId, settingsText_, settings.bstrVal);
    } else {
        if (settingsTextMode_) {
            settingsTextMode_ = false;
            // ShowAll brings back every control of the block, also rows of other task types and
            // the properties link. The link is therefore hidden again for a nil task, and the
            // records are forgotten below so that ReadSettings reports a change even for equal
            // settings and ShowSettings picks the rows anew.
            settingsBlock_.ShowAll(true);
            ::ShowWindow(Item(kSettingsTextId), SW_HIDE);
            if (nilTask_) settingsBlock_.ShowControlByHandle(Item(kPropertiesLinkId), false);
            settingsBlock_.FitHeight();
            // The rows of the type come back as they were last chosen.
            basesSettings_.reset();
            componentsSettings_.reset();
            retranslationSettings_.reset();
        }
        // An unreadable account leaves the text shown before.
        Settings::TaskRunAsInfo account;
        if (Settings::TaskRunAsInfoFromVariant(runAs, account)) {
            SetTextOnce(m_hWnd, 297, runAsText_,
                        account.Enable ? account.ImpersonationLogin : LoadText(5138));
        }
        ShowSettings(settings);
    }
    ShowStatistics(statistics);
    blockList_.LayoutAll();
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// True only when a record was read and differs from the one last shown, which it then replaces.
// False covers both unreadable and unchanged settings, and the caller leaves the page alone in
// either case. A nil task's settings come as history rows and go through Form; others are read
// directly into the record.
template <class Record, class Form>
bool CUpdStatePage::ReadSettings(const VARIANT& settings, std::optional<Record>& shown,
                                 Record& read) {
    if (nilTask_) {
        Form form;
        if (!SettingsFromHistoryRows(settings, form)) return false;
        read = form.Settings;
    } else if (!ReadServiceSettings(settings, read)) {
        return false;
    }
    if (shown && *shown == read) return false;
    shown = read;
    return true;
}

// The bounds are positions within settingsBlock_, not dialog ids.
void CUpdStatePage::ShowRows(std::size_t first, std::size_t last, bool show) {
    settingsBlock_.ShowControls(first, last, show);
}

// Each case fills its fields and then sets both type-dependent ranges, 9 to 12 for components and
// 15 to 18 for retranslation, so rows left visible by another type disappear. Rollback and unknown
// types have nothing to show.
void CUpdStatePage::ShowSettings(const VARIANT& settings) {
    switch (taskType_) {
        case kBasesTask: {
            Settings::UpdateBasesSettings record;
            if (!ReadSettings<Settings::UpdateBasesSettings,
                              Settings::UpdateBasesSettingsForReport>(settings, basesSettings_,
                                                                      record)) {
                return;
            }
            ShowSourceOptions(record.CommonSettings.SourceOptions.Effective());
            ShowRows(15, 18, false);
            ShowRows(9, 12, false);
            break;
        }
        case kComponentsTask: {
            Settings::UpdateComponentsSettings record;
            if (!ReadSettings<Settings::UpdateComponentsSettings,
                              Settings::UpdateComponentsSettingsForReport>(
                    settings, componentsSettings_, record)) {
                return;
            }
            ShowSourceOptions(record.CommonSettings.SourceOptions.Effective());
            ::SetDlgItemTextW(
                m_hWnd, 295,
                LoadText(record.ServerRebootAllowed.Effective() ? 5136 : 5137).c_str());
            // Any other action leaves the field's text as it is.
            const LONG action = record.Action.Effective();
            if (action == 1 || action == 2) {
                ::SetDlgItemTextW(m_hWnd, 294, LoadText(action == 1 ? 5139 : 5140).c_str());
            }
            ShowRows(15, 18, false);
            ShowRows(9, 12, true);
            break;
        }
        case kRetranslationTask: {
            Settings::RetranslateUpdatesSettings record;
            if (!ReadSettings<Settings::RetranslateUpdatesSettings,
                              Settings::RetranslateUpdatesSettingsForReport>(
                    settings, retranslationSettings_, record)) {
                return;
            }
            ShowSourceOptions(record.CommonSettings.SourceOptions.Effective());
            ::SetDlgItemTextW(m_hWnd, 303, record.RetranslationFolder.Effective().c_str());
            // The text ids follow the mode: 1 gives 5141 and 4 gives 5144. The range check matters
            // because the neighbours 5140 and 5145 are texts of other fields.
            const LONG mode = record.RetranslationMode.Effective();
            if (mode >= 1 && mode <= 4) {
                ::SetDlgItemTextW(m_hWnd, 301, LoadText(5140 + static_cast<UINT>(mode)).c_str());
            }
            ShowRows(15, 18, true);
            ShowRows(9, 12, false);
            break;
        }
        default:
            break;
    }
}

// Type 1 shows rows 7 to 8 without the list, type 2 neither, type 3 both. Another type leaves the
// source text and rows unchanged, but the field at the end is still written.
void CUpdStatePage::ShowSourceOptions(const Settings::UpdateSourceOptions& options) {
    const HWND list = Item(kSourceListId);
    switch (options.SourceType) {
        case 1:
            ::SetDlgItemTextW(m_hWnd, 289, LoadText(5145).c_str());
            settingsBlock_.ShowControlByHandle(list, false);
            ShowRows(7, 8, true);
            break;
        case 2:
            ::SetDlgItemTextW(m_hWnd, 289, LoadText(5146).c_str());
            settingsBlock_.ShowControlByHandle(list, false);
            ShowRows(7, 8, false);
            break;
        case 3: {
            ::SetDlgItemTextW(m_hWnd, 289, LoadText(5147).c_str());
            settingsBlock_.ShowControlByHandle(list, true);
            ShowRows(7, 8, true);
            CListViewCtrl sources(list);
            // Inserting items and setting their check state sends LVN_ITEMCHANGING back to
            // OnNotify during the call; without this flag it would refuse the page's own check
            // marks.
            fillingSources_ = true;
            sources.DeleteAllItems();
            int row = 0;
            for (const auto& source : options.CustomSources) {
                // Empty entries take no row, as the row number advances only on insertion.
                if (!source) continue;
                const int item = sources.InsertItem(row++, source->Url.c_str());
                // The check box is a state image whose number sits in bits 12 to 15: image 2,
                // checked, is 0x2000 and image 1, unchecked, is 0x1000.
                LVITEMW state{};
                state.stateMask = LVIS_STATEIMAGEMASK;
                state.state = (source->Enabled ? 2u : 1u) << 12;
                ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item),
                               reinterpret_cast<LPARAM>(&state));
            }
            fillingSources_ = false;
            // On the last column, here the only one, this value fills the remaining width of the
            // list.
            sources.SetColumnWidth(0, LVSCW_AUTOSIZE_USEHEADER);
            break;
        }
        default:
            break;
    }
    ::SetDlgItemTextW(m_hWnd, 293,
                      LoadText(options.UseVLServersWhenUnavailable ? 5136 : 5137).c_str());
}

// A non-null string puts the list into text mode; otherwise the record for the task type is read,
// and an unreadable or unchanged one leaves the rows alone. Rollback has no statistics.
void CUpdStatePage::ShowStatistics(const VARIANT& statistics) {
    if (statistics.vt == VT_BSTR && statistics.bstrVal != nullptr) {
        ShowStatisticsText(statisticsList_, statisticsBlock_, statisticsTextMode_, statisticsText_,
                           statistics.bstrVal, 2);
        return;
    }
    // The rows are rebuilt without values, so the remembered records must go too; otherwise a
    // record equal to the last one would be skipped and the new rows would stay blank.
    if (statisticsTextMode_) {
        statisticsTextMode_ = false;
        statisticsText_.reset();
        received_.reset();
        componentsStatistics_.reset();
        AddStatisticsRows();
        UpdateLayout();
    }
    if (taskType_ == kBasesTask || taskType_ == kRetranslationTask) {
        UpdateTaskState record;
        if (!FromVariant(statistics, record) || (received_ && *received_ == record)) return;
        received_ = record;
        statisticsList_.SetText(0, textBuilder_->ByteSizeText(record.BytesReceived));
    } else if (taskType_ == kComponentsTask) {
        UpdateTaskStatistics record;
        if (!FromVariant(statistics, record) ||
            (componentsStatistics_ && *componentsStatistics_ == record)) {
            return;
        }
        componentsStatistics_ = record;
        statisticsList_.SetText(0, textBuilder_->ByteSizeText(record.State.BytesReceived));
        // Limited before the cast to int, so a count of 0x80000000 shows as 2147483647 and not as
        // a negative number.
        statisticsList_.SetNumber(
            1, static_cast<int>(std::min<ULONGLONG>(CriticalUpdatesAvailable(record), 0x7FFFFFFF)));
        statisticsList_.SetNumber(2, static_cast<int>(record.PlannedAvailable));
        statisticsList_.SetNumber(3, static_cast<int>(record.ApplyErrors));
    }
}

void CUpdStatePage::OnLinkClicked(int id) {
    if (!taskPad_) return;
    const platform::com_ptr<IVLTaskPad> taskPad = taskPad_;  // a call may re-initialise the page
    switch (id) {
        case 292:
            taskPad->OpenLog(3);
            break;
        case kPropertiesLinkId:
            taskPad->ShowProperties(3);
            break;
        case 322:
            taskPad->Refresh();
            break;
        case 323:
            taskPad->ShowHelp(3);
            break;
        case 379:
            taskPad->ShowHelp(53);
            break;
        default:
            break;
    }
}

LRESULT CUpdStatePage::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    PaintStateBlocks(m_hWnd, stateBlock_, settingsBlock_, statisticsBlock_);
    return 0;
}

// The header is painted after the background, which would cover it in the other order. Returning 1
// tells Windows that the erasing is done.
LRESULT CUpdStatePage::OnEraseBackground(UINT, WPARAM wparam, LPARAM, BOOL&) {
    const auto dc = reinterpret_cast<HDC>(wparam);
    background_.Paint(m_hWnd, dc, whiteBrush_, Item(307), scrollOffset());
    RECT client{};
    GetClientRect(&client);
    header_.Paint(dc, client, scrollOffset(), headerHeight_);
    return 1;
}

LRESULT CUpdStatePage::OnNotify(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (header != nullptr && header->code == LVN_ITEMCHANGING &&
        header->hwndFrom == Item(kSourceListId)) {
        // A check changes the state image bits: 0x1000 to 0x2000 differs by 0x3000, so TRUE
        // refuses it. A mere selection change leaves these bits equal and passes.
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
        // The custom sources' check boxes show the settings; the user cannot change them.
        if (!fillingSources_ &&
            ((change->uOldState ^ change->uNewState) & LVIS_STATEIMAGEMASK) != 0) {
            return TRUE;
        }
        return FALSE;
    }
    if (header != nullptr && header->code == NM_CUSTOMDRAW &&
        header->hwndFrom == statisticsList_.m_hWnd) {
        return statisticsList_.OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
    }
    // Other notifications go on to the chained maps.
    handled = FALSE;
    return 0;
}

LRESULT CUpdStatePage::OnHelp(UINT, WPARAM, LPARAM, BOOL&) {
    std::wstring helpFile;
    detail::ShowHelpTopic(m_hWnd, GetHelpTopic(), helpFile);
    return TRUE;
}

// Serves edit and static controls alike; control 285 is passed along with statusColor_, the colour
// SetData last chose for it.
LRESULT CUpdStatePage::OnCtlColor(UINT, WPARAM wparam, LPARAM lparam, BOOL&) {
    return StatePageColors(wparam, lparam, Item(285), statusColor_, whiteBrush_);
}

}  // namespace Orvex::TreePane
