#include "logging/log_stream.h"

#include "logging/logger.h"

#include "kernel/debug.h"

#include <exception>
#include <locale>
#include <string>
#include <utility>

namespace logging {
namespace {

// Building a string stream (its locale above all) costs more than the rest of a logging call,
// so each thread keeps one emptied buffer for its next stream.
struct SpareBuffer {
    ~SpareBuffer();
    detail::stream* buffer = nullptr;
};

thread_local bool t_spare_gone = false;  // trivial, so readable while the thread ends
thread_local SpareBuffer t_spare;

SpareBuffer::~SpareBuffer() {
    delete buffer;
    buffer = nullptr;
    t_spare_gone = true;
}

// The word of a buffer that says a locale was imbued into it: such a buffer is not reused.
int ImbuedWord() {
    static const int index = std::ios_base::xalloc();
    return index;
}

void NoteImbue(std::ios_base::event event, std::ios_base& stream, int index) {
    if (event == std::ios_base::imbue_event) stream.iword(index) = 1;
}

detail::stream* NewBuffer() {
    auto* buffer = new detail::stream;
    buffer->register_callback(&NoteImbue, ImbuedWord());
    return buffer;
}

// Puts the buffer in the state of a new one; false when it cannot be made so.
bool MakeLikeNew(detail::stream& buffer) {
    if (buffer.iword(ImbuedWord()) != 0) return false;
    buffer.str(std::string());
    buffer.clear();
    buffer.flags(std::ios_base::skipws | std::ios_base::dec);
    buffer.precision(6);
    buffer.width(0);
    buffer.fill(' ');
    return true;
}

void Recycle(detail::stream* buffer) {
    if (!t_spare_gone && t_spare.buffer == nullptr && MakeLikeNew(*buffer)) {
        t_spare.buffer = buffer;
        return;
    }
    delete buffer;
}

std::shared_ptr<detail::stream> TakeBuffer() {
    detail::stream* buffer = nullptr;
    if (!t_spare_gone) buffer = std::exchange(t_spare.buffer, nullptr);
    if (buffer == nullptr) buffer = NewBuffer();
    try {
        return std::shared_ptr<detail::stream>(buffer, &Recycle);
    } catch (...) {
        delete buffer;
        throw;
    }
}

}  // namespace

log_stream::log_stream(logger_impl* logger, priority::level_type level)
    : level_(level), logger_(logger), buffer_(TakeBuffer()) {}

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
    const std::string text = std::move(*buffer_).str();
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
