// The hive folders come from the environment each time they are asked for, unless a test has
// set them for the process.
#include "registry/hive_files.h"

#include "registry/registry_folders_hook.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

namespace {

// Works out the two folders that hold the registry's hives, one for the machine and one for the
// user. An override set by a test wins; otherwise each call reads the environment again and fills
// what is empty from fixed or home-based defaults. The override is shared by the whole process
// under one mutex, held only while it is read or swapped.
struct Override {
    std::mutex lock;
    std::optional<RegistryFolders> folders;
};

Override& TestOverride() {
    static Override* const slot = new Override;  // never destroyed: used until exit
    return *slot;
}

// A variable set to an empty string counts as unset: both give an empty path, which callers test
// to pick their fallback.
std::filesystem::path FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::filesystem::path(value)
                                              : std::filesystem::path();
}

std::filesystem::path HomeFolder() {
    std::filesystem::path home = FromEnvironment("HOME");
    if (!home.empty()) return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    // A user without an entry still gives 0 but leaves found null, so both are tested.
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) {
        return found->pw_dir;
    }
    return "/";
}

}  // namespace

RegistryFolders GetRegistryFolders() {
    {
        std::scoped_lock lock(TestOverride().lock);
        if (TestOverride().folders) return *TestOverride().folders;
    }
    RegistryFolders folders{FromEnvironment(kRegistryMachineFolderVariable),
                            FromEnvironment(kRegistryUserFolderVariable)};
    if (folders.machine.empty()) folders.machine = "/etc/registry";
    if (folders.user.empty()) {
        std::filesystem::path config = FromEnvironment("XDG_CONFIG_HOME");
        if (config.empty()) config = HomeFolder() / ".config";
        folders.user = config / "registry";
    }
    return folders;
}

namespace detail {

// Hands back the earlier override, so passing that result in again restores it; nullopt returns to
// the environment.
std::optional<RegistryFolders> SetRegistryFolders(std::optional<RegistryFolders> folders) {
    std::scoped_lock lock(TestOverride().lock);
    return std::exchange(TestOverride().folders, std::move(folders));
}

}  // namespace detail

}  // namespace platform
