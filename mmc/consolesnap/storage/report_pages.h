// The reporting settings' pages of the journals group: which events of each component go into
// the reports and the event log (dialog 245), and the journals' folder and storage periods
// (dialog 618). Both edit the cached application settings section 4.
#pragma once

#include "smart_property_page.h"

#include "atl/window.h"
#include "settings/notification_settings.h"

#include "controls/image_list.h"
#include "controls/list_view.h"
#include "user/controls.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Orvex {

// Posted by the event list to its page when the user toggled a box.
inline constexpr UINT WM_REPORT_BOX_TOGGLED = WM_APP + 100;

// The page's event list (control 383): a reports box and an event-log box per row, drawn in
// columns 1 and 2; row 0 stands for every other row.
class CReportListView : public CWindowImpl<CReportListView> {
public:
    static constexpr std::uint32_t kReportsTicked = 0x1;
    static constexpr std::uint32_t kReportsPresent = 0x100;
    static constexpr std::uint32_t kLogTicked = 0x10000;
    static constexpr std::uint32_t kLogPresent = 0x1000000;

    struct Row {
        long eventType = 0;
        std::uint32_t flags = 0;
    };

    BEGIN_MSG_MAP(CReportListView)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnButtonDown)
    END_MSG_MAP()

    ~CReportListView() override;

    // Columns, full-row selection and the level icons.
    void Prepare();
    void RemoveRows();
    // Appends a row with its text, image (level, 3 for none) and boxes; an unticked present box
    // clears row 0's box of that column.
    void AddRow(const std::wstring& text, int image, long eventType, std::uint32_t flags);
    // Row 0, then by level, then by text.
    void SortRows(const std::vector<int>& levels);
    // Column 1 reports, 2 event log; only a present box changes; row 0 and the rest follow
    // each other.
    void SetCheck(std::size_t row, int column, bool value);
    bool IsChecked(std::size_t row, int column) const;
    bool HasBox(std::size_t row, int column) const;
    void Enable(bool enable);
    bool IsEnabledList() const noexcept { return enabled_; }
    const std::vector<Row>& Rows() const noexcept { return rows_; }
    // The page's NM_CUSTOMDRAW of the list.
    LRESULT CustomDraw(NMLVCUSTOMDRAW* draw);
    // The centred square of a box in a cell.
    RECT BoxRect(std::size_t row, int column);

private:
    LRESULT OnButtonDown(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    static std::uint32_t Ticked(int column) { return column == 1 ? kReportsTicked : kLogTicked; }
    static std::uint32_t Present(int column) { return column == 1 ? kReportsPresent : kLogPresent; }
    void SyncRowZero(int column);

    bool enabled_ = true;
    HIMAGELIST images_ = nullptr;
    std::vector<Row> rows_;
};

class CReportPropertyPage : public CSmartPropertyPage {
public:
    enum { IDD = 245 };
    static constexpr int kComponentCombo = 384;
    static constexpr int kSeverityCombo = 246;
    static constexpr int kEventList = 383;
    static constexpr LRESULT kCustomSeverity = 123456;

    CReportPropertyPage(const ConnectionHolder& connection, int* cleanPages, int* pages);

    BEGIN_MSG_MAP(CReportPropertyPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(kComponentCombo, CBN_SELCHANGE, OnComponent)
    COMMAND_HANDLER(kSeverityCombo, CBN_SELCHANGE, OnSeverity)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    MESSAGE_HANDLER(WM_REPORT_BOX_TOGGLED, OnToggled)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    void SetSettings(const Settings::ReportingSettings& settings);
    // Shows a component's rows and severity, storing the shown one first when asked.
    void ShowComponent(int component, bool storeShown);
    int GetHelpTopic() override { return 11177; }
    bool StorePageData() override;
    bool ApplySettings() override;

    const Settings::ReportingSettings& Record() const noexcept { return settings_; }
    CReportListView& List() noexcept { return list_; }
    int Component() const noexcept { return component_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnComponent(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnSeverity(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnNotify(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnToggled(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    // The severity of the combo's item data applied to the list.
    void ApplySeverity(LRESULT data);
    LRESULT SelectedData(int id) const;
    // The component's list stored into the record (0: the one shown).
    void StoreList(int component);

    Settings::ReportingSettings settings_;
    int component_ = 0;
    bool policyLocked_ = false;
    CReportListView list_;
    std::vector<int> levels_;  // of the rows shown, by event type order of addition
};

class CReportAdditionalPage : public CSmartPropertyPage {
public:
    enum { IDD = 618 };
    static constexpr int kTaskPeriodBox = 242;
    static constexpr int kTaskPeriod = 250;
    static constexpr int kTaskPeriodSpin = 251;
    static constexpr int kAuditPeriodBox = 459;
    static constexpr int kAuditPeriod = 460;
    static constexpr int kAuditPeriodSpin = 464;
    static constexpr int kFolder = 496;
    static constexpr int kBrowse = 208;
    static constexpr int kWarningIcon = 1085;

    CReportAdditionalPage(const ConnectionHolder& connection, int* cleanPages, int* pages);

    BEGIN_MSG_MAP(CReportAdditionalPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(kBrowse, OnBrowse)
    COMMAND_ID_HANDLER(kTaskPeriodBox, OnBox)
    COMMAND_ID_HANDLER(kAuditPeriodBox, OnBox)
    COMMAND_CODE_HANDLER(EN_CHANGE, OnEditChange)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    void SetSettings(const Settings::ReportingSettings& settings);
    int GetHelpTopic() override { return 12191; }
    bool OnKillActive() override;
    bool StorePageData() override;
    bool ApplySettings() override;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnBrowse(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnBox(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnEditChange(WORD code, WORD id, HWND control, BOOL& handled);
    void ShowValues();
    void UpdateDependents();
    void ReadControls();

    bool useTaskPeriod_ = true;
    int taskPeriod_ = 30;
    bool useAuditPeriod_ = true;
    int auditPeriod_ = 30;
    std::wstring folder_;
    bool initialised_ = false;
    bool settingText_ = false;
};

}  // namespace Orvex
