// The task list in its VARIANT container form, written straight into the SAFEARRAYs the console
// reads: the same names, types and order as the list serializer's VARIANT, without its tree.
#pragma once

#include "datastruct/task_info.h"

#include "com/variant.h"

#include <vector>

namespace Orvex::Service::detail {

// Clears *out and stores the list there; E_POINTER for null, E_OUTOFMEMORY when the form cannot
// be built (*out then keeps what it held).
HRESULT TaskListToVariant(const std::vector<TaskInfo>& list, VARIANT* out) noexcept;

}  // namespace Orvex::Service::detail
