// The statistics record of each kind of task: unsigned 32-bit counters (and two flags of the
// module update) in a fixed order, all 0 when made or cleared.
#pragma once

#include <array>
#include <cstddef>

#include "kernel/types.h"

namespace Orvex::Statistics {

// N counters in order.
template <std::size_t N>
struct CounterBlock {
    std::array<ULONG, N> Values{};

    void Clear() { Values.fill(0); }
    void CopyFrom(const CounterBlock& other) { Values = other.Values; }
    friend bool operator==(const CounterBlock&, const CounterBlock&) = default;
};

// The counters the scan records begin with (12 common ones), then More further ones: 5 in the
// real-time file protection record, 7 in the on-demand scan record.
template <std::size_t More>
struct ScanCounters {
    CounterBlock<12> Common;
    CounterBlock<More> Further;

    // Zeroes all 12 + More counters.
    void Clear() {
        Common.Clear();
        Further.Clear();
    }
    void CopyFrom(const ScanCounters& other) { *this = other; }
    friend bool operator==(const ScanCounters&, const ScanCounters&) = default;
};

// Script checking (task type 0x1002).
struct ScTaskStatistics {
    CounterBlock<4> Counters;

    void Clear() { Counters.Clear(); }
    void CopyFrom(const ScTaskStatistics& other) { *this = other; }
    friend bool operator==(const ScTaskStatistics&, const ScTaskStatistics&) = default;
};

// Application control (task type 0x1007).
struct AppControlTaskStatistics {
    CounterBlock<4> Counters;

    void Clear() { Counters.Clear(); }
    void CopyFrom(const AppControlTaskStatistics& other) { *this = other; }
    friend bool operator==(const AppControlTaskStatistics&,
                           const AppControlTaskStatistics&) = default;
};

// The rule generator (task type 0x2004).
struct RuleGeneratorTaskStatistics {
    CounterBlock<5> Counters;

    void Clear() { Counters.Clear(); }
    void CopyFrom(const RuleGeneratorTaskStatistics& other) { *this = other; }
    friend bool operator==(const RuleGeneratorTaskStatistics&,
                           const RuleGeneratorTaskStatistics&) = default;
};

// The cloud reputation service (task type 0x1006).
struct NubisTaskStatistics {
    CounterBlock<10> Counters;

    void Clear() { Counters.Clear(); }
    void CopyFrom(const NubisTaskStatistics& other) { *this = other; }
    friend bool operator==(const NubisTaskStatistics&, const NubisTaskStatistics&) = default;
};

// On-demand scan, quarantine scan and integrity check (task types 0x2001 to 0x2003); also the
// zero record kept for a starting rule generator: 19 counters.
struct OdsTaskStatistics {
    ScanCounters<7> Counters;

    void Clear() { Counters.Clear(); }
    // Zeroes the 12 common counters and leaves the other 7.
    void ClearCounters() { Counters.Common.Clear(); }
    void CopyFrom(const OdsTaskStatistics& other) { *this = other; }
    friend bool operator==(const OdsTaskStatistics&, const OdsTaskStatistics&) = default;
};

// Network storage (task type 0x201): 20 counters.
struct NetAppTaskStatistics {
    CounterBlock<20> Counters;

    void Clear() { Counters.Clear(); }
    void CopyFrom(const NetAppTaskStatistics& other) { *this = other; }
    friend bool operator==(const NetAppTaskStatistics&, const NetAppTaskStatistics&) = default;
};

// The counter block inside the real-time file protection record.
struct OasScanCounters {
    CounterBlock<8> Counters;

    void Clear() { Counters.Clear(); }
    void CopyFrom(const OasScanCounters& other) { *this = other; }
    friend bool operator==(const OasScanCounters&, const OasScanCounters&) = default;
};

// Real-time file protection (task type 0x1001): 17 counters, the counter block, 2 counters.
struct OasTaskStatistics {
    ScanCounters<5> Counters;
    OasScanCounters Block;
    CounterBlock<2> Last;

    // Zeroes the 17 counters, the block and the last two.
    void Init() {
        Counters.Clear();
        Block.Clear();
        Last.Clear();
    }
    void Clear() { Init(); }
    void CopyFrom(const OasTaskStatistics& other) { *this = other; }
    // Compares the block field by field with the rest.
    friend bool operator==(const OasTaskStatistics&, const OasTaskStatistics&) = default;
};

// Database update and update copy (task types 0x4001, 0x4003).
struct UpdateTaskState {
    ULONG Counter = 0;

    void Clear() { Counter = 0; }
    void CopyFrom(const UpdateTaskState& other) { *this = other; }
    friend bool operator==(const UpdateTaskState&, const UpdateTaskState&) = default;
};

// Module update (task type 0x4002).
struct UpdateTaskStatistics {
    UpdateTaskState State;
    CounterBlock<4> Counters;
    bool Flag = false;
    bool Flag2 = false;
    ULONG LastCounter = 0;

    void Clear() { *this = UpdateTaskStatistics(); }
    void CopyFrom(const UpdateTaskStatistics& other) { *this = other; }
    friend bool operator==(const UpdateTaskStatistics&, const UpdateTaskStatistics&) = default;
};

}  // namespace Orvex::Statistics
