// The serialized form of the task statistics records and their transport as byte blobs: one
// container per record, its version under (0xFF00, "__VersionInfo"), then field n under
// (n, "n") in field order.
#pragma once

#include "basalt/serialization/container.h"
#include "com/variant.h"
#include "statistics/task_statistics.h"

namespace Orvex::Statistics {

// Each Write fills container with the record (newest version, every field) and never clears
// it; errors of the container pass on. Each ToVariant stores the binary form of an in-memory
// tree holding the record into *out as a VT_ARRAY|VT_UI1; false, *out unchanged, on any error.
#define ORVEX_STATISTICS_SERIALIZER(Serializer, Record)                                        \
    struct Serializer {                                                                        \
        static void Write(const Record& record, basalt::Serialization::IContainer& container); \
        static bool ToVariant(const Record& record, VARIANT* out) noexcept;                    \
    }

// Of OdsTaskStatistics (version 1.1, 19 counters).
ORVEX_STATISTICS_SERIALIZER(TaskStatisticsSerializer, OdsTaskStatistics);
// Version 1.0, 4 counters.
ORVEX_STATISTICS_SERIALIZER(ScTaskStatisticsSerializer, ScTaskStatistics);
// Version 1.0, 4 counters.
ORVEX_STATISTICS_SERIALIZER(AppControlTaskStatisticsSerializer, AppControlTaskStatistics);
// Version 1.0, 5 counters.
ORVEX_STATISTICS_SERIALIZER(RuleGeneratorTaskStatisticsSerializer, RuleGeneratorTaskStatistics);
// Version 1.0, 10 counters.
ORVEX_STATISTICS_SERIALIZER(NubisTaskStatisticsSerializer, NubisTaskStatistics);
// Version 1.1, 20 counters.
ORVEX_STATISTICS_SERIALIZER(NetAppTaskStatisticsSerializer, NetAppTaskStatistics);
// Version 1.0, 8 counters.
ORVEX_STATISTICS_SERIALIZER(OasScanCountersSerializer, OasScanCounters);
// Version 1.1: 17 counters, the counter block as a child container under key 18, keys 19 and 20.
ORVEX_STATISTICS_SERIALIZER(OasTaskStatisticsSerializer, OasTaskStatistics);
// Version 1.0, 1 counter.
ORVEX_STATISTICS_SERIALIZER(UpdateTaskStateSerializer, UpdateTaskState);
// Version 1.1: the state as a child container under key 1, 4 counters, the 2 flags as bool
// elements, the last counter.
ORVEX_STATISTICS_SERIALIZER(UpdateTaskStatisticsSerializer, UpdateTaskStatistics);

#undef ORVEX_STATISTICS_SERIALIZER

}  // namespace Orvex::Statistics
