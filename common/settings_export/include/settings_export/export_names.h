// The words settings documents name sections, task types and task categories by, in both
// directions, and the product version text that chooses the section words.
#pragma once

#include "datastruct/app_settings_section.h"
#include "datastruct/task_types.h"

#include <array>
#include <map>
#include <memory>
#include <string>

namespace Orvex {

// A fixed table from the values of E to their names, filled by the concrete table.
template <class E>
class EnumNameMapper {
public:
    virtual ~EnumNameMapper() = default;

    // The name of value; empty when the table has none.
    std::wstring NameOf(E value) const;
    // The first value, in increasing order, whose name equals name exactly; E{0} when none does.
    E ValueOf(const std::wstring& name) const;

protected:
    EnumNameMapper() = default;
    void Add(E value, std::wstring name) { names_.emplace(value, std::move(name)); }

private:
    std::map<E, std::wstring> names_;
};

// The thirteen task types settings documents carry.
class TaskTypeExportNameMapper : public EnumNameMapper<TaskType> {
public:
    // The process-wide table.
    static const TaskTypeExportNameMapper& Instance();

private:
    TaskTypeExportNameMapper();
};

// "SystemLocal", "UserLocal", "Group".
class TaskCategoryExportNameMapper : public EnumNameMapper<TaskCategory> {
public:
    static const TaskCategoryExportNameMapper& Instance();

private:
    TaskCategoryExportNameMapper();
};

// Sections of product versions before 6.0.1.0: "TrustedProcesses", no tiered storage.
class SettingsSectionExportNameMapper : public EnumNameMapper<AppSettingsSection> {
public:
    SettingsSectionExportNameMapper();
};

// Sections of all other versions: "TrustedZone", "HSM".
class SettingsSectionExportNameMapper2 : public EnumNameMapper<AppSettingsSection> {
public:
    SettingsSectionExportNameMapper2();
};

// Splits text at '.' (empty parts skipped) and reads the first four parts, each a decimal
// number of 0 to 65535 with nothing else in it; later parts are ignored. False (version
// unchanged) for fewer than four parts or a part that is not such a number.
bool ParseVersion(const std::string& text, std::array<unsigned short, 4>& version);

// The section table for a document of productVersion: the older one for a parsable version
// below 6.0.1.0, the current one otherwise (an unparsable version included).
std::shared_ptr<EnumNameMapper<AppSettingsSection>> CreateSectionNameTable(
    const std::string& productVersion);

extern template class EnumNameMapper<TaskType>;
extern template class EnumNameMapper<TaskCategory>;
extern template class EnumNameMapper<AppSettingsSection>;

}  // namespace Orvex
