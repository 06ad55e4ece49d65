// The script-checking task's state page: status, times and action links with the script
// checker's start-option lock, the suspicious-script action, heuristics and trusted zone, the
// four script counters, text modes in place of settings and statistics, and the links.
#include "sc_state_page.h"

#include "help_link.h"
#include "module.h"
#include "ui_utils.h"

#include "datastruct/task_info.h"
#include "datastruct/task_info_ser.h"
#include "localizer/task_settings_readers.h"
#include "settings/predefined_tasks_settings.h"
#include "settings/script_checker_settings_ser.h"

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

// Runs the dialog page that shows one task's state, settings and statistics and passes link clicks
// on to the task pad. OnInitDialog attaches the controls and prepares blocks, links, font,
// background and header band; SetData then sends each new set of values through the state,
// settings and statistics steps and lays the blocks out again. Texts and counters shown last are
// kept in members and compared on the next refresh. Settings and statistics may each arrive as
// plain text instead of a record, so each has a mode flag that is cleared when record values come
// back.
constexpr WORD kDialogId = 106;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kTrustedZoneLinkId = 303;
constexpr int kSettingsTextId = 342;
// Each id here becomes a link in OnInitDialog and has its own case in OnLinkClicked; a new link
// needs both, or its click ends in the default case.
constexpr int kLinkIds[] = {292, 293, 320, 321, 322, 323, 379, kTrustedZoneLinkId};

}  // namespace

// 358 and 359 are the controls that SetData also enables or disables for the start-option lock, so
// a changed id must be changed there too.
CStatePage::CStatePage(const std::wstring& textFolder)
    : CTaskActionLinks<CStatePage>(358, 359, kLinkColor, true),
      CLinksCollection<CStatePage>(kLinkColor),
      textBuilder_(std::make_unique<CGeneralLocalizer>(textFolder.c_str(), 4096)) {}

// The window goes first: DestroyWindow sends WM_DESTROY at once, and OnDestroy still uses
// background_. The font and brush follow when no control can be using them. IsWindow covers a
// handle whose window was already destroyed, for example with its parent.
CStatePage::~CStatePage() {
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    background_.Free();
    header_.Free();
    if (statusFont_ != nullptr) ::DeleteObject(statusFont_);
    if (whiteBrush_ != nullptr) ::DeleteObject(whiteBrush_);
}

HWND CStatePage::Create(HWND parent, const RECT& rect) {
    return CreateStatePage(*this, kDialogId, parent, &rect);
}

// The row order is what ShowStatistics relies on: 0 blocked, 1 dangerous, 2 suspicious, 3
// processed. It runs at start and again when the list leaves text mode. The block is updated after
// FitHeight so that it meets the list at its new height.
void CStatePage::AddStatisticsRows() {
    statisticsList_.Reset();
    for (UINT id : {5113u, 5114u, 5115u}) statisticsList_.AddRow(LoadText(id), true, 0, false);
    statisticsList_.AddRow(LoadText(5116), false, 0, false);
    statisticsList_.FitHeight();
    statisticsBlock_.UpdateControlByHandle(statisticsList_.m_hWnd);
}

// The controls are subclassed before anything else because the later steps work through those
// members; AddStatisticsRows, for one, needs the list attached.
LRESULT CStatePage::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    tabs_.SubclassWindow(Item(355));
    statisticsList_.SubclassWindow(Item(296));
    scheduleEdit_.SubclassWindow(Item(287));
    whiteBrush_ = ::CreateSolidBrush(kWhite);

    SetUpStateBlocks(m_hWnd, stateBlock_, settingsBlock_, statisticsBlock_, blockList_,
                     Item(kSettingsTextId), indicators_.green);
    // No state is known yet; -1 stands until SetData gets a readable state.
    SetState(-1);
    for (int id : kLinkIds) AddLink(id, true);
    AddStatisticsRows();

    // Derived from the font the control already has. WM_SETFONT does not hand over ownership, so
    // the page keeps the handle and deletes it only after the window is gone. If creation fails,
    // the control stays with its dialog font.
    statusFont_ =
        CreateDerivedFont(reinterpret_cast<HFONT>(::SendMessageW(Item(285), WM_GETFONT, 0, 0)), 600,
                          false, 0, nullptr);
    if (statusFont_ != nullptr) {
        ::SendMessageW(Item(285), WM_SETFONT, reinterpret_cast<WPARAM>(statusFont_), FALSE);
    }
    RECT client{};
    GetClientRect(&client);
    SetScrollSize(client.right, client.bottom, false);
    // Posted rather than sent, so the size is handled from the message queue, after the header
    // band and tab strip below have been set up.
    PostMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));

    // The box's caption with its link part as the link: the page never ticks or reads it.
    std::wstring caption = LoadText(5119);
    for (const wchar_t* mark : {L"<h=1>", L"</h>"}) {
        // The search starts again from the front after each erase, so repeated marks go too. Every
        // pass shortens the text, so the loop ends.
        for (std::size_t at = caption.find(mark); at != std::wstring::npos;
             at = caption.find(mark)) {
            caption.erase(at, std::wcslen(mark));
        }
    }
    SetLinkText(kTrustedZoneLinkId, caption.c_str());

    header_.Load(m_hWnd, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)), 257);
    background_.Load(m_hWnd);
    if (tabs_.m_hWnd != nullptr) {
        RECT strip{};
        ::GetWindowRect(tabs_.m_hWnd, &strip);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&strip), 2);
        // The strip's rectangle is now in client coordinates, so its bottom is the height of the
        // band above the page: a strip from 40 to 62 gives 62. Without a tab control the member's
        // initial 30 stays.
        headerHeight_ = strip.bottom;
        tabs_.ResetTabs();
        tabs_.AddTab(LoadText(5206).c_str());
    }
    ::ShowWindow(Item(kSettingsTextId), SW_HIDE);
    return TRUE;
}

// Only the background is released here, since the child controls still exist during WM_DESTROY and
// may use the font and brush. Clearing handled lets the message go on to the chained maps.
LRESULT CStatePage::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    background_.Release();
    handled = FALSE;
    return 0;
}

// The old pointer is dropped first, so a null callback or an unsupported interface leaves the page
// without a task pad, and its links then do nothing.
void CStatePage::Init(IUnknown* callback) {
    taskPad_.reset();
    if (callback != nullptr) {
        static_cast<void>(callback->QueryInterface(IID_IVLTaskPad, taskPad_.put_void()));
    }
}

// Needs the window, so a call before Create has no effect. The parts are independent: an
// unreadable state keeps the old title, texts and indicator, while settings, statistics and lock
// are still brought up to date.
void CStatePage::SetData(const VARIANT& state, const VARIANT& settings, const VARIANT& statistics,
                         const VARIANT& predefined, const wchar_t* scheduling,
                         const wchar_t* nextStart) {
    if (m_hWnd == nullptr) return;
    TaskInfo info;
    if (TaskInfoSerializer::FromVariant(state, info)) {
        // Only a changed name composes the header again and repaints the whole page at once.
        if (info.PersistentInfo.Name != title_) {
            title_ = info.PersistentInfo.Name;
            header_.Compose(title_);
            ::InvalidateRect(m_hWnd, nullptr, TRUE);
            ::UpdateWindow(m_hWnd);
        }
        // The value returned here, not the raw record, drives the action links, the colour and the
        // image, so the three agree.
        const LONG shown =
            ShowStateTexts(m_hWnd, *textBuilder_, info, stateTexts_, scheduling, nextStart);
        SetState(shown);
        const StatusLook look = StatusLookOf(shown, false);
        indicator_ = look.indicator;
        statusColor_ = look.color;
        stateBlock_.SetImage(indicators_.For(look.indicator), 0);
        ::InvalidateRect(Item(285), nullptr, TRUE);
    }
    ShowSettings(settings);
    ShowStatistics(statistics);
    Settings::PredefinedTasksSettings section;
    // A section that cannot be read counts as not locked, which enables both controls. This comes
    // after SetState, so the lock has the last word in this call.
    const bool locked = Settings::ReadPredefinedTasksSettingsFromVariant(predefined, section) &&
                        section.SCTaskStartOptions.locked;
    ::EnableWindow(Item(358), locked ? FALSE : TRUE);
    ::EnableWindow(Item(359), locked ? FALSE : TRUE);
    statisticsBlock_.UpdateControlByHandle(statisticsList_.m_hWnd);
    // Layout waits until here because ShowSettings and ShowStatistics can both change the height
    // of their blocks.
    blockList_.LayoutAll();
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CStatePage::ShowSettings(const VARIANT& settings) {
    if (settings.vt == VT_BSTR) {
        if (!settingsTextMode_) {
            settingsTextMode_ = true;
            settingsBlock_.ShowAll(false);
            const HWND text = Item(kSettingsTextId);
            ::ShowWindow(text, SW_SHOW);
            RECT box{};
            ::GetWindowRect(settingsBlock_.m_hWnd, &box);
            RECT rect{};
            ::GetWindowRect(text, &rect);
            // Both rectangles are in screen coordinates, so they can be subtracted directly. With
            // the box's top at 100 and the text's bottom at 180 the block becomes 90 high, which
            // leaves 10 below the text.
            const int height = rect.bottom - box.top + 10;
            if (height != box.bottom - box.top) {
                ::SetWindowPos(settingsBlock_.m_hWnd, nullptr, 0, 0, box.right - box.left, height,
                               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
        SetTextOnce(m_hWnd, kSettingsTextId, settingsText_,
                    settings.bstrVal != nullptr ? settings.bstrVal : L"");
        return;
    }
    Settings::SCSettings record;
    // The record is read before text mode ends, so an unreadable one leaves the present display
    // alone.
    if (!ReadServiceSettings(settings, record)) return;
    if (settingsTextMode_) {
        settingsTextMode_ = false;
        settingsBlock_.ShowAll(true);
        ::ShowWindow(Item(kSettingsTextId), SW_HIDE);
        // Undoes the height chosen for the text, once the block's controls are visible again.
        settingsBlock_.FitHeight();
    }
    // Actions 1 and 2 have a text; another value empties the field.
    const LONG action = record.SuspiciousScriptAction.Effective();
    SetTextOnce(m_hWnd, 348, actionText_,
                action == 1   ? LoadText(5120)
                : action == 2 ? LoadText(5121)
                              : std::wstring());
    SetTextOnce(m_hWnd, 291, trustedZoneText_,
                LoadText(record.UseTrustedZoneSettings.Effective() ? 5117 : 5118));
    // Levels 1 to 3 map to strings 5159 to 5161. The range test keeps other levels from picking
    // unrelated strings.
    const LONG level = record.HeuristicAnalyzerLevel.Effective();
    if (!record.UseHeuristicAnalyzer.Effective()) {
        ::SetDlgItemTextW(m_hWnd, 290, LoadText(5118).c_str());
    } else if (level >= 1 && level <= 3) {
        ::SetDlgItemTextW(m_hWnd, 290, LoadText(5158 + static_cast<UINT>(level)).c_str());
    }
}

// A null BSTR is not taken as text here, unlike in ShowSettings; it goes on to the record path.
void CStatePage::ShowStatistics(const VARIANT& statistics) {
    if (statistics.vt == VT_BSTR && statistics.bstrVal != nullptr) {
        ShowStatisticsText(statisticsList_, statisticsBlock_, statisticsTextMode_, statisticsText_,
                           statistics.bstrVal, 1);
        return;
    }
    if (statisticsTextMode_) {
        statisticsTextMode_ = false;
        statisticsText_.reset();
        // The rebuilt rows hold no counts yet. Without this reset, a record equal to the one shown
        // before the text would be skipped by the comparison below and the rows would stay
        // unfilled.
        statistics_.reset();
        AddStatisticsRows();
    }
    ScTaskStatistics record;
    if (!FromVariant(statistics, record) || (statistics_ && *statistics_ == record)) return;
    statistics_ = record;
    statisticsList_.SetNumber(0, static_cast<int>(record.ScriptsBlocked));
    statisticsList_.SetNumber(1, static_cast<int>(record.DangerousDetected));
    statisticsList_.SetNumber(2, static_cast<int>(record.SuspiciousDetected));
    statisticsList_.SetNumber(3, static_cast<int>(record.ScriptsProcessed));
}

// A task pad call can change the page's members before it returns, so nothing here reads them
// after the switch.
void CStatePage::OnLinkClicked(int id) {
    if (!taskPad_) return;
    const platform::com_ptr<IVLTaskPad> taskPad = taskPad_;  // a call may re-initialise the page
    switch (id) {
        case 292:
            taskPad->OpenLog(2);
            break;
        case 293:
            taskPad->ShowProperties(2);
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
            taskPad->ShowHelp(2);
            break;
        case 379:
            taskPad->ShowHelp(52);
            break;
        case kTrustedZoneLinkId:
            taskPad->ShowProperties(8);
            break;
        default:
            break;
    }
}

LRESULT CStatePage::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    PaintStateBlocks(m_hWnd, stateBlock_, settingsBlock_, statisticsBlock_);
    return 0;
}

LRESULT CStatePage::OnEraseBackground(UINT, WPARAM wparam, LPARAM, BOOL&) {
    const auto dc = reinterpret_cast<HDC>(wparam);
    // The background is painted first and the header over it, both with the same scroll offset.
    // The result 1 tells Windows that erasing is done.
    background_.Paint(m_hWnd, dc, whiteBrush_, Item(307), scrollOffset());
    RECT client{};
    GetClientRect(&client);
    header_.Paint(dc, client, scrollOffset(), headerHeight_);
    return 1;
}

LRESULT CStatePage::OnHelp(UINT, WPARAM, LPARAM, BOOL&) {
    std::wstring helpFile;
    detail::ShowHelpTopic(m_hWnd, GetHelpTopic(), helpFile);
    return TRUE;
}

LRESULT CStatePage::OnCtlColor(UINT, WPARAM wparam, LPARAM lparam, BOOL&) {
    // The colour is asked for when the control repaints, which is why SetData invalidates control
    // 285 after changing statusColor_.
    return StatePageColors(wparam, lparam, Item(285), statusColor_, whiteBrush_);
}

LRESULT CStatePage::OnNotify(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (header == nullptr || header->code != NM_CUSTOMDRAW ||
        header->hwndFrom != statisticsList_.m_hWnd) {
        // Other notifications must stay unhandled to reach the two link maps chained after this
        // handler.
        handled = FALSE;
        return 0;
    }
    return statisticsList_.OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
}

}  // namespace Orvex::TreePane
