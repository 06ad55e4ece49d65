// The state page control's parts: the task state page with the task's status, schedule, settings
// summary, statistics and command links; the rule list page of the application-control task;
// and the frame that shows them under a header band and a tab strip.
#pragma once

#include "action_links.h"
#include "edit_ex.h"
#include "gdiplus_user.h"
#include "my_scroll.h"
#include "rules_list_page.h"
#include "smart_block.h"
#include "smart_dialog.h"
#include "stat_list_view.h"
#include "state_page_support.h"
#include "tab_strip.h"

#include "atl/window.h"
#include "gdi/gdiplus.h"
#include "localizer/general_localizer.h"
#include "settings/application_control_settings.h"
#include "treepane/taskpad.h"

#include "com/owners.h"
#include "com/variant.h"
#include "user/control_messages.h"
#include "user/input.h"
#include "user/message.h"

#include <memory>
#include <optional>
#include <string>

namespace Orvex::TreePane {

// The task types the control shows.
inline constexpr int kIcapScannerTaskType = 514;
inline constexpr int kNubisTaskType = 4102;
inline constexpr int kAppControlTaskType = 4103;
inline constexpr int kIntegrityTaskType = 8195;
inline constexpr int kRuleGeneratorTaskType = 8196;
// The bit of the on-demand task types.
inline constexpr int kOnDemandTaskBit = 0x2000;

// The task state page of dialog 263.
class CNewStatePage : public CSmartDialog,
                      public CTaskActionLinks<CNewStatePage>,
                      public CLinksCollection<CNewStatePage>,
                      public CTaskPadCommands<CNewStatePage>,
                      public CGdiPlusUser {
public:
    // The text builder loads its library from the folder; throws when it cannot.
    explicit CNewStatePage(const std::wstring& textFolder);
    ~CNewStatePage() override;

    BEGIN_MSG_MAP(CNewStatePage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_CTLCOLOREDIT, OnCtlColor)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColor)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    CHAIN_MSG_MAP(CSmartDialog)
    CHAIN_MSG_MAP(CTaskActionLinks<CNewStatePage>)
    CHAIN_MSG_MAP(CLinksCollection<CNewStatePage>)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    END_MSG_MAP()

    int GetHelpTopic() override;
    virtual HRESULT Init(int taskType, IUnknown* callback);
    virtual HRESULT SetData(const VARIANT& state, const VARIANT& settings,
                            const VARIANT& statistics, const VARIANT& predefined,
                            const wchar_t* scheduling, const wchar_t* nextStart);
    virtual HRESULT SetStatistics(const VARIANT& statistics);
    // The smallest client size that shows the blocks; false without a window.
    virtual bool GetMinSize(int& width, int& height);

    // The page's window as a child of parent; null when it cannot be made.
    HWND CreatePage(HWND parent);

    void OnLinkClicked(int id);
    platform::com_ptr<IVLTaskPad> TaskPad() const { return taskPad_; }
    long TaskKind() const { return 3; }

    COLORREF statusColor() const noexcept { return statusColor_; }
    // The indicator in the state block's header: 'r', 'g' or 'y'.
    char indicator() const noexcept { return indicator_; }

private:
    void UpdateStatistics(const VARIANT& statistics);
    void UpdateStatisticsLink();
    void FreeGdi();

    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnEraseBackground(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnPaint(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCtlColor(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnLButtonDown(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnNotify(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    std::unique_ptr<CGeneralLocalizer> textBuilder_;
    HBRUSH whiteBrush_ = nullptr;
    PageBackground background_;
    HFONT statusFont_ = nullptr;
    CSmartBlock stateBlock_;
    CSmartBlock settingsBlock_;
    CSmartBlock statisticsBlock_;
    CSmartBlockList blockList_;
    CSmartGroupBox linksGroup_;
    CEditEx scheduleEdit_;
    CStatListView statisticsList_;
    TaskStatisticsTable statistics_{&statisticsList_};
    IndicatorImages indicators_;
    int taskType_ = 0;
    platform::com_ptr<IVLTaskPad> taskPad_;
    COLORREF statusColor_ = kStatusNormalColor;
    char indicator_ = 'g';
    StateTexts stateTexts_;
    std::optional<std::wstring> settingsText_;
};

// The frame of dialog 103: the header band with the task's name, the tab strip, and the pages.
class CStateCompositeDialog : public CDialogImplBase,
                              public CMyScrollImpl<CStateCompositeDialog>,
                              public CGdiPlusUser {
public:
    // The state page on the snap-in's text library folder; throws when it cannot be made.
    CStateCompositeDialog();
    CStateCompositeDialog(std::unique_ptr<CNewStatePage> statePage,
                          std::unique_ptr<CRulesListPage> rulesPage);
    ~CStateCompositeDialog() override;
    CStateCompositeDialog(const CStateCompositeDialog&) = delete;
    CStateCompositeDialog& operator=(const CStateCompositeDialog&) = delete;

    BEGIN_MSG_MAP(CStateCompositeDialog)
    if (uMsg != WM_PAINT && uMsg != WM_PRINTCLIENT) {
        CHAIN_MSG_MAP(CMyScrollImpl<CStateCompositeDialog>)
    }
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_TAB_CLICKED, OnTabClicked)
    MESSAGE_HANDLER(WM_NCDESTROY, OnNcDestroy)
    END_MSG_MAP()

    // The frame as a child of parent over rect; null when it cannot be made.
    HWND Create(HWND parent, const RECT& rect);

    HRESULT Init(int taskType, IUnknown* callback);
    HRESULT SetData(const VARIANT& state, const VARIANT& settings, const VARIANT& statistics,
                    const VARIANT& predefined, const wchar_t* scheduling, const wchar_t* nextStart);
    HRESULT SetStatistics(const VARIANT& statistics);
    HRESULT GetSettings(VARIANT* settings);

    CNewStatePage* statePage() const noexcept { return statePage_.get(); }
    CRulesListPage* rulesPage() const noexcept { return rulesPage_.get(); }
    const CMyTabs& tabs() const noexcept { return tabs_; }
    int currentView() const noexcept { return currentView_; }
    int headerHeight() const noexcept { return headerHeight_; }
    // How often the header image was composed.
    int headerComposed() const noexcept { return header_.composed(); }

private:
    void FreeGdi();

    LRESULT OnEraseBackground(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnSize(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTabClicked(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnNcDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    std::unique_ptr<CNewStatePage> statePage_;
    std::unique_ptr<CRulesListPage> rulesPage_;
    std::wstring title_;
    int taskType_ = 0;
    platform::unique_variant storedSettings_;
    CMyTabs tabs_;
    int currentView_ = 0;
    HFONT tabFont_ = nullptr;
    int minWidth_ = 100;
    int minHeight_ = 100;
    int headerHeight_ = 30;
    HeaderBand header_;
};

}  // namespace Orvex::TreePane
