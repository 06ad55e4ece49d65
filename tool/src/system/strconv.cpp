#include "tool/system/strconv.h"

#include "kernel/codepage.h"

#include <climits>
#include <stdexcept>

namespace winapi {
namespace {

[[noreturn]] void ThrowConversionFailed() {
    throw std::runtime_error("conv_to_char called wcstombs() and failed.");
}

}  // namespace

std::string conv_to_char(const std::wstring& text) {
    if (text.empty()) return {};
    if (text.size() > INT_MAX) ThrowConversionFailed();
    const int length = static_cast<int>(text.size());
    // The size, then the text.
    const int size =
        WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size == 0) ThrowConversionFailed();
    std::string out(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, text.data(), length, out.data(), size, nullptr, nullptr) ==
        0) {
        ThrowConversionFailed();
    }
    return out;
}

}  // namespace winapi
