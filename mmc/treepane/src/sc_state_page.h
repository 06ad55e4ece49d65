// The script-checking task's state page: a page of dialog 106 under a header band and a tab
// strip with the task's state and action links, its settings, its statistics and its links.
#pragma once

#include "action_links.h"
#include "edit_ex.h"
#include "gdiplus_user.h"
#include "my_scroll.h"
#include "smart_block.h"
#include "smart_dialog.h"
#include "stat_list_view.h"
#include "state_page_support.h"
#include "tab_strip.h"

#include "atl/window.h"
#include "datastruct/task_statistics_ser.h"
#include "localizer/general_localizer.h"
#include "settings/script_checker_settings.h"
#include "treepane/taskpad.h"

#include "com/owners.h"
#include "com/variant.h"
#include "user/control_messages.h"
#include "user/message.h"

#include <memory>
#include <optional>
#include <string>

namespace Orvex::TreePane {

// A scrollable dialog page that keeps a task's last shown state beside the controls showing it.
// The caller creates the window with Create, supplies the task pad through Init and then calls
// SetData for each refresh; SetData does nothing while there is no window. Messages pass the
// scroll base first, then the page's own handlers, then the two link bases. The page owns its font
// and brush, which live until its destructor has destroyed the window.
class CStatePage : public CDialogImplBase,
                   public CMyScrollImpl<CStatePage>,
                   public CTaskActionLinks<CStatePage>,
                   public CLinksCollection<CStatePage>,
                   public CTaskPadCommands<CStatePage>,
                   public CGdiPlusUser {
public:
    // The text builder on the snap-in's folder (else this module's); throws when it cannot load.
    explicit CStatePage(const std::wstring& textFolder);
    ~CStatePage() override;

    BEGIN_MSG_MAP(CStatePage)
    if (uMsg != WM_PAINT && uMsg != WM_PRINTCLIENT) {
        // The two paint messages skip the scroll base, so WM_PAINT is sure to reach OnPaint below.
        CHAIN_MSG_MAP(CMyScrollImpl<CStatePage>)
    }
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_HELP, OnHelp)
    MESSAGE_HANDLER(WM_CTLCOLOREDIT, OnCtlColor)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColor)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    CHAIN_MSG_MAP(CTaskActionLinks<CStatePage>)
    CHAIN_MSG_MAP(CLinksCollection<CStatePage>)
    END_MSG_MAP()

    int GetHelpTopic() const { return 82183; }
    HWND Create(HWND parent, const RECT& rect);
    void Init(IUnknown* callback);
    void SetData(const VARIANT& state, const VARIANT& settings, const VARIANT& statistics,
                 const VARIANT& predefined, const wchar_t* scheduling, const wchar_t* nextStart);

    void OnLinkClicked(int id);
    // Returned by value, so the caller holds its own reference even if Init replaces the page's
    // pointer during a call.
    platform::com_ptr<IVLTaskPad> TaskPad() const { return taskPad_; }
    long TaskKind() const { return 4; }

    char indicator() const noexcept { return indicator_; }

private:
    // Null when the window has no such control.
    HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
    void AddStatisticsRows();
    void ShowSettings(const VARIANT& settings);
    void ShowStatistics(const VARIANT& statistics);

    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnPaint(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnEraseBackground(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnHelp(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCtlColor(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnNotify(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    platform::com_ptr<IVLTaskPad> taskPad_;
    // Made in the constructor, so SetData can use it without a null test.
    std::unique_ptr<CGeneralLocalizer> textBuilder_;
    CSmartBlock stateBlock_;
    CSmartBlock settingsBlock_;
    CSmartBlock statisticsBlock_;
    CSmartBlockList blockList_;
    CStatListView statisticsList_;
    HFONT statusFont_ = nullptr;
    HBRUSH whiteBrush_ = nullptr;
    CEditEx scheduleEdit_;
    // Set by SetData and read when control 285 next asks for its colours.
    COLORREF statusColor_ = kStatusNormalColor;
    // Keeps this start value until SetData reads a state.
    char indicator_ = 'g';
    PageBackground background_;
    CMyTabs tabs_;
    StateTexts stateTexts_;
    // The name the header was last composed for; SetData compares it with the new one.
    std::wstring title_;
    // Optional, so that nothing written yet differs from an empty text, which an action without a
    // string produces.
    std::optional<std::wstring> actionText_;
    std::optional<std::wstring> trustedZoneText_;
    // True while the list shows a text instead of its four rows; leaving this mode rebuilds them.
    bool statisticsTextMode_ = false;
    std::optional<std::wstring> statisticsText_;
    // The record whose counts are in the rows. It is empty before the first record and after text
    // mode, so the next record is written in full.
    std::optional<ScTaskStatistics> statistics_;
    // True while the text control stands in for the settings; ShowSettings changes visibility and
    // block height only when this flips.
    bool settingsTextMode_ = false;
    std::optional<std::wstring> settingsText_;
    IndicatorImages indicators_;
    HeaderBand header_;
    // Replaced in OnInitDialog by the bottom edge of the tab strip, if there is one.
    int headerHeight_ = 30;
};

}  // namespace Orvex::TreePane
