// The golden files of the test data; with TREEPANE_UPDATE_GOLDEN set, the actual text is written
// there first.
#pragma once

#include "ui_host/describe.h"
#include "ui_host/display_list.h"

#include "kernel/text_conversion.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace pane_test {

inline std::string Golden(const std::string& name, const std::string& actual) {
    const std::string path = std::string(MODULE_TEST_DATA) + "/" + name;
    if (std::getenv("TREEPANE_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path, std::ios::binary) << actual;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The accessible tree under the window in UTF-8.
inline std::string TreeOf(HWND window) {
    return platform::WideToUtf8(platform::ui_host::Describe(window)).value_or("?");
}

}  // namespace pane_test
