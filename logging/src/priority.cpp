/*
 * Translates between numeric levels and their names through one table whose index is the level
 * divided by 100, from "fatal" at 0 to "notset" at 600.
 */
#include "logging/priority.h"

#include <strings.h>

#include <cstring>
#include <stdexcept>

namespace logging {
namespace {

constexpr const char* kNames[] = {"fatal", "critical", "error", "warning",
                                  "info",  "debug",    "notset"};
constexpr int kNameCount = sizeof(kNames) / sizeof(kNames[0]);

}  // namespace

const char* priority::level_name(int value) {
    // The remainder is dropped: 450 gives index 4, "info". 700 gives 7, past the table, and reads
    // as "notset".
    const int index = value / 100;
    if (index < 0 || index >= kNameCount) return kNames[kNameCount - 1];
    return kNames[index];
}

priority::level_type priority::level_value(const char* text) {
    return level_value(std::string(text ? text : ""));
}

// Case is ignored but blanks count, so "INFO" gives 400 while " info" and an empty text throw.
priority::level_type priority::level_value(const std::string& text) {
    for (int index = 0; index < kNameCount; ++index) {
        // Names are ASCII; an embedded NUL must not make a prefix match.
        if (text.size() == std::strlen(kNames[index]) &&
            ::strncasecmp(text.c_str(), kNames[index], text.size()) == 0) {
            return index * 100;
        }
    }
    throw std::invalid_argument("unexpected priority name: '" + text + "'");
}

}  // namespace logging
