// Severity levels: their values and their names in configuration texts and layouts.
#pragma once

#include <cstdint>
#include <string>

namespace logging {

// A smaller value is more severe; 600 switches a logger off and makes a stream discard its text.
class priority {
public:
    using level_type = std::int32_t;

    enum level : level_type {
        fatal = 0,
        critical = 100,
        error = 200,
        warning = 300,
        info = 400,
        debug = 500,
        notset = 600,
    };

    // The name of the hundred the value falls in (value / 100, truncated toward zero):
    // "fatal", "critical", "error", "warning", "info", "debug", "notset"; "notset" for any
    // other value.
    static const char* level_name(int value);
    // The value whose name equals text, letter case ignored. Throws std::invalid_argument
    // "unexpected priority name: '<text>'" for any other text (null counts as empty).
    static level_type level_value(const char* text);
    static level_type level_value(const std::string& text);
};

}  // namespace logging
