// The settings import wizard: the user picks a settings file, the sheet works out what the file
// holds and what this sheet imports, sends the whole file with its selection to the service in
// one connector command, then reads the central policies one by one and shows the per-item
// result report, then the finish, warning or error page.
#pragma once

#include "path_pages.h"
#include "result_page.h"
#include "result_report_builder.h"
#include "wizard_pages.h"

#include "connector/connector_registry.h"
#include "settings_export/import_export_struct.h"
#include "settings_export/xml_settings_extractor.h"
#include "wtl/property_sheet.h"

#include "com/variant.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace Orvex {

// The largest settings file an import reads into memory.
inline constexpr unsigned long long kMaxImportFileBytes = 64ull * 1024 * 1024;

// The whole file at path through the mapped-file reader; false (bytes unchanged) when it does not
// read or is larger than kMaxImportFileBytes, which is refused before it is mapped.
bool ReadImportFile(const std::wstring& path, std::vector<unsigned char>& bytes);

// One line to the "gui" logger at level 200: "Cant get options for import: ", the exception's
// text, " ", the class name, "::" and the method.
void LogImportOptionsFailure(const std::exception& error, const char* className,
                             const char* method);

using TemplateKeys = std::vector<boost::shared_ptr<Settings::TaskSettingsTemplateKey>>;

class ImportSettingsPropSheet : public CPropertySheetImpl<ImportSettingsPropSheet>,
                                public ImportFileChecker,
                                public WizardRun {
public:
    explicit ImportSettingsPropSheet(ConnectionHolder connection);
    ~ImportSettingsPropSheet() override;

    BEGIN_MSG_MAP(ImportSettingsPropSheet)
    MESSAGE_HANDLER(WM_WIZARD_CENTER, OnCenter)
    MESSAGE_HANDLER(0x8006, OnImportDoneMessage)
    MESSAGE_HANDLER(WM_WIZARD_CANCEL, OnCancelConfirmed)
    MESSAGE_HANDLER(0x8024, OnPolicyDataReadyMessage)
    MESSAGE_HANDLER(kGoToPageMessage, OnGoToPage)
    CHAIN_MSG_MAP(CPropertySheetImpl<ImportSettingsPropSheet>)
    END_MSG_MAP()

    // The welcome page's subjects, the path page, then the pages in their fixed order.
    virtual void AddPages();
    // Reads and checks the file: message 562 and false when it does not read or its options
    // cannot be made, 91 and false when it holds nothing for this sheet.
    bool CheckImportFile(const std::wstring& path) override;
    void StartRun() override { RunImport(); }

    virtual void RunImport();
    // What the file offers; false (logged) when the reader fails.
    virtual bool getAvailableForImportOptions(Settings::ImportExportOptions& request);
    // At most 100 templates of each kind with templates, less those the service holds.
    virtual void getAvailableTemplatesForImportOptions(TemplateKeys& templates);
    // The selection recomputed from the file and serialized; false when it cannot be made.
    virtual bool BuildImportRequest(VARIANT* out);
    virtual bool SelectSections(std::vector<AppSettingsSection>& sections, bool& all);
    virtual bool fillTasksList(std::vector<GUID>& tasks, bool& all,
                               const Settings::ImportExportOptions& file);
    virtual bool fillTaskTemplatesList(TemplateKeys& templates, bool& all,
                                       const Settings::ImportExportOptions& file);
    virtual bool SelectUserPermissions(bool& flag);
    virtual void OnImportDone();
    virtual void OnPolicyDataReady();
    virtual std::vector<int> GetWelcomeSubjects() { return {}; }
    virtual std::shared_ptr<ChooseImportPathProppage> CreatePathPage();

    // Whether the file request names anything this sheet's selection takes.
    bool HasDataToImport(const Settings::ImportExportOptions& file) const;
    // Refills the selection from the file request; false when a step fails.
    bool SelectImportOptions(const Settings::ImportExportOptions& file);

    bool cancelled() const noexcept { return cancelled_; }
    int outcome() const noexcept { return outcome_; }
    const std::wstring& path() const noexcept { return path_; }
    const Settings::ImportExportOptions& selection() const noexcept { return selection_; }
    const std::vector<unsigned char>& fileContent() const noexcept { return content_; }
    const ConnectionHolder& connection() const noexcept { return connection_; }
    ImportResultProppage& resultPage() noexcept { return result_; }
    const PolicyDataCollector& policyData() const noexcept { return *policies_; }

protected:
    // Posted to the sheet: switch to the page at wparam once the page being shown is set up.
    static constexpr UINT kGoToPageMessage = WM_APP + 61;

    // Switches to the page at index (the start page before the sheet window exists).
    void GoToPage(int index);
    // The same once the sheet has finished showing the current page (from a page's setup).
    void GoToPageLater(int index);
    // Adds the pages in order and stores the outcome pages' positions.
    void AddPagesInOrder(const std::vector<WizardPage*>& pages);
    // Shows text on the sheet with caption 141 and the error icon.
    void ShowFileError(UINT text);
    // Posts the import's reply to the sheet itself (an import done without the service).
    void PostImportDone();

    IXmlSettingsExtractor& reader() { return *reader_; }

    ImportSettingsWelcomeProppage welcome_;
    std::shared_ptr<ChooseImportPathProppage> pathPage_;
    ProgressImportProppage progress_;
    ImportResultProppage result_;
    ImportSettingsFinishProppage finish_;
    ImportSettingsWarningProppage warning_;
    ImportSettingsErrorProppage error_;
    ImportSettingsCancelProppage cancel_;
    int resultIndex_ = 3;
    int cancelIndex_ = 7;
    int errorIndex_ = 6;
    int warningIndex_ = 5;
    int finishIndex_ = 4;
    Settings::ImportExportOptions selection_;
    platform::unique_variant results_;
    int outcome_ = 2;
    bool cancelled_ = false;

private:
    LRESULT OnCenter(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnImportDoneMessage(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCancelConfirmed(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnPolicyDataReadyMessage(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnGoToPage(UINT, WPARAM, LPARAM, BOOL&);

    ConnectionHolder connection_;
    std::shared_ptr<IXmlSettingsExtractor> reader_;
    std::shared_ptr<PolicyDataCollector> policies_;
    std::vector<unsigned char> content_;
    std::wstring path_;
    WizardSheetHeader header_;
    bool centred_ = false;
    bool pagesAdded_ = false;
    bool importSent_ = false;
    bool contentLoaded_ = false;
};

}  // namespace Orvex
