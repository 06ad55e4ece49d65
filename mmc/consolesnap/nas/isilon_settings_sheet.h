// The scan settings sheet of the Isilon task's first scan area: the objects scanned (General),
// the actions on infected and possibly infected objects (Actions, with the actions by threat
// type) and the exclusions and limits (Performance). The pages edit their own members; the
// caller reads the record back after OK.
#pragma once

#include "isilon_behaviour.h"
#include "smart_property_page.h"
#include "traffic_behaviour.h"

#include "settings/network_storage_settings.h"
#include "wtl/property_sheet.h"

#include <string>
#include <vector>

namespace Orvex {

// Dialog 633: the scan type with its masks and the compound objects.
class CIsilonProtGeneralPage : public CSmartPropertyPage {
public:
    static constexpr WORD kDialogId = 633;
    static constexpr int kFirstTypeId = 606;  // 606 to 609: ScanType 1 to 4
    static constexpr int kMasksId = 610;
    static constexpr int kEditMasksId = 611;
    static constexpr int kArchivesId = 528;
    static constexpr int kSfxId = 529;
    static constexpr int kMailBasesId = 612;
    static constexpr int kPackedId = 531;
    static constexpr int kPlainMailId = 613;
    static constexpr int kOleId = 532;

    explicit CIsilonProtGeneralPage(const ConnectionHolder& connection);

    BEGIN_MSG_MAP(CIsilonProtGeneralPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_RANGE_HANDLER(606, 609, OnTypeClicked)
    COMMAND_HANDLER(kEditMasksId, BN_CLICKED, OnEditMasks)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    void SetData(const Settings::IcapScanSettings& record, bool locked);
    void GetData(Settings::IcapScanSettings& record);

    bool OnKillActive() override;
    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }
    int GetHelpTopic() override { return 82096; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTypeClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnEditMasks(WORD code, WORD id, HWND control, BOOL& handled);
    void PushValues();
    void PullValues();
    void ApplyTypeRule(int id);

    bool locked_ = false;
    int index_ = 0;
    std::wstring maskText_;
    bool masksPresent_ = false;
    bool flags_[6] = {true, true, true, true, true, true};
};

// Dialog 634: the infected and possibly infected objects' actions and the actions by threat type.
class CIsilonProtActionsPage : public CSmartPropertyPage {
public:
    static constexpr WORD kDialogId = 634;
    static constexpr int kUseAdvancedId = 614;
    static constexpr int kAdvancedId = 208;

    explicit CIsilonProtActionsPage(const ConnectionHolder& connection);

    BEGIN_MSG_MAP(CIsilonProtActionsPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(kUseAdvancedId, BN_CLICKED, OnUseAdvancedActions)
    COMMAND_HANDLER(kAdvancedId, BN_CLICKED, OnAdvancedSettings)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    void SetData(const Settings::IcapScanSettings& record, bool locked);
    // A radio group left as it was shown writes back the actions it was given; a changed one
    // the pair of its choice. A locked page leaves the record's list as it is.
    void GetData(Settings::IcapScanSettings& record);

    bool OnKillActive() override;
    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }
    int GetHelpTopic() override { return 92225; }

    const IsilonActions::List& list() const noexcept { return list_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnUseAdvancedActions(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnAdvancedSettings(WORD code, WORD id, HWND control, BOOL& handled);
    void PushValues();
    void PullValues();
    void ApplyCheckRule();

    bool locked_ = false;
    int infected_ = 2;
    int suspicious_ = 2;
    int givenInfected_ = -1;
    int givenSuspicious_ = -1;
    Settings::ScanAction given_[4];
    bool useAdvanced_ = false;
    IsilonActions::List list_;
};

// Dialog 635: the exclusions and the time and size limits.
class CIsilonProtPerformancePage : public CSmartPropertyPage {
public:
    static constexpr WORD kDialogId = 635;
    static constexpr int kUseMasksId = 615;
    static constexpr int kMasksId = 616;
    static constexpr int kEditMasksId = 611;
    static constexpr int kUseThreatsId = 617;
    static constexpr int kThreatsId = 618;
    static constexpr int kEditThreatsId = 625;
    static constexpr int kUseTimeId = 619;
    static constexpr int kTimeId = 620;
    static constexpr int kTimeSpinId = 621;
    static constexpr int kUseSizeId = 622;
    static constexpr int kSizeId = 623;
    static constexpr int kSizeSpinId = 624;
    static constexpr std::size_t kMaxTextLength = 2000;

    explicit CIsilonProtPerformancePage(const ConnectionHolder& connection);

    BEGIN_MSG_MAP(CIsilonProtPerformancePage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(kUseMasksId, BN_CLICKED, OnRuleClicked)
    COMMAND_HANDLER(kUseThreatsId, BN_CLICKED, OnRuleClicked)
    COMMAND_HANDLER(kUseTimeId, BN_CLICKED, OnRuleClicked)
    COMMAND_HANDLER(kUseSizeId, BN_CLICKED, OnRuleClicked)
    COMMAND_HANDLER(kTimeId, EN_CHANGE, OnNumberChanged)
    COMMAND_HANDLER(kSizeId, EN_CHANGE, OnNumberChanged)
    COMMAND_HANDLER(kEditMasksId, BN_CLICKED, OnEditExcludeMasks)
    COMMAND_HANDLER(kEditThreatsId, BN_CLICKED, OnEditExcludeThreats)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    void SetData(const Settings::IcapScanSettings& record, bool locked);
    // An unedited size limit keeps its bytes; an edited one is whole megabytes.
    void GetData(Settings::IcapScanSettings& record);

    bool OnKillActive() override;
    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }
    int GetHelpTopic() override { return 82098; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnRuleClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnNumberChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnEditExcludeMasks(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnEditExcludeThreats(WORD code, WORD id, HWND control, BOOL& handled);
    void PushValues();
    void PullValues();
    void ApplyRules();

    bool locked_ = false;
    bool pushing_ = false;
    bool useMasks_ = false;
    bool useThreats_ = false;
    bool useTime_ = false;
    bool useSize_ = false;
    std::wstring maskText_;
    std::wstring threatText_;
    ULONG time_ = 0;
    ULONG size_ = 0;
    ULONG givenSizeBytes_ = 0;
    ULONG givenSize_ = 0;
};

class CIsilonProtSettingsSheet
    : private SheetPageOwner<CIsilonProtGeneralPage, CIsilonProtActionsPage,
                             CIsilonProtPerformancePage>,
      public CPropertySheetImpl<CIsilonProtSettingsSheet> {
public:
    CIsilonProtSettingsSheet(const ConnectionHolder& connection, const std::wstring& caption);
    ~CIsilonProtSettingsSheet() override;

    void SetData(const Settings::IcapScanSettings& record, bool locked);
    void GetData(Settings::IcapScanSettings& record);

    CIsilonProtGeneralPage& general() const { return *std::get<0>(owned); }
    CIsilonProtActionsPage& actions() const { return *std::get<1>(owned); }
    CIsilonProtPerformancePage& performance() const { return *std::get<2>(owned); }

private:
    std::wstring caption_;
};

}  // namespace Orvex
