// The plain-text layout, the default of every sink that takes a layout.
#pragma once

#include "logging/log_layout.h"

namespace logging {

// One fixed-width line per event: time, process id, thread id, level, [logger], message, CR LF.
struct default_log_layout : log_layout {
    std::string at_begin() override;
    std::string format(const log_event& event) override;
    void format_to(const log_event& event, std::string& out) override;
    std::string at_end() override;
};

}  // namespace logging
