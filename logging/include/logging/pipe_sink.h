// The sink that sends every event, in its text form, as one message to a named pipe.
#pragma once

#include "logging/logger_sink.h"

#include <memory>
#include <string>

namespace logging {

// A client of a pipe that a trace reader serves; layouts do not apply. When the pipe does not
// exist yet, each write tries to connect and events are dropped until it does; once the reader
// has closed its end, events are dropped and the sink does not reconnect.
class pipe_sink : public logger_sink {
public:
    // The pipe path as the system takes it ("\\.\pipe\<name>"); narrow names are in the ANSI
    // code page (basalt::Error when they do not convert). Throws error::win32exception when the
    // pipe exists but cannot be opened (busy, access denied, served by another user).
    explicit pipe_sink(const std::string& name);
    explicit pipe_sink(const char* name);
    explicit pipe_sink(const std::wstring& name);
    explicit pipe_sink(const wchar_t* name);
    // Waits until the reader has read what was written, then closes the pipe.
    ~pipe_sink() override;
    pipe_sink(const pipe_sink&) = delete;
    pipe_sink& operator=(const pipe_sink&) = delete;

    // Events the filter rejects are not sent.
    void set_filter(const std::shared_ptr<filter>& filter) override;
    std::shared_ptr<filter> get_filter() const override;
    // The name as given.
    const std::wstring& name() const override;
    // Throws error::win32exception for a write error other than a closed or aborted pipe.
    void write(const log_event& event) override;

private:
    struct state;
    std::unique_ptr<state> state_;
};

}  // namespace logging
