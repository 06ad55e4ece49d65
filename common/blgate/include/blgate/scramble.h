// The stream scrambler shared by the service and the object servers: backup stream bodies
// XORed with an 8-byte key on the pipe.
#pragma once

#include "kernel/winerror.h"
#include "registry/registry.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace BLGate {

// The default of the key, as two little-endian words.
inline constexpr std::uint32_t kStreamKeyLow = 0x5A3C96E1;
inline constexpr std::uint32_t kStreamKeyHigh = 0x0F7B2D48;

// The machine's setting of the key, which both ends of a pipe must share.
inline constexpr wchar_t kStreamKeySettingKey[] = L"SOFTWARE\\Vault";
inline constexpr wchar_t kStreamKeySettingValue[] = L"StreamKey";

struct StreamKey {
    std::uint32_t low = kStreamKeyLow;
    std::uint32_t high = kStreamKeyHigh;

    // The key as it applies from byte offset phase of a body on (bytes rotated by phase mod 8).
    StreamKey AtPhase(std::uint64_t phase) const noexcept {
        unsigned char bytes[8];
        for (int k = 0; k < 4; ++k) {
            bytes[k] = static_cast<unsigned char>(low >> (8 * k));
            bytes[4 + k] = static_cast<unsigned char>(high >> (8 * k));
        }
        StreamKey key;
        key.low = key.high = 0;
        for (int k = 0; k < 4; ++k) {
            key.low |= static_cast<std::uint32_t>(bytes[(k + phase) % 8]) << (8 * k);
            key.high |= static_cast<std::uint32_t>(bytes[(k + 4 + phase) % 8]) << (8 * k);
        }
        return key;
    }
};

// XORs [begin, end) in place, byte i with key byte i mod 8 (bytes 0 to 3 from the first word,
// 4 to 7 from the second, each little-endian); returns begin. Its own inverse.
inline unsigned char* ScrambleBuffer(unsigned char* begin, unsigned char* end, std::uint32_t low,
                                     std::uint32_t high) noexcept {
    unsigned char key[8];
    for (int k = 0; k < 4; ++k) {
        key[k] = static_cast<unsigned char>(low >> (8 * k));
        key[4 + k] = static_cast<unsigned char>(high >> (8 * k));
    }
    std::uint64_t word_key;
    std::memcpy(&word_key, key, sizeof word_key);
    const std::size_t n = static_cast<std::size_t>(end - begin);
    const std::size_t whole = n - n % 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        std::uint64_t block;
        std::memcpy(&block, begin + i, sizeof block);
        block ^= word_key;
        std::memcpy(begin + i, &block, sizeof block);
    }
    for (std::size_t j = 0; whole + j < n; ++j) begin[whole + j] ^= key[j];
    return begin;
}

inline unsigned char* ScrambleBuffer(unsigned char* begin, unsigned char* end,
                                     const StreamKey& key) noexcept {
    return ScrambleBuffer(begin, end, key.low, key.high);
}

// The key of the setting (REG_BINARY, its 8 bytes in pipe order) under HKEY_LOCAL_MACHINE;
// the default when the setting is absent or not 8 bytes of REG_BINARY.
inline StreamKey ReadStreamKey() noexcept {
    unsigned char bytes[8];
    DWORD size = sizeof bytes;
    StreamKey key;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kStreamKeySettingKey, kStreamKeySettingValue,
                     RRF_RT_REG_BINARY, nullptr, bytes, &size) != ERROR_SUCCESS ||
        size != sizeof bytes) {
        return key;
    }
    key.low = key.high = 0;
    for (int k = 0; k < 4; ++k) {
        key.low |= static_cast<std::uint32_t>(bytes[k]) << (8 * k);
        key.high |= static_cast<std::uint32_t>(bytes[4 + k]) << (8 * k);
    }
    return key;
}

}  // namespace BLGate
