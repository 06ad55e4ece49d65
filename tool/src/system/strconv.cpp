#include "tool/system/strconv.h"

#include "kernel/text_conversion.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace winapi {

std::string conv_to_char(const std::wstring& text) {
    // Strict, as wcstombs is: a character the code page lacks fails the text instead of
    // becoming '?', so a path or a pipe name never changes silently.
    std::optional<std::string> converted = platform::WideToAnsi(text);
    if (!converted) throw std::runtime_error("conv_to_char called wcstombs() and failed.");
    return std::move(*converted);
}

}  // namespace winapi
