/*
 * XORs a buffer in place with a repeating eight-byte key and loads such a key from a registry
 * value. Both directions use one layout: bytes 0 to 3 form the low word and 4 to 7 the high, least
 * significant first, so a stored key is applied in its stored byte order. A second pass with the
 * same key restores the data.
 */
#include "vault/scramble.h"

#include "kernel/winerror.h"
#include "registry/registry.h"

#include <cstddef>
#include <cstring>

namespace Vault {

unsigned char* ScrambleBuffer(unsigned char* begin, unsigned char* end, std::uint32_t low,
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
    // The tail starts again at key byte 0 because whole is a multiple of 8: 11 bytes take one
    // block, then key[0] to key[2].
    for (std::size_t j = 0; whole + j < n; ++j) begin[whole + j] ^= key[j];
    return begin;
}

StreamKey ReadStreamKey() noexcept {
    unsigned char bytes[8];
    DWORD size = sizeof bytes;
    StreamKey key;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kStreamKeySettingKey, kStreamKeySettingValue,
                     RRF_RT_REG_BINARY, nullptr, bytes, &size) != ERROR_SUCCESS ||
        size != sizeof bytes) {
        // A missing value, another type or a length other than 8 leaves the key as StreamKey's
        // default construction made it.
        return key;
    }
    key.low = key.high = 0;
    for (int k = 0; k < 4; ++k) {
        key.low |= static_cast<std::uint32_t>(bytes[k]) << (8 * k);
        key.high |= static_cast<std::uint32_t>(bytes[4 + k]) << (8 * k);
    }
    return key;
}

}  // namespace Vault
