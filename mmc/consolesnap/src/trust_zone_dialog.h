// The dialog "Правило исключения": one exclusion rule's object, threat masks, components and
// comment, refused when it repeats another rule of the page.
#pragma once

#include "smart_dialog.h"
#include "trusted_zone_texts.h"

#include "settings/shared_list.h"

#include "user/controls.h"

#include <string>

namespace Orvex {

class AddTrustZoneDlg : public CSmartDialog {
public:
    // rules: the page's rules, for the duplicate check.
    AddTrustZoneDlg(const ConnectionHolder& connection,
                    const Settings::SharedList<ExclusionRule>& rules);

    BEGIN_MSG_MAP(AddTrustZoneDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(1116, BN_CLICKED, OnUseObjects)
    COMMAND_HANDLER(1118, BN_CLICKED, OnUseThreats)
    COMMAND_HANDLER(1120, BN_CLICKED, OnComponent)
    COMMAND_HANDLER(1094, BN_CLICKED, OnComponent)
    COMMAND_HANDLER(1121, BN_CLICKED, OnComponent)
    COMMAND_HANDLER(581, BN_CLICKED, OnComponent)
    COMMAND_HANDLER(1003, BN_CLICKED, OnChangeObject)
    COMMAND_HANDLER(1004, BN_CLICKED, OnChangeThreats)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    CHAIN_MSG_MAP(CSmartDialog)
    END_MSG_MAP()

    int GetHelpTopic() override { return 11202; }
    // Fills the members from the rule (and the controls when the window exists).
    void LoadRule(const ExclusionRule& rule);
    // Writes the members into the rule; Enabled and ApplyForICAPScanner stay as they are.
    void SaveRule(ExclusionRule& rule) const;
    // The rule being changed, left out of the duplicate check; null while adding.
    void SetChangedRule(const ExclusionRule* rule) noexcept { changed_ = rule; }

    bool useObjects = true;
    std::wstring objectText;
    LONG objectType = 0;
    bool useThreats = false;
    std::wstring threatsText;
    bool fileMonitor = true;
    bool scriptChecker = true;
    bool onDemand = true;
    bool netApp = false;
    std::wstring comment;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnUseObjects(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnUseThreats(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnComponent(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnChangeObject(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnChangeThreats(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnOK(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);

    void WriteControls();
    void ReadControls();
    void ApplyComponentEnabling();
    void UpdateOkState();

    const Settings::SharedList<ExclusionRule>& rules_;
    const ExclusionRule* changed_ = nullptr;
    bool hasFileMonitor_ = true;
    bool hasScriptChecker_ = true;
    bool hasNetApp_ = true;
};

}  // namespace Orvex
