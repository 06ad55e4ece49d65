// The state view of the scan-scope editor for the on-access, NetApp, on-demand scan and
// quarantine scan tasks: the task's state with its action links, its schedule, main settings and
// scan scope, its statistics, and the links that send the user's commands to the task node.
#pragma once

#include "action_links.h"
#include "edit_ex.h"
#include "gdiplus_user.h"
#include "my_scroll.h"
#include "smart_block.h"
#include "smart_dialog.h"
#include "stat_list_view.h"
#include "state_page_support.h"

#include "atl/window.h"
#include "datastruct/task_statistics_ser.h"
#include "localizer/general_localizer.h"
#include "settings/network_storage_settings.h"
#include "settings/oas_settings.h"
#include "settings/ods_settings.h"
#include "treepane/taskpad.h"
#include "wtl/hyperlink.h"

#include "com/owners.h"
#include "com/variant.h"
#include "controls/image_list.h"
#include "user/control_messages.h"
#include "user/input.h"
#include "user/message.h"

#include <memory>
#include <optional>
#include <string>

namespace Orvex::TreePane {

// Posted to the host with wParam 1 and lParam 1: show the editing view.
inline constexpr UINT kShowEditViewMessage = WM_APP + 12;

// A child dialog that shows one task and is driven by its host: CreatePage makes the window, Init
// hands over the task type, the address of the full-statistics flag and the callback, and SetData
// supplies state, settings, statistics and schedule. The last settings and statistics sit in one
// optional per record type, so an empty one means that no such record is held. The chained bases
// add scrolling, action links and link handling to the page's own handlers.
class COASStatePage : public CSmartDialog,
                      public CMyScrollImpl<COASStatePage>,
                      public CTaskActionLinks<COASStatePage>,
                      public CLinksCollection<COASStatePage>,
                      public CTaskPadCommands<COASStatePage>,
                      public CGdiPlusUser {
public:
    // The text builder on the snap-in's folder (else this module's); throws when it cannot load.
    COASStatePage();
    explicit COASStatePage(const std::wstring& textFolder);
    ~COASStatePage() override;

    // Entries are tried from top to bottom, and a chained base sees a message only when no entry
    // above it has handled it. Both colour messages share one handler because Windows sends
    // WM_CTLCOLORSTATIC, not WM_CTLCOLOREDIT, for an edit control that is read-only or disabled.
    BEGIN_MSG_MAP(COASStatePage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_CTLCOLOREDIT, OnCtlColor)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColor)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    CHAIN_MSG_MAP(CMyScrollImpl<COASStatePage>)
    CHAIN_MSG_MAP(CSmartDialog)
    CHAIN_MSG_MAP(CTaskActionLinks<COASStatePage>)
    CHAIN_MSG_MAP(CLinksCollection<COASStatePage>)
    END_MSG_MAP()

    int GetHelpTopic() override;
    // The flag comes as an address, not a value, so a later change by its owner shows up the next
    // time FullStatistics is asked.
    virtual HRESULT Init(int taskType, long* pFullStatFlag, IUnknown* pCallbackInterface);
    virtual HRESULT SetData(const VARIANT& varState, const VARIANT& varSettings,
                            const VARIANT& varStatistics, const VARIANT& varTaskRunAsInfo,
                            const VARIANT& varPredefinedTaskSettings, const wchar_t* strScheduling,
                            const wchar_t* strNextStart);

    // The page as a child of the host's window; null when it cannot be made.
    HWND CreatePage(HWND parent);

    void OnLinkClicked(int id);
    // Returns the smart pointer by value, so the caller holds its own reference while using it.
    platform::com_ptr<IVLTaskPad> TaskPad() const { return taskPad_; }
    // Does not depend on taskType_: the same number is returned for every kind of task.
    long TaskKind() const { return 3; }

    COLORREF statusColor() const noexcept { return statusColor_; }
    char indicator() const noexcept { return indicator_; }

private:
    // Reads through the pointer on each call. A null pointer counts as the short view, and any
    // nonzero value as the full one.
    bool FullStatistics() const { return fullStatFlag_ != nullptr && *fullStatFlag_ != 0; }
    HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
    void BuildStatisticsRows();
    void ApplyStatisticsView();
    void ShowSettings(const VARIANT& settings, const VARIANT& runAs);
    void ShowOasSettings(const Settings::OasSettings& settings);
    void ShowNetAppSettings(const Settings::NetAppMonitorSettings& settings);
    void ShowOdsSettings(const Settings::OdsSettings& settings, const VARIANT& runAs);
    void ShowScanQuarantineSettings(const Settings::ScanQuarantineSettings& settings);
    void ShowHeuristicText(bool enabled, LONG level);
    void ShowFlag(int id, bool value);
    template <class Record>
    void FillScope(const Record& settings);
    void UpdateStatistics(const VARIANT& statistics);
    // The record type is chosen by the caller, and last is passed by reference so that the
    // matching optional below can be read and replaced.
    template <class Record>
    void ShowCounters(const VARIANT& statistics, std::optional<Record>& last);
    void UpdateScrollSize();

    // As usual in ATL, a handler that sets handled to FALSE lets the message go on to the later
    // entries and to default processing.
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnEraseBackground(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnPaint(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCtlColor(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnNotify(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    // A raw GDI handle: destroying the member does not free the brush.
    HBRUSH whiteBrush_ = nullptr;
    // Declared ahead of the blocks, the list and the state texts, so it is constructed before them
    // and destroyed after them. Keep that order when adding members.
    std::unique_ptr<CGeneralLocalizer> textBuilder_;
    PageBackground background_;
    HFONT statusFont_ = nullptr;
    CSmartBlock stateBlock_;
    CSmartBlock settingsBlock_;
    CSmartBlock statisticsBlock_;
    CSmartBlockList blockList_;
    CSmartGroupBox linksGroup_;
    CEditEx scheduleEdit_;
    CStatListView statisticsList_;
    IndicatorImages indicators_;
    // Starts as 4097, the type that SheetKindOf treats as on-access.
    int taskType_ = 4097;
    platform::com_ptr<IVLTaskPad> taskPad_;
    HIMAGELIST scopeImages_ = nullptr;
    // Belongs to the caller of Init and is not freed here. The variable must stay alive for as
    // long as FullStatistics can be called.
    long* fullStatFlag_ = nullptr;
    COLORREF statusColor_ = kStatusNormalColor;
    char indicator_ = 'g';
    StateTexts stateTexts_;
    // An unset optional differs from an empty text in these four members: the first means no text
    // is held, the second that the text is blank.
    std::optional<std::wstring> runAsText_;
    std::optional<std::wstring> descriptionText_;
    std::optional<std::wstring> settingsErrorText_;
    std::optional<std::wstring> statisticsErrorText_;
    bool settingsTextMode_ = false;
    bool statisticsTextMode_ = false;
    bool dataReady_ = false;
    bool settingsShown_ = false;
    bool revertingCheck_ = false;
    bool nilTask_ = false;
    std::optional<OasTaskStatistics> oasStatistics_;
    std::optional<OdsTaskStatistics> odsStatistics_;
    std::optional<NetAppTaskStatistics> netAppStatistics_;
    std::optional<Settings::OdsSettings> odsSettings_;
    std::optional<Settings::NetAppMonitorSettings> netAppSettings_;
    std::optional<Settings::OasSettings> oasSettings_;
    std::optional<Settings::ScanQuarantineSettings> quarantineSettings_;
    std::optional<std::wstring> runAsShown_;
};

}  // namespace Orvex::TreePane
