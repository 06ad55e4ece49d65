// The export wizards of one part of the settings: one application settings section, or the
// tasks of one kind, with the kind's settings templates where it has them (these first ask the
// service for the templates).
#pragma once

#include "export_sheet.h"

namespace Orvex {

// A sheet that exports one part of the settings: nothing is selected until a subclass selects
// its sections or tasks; no templates, no user permissions.
class PartExportPropertySheet : public ExportSettingsPropSheet {
public:
    PartExportPropertySheet(ConnectionHolder connection, int subject)
        : ExportSettingsPropSheet(std::move(connection)), subject_(subject) {}
    std::vector<int> GetWelcomeSubjects() override { return {subject_}; }
    bool SelectSections(std::vector<AppSettingsSection>& sections, bool& all) override;
    bool SelectTasks(std::vector<GUID>& tasks, bool& all) override;
    bool SelectTemplates(
        std::vector<boost::shared_ptr<Settings::TaskSettingsTemplateKey>>& templates,
        bool& all) override;
    bool SelectUserPermissions(bool& flag) override;

private:
    int subject_;
};

// A sheet that exports one fixed section.
class SectionExportPropertySheet : public PartExportPropertySheet {
public:
    SectionExportPropertySheet(ConnectionHolder connection, AppSettingsSection section, int subject)
        : PartExportPropertySheet(std::move(connection), subject), section_(section) {}
    bool SelectSections(std::vector<AppSettingsSection>& sections, bool& all) override;

private:
    AppSettingsSection section_;
};

class BackupExportPropertySheet : public SectionExportPropertySheet {
public:
    explicit BackupExportPropertySheet(ConnectionHolder connection);
};
class QuarantineExportPropertySheet : public SectionExportPropertySheet {
public:
    explicit QuarantineExportPropertySheet(ConnectionHolder connection);
};
class ReportExportPropertySheet : public SectionExportPropertySheet {
public:
    explicit ReportExportPropertySheet(ConnectionHolder connection);
};
class TrustedZoneExportPropertySheet : public SectionExportPropertySheet {
public:
    explicit TrustedZoneExportPropertySheet(ConnectionHolder connection);
};

// A sheet that exports tasks only.
class TaskExportPropertySheet : public PartExportPropertySheet {
public:
    using PartExportPropertySheet::PartExportPropertySheet;

protected:
    // Every cached task whose type has the bit, group tasks left out; false when the cache
    // holds no task of the bit at all.
    bool SelectTasksByBit(std::vector<GUID>& tasks, bool& all, int bit);
    // The first cached task of the type when the product has the component (0: no component
    // needed).
    bool SelectTaskOfType(std::vector<GUID>& tasks, bool& all, int type, int component);
};

class UpdateExportPropertySheet : public TaskExportPropertySheet {
public:
    explicit UpdateExportPropertySheet(ConnectionHolder connection)
        : TaskExportPropertySheet(std::move(connection), 3) {}
    bool SelectTasks(std::vector<GUID>& tasks, bool& all) override {
        return SelectTasksByBit(tasks, all, 0x4000);
    }
};

class SCExportPropertySheet : public TaskExportPropertySheet {
public:
    explicit SCExportPropertySheet(ConnectionHolder connection)
        : TaskExportPropertySheet(std::move(connection), 2) {}
    bool SelectTasks(std::vector<GUID>& tasks, bool& all) override {
        return SelectTaskOfType(tasks, all, 4098, 3);
    }
};

class ICAPExportPropertySheet : public TaskExportPropertySheet {
public:
    explicit ICAPExportPropertySheet(ConnectionHolder connection)
        : TaskExportPropertySheet(std::move(connection), 12) {}
    bool SelectTasks(std::vector<GUID>& tasks, bool& all) override {
        return SelectTaskOfType(tasks, all, 514, 12);
    }
};

// Exports the web traffic monitor task, as its import twin imports it.
class TrafficMonitorExportPropertySheet : public TaskExportPropertySheet {
public:
    explicit TrafficMonitorExportPropertySheet(ConnectionHolder connection)
        : TaskExportPropertySheet(std::move(connection), 7) {}
    bool SelectTasks(std::vector<GUID>& tasks, bool& all) override {
        return SelectTaskOfType(tasks, all, 4100, 0);
    }
};

// The sheets of task kinds with settings templates: the templates of the kind are read first
// (command 43), then the tasks are exported with all of them.
class ExportPropertySheetsForTasksWithTemplate : public TaskExportPropertySheet {
public:
    ExportPropertySheetsForTasksWithTemplate(ConnectionHolder connection, int subject)
        : TaskExportPropertySheet(std::move(connection), subject) {}

    void RunExport() override;
    bool SelectTemplates(
        std::vector<boost::shared_ptr<Settings::TaskSettingsTemplateKey>>& templates,
        bool& all) override;
    int OnTemplatesReady() override;
    virtual int GetTemplateTaskType() const = 0;
    virtual void GetTemplatesData(VARIANT* value, HRESULT* hr);

    const std::vector<boost::shared_ptr<Settings::TaskSettingsTemplateKey>>& templateKeys()
        const noexcept {
        return templateKeys_;
    }

private:
    std::vector<boost::shared_ptr<Settings::TaskSettingsTemplateKey>> templateKeys_;
};

class OdsExportPropertySheet : public ExportPropertySheetsForTasksWithTemplate {
public:
    explicit OdsExportPropertySheet(ConnectionHolder connection)
        : ExportPropertySheetsForTasksWithTemplate(std::move(connection), 0) {}
    int GetTemplateTaskType() const override { return 8193; }
    bool SelectTasks(std::vector<GUID>& tasks, bool& all) override {
        return SelectTasksByBit(tasks, all, 0x2000);
    }
};

class OasExportPropertySheet : public ExportPropertySheetsForTasksWithTemplate {
public:
    explicit OasExportPropertySheet(ConnectionHolder connection)
        : ExportPropertySheetsForTasksWithTemplate(std::move(connection), 1) {}
    int GetTemplateTaskType() const override { return 4097; }
    bool SelectSections(std::vector<AppSettingsSection>& sections, bool& all) override;
    bool SelectTasks(std::vector<GUID>& tasks, bool& all) override {
        return SelectTaskOfType(tasks, all, 4097, 1);
    }
};

class NetAppExportPropertySheet : public ExportPropertySheetsForTasksWithTemplate {
public:
    explicit NetAppExportPropertySheet(ConnectionHolder connection)
        : ExportPropertySheetsForTasksWithTemplate(std::move(connection), 11) {}
    int GetTemplateTaskType() const override { return 513; }
    bool SelectSections(std::vector<AppSettingsSection>& sections, bool& all) override;
    bool SelectTasks(std::vector<GUID>& tasks, bool& all) override {
        return SelectTaskOfType(tasks, all, 513, 10);
    }
};

}  // namespace Orvex
