// Counters of the running script-checking and cloud reputation tasks.
#include "running_counters.h"

#include "basalt/serialization/stldt_container.h"
#include "datastruct/task_statistics_ser.h"

#include <vector>

namespace Orvex::Service::detail {

namespace {

// Lets write fill a fresh tree from the record, then copies the tree's binary form from char into
// the unsigned elements of Bytes.
template <class Record, class Write>
Bytes TreeOf(const Record& record, Write write) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    write(record, *tree);
    std::vector<char> bytes;
    tree->GetBinary(bytes, false);
    return Bytes(bytes.begin(), bytes.end());
}

}  // namespace

std::optional<Bytes> RunningCounters(LONG type, ULONG ticks) {
    switch (type) {
        case 0x1002: {
            // Every script is processed; every second one is blocked, some of them dangerous.
            ScTaskStatistics statistics;
            statistics.ScriptsProcessed = ticks;
            statistics.ScriptsBlocked = ticks / 2;
            statistics.DangerousDetected = ticks / 4;
            // Takes the rest of the blocked scripts instead of a second ticks / 4, so dangerous
            // and suspicious add up to blocked despite integer division: 7 ticks give 3 blocked, 1
            // dangerous and 2 suspicious.
            statistics.SuspiciousDetected = ticks / 2 - ticks / 4;
            return TreeOf(statistics, &SerializeScStatistics);
        }
        case 0x1006: {
            NubisTaskStatistics statistics;
            statistics.FileRequestsSent = ticks;
            // Rounds down, so the first verdict comes at tick 5 and 9 ticks still show 1.
            statistics.UntrustedVerdicts = ticks / 5;
            return TreeOf(statistics, &SerializeNubisStatistics);
        }
        default:
            return std::nullopt;
    }
}

}  // namespace Orvex::Service::detail
