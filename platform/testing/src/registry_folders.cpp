// The registry's hive folders, through the platform's seam.
#include "testing/registry_folders.h"

#include "registry/registry_folders_hook.h"

#include <utility>

namespace platform::testing {

std::optional<RegistryFolders> SetRegistryFolders(std::optional<RegistryFolders> folders) {
    return detail::SetRegistryFolders(std::move(folders));
}

}  // namespace platform::testing
