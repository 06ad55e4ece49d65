// The page "Дополнительно" of the application's sheet: the tray icon, the behaviour on a power
// supply alarm and the day thresholds of the outdated-bases and critical-areas events.
#pragma once

#include "smart_property_page.h"

#include "settings/common_settings.h"

#include "user/controls.h"

namespace Orvex {

// A settings page whose fields are the master copy while no window exists; afterwards the controls
// are read back into them when the page loses activation or is stored. Changes to the controls
// arrive through the message map, and messages it does not take go on to the base class.
class COrvexSnapInAdditionalPage : public CSmartPropertyPage {
public:
    COrvexSnapInAdditionalPage(const ConnectionHolder& connection, int* cleanPages, int* pages);

    // The numbers must match the control constants of the source file: 461, 462 and 463 are the
    // warning, critical and areas edits, 219, 220 and 1114 the check boxes.
    BEGIN_MSG_MAP(COrvexSnapInAdditionalPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(461, EN_CHANGE, OnWarningChange)
    COMMAND_HANDLER(462, EN_CHANGE, OnCriticalChange)
    COMMAND_HANDLER(463, EN_CHANGE, OnAreasChange)
    COMMAND_HANDLER(219, BN_CLICKED, OnButtonClicked)
    COMMAND_HANDLER(220, BN_CLICKED, OnButtonClicked)
    COMMAND_HANDLER(1114, BN_CLICKED, OnButtonClicked)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    void LoadFromSettings(const Settings::BLSettings& settings);
    void StoreToSettings(Settings::BLSettings& settings);

    bool OnKillActive() override;
    int GetHelpTopic() override { return 11062; }
    bool StorePageData() override;
    bool ApplySettings() override;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnWarningChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCriticalChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnAreasChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnButtonClicked(WORD code, WORD id, HWND control, BOOL& handled);

    void FillControls();
    void ReadControls();
    void UpdateEnabledState();

    // These defaults are what the dialog shows if it opens before LoadFromSettings has run.
    bool trayIcon_ = true;
    bool dontStartTasks_ = true;
    bool stopScans_ = true;
    int warningDays_ = 7;
    int criticalDays_ = 14;
    int areasDays_ = 30;
    // The record of the last load, kept for its lock flags.
    Settings::BLSettings shown_;
    bool initialized_ = false;
};

}  // namespace Orvex
