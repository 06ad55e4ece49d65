// The stream through which a client composes one message; the text becomes one event when the
// stream (or the last of its copies holding text) goes away.
#pragma once

#include "logging/priority.h"

#include <atomic>
#include <ios>
#include <ostream>
#include <sstream>

namespace logging {

class logger_impl;

namespace detail {
// The text buffer that copies of one log_stream share, with the count of those copies.
class stream : public std::ostringstream {
public:
    std::atomic<long> copies{1};
};
}  // namespace detail

class log_stream {
public:
    // Shares the buffer: the first copy destroyed writes the event, the others find it empty.
    log_stream(const log_stream& other);
    // Takes level and logger of other and keeps this stream's own buffer.
    log_stream& operator=(const log_stream& other);
    // Writes the buffer's text as one event when there is any. An error of a sink does not
    // escape: its text goes to the debugger output.
    ~log_stream();

    priority::level_type level() const { return level_; }

    // Writes the buffer's text (even when empty) as one event of this level and empties the
    // buffer; an error of a sink propagates, and the text is not written again.
    void flush();

    // Inserts value unless the stream's level is notset, in which case nothing is formatted.
    template <class T>
    log_stream& operator<<(const T& value) {
        if (level_ != priority::notset) stream() << value;
        return *this;
    }
    // Manipulators apply to the buffer whatever the level.
    log_stream& operator<<(std::ios_base& (*manipulator)(std::ios_base&));
    log_stream& operator<<(std::basic_ios<char>& (*manipulator)(std::basic_ios<char>&));
    log_stream& operator<<(
        std::basic_ostringstream<char>& (*manipulator)(std::basic_ostringstream<char>&));

protected:
    friend class logger_impl;

    // A stream with an empty buffer; logger must outlive it.
    log_stream(logger_impl* logger, priority::level_type level);

    std::ostream& stream();

private:
    priority::level_type level_;
    logger_impl* logger_;
    detail::stream* buffer_;
};

}  // namespace logging
