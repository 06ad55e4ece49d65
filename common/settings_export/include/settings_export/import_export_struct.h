// What takes part in a settings export or import (the console's request) and the service's
// result for each part, with the identity of a settings template that both name.
#pragma once

#include "datastruct/app_settings_section.h"
#include "datastruct/task_types.h"

#include "com/guid.h"
#include "kernel/types.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <string>
#include <vector>

namespace Orvex::Settings {

// Records with lists compare the elements the lists point to; a null element equals only null.

struct TaskSettingsTemplateKey {
    bool operator==(const TaskSettingsTemplateKey&) const = default;

    TaskType Type = TaskType{0};  // the task type whose settings the template holds
    std::wstring Name;
};

struct ImportExportOptions {
    bool operator==(const ImportExportOptions& other) const;

    LONG Kind = 0;  // the console always sends 0; other values are the service's
    bool AllAppSettings = true;
    std::vector<AppSettingsSection> AppSettingsSections;  // when AllAppSettings is false
    bool AllTasks = true;
    std::vector<GUID> Tasks;  // persistent task ids, when AllTasks is false
    bool AllTemplates = true;
    std::vector<boost::shared_ptr<TaskSettingsTemplateKey>>
        Templates;  // when AllTemplates is false
    bool UserPermissions = true;
};

// Result codes: 0 success; -1 until the service sets one; any other value a failure (see
// ImportExportResultStatus).
struct ImportExportResults {
    struct AppSettingsResult {
        bool operator==(const AppSettingsResult&) const = default;

        AppSettingsSection Section = AppSettingsSection{0};
        short Result = -1;
    };
    struct TaskResult {
        bool operator==(const TaskResult&) const = default;

        GUID TaskId = GUID_NULL;
        short Result = -1;
    };
    struct TemplateResult {
        bool operator==(const TemplateResult&) const = default;

        TaskSettingsTemplateKey Key;
        short Result = -1;
    };

    bool operator==(const ImportExportResults& other) const;

    std::vector<boost::shared_ptr<AppSettingsResult>> AppSettings;
    std::vector<boost::shared_ptr<TaskResult>> Tasks;
    std::vector<boost::shared_ptr<TemplateResult>> Templates;
    short UserPermissionsResult = -1;
};

// The status a result code stands for: S_OK for 0, else 0x80040000 with the code's 16 bits.
HRESULT ImportExportResultStatus(short result) noexcept;

}  // namespace Orvex::Settings
