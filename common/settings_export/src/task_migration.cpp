/*
 * Builds complete task contexts from the registry: descriptor, schedule, run-as data and, for
 * predefined tasks, a settings holder. LoadTaskContext fills the common part, then the settings
 * functions create a holder for the task type and put a loaded record into it. The current-format
 * path first loads the version 6 record, then converts it, and for the two protection and scan
 * types also applies the heuristic settings. LoadPredefined runs these steps in order, adjusts the
 * result for the task kind and appends a deep copy to the caller's list. LoadOlderTasks walks the
 * profiles and fills only the common part.
 */
#include "settings_export/task_migration.h"

#include "settings/ods_settings.h"
#include "settings/settings_holder_factory.h"
#include "settings/task_settings_ser.h"
#include "settings/task_settings_v6_ser.h"
#include "settings/update_settings.h"
#include "settings/update_settings_ser.h"
#include "settings_export/heuristic_loaders.h"
#include "settings_export/reg_constants.h"
#include "settings_export/scan_settings_loaders.h"
#include "settings_export/settings_v6_conversion.h"
#include "settings_export/task_loaders.h"
#include "settings_export/trusted_zone_loader.h"
#include "settings_export/update_settings_loaders.h"

#include "kernel/winerror.h"

#include <cstddef>
#include <cwctype>
#include <iterator>
#include <type_traits>
#include <utility>

namespace Orvex::Migration {
namespace {

namespace V6 = Settings::Version6;

// Ties a task kind to its profile and type. profile_entry is an index for GetRegConstant, not a
// key name.
struct PredefinedKind {
    int profile_entry;
    std::uint32_t task_type;
};

// The position is the kind number passed to LoadPredefined, so the order must agree with the kind
// constants tested in AdjustPredefinedTask. Kinds 3, 4 and 5 read the same profile, 0x2E, and
// differ only in type.
constexpr PredefinedKind kPredefinedKinds[] = {
    {0x0A, 0x1001}, {0x2B, 0x2001}, {0x2A, 0x2001}, {0x2E, 0x4001}, {0x2E, 0x4002}, {0x2E, 0x4003},
};

// last_byte is the only byte of the id that is not zero.
struct PredefinedId {
    std::uint32_t task_type;
    unsigned char last_byte;
};

// Each last byte must be unique, or two types would share one id. Type 0x2001 has no entry, so
// scan tasks keep the id made by TaskPersistentInfoLoader.
constexpr PredefinedId kPredefinedIds[] = {
    {0x1001, 0x01}, {0x1002, 0x02}, {0x1004, 0x0B}, {0x1005, 0x0C}, {0x2002, 0x04},
    {0x2003, 0x0A}, {0x4001, 0x05}, {0x4002, 0x06}, {0x4003, 0x07}, {0x4004, 0x09},
};

// Shortens the many lookups below. The index comes first, then the layout; both are int, so the
// compiler would not notice a swap.
std::wstring Name(int index, int layout) { return GetRegConstant(index, layout); }

// Gives the path of one profile relative to HKEY_LOCAL_MACHINE: the profiles root, a backslash and
// the key name.
std::wstring TaskKeyPath(const std::wstring& key_name, int layout) {
    return Name(0x0C, layout) + L"\\" + key_name;
}

// Replaces the descriptor's id by that of its type, when the type has one.
void SetPredefinedTaskId(TaskPersistentInfo& descriptor) {
    // The result is tested so that a descriptor whose type has no entry keeps its own id.
    GUID id{};
    if (GetPredefinedTaskId(static_cast<std::uint32_t>(descriptor.Type), id)) {
        descriptor.PersistentTaskId = id;
    }
}

// Opens the key, hands it over to a loader and turns the loader's bool into a code. A key that
// does not open gives kMigrationSettingsNotFound, so callers can tell absent settings from
// settings that could not be read.
template <class Loader, class Record>
int RunTypedLoader(const std::wstring& path, Record& out, int layout) {
    std::shared_ptr<DataKey> key = OpenRegistryKey(HKEY_LOCAL_MACHINE, path);
    if (!key) return kMigrationSettingsNotFound;
    return Loader(std::move(key), layout).Load(out) ? kMigrationSucceeded : kMigrationFailed;
}

// The holder family follows from the static type of the base, so one template serves both formats.
// The cast succeeds only if the holder was created for this very record type; otherwise the result
// is false and the holder is unchanged.
template <class Record, class HolderBase>
bool AssignRecord(HolderBase& holder, Record record) {
    using Holder = Settings::BasicTaskSettingsHolder<
        std::conditional_t<std::is_same_v<HolderBase, V6::TaskSettingsHolderBase>,
                           Settings::Version6Family, Settings::CurrentFamily>,
        Record>;
    auto* held = dynamic_cast<Holder*>(&holder);
    if (held == nullptr) return false;
    held->record() = std::move(record);
    return true;
}

// Gives null for an empty pointer as well as for a holder of another record type. The record
// belongs to the holder, so the pointer must not outlive it.
template <class Record, class HolderBase>
Record* HeldRecord(const std::shared_ptr<HolderBase>& holder) {
    using Holder = Settings::BasicTaskSettingsHolder<
        std::conditional_t<std::is_same_v<HolderBase, V6::TaskSettingsHolderBase>,
                           Settings::Version6Family, Settings::CurrentFamily>,
        Record>;
    auto* held = dynamic_cast<Holder*>(holder.get());
    return held == nullptr ? nullptr : &held->record();
}

// Loads the previous version's record with the typed entry point and puts it into the holder.
template <class Record, class Load>
int LoadIntoV6Holder(const std::wstring& key_name, int layout, V6::TaskSettingsHolderBase& holder,
                     Load load) {
    // Loading into a local record keeps a half-read one out of the holder when load fails. The
    // loader's code is passed on unchanged, so "not found" reaches the caller.
    Record record;
    const int code = load(key_name, record, layout);
    if (code != kMigrationSucceeded) return code;
    return AssignRecord(holder, std::move(record)) ? kMigrationSucceeded : kMigrationFailed;
}

// Loads the previous version's record and puts its conversion into the current holder.
template <class Record, class Current, class Load>
int LoadConvertedUpdate(const std::wstring& key_name, int layout,
                        Settings::TaskSettingsHolderBase& holder, Load load) {
    Record record;
    const int code = load(key_name, record, layout);
    if (code != kMigrationSucceeded) return code;
    Current current;
    // The conversion reports success as kMigrationOk, while the loaders use kMigrationSucceeded;
    // each result must be compared with its own constant.
    if (ConvertSettingsV6(record, current) != kMigrationOk) return kMigrationFailed;
    return AssignRecord(holder, std::move(current)) ? kMigrationSucceeded : kMigrationFailed;
}

// False means that the key or the value could not be read, not that the flag is off. Callers must
// test the result before they use value.
bool ReadMachineFlag(const std::wstring& path, const std::wstring& name, bool& value) {
    RegKeyHandle key;
    return OpenKeyForReading(HKEY_LOCAL_MACHINE, path, key) &&
           ReadFlagValue(key.get(), name, value);
}

// The changes a predefined task of kind needs after its settings were loaded.
template <class OdsRecord, class Context>
int AdjustPredefinedTask(int kind, Context& context, int layout) {
    // Real-time protection does not follow its stored schedule: the machine-wide flag decides. If
    // the flag is on, the task starts with the application; if it is off or unreadable, the
    // schedule is disabled and its frequency left alone.
    if (kind == kRealTimeProtectionTask) {
        bool enabled = false;
        if (ReadMachineFlag(Name(0x00, layout), Name(0x77, layout), enabled) && enabled) {
            context.Schedule.Enable = true;
            context.Schedule.Frequency = Settings::TaskSchedule::kAtApplicationStart;
        } else {
            context.Schedule.Enable = false;
        }
        return kMigrationSucceeded;
    }
    if (kind == kStartupScanTask || kind == kComputerScanTask) {
        RegKeyHandle service;
        // The service key itself is required, though the value in it is not.
        if (!OpenKeyForReading(HKEY_LOCAL_MACHINE, Name(0x08, layout), service)) {
            return kMigrationFailed;
        }
        // Starts as true so that the setting of the task decides when the service has no value of
        // its own; the result of the read is ignored for that reason.
        bool use_abs = true;
        ReadFlagValue(service.get(), Name(0x09, layout), use_abs);
        // Needs the settings to be loaded already: without a holder of the scan record the
        // adjustment fails.
        OdsRecord* record = HeldRecord<OdsRecord>(context.SettingsHolder);
        if (record == nullptr) return kMigrationFailed;
        // Low priority survives only if both the task and the service want it: true and false give
        // false. Effective() is taken before the value is overwritten and the lock cleared.
        record->UseLowPriorityProcess.value = record->UseLowPriorityProcess.Effective() && use_abs;
        record->UseLowPriorityProcess.locked = false;
        return kMigrationSucceeded;
    }
    // The updater key at 0x2F is a full path of its own, not the profile 0x2E that supplied the
    // context.
    if (kind == kRetranslateUpdatesTask) {
        const std::wstring updater = Name(0x2F, layout);
        RegKeyHandle schedule;
        DWORD mode = 0;
        if (!OpenKeyForReading(HKEY_LOCAL_MACHINE, updater + L"\\" + Name(0x07, layout),
                               schedule) ||
            !ReadDwordValue(schedule.get(), Name(0x49, layout), mode)) {
            return kMigrationFailed;
        }
        // With mode 0 the schedule stays as LoadTaskContext read it. With any other mode the task
        // is enabled only if the retranslation flag is readable and set.
        if (mode != 0) {
            // The flag sits in the updater profile's settings key, where the update loaders
            // read the copy's folder.
            bool retranslate = false;
            context.Schedule.Enable = ReadMachineFlag(updater + L"\\" + Name(0x30, layout),
                                                      Name(0x47, layout), retranslate) &&
                                      retranslate;
        }
    }
    return kMigrationSucceeded;
}

// Nothing reaches the list unless every step succeeds. The last parameter is never read: its type
// alone tells the template which scan record AdjustPredefinedTask has to look for.
template <class Context, class LoadSettings, class OdsRecord>
int LoadPredefined(int kind, std::vector<std::shared_ptr<Context>>& list, int layout,
                   LoadSettings load_settings, const OdsRecord*) {
    // kind is used as an array index below, so both ends are checked first.
    if (kind < 0 || kind >= static_cast<int>(std::size(kPredefinedKinds))) {
        return kMigrationMethodIsNotImplemented;
    }
    const PredefinedKind& predefined = kPredefinedKinds[kind];
    const std::wstring profile = Name(predefined.profile_entry, layout);
    Context context;
    int code = LoadTaskContext(profile, context, layout);
    if (code != kMigrationSucceeded) return code;
    // The type must be set before the id is chosen. LoadTaskContext picked an id from the type
    // text in the registry, which is the same for all update kinds.
    context.Descriptor.Type = static_cast<TaskType>(predefined.task_type);
    // The update kinds share one profile: each takes the id of its own type.
    SetPredefinedTaskId(context.Descriptor);
    // Runs before the adjustment, because the scan kinds change the record inside the holder.
    code = load_settings(profile, predefined.task_type, layout, context.SettingsHolder);
    if (code != kMigrationSucceeded) return code;
    code = AdjustPredefinedTask<OdsRecord>(kind, context, layout);
    if (code != kMigrationSucceeded) return code;
    // The copy has its own holder, so the list shares no settings with the local context.
    list.push_back(CopyTaskContext(context));
    return kMigrationSucceeded;
}

// Copying the context alone would copy just the pointer, and both contexts would then change the
// same settings. Clone gives the copy a record of its own. A context without a holder is copied as
// it is.
template <class Context>
std::shared_ptr<Context> CopyContext(const Context& context) {
    auto copy = std::make_shared<Context>(context);
    if (context.SettingsHolder) copy->SettingsHolder = context.SettingsHolder->Clone();
    return copy;
}

// Compares one wchar_t at a time with towlower, so the result for letters outside ASCII depends on
// the C locale. "ODS" equals "ods"; texts of different length are never equal.
bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::shared_ptr<FullTaskContextV6> CopyTaskContext(const FullTaskContextV6& context) {
    return CopyContext(context);
}

std::shared_ptr<FullTaskContext> CopyTaskContext(const FullTaskContext& context) {
    return CopyContext(context);
}

// Clears the whole id before setting its last byte, so nothing of an earlier id remains: 0x4001
// gives all zeros and a final 0x05. On false the caller's id is untouched.
bool GetPredefinedTaskId(std::uint32_t task_type, GUID& id) {
    for (const PredefinedId& predefined : kPredefinedIds) {
        if (predefined.task_type != task_type) continue;
        id = GUID{};
        id.Data4[7] = predefined.last_byte;
        return true;
    }
    return false;
}

// Only the key and its enabled flag are required. The results of the three loaders are ignored, so
// a task with an incomplete schedule or account is still taken over with what could be read.
// SettingsHolder is not touched here; callers that need settings load them afterwards.
template <class HolderBase>
int LoadTaskContext(const std::wstring& key_name, BasicFullTaskContext<HolderBase>& context,
                    int layout) {
    const std::wstring path = TaskKeyPath(key_name, layout);
    context.KeyName = key_name;
    RegKeyHandle key;
    if (!OpenKeyForReading(HKEY_LOCAL_MACHINE, path, key)) return kMigrationFailed;
    if (!ReadFlagValue(key.get(), Name(0x77, layout), context.Enabled)) return kMigrationFailed;
    // The descriptor comes first because its type selects the predefined id on the next line.
    TaskPersistentInfoLoader(path, layout).Load(context.Descriptor);
    SetPredefinedTaskId(context.Descriptor);
    TaskScheduleLoader(path, layout).Load(context.Schedule);
    RunAsInfoLoader(path, layout).Load(context.RunAs);
    return kMigrationSucceeded;
}

// The template body is visible only in this source file, so both holder families are instantiated
// here for the other callers to link against.
template int LoadTaskContext(const std::wstring&, BasicFullTaskContext<V6::TaskSettingsHolderBase>&,
                             int);
template int LoadTaskContext(const std::wstring&,
                             BasicFullTaskContext<Settings::TaskSettingsHolderBase>&, int);

// Opens the profiles root and leaves the work to the overload that takes an open key.
int LoadOlderTasks(FullTaskContextV6List& list, int layout) {
    const std::shared_ptr<DataKey> profiles =
        OpenRegistryKey(HKEY_LOCAL_MACHINE, Name(0x0C, layout));
    if (!profiles) return kMigrationFailed;
    return LoadOlderTasks(*profiles, list, layout);
}

// Stops at the first profile that fails, but keeps the ones already appended: if the second of
// three fails, the list gains one. Callers must therefore look at the code and not at the size of
// the list.
int LoadOlderTasks(DataKey& profiles, FullTaskContextV6List& list, int layout) {
    std::vector<std::wstring> names;
    const LONG status = profiles.EnumSubKeys(names);
    // The names collected before a listing error are still loaded; the status is judged only after
    // the loop.
    for (const std::wstring& name : names) {
        FullTaskContextV6 context;
        const int code = LoadTaskContext(name, context, layout);
        if (code != kMigrationSucceeded) return code;
        list.push_back(CopyTaskContext(context));
    }
    // A listing that stopped before its end is a failure, not an empty installation.
    return status == ERROR_NO_MORE_ITEMS ? kMigrationSucceeded : kMigrationFailed;
}

// Fills version 6 holders. It shares all its steps with LoadPredefinedTask and differs in the
// settings function and the scan record type.
int LoadPredefinedTaskV6(int kind, FullTaskContextV6List& list, int layout) {
    return LoadPredefined(kind, list, layout, LoadTaskSettingsV6,
                          static_cast<const V6::OdsSettings*>(nullptr));
}

int LoadPredefinedTask(int kind, FullTaskContextList& list, int layout) {
    return LoadPredefined(kind, list, layout, LoadTaskSettings,
                          static_cast<const Settings::OdsSettings*>(nullptr));
}

// Creates a new holder for the type, replacing what the caller passed, and then fills it. When a
// load fails, the holder remains but its record has not been assigned, so it must be used only
// after kMigrationSucceeded.
int LoadTaskSettingsV6(const std::wstring& key_name, std::uint32_t task_type, int layout,
                       std::shared_ptr<V6::TaskSettingsHolderBase>& holder) {
    holder = Settings::CreateTaskSettingsHolderV6(task_type);
    switch (task_type) {
        case 0x1001:
            return LoadIntoV6Holder<V6::OasSettings>(key_name, layout, *holder, LoadOasSettingsV6);
        case 0x2001:
            return LoadIntoV6Holder<V6::OdsSettings>(key_name, layout, *holder, LoadOdsSettingsV6);
        case 0x4001:
            return LoadIntoV6Holder<V6::UpdateBasesSettings>(key_name, layout, *holder,
                                                             LoadUpdateBasesSettingsV6);
        case 0x4002:
            return LoadIntoV6Holder<V6::UpdateComponentsSettings>(key_name, layout, *holder,
                                                                  LoadUpdateComponentsSettingsV6);
        case 0x4003:
            return LoadIntoV6Holder<V6::RetranslateUpdatesSettings>(
                key_name, layout, *holder, LoadRetranslateUpdatesSettingsV6);
        // These types are known but have no loader. They get a code of their own and keep the new
        // holder, while an unknown type fails and loses it.
        case 0x1002:
        case 0x2002:
        case 0x2003:
        case 0x4004:
        case 0x4005:
            return kMigrationMethodIsNotImplemented;
        default:
            holder.reset();
            return kMigrationFailed;
    }
}

// Like LoadTaskSettingsV6, but for current records. Types outside the five cases below all fail
// with an empty holder; there is no separate "not implemented" answer here.
int LoadTaskSettings(const std::wstring& key_name, std::uint32_t task_type, int layout,
                     std::shared_ptr<Settings::TaskSettingsHolderBase>& holder) {
    holder = Settings::CreateTaskSettingsHolder(task_type);
    switch (task_type) {
        case 0x1001: {
            V6::OasSettings older;
            const int code = LoadOasSettingsV6(key_name, older, layout);
            if (code != kMigrationSucceeded) return code;
            Settings::OasSettings current;
            if (ConvertSettingsV6(older, current) != kMigrationOk) return kMigrationFailed;
            // The same key that LoadOasSettingsV6 reads. key_name plays no part for this type.
            std::shared_ptr<DataKey> profile =
                OpenRegistryKey(HKEY_LOCAL_MACHINE, Name(0x0B, layout));
            if (!profile) return kMigrationSettingsNotFound;
            // The heuristic loader works on the converted record, so it has to come after the
            // conversion and before the record is moved into the holder.
            if (!HeuristicAnalyzerSettingsLoader<Settings::OasSettings>(
                     std::move(profile), kHeuristicRealTimeTask, layout)
                     .Load(current)) {
                return kMigrationFailed;
            }
            return AssignRecord(*holder, std::move(current)) ? kMigrationSucceeded
                                                             : kMigrationFailed;
        }
        case 0x2001: {
            V6::OdsSettings older;
            const int code = LoadOdsSettingsV6(key_name, older, layout);
            if (code != kMigrationSucceeded) return code;
            Settings::OdsSettings current;
            if (ConvertSettingsV6(older, current) != kMigrationOk) return kMigrationFailed;
            std::shared_ptr<DataKey> profile =
                OpenRegistryKey(HKEY_LOCAL_MACHINE, TaskKeyPath(key_name, layout));
            if (!profile) return kMigrationSettingsNotFound;
            // The heuristic loader needs to know which scan it serves, and only the profile name
            // tells. The comparison is exact, so a scan profile with any other name fails here
            // even though its version 6 settings were loaded.
            int kind = -1;
            if (key_name == Name(0x2A, layout)) kind = kHeuristicComputerScan;
            if (key_name == Name(0x2B, layout)) kind = kHeuristicStartupScan;
            if (kind < 0) return kMigrationFailed;
            if (!HeuristicAnalyzerSettingsLoader<Settings::OdsSettings>(std::move(profile), kind,
                                                                        layout)
                     .Load(current)) {
                return kMigrationFailed;
            }
            return AssignRecord(*holder, std::move(current)) ? kMigrationSucceeded
                                                             : kMigrationFailed;
        }
        // The update types have no heuristic settings, so loading and converting is enough.
        case 0x4001:
            return LoadConvertedUpdate<V6::UpdateBasesSettings, Settings::UpdateBasesSettings>(
                key_name, layout, *holder, LoadUpdateBasesSettingsV6);
        case 0x4002:
            return LoadConvertedUpdate<V6::UpdateComponentsSettings,
                                       Settings::UpdateComponentsSettings>(
                key_name, layout, *holder, LoadUpdateComponentsSettingsV6);
        case 0x4003:
            return LoadConvertedUpdate<V6::RetranslateUpdatesSettings,
                                       Settings::RetranslateUpdatesSettings>(
                key_name, layout, *holder, LoadRetranslateUpdatesSettingsV6);
        default:
            holder.reset();
            return kMigrationFailed;
    }
}

// The key name is ignored because these settings sit under one fixed key. The parameter stays so
// that the function has the same shape as the others and can be passed as the load argument.
int LoadOasSettingsV6(const std::wstring&, V6::OasSettings& out, int layout) {
    return RunTypedLoader<OasSettingsLoader>(Name(0x0B, layout), out, layout);
}

// Scan settings belong to a profile, so here the key name does select the key.
int LoadOdsSettingsV6(const std::wstring& key_name, V6::OdsSettings& out, int layout) {
    return RunTypedLoader<OdsSettingsLoader>(TaskKeyPath(key_name, layout), out, layout);
}

// The three update functions read the same key, 0x2F, and differ in the loader and record they
// use. None of them uses the key name.
int LoadUpdateBasesSettingsV6(const std::wstring&, V6::UpdateBasesSettings& out, int layout) {
    return RunTypedLoader<UpdateBasesSettingsLoader>(Name(0x2F, layout), out, layout);
}

int LoadUpdateComponentsSettingsV6(const std::wstring&, V6::UpdateComponentsSettings& out,
                                   int layout) {
    return RunTypedLoader<UpdateModulesSettingsLoader>(Name(0x2F, layout), out, layout);
}

int LoadRetranslateUpdatesSettingsV6(const std::wstring&, V6::RetranslateUpdatesSettings& out,
                                     int layout) {
    return RunTypedLoader<RetranslateUpdatesSettingsLoader>(Name(0x2F, layout), out, layout);
}

// This loader opens its own keys and so bypasses RunTypedLoader; absent keys give empty lists
// instead of kMigrationSettingsNotFound.
int LoadTrustedZoneSettingsV6(const std::wstring&, V6::TrustedZoneSettings& out, int layout) {
    return TrustedZoneSettingsLoader(layout).Load(out) ? kMigrationSucceeded : kMigrationFailed;
}

// The type is compared without regard to case and the origin by its bit 0x02, so origins 2 and 3
// pass and 1 does not. Anything unreadable gives false.
bool IsOdsTaskOfOrigin2(const std::wstring& key_name, int layout) {
    RegKeyHandle key;
    if (!OpenKeyForReading(HKEY_LOCAL_MACHINE, TaskKeyPath(key_name, layout), key)) return false;
    std::wstring type;
    DWORD origin = 0;
    return ReadStringValue(key.get(), Name(0x04, layout), type) &&
           EqualsIgnoringCase(type, L"ods") &&
           ReadDwordValue(key.get(), Name(0x05, layout), origin) && (origin & 0x02) != 0;
}

// Tests one bit and ignores the others: 0x30 passes, 0x0F does not. An absent key or value counts
// as not set.
bool HasAdminFlag0x10(const std::wstring& key_name, int layout) {
    RegKeyHandle key;
    if (!OpenKeyForReading(HKEY_LOCAL_MACHINE, TaskKeyPath(key_name, layout), key)) return false;
    DWORD flags = 0;
    return ReadDwordValue(key.get(), Name(0x06, layout), flags) && (flags & 0x10) != 0;
}

}  // namespace Orvex::Migration
