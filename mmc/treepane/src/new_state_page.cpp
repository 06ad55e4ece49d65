// The task state page of the state page control: status with its indicator and colour, start
// time, schedule, next start, the settings summary, the statistics list and the links that send
// the user's commands to the task node.
#include "new_state_page.h"

#include "module.h"
#include "ui_utils.h"

#include "datastruct/task_info_ser.h"
#include "settings/predefined_tasks_settings.h"

#include "user/controls.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/paint.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <algorithm>

namespace Orvex::TreePane {
namespace {

// Shows a task's status, settings summary and statistics in a child dialog and passes link clicks
// to the task pad. Init stores the task type and the task pad, and SetData then picks locks,
// hidden commands and the source of the settings text by that type, so Init has to come first.
// Both full data and statistics-only updates end in UpdateStatistics, which fills the table,
// refreshes the link that switches views and lays the blocks out again. Data that arrives while
// there is no window is dropped, not kept for later.
constexpr WORD kDialogId = 263;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kStatisticsLinkId = 297;
constexpr int kLinkIds[] = {292, 322, 323, 406, 320, 321, 293, kStatisticsLinkId};

// The policy lock of the task type's start options; false when the section does not read.
bool StartOptionsLocked(int taskType, const VARIANT& predefined) {
    Settings::PredefinedTasksSettings section;
    if (!Settings::ReadPredefinedTasksSettingsFromVariant(predefined, section)) return false;
    switch (taskType) {
        case kIcapScannerTaskType:
            return section.ICAPSCannerStartOptions.locked;
        case kNubisTaskType:
            return section.NubisSeriveStartOptions.locked;
        case kAppControlTaskType:
            return section.ApplicationControlStartOptions.locked;
        default:
            return false;
    }
}

}  // namespace

CNewStatePage::CNewStatePage(const std::wstring& textFolder)
    : CSmartDialog(kDialogId),
      CTaskActionLinks<CNewStatePage>(358, 359, kLinkColor, true),
      CLinksCollection<CNewStatePage>(kLinkColor),
      textBuilder_(std::make_unique<CGeneralLocalizer>(textFolder.c_str(), 4096)) {}

CNewStatePage::~CNewStatePage() {
    // The window goes before the GDI objects, because it still erases with the brush and its
    // status control still holds the font. Destroying it here, in the destructor body, also lets
    // OnDestroy run while the members exist.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    FreeGdi();
}

void CNewStatePage::FreeGdi() {
    background_.Free();
    if (statusFont_ != nullptr) ::DeleteObject(statusFont_);
    statusFont_ = nullptr;
    if (whiteBrush_ != nullptr) ::DeleteObject(whiteBrush_);
    whiteBrush_ = nullptr;
}

HWND CNewStatePage::CreatePage(HWND parent) { return CreateStatePage(*this, kDialogId, parent); }

int CNewStatePage::GetHelpTopic() {
    switch (taskType_) {
        case kIcapScannerTaskType:
            return 92043;
        case kIntegrityTaskType:
            return 92584;
        default:
            return 0;
    }
}

LRESULT CNewStatePage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    const auto item = [this](int id) { return ::GetDlgItem(m_hWnd, id); };
    linksGroup_.SubclassWindow(item(307));
    statisticsList_.SubclassWindow(item(296));
    scheduleEdit_.SubclassWindow(item(287));

    whiteBrush_ = ::CreateSolidBrush(kWhite);

    SetUpStateBlocks(m_hWnd, stateBlock_, settingsBlock_, statisticsBlock_, blockList_, nullptr,
                     indicators_.green);
    linksGroup_.Init();
    indicator_ = 'g';

    background_.Load(m_hWnd);

    for (int id : kLinkIds) AddLink(id, true);
    // Init hands the type to the table only when the window exists, so a type set before creation
    // is passed on here.
    statistics_.SetTaskType(static_cast<ULONG>(taskType_));
    UpdateStatisticsLink();
    ::ShowWindow(item(kStatisticsLinkId), SW_HIDE);

    statusFont_ =
        CreateDerivedFont(reinterpret_cast<HFONT>(::SendMessageW(item(285), WM_GETFONT, 0, 0)), 600,
                          false, 0, nullptr);
    // WM_SETFONT does not copy the font, so statusFont_ has to live as long as the control uses
    // it.
    if (statusFont_ != nullptr) {
        ::SendMessageW(item(285), WM_SETFONT, reinterpret_cast<WPARAM>(statusFont_), FALSE);
    }
    // No state has been read yet; -1 stands until SetData passes on the state it shows.
    SetState(-1);
    ::SetFocus(m_hWnd);
    return TRUE;
}

LRESULT CNewStatePage::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    background_.Release();
    handled = FALSE;
    return 0;
}

HRESULT CNewStatePage::Init(int taskType, IUnknown* callback) {
    taskType_ = taskType;
    // The old pad is dropped first, so a null callback or one without the interface leaves no pad,
    // and link clicks are then ignored.
    taskPad_.reset();
    if (callback != nullptr) {
        static_cast<void>(callback->QueryInterface(IID_IVLTaskPad, taskPad_.put_void()));
    }
    if (m_hWnd != nullptr) {
        statistics_.SetTaskType(static_cast<ULONG>(taskType_));
        UpdateStatisticsLink();
        // Only these types have a short view to switch to.
        const bool twoViews = taskType_ == kIcapScannerTaskType || taskType_ == kNubisTaskType;
        ::ShowWindow(::GetDlgItem(m_hWnd, kStatisticsLinkId), twoViews ? SW_SHOW : SW_HIDE);
    }
    return S_OK;
}

HRESULT CNewStatePage::SetData(const VARIANT& state, const VARIANT& settings,
                               const VARIANT& statistics, const VARIANT& predefined,
                               const wchar_t* scheduling, const wchar_t* nextStart) {
    if (m_hWnd == nullptr) return S_OK;
    const auto item = [this](int id) { return ::GetDlgItem(m_hWnd, id); };
    // For example, 8195 is 0x2003 and has the bit, while 4102 is 0x1006 and has not.
    const bool onDemand = (taskType_ & kOnDemandTaskBit) != 0;

    TaskInfo info;
    const bool stateRead = TaskInfoSerializer::FromVariant(state, info);
    // A state that does not read leaves the previous texts, colour and indicator in place, while
    // the settings and statistics below are still updated.
    if (stateRead) {
        const LONG shown =
            ShowStateTexts(m_hWnd, *textBuilder_, info, stateTexts_, scheduling, nextStart);
        // The links and the look both follow the value that ShowStateTexts returns, not the raw
        // record, so they agree with each other.
        SetState(shown);
        const StatusLook look = StatusLookOf(shown, onDemand);
        indicator_ = look.indicator;
        statusColor_ = look.color;
        stateBlock_.SetImage(indicators_.For(look.indicator), 0);
        ::InvalidateRect(item(285), nullptr, TRUE);
    }

    switch (taskType_) {
        case kIcapScannerTaskType:
        case kNubisTaskType:
        case kAppControlTaskType: {
            // A policy section that does not read counts as unlocked, so the start commands stay
            // enabled.
            const bool locked = StartOptionsLocked(taskType_, predefined);
            ::EnableWindow(item(358), locked ? FALSE : TRUE);
            if (taskType_ == kNubisTaskType) {
                ::EnableWindow(item(359), locked ? FALSE : TRUE);
            } else {
                ::ShowWindow(item(359), SW_HIDE);
            }
            break;
        }
        // Links 320 and 321 open property pages 22 and 23, which this task type does not offer
        // from here.
        case kIntegrityTaskType:
            ::ShowWindow(item(359), SW_HIDE);
            ::EnableWindow(item(320), FALSE);
            ::EnableWindow(item(321), FALSE);
            break;
        case kRuleGeneratorTaskType:
            ::ShowWindow(item(359), SW_HIDE);
            break;
        default:
            break;
    }

    // The text has three sources: a string is shown as it came, the integrity task takes its
    // description from the state, and other types get a summary built from the settings. If the
    // integrity task's state did not read, the text stays empty and clears the control.
    std::wstring settingsText;
    if (settings.vt == VT_BSTR) {
        settingsText = settings.bstrVal != nullptr ? settings.bstrVal : L"";
    } else if (taskType_ == kIntegrityTaskType) {
        if (stateRead) settingsText = info.PersistentInfo.Description;
    } else {
        settingsText = textBuilder_->SettingsSummaryText(taskType_, settings);
    }
    // The optional tells "nothing shown yet" from "empty text shown": a first empty text is still
    // written, and a later identical one is skipped, so the control is not redrawn for nothing.
    if (!settingsText_ || *settingsText_ != settingsText) {
        settingsText_ = settingsText;
        ::SetDlgItemTextW(m_hWnd, 261, settingsText.c_str());
    }

    UpdateStatistics(statistics);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return S_OK;
}

HRESULT CNewStatePage::SetStatistics(const VARIANT& statistics) {
    if (m_hWnd != nullptr) UpdateStatistics(statistics);
    return S_OK;
}

void CNewStatePage::UpdateStatistics(const VARIANT& statistics) {
    statistics_.SetStatistics(static_cast<ULONG>(taskType_), statistics);
    UpdateStatisticsLink();
    // The layout runs last, so that the blocks are placed around the updated table.
    blockList_.LayoutAll();
}

void CNewStatePage::UpdateStatisticsLink() {
    // The caption follows the view in use, 5194 for the full one and 5193 otherwise, so this has
    // to run again after each toggle.
    SetLinkText(kStatisticsLinkId, LoadText(statistics_.fullView() ? 5194 : 5193).c_str());
    if (m_hWnd != nullptr) {
        ::EnableWindow(::GetDlgItem(m_hWnd, kStatisticsLinkId),
                       statistics_.textMode() ? FALSE : TRUE);
    }
}

bool CNewStatePage::GetMinSize(int& width, int& height) {
    if (m_hWnd == nullptr) return false;
    // The margins are added to the far edges of the blocks: a right edge of 400 and a bottom of
    // 500 give 410 by 525.
    width = blockList_.GetRight() + 10;
    height = blockList_.GetBottom() + 25;
    return true;
}

void CNewStatePage::OnLinkClicked(int id) {
    // This check precedes the switch, so without a pad even the statistics link, which makes no
    // call on it, does nothing.
    if (!taskPad_) return;
    const platform::com_ptr<IVLTaskPad> taskPad = taskPad_;  // a call may re-initialise the page
    switch (id) {
        case 292:
            taskPad->OpenLog(0);
            break;
        case 293:
        case 406:
            taskPad->ShowProperties(0);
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
        case kStatisticsLinkId:
            statistics_.ToggleFullView();
            UpdateStatisticsLink();
            blockList_.LayoutAll();
            break;
        default:
            break;
    }
}

LRESULT CNewStatePage::OnEraseBackground(UINT, WPARAM wparam, LPARAM, BOOL&) {
    background_.Paint(m_hWnd, reinterpret_cast<HDC>(wparam), whiteBrush_, ::GetDlgItem(m_hWnd, 307),
                      POINT{0, 0});
    // A nonzero result tells Windows that the background is done, so it is not erased a second
    // time.
    return 1;
}

LRESULT CNewStatePage::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    PaintStateBlocks(m_hWnd, stateBlock_, settingsBlock_, statisticsBlock_);
    return 0;
}

LRESULT CNewStatePage::OnCtlColor(UINT, WPARAM wparam, LPARAM lparam, BOOL&) {
    // Windows does not free a brush returned from a colour message, so the page keeps owning
    // whiteBrush_.
    return StatePageColors(wparam, lparam, ::GetDlgItem(m_hWnd, 285), statusColor_, whiteBrush_);
}

LRESULT CNewStatePage::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& handled) {
    if (statisticsList_.m_hWnd != nullptr) ::SetFocus(statisticsList_.m_hWnd);
    // The click only moves the focus; leaving it unhandled lets the rest of the message map see
    // it.
    handled = FALSE;
    return 0;
}

LRESULT CNewStatePage::OnNotify(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    // The message map asks the base dialog and the link classes first, so this sees just the
    // notifications they left. Whatever is not custom drawing of the statistics list is passed on
    // as unhandled.
    if (header == nullptr || header->code != NM_CUSTOMDRAW ||
        header->hwndFrom != statisticsList_.m_hWnd) {
        handled = FALSE;
        return 0;
    }
    return statisticsList_.OnCustomDraw(
        reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(header)));
}

}  // namespace Orvex::TreePane
