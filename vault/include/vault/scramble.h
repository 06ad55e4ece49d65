// The stream scrambler: backup stream bodies XORed with an 8-byte key on the pipe.
#pragma once

#include <cstdint>

namespace Vault {

// The default of the key shared with the protection service, as two little-endian words.
inline constexpr std::uint32_t kStreamKeyLow = 0x5A3C96E1;
inline constexpr std::uint32_t kStreamKeyHigh = 0x0F7B2D48;

// The machine's setting of the key, which must equal the service's.
inline constexpr wchar_t kStreamKeySettingKey[] = L"SOFTWARE\\Vault";
inline constexpr wchar_t kStreamKeySettingValue[] = L"StreamKey";

struct StreamKey {
    std::uint32_t low = kStreamKeyLow;
    std::uint32_t high = kStreamKeyHigh;
};

// The key of the setting (REG_BINARY, its 8 bytes in pipe order) under HKEY_LOCAL_MACHINE;
// the default when the setting is absent or not 8 bytes of REG_BINARY.
StreamKey ReadStreamKey() noexcept;

// XORs [begin, end) in place, byte i with key byte i mod 8 (bytes 0 to 3 from the first word,
// 4 to 7 from the second, each little-endian); returns begin. Its own inverse.
unsigned char* ScrambleBuffer(unsigned char* begin, unsigned char* end, std::uint32_t low,
                              std::uint32_t high) noexcept;

inline unsigned char* ScrambleBuffer(unsigned char* begin, unsigned char* end,
                                     const StreamKey& key) noexcept {
    return ScrambleBuffer(begin, end, key.low, key.high);
}

}  // namespace Vault
