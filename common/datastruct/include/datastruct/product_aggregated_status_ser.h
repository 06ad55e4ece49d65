// The keyed form of the alert states and of the aggregated status (key n named by the decimal
// text of n), and the aggregated status's VARIANT byte array. Readers raise
// IncompatibleVersionError for a major version other than 2 and the container's element access
// error for a missing or mistyped key (a nested record's errors included); the record is then
// unchanged. Writers write the newest version with every key.
#pragma once

#include "basalt/serialization/container.h"
#include "datastruct/product_aggregated_status.h"

#include "com/variant.h"

namespace Orvex {

// Version 2.1; key 5 from 2.1.
namespace AppAlertsSerializer {
void Write(const AppAlerts& alerts, basalt::Serialization::IContainer& container);
void Read(AppAlerts& alerts, const basalt::Serialization::IContainer& container);
}  // namespace AppAlertsSerializer

// Version 2.3: keys 18 and 19 from 2.1, 20 from 2.2, 21, 22 and 24 to 32 from 2.3.
namespace ProductAggregatedStatusSerializer {
void Write(const product_aggregated_status& status, basalt::Serialization::IContainer& container);
void Read(product_aggregated_status& status, const basalt::Serialization::IContainer& container);
// The record read from a VT_ARRAY|VT_UI1 holding an in-memory tree's binary form. False, status
// unchanged, for any other VARIANT, malformed bytes or a record that cannot be read.
bool FromVariant(const VARIANT& variant, product_aggregated_status& status) noexcept;
}  // namespace ProductAggregatedStatusSerializer

}  // namespace Orvex
