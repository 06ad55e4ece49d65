// The mail and web traffic protection tasks of the stand-in: the statistics of a run, whose
// counters advance with the time the task has run.
#pragma once

#include "records.h"

#include "kernel/types.h"

namespace Orvex::Service::detail {

inline constexpr LONG kWebTrafficTask = 0x1004;   // 4100
inline constexpr LONG kMailTrafficTask = 0x1005;  // 4101

inline bool IsTrafficTask(LONG type) { return type == kWebTrafficTask || type == kMailTrafficTask; }

// The statistics record of the traffic task type after ticks seconds of running: objects
// scanned over each protocol, with a detection every 50 objects.
Bytes TrafficTaskStatistics(LONG type, ULONG ticks);

}  // namespace Orvex::Service::detail
