// The stream scrambler: backup stream bodies XORed with an 8-byte key on the pipe.
#pragma once

#include <cstdint>

namespace Vault {

// The key shared with the protection service, as two little-endian words.
inline constexpr std::uint32_t kStreamKeyLow = 0x5A3C96E1;
inline constexpr std::uint32_t kStreamKeyHigh = 0x0F7B2D48;

// XORs [begin, end) in place, byte i with key byte i mod 8 (bytes 0 to 3 from the first word,
// 4 to 7 from the second, each little-endian); returns begin. Its own inverse.
unsigned char* ScrambleBuffer(unsigned char* begin, unsigned char* end, std::uint32_t low,
                              std::uint32_t high) noexcept;

// With the shared key.
inline unsigned char* ScrambleBuffer(unsigned char* begin, unsigned char* end) noexcept {
    return ScrambleBuffer(begin, end, kStreamKeyLow, kStreamKeyHigh);
}

}  // namespace Vault
