// The seam of the registry's hive folders, for the testing target.
#pragma once

#include "registry/hive_files.h"

#include <optional>

namespace platform::detail {

// Makes the registry of this process use these folders (nullopt: the process setting again);
// returns what was set before. Handles opened earlier keep their hives.
std::optional<RegistryFolders> SetRegistryFolders(std::optional<RegistryFolders> folders);

}  // namespace platform::detail
