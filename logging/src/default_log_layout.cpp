#include "logging/default_log_layout.h"

#include "layout_text.h"

#include "logging/log_event.h"
#include "logging/priority.h"

#include "kernel/process.h"

namespace logging {

std::string default_log_layout::at_begin() {
    return detail::default_begin_banner(detail::current_time(), GetCurrentProcessId(),
                                        GetCurrentThreadId());
}

std::string default_log_layout::format(const log_event& event) {
    // One buffer for the whole line: this runs for every event.
    std::string name;
    name.reserve(event.logger_name.size() + 2);
    name.append(1, '[').append(event.logger_name).append(1, ']');
    std::string line;
    line.reserve(48 + name.size() + event.message.size());
    detail::append_plain_fields(line, detail::time_text(event.time), event.process_id,
                                event.thread_id, priority::level_name(event.level), name);
    return line.append(event.message).append("\r\n");
}

std::string default_log_layout::at_end() {
    return detail::default_end_banner(detail::current_time(), GetCurrentProcessId(),
                                      GetCurrentThreadId());
}

}  // namespace logging
