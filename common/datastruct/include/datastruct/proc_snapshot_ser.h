// The keyed form of the process snapshot (key n named by the decimal text of n) and its VARIANT
// byte array. Readers raise IncompatibleVersionError for a major version other than 1 and the
// container's element access error for a missing or mistyped key; the record is then unchanged.
#pragma once

#include "basalt/serialization/container.h"
#include "datastruct/proc_snapshot.h"

#include "com/variant.h"

namespace Orvex {

// Version 1.0.
namespace ProcessEntrySerializer {
void Write(const ProcessSnapshot::ProcessEntry& entry,
           basalt::Serialization::IContainer& container);
void Read(ProcessSnapshot::ProcessEntry& entry, const basalt::Serialization::IContainer& container);
}  // namespace ProcessEntrySerializer

// Version 1.0: the entries as an array of nested records under key 1. Writing a snapshot with a
// null entry raises std::invalid_argument; reading replaces the entries only after the last one.
namespace ProcSnapshotSerializer {
void Write(const ProcessSnapshot& snapshot, basalt::Serialization::IContainer& container);
void Read(ProcessSnapshot& snapshot, const basalt::Serialization::IContainer& container);
// The snapshot read from a VT_ARRAY|VT_UI1 holding an in-memory tree's binary form. False,
// snapshot unchanged, for any other VARIANT, malformed bytes or a record that cannot be read.
bool FromVariant(const VARIANT& variant, ProcessSnapshot& snapshot) noexcept;
}  // namespace ProcSnapshotSerializer

}  // namespace Orvex
