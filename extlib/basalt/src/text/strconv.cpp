// Wide text to the process's ANSI code page through the platform's WideCharToMultiByte.
#include "basalt/text/strconv.h"

#include "basalt/util/error.h"

#include "kernel/codepage.h"

#include <vector>

namespace basalt::text {
namespace {

// Converts NUL-terminated strings between wide text and the ANSI code page, in both directions.
// Each function asks for the size, converts in a second call, and raises a basalt error for a null
// pointer or a zero result. Characters missing from the code page become a substitute in
// conv_to_char and raise no error.
constexpr const char* kStrconvFile = "extlib/basalt/include/basalt/serialization/../text/strconv";
// Fixed numbers reported as the error's line, so moving code in this file does not change the
// error texts.
constexpr int kWideToAnsiFailedLine = 59;
constexpr int kAnsiToWideFailedLine = 79;

[[noreturn]] void RaiseConversionFailed() {
    RaiseError(0, 0, "conv_to_char called WideCharToMultiByte() and failed.", kStrconvFile,
               kWideToAnsiFailedLine);
}

[[noreturn]] void RaiseToWideFailed() {
    RaiseError(0, 0, "conv_to_char called MultiByteToWideChar() and failed.", kStrconvFile,
               kAnsiToWideFailedLine);
}

}  // namespace

std::string conv_to_char(const wchar_t* text) {
    if (!text) RaiseConversionFailed();
    // Both sizes count the terminating NUL.
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // Even an empty string has size 1 for its NUL, so zero can only mean failure.
    if (size == 0) RaiseConversionFailed();
    std::vector<char> bytes(static_cast<std::size_t>(size) + 1, '\0');
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, bytes.data(), size, nullptr, nullptr) == 0) {
        RaiseConversionFailed();
    }
    // Reads up to the first NUL, which leaves out the terminator and the spare byte.
    return std::string(bytes.data());
}

std::wstring conv_to_wchar(const char* text) {
    if (!text) RaiseToWideFailed();
    // The size, then the text; both counts include the terminating NUL.
    const int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (size == 0) RaiseToWideFailed();
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), size) == 0) RaiseToWideFailed();
    // Drops the counted NUL: "ab" has size 3 and ends with length 2.
    out.resize(static_cast<std::size_t>(size) - 1);
    return out;
}

}  // namespace basalt::text
