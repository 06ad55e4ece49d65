// The snap-in module, the dashboard's and the list control's servers and the object file
// servers beside the program, registered as an installer registers them, so that the console
// creates the snap-in and its controls by class id and the snap-in's transfers their servers by
// ProgID.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace host {

// The folder of the running program; empty when it cannot be read.
std::filesystem::path ProgramFolder();

// Names the snap-in module for the snap-in's class id, the dashboard's server for the
// dashboard's, the list control's for the list's and the object file servers for theirs and their
// ProgIDs, among the user's classes, and lists the snap-in among the user's stand-alone snap-ins
// for the console's add command. False, with the reason logged, when a module is missing or the
// registry refuses.
bool RegisterSnapInModules(const std::filesystem::path& folder,
                           const std::function<void(const std::string&)>& log);

}  // namespace host
