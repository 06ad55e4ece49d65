// The tasks of an older installation read from its registry into task contexts: every task key
// without settings, or one predefined task by kind with previous-version or current settings;
// the typed and section entry points that read one record of a task or section.
#pragma once

#include "datastruct/task_info.h"
#include "datastruct/task_runas_info.h"
#include "datastruct/task_schedule.h"
#include "settings/app_settings_v6.h"
#include "settings/settings_holder.h"
#include "settings/task_settings_v6.h"
#include "settings_export/registry_key.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Orvex::Migration {

// Result codes of the entry points.
inline constexpr int kMigrationSucceeded = 0;
inline constexpr int kMigrationFailed = 1;
inline constexpr int kMigrationSettingsNotFound = 2;
inline constexpr int kMigrationMethodIsNotImplemented = 5;

// The predefined tasks by kind.
inline constexpr int kRealTimeProtectionTask = 0;
inline constexpr int kStartupScanTask = 1;
inline constexpr int kComputerScanTask = 2;
inline constexpr int kUpdateBasesTask = 3;
inline constexpr int kUpdateModulesTask = 4;
inline constexpr int kRetranslateUpdatesTask = 5;

// One older task: the sub-key name below the profiles key (entry 0x0C), its "enabled" value,
// its run-as account, descriptor and schedule, and its settings (empty until loaded).
template <class HolderBase>
struct BasicFullTaskContext {
    std::wstring KeyName;
    bool Enabled = false;
    Settings::TaskRunAsInfo RunAs;
    TaskPersistentInfo Descriptor;
    Settings::TaskSchedule Schedule;
    std::shared_ptr<HolderBase> SettingsHolder;
};

struct FullTaskContextV6 : BasicFullTaskContext<Settings::Version6::TaskSettingsHolderBase> {};
struct FullTaskContext : BasicFullTaskContext<Settings::TaskSettingsHolderBase> {};

using FullTaskContextV6List = std::vector<std::shared_ptr<FullTaskContextV6>>;
using FullTaskContextList = std::vector<std::shared_ptr<FullTaskContext>>;

// A copy of the context whose settings holder is a clone; an empty holder stays empty.
std::shared_ptr<FullTaskContextV6> CopyTaskContext(const FullTaskContextV6& context);
std::shared_ptr<FullTaskContext> CopyTaskContext(const FullTaskContext& context);

// The id of a predefined task type ("00000000-0000-0000-0000-0000000000NN"); false for a type
// without one.
bool GetPredefinedTaskId(std::uint32_t task_type, GUID& id);

// Every task key below the profiles key, with descriptor, schedule and run-as but no settings.
// 1 when the profiles key does not open, a task's context cannot be loaded or the listing of
// the keys fails; the contexts made before stay in list.
int LoadOlderTasks(FullTaskContextV6List& list, int layout);
// The same over an open profiles key.
int LoadOlderTasks(DataKey& profiles, FullTaskContextV6List& list, int layout);

// One predefined task with its settings appended to list; 5 for a kind outside 0..5, else the
// code of the first step that fails (list then unchanged). A holder factory's error passes on.
int LoadPredefinedTaskV6(int kind, FullTaskContextV6List& list, int layout);
int LoadPredefinedTask(int kind, FullTaskContextList& list, int layout);

// Name, "enabled", descriptor (with the predefined id of its type), schedule and run-as of the
// task key name; 1 when the key does not open or "enabled" does not read.
template <class HolderBase>
int LoadTaskContext(const std::wstring& key_name, BasicFullTaskContext<HolderBase>& context,
                    int layout);

// A new holder for task_type with its settings read from the task key name: 5 (default settings
// kept) for a type the registry has no loader for; 1 with the holder emptied for a type of no
// registry loading; else the typed loader's code. The holder factory's error passes on.
int LoadTaskSettingsV6(const std::wstring& key_name, std::uint32_t task_type, int layout,
                       std::shared_ptr<Settings::Version6::TaskSettingsHolderBase>& holder);
// The same with current holders: the previous version's record converted, the scan tasks'
// emulation values added; 1 with the holder emptied for any type but the scan and update tasks.
int LoadTaskSettings(const std::wstring& key_name, std::uint32_t task_type, int layout,
                     std::shared_ptr<Settings::TaskSettingsHolderBase>& holder);

// The typed entry points: 2 when the task's profile key does not open, 0 when the loader reads
// the record, else 1. The on-access and update profiles are fixed; key_name names the on-demand
// task below the profiles key.
int LoadOasSettingsV6(const std::wstring& key_name, Settings::Version6::OasSettings& out,
                      int layout);
int LoadOdsSettingsV6(const std::wstring& key_name, Settings::Version6::OdsSettings& out,
                      int layout);
int LoadUpdateBasesSettingsV6(const std::wstring& key_name,
                              Settings::Version6::UpdateBasesSettings& out, int layout);
int LoadUpdateComponentsSettingsV6(const std::wstring& key_name,
                                   Settings::Version6::UpdateComponentsSettings& out, int layout);
int LoadRetranslateUpdatesSettingsV6(const std::wstring& key_name,
                                     Settings::Version6::RetranslateUpdatesSettings& out,
                                     int layout);

// 0 when the trusted zone loader reads the record, else 1; the key name is not used.
int LoadTrustedZoneSettingsV6(const std::wstring& key_name,
                              Settings::Version6::TrustedZoneSettings& out, int layout);

// The task key's "type" is "ods" in any case and bit 1 of its "origin" is set; false when the
// key or a value does not read.
bool IsOdsTaskOfOrigin2(const std::wstring& key_name, int layout);
// Bit 4 of the task key's "admflags" is set; false when the key or value does not read.
bool HasAdminFlag0x10(const std::wstring& key_name, int layout);

}  // namespace Orvex::Migration
