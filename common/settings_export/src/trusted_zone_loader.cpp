/*
 * Reads exclusion rules and trusted processes from the registry into the version 6 trusted zone
 * record. Load lists the sub-keys of each section and turns them one by one into a rule or a
 * process, skipping those that give a null pointer. A rule survives unreadable values with its
 * defaults, whereas a process is dropped if any part of it is unavailable, its file on disk
 * included. Entries are appended to the record, so the caller should pass an empty one.
 */
#include "settings_export/trusted_zone_loader.h"

#include "settings_export/reg_constants.h"
#include "settings_export/registry_key.h"
#include "tool/system/file_md5.h"

#include "kernel/environment.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <exception>
#include <optional>
#include <vector>

namespace Orvex::Migration {
namespace {

using TrustedZone = Settings::Version6::TrustedZoneSettings;
using Rule = TrustedZone::ExclusionRule;

// The trigger bits combine: 0x05 means a rule with an object and a task list but no threat mask.
constexpr DWORD kTriggerObject = 0x01;
constexpr DWORD kTriggerThreatMask = 0x02;
constexpr DWORD kTriggerTaskList = 0x04;
// Buffer size in characters, with room for the terminating null included.
constexpr DWORD kExpandedChars = 0x7FFF;
constexpr LONG kHashTypeModuleMd5 = 2;
constexpr LONG kObjectFolderWithSubfolders = 3;
constexpr LONG kObjectFileOrMask = 4;

// Folders are told from files by a trailing backslash. "C:\Temp\" with recursion stays as it is
// with type 3; without recursion it becomes "C:\Temp\*" with type 4. Other masks are kept
// unchanged with type 4. The sub-key and both values are required.
std::optional<Rule::Object> ReadRuleObject(HKEY rule_key, int layout) {
    RegKeyHandle object;
    if (!OpenKeyForReading(rule_key, GetRegConstant(0x62, layout), object)) return std::nullopt;
    std::wstring mask;
    bool recurse = false;
    if (!ReadStringValue(object.get(), GetRegConstant(0x63, layout), mask)) return std::nullopt;
    if (!ReadFlagValue(object.get(), GetRegConstant(0x6B, layout), recurse)) return std::nullopt;
    // back() must not be called on an empty string, so emptiness is tested first.
    const bool folder = !mask.empty() && mask.back() == L'\\';
    if (folder && recurse) return Rule::Object(kObjectFolderWithSubfolders, mask);
    if (folder) return Rule::Object(kObjectFileOrMask, mask + L"*");
    return Rule::Object(kObjectFileOrMask, mask);
}

void ReadTaskList(HKEY rule_key, int layout, Rule& rule) {
    RegKeyHandle tasks;
    if (!OpenKeyForReading(rule_key, GetRegConstant(0x66, layout), tasks)) return;
    // Both flags are cleared only once the list is open, so that just the tasks named in it apply.
    // If it cannot be opened, the rule keeps its defaults.
    rule.ApplyForFileMonitor = false;
    rule.ApplyForOnDemandScan = false;
    // Either slot may name either task, so each is compared with both names. Empty slots and
    // unknown names are passed over.
    for (const int entry : {0x67, 0x68}) {
        std::wstring task;
        if (!ReadStringValue(tasks.get(), GetRegConstant(entry, layout), task)) continue;
        if (task == GetRegConstant(0x69, layout)) rule.ApplyForFileMonitor = true;
        if (task == GetRegConstant(0x6A, layout)) rule.ApplyForOnDemandScan = true;
    }
}

}  // namespace

// No rule when its key cannot be opened, so that no rule the older product never had is made up
// from the defaults.
boost::shared_ptr<Rule> ReadExclusionRule(HKEY parent, const std::wstring& name, int layout) {
    RegKeyHandle key;
    if (!OpenKeyForReading(parent, name, key)) return nullptr;
    auto rule = boost::make_shared<Rule>();
    // From here on a failed read ends the work but still returns the rule, and the fields not yet
    // reached keep their defaults.
    if (!ReadFlagValue(key.get(), GetRegConstant(0x60, layout), rule->Enabled)) return rule;
    DWORD triggers = 0;
    if (!ReadDwordValue(key.get(), GetRegConstant(0x61, layout), triggers)) return rule;
    if (!ReadStringValue(key.get(), GetRegConstant(0x64, layout), rule->RuleDescription)) {
        return rule;
    }
    rule->UseObjects = (triggers & kTriggerObject) != 0;
    if (rule->UseObjects) {
        if (auto object = ReadRuleObject(key.get(), layout)) {
            rule->Objects.push_back(boost::make_shared<Rule::Object>(std::move(*object)));
        }
    }
    rule->UseThreatNameMasks = (triggers & kTriggerThreatMask) != 0;
    if (rule->UseThreatNameMasks) {
        std::wstring mask;
        if (ReadStringValue(key.get(), GetRegConstant(0x65, layout), mask)) {
            rule->ThreatNameMasks.push_back(std::move(mask));
        }
    }
    // A rule without a task list applies to both components.
    if ((triggers & kTriggerTaskList) == 0) {
        rule->ApplyForFileMonitor = true;
        rule->ApplyForOnDemandScan = true;
    } else {
        ReadTaskList(key.get(), layout, *rule);
    }
    return rule;
}

namespace {

// The digest halves of the file at path (references expanded) folded into 8 bytes.
std::optional<std::vector<unsigned char>> ModuleHash(const std::wstring& path) {
    // Errors thrown here, such as a failed allocation of the large buffer, cost one process and
    // not the whole load.
    try {
        std::vector<wchar_t> expanded(kExpandedChars);
        const DWORD chars =
            ExpandEnvironmentStringsW(path.c_str(), expanded.data(), kExpandedChars);
        // The call returns 0 on failure and the required size when the buffer is too small; in
        // neither case is the text usable.
        if (chars == 0 || chars > kExpandedChars) return std::nullopt;
        basalt::Md5Digest digest{};
        if (!winapi::ComputeFileMd5(std::wstring(expanded.data()), digest)) return std::nullopt;
        std::vector<unsigned char> hash(8);
        // Byte i is combined with byte i + 8, so all 16 digest bytes count: 0xA5 and 0x0F give
        // 0xAA.
        for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = digest[i] ^ digest[i + 8];
        return hash;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

boost::shared_ptr<TrustedZone::TrustedProcess> ReadProcess(HKEY parent, const std::wstring& name,
                                                           int layout) {
    RegKeyHandle key;
    if (!OpenKeyForReading(parent, name, key)) return nullptr;
    bool enabled = true;
    std::wstring path;
    if (!ReadFlagValue(key.get(), GetRegConstant(0x6C, layout), enabled)) return nullptr;
    if (!ReadStringValue(key.get(), GetRegConstant(0x6D, layout), path)) return nullptr;
    // Splits the path after its last backslash: "C:\App\run.exe" gives "run.exe" and "C:\App\".
    // The stored parts keep any environment references; only the hash uses the expanded path.
    const std::size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return nullptr;
    // A file that cannot be hashed, for example because it is gone, drops the process: no entry is
    // made without a hash.
    auto hash = ModuleHash(path);
    if (!hash) return nullptr;
    return boost::make_shared<TrustedZone::TrustedProcess>(
        path.substr(slash + 1), path.substr(0, slash + 1), std::move(*hash), kHashTypeModuleMd5,
        enabled);
}

// The names of the sub-keys of the first of the entries' keys that opens, with that key.
std::vector<std::wstring> SubKeysOfFirst(std::initializer_list<int> entries, int layout,
                                         RegKeyHandle& key) {
    std::vector<std::wstring> names;
    for (const int entry : entries) {
        // The first key that opens wins even if it has no sub-keys; later entries are not merged
        // in. The key is handed back open because the caller opens the sub-keys relative to it.
        if (OpenKeyForReading(HKEY_LOCAL_MACHINE, GetRegConstant(entry, layout), key)) {
            EnumKeyNames(key.get(), names);
            break;
        }
    }
    return names;
}

}  // namespace

// Absent sections are not errors: they leave their lists as they were, and the result is true in
// every case.
bool TrustedZoneSettingsLoader::Load(TrustedZone& out) {
    RegKeyHandle rules;
    for (const std::wstring& name : SubKeysOfFirst({0x5D, 0x5E}, layout_, rules)) {
        if (auto rule = ReadExclusionRule(rules.get(), name, layout_)) {
            out.ExclutionRules.value.push_back(std::move(rule));
        }
    }
    RegKeyHandle processes;
    for (const std::wstring& name : SubKeysOfFirst({0x5F}, layout_, processes)) {
        if (auto process = ReadProcess(processes.get(), name, layout_)) {
            out.TrustedProcesses.value.push_back(std::move(process));
        }
    }
    // Depends on the processes that were actually taken over, so it must follow the loop.
    out.TrustedProcessesEnabled.value = !out.TrustedProcesses.value.empty();
    return true;
}

}  // namespace Orvex::Migration
