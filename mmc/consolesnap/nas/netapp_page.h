// "Общие" of the NetApp task's sheet: the trusted zone, the heuristic analyzer, the filer's
// reconnection, the cache clearing and the account the service connects to the filer under.
// A typed password is encrypted with the service's key; an untouched one goes back unchanged.
#pragma once

#include "smart_property_page.h"

#include "basalt/crypt/secure_buffer.h"
#include "connector/task_list_cache.h"
#include "hyper/hyper_controls.h"
#include "settings/network_storage_settings.h"

#include <string>
#include <vector>

namespace Orvex {

class CNetAppPropertiesPage : public CSmartPropertyPage {
public:
    static constexpr WORD kDialogId = 623;
    static constexpr int kTrustedZoneId = 506;
    static constexpr int kHeuristicId = 564;
    static constexpr int kLevelId = 565;
    static constexpr int kNubisId = 596;
    static constexpr int kCheckPeriodId = 324;
    static constexpr int kReconnectId = 418;
    static constexpr int kClearCacheId = 582;
    static constexpr int kLoginId = 335;
    static constexpr int kPasswordId = 336;
    static constexpr int kConfirmationId = 337;
    static constexpr int kBrowseId = 208;
    static constexpr std::size_t kMaxTextLength = 2000;

    CNetAppPropertiesPage(const ConnectionHolder& connection, const GUID* taskId);

    BEGIN_MSG_MAP(CNetAppPropertiesPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    COMMAND_HANDLER(kTrustedZoneId, BN_CLICKED, OnTrustedZoneClicked)
    COMMAND_HANDLER(kHeuristicId, BN_CLICKED, OnHeuristicClicked)
    COMMAND_HANDLER(kClearCacheId, BN_CLICKED, OnControlChanged)
    COMMAND_HANDLER(kNubisId, BN_CLICKED, OnControlChanged)
    COMMAND_HANDLER(kCheckPeriodId, EN_CHANGE, OnControlChanged)
    COMMAND_HANDLER(kReconnectId, EN_CHANGE, OnControlChanged)
    COMMAND_HANDLER(kConfirmationId, EN_CHANGE, OnControlChanged)
    COMMAND_HANDLER(kLoginId, EN_CHANGE, OnLoginChanged)
    COMMAND_HANDLER(kPasswordId, EN_CHANGE, OnPasswordChanged)
    COMMAND_HANDLER(kBrowseId, BN_CLICKED, OnBrowseAccount)
    MESSAGE_HANDLER(WM_HSCROLL, OnTrackbarScroll)
    MESSAGE_HANDLER(WM_HYPER_CHECK_LINK, OnTrustedZoneLink)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // Locks and values of the record; pushed into the controls when the page exists.
    void SetSettings(const Settings::NetAppMonitorSettings& record);
    // The page into the record's own values (policy values and locks stay; UseNubis passes
    // through, the dialog has no control for it). False when a number edit holds no number
    // (beep, focus, nothing more read) or a typed password cannot be encrypted.
    bool GetSettings(Settings::NetAppMonitorSettings& record);

    bool OnKillActive() override;
    bool StorePageData() override;
    bool ApplySettings() override;
    int GetHelpTopic() override { return 82095; }

    bool passwordChanged() const noexcept { return passwordChanged_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnDrawItem(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTrustedZoneClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnHeuristicClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnControlChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnLoginChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnPasswordChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnBrowseAccount(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnTrackbarScroll(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTrustedZoneLink(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    // The values into the controls, with changes ignored meanwhile.
    void PushValues();
    // The controls into the values in the page's order; false at a number edit without a
    // number, whose value becomes 0 (the controls after it are not read).
    bool PullValues();
    void ApplyHeuristicRule();
    void CutTexts();
    bool PasswordsMatch() const;
    // The typed password encrypted into field; false, field unchanged, on any failure.
    bool EncryptPassword(std::vector<unsigned char>& field) const;
    void ShowError(UINT textId) const;

    bool initialized_ = false;
    int trustedZone_ = 1;
    bool trustedZoneEnabled_ = true;
    int heuristic_ = 0;
    int level_ = 2;
    ULONG checkPeriod_ = 5;
    ULONG reconnect_ = 5;
    int clearCache_ = 0;
    bool passwordChanged_ = false;
    bool passwordTouched_ = false;
    std::wstring login_;
    // UTF-16 code units without a terminator; wiped when replaced and when the page goes.
    basalt::SecureBuffer password_;
    basalt::SecureBuffer confirmation_;
    std::vector<unsigned char> storedPassword_;
    CHyperCheckBox trustedZoneBox_{true, false};
};

}  // namespace Orvex
