// What the stand-in reports for the product dashboard when seeded: the product information
// (components, version, databases, module updates with links) and the aggregated status
// (storage usage and limits, alerts, network-storage states).
#pragma once

#include "records.h"

namespace Orvex::Service::detail {

// The quarantine's maximum and free-space threshold in the fixture's status, in megabytes.
inline constexpr ULONG kFixtureQuarantineMaximum = 100;
inline constexpr ULONG kFixtureQuarantineThreshold = 20;

Bytes FixtureProductInfoBytes();
// The status with the quarantine holding that many megabytes.
Bytes FixtureProductStatusBytes(ULONG quarantineMegabytes);

}  // namespace Orvex::Service::detail
