// The seam of the registry's durable writes, for the testing target.
#pragma once

namespace platform::detail {

// Whether hive saves and exports are flushed to the disk (fsync of the file and its folder)
// before they return; true unless a test or fuzz target turned it off. Returns what was set
// before.
bool SetRegistryDurableWrites(bool durable);

}  // namespace platform::detail
