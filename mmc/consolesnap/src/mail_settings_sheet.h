// The security settings sheet of mail traffic protection: which objects are scanned, the actions
// on infected and suspicious objects (with the per-threat-type actions) and the time and size
// limits, on a copy of the record that the caller reads back after OK.
#pragma once

#include "smart_dialog.h"
#include "smart_property_page.h"
#include "traffic_behaviour.h"

#include "settings/traffic_settings.h"
#include "wtl/property_sheet.h"

#include "controls/list_view.h"
#include "user/controls.h"
#include "user/dialog.h"

#include <string>
#include <vector>

namespace Orvex {

// The "Общие" page's members and their exchange with the controls and the record; shared by the
// mail and the web sheets (the web one has the mail formats box too).
class CTrafficProtCommon : public CSmartPropertyPage {
public:
    static constexpr int kFirstTypeId = 524;  // 524 to 527: ScanType 1 to 4
    static constexpr int kMasksId = 496;
    static constexpr int kChangeId = 208;
    static constexpr int kArchivesId = 528;
    static constexpr int kSfxId = 529;
    static constexpr int kPlainMailId = 530;
    static constexpr int kPackedId = 531;
    static constexpr int kOleId = 532;

    CTrafficProtCommon(WORD dialogId, const ConnectionHolder& connection, bool hasPlainMail);

    BEGIN_MSG_MAP(CTrafficProtCommon)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_RANGE_HANDLER(524, 527, OnTypeClicked)
    COMMAND_HANDLER(kChangeId, BN_CLICKED, OnChange)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    bool OnKillActive() override { return true; }
    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }

    int choice() const noexcept { return choice_; }
    const std::wstring& maskText() const noexcept { return maskText_; }

protected:
    // The base part's fields and the record's archives (and mail formats) field.
    void Load(const Settings::TrafficMonitorBaseSettings& base,
              const Settings::Lockable<bool>& archived, const Settings::Lockable<bool>* plainMail);
    void Store(Settings::TrafficMonitorBaseSettings& base, Settings::Lockable<bool>& archived,
               Settings::Lockable<bool>* plainMail);

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTypeClicked(WORD code, WORD id, HWND control, BOOL&);
    LRESULT OnChange(WORD, WORD, HWND, BOOL&);
    void PushValues();
    void PullValues();

    bool hasPlainMail_;
    int choice_ = 0;
    std::wstring maskText_;
    bool archives_ = false;
    bool sfx_ = true;
    bool packed_ = true;
    bool ole_ = false;
    bool plainMail_ = false;
};

class CMailProtCommon : public CTrafficProtCommon {
public:
    explicit CMailProtCommon(const ConnectionHolder& connection)
        : CTrafficProtCommon(607, connection, false) {}
    void LoadFromSettings(const Settings::MailTrafficMonitorSettings& settings) {
        Load(settings, settings.ScanArchived, nullptr);
    }
    void StoreToSettings(Settings::MailTrafficMonitorSettings& settings) {
        Store(settings, settings.ScanArchived, nullptr);
    }
};

class CMailProtActions : public CSmartPropertyPage {
public:
    static constexpr WORD kDialogId = 608;
    static constexpr int kAdvancedId = 537;
    static constexpr int kSetupId = 208;

    explicit CMailProtActions(const ConnectionHolder& connection);

    BEGIN_MSG_MAP(CMailProtActions)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(kAdvancedId, BN_CLICKED, OnAdvancedClicked)
    COMMAND_HANDLER(kSetupId, BN_CLICKED, OnSetup)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    void LoadFromSettings(const Settings::MailTrafficMonitorSettings& settings);
    void StoreToSettings(Settings::MailTrafficMonitorSettings& settings);

    bool OnKillActive() override { return true; }
    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }

    const TrafficActions::MailList& list() const noexcept { return list_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnAdvancedClicked(WORD, WORD, HWND, BOOL&);
    LRESULT OnSetup(WORD, WORD, HWND, BOOL&);
    void PushValues();
    void PullValues();
    void ApplyEnablingRule();

    int infected_ = 2;
    int suspicious_ = 2;
    bool advanced_ = false;
    TrafficActions::MailList list_;
    bool listLocked_ = false;
};

// The time and size limits of the mail sheet.
class CMailProtAux : public CSmartPropertyPage {
public:
    static constexpr WORD kDialogId = 609;
    static constexpr int kUseTimeId = 541;
    static constexpr int kTimeId = 496;
    static constexpr int kTimeSpinId = 543;
    static constexpr int kUseSizeId = 542;
    static constexpr int kSizeId = 544;
    static constexpr int kSizeSpinId = 545;

    explicit CMailProtAux(const ConnectionHolder& connection);

    BEGIN_MSG_MAP(CMailProtAux)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(kUseTimeId, BN_CLICKED, OnRuleClicked)
    COMMAND_HANDLER(kUseSizeId, BN_CLICKED, OnRuleClicked)
    COMMAND_HANDLER(kTimeId, EN_CHANGE, OnNumberChanged)
    COMMAND_HANDLER(kSizeId, EN_CHANGE, OnNumberChanged)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    void LoadFromSettings(const Settings::MailTrafficMonitorSettings& settings);
    void StoreToSettings(Settings::MailTrafficMonitorSettings& settings);

    bool OnKillActive() override { return true; }
    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnRuleClicked(WORD, WORD, HWND, BOOL&);
    LRESULT OnNumberChanged(WORD, WORD id, HWND, BOOL&);
    void PushValues();
    void PullValues();
    void ApplyEnablingRule();

    bool useTime_ = true;
    int time_ = 60;
    bool useSize_ = true;
    int size_ = 8;
    bool pushing_ = false;
};

class CMailSettingsSheet : private SheetPageOwner<CMailProtCommon, CMailProtActions, CMailProtAux>,
                           public CPropertySheetImpl<CMailSettingsSheet> {
public:
    CMailSettingsSheet(const ConnectionHolder& connection,
                       const Settings::MailTrafficMonitorSettings& settings);
    ~CMailSettingsSheet() override;

    BEGIN_MSG_MAP(CMailSettingsSheet)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    // The copy as the pages left it; the caller reads it after OK.
    const Settings::MailTrafficMonitorSettings& GetSettings() const noexcept { return settings_; }
    // The pages stored into the copy (what the sheet does when its window goes).
    void StorePages();

private:
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);

    Settings::MailTrafficMonitorSettings settings_;
    std::wstring title_;
};

}  // namespace Orvex
