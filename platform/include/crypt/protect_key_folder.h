// The folder that holds the user's data-protection key file, a process setting.
#pragma once

#include <filesystem>

namespace platform {

// The folder of the key file: the one set, else $XDG_DATA_HOME/dpapi, else
// $HOME/.local/share/dpapi (the home folder of the user's account when HOME is not set).
std::filesystem::path DataProtectionKeyFolder();

// Sets the folder (an empty path restores the default). The folder is made, mode 0700, when a
// key is first needed. Note: blobs protected under one folder's key only unprotect under it.
void SetDataProtectionKeyFolder(const std::filesystem::path& folder);

}  // namespace platform
