// The settings export wizard: the user names a file, the sheet sends its selection to the
// service with one connector command, writes the document the service returns and shows the
// per-item result report, then the finish, warning or error page.
//
// The document is written into a new file beside the chosen one, which replaces the chosen file
// only when the export succeeded (outcome 0 or 1); otherwise it is removed and a file that was
// there before keeps its bytes.
#pragma once

#include "path_pages.h"
#include "result_page.h"
#include "wizard_pages.h"

#include "connector/connector_registry.h"
#include "settings_export/import_export_struct.h"
#include "wtl/property_sheet.h"

#include "com/variant.h"

#include <string>
#include <vector>

namespace Orvex {

class ExportSettingsPropSheet : public CPropertySheetImpl<ExportSettingsPropSheet>,
                                public ExportFileOpener,
                                public WizardRun {
public:
    // The page positions.
    static constexpr int kWelcomePage = 0;
    static constexpr int kPathPage = 1;
    static constexpr int kProgressPage = 2;
    static constexpr int kResultPage = 3;
    static constexpr int kFinishPage = 4;
    static constexpr int kWarningPage = 5;
    static constexpr int kErrorPage = 6;
    static constexpr int kCancelPage = 7;

    explicit ExportSettingsPropSheet(ConnectionHolder connection);
    ~ExportSettingsPropSheet() override;

    BEGIN_MSG_MAP(ExportSettingsPropSheet)
    MESSAGE_HANDLER(WM_WIZARD_CENTER, OnCenter)
    MESSAGE_HANDLER(0x8006, OnCommandDone)
    MESSAGE_HANDLER(WM_WIZARD_CANCEL, OnCancelConfirmed)
    MESSAGE_HANDLER(kGoToPageMessage, OnGoToPage)
    CHAIN_MSG_MAP(CPropertySheetImpl<ExportSettingsPropSheet>)
    END_MSG_MAP()

    // The welcome page's subjects, then the eight pages in their fixed order.
    void AddPages();
    // Creates the new file beside path (dropping one of an earlier Next); message 616 and false
    // when it cannot be made.
    bool OpenExportFile(const std::wstring& path) override;
    void StartRun() override { RunExport(); }

    virtual void RunExport();
    virtual std::vector<int> GetWelcomeSubjects() { return {}; }
    // The request as a byte-array VARIANT; false when a selection cannot be made.
    virtual bool BuildExportRequest(VARIANT* out);
    virtual bool SelectSections(std::vector<AppSettingsSection>& sections, bool& all);
    virtual bool SelectTasks(std::vector<GUID>& tasks, bool& all);
    virtual bool SelectTemplates(
        std::vector<boost::shared_ptr<Settings::TaskSettingsTemplateKey>>& templates, bool& all);
    virtual bool SelectUserPermissions(bool& flag);
    virtual void OnExportDone();
    // Non-zero: the export file is discarded.
    virtual int OnTemplatesReady() { return 0; }

    const Settings::ImportExportOptions& request() const noexcept { return request_; }
    int runState() const noexcept { return runState_; }
    const ConnectionHolder& connection() const noexcept { return connection_; }
    ExportResultProppage& resultPage() noexcept { return result_; }
    // The new file's path while it exists; empty otherwise.
    const std::wstring& pendingPath() const noexcept { return pendingPath_; }

protected:
    // Posted to the sheet: switch to the page at wparam once the page being shown is set up.
    static constexpr UINT kGoToPageMessage = WM_APP + 61;

    // Switches to the page at index (the start page before the sheet window exists).
    void GoToPage(int index);
    // The same once the sheet has finished showing the current page (from a page's setup).
    void GoToPageLater(int index);
    // Closes and removes the new file; the chosen file is left as it was.
    void DiscardExportFile();
    // Queues the export of the request built into *request.
    void SendExport(const VARIANT& request);

    int runState_ = 0;

private:
    LRESULT OnCenter(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCommandDone(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCancelConfirmed(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnGoToPage(UINT, WPARAM, LPARAM, BOOL&);
    // Writes the whole document; false on any failure or a short write.
    bool WriteExportFile();
    // Closes the new file and moves it over the chosen one; false when that fails.
    bool CommitExportFile();

    ConnectionHolder connection_;
    ExportSettingsWelcomeProppage welcome_;
    ChooseExportPathProppage pathPage_;
    ProgressExportProppage progress_;
    ExportResultProppage result_;
    ExportSettingsFinishProppage finish_;
    ExportSettingsWarningProppage warning_;
    ExportSettingsErrorProppage error_;
    ExportSettingsCancelProppage cancel_;
    std::vector<char> document_;
    Settings::ImportExportOptions request_;
    HANDLE file_ = nullptr;
    std::wstring path_;
    std::wstring pendingPath_;
    WizardSheetHeader header_;
    bool centred_ = false;
    bool pagesAdded_ = false;
};

}  // namespace Orvex
