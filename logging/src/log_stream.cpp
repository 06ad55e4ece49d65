#include "logging/log_stream.h"

#include "logging/logger.h"

#include "kernel/debug.h"

#include <exception>
#include <string>

namespace logging {

log_stream::log_stream(logger_impl* logger, priority::level_type level)
    : level_(level), logger_(logger), buffer_(std::make_shared<detail::stream>()) {}

log_stream::log_stream(const log_stream& other)
    : level_(other.level_), logger_(other.logger_), buffer_(other.buffer_) {}

log_stream& log_stream::operator=(const log_stream& other) {
    level_ = other.level_;
    logger_ = other.logger_;
    return *this;
}

log_stream::~log_stream() {
    try {
        if (buffer_->tellp() != 0) flush();
    } catch (const std::exception& e) {
        // A destructor must not throw: the error goes where a debugger or viewer shows it.
        OutputDebugStringA((std::string("log_stream: ") + e.what() + "\n").c_str());
    } catch (...) {
        OutputDebugStringA("log_stream: unknown exception while writing an event\n");
    }
}

void log_stream::flush() {
    // Emptied before writing, so that a sink that throws does not get the text again from a
    // copy of this stream.
    const std::string text = buffer_->str();
    buffer_->str(std::string());
    logger_->log(level_, text);
}

std::ostream& log_stream::stream() { return *buffer_; }

log_stream& log_stream::operator<<(std::ios_base& (*manipulator)(std::ios_base&)) {
    manipulator(*buffer_);
    return *this;
}

log_stream& log_stream::operator<<(std::basic_ios<char>& (*manipulator)(std::basic_ios<char>&)) {
    manipulator(*buffer_);
    return *this;
}

log_stream& log_stream::operator<<(
    std::basic_ostringstream<char>& (*manipulator)(std::basic_ostringstream<char>&)) {
    manipulator(*buffer_);
    return *this;
}

}  // namespace logging
