// The holder of an application-settings section made from its section number, and that of a task
// made from its task type, in the current family and the previous version's. Each call makes a new
// holder whose record is in its default state; ids are matched exactly.
#pragma once

#include "settings/settings_holder.h"

#include <cstdint>
#include <memory>

namespace Orvex::Settings {

// The sources and lines of the errors raised for an id without a holder.
inline constexpr const char* kAppSettingsHolderSource = "settings\\appsettingsholder";
inline constexpr int kNoSectionHolderError = 504;
inline constexpr int kNoSectionHolderLine = 33;
inline constexpr int kNoSectionHolderV6Line = 73;

inline constexpr const char* kTaskSettingsHolderSource = "settings\\tasksettingsholder";
inline constexpr int kNoTaskHolderError = 101;
inline constexpr int kNoTaskHolderLine = 55;
inline constexpr int kNoTaskHolderV6Line = 91;

// Sections 1 to 9. Any other number raises ProductError 504 (line 33).
std::shared_ptr<AppSettingsHolderBase> CreateAppSettingsHolder(std::uint32_t section);

// Task types 0x201, 0x202, 0x1001, 0x1002, 0x1004 to 0x1007, 0x2001 to 0x2004 and 0x4001 to
// 0x4005. Any other raises ProductError 101 (line 55).
std::shared_ptr<TaskSettingsHolderBase> CreateTaskSettingsHolder(std::uint32_t taskType);

namespace Version6 {

// Sections 1 to 8; the previous version has no HSM section. Any other number raises
// ProductError 504 (line 73).
std::shared_ptr<AppSettingsHolderBase> CreateAppSettingsHolderV6(std::uint32_t section);

// Task types 0x1001, 0x1002, 0x2001 to 0x2003 and 0x4001 to 0x4005. Any other raises
// ProductError 101 (line 91).
std::shared_ptr<TaskSettingsHolderBase> CreateTaskSettingsHolderV6(std::uint32_t taskType);

}  // namespace Version6

using Version6::CreateAppSettingsHolderV6;
using Version6::CreateTaskSettingsHolderV6;

}  // namespace Orvex::Settings
