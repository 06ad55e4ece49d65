// The trusted-zone import wizards: the trusted-zone section of a settings file is read into a
// record the sheet holds, without the service; the user chooses whether it replaces the current
// rules or is added to them, and the calling page takes the record afterwards.
#pragma once

#include "import_sheet.h"

#include "settings/trusted_zone_settings.h"

namespace Orvex {

class TrustedZoneImportPropertySheet;

// The choice between replacing the current settings (0) and adding to them (1).
class ModeImportPage : public WizardInteriorProppageBase {
public:
    explicit ModeImportPage(TrustedZoneImportPropertySheet* sheet);

    BEGIN_MSG_MAP(ModeImportPage)
    NOTIFY_CODE_HANDLER(PSN_WIZNEXT, OnWizardNextNotify)
    CHAIN_MSG_MAP(WizardInteriorProppageBase)
    END_MSG_MAP()

    LRESULT OnInitDialog() override;
    // Reads the radio group into the mode and gives it to the sheet.
    void OnWizardNext();
    std::wstring GetCancelPromptText() const override;

    int mode() const noexcept { return mode_; }

private:
    LRESULT OnWizardNextNotify(int, LPNMHDR header, BOOL& handled);

    int mode_ = 0;
    TrustedZoneImportPropertySheet* sheet_;
};

class TrustedZoneImportPropertySheet : public ImportSettingsPropSheet {
public:
    explicit TrustedZoneImportPropertySheet(ConnectionHolder connection);

    // Welcome, path, mode, progress, result and the outcome pages.
    void AddPages() override;
    // Loads the section locally and posts the reply to itself.
    void RunImport() override;
    void OnImportDone() override;
    bool SelectSections(std::vector<AppSettingsSection>& sections, bool& all) override;
    bool fillTasksList(std::vector<GUID>& tasks, bool& all,
                       const Settings::ImportExportOptions& file) override;
    bool fillTaskTemplatesList(TemplateKeys& templates, bool& all,
                               const Settings::ImportExportOptions& file) override;
    bool SelectUserPermissions(bool& flag) override;
    std::shared_ptr<ChooseImportPathProppage> CreatePathPage() override;

    // 0 replace the current trusted zone, 1 add to it.
    int add() const noexcept { return add_; }
    void SetAdd(int add) noexcept { add_ = add; }
    const Settings::TrustedZoneSettings& settings() const noexcept { return settings_; }
    const Settings::ImportExportResults& localResults() const noexcept { return localResults_; }

private:
    ModeImportPage modePage_;
    Settings::TrustedZoneSettings settings_;
    Settings::ImportExportResults localResults_;
    int add_ = 0;
};

class ExclusionRulesImportPropertySheet : public TrustedZoneImportPropertySheet {
public:
    using TrustedZoneImportPropertySheet::TrustedZoneImportPropertySheet;
    std::vector<int> GetWelcomeSubjects() override { return {9}; }
};

class TrustedProcessesImportPropertySheet : public TrustedZoneImportPropertySheet {
public:
    using TrustedZoneImportPropertySheet::TrustedZoneImportPropertySheet;
    std::vector<int> GetWelcomeSubjects() override { return {10}; }
};

}  // namespace Orvex
