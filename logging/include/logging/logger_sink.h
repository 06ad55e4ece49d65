// The interface of every output of the loggers.
#pragma once

#include <memory>
#include <string>

namespace logging {

struct filter;
struct log_event;

// Held by shared_ptr; one sink may be attached to many loggers and written from many threads
// at once.
struct logger_sink {
    virtual void set_filter(const std::shared_ptr<filter>& filter) = 0;
    virtual std::shared_ptr<filter> get_filter() const = 0;
    // The sink's name; a logger keeps one sink per name.
    virtual const std::wstring& name() const = 0;
    // Outputs one event; may throw.
    virtual void write(const log_event& event) = 0;
    virtual ~logger_sink() = default;
};

}  // namespace logging
