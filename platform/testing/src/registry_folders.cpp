// The registry's hive folders and durable writes, through the platform's seams.
#include "testing/registry_folders.h"

#include "registry/registry_durability_hook.h"
#include "registry/registry_folders_hook.h"

#include <utility>

namespace platform::testing {

std::optional<RegistryFolders> SetRegistryFolders(std::optional<RegistryFolders> folders) {
    return detail::SetRegistryFolders(std::move(folders));
}

bool SetRegistryDurableWrites(bool durable) { return detail::SetRegistryDurableWrites(durable); }

}  // namespace platform::testing
