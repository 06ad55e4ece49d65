// Where the registry keeps its hives: the machine's and the current user's .reg files, in
// folders that a process setting names.
#pragma once

#include <filesystem>

namespace platform {

// The hive folders of this process.
struct RegistryFolders {
    std::filesystem::path machine;  // holds machine.reg (HKEY_LOCAL_MACHINE)
    std::filesystem::path user;     // holds user.reg (HKEY_CURRENT_USER)
};

// The environment variables that set the folders for a process and the processes it starts.
inline constexpr const char* kRegistryMachineFolderVariable = "REGISTRY_MACHINE_FOLDER";
inline constexpr const char* kRegistryUserFolderVariable = "REGISTRY_USER_FOLDER";

// The folders in use: the environment variables above when set and not empty, else
// /etc/registry and $XDG_CONFIG_HOME/registry ($HOME/.config/registry when that is unset).
RegistryFolders GetRegistryFolders();

}  // namespace platform
