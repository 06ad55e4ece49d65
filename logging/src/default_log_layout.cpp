/*
 * Renders events as plain lines, with banners that carry the current time and the ids of the
 * calling process and thread.
 */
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
    std::string line;
    // The qualified call bypasses virtual dispatch, so format keeps this class's text even when a
    // derived class overrides format_to.
    default_log_layout::format_to(event, line);
    return line;
}

void default_log_layout::format_to(const log_event& event, std::string& out) {
    // Appends, keeping what out already holds; time and ids come from the event, not from the
    // thread that formats it.
    detail::append_plain_line(out, event.time, event.process_id, event.thread_id,
                              priority::level_name(event.level), event.logger_name, event.message);
}

std::string default_log_layout::at_end() {
    return detail::default_end_banner(detail::current_time(), GetCurrentProcessId(),
                                      GetCurrentThreadId());
}

}  // namespace logging
