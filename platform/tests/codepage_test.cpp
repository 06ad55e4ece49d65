// Code page conversions: MultiByteToWideChar, WideCharToMultiByte, the ANSI / OEM settings and
// the strict helpers.
#include "kernel/codepage.h"

#include "kernel/last_error.h"
#include "kernel/text_conversion.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Tests conversion between wide text and code pages at three levels: the Windows calls with their
// flags, errors and size rules, the process-wide ANSI and OEM settings, and the strict helpers
// that return an empty optional where the calls would substitute a character. The table tests send
// their rows through ToWide and ToBytes, which query the size, convert and pack text or error into
// a Converted; the size and argument tests call the functions directly. A wchar_t holds a whole
// code point here. Cases using CP_ACP or CP_OEMCP expect 1251 and 866, so the test that changes
// the settings uses a fixture that restores them.
const std::wstring kPrivet = L"\x041F\x0440\x0438\x0432\x0435\x0442";  // "Привет"

// What a conversion gave: the text, or the last error when it failed.
template <class Text>
struct Converted {
    // Stays empty when the conversion fails, so a failed result is recognised by its error.
    Text text;
    DWORD error = ERROR_SUCCESS;
    // BOOL is an integer type, so -1 differs from both TRUE and FALSE and survives if the call
    // does not write the flag.
    BOOL used_default = -1;  // untouched marker
};

// Runs the size query and then the conversion into a buffer of exactly that size; both must
// agree.
Converted<std::wstring> ToWide(UINT code_page, DWORD flags, const std::string& bytes) {
    Converted<std::wstring> result;
    // An explicit length lets embedded NULs through and keeps a terminator out of the count. A
    // length of 0 is refused by the call, so the input must not be empty.
    const int length = static_cast<int>(bytes.size());
    // Clearing the last error first means that a code read after a failure comes from this call
    // and not from an earlier one.
    SetLastError(ERROR_SUCCESS);
    const int needed = MultiByteToWideChar(code_page, flags, bytes.data(), length, nullptr, 0);
    // Zero is the failure return, even for a size query.
    if (needed == 0) {
        result.error = GetLastError();
        return result;
    }
    std::wstring text(static_cast<std::size_t>(needed), L'\0');
    const int written =
        MultiByteToWideChar(code_page, flags, bytes.data(), length, text.data(), needed);
    EXPECT_EQ(written, needed) << "size query and conversion disagree";
    result.text = text;
    return result;
}

// Counterpart of ToWide. The flag pointer is passed on request only, because UTF-8 refuses a
// non-null one and the call would fail for that reason alone.
Converted<std::string> ToBytes(UINT code_page, DWORD flags, const std::wstring& text,
                               const char* default_char = nullptr, bool want_used = false) {
    Converted<std::string> result;
    const int length = static_cast<int>(text.size());
    // The same pointer goes to the size query and to the conversion, so the flag seen by the
    // caller is the one left by the second call.
    BOOL* used = want_used ? &result.used_default : nullptr;
    SetLastError(ERROR_SUCCESS);
    const int needed =
        WideCharToMultiByte(code_page, flags, text.data(), length, nullptr, 0, default_char, used);
    if (needed == 0) {
        result.error = GetLastError();
        return result;
    }
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    const int written = WideCharToMultiByte(code_page, flags, text.data(), length, bytes.data(),
                                            needed, default_char, used);
    EXPECT_EQ(written, needed) << "size query and conversion disagree";
    result.text = bytes;
    return result;
}

// Restores the process code pages after a test that changes them.
class CodePageSettings : public ::testing::Test {
protected:
    void TearDown() override {
        // TearDown also runs after a failed assertion in the test body, so a test that stops
        // halfway does not leave its code page to later tests.
        EXPECT_TRUE(platform::SetAnsiCodePage(saved_ansi_));
        EXPECT_TRUE(platform::SetOemCodePage(saved_oem_));
    }

private:
    // These initialisers run when the fixture is constructed, before the test body can change a
    // setting.
    UINT saved_ansi_ = GetACP();
    UINT saved_oem_ = GetOEMCP();
};

}  // namespace

// Each code page must decode with its own table, and invalid input must follow the flag.
TEST(MultiByteToWideChar, DecodesEachCodePage) {
    struct Case {
        const char* label;
        UINT code_page;
        DWORD flags;
        std::string bytes;
        std::wstring wide;  // expected when error is ERROR_SUCCESS
        DWORD error;
    };
    // A std::wstring rather than a literal, so that the rows can join it to other text with +.
    const std::wstring fffd(1, L'\xFFFD');
    // In malformed UTF-8, a sequence cut short gives one U+FFFD, while a byte that cannot continue
    // what came before gives its own. F0 9F 98 before "z" is a good start that breaks off: one. In
    // E0 9F BF, 9F may not follow E0, so E0 stands alone and 9F and BF are stray continuations:
    // three. With MB_ERR_INVALID_CHARS, invalid input fails the whole call instead.
    const Case cases[] = {
        {"utf8 ascii", CP_UTF8, 0, "abc", L"abc", ERROR_SUCCESS},
        {"utf8 cyrillic", CP_UTF8, 0, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", kPrivet,
         ERROR_SUCCESS},
        {"utf8 emoji is one wchar_t", CP_UTF8, 0, "a\xF0\x9F\x98\x80z", L"a\x1F600z",
         ERROR_SUCCESS},
        {"utf8 last code point", CP_UTF8, 0, "\xF4\x8F\xBF\xBF", L"\x10FFFF", ERROR_SUCCESS},
        {"utf8 byte-order mark kept", CP_UTF8, 0, "\xEF\xBB\xBFx", L"\xFEFFx", ERROR_SUCCESS},
        {"utf8 embedded nul", CP_UTF8, 0, std::string("a\0b", 3), std::wstring(L"a\0b", 3),
         ERROR_SUCCESS},
        {"utf8 overlong nul", CP_UTF8, 0, "a\xC0\x80z", L"a" + fffd + fffd + L"z", ERROR_SUCCESS},
        {"utf8 overlong three bytes", CP_UTF8, 0, "\xE0\x9F\xBF", fffd + fffd + fffd,
         ERROR_SUCCESS},
        {"utf8 encoded surrogate", CP_UTF8, 0, "\xED\xA0\x80", fffd + fffd + fffd, ERROR_SUCCESS},
        {"utf8 above U+10FFFF", CP_UTF8, 0, "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd,
         ERROR_SUCCESS},
        {"utf8 five-byte form", CP_UTF8, 0, "\xF8\x88\x80\x80\x80", std::wstring(5, L'\xFFFD'),
         ERROR_SUCCESS},
        {"utf8 truncated at end is one FFFD", CP_UTF8, 0, "a\xE2\x82", L"a" + fffd, ERROR_SUCCESS},
        {"utf8 truncated before ascii", CP_UTF8, 0, "\xF0\x9F\x98z", fffd + L"z", ERROR_SUCCESS},
        {"utf8 lone continuation", CP_UTF8, 0, "\x80\xBF", fffd + fffd, ERROR_SUCCESS},
        {"utf8 bytes never used", CP_UTF8, 0, "\xFE\xFF\xF5", fffd + fffd + fffd, ERROR_SUCCESS},
        {"utf8 strict overlong", CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC0\x80", L"",
         ERROR_NO_UNICODE_TRANSLATION},
        {"utf8 strict truncated", CP_UTF8, MB_ERR_INVALID_CHARS, "a\xE2\x82", L"",
         ERROR_NO_UNICODE_TRANSLATION},
        {"utf8 strict valid", CP_UTF8, MB_ERR_INVALID_CHARS, "\xE2\x82\xAC", L"\x20AC",
         ERROR_SUCCESS},
        {"1251", 1251, 0, "\xCF\xF0\xE8\xE2\xE5\xF2", kPrivet, ERROR_SUCCESS},
        {"1251 yo and numero", 1251, MB_PRECOMPOSED, "\xA8\xB9", L"\x0401\x2116", ERROR_SUCCESS},
        {"1251 undefined byte", 1251, 0, "a\x98", L"a" + fffd, ERROR_SUCCESS},
        {"1251 strict undefined byte", 1251, MB_ERR_INVALID_CHARS, "a\x98", L"",
         ERROR_NO_UNICODE_TRANSLATION},
        {"1252 euro", 1252, 0, "\x80\xE9", L"\x20AC\xE9", ERROR_SUCCESS},
        {"1253 undefined byte", 1253, 0, "\xAA", fffd, ERROR_SUCCESS},
        {"866", 866, 0, "\x8F\xE0\xA8\xA2\xA5\xE2", kPrivet, ERROR_SUCCESS},
        {"866 upper half", 866, MB_ERR_INVALID_CHARS, "\xF0\xFC\xFF", L"\x0401\x2116\x00A0",
         ERROR_SUCCESS},
        {"koi8-r", 20866, 0, "\xF0", L"\x041F", ERROR_SUCCESS},
        {"us-ascii high byte", 20127, 0, "a\x80", L"a" + fffd, ERROR_SUCCESS},
        {"us-ascii strict high byte", 20127, MB_ERR_INVALID_CHARS, "\xFF", L"",
         ERROR_NO_UNICODE_TRANSLATION},
        {"acp is 1251", CP_ACP, 0, "\xCF\xF0\xE8\xE2\xE5\xF2", kPrivet, ERROR_SUCCESS},
        {"oemcp is 866", CP_OEMCP, 0, "\x8F\xE0\xA8\xA2\xA5\xE2", kPrivet, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        const Converted<std::wstring> got = ToWide(c.code_page, c.flags, c.bytes);
        EXPECT_EQ(got.error, c.error) << c.label;
        // A failing row is compared by its error code alone, since ToWide returns no text then.
        if (c.error == ERROR_SUCCESS) {
            EXPECT_EQ(got.text, c.wide) << c.label;
        }
    }
}

// Unmappable characters must be replaced and reported, never mapped to a look-alike.
TEST(WideCharToMultiByte, EncodesEachCodePage) {
    struct Case {
        const char* label;
        UINT code_page;
        DWORD flags;
        std::wstring wide;
        std::string bytes;  // expected when error is ERROR_SUCCESS
        BOOL used_default;  // expected *lpUsedDefaultChar, single-byte pages only
        DWORD error;
    };
    // Three units that are not valid characters: a lone surrogate, a value just past U+10FFFF, and
    // a negative value, which a check against the upper limit alone would let through where
    // wchar_t is signed.
    const std::wstring lone_high(1, static_cast<wchar_t>(0xD800));
    const std::wstring too_big(1, static_cast<wchar_t>(0x110000));
    const std::wstring negative(1, static_cast<wchar_t>(-2));
    // Replacement works per wchar_t. An emoji missing from 1251 is one unit and gives one "?",
    // while the UTF-16 units D83D DE00 are not joined into a character and give two U+FFFD, six
    // bytes in UTF-8. A tag character must cost a "?" too rather than vanish from the output.
    const Case cases[] = {
        {"utf8 cyrillic", CP_UTF8, 0, kPrivet, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
         -1, ERROR_SUCCESS},
        {"utf8 emoji", CP_UTF8, 0, L"\x1F600", "\xF0\x9F\x98\x80", -1, ERROR_SUCCESS},
        {"utf8 byte-order mark kept", CP_UTF8, 0, L"\xFEFFx", "\xEF\xBB\xBFx", -1, ERROR_SUCCESS},
        {"utf8 noncharacters pass", CP_UTF8, WC_ERR_INVALID_CHARS, L"\xFFFE\xFFFF",
         "\xEF\xBF\xBE\xEF\xBF\xBF", -1, ERROR_SUCCESS},
        {"utf8 lone surrogate", CP_UTF8, 0, L"a" + lone_high + L"z", "a\xEF\xBF\xBDz", -1,
         ERROR_SUCCESS},
        {"utf8 UTF-16 pair units are two lone surrogates", CP_UTF8, 0, L"\xD83D\xDE00",
         "\xEF\xBF\xBD\xEF\xBF\xBD", -1, ERROR_SUCCESS},
        {"utf8 above U+10FFFF", CP_UTF8, 0, too_big, "\xEF\xBF\xBD", -1, ERROR_SUCCESS},
        {"utf8 negative value", CP_UTF8, 0, negative, "\xEF\xBF\xBD", -1, ERROR_SUCCESS},
        {"utf8 strict lone surrogate", CP_UTF8, WC_ERR_INVALID_CHARS, L"a" + lone_high, "", -1,
         ERROR_NO_UNICODE_TRANSLATION},
        {"utf8 strict above U+10FFFF", CP_UTF8, WC_ERR_INVALID_CHARS, too_big, "", -1,
         ERROR_NO_UNICODE_TRANSLATION},
        {"1251", 1251, 0, kPrivet, "\xCF\xF0\xE8\xE2\xE5\xF2", FALSE, ERROR_SUCCESS},
        {"1251 lacks e-acute", 1251, 0, L"a\xE9z", "a?z", TRUE, ERROR_SUCCESS},
        {"1251 emoji is one default char", 1251, 0, L"\x1F600", "?", TRUE, ERROR_SUCCESS},
        {"1251 lone surrogate", 1251, 0, lone_high, "?", TRUE, ERROR_SUCCESS},
        {"1251 tag character is not dropped", 1251, 0, L"a\xE0041z", "a?z", TRUE, ERROR_SUCCESS},
        {"utf8 tag character", CP_UTF8, 0, L"\xE0041", "\xF3\xA0\x81\x81", -1, ERROR_SUCCESS},
        {"1252 no best fit for a-macron", 1252, 0, L"\x0101", "?", TRUE, ERROR_SUCCESS},
        {"1252 no best fit for full-width solidus", 1252, WC_NO_BEST_FIT_CHARS, L"..\xFF0F", "..?",
         TRUE, ERROR_SUCCESS},
        {"1252 euro", 1252, WC_NO_BEST_FIT_CHARS, L"\x20AC", "\x80", FALSE, ERROR_SUCCESS},
        {"866", 866, 0, kPrivet + L"\x2116", "\x8F\xE0\xA8\xA2\xA5\xE2\xFC", FALSE, ERROR_SUCCESS},
        {"us-ascii", 20127, 0, L"A\x0410", "A?", TRUE, ERROR_SUCCESS},
        {"acp is 1251", CP_ACP, 0, kPrivet, "\xCF\xF0\xE8\xE2\xE5\xF2", FALSE, ERROR_SUCCESS},
        {"oemcp is 866", CP_OEMCP, 0, kPrivet, "\x8F\xE0\xA8\xA2\xA5\xE2", FALSE, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        // The marker -1 in a row also means that the flag is not asked for, which the UTF-8 rows
        // need because that code page refuses the pointer.
        const bool single_byte = c.used_default != -1;
        const Converted<std::string> got =
            ToBytes(c.code_page, c.flags, c.wide, nullptr, single_byte);
        EXPECT_EQ(got.error, c.error) << c.label;
        if (c.error != ERROR_SUCCESS) continue;
        EXPECT_EQ(got.text, c.bytes) << c.label;
        if (single_byte) {
            EXPECT_EQ(got.used_default, c.used_default) << c.label;
        }
    }
}

// A caller's default character must be used, and an unused default must clear the flag.
TEST(WideCharToMultiByte, UsesCallersDefaultChar) {
    // The e-acute and U+4E00 are both missing from 1251, so each becomes one star.
    const Converted<std::string> star = ToBytes(1251, 0, L"a\xE9\x4E00", "*", true);
    EXPECT_EQ(star.text, "a**");
    EXPECT_EQ(star.used_default, TRUE);

    // Starts as TRUE so that FALSE afterwards can only have been written by the call.
    BOOL used = TRUE;
    char out[4] = {};
    // Length -1 includes the terminator: two letters and the NUL make 3.
    EXPECT_EQ(WideCharToMultiByte(1251, 0, L"ok", -1, out, 4, "*", &used), 3);
    EXPECT_STREQ(out, "ok");
    EXPECT_EQ(used, FALSE) << "an unused default must be reported as unused";

    const Converted<std::string> nul = ToBytes(1252, 0, L"a\x0410", "", true);
    // The default character is the first byte of the string passed, which for an empty string is
    // its NUL. The expected value needs an explicit length, or it would end before that byte.
    EXPECT_EQ(nul.text, std::string("a\0", 2)) << "an empty default string gives NUL";
}

// The documented size protocol: -1 counts the NUL, 0 asks, too small fails and writes nothing.
TEST(MultiByteToWideChar, BufferSizeProtocol) {
    const char* const text = "\xCF\xF0\xE8";  // three characters in 1251
    EXPECT_EQ(MultiByteToWideChar(1251, 0, text, -1, nullptr, 0), 4) << "NUL counted";
    EXPECT_EQ(MultiByteToWideChar(1251, 0, text, 3, nullptr, 0), 3) << "no NUL counted";

    // The filler makes untouched elements visible in this test: an element still holding "#" was
    // not written.
    wchar_t exact[4];
    std::fill(std::begin(exact), std::end(exact), L'#');
    EXPECT_EQ(MultiByteToWideChar(1251, 0, text, -1, exact, 4), 4);
    EXPECT_EQ(std::wstring(exact), L"\x041F\x0440\x0438");

    wchar_t unterminated[4];
    std::fill(std::begin(unterminated), std::end(unterminated), L'#');
    // There is room for a fourth element, so its surviving "#" shows that the terminator was left
    // out by rule and not for lack of space.
    EXPECT_EQ(MultiByteToWideChar(1251, 0, text, 3, unterminated, 4), 3);
    EXPECT_EQ(unterminated[3], L'#') << "no NUL added for an explicit length";

    // The text needs 4 elements with its NUL, one more than this buffer has.
    wchar_t small[3];
    std::fill(std::begin(small), std::end(small), L'#');
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(MultiByteToWideChar(1251, 0, text, -1, small, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::wstring(small, 3), L"###") << "a failed call must leave the buffer as it was";

    // The buffer still holds the earlier result, so a NUL in its first element must come from this
    // call.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "", -1, exact, 4), 1) << "empty string is its NUL";
    EXPECT_EQ(exact[0], L'\0');
}

TEST(WideCharToMultiByte, BufferSizeProtocol) {
    const wchar_t* const text = L"\x041F\x0440\x0438";
    // Three Cyrillic letters take two bytes each in UTF-8: 6 bytes, or 7 with the NUL that -1
    // includes.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr), 7);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, 3, nullptr, 0, nullptr, nullptr), 6);

    char exact[7];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, exact, 7, nullptr, nullptr), 7);
    EXPECT_STREQ(exact, "\xD0\x9F\xD1\x80\xD0\xB8");

    char small[6];
    std::fill(std::begin(small), std::end(small), '#');
    // 7 is neither TRUE nor FALSE, so a write of either value would be noticed.
    BOOL used = 7;
    SetLastError(ERROR_SUCCESS);
    // Seven letters and the NUL need 8 bytes against a capacity of 6. Single-byte output could
    // have been stored in part, which the untouched filler rules out.
    EXPECT_EQ(WideCharToMultiByte(1251, 0, L"abcdefg", -1, small, 6, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(small, 6), "######") << "a failed call must leave the buffer as it was";
    EXPECT_EQ(used, 7) << "a failed call must leave *lpUsedDefaultChar as it was";
}

// Bad arguments must fail with the documented code and touch nothing.
TEST(MultiByteToWideChar, RejectsBadArguments) {
    // Declared before the table because the rows hold its address; the rows share it, so the loop
    // refills it before each call.
    wchar_t buffer[8];
    struct Case {
        const char* label;
        UINT code_page;
        DWORD flags;
        const char* source;
        int source_size;
        wchar_t* destination;
        int capacity;
        DWORD error;
    };
    // Each row breaks one rule and is otherwise valid, so the error can be traced to that rule.
    // Bad pointers, sizes and code pages give ERROR_INVALID_PARAMETER, while a flag the code page
    // does not take gives ERROR_INVALID_FLAGS.
    const Case cases[] = {
        {"null source", CP_UTF8, 0, nullptr, 3, buffer, 8, ERROR_INVALID_PARAMETER},
        {"zero source size", CP_UTF8, 0, "abc", 0, buffer, 8, ERROR_INVALID_PARAMETER},
        {"negative capacity", CP_UTF8, 0, "abc", 3, buffer, -1, ERROR_INVALID_PARAMETER},
        {"null destination with capacity", CP_UTF8, 0, "abc", 3, nullptr, 8,
         ERROR_INVALID_PARAMETER},
        {"unknown code page", 12345, 0, "abc", 3, buffer, 8, ERROR_INVALID_PARAMETER},
        {"utf-16 is not a multibyte page", 1200, 0, "abc", 3, buffer, 8, ERROR_INVALID_PARAMETER},
        {"utf8 takes no MB_PRECOMPOSED", CP_UTF8, MB_PRECOMPOSED, "abc", 3, buffer, 8,
         ERROR_INVALID_FLAGS},
        {"unknown flag", 1251, 0x100, "abc", 3, buffer, 8, ERROR_INVALID_FLAGS},
    };
    for (const Case& c : cases) {
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(MultiByteToWideChar(c.code_page, c.flags, c.source, c.source_size, c.destination,
                                      c.capacity),
                  0)
            << c.label;
        EXPECT_EQ(GetLastError(), c.error) << c.label;
        EXPECT_EQ(std::wstring(buffer, 8), std::wstring(8, L'#')) << c.label;
    }

    // Sixteen bytes hold four 4-byte wchar_t, so the stated capacity is true and the shared
    // address is the one thing left to refuse.
    char shared[16] = "abc";
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, shared, 3, reinterpret_cast<wchar_t*>(shared), 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "same buffer";
}

TEST(WideCharToMultiByte, RejectsBadArguments) {
    char buffer[8];
    // Rows point at this variable, so it must outlive the table, and it is reset along with the
    // buffer for each row.
    BOOL used = 7;
    struct Case {
        const char* label;
        UINT code_page;
        DWORD flags;
        const wchar_t* source;
        int source_size;
        char* destination;
        int capacity;
        const char* default_char;
        BOOL* used_default;
        DWORD error;
    };
    // The UTF-8 rows that test something else pass null for the default character and the flag. A
    // non-null pointer there is an error of its own and would hide the one being tested, such as
    // ERROR_INVALID_FLAGS for WC_NO_BEST_FIT_CHARS.
    const Case cases[] = {
        {"null source", CP_UTF8, 0, nullptr, 3, buffer, 8, nullptr, nullptr,
         ERROR_INVALID_PARAMETER},
        {"zero source size", CP_UTF8, 0, L"abc", 0, buffer, 8, nullptr, nullptr,
         ERROR_INVALID_PARAMETER},
        {"negative capacity", 1251, 0, L"abc", 3, buffer, -1, nullptr, &used,
         ERROR_INVALID_PARAMETER},
        {"null destination with capacity", 1251, 0, L"abc", 3, nullptr, 8, nullptr, &used,
         ERROR_INVALID_PARAMETER},
        {"unknown code page", 4242, 0, L"abc", 3, buffer, 8, nullptr, &used,
         ERROR_INVALID_PARAMETER},
        {"utf8 with default char", CP_UTF8, 0, L"abc", 3, buffer, 8, "?", nullptr,
         ERROR_INVALID_PARAMETER},
        {"utf8 with used-default flag", CP_UTF8, 0, L"abc", 3, buffer, 8, nullptr, &used,
         ERROR_INVALID_PARAMETER},
        {"utf8 takes no WC_NO_BEST_FIT_CHARS", CP_UTF8, WC_NO_BEST_FIT_CHARS, L"abc", 3, buffer, 8,
         nullptr, nullptr, ERROR_INVALID_FLAGS},
        {"WC_ERR_INVALID_CHARS is utf8 only", 1251, WC_ERR_INVALID_CHARS, L"abc", 3, buffer, 8,
         nullptr, &used, ERROR_INVALID_FLAGS},
        {"unknown flag", 1251, 0x10, L"abc", 3, buffer, 8, nullptr, &used, ERROR_INVALID_FLAGS},
    };
    for (const Case& c : cases) {
        std::fill(std::begin(buffer), std::end(buffer), '#');
        used = 7;
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(WideCharToMultiByte(c.code_page, c.flags, c.source, c.source_size, c.destination,
                                      c.capacity, c.default_char, c.used_default),
                  0)
            << c.label;
        EXPECT_EQ(GetLastError(), c.error) << c.label;
        EXPECT_EQ(std::string(buffer, 8), std::string(8, '#')) << c.label;
        // Checks the flag even for rows that do not pass it, where it trivially stays 7.
        EXPECT_EQ(used, 7) << c.label;
    }
}

// Any negative source length reads up to and including the NUL, as -1 does.
TEST(CodePage, NegativeLengthsReadToTheNul) {
    // The size of a negative length has no meaning: -5 does not stand for five characters. INT_MIN
    // is included because it has no positive counterpart, so code that negated the length would
    // overflow.
    for (const int length : {-1, -2, -5, INT_MIN}) {
        wchar_t wide[8];
        std::fill(std::begin(wide), std::end(wide), L'#');
        // Two letters and the NUL make 3, in the size query and in the conversion alike.
        EXPECT_EQ(MultiByteToWideChar(1251, 0, "\xCF\xF0", length, nullptr, 0), 3) << length;
        EXPECT_EQ(MultiByteToWideChar(1251, 0, "\xCF\xF0", length, wide, 8), 3) << length;
        // Comparing four elements covers both the NUL and the "#" after it, which shows that
        // writing stopped there. The explicit length keeps the expected string from ending at its
        // NUL.
        EXPECT_EQ(std::wstring(wide, 4), std::wstring(L"\x041F\x0440\0#", 4)) << length;

        char bytes[8];
        std::fill(std::begin(bytes), std::end(bytes), '#');
        // U+041F is two bytes in UTF-8, and the NUL makes 3.
        EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\x041F", length, nullptr, 0, nullptr, nullptr),
                  3)
            << length;
        EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\x041F", length, bytes, 8, nullptr, nullptr), 3)
            << length;
        EXPECT_EQ(std::string(bytes, 4), std::string("\xD0\x9F\0#", 4)) << length;
    }
}

// The five bytes 1252 leaves unassigned are the C1 controls of the same value both ways, with
// no error under MB_ERR_INVALID_CHARS and no default character, so such text keeps every byte.
TEST(CodePage, UnassignedBytesOf1252AreControls) {
    const std::string bytes = "a\x81\x8D\x8F\x90\x9Dz";
    const std::wstring wide = L"a\x0081\x008D\x008F\x0090\x009Dz";
    // Lenient and strict decoding must agree, since these bytes count as valid and there is
    // nothing to replace.
    for (const DWORD flags : {DWORD{0}, MB_ERR_INVALID_CHARS}) {
        const Converted<std::wstring> decoded = ToWide(1252, flags, bytes);
        EXPECT_EQ(decoded.error, ERROR_SUCCESS) << flags;
        EXPECT_EQ(decoded.text, wide) << flags;
    }
    // The flag is requested so that FALSE is a real answer; had the call not written it, the
    // marker -1 would remain.
    const Converted<std::string> encoded = ToBytes(1252, 0, wide, nullptr, true);
    EXPECT_EQ(encoded.error, ERROR_SUCCESS);
    EXPECT_EQ(encoded.text, bytes);
    EXPECT_EQ(encoded.used_default, FALSE);
    EXPECT_EQ(platform::MultiByteToWide(1252, bytes), wide) << "the strict helpers agree";
    EXPECT_EQ(platform::WideToMultiByte(1252, wide), bytes);

    // Only those five: the other C1 controls are still not in 1252, nor these bytes in 1251.
    const Converted<std::string> other = ToBytes(1252, 0, L"\x0080\x0082", nullptr, true);
    // In 1252 the bytes 80 and 82 are the euro sign and U+201A, as the decoding below shows, so
    // the controls U+0080 and U+0082 have no byte and are replaced.
    EXPECT_EQ(other.text, "??");
    EXPECT_EQ(other.used_default, TRUE);
    EXPECT_EQ(ToWide(1252, 0, "\x80\x82").text, L"\x20AC\x201A");
    // The exception does not extend to 1251, whose unassigned byte 98 is still an error in strict
    // mode.
    EXPECT_EQ(ToWide(1251, MB_ERR_INVALID_CHARS, "\x98").error, ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_EQ(ToBytes(1251, 0, L"\x0081", nullptr, true).text, "?") << "U+0081 is not in 1251";
}

// Each listed code page must really open in iconv, and names for settings are not pages.
TEST(CodePage, ValidCodePages) {
    for (const UINT page :
         {437u,   737u,   775u,   850u,   852u,   855u,   857u,   858u,   860u,   861u,
          862u,   863u,   865u,   866u,   869u,   874u,   1250u,  1251u,  1252u,  1253u,
          1254u,  1256u,  1257u,  10000u, 10007u, 20127u, 20866u, 21866u, 28591u, 28592u,
          28593u, 28594u, 28595u, 28596u, 28597u, 28598u, 28599u, 28603u, 28605u, 65001u}) {
        // The validity answer and a real conversion are checked separately, so a page that is
        // listed but cannot be converted fails the second check. The sample is plain ASCII, which
        // the listed pages can all decode.
        EXPECT_EQ(IsValidCodePage(page), TRUE) << page;
        EXPECT_TRUE(platform::MultiByteToWide(page, "Az09").has_value()) << page;
    }
    // CP_ACP and CP_OEMCP stand for whatever page is set, and 1200, 1201 and 12000 are UTF-16 and
    // UTF-32, not multibyte pages.
    for (const UINT page : {CP_ACP, CP_OEMCP, 1200u, 1201u, 12000u, 99999u}) {
        EXPECT_EQ(IsValidCodePage(page), FALSE) << page;
    }
}

// CP_ACP and CP_OEMCP must follow the process settings; a rejected setting changes nothing.
TEST_F(CodePageSettings, AnsiAndOemFollowTheSetting) {
    // These are the starting values, which other tests in the file rely on as well.
    EXPECT_EQ(GetACP(), 1251u);
    EXPECT_EQ(GetOEMCP(), 866u);

    ASSERT_TRUE(platform::SetAnsiCodePage(1252));
    EXPECT_EQ(GetACP(), 1252u);
    // Byte 80 is the euro sign in 1252 but a Cyrillic letter in 1251, so the result shows which
    // table was used.
    EXPECT_EQ(ToWide(CP_ACP, 0, "\x80").text, L"\x20AC");
    // The helpers follow the setting too: under 1251 the same e-acute cannot be converted.
    EXPECT_EQ(platform::WideToAnsi(L"\xE9"), "\xE9");

    // CP_ACP is itself a reference to this setting, so it cannot be the setting's value.
    EXPECT_FALSE(platform::SetAnsiCodePage(CP_ACP));
    EXPECT_FALSE(platform::SetAnsiCodePage(31337));
    EXPECT_EQ(GetACP(), 1252u) << "a rejected code page must not change the setting";

    // UTF-8 is accepted as the ANSI code page, and CP_ACP then takes on its argument rules,
    // including the refusal of a used-default pointer tested below.
    ASSERT_TRUE(platform::SetAnsiCodePage(CP_UTF8));
    EXPECT_EQ(ToWide(CP_ACP, 0, "\xD0\x9F").text, L"\x041F");
    BOOL used = FALSE;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"a", 1, nullptr, 0, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "CP_ACP set to UTF-8 keeps its rules";

    ASSERT_TRUE(platform::SetOemCodePage(437));
    // Byte 80 is C with cedilla in 437 and a Cyrillic letter in 866, so this result can only come
    // from the new setting.
    EXPECT_EQ(ToWide(CP_OEMCP, 0, "\x80").text, L"\xC7");
}

// The helpers must be strict: no U+FFFD and no '?' slipping into our own text.
TEST(CodePageHelpers, FailInsteadOfReplacing) {
    EXPECT_EQ(platform::Utf8ToWide("\xD0\x9F\xF0\x9F\x98\x80"), L"\x041F\x1F600");
    EXPECT_EQ(platform::Utf8ToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
    // Empty input succeeds with empty text, unlike the Windows calls, which refuse a length of 0.
    // Callers must therefore test for the missing value and not for empty text.
    EXPECT_EQ(platform::Utf8ToWide(""), L"");
    // The Windows call without flags turns these same bytes into "a" and two U+FFFD; the helper
    // gives no text at all.
    EXPECT_EQ(platform::Utf8ToWide("a\xC0\x80"), std::nullopt);
    EXPECT_EQ(platform::Utf8ToWide("a\xE2\x82"), std::nullopt) << "truncated";

    EXPECT_EQ(platform::WideToUtf8(L"\x041F\x1F600"), "\xD0\x9F\xF0\x9F\x98\x80");
    EXPECT_EQ(platform::WideToUtf8(L""), "");
    EXPECT_EQ(platform::WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xDC00))), std::nullopt);

    EXPECT_EQ(platform::AnsiToWide("\xCF\xF0\xE8\xE2\xE5\xF2"), kPrivet);
    EXPECT_EQ(platform::AnsiToWide("\x98"), std::nullopt);
    EXPECT_EQ(platform::WideToAnsi(kPrivet), "\xCF\xF0\xE8\xE2\xE5\xF2");
    EXPECT_EQ(platform::WideToAnsi(L"\xE9"), std::nullopt) << "no '?' for a missing character";
    EXPECT_EQ(platform::WideToAnsi(L"a\xE0001"), std::nullopt) << "tag characters too";

    EXPECT_EQ(platform::WideToMultiByte(866, kPrivet), "\x8F\xE0\xA8\xA2\xA5\xE2");
    // An unknown code page gives the same empty result as text that cannot be converted, so the
    // return value alone does not tell the two apart.
    EXPECT_EQ(platform::MultiByteToWide(4242, "a"), std::nullopt);
    EXPECT_EQ(platform::WideToMultiByte(4242, L"a"), std::nullopt);
}

// Long text must convert whole: the output grows past any first guess of its size.
TEST(CodePageHelpers, LongTextRoundTrips) {
    std::wstring text;
    // Every third character is an emoji of four bytes and the rest are Cyrillic letters of two.
    // That makes 6667 * 4 + 13333 * 2 = 53334 bytes from 20000 characters, and mixing the widths
    // lets an internal buffer run out in the middle of a character.
    for (int i = 0; i < 20000; ++i)
        text += static_cast<wchar_t>(i % 3 == 0 ? 0x1F600 : 0x410 + i % 32);
    const auto bytes = platform::WideToUtf8(text);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(platform::Utf8ToWide(*bytes), text);

    // FF cannot start or continue a UTF-8 sequence, so each byte is replaced by itself: 50000
    // bytes give 50000 characters, the replacement path's own long-text case.
    std::string invalid(50000, '\xFF');
    const Converted<std::wstring> replaced = ToWide(CP_UTF8, 0, invalid);
    EXPECT_EQ(replaced.text, std::wstring(50000, L'\xFFFD'));
}

// Conversion state is per thread: threads converting at once must not disturb each other.
TEST(CodePageHelpers, ThreadsConvertAtOnce) {
    struct Job {
        UINT code_page;
        std::string bytes;
    };
    // The same word in four encodings, so kPrivet is the expected text for all of them, and a
    // table or state mixed up between threads changes the result.
    const Job jobs[] = {{1251, "\xCF\xF0\xE8\xE2\xE5\xF2"},
                        {866, "\x8F\xE0\xA8\xA2\xA5\xE2"},
                        {CP_UTF8, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
                        {20866, "\xF0\xD2\xC9\xD7\xC5\xD4"}};
    // Sized before the threads start and not resized after, so each thread can count in its own
    // element without a lock.
    std::vector<int> failures(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds because the threads are joined before those locals go
        // away.
        threads.emplace_back([&, t] {
            // Eight threads over four jobs put two threads on each code page, so both equal and
            // different conversions overlap.
            const Job& job = jobs[t % 4];
            for (int i = 0; i < 2000; ++i) {
                if (platform::MultiByteToWide(job.code_page, job.bytes) != kPrivet ||
                    platform::WideToMultiByte(job.code_page, kPrivet) != job.bytes) {
                    ++failures[t];
                }
            }
        });
    }
    // The counters may be read only after the joins, when no thread writes to them any more.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(8, 0));
}

// A thread's objects destroyed after its conversion cache (made before it, so destroyed after it)
// still convert: the cache was used after it was gone.
TEST(CodePageHelpers, ConvertAfterTheThreadsCacheIsGone) {
    struct ConvertsOnExit {
        std::wstring* out = nullptr;
        // Runs while the thread is ending. A failed conversion becomes empty text here, which the
        // comparison after the join reports, where reading a missing value could throw out of a
        // destructor.
        ~ConvertsOnExit() {
            if (out)
                *out = platform::MultiByteToWide(1251, "\xCF\xF0\xE8\xE2\xE5\xF2").value_or(L"");
        }
    };
    std::wstring converted;
    std::thread([&] {
        // Must come before the thread's first conversion. Thread-local objects are destroyed in
        // reverse order of construction, so this one outlives a cache made by the call below; with
        // the two swapped, the destructor would still find the cache alive and the test would
        // prove nothing.
        thread_local ConvertsOnExit on_exit;
        on_exit.out = &converted;
        EXPECT_EQ(platform::MultiByteToWide(1251, "\xCF\xF0\xE8\xE2\xE5\xF2"), kPrivet);
    }).join();
    // The thread's destructors have finished by the time join returns, so the text written on exit
    // can be read here.
    EXPECT_EQ(converted, kPrivet);
}
