// Environment variables that a test sets for itself and for the processes it starts, put back
// as they were when the scope ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::testing {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment() { Restore(); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // Sets name to value until Restore or the end of the scope.
    void Set(const char* name, const std::string& value) {
        Save(name);
        ::setenv(name, value.c_str(), 1);
    }

    // Removes name until Restore or the end of the scope.
    void Unset(const char* name) {
        Save(name);
        ::unsetenv(name);
    }

    // Puts every variable set back, the last set first.
    void Restore() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
        saved_.clear();
    }

private:
    void Save(const char* name) {
        const char* previous = ::getenv(name);
        saved_.emplace_back(
            name, previous != nullptr ? std::optional<std::string>(previous) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Points the runtime folder (local servers, pipes), the data folder (data-protection keys) and
// the configuration folder (known hosts) of this process and of the processes it starts at run/,
// xdg/ and config/ under root; run/ is created.
inline void SetUserFolders(ScopedEnvironment& environment, const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "run");
    environment.Set("XDG_RUNTIME_DIR", (root / "run").string());
    environment.Set("XDG_DATA_HOME", (root / "xdg").string());
    environment.Set("XDG_CONFIG_HOME", (root / "config").string());
}

}  // namespace platform::testing
