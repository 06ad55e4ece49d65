// The update tasks' state page: a page of dialog 109 under a header band and a tab strip with
// the task's state and action links, its update source and options, its statistics and links.
#pragma once

#include "action_links.h"
#include "edit_ex.h"
#include "gdiplus_user.h"
#include "my_scroll.h"
#include "smart_block.h"
#include "stat_list_view.h"
#include "state_page_support.h"
#include "tab_strip.h"

#include "atl/window.h"
#include "datastruct/task_statistics_ser.h"
#include "localizer/general_localizer.h"
#include "settings/update_settings.h"
#include "treepane/taskpad.h"

#include "com/owners.h"
#include "com/variant.h"
#include "user/control_messages.h"
#include "user/message.h"

#include <memory>
#include <optional>
#include <string>

namespace Orvex::TreePane {

// Init and Create may come in either order, but SetData has an effect only once the window exists.
// Init sets the task type, which selects the record types, rows and icon; SetData then compares
// each new record with the one kept here and rewrites only what changed. A change to the controls'
// visibility must therefore also clear the kept record, or the next equal one will not restore the
// rows.
class CUpdStatePage : public CDialogImplBase,
                      public CMyScrollImpl<CUpdStatePage>,
                      public CTaskActionLinks<CUpdStatePage>,
                      public CLinksCollection<CUpdStatePage>,
                      public CTaskPadCommands<CUpdStatePage>,
                      public CGdiPlusUser {
public:
    // The text builder on the folder; throws when it cannot load.
    explicit CUpdStatePage(const std::wstring& textFolder);
    ~CUpdStatePage() override;

    BEGIN_MSG_MAP(CUpdStatePage)
    if (uMsg != WM_PAINT && uMsg != WM_PRINTCLIENT) {
        // The scroll base sees messages before the page's own handlers, except the two paint
        // messages, so that WM_PAINT reaches OnPaint.
        CHAIN_MSG_MAP(CMyScrollImpl<CUpdStatePage>)
    }
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    MESSAGE_HANDLER(WM_HELP, OnHelp)
    MESSAGE_HANDLER(WM_CTLCOLOREDIT, OnCtlColor)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColor)
    CHAIN_MSG_MAP(CTaskActionLinks<CUpdStatePage>)
    CHAIN_MSG_MAP(CLinksCollection<CUpdStatePage>)
    END_MSG_MAP()

    int GetHelpTopic() const;
    HWND Create(HWND parent, const RECT& rect);
    void Init(int taskType, IUnknown* callback);
    void SetData(const VARIANT& state, const VARIANT& settings, const VARIANT& statistics,
                 const VARIANT& runAs, const wchar_t* scheduling, const wchar_t* nextStart);

    void OnLinkClicked(int id);
    // The returned pointer holds its own reference, so the caller may go on using it even if Init
    // replaces taskPad_ meanwhile.
    platform::com_ptr<IVLTaskPad> TaskPad() const { return taskPad_; }
    // The update task's kind for the action calls: 1, 2, 7 or 8; 0 for another type.
    long TaskKind() const;

private:
    // Null when the page has no such control, so the tab strip is tested before it is measured.
    HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
    void AddStatisticsRows();
    void UpdateLayout();
    void ShowBlocksForType();
    template <class Record, class Form>
    bool ReadSettings(const VARIANT& settings, std::optional<Record>& shown, Record& read);
    void ShowSourceOptions(const Settings::UpdateSourceOptions& options);
    void ShowRows(std::size_t first, std::size_t last, bool show);
    void ShowSettings(const VARIANT& settings);
    void ShowStatistics(const VARIANT& statistics);

    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnPaint(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnEraseBackground(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnNotify(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnHelp(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCtlColor(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    // 0 until Init, which matches none of the task types.
    int taskType_ = 0;
    // Empty when the callback offers no IVLTaskPad; OnLinkClicked then does nothing.
    platform::com_ptr<IVLTaskPad> taskPad_;
    std::unique_ptr<CGeneralLocalizer> textBuilder_;
    CSmartBlock stateBlock_;
    CSmartBlock settingsBlock_;
    CSmartBlock statisticsBlock_;
    CSmartBlockList blockList_;
    HFONT statusFont_ = nullptr;
    // Owned by the page and lent to the painting and colour handlers, so it has to outlive the
    // window.
    HBRUSH whiteBrush_ = nullptr;
    PageBackground background_;
    CMyTabs tabs_;
    // In the order of kEditIds.
    CEditEx edits_[5];
    CStatListView statisticsList_;
    COLORREF statusColor_ = kStatusNormalColor;
    StateTexts stateTexts_;
    std::optional<std::wstring> categoryText_;
    std::wstring title_;
    std::optional<std::wstring> runAsText_;
    // The settings last shown, one per task type that has any; empty means that the next readable
    // record is shown in any case.
    std::optional<Settings::UpdateBasesSettings> basesSettings_;
    std::optional<Settings::UpdateComponentsSettings> componentsSettings_;
    std::optional<Settings::RetranslateUpdatesSettings> retranslationSettings_;
    // Set while the list holds plain text in place of the counter rows; leaving this mode rebuilds
    // them.
    bool statisticsTextMode_ = false;
    std::optional<std::wstring> statisticsText_;
    bool settingsTextMode_ = false;
    std::optional<std::wstring> settingsText_;
    // Kept for the bases and retranslation types; components keep their fuller record in the next
    // field.
    std::optional<UpdateTaskState> received_;
    std::optional<UpdateTaskStatistics> componentsStatistics_;
    IndicatorImages indicators_;
    HeaderBand header_;
    // The lower edge of the tab strip in client coordinates, measured in OnInitDialog; 30 serves
    // when there is no strip.
    int headerHeight_ = 30;
    // True when the task id in the last state was GUID_NULL: the settings are then read as history
    // rows and the properties link is hidden.
    bool nilTask_ = false;
    // True only while ShowSourceOptions fills the source list, so that OnNotify lets its check
    // marks through.
    bool fillingSources_ = false;
};

}  // namespace Orvex::TreePane
