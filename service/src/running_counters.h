// The statistics of the tasks that run until stopped (script checking, the cloud reputation
// service) after ticks tenths of a second of running: their counters rise as they run.
#pragma once

#include "records.h"

#include "kernel/types.h"

#include <optional>

namespace Orvex::Service::detail {

// Nothing for the other task types, which report no counters while they run.
std::optional<Bytes> RunningCounters(LONG type, ULONG ticks);

}  // namespace Orvex::Service::detail
