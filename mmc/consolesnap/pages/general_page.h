// The page "Общие" of the application's sheet: the scalability and task-recovery options of the
// Common section.
#pragma once

#include "smart_property_page.h"

#include "settings/common_settings.h"

#include "user/controls.h"

namespace Orvex {

class COrvexSnapInPage : public CSmartPropertyPage {
public:
    COrvexSnapInPage(const ConnectionHolder& connection, int* cleanPages, int* pages);

    BEGIN_MSG_MAP(COrvexSnapInPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(214, EN_CHANGE, OnProcessCountChange)
    COMMAND_HANDLER(221, EN_CHANGE, OnRtpCountChange)
    COMMAND_HANDLER(222, EN_CHANGE, OnLowPriorityCountChange)
    COMMAND_HANDLER(239, EN_CHANGE, OnAttemptsChange)
    COMMAND_HANDLER(218, BN_CLICKED, OnButtonClicked)
    COMMAND_HANDLER(507, BN_CLICKED, OnButtonClicked)
    COMMAND_HANDLER(508, BN_CLICKED, OnButtonClicked)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // Takes the locks and the values shown; refreshes the controls when they exist.
    void LoadFromSettings(const Settings::BLSettings& settings);
    // Writes the page's own values into the record (fields shown locked keep theirs).
    void StoreToSettings(Settings::BLSettings& settings);

    int GetHelpTopic() override { return 11061; }
    bool StorePageData() override;
    bool ApplySettings() override;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnProcessCountChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnRtpCountChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnLowPriorityCountChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnAttemptsChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnButtonClicked(WORD code, WORD id, HWND control, BOOL& handled);

    void FillControls();
    void ReadControls();
    void UpdateEnabledState();
    void Modified();

    bool autoScalability_ = true;
    int processCount_ = 2;
    int rtpProcessCount_ = 2;
    int lowPriorityCount_ = 1;
    bool selfRecovery_ = true;
    int recoveryAttempts_ = 2;
    // The lock of each key as the page showed it.
    Settings::BLSettings shown_;
    bool initialized_ = false;
};

}  // namespace Orvex
