// The performance and exclusions page of the embedded settings sheet: excluded objects and
// threats, the time and size limits, the cache technologies, the signature check and the notice
// with its link to the trusted zone.
#pragma once

#include "smart_property_page.h"

#include "hyper/hyper_controls.h"
#include "settings/scan_settings.h"
#include "treepane/scope_editor.h"

#include "com/owners.h"
#include "user/controls.h"

#include <string>

namespace Orvex::TreePane {

class CPageAdditional : public CSmartPropertyPage {
public:
    enum { IDD = 203 };
    CPageAdditional();

    BEGIN_MSG_MAP(CPageAdditional)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
    COMMAND_HANDLER(235, BN_CLICKED, OnRuleBox)
    COMMAND_HANDLER(238, BN_CLICKED, OnRuleBox)
    COMMAND_HANDLER(241, BN_CLICKED, OnRuleBox)
    COMMAND_HANDLER(242, BN_CLICKED, OnRuleBox)
    COMMAND_HANDLER(249, BN_CLICKED, OnRuleBox)
    COMMAND_HANDLER(237, BN_CLICKED, OnEditList)
    COMMAND_HANDLER(278, BN_CLICKED, OnEditList)
    COMMAND_HANDLER(244, EN_CHANGE, OnLimitChange)
    COMMAND_HANDLER(245, EN_CHANGE, OnLimitChange)
    MESSAGE_HANDLER(WM_HYPER_EDIT_LINK, OnLink)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // 11096 on access, 82098 NetApp, 11132 otherwise.
    int GetHelpTopic() override;

    // The record's values and locks; in a window, shown with the rules applied.
    void SetOdsSettings(LONG areaType, const Settings::OdsScanSettings& settings, bool trustedZone,
                        bool locked);
    void SetOasSettings(LONG areaType, const Settings::OasScanSettings& settings, bool trustedZone,
                        bool locked);
    void SetNetAppSettings(LONG areaType, const Settings::NetAppScanSettings& settings,
                           bool trustedZone, bool locked);
    // The page's fields into settings (the controls read first when the window exists).
    void GetOdsSettings(Settings::OdsScanSettings& settings);
    void GetOasSettings(Settings::OasScanSettings& settings);
    void GetNetAppSettings(Settings::NetAppScanSettings& settings);

    // The notice link's target; null drops it.
    void SetNodeSelector(INodeSelector* selector);

private:
    LRESULT OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnRuleBox(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnEditList(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnLimitChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnLink(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    template <class Record>
    void Take(const Record& settings, bool trustedZone);
    template <class Record>
    void Give(Record& settings);
    void Show();
    void Read();
    void ApplyRules();
    void ShowNotice();

    bool excludeMasks_ = false;
    bool excludeThreats_ = false;
    bool timeLimit_ = false;
    bool sizeLimit_ = false;
    bool fastmark_ = true;
    bool skimline_ = false;
    bool signCheck_ = false;
    std::wstring masks_;
    std::wstring threats_;
    ULONG time_ = 0;
    ULONG sizeMb_ = 0;
    bool showNotice_ = true;
    bool showing_ = false;  // the values are being shown: no clamping
    LONG taskType_ = 8193;
    CHyperRichEdit notice_;
    platform::com_ptr<INodeSelector> selector_;
};

}  // namespace Orvex::TreePane
