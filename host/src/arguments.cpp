#include "arguments.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace host {

bool IsConsoleSwitch(std::string_view argument) {
    std::size_t i = 1;
    while (i < argument.size() && std::isalnum(static_cast<unsigned char>(argument[i])) != 0) ++i;
    return argument.size() >= 2 && argument[0] == '/' && i > 1 &&
           (i == argument.size() || argument[i] == ':');
}

bool ParseArguments(int argc, char** argv, Arguments* out) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (IsConsoleSwitch(name)) continue;
        if (name.rfind("--", 0) != 0) {
            if (name.empty() || !out->console_file.empty()) return false;
            out->console_file = name;
            continue;
        }
        if (name == "--seed") {
            out->seed = true;
            continue;
        }
        if (name == "--daemon-held") {
            out->daemon_held = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (name == "--port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (end == value.c_str() || *end != 0 || port < 0 || port > 65535) return false;
            out->port = static_cast<unsigned short>(port);
        } else if (name == "--view") {
            int width = 0;
            int height = 0;
            if (std::sscanf(value.c_str(), "%dx%d", &width, &height) != 2 || width < 200 ||
                height < 150 || width > 4000 || height > 3000) {
                return false;
            }
            out->view.width = width;
            out->view.height = height;
        } else if (name == "--data") {
            if (value.empty()) return false;
            out->data = value;
        } else if (name == "--trace") {
            if (!IsTraceLevel(value)) return false;
            out->trace = value;
        } else if (name == "--snapin") {
            if (value.empty()) return false;
            out->snapin = value;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace host
