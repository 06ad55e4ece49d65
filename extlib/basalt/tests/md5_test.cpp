// MD5 digests of the RFC 1321 test texts.
#include "basalt/util/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Hex(const basalt::Md5Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : digest) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
    }
    return text;
}

}  // namespace

// Trusted executables are identified by this digest: a wrong one breaks every stored rule.
TEST(ComputeMd5, Rfc1321TestTexts) {
    struct Case {
        std::string text;
        const char* md5;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(basalt::ComputeMd5(c.text.data(), c.text.size())), c.md5) << c.text;
    }
    EXPECT_EQ(Hex(basalt::ComputeMd5(nullptr, 0)), "d41d8cd98f00b204e9800998ecf8427e");
}

// Pieces split across block boundaries must give the digest of the joined bytes, and a hasher
// must start afresh after Finish.
TEST(Md5Hasher, PiecesGiveDigestOfJoinedBytes) {
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    basalt::Md5Hasher hasher;
    std::size_t offset = 0;
    for (std::size_t piece : {1u, 0u, 54u, 7u}) {
        hasher.Update(text.data() + offset, piece);
        offset += piece;
    }
    EXPECT_EQ(Hex(hasher.Finish()), "d174ab98d277d9f5a5611c2c9f419d9f");
    hasher.Update("abc", 3);
    EXPECT_EQ(Hex(hasher.Finish()), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Hex(hasher.Finish()), "d41d8cd98f00b204e9800998ecf8427e");
}
