// Layouts: the text of one event and the banners that open and close a sink's output.
#pragma once

#include <string>

namespace logging {

struct log_event;

struct log_layout {
    virtual std::string at_begin() = 0;
    virtual std::string format(const log_event& event) = 0;
    // Appends format's text to out: sinks format every event into a buffer they keep. A layout
    // that overrides format overrides this too when it can build the text in place.
    virtual void format_to(const log_event& event, std::string& out) { out.append(format(event)); }
    virtual std::string at_end() = 0;
    virtual ~log_layout() = default;
};

}  // namespace logging
