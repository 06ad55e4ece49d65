// The sink that writes trace to one file framed by the layout's banners.
#pragma once

#include "logging/logger_sink.h"

#include <cstdint>
#include <memory>
#include <string>

namespace logging {

struct log_layout;

// Appends every event, formatted by its layout, to one file. The file is opened at the first
// write or size query and kept open; every text goes out with one appending write, so sinks and
// processes writing the same file never overwrite each other.
class file_sink : public logger_sink {
public:
    // An empty layout means the default layout. Paths longer than 259 characters follow the
    // long-path rule ("\\?\" before a drive path, "\\?\UNC\" for "\\" of a network path).
    // Narrow paths are in the ANSI code page; basalt::Error when they do not convert. A null
    // wide path counts as empty.
    file_sink(const std::wstring& path, std::shared_ptr<log_layout> layout);
    file_sink(const wchar_t* path, std::shared_ptr<log_layout> layout);
    file_sink(const std::string& path, std::shared_ptr<log_layout> layout);
    file_sink(const char* path, std::shared_ptr<log_layout> layout);
    // Writes the closing banner when an opening banner was written, then closes the file.
    ~file_sink() override;
    file_sink(const file_sink&) = delete;
    file_sink& operator=(const file_sink&) = delete;

    // The filter is stored and returned; this sink does not consult it.
    void set_filter(const std::shared_ptr<filter>& filter) override;
    std::shared_ptr<filter> get_filter() const override;
    // The path after the long-path rule.
    const std::wstring& name() const override;
    // Writes the opening banner before the first event, then the event. A file that cannot be
    // opened drops the event and says so on the debugger output; a failed write is ignored.
    void write(const log_event& event) override;

    std::shared_ptr<log_layout> layout() const;
    // The file's size in bytes, opening it when needed; 0 when it cannot be opened or read.
    std::uint64_t size() const;

private:
    struct state;
    std::unique_ptr<state> state_;
};

}  // namespace logging
