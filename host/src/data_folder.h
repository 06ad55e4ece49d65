// Where the embedded service keeps its state: a folder of this user that no one else can reach.
#pragma once

#include <filesystem>
#include <optional>

namespace host {

// The program's state: $XDG_STATE_HOME/console-host, else ~/.local/state/console-host; nullopt
// when neither variable holds an absolute path.
std::optional<std::filesystem::path> StateFolder();
// Its "service" folder, the stand-in's data.
std::optional<std::filesystem::path> DefaultDataFolder();
// Its "log" folder, the program's log files.
std::optional<std::filesystem::path> LogFolder();
// Makes folder and its missing parents (mode 0700) when missing; false unless it then is a folder
// of this user that others cannot enter.
bool PrivateFolder(const std::filesystem::path& folder);

}  // namespace host
