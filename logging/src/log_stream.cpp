#include "logging/log_stream.h"

#include "thread_end.h"

#include "logging/logger.h"

#include "kernel/debug.h"

#include <exception>
#include <locale>
#include <string>
#include <utility>

namespace logging {
namespace {

// Building a string stream (its locale above all) costs more than the rest of a logging call,
// so each thread keeps one emptied buffer for its next stream. Trivial, so that it is one
// lookup of the thread's storage and stays readable while the thread ends.
struct SpareBuffer {
    detail::stream* kept;
    bool freed_at_end;  // freeing the buffer as the thread ends is arranged
    bool gone;          // the thread is ending: no buffer is kept any more
};

thread_local SpareBuffer t_spare{};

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

// The capacity a buffer keeps for the next message of its thread; more goes back to the heap.
constexpr std::size_t kKeptCapacity = 16 * 1024;

// Empties the buffer; its text keeps its capacity for the next message unless that is large.
void EmptyText(detail::stream& buffer) {
    if (buffer.view().empty()) return;  // emptied when written, its capacity checked then
    std::string text = std::move(buffer).str();
    if (text.capacity() > kKeptCapacity) return;
    text.clear();
    buffer.str(std::move(text));
}

// Puts the buffer in the state of a new one; false when it cannot be made so.
bool MakeLikeNew(detail::stream& buffer) {
    if (buffer.iword(ImbuedWord()) != 0) return false;
    EmptyText(buffer);
    buffer.clear();
    buffer.flags(std::ios_base::skipws | std::ios_base::dec);
    buffer.precision(6);
    buffer.width(0);
    buffer.fill(' ');
    buffer.copies.store(1, std::memory_order_relaxed);
    return true;
}

void Recycle(detail::stream* buffer) {
    SpareBuffer& spare = t_spare;
    if (!spare.gone && spare.kept == nullptr && MakeLikeNew(*buffer)) {
        if (!spare.freed_at_end) {
            detail::free_at_thread_end(spare);
            spare.freed_at_end = true;
        }
        spare.kept = buffer;
        return;
    }
    delete buffer;
}

// Drops one copy's hold on the buffer; the last one recycles it. A sole holder needs no atomic
// update: no other copy can appear while it goes away.
void Release(detail::stream* buffer) {
    if (buffer->copies.load(std::memory_order_acquire) != 1 &&
        buffer->copies.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    Recycle(buffer);
}

detail::stream* TakeBuffer() {
    detail::stream* buffer = std::exchange(t_spare.kept, nullptr);
    return buffer != nullptr ? buffer : NewBuffer();
}

}  // namespace

log_stream::log_stream(logger_impl* logger, priority::level_type level)
    : level_(level), logger_(logger), buffer_(TakeBuffer()) {}

log_stream::log_stream(const log_stream& other)
    : level_(other.level_), logger_(other.logger_), buffer_(other.buffer_) {
    buffer_->copies.fetch_add(1, std::memory_order_relaxed);
}

log_stream& log_stream::operator=(const log_stream& other) {
    level_ = other.level_;
    logger_ = other.logger_;
    return *this;
}

log_stream::~log_stream() {
    try {
        // As tellp() != 0: a failed stream, or one with text.
        if (buffer_->fail() || !buffer_->view().empty()) flush();
    } catch (const std::exception& e) {
        // A destructor must not throw: the error goes where a debugger or viewer shows it.
        OutputDebugStringA((std::string("log_stream: ") + e.what() + "\n").c_str());
    } catch (...) {
        OutputDebugStringA("log_stream: unknown exception while writing an event\n");
    }
    Release(buffer_);
}

void log_stream::flush() {
    // Emptied before writing, so that a sink that throws does not get the text again from a
    // copy of this stream.
    std::string text = std::move(*buffer_).str();
    logger_->log(level_, text);
    // The text's capacity serves the next message.
    if (text.capacity() <= kKeptCapacity) {
        text.clear();
        buffer_->str(std::move(text));
    }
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
