// The per-object and per-task export wizards.
#include "export_sheets.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/task_settings_template_ser.h"

#include "com/owners.h"
#include "user/message_box.h"
#include "user/window.h"

#include <boost/smart_ptr/make_shared.hpp>

namespace Orvex {

namespace {

constexpr UINT kNotLoadedText = 165;
constexpr UINT kCaptionText = 141;

}  // namespace

bool PartExportPropertySheet::SelectSections(std::vector<AppSettingsSection>&, bool& all) {
    // With the flag false and the list left empty, nothing of this kind is exported. The base
    // class sets the flag to true, so each selection has to be overridden to narrow the request.
    all = false;
    return true;
}

bool PartExportPropertySheet::SelectTasks(std::vector<GUID>&, bool& all) {
    all = false;
    return true;
}

bool PartExportPropertySheet::SelectTemplates(
    std::vector<boost::shared_ptr<Settings::TaskSettingsTemplateKey>>&, bool& all) {
    all = false;
    return true;
}

bool PartExportPropertySheet::SelectUserPermissions(bool& flag) {
    flag = false;
    return true;
}

bool SectionExportPropertySheet::SelectSections(std::vector<AppSettingsSection>& sections,
                                                bool& all) {
    all = false;
    sections.push_back(section_);
    return true;
}

// The second argument is the section exported, the third the subject shown on the welcome page. In
// these four sheets the subject is the section plus two (3 and 5 here), but they are passed
// separately and must be kept in step by hand.
BackupExportPropertySheet::BackupExportPropertySheet(ConnectionHolder connection)
    : SectionExportPropertySheet(std::move(connection), AppSettingsSection{3}, 5) {}
QuarantineExportPropertySheet::QuarantineExportPropertySheet(ConnectionHolder connection)
    : SectionExportPropertySheet(std::move(connection), AppSettingsSection{2}, 4) {}
ReportExportPropertySheet::ReportExportPropertySheet(ConnectionHolder connection)
    : SectionExportPropertySheet(std::move(connection), AppSettingsSection{4}, 6) {}
TrustedZoneExportPropertySheet::TrustedZoneExportPropertySheet(ConnectionHolder connection)
    : SectionExportPropertySheet(std::move(connection), AppSettingsSection{6}, 8) {}

// ---- tasks

bool TaskExportPropertySheet::SelectTasksByBit(std::vector<GUID>& tasks, bool& all, int bit) {
    all = false;
    if (!connection() || connection()->GetImpl() == nullptr) return false;
    std::vector<TaskListEntry> entries;
    connection()->GetTaskListCache().GetTasksByTypeMask(bit, entries);
    // False makes BuildExportRequest fail, and the run ends on the error page. The test comes
    // before group tasks are dropped, so a list of groups alone still succeeds with no task
    // selected.
    if (entries.empty()) return false;
    for (const TaskListEntry& entry : entries) {
        if (entry.Info.PersistentInfo.Category == TaskCategory::Group) continue;
        tasks.push_back(entry.Info.PersistentInfo.PersistentTaskId);
    }
    return true;
}

// Unlike SelectTasksByBit, returns true on every path: a missing connection, component or task
// leaves the list as it was, and the export goes on with the other selections. For example, type
// 4098 with component 3 adds nothing when the product lacks component 3, while component 0 skips
// that check.
bool TaskExportPropertySheet::SelectTaskOfType(std::vector<GUID>& tasks, bool& all, int type,
                                               int component) {
    all = false;
    if (!connection() || connection()->GetImpl() == nullptr) return true;
    if (component != 0 &&
        !connection()->GetImpl()->GetServiceStateCache().ProductHasComponent(component)) {
        return true;
    }
    TaskListEntry entry;
    if (connection()->GetTaskListCache().FindTaskByType(type, entry)) {
        tasks.push_back(entry.Info.PersistentInfo.PersistentTaskId);
    }
    return true;
}

// Sends section 6 along with the task, the same section that TrustedZoneExportPropertySheet
// exports alone.
bool OasExportPropertySheet::SelectSections(std::vector<AppSettingsSection>& sections, bool& all) {
    all = false;
    sections.push_back(AppSettingsSection{6});
    return true;
}

bool NetAppExportPropertySheet::SelectSections(std::vector<AppSettingsSection>& sections,
                                               bool& all) {
    all = false;
    sections.push_back(AppSettingsSection{6});
    return true;
}

// ---- tasks with templates

bool ExportPropertySheetsForTasksWithTemplate::SelectTemplates(
    std::vector<boost::shared_ptr<Settings::TaskSettingsTemplateKey>>& templates, bool& all) {
    // templateKeys_ is filled by OnTemplatesReady just before it builds the request; built
    // earlier, the request would carry no templates.
    all = false;
    templates.insert(templates.end(), templateKeys_.begin(), templateKeys_.end());
    return true;
}

// Reads the cache under the same task type that RunExport asked for; the two must agree.
void ExportPropertySheetsForTasksWithTemplate::GetTemplatesData(VARIANT* value, HRESULT* hr) {
    connection()->GetImpl()->GetServiceStateCache().GetTypedData(GetTemplateTaskType(), value, hr);
}

// Replaces the single step of the base class with two. This one asks for the templates and
// returns; OnCommandDone then calls OnTemplatesReady, which builds and sends the export.
void ExportPropertySheetsForTasksWithTemplate::RunExport() {
    if (!connection() || connection()->GetImpl() == nullptr) {
        DiscardExportFile();
        GoToPageLater(kErrorPage);
        return;
    }
    // Set before the command is issued, so that its completion is routed to OnTemplatesReady.
    runState_ = 1;
    connection()->GetTypedData(m_hWnd, GetTemplateTaskType());
}

// Turns the templates received into keys, then builds and sends the request. The failure paths
// return 1, on which OnCommandDone discards the export file, so they don't do it themselves. They
// also set runState_ to 0 so that no later message resumes the run.
int ExportPropertySheetsForTasksWithTemplate::OnTemplatesReady() {
    HRESULT hr = E_FAIL;
    platform::unique_variant data;
    GetTemplatesData(data.put(), &hr);
    if (FAILED(hr)) {
        runState_ = 0;
        const std::wstring text =
            LoadText(kNotLoadedText) + L" (" +
            GetErrorMessage(hr, connection()->GetImpl()->GetNotifyWindow(), std::wstring()) + L")";
        ::MessageBoxW(::GetActiveWindow(), text.c_str(), LoadText(kCaptionText).c_str(),
                      MB_ICONERROR);
        GoToPage(kErrorPage);
        return 1;
    }
    Settings::TaskSettingsTemplateList list;
    // A list that does not read is a failure, not a success with nothing exported.
    if (!Settings::TaskSettingsTemplateSerializer::ListFromVariant(*data.get(), list)) {
        runState_ = 0;
        GoToPage(kErrorPage);
        return 1;
    }
    // Drops the keys of an earlier run, which would otherwise be exported twice.
    templateKeys_.clear();
    for (const auto& item : list) {
        if (!item) continue;
        auto key = boost::make_shared<Settings::TaskSettingsTemplateKey>();
        // A key is just type and name. The type is the sheet's own, not one read from the item.
        key->Type = static_cast<TaskType>(GetTemplateTaskType());
        key->Name = item->Name;
        templateKeys_.push_back(key);
    }
    platform::unique_variant request;
    // An unbuilt request is not sent: nothing would be exported.
    if (!BuildExportRequest(request.put())) {
        runState_ = 0;
        GoToPage(kErrorPage);
        return 1;
    }
    // Moves runState_ to 2, so the next completion goes to OnExportDone. If the connection is
    // gone, SendExport discards the file and shows the error page itself, which is why 0 is
    // returned either way.
    SendExport(*request.get());
    return 0;
}

}  // namespace Orvex
