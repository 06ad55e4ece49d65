// Wide text to the process's ANSI code page through the platform's WideCharToMultiByte.
#include "basalt/text/strconv.h"

#include <vector>

#include "basalt/util/error.h"
#include "kernel/codepage.h"

namespace basalt::text {
namespace {

constexpr const char* kStrconvFile = "extlib/basalt/include/basalt/serialization/../text/strconv";
constexpr int kWideToAnsiFailedLine = 59;

[[noreturn]] void RaiseConversionFailed() {
    RaiseError(0, 0, "conv_to_char called WideCharToMultiByte() and failed.", kStrconvFile,
               kWideToAnsiFailedLine);
}

}  // namespace

std::string conv_to_char(const wchar_t* text) {
    if (!text) RaiseConversionFailed();
    // Both sizes count the terminating NUL.
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size == 0) RaiseConversionFailed();
    std::vector<char> bytes(static_cast<std::size_t>(size) + 1, '\0');
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, bytes.data(), size, nullptr, nullptr) == 0) {
        RaiseConversionFailed();
    }
    return std::string(bytes.data());
}

}  // namespace basalt::text
