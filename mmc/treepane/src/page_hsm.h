// The tiered-storage page of an on-demand scan area: how offline files are scanned, and a link
// to the application's tiered-storage settings.
#pragma once

#include "smart_property_page.h"

#include "hyper/hyper_controls.h"
#include "settings/ods_settings.h"
#include "settings/scan_settings.h"
#include "treepane/scope_editor.h"

#include "com/owners.h"
#include "user/controls.h"

namespace Orvex::TreePane {

class CODSPageHSM : public CSmartPropertyPage {
public:
    enum { IDD = 260 };
    CODSPageHSM();

    BEGIN_MSG_MAP(CODSPageHSM)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
    COMMAND_HANDLER(392, BN_CLICKED, OnRuleClick)
    COMMAND_HANDLER(393, BN_CLICKED, OnRuleClick)
    COMMAND_HANDLER(394, BN_CLICKED, OnRuleClick)
    COMMAND_HANDLER(396, BN_CLICKED, OnRuleClick)
    COMMAND_HANDLER(342, EN_CHANGE, OnDaysChange)
    MESSAGE_HANDLER(WM_HYPER_EDIT_LINK, OnLink)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    int GetHelpTopic() override { return 28123; }

    // The record's tiered-storage options and lock; in a window, shown with the rules applied.
    void SetSettings(const Settings::OdsScanSettings& settings, bool locked);
    // The options into the record's own value (the controls read first when the window exists).
    void GetSettings(Settings::OdsScanSettings& settings);
    // Whether the application uses tiered storage; every control is locked while it does not.
    void SetAvailable(bool inUse);
    // The link's target; null drops it.
    void SetNodeSelector(INodeSelector* selector);

private:
    LRESULT OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnRuleClick(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnDaysChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnLink(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    void LockAll();
    void Show();
    void Read();
    void ApplyRules();

    int index_ = 0;  // 0 do not scan, 1 resident portion, 2 entire file
    bool touched_ = false;
    ULONG days_ = 2;
    bool noRecall_ = false;
    bool locked_ = false;
    bool inUse_ = true;
    bool showing_ = false;
    CHyperRichEdit link_;
    platform::com_ptr<INodeSelector> selector_;
};

}  // namespace Orvex::TreePane
