// The security settings sheet of web traffic protection: the objects scanned, the actions on
// infected and suspicious downloads (with the per-threat-type actions) and the limits, on a copy
// of the record that the caller reads back after OK.
#pragma once

#include "mail_settings_sheet.h"
#include "smart_property_page.h"
#include "traffic_behaviour.h"

#include "settings/traffic_settings.h"
#include "wtl/property_sheet.h"

#include <string>

namespace Orvex {

// Declares a property sheet for web traffic settings together with its three pages. The sheet owns
// the pages and a copy of the record; its constructor loads the pages from that copy, and
// StorePages collects their values into it when the window is destroyed. Each page therefore
// offers a LoadSettings and GetValues pair, and the sheet does not depend on the pages' own store
// and apply steps. The caller reads the result through GetSettings.
class CWebProtCommon : public CTrafficProtCommon {
public:
    explicit CWebProtCommon(const ConnectionHolder& connection)
        : CTrafficProtCommon(604, connection, true) {}
    void LoadSettings(const Settings::WebTrafficMonitorSettings& settings) {
        // The two fields passed beside the record must be the same ones as in GetValues, or a
        // value read from one field would be stored in another.
        Load(settings, settings.ScanArchived, &settings.ScanPlainMail);
    }
    void GetValues(Settings::WebTrafficMonitorSettings& settings) {
        Store(settings, settings.ScanArchived, &settings.ScanPlainMail);
    }
};

// Chooses between one fixed action for each kind of object and the advanced list, which is edited
// in a sheet of its own. The members hold the state while the page has no window.
class CWebProtActions : public CSmartPropertyPage {
public:
    static constexpr WORD kDialogId = 605;
    static constexpr int kAdvancedId = 537;
    static constexpr int kSetupId = 208;

    explicit CWebProtActions(const ConnectionHolder& connection);

    BEGIN_MSG_MAP(CWebProtActions)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(kAdvancedId, BN_CLICKED, OnAdvancedClicked)
    COMMAND_HANDLER(kSetupId, BN_CLICKED, OnSetup)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    void LoadSettings(const Settings::WebTrafficMonitorSettings& settings);
    void GetValues(Settings::WebTrafficMonitorSettings& settings);

    // The three overrides report success without storing anything, because the sheet fetches the
    // values through GetValues.
    bool OnKillActive() override { return true; }
    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }

    // Gives the list as last accepted in OnSetup, which may be newer than the one in the record;
    // the reference is valid only while the page exists.
    const TrafficActions::WebList& list() const noexcept { return list_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnAdvancedClicked(WORD, WORD, HWND, BOOL&);
    LRESULT OnSetup(WORD, WORD, HWND, BOOL&);
    void PushValues();
    void ApplyEnablingRule();

    // Positions in the button arrays: 0 or 1 for infected, 0 to 2 for suspicious. They are not the
    // action types of the record, which the TA functions convert to and from.
    int infected_ = 0;
    int suspicious_ = 0;
    bool advanced_ = false;
    // No control on the page shows the list, so this member is its only place between LoadSettings
    // and GetValues.
    TrafficActions::WebList list_;
    bool listLocked_ = false;
};

// Edits three limits, each made up of a check box, a number edit and a spin button. The numbers
// are clamped as the user types and read into the members in GetValues.
class CWebProtAux : public CSmartPropertyPage {
public:
    static constexpr WORD kDialogId = 606;
    static constexpr int kUseTimeId = 541;
    static constexpr int kTimeId = 496;
    static constexpr int kTimeSpinId = 543;
    static constexpr int kUseSizeId = 542;
    static constexpr int kSizeId = 544;
    static constexpr int kSizeSpinId = 545;
    static constexpr int kDeferredId = 546;
    static constexpr int kThresholdId = 552;
    static constexpr int kThresholdSpinId = 551;
    static constexpr int kInfoIconId = 1085;

    explicit CWebProtAux(const ConnectionHolder& connection);

    BEGIN_MSG_MAP(CWebProtAux)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(kUseTimeId, BN_CLICKED, OnRuleClicked)
    COMMAND_HANDLER(kUseSizeId, BN_CLICKED, OnRuleClicked)
    COMMAND_HANDLER(kDeferredId, BN_CLICKED, OnRuleClicked)
    COMMAND_HANDLER(kTimeId, EN_CHANGE, OnNumberChanged)
    COMMAND_HANDLER(kSizeId, EN_CHANGE, OnNumberChanged)
    COMMAND_HANDLER(kThresholdId, EN_CHANGE, OnNumberChanged)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    void LoadSettings(const Settings::WebTrafficMonitorSettings& settings);
    void GetValues(Settings::WebTrafficMonitorSettings& settings);

    // As on the actions page, nothing is stored here; leaving the page does not check the numbers
    // either.
    bool OnKillActive() override { return true; }
    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }

    // The range of an edit's number.
    static int MaximumOf(int id) noexcept { return id == kThresholdId ? 999999 : 999; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnRuleClicked(WORD, WORD, HWND, BOOL&);
    LRESULT OnNumberChanged(WORD, WORD id, HWND, BOOL&);
    void PushValues();
    void ApplyEnablingRule();

    // These initial values last only until LoadSettings, which the sheet calls in its constructor.
    bool useTime_ = true;
    int time_ = 60;
    bool useSize_ = true;
    // In megabytes, unlike the SizeLimit field of the record.
    int size_ = 8;
    bool deferred_ = true;
    int threshold_ = 1024;
    // True only while PushValues fills the controls.
    bool pushing_ = false;
};

// The page owner is the first base, so the pages are destroyed after the property sheet base that
// was given their handles.
class CWebSettingsSheet : private SheetPageOwner<CWebProtCommon, CWebProtActions, CWebProtAux>,
                          public CPropertySheetImpl<CWebSettingsSheet> {
public:
    CWebSettingsSheet(const ConnectionHolder& connection,
                      const Settings::WebTrafficMonitorSettings& settings);
    ~CWebSettingsSheet() override;

    BEGIN_MSG_MAP(CWebSettingsSheet)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    const Settings::WebTrafficMonitorSettings& GetSettings() const noexcept { return settings_; }
    // Overwrites the copy with the pages' current values; it runs by itself when the sheet's
    // window is destroyed.
    void StorePages();

private:
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);

    // A copy, so the caller's record stays unchanged until the caller takes the result over.
    Settings::WebTrafficMonitorSettings settings_;
    std::wstring title_;
};

}  // namespace Orvex
