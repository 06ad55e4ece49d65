// The export name tables. The task type and category words are the records' own; the section
// words live here, as they depend on the document's version.
#include "settings_export/export_names.h"

#include <cctype>
#include <sstream>
#include <vector>

namespace Orvex {

// A value without an entry gives an empty string, not an error, so a caller has to treat empty as
// having no word.
template <class E>
std::wstring EnumNameMapper<E>::NameOf(E value) const {
    const auto found = names_.find(value);
    return found != names_.end() ? found->second : std::wstring();
}

// Walks the entries, because the table is keyed by value. The comparison is exact, letter case
// included. An unknown name gives E{0}, which a caller cannot tell apart from an entry whose value
// is 0.
template <class E>
E EnumNameMapper<E>::ValueOf(const std::wstring& name) const {
    for (const auto& [value, known] : names_) {
        if (known == name) return value;
    }
    return E{0};
}

// The member templates are defined in this source file, so other translation units link only
// against the enums instantiated here; a mapper over another enum needs its own line.
template class EnumNameMapper<TaskType>;
template class EnumNameMapper<TaskCategory>;
template class EnumNameMapper<AppSettingsSection>;

// A type for which TaskTypeExportName returns null gets no entry, so NameOf gives an empty string
// for it. A new task type has to join this list to be found in either direction.
TaskTypeExportNameMapper::TaskTypeExportNameMapper() {
    for (const TaskType type :
         {TaskType::NetAppMonitor, TaskType::ICAPProtection, TaskType::OnAccess,
          TaskType::ScriptChecker, TaskType::WebTrafficMonitor, TaskType::MailTrafficMonitor,
          TaskType::NubisService, TaskType::ApplicationControl, TaskType::OnDemand,
          TaskType::ScanQuarantine, TaskType::CheckAppIntegrity, TaskType::RuleGenerator,
          TaskType::UpdateBases, TaskType::UpdateComponents, TaskType::RetranslateUpdates,
          TaskType::RollbackBases, TaskType::TestBases}) {
        if (const wchar_t* name = TaskTypeExportName(type)) Add(type, name);
    }
}

// Built on the first call, with the initialization guarded by the language against concurrent
// callers, and only read afterwards.
const TaskTypeExportNameMapper& TaskTypeExportNameMapper::Instance() {
    static const TaskTypeExportNameMapper instance;
    return instance;
}

TaskCategoryExportNameMapper::TaskCategoryExportNameMapper() {
    for (const TaskCategory category :
         {TaskCategory::System, TaskCategory::User, TaskCategory::Group}) {
        if (const wchar_t* name = TaskCategoryExportName(category)) Add(category, name);
    }
}

const TaskCategoryExportNameMapper& TaskCategoryExportNameMapper::Instance() {
    static const TaskCategoryExportNameMapper instance;
    return instance;
}

namespace {

// The sections both tables name alike.
template <class Table>
void AddCommonSections(Table& add) {
    add(AppSettingsSection::Common, L"Common");
    add(AppSettingsSection::Quarantine, L"Quarantine");
    add(AppSettingsSection::Backup, L"Backup");
    add(AppSettingsSection::Reporting, L"Reporting");
    add(AppSettingsSection::HostBlocking, L"HostBlocking");
    add(AppSettingsSection::Notification, L"Notification");
}

}  // namespace

// TieredStorage has no word in this table, so NameOf gives an empty string for it.
SettingsSectionExportNameMapper::SettingsSectionExportNameMapper() {
    auto add = [this](AppSettingsSection section, const wchar_t* name) { Add(section, name); };
    AddCommonSections(add);
    Add(AppSettingsSection::TrustedZone, L"TrustedProcesses");
}

SettingsSectionExportNameMapper2::SettingsSectionExportNameMapper2() {
    auto add = [this](AppSettingsSection section, const wchar_t* name) { Add(section, name); };
    AddCommonSections(add);
    Add(AppSettingsSection::TrustedZone, L"TrustedZone");
    Add(AppSettingsSection::TieredStorage, L"HSM");
}

// Empty parts are skipped and reading stops after the fourth, so "6..0.1.0" and "6.0.1.0.5" both
// give 6, 0, 1, 0. With fewer than four parts the result is false; version is written only on
// success.
bool ParseVersion(const std::string& text, std::array<unsigned short, 4>& version) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream split(text);
    while (parts.size() < 4 && std::getline(split, part, '.')) {
        if (!part.empty()) parts.push_back(part);
    }
    if (parts.size() < 4) return false;
    std::array<unsigned short, 4> parsed{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Digits only: a stream alone would take a sign or leading blanks.
        for (const char c : parts[i]) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        }
        std::istringstream in(parts[i]);
        unsigned long value = 0;
        // The range check comes before the narrowing: 65536 would otherwise turn into 0. A number
        // too large for unsigned long already fails the extraction.
        if (!(in >> value) || value > 0xFFFF) return false;
        parsed[i] = static_cast<unsigned short>(value);
    }
    version = parsed;
    return true;
}

std::shared_ptr<EnumNameMapper<AppSettingsSection>> CreateSectionNameTable(
    const std::string& productVersion) {
    constexpr std::array<unsigned short, 4> kFirstCurrent = {6, 0, 1, 0};
    std::array<unsigned short, 4> version{};
    if (ParseVersion(productVersion, version) && version < kFirstCurrent) {
        return std::make_shared<SettingsSectionExportNameMapper>();
    }
    return std::make_shared<SettingsSectionExportNameMapper2>();
}

}  // namespace Orvex
