// The registry of loggers by name, its enumerator, and the process-wide logging switch.
#pragma once

#include "logging/logger.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace logging {

class configurator_impl;
class log_manager_impl;

// Walks the loggers in name order. Loggers added behind the position are visited.
struct log_enum {
    virtual bool at_end() = 0;
    // The logger at the position, then advances; call only after at_end() answered false
    // (otherwise throws std::out_of_range).
    virtual logger next() = 0;

protected:
    ~log_enum() = default;
};

class log_manager {
public:
    // 1 while the applied configuration has logging on, else 0 (initially). Clients test it
    // before anything else; the library itself never reads it.
    static std::atomic<std::int32_t> enabled_;

    ~log_manager();

    // The process's single manager, created on the first call; destroyed at exit.
    static log_manager& default_manager();

    // The logger of that name (names are case-sensitive), created at level notset with no
    // sinks when it does not exist yet, and brought in line with the default configurator's
    // settings. A null name counts as empty.
    logger get_logger(const std::string& name) const;
    logger get_logger(const char* name) const;

    // An enumerator positioned at the first logger in name order.
    std::shared_ptr<log_enum> enumerate() const;

protected:
    // An empty manager.
    log_manager();

private:
    friend class configurator_impl;

    logger do_get_logger(const std::string& name) const;
    static log_manager& do_get();
    static void do_init();

    std::shared_ptr<log_manager_impl> impl_;
};

}  // namespace logging
