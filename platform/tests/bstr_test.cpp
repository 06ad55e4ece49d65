// BSTR allocation, lengths, byte strings and the allocation failure hook.
#include "com/bstr.h"

#include "testing/fault_injection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
std::wstring Text(BSTR text) { return {text, SysStringLen(text)}; }
}  // namespace

// A null BSTR must read as the empty string everywhere, or callers crash on peers' nulls.
TEST(Bstr, NullReadsAsEmptyAndEmptyIsNotNull) {
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);

    BSTR empty = SysAllocString(L"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], L'\0');
    SysFreeString(empty);
}

// The prefix must hold the byte count just before the characters, with a NUL after them.
TEST(Bstr, PrefixHoldsByteCountAndTextIsTerminated) {
    BSTR text = SysAllocString(L"Тест");
    ASSERT_NE(text, nullptr);
    UINT prefix = 0;
    std::memcpy(&prefix, reinterpret_cast<const char*>(text) - 4, 4);
    EXPECT_EQ(prefix, 4 * sizeof(wchar_t));
    EXPECT_EQ(SysStringLen(text), 4u);
    EXPECT_EQ(SysStringByteLen(text), 4 * sizeof(wchar_t));
    EXPECT_EQ(text[4], L'\0');
    EXPECT_EQ(Text(text), L"Тест");
    SysFreeString(text);
}

// Embedded NULs count in the length; a copy by length must keep everything after them.
TEST(Bstr, EmbeddedNulsAndNullSourceByLength) {
    const wchar_t source[] = {L'a', L'\0', L'b'};
    BSTR text = SysAllocStringLen(source, 3);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Text(text), std::wstring(source, 3));
    EXPECT_EQ(text[3], L'\0');
    SysFreeString(text);

    BSTR zeros = SysAllocStringLen(nullptr, 5);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(Text(zeros), std::wstring(5, L'\0'));
    EXPECT_EQ(zeros[5], L'\0');
    SysFreeString(zeros);
}

// Byte strings keep an odd byte count and end in zero bytes whatever the count.
TEST(Bstr, ByteLengthNeedNotBeWholeCharacters) {
    struct Case {
        const char* label;
        const char* bytes;
        UINT length;
    };
    const Case cases[] = {
        {"none", "", 0},
        {"one", "x", 1},
        {"five", "abcde", 5},
        {"eight", "abcdefgh", 8},
        {"null source", nullptr, 3},
    };
    for (const Case& c : cases) {
        BSTR text = SysAllocStringByteLen(c.bytes, c.length);
        ASSERT_NE(text, nullptr) << c.label;
        EXPECT_EQ(SysStringByteLen(text), c.length) << c.label;
        EXPECT_EQ(SysStringLen(text), c.length / sizeof(wchar_t)) << c.label;
        const auto* raw = reinterpret_cast<const char*>(text);
        const std::string expected =
            c.bytes ? std::string(c.bytes, c.length) : std::string(c.length, '\0');
        EXPECT_EQ(std::string(raw, c.length), expected) << c.label;
        for (std::size_t i = c.length; i < c.length + sizeof(wchar_t); ++i)
            EXPECT_EQ(raw[i], '\0') << c.label << " byte " << i;
        EXPECT_EQ(text[(c.length + sizeof(wchar_t) - 1) / sizeof(wchar_t)], L'\0') << c.label;
        SysFreeString(text);
    }
}

// A length whose byte count exceeds the 32-bit prefix must fail, not wrap to a short string.
TEST(Bstr, LengthBeyondPrefixFails) {
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x40000000u), nullptr);
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
}

// Reallocating from the string's own characters must copy before freeing the old one.
TEST(Bstr, ReAllocFromOwnTextAndFailureKeepsTarget) {
    BSTR text = SysAllocString(L"hello world");
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(SysReAllocString(&text, text + 6), TRUE);
    EXPECT_EQ(Text(text), L"world");
    ASSERT_EQ(SysReAllocStringLen(&text, text, 3), TRUE);
    EXPECT_EQ(Text(text), L"wor");

    platform::testing::FailNextBstrAllocation();
    BSTR const before = text;
    EXPECT_EQ(SysReAllocString(&text, L"other"), FALSE);
    EXPECT_EQ(text, before);
    EXPECT_EQ(Text(text), L"wor");
    EXPECT_EQ(SysReAllocString(nullptr, L"x"), FALSE);
    SysFreeString(text);
}

// The hook must fail exactly the armed call, after the skipped ones, and then stop.
TEST(Bstr, FailHookFailsOnlyTheArmedAllocation) {
    platform::testing::FailNextBstrAllocation(2);
    BSTR first = SysAllocString(L"1");
    BSTR second = SysAllocString(L"2");
    BSTR third = SysAllocString(L"3");
    BSTR fourth = SysAllocString(L"4");
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(fourth, nullptr);
    for (BSTR text : {first, second, fourth}) SysFreeString(text);

    platform::testing::FailNextBstrAllocation();
    platform::testing::CancelBstrFailure();
    BSTR kept = SysAllocString(L"kept");
    EXPECT_NE(kept, nullptr);
    SysFreeString(kept);
}
