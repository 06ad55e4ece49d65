// The scrambler against a per-byte reference, at every length and alignment.
#include "vault/scramble.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

unsigned char KeyByte(std::size_t i) {
    const std::uint32_t word = i % 8 < 4 ? Vault::kStreamKeyLow : Vault::kStreamKeyHigh;
    return static_cast<unsigned char>(word >> (8 * (i % 4)));
}

TEST(ScrambleBuffer, MatchesThePerByteKeyAtEveryLengthAndAlignment) {
    std::vector<unsigned char> storage(64 + 8);
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t length = 0; length <= 64; ++length) {
            for (std::size_t i = 0; i < storage.size(); ++i) {
                storage[i] = static_cast<unsigned char>(i * 37 + 11);
            }
            const std::vector<unsigned char> before = storage;
            unsigned char* begin = storage.data() + offset;
            EXPECT_EQ(Vault::ScrambleBuffer(begin, begin + length), begin);
            for (std::size_t i = 0; i < storage.size(); ++i) {
                const bool inside = i >= offset && i < offset + length;
                const unsigned char expected =
                    inside ? static_cast<unsigned char>(before[i] ^ KeyByte(i - offset))
                           : before[i];
                ASSERT_EQ(storage[i], expected) << "offset " << offset << " length " << length;
            }
            Vault::ScrambleBuffer(begin, begin + length);
            ASSERT_EQ(storage, before);
        }
    }
}

TEST(ScrambleBuffer, TakesTheKeyWordsLittleEndian) {
    unsigned char bytes[11] = {};
    Vault::ScrambleBuffer(bytes, bytes + 11, 0x04030201, 0x08070605);
    const unsigned char expected[11] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3};
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 11),
              std::vector<unsigned char>(expected, expected + 11));
}

}  // namespace
