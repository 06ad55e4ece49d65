// "Проверка" of the mail and of the web traffic tasks: the protocols, the security level with its
// detailed settings sheet, the trusted zone and the network settings link. The pages keep their
// values and a whole copy of the record; the caller loads them and reads them back.
#pragma once

#include "smart_property_page.h"

#include "hyper/hyper_controls.h"
#include "settings/traffic_settings.h"

#include "controls/list_view.h"
#include "user/controls.h"
#include "user/dialog.h"

namespace Orvex {

// What the two pages share: the link check box 506, link 560, the level combo 512 with
// "Настройка..." 521.
class CTrafficPageBase : public CSmartPropertyPage {
public:
    static constexpr int kTrustedZoneId = 506;
    static constexpr int kNetworkLinkId = 560;
    static constexpr int kLevelId = 512;
    static constexpr int kSetupId = 521;

    CTrafficPageBase(WORD dialogId, const ConnectionHolder& connection);
    ~CTrafficPageBase() override;

    BEGIN_MSG_MAP(CTrafficPageBase)
    MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
    MESSAGE_HANDLER(WM_HYPER_CHECK_LINK, OnTrustedZoneLink)
    COMMAND_HANDLER(kTrustedZoneId, BN_CLICKED, OnTrustedZoneClicked)
    COMMAND_HANDLER(kNetworkLinkId, BN_CLICKED, OnNetworkLink)
    COMMAND_HANDLER(kLevelId, CBN_SELCHANGE, OnLevelChanged)
    COMMAND_HANDLER(kSetupId, BN_CLICKED, OnSetup)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // Leaving the page keeps what its controls show, so that the values read back after the
    // sheet closed are the person's.
    bool OnKillActive() override {
        if (m_hWnd != nullptr) ReadControls();
        return true;
    }
    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }

    LONG level() const noexcept { return level_; }

protected:
    // After the base's initialisation: the link check box, the levels, link 560.
    void InitShared();
    // The level applied to the page's record (levels 1 to 3).
    virtual void ApplyLevel(LONG level) = 0;
    // Runs the security settings sheet on the record; true (and the record changed) after OK.
    virtual bool RunSettingsSheet() = 0;
    // The level the page's record matches.
    virtual LONG RecordLevel() const = 0;
    // The controls' values into the page's own.
    virtual void ReadControls() = 0;
    void SelectLevel();
    void PushTrustedZone();

    CHyperCheckBox trustedZoneBox_{true, false};
    bool trustedZone_ = true;
    bool trustedZoneEnabled_ = true;
    LONG level_ = 2;

private:
    LRESULT OnDrawItem(UINT, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnSetCursor(UINT, WPARAM wparam, LPARAM, BOOL& handled);
    LRESULT OnCtlColorStatic(UINT, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTrustedZoneLink(UINT, WPARAM wparam, LPARAM, BOOL&);
    LRESULT OnTrustedZoneClicked(WORD, WORD, HWND, BOOL&);
    LRESULT OnNetworkLink(WORD, WORD, HWND, BOOL&);
    LRESULT OnLevelChanged(WORD, WORD, HWND, BOOL&);
    LRESULT OnSetup(WORD, WORD, HWND, BOOL&);
    void Post(WPARAM kind, LPARAM page);

    HFONT networkFont_ = nullptr;
    HCURSOR handCursor_ = nullptr;
};

class CMailTrafficPage : public CTrafficPageBase {
public:
    static constexpr WORD kDialogId = 603;
    static constexpr int kPop3Id = 515;
    static constexpr int kSmtpId = 517;
    static constexpr int kImapId = 518;
    static constexpr int kBothWaysId = 522;
    static constexpr int kIncomingId = 523;

    explicit CMailTrafficPage(const ConnectionHolder& connection);

    BEGIN_MSG_MAP(CMailTrafficPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(kPop3Id, BN_CLICKED, OnProtocolClicked)
    COMMAND_HANDLER(kSmtpId, BN_CLICKED, OnProtocolClicked)
    COMMAND_HANDLER(kImapId, BN_CLICKED, OnProtocolClicked)
    COMMAND_HANDLER(kBothWaysId, BN_CLICKED, OnModified)
    COMMAND_HANDLER(kIncomingId, BN_CLICKED, OnModified)
    CHAIN_MSG_MAP(CTrafficPageBase)
    END_MSG_MAP()

    void LoadFromSettings(const Settings::MailTrafficMonitorSettings& settings);
    void StoreToSettings(Settings::MailTrafficMonitorSettings& settings);

    const Settings::MailTrafficMonitorSettings& record() const noexcept { return settings_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnProtocolClicked(WORD, WORD id, HWND, BOOL&);
    LRESULT OnModified(WORD, WORD, HWND, BOOL&);
    void ApplyLevel(LONG level) override;
    bool RunSettingsSheet() override;
    LONG RecordLevel() const override;
    void ReadControls() override;
    void PushValues();

    bool pop3_ = true;
    bool smtp_ = true;
    bool imap_ = true;
    int scope_ = 0;
    Settings::MailTrafficMonitorSettings settings_;
};

class CWebTrafficPage : public CTrafficPageBase {
public:
    static constexpr WORD kDialogId = 602;
    static constexpr int kHttpId = 509;
    static constexpr int kFtpId = 511;
    static constexpr int kAntiPhishingId = 558;

    explicit CWebTrafficPage(const ConnectionHolder& connection);

    BEGIN_MSG_MAP(CWebTrafficPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(kHttpId, BN_CLICKED, OnProtocolClicked)
    COMMAND_HANDLER(kFtpId, BN_CLICKED, OnProtocolClicked)
    COMMAND_HANDLER(kAntiPhishingId, BN_CLICKED, OnModified)
    CHAIN_MSG_MAP(CTrafficPageBase)
    END_MSG_MAP()

    void LoadSettings(const Settings::WebTrafficMonitorSettings& settings);
    void GetValues(Settings::WebTrafficMonitorSettings& settings);

    const Settings::WebTrafficMonitorSettings& record() const noexcept { return settings_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnProtocolClicked(WORD, WORD id, HWND, BOOL&);
    LRESULT OnModified(WORD, WORD, HWND, BOOL&);
    void ApplyLevel(LONG level) override;
    bool RunSettingsSheet() override;
    LONG RecordLevel() const override;
    void ReadControls() override;
    void PushValues();

    bool http_ = true;
    bool ftp_ = true;
    bool antiPhishing_ = true;
    Settings::WebTrafficMonitorSettings settings_;
};

}  // namespace Orvex
