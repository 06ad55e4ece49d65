/*
 * Defines the exception that carries a Windows error code with the source name and line it was
 * raised for, and a helper that throws it.
 */
#include "tool/system/win32exception.h"

#include <string>

namespace error {
namespace {

std::string Message(DWORD code, const char* file, std::int32_t line) {
    // A null file is printed as empty text, and the code appears as an unsigned decimal.
    return std::string("winapi error occured at source ") + (file ? file : "") + "(" +
           std::to_string(line) + "): error code " + std::to_string(code);
}

}  // namespace

win32exception::win32exception(DWORD code, const char* file, std::int32_t line)
    : std::runtime_error(Message(code, file, line)), code_(code), line_(line), file_(file) {}

void ThrowWin32Error(DWORD code, const char* file, std::int32_t line) {
    throw win32exception(code, file, line);
}

}  // namespace error
