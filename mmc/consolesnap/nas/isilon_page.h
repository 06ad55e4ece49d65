// "Общие" of the Isilon task's sheet: the ICAP server's port and service identifier, the
// heuristic analyzer and the security level of the first scan area, tuned further in the scan
// settings sheet. The whole record is sent on apply, and only when it differs from the one the
// service holds.
#pragma once

#include "smart_property_page.h"

#include "settings/network_storage_settings.h"

#include "user/controls.h"

#include <string>

namespace Orvex {

class CIsilonTaskPage : public CSmartPropertyPage {
public:
    static constexpr WORD kDialogId = 630;
    static constexpr int kPortId = 331;
    static constexpr int kServiceId = 603;
    static constexpr int kHeuristicId = 564;
    static constexpr int kLevelId = 565;
    static constexpr int kSecurityLevelId = 512;
    static constexpr int kLevelTextId = 648;
    static constexpr int kLevelDetailsId = 649;
    static constexpr int kScanSettingsId = 604;
    static constexpr int kServiceTypingLimit = 100;
    static constexpr std::size_t kMaxTextLength = 2000;

    CIsilonTaskPage(const ConnectionHolder& connection, const GUID& taskId);

    BEGIN_MSG_MAP(CIsilonTaskPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(kPortId, EN_CHANGE, OnTextChanged)
    COMMAND_HANDLER(kServiceId, EN_CHANGE, OnTextChanged)
    COMMAND_HANDLER(kHeuristicId, BN_CLICKED, OnHeuristicClicked)
    COMMAND_HANDLER(kSecurityLevelId, CBN_SELCHANGE, OnSecurityLevelChanged)
    COMMAND_HANDLER(kScanSettingsId, BN_CLICKED, OnScanSettings)
    MESSAGE_HANDLER(WM_HSCROLL, OnScroll)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // The record as received: the shown values, the first area's scan settings and their level.
    void SetSettings(const Settings::ICAPScannerSettings& record);

    bool OnKillActive() override;
    bool StorePageData() override { return true; }
    bool ApplySettings() override;
    int GetHelpTopic() override { return 92206; }

    LONG securityLevel() const noexcept { return securityLevel_; }
    const Settings::IcapScanSettings& workingScanSettings() const noexcept { return scan_; }
    // The record the page would send now.
    Settings::ICAPScannerSettings EditedRecord() const;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTextChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnHeuristicClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnSecurityLevelChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnScanSettings(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnScroll(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    // The values into the controls, with changes ignored meanwhile.
    void PushValues();
    // The controls into the values in the page's order; false at a port without a number (beep,
    // focus, port 0, the identifier and the check box not read).
    bool PullValues();
    void ApplyHeuristicRule();
    void ShowLevel();
    void SelectLevel();
    void ShowError(const std::wstring& text) const;

    GUID taskId_;
    bool filling_ = false;
    Settings::ICAPScannerSettings received_;
    Settings::IcapScanSettings scan_;
    ULONG port_ = 1344;
    std::wstring service_;
    int heuristic_ = 1;
    int level_ = 2;
    LONG securityLevel_ = 2;
};

}  // namespace Orvex
