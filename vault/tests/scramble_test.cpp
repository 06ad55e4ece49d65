// The scrambler against a per-byte reference, at every length and alignment.
#include "vault/scramble.h"

#include "kernel/winerror.h"
#include "registry/registry.h"
#include "testing/temporary_registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

// The reference key, worked out one byte at a time: positions repeat every 8 bytes, 0 to 3 come
// from the low word and 4 to 7 from the high one, lowest byte first. For i = 13, 13 % 8 = 5 picks
// the high word and 13 % 4 = 1 shifts it right by 8, giving its second lowest byte.
unsigned char KeyByte(std::size_t i) {
    const std::uint32_t word = i % 8 < 4 ? Vault::kStreamKeyLow : Vault::kStreamKeyHigh;
    return static_cast<unsigned char>(word >> (8 * (i % 4)));
}

TEST(ScrambleBuffer, MatchesThePerByteKeyAtEveryLengthAndAlignment) {
    // The furthest range starts at 7 and ends before 71, so at least one byte always lies behind
    // it to show an overrun.
    std::vector<unsigned char> storage(64 + 8);
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t length = 0; length <= 64; ++length) {
            for (std::size_t i = 0; i < storage.size(); ++i) {
                // Refilled for each case, so that a failure in one length cannot carry into the
                // next.
                storage[i] = static_cast<unsigned char>(i * 37 + 11);
            }
            const std::vector<unsigned char> before = storage;
            unsigned char* begin = storage.data() + offset;
            // The call returns the start of the range, for an empty range too.
            EXPECT_EQ(Vault::ScrambleBuffer(begin, begin + length, Vault::StreamKey{}), begin);
            for (std::size_t i = 0; i < storage.size(); ++i) {
                // Bytes on either side of the range must keep their old value.
                const bool inside = i >= offset && i < offset + length;
                const unsigned char expected =
                    inside ? static_cast<unsigned char>(before[i] ^ KeyByte(i - offset))
                           : before[i];
                ASSERT_EQ(storage[i], expected) << "offset " << offset << " length " << length;
            }
            // XOR with the same key twice cancels out, so a second call must restore the whole
            // buffer.
            Vault::ScrambleBuffer(begin, begin + length, Vault::StreamKey{});
            ASSERT_EQ(storage, before);
        }
    }
}

TEST(ScrambleBuffer, TakesTheKeyWordsLittleEndian) {
    unsigned char bytes[11] = {};
    // Zero bytes XORed with the key show the key itself. Eleven bytes pass the end of the 8-byte
    // cycle, so the last three start over with the low word.
    Vault::ScrambleBuffer(bytes, bytes + 11, 0x04030201, 0x08070605);
    const unsigned char expected[11] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3};
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 11),
              std::vector<unsigned char>(expected, expected + 11));
}

using StreamKeySetting = platform::testing::TemporaryRegistryTest;

// The setting replaces the key only as 8 bytes of REG_BINARY.
TEST_F(StreamKeySetting, ReplacesTheDefaultOnlyWhenWellFormed) {
    const Vault::StreamKey fallback;
    auto words = [](const Vault::StreamKey& key) { return std::pair(key.low, key.high); };
    // Read before the loop writes a setting, so the default must come back.
    EXPECT_EQ(words(Vault::ReadStreamKey()), words(fallback));

    struct Case {
        const char* what;
        DWORD type;
        std::vector<unsigned char> bytes;
        std::pair<std::uint32_t, std::uint32_t> expected;
    };
    const Case cases[] = {
        {"eight binary bytes", REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8}, {0x04030201, 0x08070605}},
        {"four binary bytes", REG_BINARY, {1, 2, 3, 4}, words(fallback)},
        {"nine binary bytes", REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8, 9}, words(fallback)},
        {"a QWORD", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}, words(fallback)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HKEY key = nullptr;
        // Later rounds open the key made by the first and overwrite its value. As the first case
        // is the well-formed one, the others also show that a malformed value brings back the
        // default and not the key read before it.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, Vault::kStreamKeySettingKey, 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, Vault::kStreamKeySettingValue, 0, c.type, c.bytes.data(),
                                 static_cast<DWORD>(c.bytes.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_EQ(words(Vault::ReadStreamKey()), c.expected);
    }
}

}  // namespace
