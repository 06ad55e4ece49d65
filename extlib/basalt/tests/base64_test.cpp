// Base64 encoder and strict decoder: known vectors, lenient endings, rejected text, pieces.
#include "basalt/text/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct Vector {
    const char* label;
    Bytes bytes;
    std::string text;
};

// Canonical pairs: each text is exactly what the encoder writes for its bytes.
const Vector kVectors[] = {
    {"empty", {}, ""},
    {"rfc f", BytesOf("f"), "Zg=="},
    {"rfc fo", BytesOf("fo"), "Zm8="},
    {"rfc foo", BytesOf("foo"), "Zm9v"},
    {"rfc foob", BytesOf("foob"), "Zm9vYg=="},
    {"rfc fooba", BytesOf("fooba"), "Zm9vYmE="},
    {"rfc foobar", BytesOf("foobar"), "Zm9vYmFy"},
    {"00 FF", {0x00, 0xFF}, "AP8="},
    {"abc", BytesOf("abc"), "YWJj"},
    {"single zero", {0x00}, "AA=="},
    {"plus signs", {0xFB, 0xEF, 0xBE}, "++++"},
    {"slashes", {0xFF, 0xFF, 0xFF}, "////"},
    {"zeros", {0, 0, 0, 0, 0, 0}, "AAAAAAAA"},
};

struct Lenient {
    const char* label;
    std::string text;
    Bytes bytes;
};

// Texts the decoder accepts although the encoder never writes them.
const Lenient kLenient[] = {
    {"one pad after a group", "YWJj=", BytesOf("abc")},
    {"two pads after a group", "YWJj==", BytesOf("abc")},
    {"two pads alone", "==", {}},
    {"one pad alone", "=", {}},
    {"dropped bits set, two pads", "AB==", {0x00}},
    {"dropped bits set, one pad", "AP9=", {0x00, 0xFF}},
    {"all dropped bits set", "A///", {0x03, 0xFF, 0xFF}},
};

struct Malformed {
    const char* label;
    std::string text;
};

const Malformed kMalformed[] = {
    {"missing padding", "AP8"},
    {"one pad where two are needed", "AA="},
    {"two pads where one is needed", "AP8=="},
    {"three pads", "AA==="},
    {"three pads after a group", "YWJj==="},
    {"three pads alone", "==="},
    {"character after pads", "AA==AA=="},
    {"group after a trailing pad", "YWJj=YWJj"},
    {"pad before text", "=YWJj"},
    {"pad inside a group", "YW=j"},
    {"space", "YW Jj"},
    {"trailing CR LF", "YWJj\r\n"},
    {"leading LF", "\nYWJj"},
    {"tab", "YWJj\tYWJj"},
    {"one character", "Y"},
    {"one character and pads", "Y=="},
    {"five characters", "YWJjY"},
    {"six characters", "YWJjYW"},
    {"url alphabet minus", "YW-j"},
    {"url alphabet underscore", "YW_j"},
    {"embedded NUL", std::string("YW\0j", 4)},
    {"byte 0x80", "YW\x80j"},
    {"byte 0xFF", "YWJ\xFF"},
    {"byte 0xC0 after a group", "YWJj\xC0"},
};

}  // namespace

// A wrong sextet split, alphabet entry or padding rule shows up as a wrong text or wrong bytes.
TEST(Base64, KnownVectorsEncodeAndDecode) {
    for (const Vector& v : kVectors) {
        EXPECT_EQ(basalt::Base64Encode(v.bytes), v.text) << v.label;
        Bytes out{0xAA};
        ASSERT_TRUE(basalt::Base64Decode(v.text, out)) << v.label;
        EXPECT_EQ(out, v.bytes) << v.label;
    }
}

// Every byte value and every remainder length must survive the trip; catches table and tail slips.
TEST(Base64, EveryByteValueAndLengthRoundTrips) {
    Bytes all(256);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<unsigned char>(255 - i);
    for (std::size_t length = 0; length <= all.size(); ++length) {
        const Bytes bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
        const std::string text = basalt::Base64Encode(bytes);
        EXPECT_EQ(text.size(), (length + 2) / 3 * 4) << "length " << length;
        Bytes out;
        ASSERT_TRUE(basalt::Base64Decode(text, out)) << "length " << length;
        EXPECT_EQ(out, bytes) << "length " << length;
    }
}

// A plain bit-by-bit encoding to hold the encoder's wide steps against.
std::string ReferenceEncode(const Bytes& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    unsigned bits = 0;
    int count = 0;
    for (const unsigned char b : bytes) {
        bits = (bits << 8 | b) & 0xFFFF;
        count += 8;
        while (count >= 6) text += kAlphabet[(bits >> (count -= 6)) & 63];
    }
    if (count > 0) text += kAlphabet[(bits << (6 - count)) & 63];
    while (text.size() % 4 != 0) text += '=';
    return text;
}

// Catches a slip in the encoder's six-byte steps or where they hand over to the tail: every
// length up to a few steps, at every offset of distinct bytes.
TEST(Base64, LongInputsMatchAPlainEncoding) {
    Bytes all(300);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<unsigned char>(i * 97 + 13);
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t length = 0; length <= 64; ++length) {
            const Bytes bytes(all.begin() + static_cast<std::ptrdiff_t>(offset),
                              all.begin() + static_cast<std::ptrdiff_t>(offset + length));
            EXPECT_EQ(basalt::Base64Encode(bytes), ReferenceEncode(bytes))
                << "offset " << offset << ", length " << length;
        }
    }
    EXPECT_EQ(basalt::Base64Encode(all), ReferenceEncode(all));
}

// Pads after a complete group are ignored and the dropped bits are not checked.
TEST(Base64, DecodeAcceptsLenientEndings) {
    for (const Lenient& c : kLenient) {
        Bytes out{0xAA, 0xBB};
        ASSERT_TRUE(basalt::Base64Decode(c.text, out)) << c.label;
        EXPECT_EQ(out, c.bytes) << c.label << ": out must be replaced, not appended to";
    }
}

// A reader that half-fills its target on bad text corrupts the value it was meant to keep.
TEST(Base64, DecodeRejectsMalformedTextAndLeavesOutputUnchanged) {
    const Bytes before{0x01, 0x02, 0x03};
    for (const Malformed& c : kMalformed) {
        Bytes out = before;
        EXPECT_FALSE(basalt::Base64Decode(c.text, out)) << c.label;
        EXPECT_EQ(out, before) << c.label;
        EXPECT_FALSE(basalt::Base64Decode(c.text.data(), c.text.data() + c.text.size(), out))
            << c.label << " as a range";
        EXPECT_EQ(out, before) << c.label << " as a range";
    }
}

// The range form must read exactly its characters: nothing before first, nothing from last on.
TEST(Base64, RangeDecodesOnlyItsCharacters) {
    const std::string buffer = "!!AP8=!!";
    Bytes out;
    ASSERT_TRUE(basalt::Base64Decode(buffer.data() + 2, buffer.data() + 6, out));
    EXPECT_EQ(out, (Bytes{0x00, 0xFF}));

    const Bytes before = out;
    EXPECT_FALSE(basalt::Base64Decode(buffer.data() + 2, buffer.data() + 5, out)) << "AP8";
    EXPECT_EQ(out, before);

    ASSERT_TRUE(basalt::Base64Decode(buffer.data() + 2, buffer.data() + 2, out)) << "empty range";
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(basalt::Base64Decode(nullptr, nullptr, out)) << "null range";
}

// Bytes fed in pieces must give the same text as one call, whatever the split.
TEST(Base64Encoder, PiecesGiveTheSameTextAsOneCall) {
    Bytes bytes(11);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 37);
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        const Bytes input(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        const std::string expected = basalt::Base64Encode(input);
        for (std::size_t a = 0; a <= length; ++a) {
            for (std::size_t b = a; b <= length; ++b) {
                basalt::Base64Encoder encoder;
                encoder.Feed(input.data(), a, false);
                encoder.Feed(input.data() + a, b - a, false);
                encoder.Feed(input.data() + b, length - b, true);
                EXPECT_EQ(encoder.TakeText(), expected)
                    << "length " << length << " split " << a << "," << b;
                EXPECT_TRUE(encoder.Text().empty());
            }
        }
    }
}

// Text fed in pieces must decode (or fail) exactly as one call, whatever the split.
TEST(Base64Decoder, PiecesGiveTheSameResultAsOneCall) {
    std::vector<std::string> texts;
    for (const Vector& v : kVectors) texts.push_back(v.text);
    for (const Lenient& c : kLenient) texts.push_back(c.text);
    for (const Malformed& c : kMalformed) texts.push_back(c.text);
    for (const std::string& text : texts) {
        Bytes expected;
        const bool ok = basalt::Base64Decode(text, expected);
        const char* const data = text.data();
        for (std::size_t a = 0; a <= text.size(); ++a) {
            for (std::size_t b = a; b <= text.size(); ++b) {
                basalt::Base64Decoder decoder;
                const bool first = decoder.Feed(data, data + a, false);
                const bool second = decoder.Feed(data + a, data + b, false);
                const bool last = decoder.Feed(data + b, data + text.size(), true);
                ASSERT_EQ(last, ok) << "'" << text << "' split " << a << "," << b;
                if (!ok) continue;
                EXPECT_TRUE(first && second) << "'" << text << "' split " << a << "," << b;
                EXPECT_EQ(decoder.TakeBytes(), expected) << "'" << text << "' split " << a;
            }
        }
    }
}

// A decoder that forgets an earlier failure would accept the rest of a broken text.
TEST(Base64Decoder, FailureIsStickyUntilReset) {
    const std::string bad = "YW J";
    const std::string good = "YWJj";
    basalt::Base64Decoder decoder;
    ASSERT_TRUE(decoder.Feed(good.data(), good.data() + good.size(), false));
    EXPECT_FALSE(decoder.Feed(bad.data(), bad.data() + bad.size(), false));
    EXPECT_TRUE(decoder.Bytes().empty()) << "a failure drops the bytes";
    EXPECT_FALSE(decoder.Feed(good.data(), good.data() + good.size(), true));
    EXPECT_TRUE(decoder.Bytes().empty());

    decoder.Reset();
    ASSERT_TRUE(decoder.Feed(good.data(), good.data() + good.size(), true));
    EXPECT_EQ(decoder.Bytes(), BytesOf("abc"));
}

// A pad count kept after a finished text would make the next text fail ("character after pad").
TEST(Base64Decoder, FinishedTextClearsPaddingForTheNext) {
    const std::string texts[] = {"YWJj=", "AA==", "AP8=", "YWJj"};
    basalt::Base64Decoder decoder;
    for (const std::string& text : texts) {
        ASSERT_TRUE(decoder.Feed(text.data(), text.data() + text.size(), true)) << text;
    }
    EXPECT_EQ(decoder.Bytes(), (Bytes{'a', 'b', 'c', 0x00, 0x00, 0xFF, 'a', 'b', 'c'}));
}
