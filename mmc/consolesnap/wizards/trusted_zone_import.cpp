// The trusted-zone import wizards and their import mode page.
#include "trusted_zone_import.h"

#include "settings_loader.h"

#include "consolesnap/module.h"
#include "settings_export/import_export_struct_ser.h"

#include "user/message.h"
#include "user/window.h"

#include <boost/smart_ptr/make_shared.hpp>

namespace Orvex {

namespace {

// Imports one section of a settings file without asking the service for it. The selection
// overrides narrow the import to section 6; RunImport then reads that section into settings_,
// records 0 or 21 in localResults_ and signals completion. OnImportDone turns localResults_ into
// the outcome and the report. The mode picked on the mode page reaches the sheet on Next and is
// only stored there; the rules are not merged here.
constexpr UINT kModeTitleText = 123;
constexpr UINT kCancelText = 602;
constexpr int kReplaceRadio = 566;
constexpr int kAddRadio = 567;
constexpr int kTrustedZoneSection = 6;
constexpr short kNotLoaded = 21;

}  // namespace

// ---- ModeImportPage

ModeImportPage::ModeImportPage(TrustedZoneImportPropertySheet* sheet)
    : WizardInteriorProppageBase(619, LoadText(kModeTitleText)), sheet_(sheet) {}

LRESULT ModeImportPage::OnInitDialog() {
    CheckRadioButton(kReplaceRadio, kAddRadio, mode_ == 0 ? kReplaceRadio : kAddRadio);
    return 0;
}

void ModeImportPage::OnWizardNext() {
    // Add counts only when its button is checked; every other state means replace, 0.
    mode_ = IsDlgButtonChecked(kAddRadio) == BST_CHECKED ? 1 : 0;
    if (sheet_ != nullptr) sheet_->SetAdd(mode_);
}

LRESULT ModeImportPage::OnWizardNextNotify(int, LPNMHDR header, BOOL& handled) {
    // Only the sheet's own notification is taken. With handled cleared, the message map goes on to
    // the chained base page.
    if (header->hwndFrom != GetParent()) {
        handled = FALSE;
        return 0;
    }
    OnWizardNext();
    return 0;
}

std::wstring ModeImportPage::GetCancelPromptText() const { return LoadText(kCancelText); }

// ---- TrustedZoneImportPropertySheet

TrustedZoneImportPropertySheet::TrustedZoneImportPropertySheet(ConnectionHolder connection)
    : ImportSettingsPropSheet(std::move(connection)), modePage_(this) {}

void TrustedZoneImportPropertySheet::AddPages() {
    // pathPage_ doubles as the mark that the pages exist, so a second call adds nothing.
    if (pathPage_) return;
    // The welcome page reads its subjects while its dialog initialises, so they must be set before
    // the sheet runs.
    welcome_.SetSubjects(GetWelcomeSubjects());
    pathPage_ = CreatePathPage();
    // The mode page comes before the progress page, whose initialisation starts the run, so the
    // mode is known by then.
    AddPagesInOrder({&welcome_, pathPage_.get(), &modePage_, &progress_, &result_, &finish_,
                     &warning_, &error_, &cancel_});
}

std::shared_ptr<ChooseImportPathProppage> TrustedZoneImportPropertySheet::CreatePathPage() {
    return std::make_shared<ChooseImportPathProppageWithoutText>(this, 0);
}

bool TrustedZoneImportPropertySheet::SelectSections(std::vector<AppSettingsSection>& sections,
                                                    bool& all) {
    all = false;
    sections.push_back(AppSettingsSection{kTrustedZoneSection});
    return true;
}

bool TrustedZoneImportPropertySheet::fillTasksList(std::vector<GUID>&, bool& all,
                                                   const Settings::ImportExportOptions&) {
    // The list stays empty and all is cleared, so no task is selected.
    all = false;
    return true;
}

bool TrustedZoneImportPropertySheet::fillTaskTemplatesList(TemplateKeys&, bool& all,
                                                           const Settings::ImportExportOptions&) {
    all = false;
    return true;
}

bool TrustedZoneImportPropertySheet::SelectUserPermissions(bool& flag) {
    flag = false;
    return true;
}

void TrustedZoneImportPropertySheet::RunImport() {
    auto result = boost::make_shared<Settings::ImportExportResults::AppSettingsResult>();
    result->Section = AppSettingsSection{kTrustedZoneSection};
    Settings::ImportExportOptions file;
    bool selected = false;
    try {
        selected = getAvailableForImportOptions(file) && SelectImportOptions(file);
    } catch (const std::exception&) {
        selected = false;
    }
    // Failure is the starting value and only a successful load replaces it. A file that throws, a
    // refused selection and a section that does not load therefore all report 21, and settings_
    // keeps its former content.
    result->Result = kNotLoaded;
    if (selected) {
        XmlSettingsLoader<Settings::TrustedZoneSettings> loader;
        if (loader.Load(path(), kTrustedZoneSection, settings_)) result->Result = 0;
    }
    localResults_.AppSettings.push_back(result);
    // Reached on failure too; otherwise the wizard would stay on the progress page, which has no
    // active buttons.
    PostImportDone();
}

void TrustedZoneImportPropertySheet::OnImportDone() {
    platform::unique_variant results;
    // Results that cannot be serialized become an empty variant, so the builder has nothing to
    // read and the outcome is failure.
    if (!Settings::ImportExportResultsSerializer::ToVariant(localResults_, results.put())) {
        results.reset();
    }
    ResultReportBuilder builder(connection(), nullptr);
    outcome_ = builder.ComputeOutcome(*results.get(), selection_);
    result_.outcome = outcome_;
    result_.SetItems(builder.BuildReportItems(*results.get(), selection_));
    GoToPage(resultIndex_);
}

}  // namespace Orvex
