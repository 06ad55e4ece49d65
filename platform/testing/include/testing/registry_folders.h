// Test seams of the registry: the hive folders set for this process, and saves without fsync.
#pragma once

#include "registry/hive_files.h"

#include <optional>

namespace platform::testing {

// Makes the registry of this process use these folders (nullopt: the process setting again);
// returns what was set before. Handles opened earlier keep their hives.
std::optional<RegistryFolders> SetRegistryFolders(std::optional<RegistryFolders> folders);

// Turns the flush to the disk of hive saves and exports off (false) or on again; returns what
// was set before. What is saved stays whole for readers (still written aside and renamed); only
// a power loss could lose it.
bool SetRegistryDurableWrites(bool durable);

}  // namespace platform::testing
