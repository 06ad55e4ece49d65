// The import wizards of one part of a settings file: one application settings section, or the
// tasks of one kind with the kind's settings templates where it has them.
#pragma once

#include "import_sheet.h"

namespace Orvex {

// A sheet that imports one part: nothing is selected until a subclass selects its sections or
// tasks; no templates, no user permissions. Its path page is the full one or the one without the
// running-task warning (prompt kept).
class PartImportPropertySheet : public ImportSettingsPropSheet {
public:
    PartImportPropertySheet(ConnectionHolder connection, int subject, bool fullPathPage)
        : ImportSettingsPropSheet(std::move(connection)),
          subject_(subject),
          fullPathPage_(fullPathPage) {}

    std::vector<int> GetWelcomeSubjects() override { return {subject_}; }
    std::shared_ptr<ChooseImportPathProppage> CreatePathPage() override;
    bool SelectSections(std::vector<AppSettingsSection>& sections, bool& all) override;
    bool fillTasksList(std::vector<GUID>& tasks, bool& all,
                       const Settings::ImportExportOptions& file) override;
    bool fillTaskTemplatesList(TemplateKeys& templates, bool& all,
                               const Settings::ImportExportOptions& file) override;
    bool SelectUserPermissions(bool& flag) override;

private:
    int subject_;
    bool fullPathPage_;
};

// A sheet that imports one fixed section.
class SectionImportPropertySheet : public PartImportPropertySheet {
public:
    SectionImportPropertySheet(ConnectionHolder connection, AppSettingsSection section, int subject)
        : PartImportPropertySheet(std::move(connection), subject, false), section_(section) {}
    bool SelectSections(std::vector<AppSettingsSection>& sections, bool& all) override;

private:
    AppSettingsSection section_;
};

class BackupImportPropertySheet : public SectionImportPropertySheet {
public:
    explicit BackupImportPropertySheet(ConnectionHolder connection)
        : SectionImportPropertySheet(std::move(connection), AppSettingsSection{3}, 5) {}
};
class QuarantineImportPropertySheet : public SectionImportPropertySheet {
public:
    explicit QuarantineImportPropertySheet(ConnectionHolder connection)
        : SectionImportPropertySheet(std::move(connection), AppSettingsSection{2}, 4) {}
};
class ReportImportPropertySheet : public SectionImportPropertySheet {
public:
    explicit ReportImportPropertySheet(ConnectionHolder connection)
        : SectionImportPropertySheet(std::move(connection), AppSettingsSection{4}, 6) {}
};

// What a task sheet takes of a file: the tasks whose type has the bit (or, with bit 0, equals
// the type), the templates of the template type (0: none), the section (0: none); which failed
// step it logs, under its class name.
struct ImportTaskKind {
    int bit = 0;
    int type = 0;
    int templateType = 0;
    int section = 0;
    int subject = 0;
    bool fullPathPage = false;
    const char* className = "";
    bool logTasks = false;
    bool logTemplates = false;
};

class TaskImportPropertySheet : public PartImportPropertySheet {
public:
    TaskImportPropertySheet(ConnectionHolder connection, const ImportTaskKind& kind)
        : PartImportPropertySheet(std::move(connection), kind.subject, kind.fullPathPage),
          kind_(kind) {}

    bool SelectSections(std::vector<AppSettingsSection>& sections, bool& all) override;
    // The file's tasks of the kind, in file order; false when a task does not read.
    bool fillTasksList(std::vector<GUID>& tasks, bool& all,
                       const Settings::ImportExportOptions& file) override;
    // The file's template keys of the template type, the same key objects in list order.
    bool fillTaskTemplatesList(TemplateKeys& templates, bool& all,
                               const Settings::ImportExportOptions& file) override;

private:
    ImportTaskKind kind_;
};

class OdsImportPropertySheet : public TaskImportPropertySheet {
public:
    explicit OdsImportPropertySheet(ConnectionHolder connection);
};
class UpdateImportPropertySheet : public TaskImportPropertySheet {
public:
    explicit UpdateImportPropertySheet(ConnectionHolder connection);
};
class OasImportPropertySheet : public TaskImportPropertySheet {
public:
    explicit OasImportPropertySheet(ConnectionHolder connection);
};
class SCImportPropertySheet : public TaskImportPropertySheet {
public:
    explicit SCImportPropertySheet(ConnectionHolder connection);
};
// Imports the web traffic monitor tasks of a file; the mail traffic tasks are never taken.
class TrafficMonitorImportPropertySheet : public TaskImportPropertySheet {
public:
    explicit TrafficMonitorImportPropertySheet(ConnectionHolder connection);
};
class NetAppImportPropertySheet : public TaskImportPropertySheet {
public:
    explicit NetAppImportPropertySheet(ConnectionHolder connection);
};
class ICAPImportPropertySheet : public TaskImportPropertySheet {
public:
    explicit ICAPImportPropertySheet(ConnectionHolder connection);
};

}  // namespace Orvex
