// What the logger "gui" writes while a test runs, read back from the files of a folder sink.
#pragma once

#include "logging/configurator.h"

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace Orvex::testing {

// What the logger "gui" writes while this lives: the library configured with a folder sink in a
// fresh temporary folder for that logger alone. Reading the text switches logging off first, so
// that the file is complete.
class GuiLog {
public:
    GuiLog() {
        std::string pattern = (std::filesystem::temp_directory_path() / "gui.XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
        Configure("logging=on;level=debug;sink=folder(" + folder_ + ");sub-system=gui");
    }
    ~GuiLog() {
        Stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    GuiLog(const GuiLog&) = delete;
    GuiLog& operator=(const GuiLog&) = delete;

    std::string Text() {
        Stop();
        std::string text;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored)) {
            std::ifstream in(entry.path());
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return text;
    }
    bool Has(const std::string& text) { return Text().find(text) != std::string::npos; }

private:
    void Stop() {
        if (stopped_) return;
        stopped_ = true;
        Configure("logging=off");
    }
    static void Configure(const std::string& text) {
        const logging::config_data data{static_cast<std::uint32_t>(text.size()), text.c_str()};
        logger_configure(&data);
    }
    std::string folder_;
    bool stopped_ = false;
};

}  // namespace Orvex::testing
