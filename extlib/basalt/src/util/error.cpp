// The error context's reference counting and texts, basalt::Error and RaiseError.
#include "basalt/util/error.h"

#include <sstream>
#include <utility>

namespace basalt {
namespace {

// Represents an error as a chain of reference-counted contexts, from the newest to its first
// cause. RaiseError creates a context and throws an Error that holds it; a given cause shares its
// context instead of copying it. The constructor builds the text once, so what() can return a
// pointer without allocating, while FullText and CodeTrace walk the chain on each call.
constexpr const char* kNoContextText = "Unspecified error without context.";

}  // namespace

ErrorContext::ErrorContext(std::uint32_t code, const char* file, std::int32_t line)
    : code_(code), file_(file), line_(line) {}

// Keeps the kind and file pointers without copying the characters, so both must outlive the
// context, as string literals do.
ErrorContext::ErrorContext(const char* kind, std::uint16_t subsystem, std::uint32_t code,
                           std::string description, const char* file, std::int32_t line)
    : kind_(kind),
      subsystem_(subsystem),
      code_(code),
      description_(std::move(description)),
      file_(file),
      line_(line) {}

std::string ErrorContext::Message() const {
    std::ostringstream out;
    out << (kind_ ? kind_ : "Error") << " occured at " << (file_ ? file_ : "") << '(' << line_
        << "). Subsystem: 0x" << std::hex << subsystem_ << ". Code: 0x" << code_;
    if (!description_.empty()) out << ". Description: " << description_;
    out << '.';
    return std::move(out).str();
}

void intrusive_ptr_add_ref(ErrorContext* context) noexcept {
    // Relaxed order is enough, since whoever adds a reference already has one that keeps the
    // context alive.
    context->refs_.fetch_add(1, std::memory_order_relaxed);
}

void intrusive_ptr_release(ErrorContext* context) noexcept {
    // Walk the chain instead of recursing through the causes' destructors.
    while (context && context->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // Takes over the context's reference to its cause without dropping it; the next pass drops
        // it. The loop stops at the first context that is still held elsewhere.
        ErrorContext* cause = context->cause_.detach();
        delete context;
        context = cause;
    }
}

Error::Error(ErrorContextPtr context, const Error* cause) : context_(std::move(context)) {
    if (!context_) return;
    if (cause) context_->set_cause(cause->context_);
    try {
        text_ = context_->Message();
    } catch (...) {
        // Out of memory while building the text: what() says at least what failed.
    }
}

Error::Error(const Error& other)
    : std::exception(other), context_(other.context_), text_(other.text_) {}

Error& Error::operator=(const Error& other) {
    if (this == &other) return *this;
    std::exception::operator=(other);
    // Copying the string can throw, so it comes before context_, which until then still goes with
    // the old text.
    text_ = other.text_;
    context_ = other.context_;
    return *this;
}

Error::~Error() = default;

const char* Error::what() const noexcept {
    if (!context_) return kNoContextText;
    // Falls back to the stored kind when the constructor could not build the text.
    if (text_.empty()) return context_->kind() ? context_->kind() : "Error";
    return text_.c_str();
}

std::string Error::FullText() const {
    std::string text;
    text.reserve(128);
    if (!context_) return text.append(kNoContextText);
    // Builds the message anew instead of using text_, which may be empty.
    text.append(context_->Message());
    for (const ErrorContext* cause = context_->cause().get(); cause; cause = cause->cause().get()) {
        text.append("\n\t").append(cause->Message());
    }
    return text;
}

std::string Error::CodeTrace() const {
    std::ostringstream out;
    out << 'B';
    for (const ErrorContext* context = context_.get(); context; context = context->cause().get()) {
        // Numbers are decimal: subsystem 2, code 5 with a cause of subsystem 0, code 7 gives
        // "B2X5X0X7X". Without a context the result is "B".
        out << context->subsystem() << 'X' << context->code() << 'X';
    }
    return std::move(out).str();
}

void RaiseError(std::uint16_t subsystem, std::uint32_t code, const std::string& description,
                const char* file, std::int32_t line, const Error* cause) {
    throw Error(new ErrorContext("Error", subsystem, code, description, file, line), cause);
}

}  // namespace basalt
