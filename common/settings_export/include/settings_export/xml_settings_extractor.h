// The reader of settings documents of format 8.0 or 6.0: what a document holds, and each of its
// sections, tasks, templates and the user permissions as current settings objects.
#pragma once

#include "datastruct/task_info.h"
#include "datastruct/task_runas_info.h"
#include "datastruct/task_schedule.h"
#include "datastruct/task_settings_template.h"
#include "settings/settings_holder.h"

#include "com/guid.h"

#include <memory>
#include <string>
#include <vector>

namespace Orvex {

// Load first, then the other operations in any order and number. Load raises ProductError 6 for
// a mode other than 0 or 1, 21 for bytes that do not parse or a root without a namespace, 20 for
// an unknown namespace; a failed Load leaves the object as it was. The reads raise
// MSXmlElementWrapperError "Child not found" for a missing element, the container's element
// access error for a missing value, the record readers' and the migrator's errors; they leave
// the loaded document and their out arguments unchanged on failure. One thread at a time.
class IXmlSettingsChecker {
public:
    virtual ~IXmlSettingsChecker() = default;

    // Loads the document in bytes; the parser detects the encoding.
    virtual void Load(int mode, const std::vector<unsigned char>& bytes) = 0;
    // "ProductName" and the "ProductVersion" read by Load.
    virtual void GetProductInfo(std::wstring& productName, std::string& productVersion) const = 0;
    // The sections under "Settings" that the format imports, in document order; an element of
    // no known name is listed as 0. Nodes that are no elements are skipped.
    virtual void GetAppSectionList(std::vector<int>& sections) const = 0;
    // The ids of the tasks two levels below the root, then three levels below, that the format
    // imports; a task without an id is skipped. An id that is no GUID raises basalt's error.
    virtual void GetTaskList(std::vector<GUID>& tasks) const = 0;
    // The names of the templates of the task type; children without a name are skipped.
    virtual void GetTemplateList(int taskType, std::vector<std::wstring>& names) const = 0;
    virtual bool HasUserPermissions() const = 0;
    // The task whose id equals id as a GUID (any letter case), with its schedule and run-as
    // account; the holder of its settings.
    virtual std::shared_ptr<Settings::TaskSettingsHolderBase> GetTask(
        const GUID& id, TaskPersistentInfo& info, Settings::TaskSchedule& schedule,
        Settings::TaskRunAsInfo& runAs) const = 0;
};

class IXmlSettingsExtractor : public IXmlSettingsChecker {
public:
    // The holder of the section's settings.
    virtual std::shared_ptr<Settings::AppSettingsHolderBase> GetAppSettings(int section) const = 0;
    // The template of the task type named name, its settings as an in-memory tree's binary form.
    virtual void GetTemplate(int taskType, const std::wstring& name,
                             Settings::TaskSettingsTemplate& settingsTemplate) const = 0;
    // "UserPermissions" as bytes.
    virtual void GetUserPermissions(std::vector<unsigned char>& bytes) const = 0;
};

std::shared_ptr<IXmlSettingsExtractor> CreateXmlSettingsExtractor();
// The same object; the trusted-zone import loads a file and reads one section from it.
std::shared_ptr<IXmlSettingsExtractor> CreateXmlSettingsChecker();

}  // namespace Orvex
