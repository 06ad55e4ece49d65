// The keyed form of the run-as record and its VARIANT byte array.
#pragma once

#include "basalt/serialization/container.h"
#include "datastruct/task_runas_info.h"

#include "com/variant.h"

namespace Orvex::Settings {

namespace TaskRunAsInfoSerializer {
// Writes version 1.0 and all three fields.
void Write(const TaskRunAsInfo& info, basalt::Serialization::IContainer& container);
// Reads a record of major version 1 (any minor). Raises IncompatibleVersionError for another
// major and the container's element access error for a missing or mistyped field; the record is
// then unchanged.
void Read(TaskRunAsInfo& info, const basalt::Serialization::IContainer& container);
}  // namespace TaskRunAsInfoSerializer

// The record as an in-memory tree's binary form in a new VT_ARRAY|VT_UI1 in *out. False, *out
// untouched, on failure.
bool TaskRunAsInfoToVariant(const TaskRunAsInfo& info, VARIANT* out) noexcept;

// The record read from such a byte array. False, info unchanged, for any other VARIANT, malformed
// bytes or a record that cannot be read.
bool TaskRunAsInfoFromVariant(const VARIANT& variant, TaskRunAsInfo& info) noexcept;

}  // namespace Orvex::Settings
