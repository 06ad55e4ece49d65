// The script-checking node's pages: "Общие" (the action on a suspicious script, the heuristic
// analyzer with its level, the trusted zone) and "Статистика" (the task's four counters, kept
// fresh while the page is open, non-zero threats in bold red).
#pragma once

#include "smart_property_page.h"

#include "datastruct/task_statistics_ser.h"
#include "gdi/wingdi.h"
#include "hyper/hyper_controls.h"
#include "settings/script_checker_settings.h"

#include "controls/image_list.h"
#include "controls/list_view.h"
#include "user/controls.h"

namespace Orvex {

class CSCActionsPage : public CSmartPropertyPage {
public:
    static constexpr WORD kDialogId = 215;
    static constexpr int kAllowId = 202;
    static constexpr int kBlockId = 203;
    static constexpr int kHeuristicId = 564;
    static constexpr int kLevelId = 565;
    static constexpr int kTrustedZoneId = 506;
    static constexpr int kTaskType = 4098;

    explicit CSCActionsPage(const ConnectionHolder& connection);

    BEGIN_MSG_MAP(CSCActionsPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(202, BN_CLICKED, OnModified)
    COMMAND_HANDLER(203, BN_CLICKED, OnModified)
    COMMAND_HANDLER(506, BN_CLICKED, OnTrustedZoneClicked)
    COMMAND_HANDLER(564, BN_CLICKED, OnHeuristicClicked)
    MESSAGE_HANDLER(WM_HSCROLL, OnLevelScrolled)
    MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(WM_HYPER_CHECK_LINK, OnTrustedZoneLink)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // Locks and values in force of the record; into the controls when the page exists.
    void LoadSettings(const Settings::SCSettings& record);
    // The page's values (read from the controls when the page exists) into the record's own
    // values; the policy values and lock flags stay.
    void GetValues(Settings::SCSettings& record);

    // The cached settings read (a blob that does not read shows text 246 and stores nothing),
    // the page's values written, packed (text 245 when that fails) and stored as pending.
    bool StorePageData() override;
    bool ApplySettings() override;
    int GetHelpTopic() override { return 11112; }

    int actionIndex() const noexcept { return action_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnModified(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnTrustedZoneClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnHeuristicClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnLevelScrolled(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnDrawItem(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTrustedZoneLink(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    void PushValues();

    CHyperCheckBox trustedZoneBox_{true, false};
    int action_ = 0;
    int trustedZone_ = 1;
    bool trustedZoneEnabled_ = true;
    int heuristic_ = 0;
    int level_ = 2;
};

class CSCStatPage : public CSmartPropertyPage {
public:
    static constexpr WORD kDialogId = 216;
    static constexpr int kNameId = 266;
    static constexpr int kListId = 282;
    static constexpr UINT kStatisticsReply = WM_APP + 8;

    CSCStatPage(const ConnectionHolder& connection, const GUID& taskId);
    ~CSCStatPage() override;

    BEGIN_MSG_MAP(CSCStatPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(kStatisticsReply, OnStatistics)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // Rows 0 to 3 take the blocked, dangerous, suspicious and processed counters; a negative
    // HRESULT shows the error row in place of the table.
    void SetStatistics(const ScTaskStatistics& statistics, HRESULT hr);

    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }
    int GetHelpTopic() override { return 11112; }

    // The timer's period: 1000 ms on this computer, 3000 ms on another.
    UINT TimerPeriod() const;
    bool listBuilt() const noexcept { return listBuilt_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTimer(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnStatistics(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnNotify(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    void BuildList();
    void ShowValues();

    GUID taskId_;
    ULONG counters_[4] = {};
    HRESULT hr_ = S_OK;
    bool listBuilt_ = false;
    HIMAGELIST images_ = nullptr;
    HFONT boldFont_ = nullptr;
    HFONT normalFont_ = nullptr;
};

}  // namespace Orvex
