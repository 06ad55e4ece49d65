// Wide text made from a fuzz input, shared by the targets that read texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

// Mostly ASCII, one byte a character; a byte with the top bit set starts a full 32-bit
// character. The text ends at its first NUL, as the readers see it.
inline std::wstring FuzzWideText(const std::uint8_t* data, std::size_t size) {
    std::wstring text;
    for (std::size_t i = 0; i < size; ++i) {
        if ((data[i] & 0x80) == 0 || size - i < 4) {
            text.push_back(static_cast<wchar_t>(data[i] & 0x7F));
            continue;
        }
        std::uint32_t value = 0;
        std::memcpy(&value, data + i, sizeof value);
        text.push_back(static_cast<wchar_t>(value & 0x7FFFFFFF));
        i += 3;
    }
    text.resize(std::wcslen(text.c_str()));
    return text;
}
