// The per-object and per-task import wizards.
#include "import_sheets.h"

namespace Orvex {

// Narrows the import to one part of the file by overriding the base sheet's selection hooks. The
// part sheet selects nothing; the section sheet adds one fixed section, and the task sheet filters
// the file's tasks and template keys by its ImportTaskKind. The concrete task sheets at the end
// differ only in the values of that record. SelectImportOptions empties the lists before it calls
// the hooks, so they only append.
std::shared_ptr<ChooseImportPathProppage> PartImportPropertySheet::CreatePathPage() {
    if (fullPathPage_) return std::make_shared<ChooseImportPathProppage>(this);
    return std::make_shared<ChooseImportPathProppageWithoutText>(this, 1);
}

// The flag is written even though nothing is selected, because selection_ is reused from one call
// to the next.
bool PartImportPropertySheet::SelectSections(std::vector<AppSettingsSection>&, bool& all) {
    all = false;
    return true;
}

bool PartImportPropertySheet::fillTasksList(std::vector<GUID>&, bool& all,
                                            const Settings::ImportExportOptions&) {
    all = false;
    return true;
}

bool PartImportPropertySheet::fillTaskTemplatesList(TemplateKeys&, bool& all,
                                                    const Settings::ImportExportOptions&) {
    all = false;
    return true;
}

bool PartImportPropertySheet::SelectUserPermissions(bool& flag) {
    flag = false;
    return true;
}

bool SectionImportPropertySheet::SelectSections(std::vector<AppSettingsSection>& sections,
                                                bool& all) {
    all = false;
    // Added without looking at the file. If the file lacks this section, HasDataToImport finds no
    // match and the check shows the "nothing to import" message.
    sections.push_back(section_);
    return true;
}

bool TaskImportPropertySheet::SelectSections(std::vector<AppSettingsSection>& sections, bool& all) {
    all = false;
    if (kind_.section != 0) sections.push_back(AppSettingsSection{kind_.section});
    return true;
}

// The file's list has only ids, so each task is read through the reader to learn its type. One
// task that cannot be read fails the whole selection, and CheckImportFile then reports the file as
// damaged.
bool TaskImportPropertySheet::fillTasksList(std::vector<GUID>& tasks, bool& all,
                                            const Settings::ImportExportOptions& file) {
    all = false;
    try {
        for (const GUID& id : file.Tasks) {
            TaskPersistentInfo info;
            Settings::TaskSchedule schedule;
            Settings::TaskRunAsInfo runAs;
            reader().GetTask(id, info, schedule, runAs);
            const int type = static_cast<int>(info.Type);
            // A bit takes a family of types, and without one the type must match exactly. With bit
            // 0x2000, type 8193 (0x2001) passes and 4097 (0x1001) does not; with bit 0 and type
            // 4098, only 4098 passes.
            if (kind_.bit != 0 ? (type & kind_.bit) != 0 : type == kind_.type) {
                tasks.push_back(id);
            }
        }
    } catch (const std::exception& error) {
        if (kind_.logTasks) LogImportOptionsFailure(error, kind_.className, "fillTasksList");
        return false;
    }
    return true;
}

bool TaskImportPropertySheet::fillTaskTemplatesList(TemplateKeys& templates, bool& all,
                                                    const Settings::ImportExportOptions& file) {
    all = false;
    if (kind_.templateType == 0) return true;
    try {
        for (const auto& key : file.Templates) {
            // Pushes the same key object, not a copy, because HasDataToImport finds keys by
            // pointer.
            if (key && static_cast<int>(key->Type) == kind_.templateType) templates.push_back(key);
        }
    } catch (const std::exception& error) {
        if (kind_.logTemplates) {
            LogImportOptionsFailure(error, kind_.className, "fillTaskTemplatesList");
        }
        return false;
    }
    return true;
}

namespace {

// The first five arguments are all int, so swapping two of them still compiles; keep to the order
// bit, type, template type, section, subject. className is stored as a bare pointer and must
// outlive the sheet, which string literals do.
ImportTaskKind Kind(int bit, int type, int templateType, int section, int subject, bool full,
                    const char* className, bool logTasks, bool logTemplates) {
    ImportTaskKind kind;
    kind.bit = bit;
    kind.type = type;
    kind.templateType = templateType;
    kind.section = section;
    kind.subject = subject;
    kind.fullPathPage = full;
    kind.className = className;
    kind.logTasks = logTasks;
    kind.logTemplates = logTemplates;
    return kind;
}

}  // namespace

// Takes tasks by bit 0x2000, so the exact type stays 0 and is not looked at. Only templates of
// type 8193 come along.
OdsImportPropertySheet::OdsImportPropertySheet(ConnectionHolder connection)
    : TaskImportPropertySheet(std::move(connection), Kind(0x2000, 0, 8193, 0, 0, true,
                                                          "OdsImportPropertySheet", false, false)) {
}
// Takes any task type with bit 0x4000 set, with no templates and no section.
UpdateImportPropertySheet::UpdateImportPropertySheet(ConnectionHolder connection)
    : TaskImportPropertySheet(
          std::move(connection),
          Kind(0x4000, 0, 0, 0, 3, true, "UpdateImportPropertySheet", true, false)) {}
// The only task sheet here that also takes a section. A file with section 6 but no task of type
// 4097 therefore still passes the check.
OasImportPropertySheet::OasImportPropertySheet(ConnectionHolder connection)
    : TaskImportPropertySheet(std::move(connection), Kind(0, 4097, 4097, 6, 1, false,
                                                          "OasImportPropertySheet", false, true)) {}
SCImportPropertySheet::SCImportPropertySheet(ConnectionHolder connection)
    : TaskImportPropertySheet(std::move(connection),
                              Kind(0, 4098, 0, 0, 2, false, "SCImportPropertySheet", true, false)) {
}
// Matches type 4100 exactly; a failed step still ends the selection but is not logged by the
// hooks.
TrafficMonitorImportPropertySheet::TrafficMonitorImportPropertySheet(ConnectionHolder connection)
    : TaskImportPropertySheet(
          std::move(connection),
          Kind(0, 4100, 0, 0, 7, false, "TrafficMonitorImportPropertySheet", false, false)) {}
// Tasks and templates share the type 513 here, and only a failure in the template step is logged.
NetAppImportPropertySheet::NetAppImportPropertySheet(ConnectionHolder connection)
    : TaskImportPropertySheet(
          std::move(connection),
          Kind(0, 513, 513, 0, 11, false, "NetAppImportPropertySheet", false, true)) {}
// The exact match on 514 keeps this sheet apart from the one above, whose tasks have type 513.
ICAPImportPropertySheet::ICAPImportPropertySheet(ConnectionHolder connection)
    : TaskImportPropertySheet(
          std::move(connection),
          Kind(0, 514, 0, 0, 12, false, "ICAPImportPropertySheet", false, false)) {}

}  // namespace Orvex
