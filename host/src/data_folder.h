// Where the embedded service keeps its state: a folder of this user that no one else can reach.
#pragma once

#include <filesystem>
#include <optional>

namespace host {

// $XDG_STATE_HOME/console-host/service, else ~/.local/state/console-host/service; nullopt when
// neither variable holds an absolute path.
std::optional<std::filesystem::path> DefaultDataFolder();
// Makes folder and its missing parents (mode 0700) when missing; false unless it then is a folder
// of this user that others cannot enter.
bool PrivateFolder(const std::filesystem::path& folder);

}  // namespace host
