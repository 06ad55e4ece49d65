// One logging call as the sinks see it, and its tab-separated text form for the trace pipe.
#pragma once

#include "logging/priority.h"

#include "crt/timeb.h"

#include <cstdint>
#include <string>

namespace logging {

// Built on the caller's stack; the name and message belong to the caller.
struct log_event {
    // An event of that name, message and level, with zero time, ticks and ids.
    log_event(const std::string& name, const std::string& message, priority::level_type level)
        : logger_name(name), message(message), level(level) {}

    const std::string& logger_name;
    const std::string& message;
    priority::level_type level;
    __timeb64 time{};        // as _ftime64 fills it; the text form keeps its 16 bytes
    std::int32_t ticks = 0;  // process clock ticks since the process started
    std::uint32_t thread_id = 0;
    std::uint32_t process_id = 0;

    // Sets out to "evt:", then each after a tab: name, message, level, the 16 bytes of the time
    // block (little-endian, padding zero) as 32 upper-case hexadecimal digits, ticks, thread
    // id, process id. False, out unchanged, when the text cannot be made.
    static bool copy_to_buffer(const log_event& event, std::string& out);
    // Reads the name and message of a text form (the second and third tab-separated fields,
    // the first being exactly "evt:"). False, both unchanged, when they are not there.
    static bool restore_message(const std::string& in, std::string& name, std::string& message);
    // Reads level, time block, ticks, thread id and process id of a text form into event (its
    // name and message stay as they are). False, event unchanged, unless every field reads:
    // "evt:", any name and message, decimal numbers within their types, an even number of at
    // most 32 hexadecimal digits (bytes not given stay zero), tabs between, nothing after.
    static bool restore_from_buffer(log_event& event, const std::string& in);
};

}  // namespace logging
