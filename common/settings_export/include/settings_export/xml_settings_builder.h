// The writer of settings documents of format 8.0: a document built part by part in memory and
// turned into bytes in UTF-8 or UTF-16.
#pragma once

#include "datastruct/task_info.h"
#include "datastruct/task_runas_info.h"
#include "datastruct/task_schedule.h"
#include "datastruct/task_settings_template.h"
#include "settings/settings_holder.h"

#include <memory>
#include <string>
#include <vector>

namespace Orvex {

// The source of the writer's own errors.
inline constexpr const char* kSettingsExportSource = "common\\settings_export\\export";

// Create first, then the other operations in any order and number, Save last (also more than
// once). Errors: ProductError -1 for a failed Create, a task type in no group, a bad encoding or
// a failed serialization; ProductError 4 for a template of another task type than on-access,
// on-demand or NetApp; MSXmlElementWrapperError for DOM failures; the records' own errors pass.
class IXmlSettingsBuilder {
public:
    virtual ~IXmlSettingsBuilder() = default;

    // Starts a new document (the section words follow productVersion).
    virtual void Create(const std::string& productVersion) = 0;
    // "ProductInfo" with the name and the version given to Create, replacing an earlier one.
    virtual void SetProductInfo(const std::wstring& productName) = 0;
    // One section under "Settings", in plain form; a section without a word fails.
    virtual void AddAppSettings(const std::shared_ptr<Settings::AppSettingsHolderBase>& holder) = 0;
    // One "Task" under its group and type, replacing a task of the same id. A type in no group
    // leaves the document unchanged.
    virtual void AddTask(const TaskPersistentInfo& info,
                         const std::shared_ptr<Settings::TaskSettingsHolderBase>& holder,
                         const Settings::TaskSchedule& schedule,
                         const Settings::TaskRunAsInfo& runAs) = 0;
    // One "Template" (task type in Key), replacing one of the same name. A template of another
    // type, or whose settings do not read, leaves the document unchanged.
    virtual void AddTemplate(const Settings::TaskSettingsTemplate& settingsTemplate) = 0;
    // "UserPermissions" as hexadecimal text.
    virtual void SetUserPermissions(const std::vector<unsigned char>& bytes) = 0;
    // Rewrites folder paths to their variables (in the document itself), then serializes it:
    // encoding 0 UTF-8, 1 UTF-16. bytes is replaced only on success.
    virtual void Save(int encoding, std::vector<unsigned char>& bytes) = 0;
};

std::shared_ptr<IXmlSettingsBuilder> CreateXmlSettingsBuilder();

}  // namespace Orvex
