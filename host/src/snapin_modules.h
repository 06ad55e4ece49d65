// The snap-in module and the dashboard's server beside the program, registered as an installer
// registers them, so that the console creates the snap-in and its controls by class id.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace host {

// The folder of the running program; empty when it cannot be read.
std::filesystem::path ProgramFolder();

// Names the snap-in module for the snap-in's class id and the dashboard's server for the
// dashboard's, among the user's classes, and lists the snap-in among the user's stand-alone
// snap-ins for the console's add command. False, with the reason logged, when a module is missing
// or the registry refuses.
bool RegisterSnapInModules(const std::filesystem::path& folder,
                           const std::function<void(const std::string&)>& log);

}  // namespace host
