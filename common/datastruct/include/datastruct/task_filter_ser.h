// The keyed form of the task filter and its VARIANT transport.
#pragma once

#include "basalt/serialization/container.h"
#include "datastruct/task_filter.h"

#include "com/variant.h"

namespace Orvex::TaskFilterSerializer {

// Writes version 1.0 and the five fields.
void Write(const TaskFilter& filter, basalt::Serialization::IContainer& container);
// Reads a record of major version 1 (any minor). Raises IncompatibleVersionError for another
// major and the container's element access error for a missing or mistyped field; the filter is
// then unchanged.
void Read(TaskFilter& filter, const basalt::Serialization::IContainer& container);

// The filter as a VARIANT container in *out (cleared first). False, *out untouched, on failure.
bool ToVariant(const TaskFilter& filter, VARIANT* out) noexcept;
// The filter read from a VARIANT container. False, filter unchanged, on failure.
bool FromVariant(const VARIANT& variant, TaskFilter& filter) noexcept;

}  // namespace Orvex::TaskFilterSerializer
