// Byte vectors written as hexadecimal text in tests ("00 00 FF 00").
#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace basalt::testing {

// The bytes of pairs of hexadecimal digits; spaces are skipped.
inline std::vector<char> Hex(std::string_view text) {
    std::vector<char> bytes;
    int high = -1;
    for (const char c : text) {
        if (c == ' ') continue;
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        if (high < 0) {
            high = digit;
            continue;
        }
        bytes.push_back(static_cast<char>(high * 16 + digit));
        high = -1;
    }
    return bytes;
}

// The bytes as spaced upper-case hexadecimal, for readable failure messages.
inline std::string ToHex(const std::vector<char>& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const char b : bytes) {
        if (!text.empty()) text += ' ';
        text += kDigits[(static_cast<unsigned char>(b) >> 4) & 0xF];
        text += kDigits[static_cast<unsigned char>(b) & 0xF];
    }
    return text;
}

inline std::vector<char> Concat(std::initializer_list<std::vector<char>> parts) {
    std::vector<char> bytes;
    for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

}  // namespace basalt::testing
