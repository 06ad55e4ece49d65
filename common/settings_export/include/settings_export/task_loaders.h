// The loaders of one older task's key: its descriptor, its schedule and its run-as account. Each
// opens the task key below HKEY_LOCAL_MACHINE for reading within one Load.
#pragma once

#include "datastruct/task_info.h"
#include "datastruct/task_runas_info.h"
#include "datastruct/task_schedule.h"
#include "settings_export/data_loader.h"

#include <string>

namespace Orvex::Migration {

// The task's descriptor with a fresh id, its type and category from "type" and "origin", and
// its name, alias and description.
class TaskPersistentInfoLoader final : public DataLoader<TaskPersistentInfo> {
public:
    TaskPersistentInfoLoader(std::wstring task_key_path, int layout)
        : task_key_path_(std::move(task_key_path)), layout_(layout) {}

    // False (out unchanged) when the key or a new id cannot be had; false with the id and type
    // set when "origin" does not read.
    bool Load(TaskPersistentInfo& out) override;

private:
    const std::wstring task_key_path_;
    const int layout_;
};

// The task's schedule from its "schedule" sub-key, and the suspend window from "smode".
class TaskScheduleLoader final : public DataLoader<Settings::TaskSchedule> {
public:
    TaskScheduleLoader(std::wstring task_key_path, int layout);

    // False when the schedule key or one of "Mode", "Type" (unless Mode is 2) and
    // "RaiseIfSkipped" does not read; the fields set before stay.
    bool Load(Settings::TaskSchedule& out) override;

private:
    const int layout_;
    const std::wstring task_key_path_;
    const std::wstring schedule_key_path_;
};

// The task's run-as account from its "runas" sub-key; no password is read.
class RunAsInfoLoader final : public DataLoader<Settings::TaskRunAsInfo> {
public:
    RunAsInfoLoader(std::wstring task_key_path, int layout)
        : layout_(layout), task_key_path_(std::move(task_key_path)) {}

    // True and disabled without "runas"; false when the task key, "enable" or "account" does
    // not read (Enable already set in the last case).
    bool Load(Settings::TaskRunAsInfo& out) override;

private:
    const int layout_;
    const std::wstring task_key_path_;
};

}  // namespace Orvex::Migration
