// The keyed form of task descriptors and task lists, the GUID element they share, and their
// VARIANT transport. Readers raise IncompatibleVersionError for a major version other than 1
// and the container's element access error for a missing or mistyped field; the record is then
// unchanged. ToVariant and FromVariant turn every such error into false.
#pragma once

#include "basalt/serialization/container.h"
#include "basalt/serialization/tag.h"
#include "datastruct/task_info.h"

#include "com/guid.h"
#include "com/variant.h"

namespace Orvex {

// Writes the GUID under the tag as a nested container holding (1, "UUID"): 11 items, Data1
// (ULONG), Data2 and Data3 (unsigned short), Data4[0..7] (unsigned char). No version element.
void WriteGuid(basalt::Serialization::IContainer& container, const basalt::Serialization::Tag& tag,
               const GUID& guid);
// Reads what WriteGuid writes; guid is unchanged when it fails.
void ReadGuid(const basalt::Serialization::IContainer& container,
              const basalt::Serialization::Tag& tag, GUID& guid);
// The same 11 items as an array stored directly under the tag, without the nested container.
void WriteGuidArray(basalt::Serialization::IContainer& container,
                    const basalt::Serialization::Tag& tag, const GUID& guid);
// Reads what WriteGuidArray writes; guid is unchanged when it fails.
void ReadGuidArray(const basalt::Serialization::IContainer& container,
                   const basalt::Serialization::Tag& tag, GUID& guid);

namespace TaskPersistentInfoSerializer {
void Write(const TaskPersistentInfo& info, basalt::Serialization::IContainer& container);
void Read(TaskPersistentInfo& info, const basalt::Serialization::IContainer& container);
}  // namespace TaskPersistentInfoSerializer

namespace TaskRuntimeInfoSerializer {
void Write(const TaskRuntimeInfo& info, basalt::Serialization::IContainer& container);
void Read(TaskRuntimeInfo& info, const basalt::Serialization::IContainer& container);
bool ToVariant(const TaskRuntimeInfo& info, VARIANT* out) noexcept;
bool FromVariant(const VARIANT& variant, TaskRuntimeInfo& info) noexcept;
}  // namespace TaskRuntimeInfoSerializer

namespace TaskHistoricalInfoSerializer {
void Write(const TaskHistoricalInfo& info, basalt::Serialization::IContainer& container);
void Read(TaskHistoricalInfo& info, const basalt::Serialization::IContainer& container);
bool ToVariant(const TaskHistoricalInfo& info, VARIANT* out) noexcept;
bool FromVariant(const VARIANT& variant, TaskHistoricalInfo& info) noexcept;
}  // namespace TaskHistoricalInfoSerializer

// The four parts as nested containers, each in its own form.
namespace TaskInfoSerializer {
void Write(const TaskInfo& info, basalt::Serialization::IContainer& container);
void Read(TaskInfo& info, const basalt::Serialization::IContainer& container);
// The record as a VARIANT container in *out (cleared first). False, *out untouched, on failure.
bool ToVariant(const TaskInfo& info, VARIANT* out) noexcept;
// The record read from a VARIANT container. False, info unchanged, on failure.
bool FromVariant(const VARIANT& variant, TaskInfo& info) noexcept;
}  // namespace TaskInfoSerializer

// A list as (1, "Items"), one nested record per element in order. Writing a list with a null
// element raises std::invalid_argument. Reading replaces the list only once every item was read.
namespace TaskInfoListSerializer {
void Write(const TaskInfoList& list, basalt::Serialization::IContainer& container);
void Read(TaskInfoList& list, const basalt::Serialization::IContainer& container);
bool ToVariant(const TaskInfoList& list, VARIANT* out) noexcept;
bool FromVariant(const VARIANT& variant, TaskInfoList& list) noexcept;
}  // namespace TaskInfoListSerializer

namespace TaskRuntimeInfoListSerializer {
void Write(const TaskRuntimeInfoList& list, basalt::Serialization::IContainer& container);
void Read(TaskRuntimeInfoList& list, const basalt::Serialization::IContainer& container);
bool ToVariant(const TaskRuntimeInfoList& list, VARIANT* out) noexcept;
bool FromVariant(const VARIANT& variant, TaskRuntimeInfoList& list) noexcept;
}  // namespace TaskRuntimeInfoListSerializer

}  // namespace Orvex
