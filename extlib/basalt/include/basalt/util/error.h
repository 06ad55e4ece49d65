// The library's error family: a shared, reference-counted error context with its cause chain,
// basalt::Error built on it, and RaiseError.
#pragma once

#include <boost/smart_ptr/intrusive_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>

namespace basalt {

class ErrorContext;
using ErrorContextPtr = boost::intrusive_ptr<ErrorContext>;

// What one raised error says: kind, subsystem and code, description, where it was raised, and
// the context of the error that caused it. Shared by an error and all its copies, which other
// threads may hold too (an error rethrown on another thread).
class ErrorContext {
public:
    // A context of no kind (reads as "Error"), subsystem 0, no description.
    ErrorContext(std::uint32_t code, const char* file, std::int32_t line);
    // kind and file must be string literals (or outlive every holder); kind may be null.
    ErrorContext(const char* kind, std::uint16_t subsystem, std::uint32_t code,
                 std::string description, const char* file, std::int32_t line);
    ErrorContext(const ErrorContext&) = delete;
    ErrorContext& operator=(const ErrorContext&) = delete;

    const char* kind() const { return kind_; }
    std::uint16_t subsystem() const { return subsystem_; }
    std::uint32_t code() const { return code_; }
    const std::string& description() const { return description_; }
    const char* file() const { return file_; }
    std::int32_t line() const { return line_; }
    // The context of the causing error; null when there is none.
    const ErrorContextPtr& cause() const { return cause_; }
    // Replaces the cause (the previous one is dropped).
    void set_cause(ErrorContextPtr cause) { cause_ = std::move(cause); }
    // Number of holders: errors, and contexts that name this one as their cause.
    std::int32_t use_count() const { return refs_.load(std::memory_order_relaxed); }

    // The one-line message of this context alone.
    std::string Message() const;

private:
    ~ErrorContext() = default;
    friend void intrusive_ptr_add_ref(ErrorContext* context) noexcept;
    friend void intrusive_ptr_release(ErrorContext* context) noexcept;

    std::atomic<std::int32_t> refs_{0};
    const char* kind_ = nullptr;
    std::uint16_t subsystem_ = 0;
    std::uint32_t code_ = 0;
    std::string description_;
    const char* file_ = nullptr;
    std::int32_t line_ = 0;
    ErrorContextPtr cause_;
};

void intrusive_ptr_add_ref(ErrorContext* context) noexcept;
// Frees the context at a count of 0, then drops its cause the same way (a chain is freed from
// its head without recursion).
void intrusive_ptr_release(ErrorContext* context) noexcept;

// The other name under which callers know the context record.
using ErrorDetail = ErrorContext;

// Base of every error of the system. Copies share the context; the message is built once.
class Error : public std::exception {
public:
    // Holds context (may be null). When both context and cause are present, the context's cause
    // becomes the cause's context.
    explicit Error(ErrorContextPtr context, const Error* cause = nullptr);
    Error(const Error& other);
    Error& operator=(const Error& other);
    ~Error() override;

    // The message of the own context; "Unspecified error without context." without one.
    const char* what() const noexcept override;
    // The message followed by "\n\t" and the message of each cause along the chain.
    virtual std::string FullText() const;
    // "B", then "<subsystem>X<code>X" in decimal for each context along the chain.
    virtual std::string CodeTrace() const;

    // The own context; null when the error has none.
    const ErrorContextPtr& context() const { return context_; }

private:
    ErrorContextPtr context_;
    mutable std::string text_;
};

// Throws a basalt::Error of kind "Error" with a new context of these values; never returns.
[[noreturn]] void RaiseError(std::uint16_t subsystem, std::uint32_t code,
                             const std::string& description, const char* file, std::int32_t line,
                             const Error* cause = nullptr);

}  // namespace basalt
