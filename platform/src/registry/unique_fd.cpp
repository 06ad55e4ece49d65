// Text conversions through the code page layer, for names and paths that come from the system.
#include "unique_fd.h"

#include "kernel/codepage.h"

namespace platform::registry {

// Converts between UTF-8 and wide text, strictly: input that is not valid gives nullopt, not
// replacement characters. Each direction calls the converter twice, first without a buffer to
// learn the size, then to fill a string of that size.
std::optional<std::wstring> WideFromUtf8(std::string_view bytes) {
    if (bytes.empty()) return std::wstring();
    const int length = static_cast<int>(bytes.size());
    const int size =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data(), size);
    return wide;
}

std::optional<std::string> Utf8FromWide(std::wstring_view text) {
    // Handled apart because the converter also returns 0 for a zero length, which the size test
    // below would take for a failure.
    if (text.empty()) return std::string();
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length,
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

}  // namespace platform::registry
