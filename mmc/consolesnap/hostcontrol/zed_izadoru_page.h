// "Общие" of the application-control task's sheet: the blocking mode, the two switches of the
// cloud reputation service with the accounts trusted programs are allowed for, and the watch on
// DLL loading. The rules are the state page's; this page sends them back as loaded.
#pragma once

#include "smart_property_page.h"

#include "settings/application_control_settings.h"

#include "com/guid.h"
#include "user/controls.h"

#include <string>
#include <vector>

namespace Orvex {

class CZedIzadoruTaskPage : public CSmartPropertyPage {
public:
    static constexpr WORD kDialogId = 636;
    static constexpr int kTaskType = 4103;
    static constexpr int kModeId = 627;
    static constexpr int kBlockUntrustedId = 601;
    static constexpr int kAllowTrustedId = 628;
    static constexpr int kAccountsId = 496;
    static constexpr int kChangeAccountsId = 629;
    static constexpr int kDllId = 630;
    static constexpr int kIconId = 1085;

    CZedIzadoruTaskPage(const ConnectionHolder& connection, const GUID& taskId);

    BEGIN_MSG_MAP(CZedIzadoruTaskPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(kBlockUntrustedId, BN_CLICKED, OnChanged)
    COMMAND_HANDLER(kAllowTrustedId, BN_CLICKED, OnChanged)
    COMMAND_HANDLER(kDllId, BN_CLICKED, OnChanged)
    COMMAND_HANDLER(kModeId, CBN_SELCHANGE, OnChanged)
    COMMAND_HANDLER(kAccountsId, EN_CHANGE, OnChanged)
    COMMAND_HANDLER(kChangeAccountsId, BN_CLICKED, OnChangeAccounts)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // The record kept, its values in force into the page.
    void SetSettings(const Settings::ApplicationControlSettings& settings);
    // A record of defaults with the page's values as own values.
    Settings::ApplicationControlSettings GetEditedSettings() const;
    const Settings::ApplicationControlSettings& kept() const noexcept { return kept_; }

    int GetHelpTopic() override { return 11134; }
    bool StorePageData() override { return true; }
    bool OnKillActive() override;
    // Nothing sent while the five values in force are those kept; else the kept record with the
    // page's fields (a locked field as loaded) sent through the wait dialog; false (text 245 or
    // 166) when that failed.
    bool ApplySettings() override;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnChangeAccounts(WORD code, WORD id, HWND control, BOOL& handled);
    void MarkModified();
    void PullFields();

    GUID taskId_;
    Settings::ApplicationControlSettings kept_;
    int mode_ = 1;  // 0 apply the rules, 1 report only, 2 none chosen
    int blockUntrusted_ = 0;
    int allowTrusted_ = 0;
    int dll_ = 0;
    std::wstring accounts_;
    std::vector<std::wstring> sids_;
};

}  // namespace Orvex
