// "Настройка соединения" of the update tasks: the FTP mode and time-out, the proxy server used
// for the maker's servers and for the other sources, and the proxy's authentication with its
// account, the typed password encrypted with the service's public key before it is stored.
#pragma once

#include "upd_settings_pages.h"

#include <string>
#include <vector>

namespace Orvex {

class CUpdConnectionPage : public CUpdSettingsPage {
public:
    static constexpr WORD kDialogId = 239;
    static constexpr int kFtpPassiveId = 323;
    static constexpr int kTimeoutId = 324;
    static constexpr int kTimeoutSpinId = 325;
    static constexpr int kProxyForMakerId = 326;
    static constexpr int kProxyForCustomId = 327;
    static constexpr int kAutoProxyId = 328;
    static constexpr int kGivenProxyId = 329;
    static constexpr int kAddressId = 330;
    static constexpr int kPortId = 331;
    static constexpr int kBypassLocalId = 332;
    static constexpr int kAuthListId = 561;
    static constexpr int kUserId = 335;
    static constexpr int kPasswordId = 336;
    static constexpr int kChooseUserId = 208;
    static constexpr std::size_t kMaxTextLength = 2000;

    CUpdConnectionPage(const ConnectionHolder& connection, int* cleanPages, int* pages,
                       LONG taskType, const GUID& taskId);
    ~CUpdConnectionPage() override;

    BEGIN_MSG_MAP(CUpdConnectionPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(208, BN_CLICKED, OnChooseUser)
    COMMAND_HANDLER(326, BN_CLICKED, OnClicked)
    COMMAND_HANDLER(327, BN_CLICKED, OnClicked)
    COMMAND_HANDLER(328, BN_CLICKED, OnClicked)
    COMMAND_HANDLER(329, BN_CLICKED, OnClicked)
    COMMAND_HANDLER(323, BN_CLICKED, OnClicked)
    COMMAND_HANDLER(332, BN_CLICKED, OnClicked)
    COMMAND_HANDLER(561, CBN_SELCHANGE, OnClicked)
    COMMAND_HANDLER(324, EN_CHANGE, OnEdited)
    COMMAND_HANDLER(330, EN_CHANGE, OnEdited)
    COMMAND_HANDLER(331, EN_CHANGE, OnEdited)
    COMMAND_HANDLER(335, EN_CHANGE, OnEdited)
    COMMAND_HANDLER(336, EN_CHANGE, OnEdited)
    CHAIN_MSG_MAP(CUpdSettingsPage)
    END_MSG_MAP()

    int GetHelpTopic() override { return 11158; }
    // Every control locked by "ConnectionOptions" or the group flag; the password shown as
    // twenty '-' when a user is set, its encrypted bytes kept as they are.
    void LoadFromSettings(const UpdTaskSettings& record, bool group) override;
    // A changed password that cannot be encrypted shows text 245 and stores nothing.
    bool StoreToSettings(UpdTaskSettings& record) override;
    // The given proxy needs an address (831) and a port (836), an account type a user (832);
    // the focus goes to the field.
    bool OnKillActive() override;

    int authItem() const noexcept { return authItem_; }
    bool passwordEdited() const noexcept { return passwordEdited_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnChooseUser(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnEdited(WORD code, WORD id, HWND control, BOOL& handled);
    void PushValues();
    void ReadControls();
    void ApplyRules();
    bool Checked(int id) const;

    bool ftpPassive_ = false;
    ULONG timeout_ = 30;
    bool proxyForMaker_ = true;
    bool proxyForCustom_ = true;
    bool givenProxy_ = false;
    std::wstring address_;
    ULONG port_ = 80;
    std::wstring portText_;
    bool bypassLocal_ = true;
    int authItem_ = 1;
    std::wstring user_;
    // Only the placeholder shown after loading; the typed password stays in the edit.
    std::wstring passwordText_;
    std::vector<unsigned char> storedPassword_;
    std::wstring preferredCountry_ = L"default";
    bool passwordEdited_ = false;
    bool initialized_ = false;
    bool filling_ = false;
};

}  // namespace Orvex
