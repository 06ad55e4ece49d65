// The trusted-zone import wizards (a file page, the import mode page, a finish page) on their
// page base.
#pragma once

#include "export_sheets.h"
#include "smart_property_page.h"
#include "wizard_pages.h"

#include "settings/trusted_zone_settings.h"

#include <string>

namespace Orvex {

class TrustedZoneImportPropertySheet;

// A page of the trusted-zone import: its cancel query asks the page's question and, on OK, posts
// WM_WIZARD_CANCEL to the sheet.
class TrustedZoneWizardPage : public CSmartPropertyPage {
public:
    TrustedZoneWizardPage(WORD dialogId, UINT titleText);

    BEGIN_MSG_MAP(TrustedZoneWizardPage)
    MESSAGE_HANDLER(WM_NOTIFY, OnWizardNotify)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }
    // The question of the cancel query (text 602).
    virtual std::wstring CancelQuestion() const;
    // True to leave the page on Next.
    virtual bool OnWizardNext() { return true; }
    // True when the wizard may end on Finish.
    virtual bool OnWizardFinish() { return true; }

    UINT titleText() const noexcept { return titleText_; }

private:
    LRESULT OnWizardNotify(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    UINT titleText_;
};

// The choice between replacing the current settings (0) and adding to them (1).
class ModeImportPage : public TrustedZoneWizardPage {
public:
    explicit ModeImportPage(TrustedZoneImportPropertySheet* sheet);

    BEGIN_MSG_MAP(ModeImportPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    CHAIN_MSG_MAP(TrustedZoneWizardPage)
    END_MSG_MAP()

    bool OnSetActive() override;
    bool OnWizardNext() override;
    int mode() const noexcept { return mode_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    int mode_ = 0;
    TrustedZoneImportPropertySheet* sheet_;
};

// Runs an import of the trusted zone from a settings file; after the run, whether it was
// cancelled, its outcome (2 failed), the mode and the record read.
class TrustedZoneImportPropertySheet {
public:
    explicit TrustedZoneImportPropertySheet(const ConnectionHolder& connection);
    virtual ~TrustedZoneImportPropertySheet() = default;

    // Adds the file, mode and finish pages.
    void AddPages();
    // Runs the wizard modally over owner; the sheet's result.
    INT_PTR DoModal(HWND owner);

    bool cancelled() const noexcept { return cancelled_; }
    int outcome() const noexcept { return outcome_; }
    int mode() const noexcept { return mode_; }
    const Settings::TrustedZoneSettings& settings() const noexcept { return settings_; }

    void SetMode(int mode) noexcept { mode_ = mode; }
    // Reads section 6 of the file; false (and outcome 2) when it does not read.
    bool LoadFile(const std::wstring& path);
    void SetCancelled() noexcept { cancelled_ = true; }
    const ConnectionHolder& connection() const noexcept { return connection_; }

private:
    ConnectionHolder connection_;
    std::vector<CSmartPropertyPage*> pages_;
    bool cancelled_ = false;
    int outcome_ = 0;
    int mode_ = 0;
    Settings::TrustedZoneSettings settings_;
};

class ExclusionRulesImportPropertySheet : public TrustedZoneImportPropertySheet {
public:
    using TrustedZoneImportPropertySheet::TrustedZoneImportPropertySheet;
};

class TrustedProcessesImportPropertySheet : public TrustedZoneImportPropertySheet {
public:
    using TrustedZoneImportPropertySheet::TrustedZoneImportPropertySheet;
};

}  // namespace Orvex
