// Golden files: the expected text of a test kept in a file; with the update variable set in the
// environment, the actual text is written there first.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace platform::testing {

// The content of folder/name (empty when missing), after writing actual there when the
// environment variable `update` is set.
inline std::string Golden(const std::string& folder, const std::string& name,
                          const std::string& actual, const char* update) {
    const std::string path = folder + "/" + name;
    if (std::getenv(update) != nullptr) {
        std::ofstream(path, std::ios::binary) << actual;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace platform::testing
