// Test doubles of the logging tests: a sink that records what it is given, one that fails, a
// layout and a filter with fixed answers, and a manager of their own for each test.
#pragma once

#include "logging/filter.h"
#include "logging/log_event.h"
#include "logging/log_layout.h"
#include "logging/log_manager.h"
#include "logging/logger_sink.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>
namespace logging::testing {

// What a sink saw of one event.
struct recorded_event {
    std::string logger_name;
    std::string message;
    priority::level_type level;
    __timeb64 time;
    std::int32_t ticks;
    std::uint32_t thread_id;
    std::uint32_t process_id;
};

// Records every event; safe for concurrent writers.
class recording_sink : public logger_sink {
public:
    explicit recording_sink(std::wstring name = L"recording") : name_(std::move(name)) {}

    void set_filter(const std::shared_ptr<filter>& f) override { filter_ = f; }
    std::shared_ptr<filter> get_filter() const override { return filter_; }
    const std::wstring& name() const override { return name_; }
    void write(const log_event& event) override {
        std::scoped_lock lock(mutex_);
        events_.push_back({event.logger_name, event.message, event.level, event.time, event.ticks,
                           event.thread_id, event.process_id});
    }

    std::vector<recorded_event> events() const {
        std::scoped_lock lock(mutex_);
        return events_;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto& event : events()) texts.push_back(event.message);
        return texts;
    }

private:
    std::wstring name_;
    std::shared_ptr<filter> filter_;
    mutable std::mutex mutex_;
    std::vector<recorded_event> events_;
};

// Throws std::runtime_error("sink failed") from every write.
class failing_sink : public recording_sink {
public:
    explicit failing_sink(std::wstring name = L"failing") : recording_sink(std::move(name)) {}
    void write(const log_event& event) override {
        recording_sink::write(event);
        throw std::runtime_error("sink failed");
    }
};

// A layout with plain, fixed texts: "<begin>\n", "<logger>:<message>\n", "<end>\n".
struct fixed_layout : log_layout {
    std::string at_begin() override { return "<begin>\n"; }
    std::string format(const log_event& event) override {
        return event.logger_name + ":" + event.message + "\n";
    }
    std::string at_end() override { return "<end>\n"; }
};

// A filter that answers the same verdict for every event.
struct verdict_filter : filter {
    explicit verdict_filter(int answer) : answer(answer) {}
    int decide(const log_event&) override { return answer; }
    int answer;
};

// A manager of its own, so that tests do not share loggers through the default one.
class local_manager : public log_manager {
public:
    local_manager() = default;
};

}  // namespace logging::testing
