// _com_error, the exception that carries a failed HRESULT out of model code, and
// _com_issue_error, which throws it.
#pragma once

#include "kernel/types.h"
#include "kernel/winerror.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Where in the source something was made; current() as a default argument names the caller.
// (std::source_location is not available to every compiler the project uses.)
struct SourceLocation {
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            std::uint_least32_t line = __builtin_LINE()) noexcept {
        return {file, line};
    }
    const char* file;
    std::uint_least32_t line;
};

}  // namespace platform

// Note: not derived from std::exception, so a handler for std::exception does not take it.
class _com_error {
public:
    // An error for hr with an optional description, made where the caller stands.
    explicit _com_error(HRESULT hr, std::wstring_view description = {},
                        platform::SourceLocation where = platform::SourceLocation::current());

    HRESULT Error() const noexcept { return hr_; }
    // The code of an interface error (0x80040200 to 0x8004FFFF) less 0x80040200; 0 otherwise.
    WORD WCode() const noexcept { return HRESULTToWCode(hr_); }
    // The description given when the error was made; empty without one.
    const std::wstring& Description() const noexcept { return description_; }
    // The system's text for the HRESULT without a final line break; "IDispatch error #n" for
    // an interface error without one, "Unknown error 0x...." for anything else.
    const wchar_t* ErrorMessage() const noexcept { return message_.c_str(); }
    // Source file and line where the error was made.
    const char* File() const noexcept { return file_; }
    std::uint_least32_t Line() const noexcept { return line_; }

    static HRESULT WCodeToHRESULT(WORD code) noexcept;
    static WORD HRESULTToWCode(HRESULT hr) noexcept;

private:
    HRESULT hr_;
    std::wstring description_;
    std::wstring message_;
    const char* file_;
    std::uint_least32_t line_;
};

// Throws _com_error(hr) made at the caller's location.
[[noreturn]] void _com_issue_error(
    HRESULT hr, platform::SourceLocation where = platform::SourceLocation::current());
