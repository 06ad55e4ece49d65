// The page "Диагностика сбоев" of the application's sheet: the service's trace file and crash
// dumps.
#pragma once

#include "smart_property_page.h"

#include "settings/common_settings.h"

#include "user/controls.h"

#include <string>

namespace Orvex {

// The components the service traces by name, in order.
extern const wchar_t* const TraceSubsystemNames[23];
// True for "*" and for a list of known names split at "," (empty names skipped, blanks and case
// kept); else false with the first unknown name in *unknown.
bool ValidateTraceSubsystems(const std::wstring& text, std::wstring* unknown);

class COrvexSnapInTroubleshooting : public CSmartPropertyPage {
public:
    COrvexSnapInTroubleshooting(const ConnectionHolder& connection, int* cleanPages, int* pages);

    BEGIN_MSG_MAP(COrvexSnapInTroubleshooting)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(247, EN_CHANGE, OnMaxSizeChange)
    COMMAND_HANDLER(245, EN_CHANGE, OnTextChange)
    COMMAND_HANDLER(249, EN_CHANGE, OnTextChange)
    COMMAND_HANDLER(395, EN_CHANGE, OnTextChange)
    COMMAND_HANDLER(246, CBN_SELCHANGE, OnTextChange)
    COMMAND_HANDLER(243, BN_CLICKED, OnCheckClicked)
    COMMAND_HANDLER(248, BN_CLICKED, OnCheckClicked)
    COMMAND_HANDLER(252, BN_CLICKED, OnBrowse)
    COMMAND_HANDLER(209, BN_CLICKED, OnBrowse)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    void LoadFromSettings(const Settings::BLSettings& settings);
    void StoreToSettings(Settings::BLSettings& settings);

    // The component list and the folders in force are checked; false keeps the page active.
    bool OnKillActive() override;
    int GetHelpTopic() override { return 11064; }
    bool StorePageData() override;
    bool ApplySettings() override;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnMaxSizeChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnTextChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCheckClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnBrowse(WORD code, WORD id, HWND control, BOOL& handled);

    void FillControls();
    void ReadControls();
    void SelectLevel();
    void UpdateEnabledState();
    // Normalizes and checks the folder of the edit; false (focus on the edit) after the error.
    bool CheckFolder(int id, std::wstring& folder);

    bool enableTrace_ = false;
    std::wstring traceFolder_;
    LONG level_ = 5;
    int maxSize_ = 50;
    std::wstring subsystems_;
    bool crashDump_ = false;
    std::wstring dumpFolder_;
    Settings::BLSettings shown_;
    bool initialized_ = false;
};

}  // namespace Orvex
