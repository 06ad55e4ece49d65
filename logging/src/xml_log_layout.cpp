/*
 * Renders a log as XML: an opening banner, an element for an event and a closing banner. The
 * banners carry the time and ids of the call that makes them, an event those recorded in it.
 */
#include "logging/xml_log_layout.h"

#include "layout_text.h"

#include "logging/log_event.h"
#include "logging/priority.h"

#include "kernel/process.h"

namespace logging {

std::string xml_log_layout::at_begin() {
    return detail::xml_begin_banner(detail::current_time(), GetCurrentProcessId(),
                                    GetCurrentThreadId());
}

std::string xml_log_layout::format(const log_event& event) {
    // The logger name and message are free text and must be escaped; the level name comes from a
    // fixed table.
    return detail::xml_event_start(detail::time_text(event.time), priority::level_name(event.level),
                                   detail::xml_escape(event.logger_name), event.process_id,
                                   event.thread_id) +
           detail::xml_escape(event.message) + "</event>\r\n";
}

std::string xml_log_layout::at_end() {
    return detail::xml_end_banner(detail::current_time(), GetCurrentProcessId(),
                                  GetCurrentThreadId());
}

}  // namespace logging
