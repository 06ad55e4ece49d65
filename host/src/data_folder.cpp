// The embedded service's folder.
#include "data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace host {

std::optional<std::filesystem::path> StateFolder() {
    // A relative value is passed over as if it were unset, and HOME is tried next.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        return std::filesystem::path(state) / "console-host";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".local" / "state" / "console-host";
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> DefaultDataFolder() {
    const auto state = StateFolder();
    return state ? std::optional(*state / "service") : std::nullopt;
}

std::optional<std::filesystem::path> LogFolder() {
    const auto state = StateFolder();
    return state ? std::optional(*state / "log") : std::nullopt;
}

bool PrivateFolder(const std::filesystem::path& folder) {
    // Folders made on the way are private too; those that exist are left as they are.
    std::filesystem::path at;
    // For "/home/u" the parts are "/", "home" and "u", so each mkdir finds its parent made. EEXIST
    // also covers a file in the way, which a later mkdir or the final test refuses.
    for (const std::filesystem::path& part : folder) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info {};
    // lstat does not follow a link, so a link as the last part is refused. Mode 0750 leaves 050
    // under the mask and fails; 0700 passes.
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

}  // namespace host
