// The XML layout of trace files.
#pragma once

#include "logging/log_layout.h"

namespace logging {

// One <event> element per event inside a <trace> document. The characters & < > ' " of logger
// names and messages are written as entities, so markup in a message keeps the file well-formed.
struct xml_log_layout : log_layout {
    std::string at_begin() override;
    std::string format(const log_event& event) override;
    std::string at_end() override;
};

}  // namespace logging
