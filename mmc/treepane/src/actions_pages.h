// The actions pages of the embedded settings sheet: what a scan does with infected and with
// suspicious objects, as one radio choice each standing for an action pair, or per threat type
// through the advanced behaviour sheet.
#pragma once

#include "smart_property_page.h"

#include "settings/scan_settings.h"

#include "user/controls.h"

#include <utility>

namespace Orvex::TreePane {

// The radio index of a loaded action pair; nullopt-like -1 for a pair no button stands for.
int InfectedIndex(LONG first, LONG second);
int SuspiciousIndex(LONG first, LONG second);

// What the two pages share: the two radio groups, 219 and 222.
class CActionsPage : public CSmartPropertyPage {
public:
    explicit CActionsPage(WORD dialogId);

    BEGIN_MSG_MAP(CActionsPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
    COMMAND_RANGE_HANDLER(204, 208, OnInfectedChosen)
    COMMAND_RANGE_HANDLER(213, 216, OnSuspiciousChosen)
    COMMAND_HANDLER(219, BN_CLICKED, OnAdvanced)
    COMMAND_HANDLER(222, BN_CLICKED, OnCustomize)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

protected:
    // The pairs and the use-advanced flag of a record; in a window, shown with the 219 rule.
    template <class Record>
    void TakeActions(const Record& settings);
    // The four actions and the flag into the record.
    template <class Record>
    void GiveActions(Record& settings);
    // Whether 219 is set (read from the window when there is one).
    bool UseAdvanced() const;
    // Normalises the page copy's list (219 set) or opens the sheet on it (222).
    virtual void NormaliseAdvanced() = 0;
    virtual void EditAdvanced() = 0;

    bool locked_ = false;

private:
    LRESULT OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnInfectedChosen(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnSuspiciousChosen(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnAdvanced(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCustomize(WORD code, WORD id, HWND control, BOOL& handled);

    void Show();
    void Read();
    void AdvancedRule();

    int infected_ = 4;
    int suspicious_ = 3;
    bool useAdvanced_ = false;
    // A loaded pair no button stands for goes back unchanged until a button of its group is
    // chosen.
    std::pair<LONG, LONG> loadedInfected_{4, 4};
    std::pair<LONG, LONG> loadedSuspicious_{4, 4};
    bool keepInfected_ = false;
    bool keepSuspicious_ = false;
};

class CODSPageActions : public CActionsPage {
public:
    enum { IDD = 202 };
    CODSPageActions();
    int GetHelpTopic() override { return 11130; }

    void SetSettings(LONG areaType, const Settings::OdsScanSettings& settings, bool locked);
    void GetSettings(Settings::OdsScanSettings& settings);
    const Settings::OdsScanSettings& copy() const noexcept { return copy_; }

private:
    void NormaliseAdvanced() override;
    void EditAdvanced() override;

    Settings::OdsScanSettings copy_;
};

class COASPageActions : public CActionsPage {
public:
    enum { IDD = 209 };
    COASPageActions();
    // 11094 on access, 82097 NetApp.
    int GetHelpTopic() override { return taskType_ == 513 ? 82097 : 11094; }

    void SetOasSettings(LONG areaType, const Settings::OasScanSettings& settings, bool locked);
    void SetNetAppSettings(LONG areaType, const Settings::NetAppScanSettings& settings,
                           bool locked);
    void GetOasSettings(Settings::OasScanSettings& settings);
    void GetNetAppSettings(Settings::NetAppScanSettings& settings);
    const Settings::OasScanSettings& oasCopy() const noexcept { return oasCopy_; }

private:
    void NormaliseAdvanced() override;
    void EditAdvanced() override;
    void Lock(bool locked);

    LONG taskType_ = 4097;
    Settings::OasScanSettings oasCopy_;
    Settings::NetAppScanSettings netAppCopy_;
};

}  // namespace Orvex::TreePane
