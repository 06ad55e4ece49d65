// The snap-in's log as tests read it: the "gui" logger's lines written into a folder.
#pragma once

#include "logging/configurator.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace snapcore_test {

// The "gui" logger's lines written into a folder while it lives; the configuration is the
// logging library's own.
class LogLines {
public:
    explicit LogLines(const std::filesystem::path& folder) : folder_(folder) {
        std::filesystem::create_directories(folder_);
        Configure("logging=on;level=debug;sink=folder(" + folder_.string() + ");sub-system=gui");
    }
    ~LogLines() { Configure("logging=off"); }
    // The lines that carry text, in the order written.
    std::vector<std::string> lines(const std::string& text) {
        Configure("logging=off");
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) {
                const std::size_t at = line.find(text);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (at != std::string::npos) found.push_back(line.substr(at));
            }
        }
        return found;
    }

private:
    static void Configure(const std::string& text) {
        const logging::config_data data{static_cast<std::uint32_t>(text.size()), text.c_str()};
        logger_configure(&data);
    }
    std::filesystem::path folder_;
};

}  // namespace snapcore_test
