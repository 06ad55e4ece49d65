// The exception of a failed Win32 call: its error code and the source place that raised it.
#pragma once

#include "kernel/types.h"

#include <cstdint>
#include <stdexcept>

namespace error {

// Message: "winapi error occured at source <file>(<line>): error code <code>", the code in
// unsigned decimal.
class win32exception : public std::runtime_error {
public:
    // file must be a static text (a string literal): it is kept, not copied.
    win32exception(DWORD code, const char* file, std::int32_t line);

    DWORD code() const { return code_; }
    std::int32_t line() const { return line_; }
    const char* file() const { return file_; }

private:
    DWORD code_;
    std::int32_t line_;
    const char* file_;
};

// Throws win32exception(code, file, line); never returns.
[[noreturn]] void ThrowWin32Error(DWORD code, const char* file, std::int32_t line);

}  // namespace error
