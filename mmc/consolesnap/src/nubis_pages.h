// The cloud reputation node's pages: "Общие" (the terms, the action on a detection, the exchange
// limits and the service's own proxy switch) and "Настройки соединения" (the proxy and its
// authentication, the password encrypted with the service's public key). Each stores into the
// task's cached settings as a pending change and sends it on its own.
#pragma once

#include "smart_property_page.h"

#include "settings/nubis_settings.h"

#include "user/controls.h"

#include <string>
#include <vector>

namespace Orvex {

// The apply sequence of both pages: the cached settings read (a blob that does not read shows
// text 246 and stores nothing), the page's values written, the blob packed (text 245 when that
// fails) and stored as pending, then sent.
class CNubisSettingsPage : public CSmartPropertyPage {
public:
    static constexpr int kTaskType = 4102;

    bool StorePageData() override;
    bool ApplySettings() override;
    int GetHelpTopic() override { return 11081; }

    // The page's values into the record; false (with its message shown) stores nothing.
    virtual bool WriteToRecord(Settings::NubisServiceSettings& record) = 0;

protected:
    CNubisSettingsPage(WORD dialogId, const ConnectionHolder& connection, const GUID& taskId);

    GUID taskId_;
};

class CNubisPropertiesPage : public CNubisSettingsPage {
public:
    static constexpr WORD kDialogId = 628;
    static constexpr int kConsentId = 585;
    static constexpr int kDeleteId = 583;
    static constexpr int kReportId = 584;
    static constexpr int kFirstNumberId = 496;  // 496 to 501
    static constexpr int kNumberCount = 6;
    static constexpr int kUseProxyId = 592;
    static constexpr int kProxyServerId = 593;
    static constexpr int kProxyPortId = 594;
    static constexpr int kDefaultsId = 595;

    CNubisPropertiesPage(const ConnectionHolder& connection, const GUID& taskId);

    BEGIN_MSG_MAP(CNubisPropertiesPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_RANGE_HANDLER(583, 585, OnModified)
    COMMAND_HANDLER(592, BN_CLICKED, OnModified)
    COMMAND_RANGE_HANDLER(496, 501, OnModified)
    COMMAND_HANDLER(595, BN_CLICKED, OnRestoreDefaults)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // The locks and the values in force of the record; into the controls when the page exists,
    // keeping the modified state.
    void LoadPage(const Settings::NubisServiceSettings& record);
    bool WriteToRecord(Settings::NubisServiceSettings& record) override;

    // The radio index of an ActionType (1 and 3 delete, 2 and 4 report only, others delete), and
    // the ActionType stored for an index.
    static int ActionIndexOf(LONG actionType) noexcept;
    static LONG ActionTypeOf(int index) noexcept;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnModified(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnRestoreDefaults(WORD code, WORD id, HWND control, BOOL& handled);
    void PushValues();

    int consent_ = 0;
    int action_ = 0;
    ULONG numbers_[kNumberCount] = {};
    int useProxy_ = 0;
    std::wstring proxyServer_;
    ULONG proxyPort_ = 0;
};

class CNubisConnectionPage : public CNubisSettingsPage {
public:
    static constexpr WORD kDialogId = 629;
    static constexpr int kNoProxyId = 598;  // 598 to 600: the proxy modes 0 to 2
    static constexpr int kGivenProxyId = 600;
    static constexpr int kBrowserSettingsId = 601;
    static constexpr int kAddressId = 330;
    static constexpr int kPortId = 331;
    static constexpr int kBypassLocalId = 332;
    static constexpr int kAuthListId = 561;
    static constexpr int kUserId = 335;
    static constexpr int kPasswordId = 336;
    static constexpr int kChooseUserId = 208;
    static constexpr std::size_t kMaxTextLength = 2000;

    CNubisConnectionPage(const ConnectionHolder& connection, const GUID& taskId);
    ~CNubisConnectionPage() override;

    BEGIN_MSG_MAP(CNubisConnectionPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(208, BN_CLICKED, OnChooseUser)
    COMMAND_RANGE_HANDLER(598, 601, OnClicked)
    COMMAND_HANDLER(332, BN_CLICKED, OnClicked)
    COMMAND_HANDLER(561, CBN_SELCHANGE, OnClicked)
    COMMAND_HANDLER(330, EN_CHANGE, OnEdited)
    COMMAND_HANDLER(331, EN_CHANGE, OnEdited)
    COMMAND_HANDLER(335, EN_CHANGE, OnEdited)
    COMMAND_HANDLER(336, EN_CHANGE, OnEdited)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // The locks (all by ConnectionOptions' flag) and the values in force of the record; the
    // password shown as twenty '-' when a user is set, its encrypted bytes kept as they are.
    void LoadPage(const Settings::NubisServiceSettings& record);
    bool WriteToRecord(Settings::NubisServiceSettings& record) override;
    // The proxy mode and address as the controls hold them now: mode 2 without an address shows
    // text 831 and keeps the page.
    bool OnKillActive() override;

    // The list entry of a stored AuthType (1 -> 1, 2 -> 3, 3 -> 2, others 0) and back.
    static int AuthItemOf(LONG authType) noexcept;
    static LONG AuthTypeOf(int item) noexcept;

    int proxyMode() const noexcept { return mode_; }
    bool passwordEdited() const noexcept { return passwordEdited_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnChooseUser(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnEdited(WORD code, WORD id, HWND control, BOOL& handled);
    void PushValues();
    void ReadMode();

    int mode_ = 0;
    int useBrowserSettings_ = 0;
    std::wstring address_;
    ULONG port_ = 80;
    int bypassLocal_ = 1;
    int authItem_ = 1;
    std::wstring user_;
    // Only the placeholder shown after loading; the typed password stays in the edit.
    std::wstring passwordText_;
    bool passwordEdited_ = false;
    bool initialised_ = false;
    bool filling_ = false;
    std::vector<unsigned char> storedPassword_;
};

}  // namespace Orvex
