// The sink that writes trace to the debugger output of the process.
#pragma once

#include "logging/logger_sink.h"

#include <memory>
#include <string>

namespace logging {

struct log_layout;

// Writes the opening banner when created, each formatted event, and the closing banner when the
// last copy goes away (copies share one state).
class dbg_sink : public logger_sink {
public:
    // An empty layout means the default layout.
    explicit dbg_sink(std::shared_ptr<log_layout> layout);
    dbg_sink(const dbg_sink& other);
    dbg_sink& operator=(const dbg_sink& other);
    ~dbg_sink() override;

    // The filter is stored and returned; this sink does not consult it.
    void set_filter(const std::shared_ptr<filter>& filter) override;
    std::shared_ptr<filter> get_filter() const override;
    // "dbg".
    const std::wstring& name() const override;
    void write(const log_event& event) override;

    std::shared_ptr<log_layout> layout() const;

private:
    struct state;
    std::shared_ptr<state> state_;
};

}  // namespace logging
