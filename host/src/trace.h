// The program's log: the logging library's default configurator set at start to one file of
// this run in the program's log folder, at the level the command line names.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The level the log keeps without --trace: failures.
inline constexpr const char* kDefaultTraceLevel = "error";

// Whether text names a level of the logging library (fatal, critical, error, warning, info,
// debug; letter case ignored).
bool IsTraceLevel(std::string_view text);

// The configuration text of a log of every logger at level into a file of folder; nullopt when
// the folder's name cannot be written into that text (";" or ")" in it) or level is no level.
std::optional<std::string> TraceConfiguration(const std::filesystem::path& folder,
                                              const std::string& level);

// Makes folder private and sends every logger's records at level and more severe to a file of
// this run there. False, with the reason passed to log, when it could not: the program then
// runs without its log.
bool StartTrace(const std::filesystem::path& folder, const std::string& level,
                const std::function<void(const std::string&)>& log);

// Writes the line to the log of the logger "host" at the error level (when the log is on).
void TraceError(const std::string& line) noexcept;

}  // namespace host
