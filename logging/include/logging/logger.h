// Named loggers: the shared implementation that holds level and sinks, and the handle that
// clients copy around.
#pragma once

#include "logging/log_stream.h"
#include "logging/priority.h"

#include <atomic>
#include <memory>
#include <string>

namespace logging {

class log_manager;
class log_enum_impl;
struct log_event;
struct logger_sink;

// Created by the manager; lives until the manager is destroyed. Used from any thread.
class logger_impl {
public:
    ~logger_impl();
    logger_impl(const logger_impl&) = delete;
    logger_impl& operator=(const logger_impl&) = delete;

    const std::string& name() const;
    priority::level_type level() const;
    void level(priority::level_type value);

    // False when the logger's level is notset; otherwise whether level is at least as severe as
    // the logger's. Takes no lock; inline, so that a disabled call costs one read.
    bool enabled(int level) const {
        const priority::level_type own = level_.load(std::memory_order_relaxed);
        return own != priority::notset && own >= level;
    }
    // A stream of that level when enabled(level), else one of level notset that discards.
    log_stream stream(int level);

    // Attaches the sink under its name converted to the ANSI code page; a sink whose name is
    // already attached is ignored, and so is a null sink. Throws basalt::Error when the name
    // cannot be converted.
    void add_sink(std::shared_ptr<logger_sink> sink);
    // Detaches the sink attached under key, if any.
    void remove_sink(const std::string& key);
    void remove_all_sink();

    // Write an event of the level named by the function to every sink, whatever the logger's
    // level; an error of a sink ends the loop and propagates. Null text counts as empty.
    void fatal(const std::string& text);
    void fatal(const char* text);
    void crit(const std::string& text);
    void crit(const char* text);
    void error(const std::string& text);
    void error(const char* text);
    void warn(const std::string& text);
    void warn(const char* text);
    void info(const std::string& text);
    void info(const char* text);
    void debug(const std::string& text);
    void debug(const char* text);
    void log(priority::level_type level, const std::string& text);
    void log(priority::level_type level, const char* text);

protected:
    friend class log_manager;

    logger_impl(const std::string& name, priority::level_type level);
    // Throws basalt::Error when the name cannot be converted to the ANSI code page.
    logger_impl(const std::wstring& name, priority::level_type level);

    // Passes the event to every sink in key order, under the shared lock.
    void write(const log_event& event);

private:
    struct state;
    std::atomic<priority::level_type> level_;
    std::unique_ptr<state> state_;
};

// A copyable handle of a logger; copies refer to the same logger.
class logger {
public:
    logger(const logger& other);
    logger& operator=(const logger& other);
    ~logger();

    const std::string& name() const;
    priority::level_type level() const;
    void level(priority::level_type value);
    bool enabled(int level) const { return impl_->enabled(level); }
    log_stream stream(int level);

    // Both return true in every case.
    bool add_sink(std::shared_ptr<logger_sink> sink);
    bool remove_sink(const std::string& key);
    void remove_all_sink();

    void fatal(const std::string& text);
    void fatal(const char* text);
    void crit(const std::string& text);
    void crit(const char* text);
    void error(const std::string& text);
    void error(const char* text);
    void warn(const std::string& text);
    void warn(const char* text);
    void info(const std::string& text);
    void info(const char* text);
    void debug(const std::string& text);
    void debug(const char* text);
    void log(priority::level_type level, const std::string& text);
    void log(priority::level_type level, const char* text);

protected:
    friend class log_manager;
    friend class log_enum_impl;

    explicit logger(std::shared_ptr<logger_impl> impl);

private:
    std::shared_ptr<logger_impl> impl_;
};

}  // namespace logging
