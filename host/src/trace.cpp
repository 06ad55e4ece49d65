/*
 * Checks a trace level, builds the logging library's configuration text from it and a folder, and
 * applies that text to the default configurator. StartTrace runs these steps in order and reports
 * the reason for a failure through the caller's log function. TraceError then writes single lines
 * through the library's shared log manager, so it needs no handle from StartTrace.
 */
#include "trace.h"

#include "data_folder.h"

#include "logging/configurator.h"
#include "logging/log_manager.h"
#include "logging/logger.h"
#include "logging/priority.h"

#include <strings.h>

#include <exception>

namespace host {

namespace {

constexpr const char* kLevels[] = {"fatal", "critical", "error", "warning", "info", "debug"};

}  // namespace

bool IsTraceLevel(std::string_view text) {
    for (const char* level : kLevels) {
        // The lengths must match first, as strncasecmp compares just text.size() characters:
        // without this "warn" would pass as "warning". "Debug" passes.
        if (text.size() == std::char_traits<char>::length(level) &&
            ::strncasecmp(text.data(), level, text.size()) == 0) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> TraceConfiguration(const std::filesystem::path& folder,
                                              const std::string& level) {
    const std::string name = folder.string();
    // A ";" ends a setting and a ")" ends the folder's name in the text built below, so either
    // would cut the name short.
    if (!IsTraceLevel(level) || name.empty() || name.find_first_of(";)") != std::string::npos) {
        return std::nullopt;
    }
    return "logging=on;sub-system=*;level=" + level + ";sink=folder(" + name + ")";
}

bool StartTrace(const std::filesystem::path& folder, const std::string& level,
                const std::function<void(const std::string&)>& log) {
    const std::optional<std::string> text = TraceConfiguration(folder, level);
    if (!text) {
        log("the log folder " + folder.string() + " cannot be named in the log's settings");
        return false;
    }
    // The text is built before this, so a bad level or name leaves the folder untouched.
    if (!PrivateFolder(folder)) {
        log("the log folder " + folder.string() + " cannot be made or is open to other users");
        return false;
    }
    try {
        if (logging::configurator::default_configurator().configure(*text)) return true;
        log("the log's settings were refused: " + *text);
    } catch (const std::exception& error) {
        log(std::string("the log cannot be started: ") + error.what());
    }
    return false;
}

void TraceError(const std::string& line) noexcept {
    try {
        // Skips the logger lookup when logging is off.
        if (logging::log_manager::enabled_.load() == 0) return;
        logging::logger program = logging::log_manager::default_manager().get_logger("host");
        if (program.enabled(logging::priority::error)) {
            program.stream(logging::priority::error) << line;
        }
    } catch (const std::exception&) {
        // The log is best effort; stderr has the line.
    }
}

}  // namespace host
