// The XML layout of trace files.
#pragma once

#include "logging/log_layout.h"

namespace logging {

// One <event> element per event inside a <trace> document, always well-formed XML in UTF-8 (the
// encoding a declaration without one names). Logger names and messages are converted to it from
// the ANSI code page unless they are UTF-8 already; the characters & < > ' " are written as
// entities, characters XML 1.0 forbids as a visible escape such as \x01.
struct xml_log_layout : log_layout {
    std::string at_begin() override;
    std::string format(const log_event& event) override;
    std::string at_end() override;
};

}  // namespace logging
