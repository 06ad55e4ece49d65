// The sink that moves on to numbered trace files once the current one has reached a size limit.
#pragma once

#include "logging/logger_sink.h"

#include <cstdint>
#include <memory>
#include <string>

namespace logging {

class file_sink;

// Writes through a file sink and, before an event, when the current file has at least the
// limit's size, moves on to a new file sink on the base name + "." + 1, 2, ... (the event that
// finds the limit reached is the last one written to the old file).
class rolling_file_sink : public logger_sink {
public:
    // The limit is limit_kb * 1024 bytes.
    rolling_file_sink(std::shared_ptr<file_sink> sink, unsigned int limit_kb);
    ~rolling_file_sink() override;
    rolling_file_sink(const rolling_file_sink&) = delete;
    rolling_file_sink& operator=(const rolling_file_sink&) = delete;

    // Both reach the current file sink: a filter set before a rollover stays with the old file.
    void set_filter(const std::shared_ptr<filter>& filter) override;
    std::shared_ptr<filter> get_filter() const override;
    // The name of the first file sink.
    const std::wstring& name() const override;
    void write(const log_event& event) override;

private:
    // Replaces the current file sink when its size still reaches the limit.
    void do_rollover();
    std::shared_ptr<file_sink> current() const;

    struct state;
    std::unique_ptr<state> state_;
};

}  // namespace logging
