// Layouts: the text of one event and the banners that open and close a sink's output.
#pragma once

#include <string>

namespace logging {

struct log_event;

struct log_layout {
    virtual std::string at_begin() = 0;
    virtual std::string format(const log_event& event) = 0;
    virtual std::string at_end() = 0;
    virtual ~log_layout() = default;
};

}  // namespace logging
