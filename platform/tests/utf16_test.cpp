// Wide text to UTF-16 code units and back.
#include "kernel/utf16.h"

#include <gtest/gtest.h>

// U+1F600 shows how a pair is built: less 0x10000 it is 0xF600, whose upper ten bits, 0x3D, added
// to 0xD800 give 0xD83D, and whose lower ten bits, 0x200, added to 0xDC00 give 0xDE00.
TEST(Utf16, CodePointsOutsideTheBmpBecomeSurrogatePairs) {
    struct Case {
        const char* label;
        std::wstring wide;
        std::u16string units;
    };
    const Case cases[] = {
        {"empty", L"", u""},
        {"ascii", L"abc", u"abc"},
        {"cyrillic", L"\x0422\x0435\x0441\x0442", u"\u0422\u0435\u0441\u0442"},
        {"last bmp", L"\xFFFF", u"\uFFFF"},
        {"first supplementary", L"\x10000", u"\xD800\xDC00"},
        {"emoji", L"a\x1F600z", u"a\xD83D\xDE00z"},
        {"last code point", L"\x10FFFF", u"\xDBFF\xDFFF"},
    };
    for (const Case& c : cases) {
        const auto units = platform::WideToUtf16(c.wide);
        // A missing result stops the test here, before the next line dereferences it.
        ASSERT_TRUE(units.has_value()) << c.label;
        EXPECT_EQ(*units, c.units) << c.label;
        EXPECT_EQ(platform::Utf16ToWide(c.units), c.wide) << c.label;
    }
}

// Lone surrogates must survive both ways, or text read from a peer changes on the way back.
TEST(Utf16, LoneSurrogatesRoundTripAndOutOfRangeFails) {
    // The x keeps the halves apart; side by side they would form one pair.
    const std::u16string lone = u"\xD800x\xDC00";
    const std::wstring wide = platform::Utf16ToWide(lone);
    EXPECT_EQ(wide, (std::wstring{0xD800, L'x', 0xDC00}));
    EXPECT_EQ(platform::WideToUtf16(wide), lone);
    EXPECT_EQ(platform::Utf16ToWide(u"\xD83D"), std::wstring(1, 0xD83D)) << "high at end";

    // One past U+10FFFF, the last code point.
    EXPECT_FALSE(platform::WideToUtf16(std::wstring(1, static_cast<wchar_t>(0x110000))));
}
