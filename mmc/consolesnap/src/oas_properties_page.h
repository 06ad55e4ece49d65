// "Общие" of the on-access node's sheet: the protection mode, the heuristic analyzer with its
// level, the trusted zone and the cloud reputation service; fields a policy locks show the
// policy's value and stay disabled.
#pragma once

#include "smart_property_page.h"

#include "connector/task_list_cache.h"
#include "hyper/hyper_controls.h"
#include "settings/oas_settings.h"

namespace Orvex {

class COASPropertiesPage : public CSmartPropertyPage {
public:
    static constexpr WORD kDialogId = 296;
    static constexpr int kModeFirstId = 202;  // 202 to 205: the mode index 0 to 3
    static constexpr int kHeuristicId = 564;
    static constexpr int kLevelId = 565;
    static constexpr int kTrustedZoneId = 506;
    static constexpr int kNubisId = 596;

    COASPropertiesPage(const ConnectionHolder& connection, const GUID& taskId);

    BEGIN_MSG_MAP(COASPropertiesPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_RANGE_HANDLER(202, 205, OnModified)
    COMMAND_HANDLER(596, BN_CLICKED, OnModified)
    COMMAND_HANDLER(506, BN_CLICKED, OnTrustedZoneClicked)
    COMMAND_HANDLER(564, BN_CLICKED, OnHeuristicClicked)
    MESSAGE_HANDLER(WM_HSCROLL, OnLevelScrolled)
    MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(WM_HYPER_CHECK_LINK, OnTrustedZoneLink)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // Locks and values of the record; pushed into the controls when the page exists.
    void LoadSettings(const Settings::OasSettings& record);
    // The page's values (read from the controls when the page exists) into the record's own
    // values; the policy values and lock flags stay.
    void GetValues(Settings::OasSettings& record);

    bool StorePageData() override;
    bool ApplySettings() override;
    bool OnKillActive() override { return true; }
    int GetHelpTopic() override { return 11081; }

    // The ScanByAccessType of a mode index and back; other values give index 0 and value 1.
    static int ModeIndexOf(LONG scanByAccessType) noexcept;
    static LONG ScanByAccessTypeOf(int modeIndex) noexcept;

    int modeIndex() const noexcept { return mode_; }
    int level() const noexcept { return level_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnModified(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnTrustedZoneClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnHeuristicClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnLevelScrolled(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnDrawItem(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTrustedZoneLink(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    void PushValues();
    void ApplyHeuristicRule();
    bool FindTask(TaskListEntry& entry) const;

    GUID taskId_;
    CHyperCheckBox trustedZoneBox_{true, false};
    bool trustedZoneEnabled_ = true;
    int mode_ = 0;
    int trustedZone_ = 0;
    int heuristic_ = 0;
    int nubis_ = 0;
    int level_ = 2;
};

}  // namespace Orvex
