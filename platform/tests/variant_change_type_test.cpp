// VariantChangeType: the table of conversions, references, in-place use and failure rules.
#include "com_test_support.h"

#include "com/safearray.h"
#include "com/variant.h"
#include "testing/fault_injection.h"
#include "testing/variant_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace {

using platform::testing::Bool;
using platform::testing::Make;
using platform::testing::Text;

// One row of a conversion table, run by Check(). The row owns its source, so rows are built in
// place or moved into the vector. Rows that expect a failure leave `expected` empty because it is
// not read for them, and `flags` comes last so that a row without flags can omit it.
struct Conversion {
    const char* label;
    platform::unique_variant source;
    VARTYPE vt;
    HRESULT hr;
    std::wstring expected;  // Describe() of the result on success
    USHORT flags = 0;
};

// T is deduced from the argument, so callers spell the width out, as in LONG{7} or BYTE{255}, to
// match the member that `vt` selects.
template <class T>
platform::unique_variant V(VARTYPE vt, T value) {
    return Make(vt, value);
}

// Runs every row against a fresh destination that already holds a BSTR, so each success also
// replaces an owned value and each failure has something to preserve. The checks are EXPECTs, so
// one bad row does not hide the rows after it.
void Check(std::vector<Conversion>& cases) {
    for (Conversion& c : cases) {
        platform::unique_variant out = Text(L"previous");
        // The pointer is kept, not the text: a destination that was freed and refilled with equal
        // text would still be a change.
        BSTR const previous = out->bstrVal;
        const HRESULT hr = VariantChangeType(out.get(), c.source.get(), c.flags, c.vt);
        EXPECT_EQ(hr, c.hr) << c.label;
        // The branch follows the expected result, not `hr`. A row that should succeed but fails is
        // therefore still described, and the message shows what the destination held.
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(platform::testing::Describe(*out.get()), c.expected) << c.label;
        } else {
            EXPECT_EQ(out->vt, VT_BSTR) << c.label << ": destination unchanged";
            EXPECT_EQ(out->bstrVal, previous) << c.label;
        }
    }
}

constexpr LONGLONG kI8Min = std::numeric_limits<LONGLONG>::min();
constexpr LONGLONG kI8Max = std::numeric_limits<LONGLONG>::max();
constexpr ULONGLONG kUI8Max = std::numeric_limits<ULONGLONG>::max();

}  // namespace

// Integers convert among each other exactly, and a value out of range of the target overflows.
TEST(VariantChangeType, IntegerToIntegerWithRangeChecks) {
    std::vector<Conversion> cases;
    cases.push_back({"I4 7 to UI2", V(VT_I4, LONG{7}), VT_UI2, S_OK, L"UI2 7"});
    // I1 ends at 127. Keeping the low byte of 300 would give 44, so the check has to look at the
    // whole value.
    cases.push_back({"I4 300 to I1", V(VT_I4, LONG{300}), VT_I1, DISP_E_OVERFLOW, L""});
    cases.push_back({"I4 -128 to I1", V(VT_I4, LONG{-128}), VT_I1, S_OK, L"I1 -128"});
    cases.push_back({"I4 -129 to I1", V(VT_I4, LONG{-129}), VT_I1, DISP_E_OVERFLOW, L""});
    // A negative number has no unsigned counterpart here; it must not wrap to 4294967295. VT_BOOL
    // follows another rule, see BoolConversions.
    cases.push_back({"I4 -1 to UI4", V(VT_I4, LONG{-1}), VT_UI4, DISP_E_OVERFLOW, L""});
    cases.push_back({"I4 -1 to UI8", V(VT_I4, LONG{-1}), VT_UI8, DISP_E_OVERFLOW, L""});
    // The source is read as the number 255, not as the bit pattern that would be -1 in an I1.
    cases.push_back({"UI1 255 to I1", V(VT_UI1, BYTE{255}), VT_I1, DISP_E_OVERFLOW, L""});
    cases.push_back({"UI1 255 to I2", V(VT_UI1, BYTE{255}), VT_I2, S_OK, L"I2 255"});
    cases.push_back({"I2 min to I4", V(VT_I2, SHORT{-32768}), VT_I4, S_OK, L"I4 -32768"});
    cases.push_back({"UI2 max to I2", V(VT_UI2, USHORT{65535}), VT_I2, DISP_E_OVERFLOW, L""});
    cases.push_back({"UI4 max to I4", V(VT_UI4, ULONG{4294967295u}), VT_I4, DISP_E_OVERFLOW, L""});
    cases.push_back(
        {"UI4 max to INT", V(VT_UI4, ULONG{4294967295u}), VT_INT, DISP_E_OVERFLOW, L""});
    cases.push_back(
        {"UI4 max to UINT", V(VT_UI4, ULONG{4294967295u}), VT_UINT, S_OK, L"UINT 4294967295"});
    cases.push_back({"INT -5 to I8", V(VT_INT, INT{-5}), VT_I8, S_OK, L"I8 -5"});
    // 2^63 - 1 fits the wider unsigned range, while kI8Min two rows below is negative and does
    // not.
    cases.push_back({"I8 max to UI8", V(VT_I8, kI8Max), VT_UI8, S_OK, L"UI8 9223372036854775807"});
    cases.push_back({"I8 max to I4", V(VT_I8, kI8Max), VT_I4, DISP_E_OVERFLOW, L""});
    cases.push_back({"I8 min to UI8", V(VT_I8, kI8Min), VT_UI8, DISP_E_OVERFLOW, L""});
    cases.push_back({"UI8 max to I8", V(VT_UI8, kUI8Max), VT_I8, DISP_E_OVERFLOW, L""});
    // The low 32 bits of 2^32 are all zero, so a plain narrowing would quietly give 0.
    cases.push_back(
        {"UI8 2^32 to UI4", V(VT_UI8, ULONGLONG{1} << 32), VT_UI4, DISP_E_OVERFLOW, L""});
    Check(cases);
}

// Text becomes a number when it is one, blanks around allowed; anything else is a mismatch.
TEST(VariantChangeType, TextToInteger) {
    std::vector<Conversion> cases;
    // Builds a row from plain text. It takes a std::wstring rather than a pointer so that texts
    // with an embedded NUL and generated long texts fit the same table.
    const auto add = [&](const char* label, std::wstring text, VARTYPE vt, HRESULT hr,
                         std::wstring expected) {
        cases.push_back({label, Text(text), vt, hr, std::move(expected)});
    };
    add("plain", L"12", VT_I4, S_OK, L"I4 12");
    add("blanks around", L" \t12\r\n ", VT_I4, S_OK, L"I4 12");
    add("signs", L"-42", VT_I4, S_OK, L"I4 -42");
    add("plus", L"+7", VT_I1, S_OK, L"I1 7");
    add("leading zeros", L"00012", VT_UI2, S_OK, L"UI2 12");
    // Empty text is not a number, unlike VT_EMPTY, which ToReals expects to become 0.
    add("empty", L"", VT_I4, DISP_E_TYPEMISMATCH, L"");
    add("blanks only", L"   ", VT_I4, DISP_E_TYPEMISMATCH, L"");
    add("word", L"twelve", VT_I4, DISP_E_TYPEMISMATCH, L"");
    add("trailing letters", L"12abc", VT_I4, DISP_E_TYPEMISMATCH, L"");
    add("inner blank", L"1 2", VT_I4, DISP_E_TYPEMISMATCH, L"");
    // The C prefix is refused; the hexadecimal form that is accepted starts with "&H", see
    // HexAndOctalText.
    add("hex form", L"0x10", VT_I4, DISP_E_TYPEMISMATCH, L"");
    add("double sign", L"--1", VT_I4, DISP_E_TYPEMISMATCH, L"");
    add("point alone", L".", VT_I4, DISP_E_TYPEMISMATCH, L"");
    add("exponent without digits", L"1e", VT_I4, DISP_E_TYPEMISMATCH, L"");
    add("exponent alone", L"e5", VT_I4, DISP_E_TYPEMISMATCH, L"");
    add("sign after blanks inside", L"- 1", VT_I4, DISP_E_TYPEMISMATCH, L"");
    add("I4 max", L"2147483647", VT_I4, S_OK, L"I4 2147483647");
    // Text that is a number but too large is an overflow, not a mismatch, so callers can tell the
    // two apart.
    add("I4 max + 1", L"2147483648", VT_I4, DISP_E_OVERFLOW, L"");
    add("I4 min", L"-2147483648", VT_I4, S_OK, L"I4 -2147483648");
    add("UI1 300", L"300", VT_UI1, DISP_E_OVERFLOW, L"");
    add("UI1 -1", L"-1", VT_UI1, DISP_E_OVERFLOW, L"");
    // The sign alone does not rule out an unsigned target: the value is 0, which is in range,
    // while "-1" above is not.
    add("minus zero", L"-0", VT_UI1, S_OK, L"UI1 0");
    add("UI8 max", L"18446744073709551615", VT_UI8, S_OK, L"UI8 18446744073709551615");
    add("UI8 max + 1", L"18446744073709551616", VT_UI8, DISP_E_OVERFLOW, L"");
    add("I8 min", L"-9223372036854775808", VT_I8, S_OK, L"I8 -9223372036854775808");
    add("I8 max + 1", L"9223372036854775808", VT_I8, DISP_E_OVERFLOW, L"");
    // The limits of I8 have 19 digits, so every 18-digit number fits 64 bits but a 19-digit one
    // may not. These two rows sit on either side of that step, with a blank at one end.
    add("18 digits", L" -999999999999999999", VT_I8, S_OK, L"I8 -999999999999999999");
    add("19 digits", L"1000000000000000000 ", VT_I8, S_OK, L"I8 1000000000000000000");
    // Fits 64 bits but not the target, so a successful parse does not replace the range check.
    add("18 digits to I4", L"999999999999999999", VT_I4, DISP_E_OVERFLOW, L"");
    // 400 nines exceed even the range of a double, so neither a 64-bit nor a floating-point
    // accumulator can hold them; the result must still be an overflow.
    add("very long", std::wstring(400, L'9'), VT_I8, DISP_E_OVERFLOW, L"");
    // The number of digits alone must not decide: 400 zeros before the 5 add nothing to the value.
    add("long zeros", std::wstring(400, L'0') + L"5", VT_I4, S_OK, L"I4 5");
    add("exponent", L"1e3", VT_I4, S_OK, L"I4 1000");
    // 12E-1 is 1.2, which rounds to 1; a negative exponent is fine for an integer target.
    add("signed exponent", L"12E-1", VT_I4, S_OK, L"I4 1");
    // The exponent itself does not fit 32 bits. Its sign decides the outcome: a huge positive one
    // overflows, and a huge negative one in the next row gives 0.
    add("huge exponent", L"1e999999999999", VT_I4, DISP_E_OVERFLOW, L"");
    add("tiny exponent", L"1e-999999999999", VT_I4, S_OK, L"I4 0");
    // The length 7 covers "12", the NUL and "junk"; without it the wstring would stop at the NUL
    // and the row would test nothing new.
    add("text ends at NUL", std::wstring(L"12\0junk", 7), VT_I4, S_OK, L"I4 12");
    Check(cases);
}

// "&H" and "&O" integers are numbers too, of any width up to 64 bits, range-checked as values.
TEST(VariantChangeType, HexAndOctalText) {
    std::vector<Conversion> cases;
    const auto add = [&](const char* label, std::wstring text, VARTYPE vt, HRESULT hr,
                         std::wstring expected) {
        cases.push_back({label, Text(text), vt, hr, std::move(expected)});
    };
    add("hex", L"&HFF", VT_I4, S_OK, L"I4 255");
    add("hex lower case", L"&hff", VT_UI1, S_OK, L"UI1 255");
    add("hex mixed digits", L"&H7fFf", VT_I2, S_OK, L"I2 32767");
    add("hex blanks around", L" \t&H10 ", VT_I4, S_OK, L"I4 16");
    // 0xFF is 255, beyond the 127 of I1, although the same text fits UI1 above.
    add("hex beyond I1", L"&HFF", VT_I1, DISP_E_OVERFLOW, L"");
    // 0xFFFF counts as 65535 and exceeds 32767; it is not reinterpreted as the I2 bit pattern of
    // -1.
    add("hex beyond I2 is no bit pattern", L"&HFFFF", VT_I2, DISP_E_OVERFLOW, L"");
    // Sixteen F digits fill exactly 64 bits. The next row is 2^64, the first value that needs a
    // 65th.
    add("hex 64 bits", L"&HFFFFFFFFFFFFFFFF", VT_UI8, S_OK, L"UI8 18446744073709551615");
    add("hex beyond 64 bits", L"&H10000000000000000", VT_UI8, DISP_E_OVERFLOW, L"");
    // The 64-bit limit applies to the value, not to the digit count: 41 digits here still mean 1.
    add("hex leading zeros", L"&H" + std::wstring(40, L'0') + L"1", VT_I4, S_OK, L"I4 1");
    // 1 * 8 + 7 = 15.
    add("octal", L"&O17", VT_I2, S_OK, L"I2 15");
    add("octal lower case", L"&o777", VT_UI2, S_OK, L"UI2 511");
    // The leading 1 gives one bit and the 21 sevens give three each, 64 in all. Starting with 2
    // instead, as in the next row, makes 2 * 8^21 = 2^64.
    add("octal 64 bits", L"&O1777777777777777777777", VT_UI8, S_OK, L"UI8 18446744073709551615");
    add("octal beyond 64 bits", L"&O2000000000000000000000", VT_UI8, DISP_E_OVERFLOW, L"");
    add("octal takes no 8", L"&O8", VT_I4, DISP_E_TYPEMISMATCH, L"");
    add("hex without digits", L"&H", VT_I4, DISP_E_TYPEMISMATCH, L"");
    add("hex with a sign", L"-&H1", VT_I4, DISP_E_TYPEMISMATCH, L"");
    add("hex with a point", L"&H1.8", VT_I4, DISP_E_TYPEMISMATCH, L"");
    add("hex with a blank inside", L"&H 1", VT_I4, DISP_E_TYPEMISMATCH, L"");
    add("hex with trailing letters", L"&H1G", VT_I4, DISP_E_TYPEMISMATCH, L"");
    add("other prefix", L"&X1", VT_I4, DISP_E_TYPEMISMATCH, L"");
    add("hex to R8", L"&HFF", VT_R8, S_OK, L"R8 255");
    add("octal to R4", L"&O10", VT_R4, S_OK, L"R4 8");
    // For BOOL the value counts, not the presence of text: 0 is false, and the 2 in the next row
    // is true and is stored as -1.
    add("hex zero to BOOL", L"&H0", VT_BOOL, S_OK, L"BOOL 0");
    add("hex to BOOL", L"&H2", VT_BOOL, S_OK, L"BOOL -1");
    Check(cases);

    // A null BSTR needs its own row because `add` always builds a text. Make() without a value
    // leaves the pointer null, and the result is the same mismatch as for empty text.
    std::vector<Conversion> null_text;
    null_text.push_back({"null BSTR", Make(VT_BSTR), VT_I4, DISP_E_TYPEMISMATCH, L""});
    Check(null_text);
}

// Reals and decimal text round half to even on the way to an integer.
TEST(VariantChangeType, RealsRoundHalfToEven) {
    std::vector<Conversion> cases;
    const auto real = [&](const char* label, double value, VARTYPE vt, HRESULT hr,
                          std::wstring expected) {
        cases.push_back({label, V(VT_R8, value), vt, hr, std::move(expected)});
    };
    // 2.5 and 3.5 are ties. Rounding half up would give 3 and 4; half to even gives 2 and 4.
    real("2.5", 2.5, VT_I4, S_OK, L"I4 2");
    real("3.5", 3.5, VT_I4, S_OK, L"I4 4");
    real("-2.5", -2.5, VT_I4, S_OK, L"I4 -2");
    real("-3.5", -3.5, VT_I4, S_OK, L"I4 -4");
    real("0.5", 0.5, VT_I4, S_OK, L"I4 0");
    real("1.5", 1.5, VT_I4, S_OK, L"I4 2");
    real("2.4999", 2.4999, VT_I4, S_OK, L"I4 2");
    real("2.5000001", 2.5000001, VT_I4, S_OK, L"I4 3");
    // The range is judged after rounding. 2147483647.4 rounds down to the maximum and fits, while
    // 2147483647.5 ties to the even 2147483648 and overflows.
    real("I4 max + 0.4", 2147483647.4, VT_I4, S_OK, L"I4 2147483647");
    real("I4 max + 0.5", 2147483647.5, VT_I4, DISP_E_OVERFLOW, L"");
    // The tie goes to the even -2147483648 and stays in range; -2147483648.6 rounds to -2147483649
    // and does not.
    real("I4 min - 0.5", -2147483648.5, VT_I4, S_OK, L"I4 -2147483648");
    real("I4 min - 0.6", -2147483648.6, VT_I4, DISP_E_OVERFLOW, L"");
    // -0.5 ties to 0, which an unsigned type holds; -0.6 rounds to -1, which it does not.
    real("-0.5 to UI1", -0.5, VT_UI1, S_OK, L"UI1 0");
    real("-0.6 to UI1", -0.6, VT_UI1, DISP_E_OVERFLOW, L"");
    // 1e19 lies between 2^63 and 2^64, so a conversion that went through a signed 64-bit integer
    // would fail here.
    real("1e19 to UI8", 1e19, VT_UI8, S_OK, L"UI8 10000000000000000000");
    real("2^64 to UI8", 18446744073709551616.0, VT_UI8, DISP_E_OVERFLOW, L"");
    // The lower bound of I8 is included and the upper bound, 2^63, is excluded. The largest I8 is
    // not a double: converted to one it becomes 2^63, so comparing with "not greater than" would
    // let 2^63 through.
    real("-2^63 to I8", -9223372036854775808.0, VT_I8, S_OK, L"I8 -9223372036854775808");
    real("2^63 to I8", 9223372036854775808.0, VT_I8, DISP_E_OVERFLOW, L"");
    // NaN compares false with everything, so a test for "too small or too large" would miss it; it
    // has to end as an overflow all the same.
    real("NaN", std::nan(""), VT_I4, DISP_E_OVERFLOW, L"");
    real("infinity", std::numeric_limits<double>::infinity(), VT_I2, DISP_E_OVERFLOW, L"");
    cases.push_back({"R4 2.5 to I2", V(VT_R4, 2.5f), VT_I2, S_OK, L"I2 2"});
    cases.push_back({"R4 3.5 to UI1", V(VT_R4, 3.5f), VT_UI1, S_OK, L"UI1 4"});
    cases.push_back({"text 2.5", Text(L"2.5"), VT_I4, S_OK, L"I4 2"});
    cases.push_back({"text 3.5", Text(L"3.5"), VT_I4, S_OK, L"I4 4"});
    cases.push_back({"text -2.5", Text(L"-2.5"), VT_I4, S_OK, L"I4 -2"});
    // The nearest double is exactly 2.5, which would tie to 2. The answer 3 requires rounding from
    // the digits of the text.
    cases.push_back(
        {"text 2.50000000000000000001", Text(L"2.50000000000000000001"), VT_I4, S_OK, L"I4 3"});
    // The tie is found after the exponent is applied: 0.05e1 is 0.5 and goes to 0, and 0.15e1 is
    // 1.5 and goes to 2.
    cases.push_back({"text 0.05e1", Text(L"0.05e1"), VT_I4, S_OK, L"I4 0"});
    cases.push_back({"text 0.15e1", Text(L"0.15e1"), VT_I4, S_OK, L"I4 2"});
    cases.push_back({"text .5", Text(L".5"), VT_I4, S_OK, L"I4 0"});
    cases.push_back({"text 5.", Text(L"5."), VT_I4, S_OK, L"I4 5"});
    // The largest UI8 is odd, so the tie goes up to 2^64 and overflows. The I8 minimum in the row
    // after is even, so its tie stays in range.
    cases.push_back(
        {"text UI8 max + 0.5", Text(L"18446744073709551615.5"), VT_UI8, DISP_E_OVERFLOW, L""});
    cases.push_back({"text I8 min - 0.5", Text(L"-9223372036854775808.5"), VT_I8, S_OK,
                     L"I8 -9223372036854775808"});
    Check(cases);
}

// Numbers become plain decimal text; reals keep 15 (R4: 7) significant digits.
TEST(VariantChangeType, NumbersToText) {
    std::vector<Conversion> cases;
    cases.push_back({"I4", V(VT_I4, LONG{-42}), VT_BSTR, S_OK, L"BSTR '-42'"});
    // An I1 is written as a number, not as a character.
    cases.push_back({"I1", V(VT_I1, CHAR{-5}), VT_BSTR, S_OK, L"BSTR '-5'"});
    cases.push_back({"UI1", V(VT_UI1, BYTE{200}), VT_BSTR, S_OK, L"BSTR '200'"});
    cases.push_back({"UI2", V(VT_UI2, USHORT{7}), VT_BSTR, S_OK, L"BSTR '7'"});
    cases.push_back({"I8 min", V(VT_I8, kI8Min), VT_BSTR, S_OK, L"BSTR '-9223372036854775808'"});
    cases.push_back({"UI8 max", V(VT_UI8, kUI8Max), VT_BSTR, S_OK, L"BSTR '18446744073709551615'"});
    cases.push_back({"UINT", V(VT_UINT, UINT{4000000000u}), VT_BSTR, S_OK, L"BSTR '4000000000'"});
    const auto real = [&](const char* label, double value, std::wstring expected) {
        cases.push_back({label, V(VT_R8, value), VT_BSTR, S_OK, L"BSTR '" + expected + L"'"});
    };
    real("1.5", 1.5, L"1.5");
    real("0.1", 0.1, L"0.1");
    real("100", 100.0, L"100");
    // The sign of negative zero is dropped.
    real("-0", -0.0, L"0");
    real("third", 1.0 / 3, L"0.333333333333333");
    // Exponent form uses a capital E, a sign and at least two digits.
    real("1e20", 1e20, L"1E+20");
    // The switch to exponent form at the small end lies between these two rows: 1e-5 uses it,
    // 0.0001 does not.
    real("1e-5", 1e-5, L"1E-05");
    real("0.0001", 0.0001, L"0.0001");
    // The number has 18 digits; the first 15 are kept and the last of them rounds from 5 to 6.
    // With 15 digits, as in the next row, it still prints in plain form.
    real("big", 123456789012345678.0, L"1.23456789012346E+17");
    real("15 digits", 123456789012345.0, L"123456789012345");
    real("negative", -2.25, L"-2.25");
    // Seven digits hide the float's error. Widened to a double and printed with 15 digits, 0.1f
    // would read 0.100000001490116.
    cases.push_back({"R4 0.1", V(VT_R4, 0.1f), VT_BSTR, S_OK, L"BSTR '0.1'"});
    cases.push_back({"R4 third", V(VT_R4, 1.0f / 3), VT_BSTR, S_OK, L"BSTR '0.3333333'"});
    cases.push_back({"empty", Make(VT_EMPTY), VT_BSTR, S_OK, L"BSTR ''"});
    Check(cases);

    // VT_EMPTY gives an empty text, not a null one.
    platform::unique_variant out;
    auto empty = Make(VT_EMPTY);
    ASSERT_EQ(VariantChangeType(out.get(), empty.get(), 0, VT_BSTR), S_OK);
    // A reader may use the text at once without a null check, so the pointer itself is tested and
    // not just its description.
    EXPECT_NE(out->bstrVal, nullptr);
}

// VT_BOOL to text is a number without flags and a word with VARIANT_ALPHABOOL; it keeps its
// 16 bits when it becomes an integer.
TEST(VariantChangeType, BoolConversions) {
    std::vector<Conversion> cases;
    cases.push_back({"true to text", Bool(true), VT_BSTR, S_OK, L"BSTR '-1'"});
    cases.push_back({"false to text", Bool(false), VT_BSTR, S_OK, L"BSTR '0'"});
    // The flag changes the text only: the same source gives '-1' two rows above.
    cases.push_back({"true alpha", Bool(true), VT_BSTR, S_OK, L"BSTR 'True'", VARIANT_ALPHABOOL});
    cases.push_back(
        {"false alpha", Bool(false), VT_BSTR, S_OK, L"BSTR 'False'", VARIANT_ALPHABOOL});
    cases.push_back({"true local", Bool(true), VT_BSTR, S_OK, L"BSTR 'True'", VARIANT_LOCALBOOL});
    cases.push_back({"true to I4", Bool(true), VT_I4, S_OK, L"I4 -1"});
    cases.push_back({"true to I1", Bool(true), VT_I1, S_OK, L"I1 -1"});
    // True is the 16-bit pattern 0xFFFF, and its low byte is 255. There is no overflow here,
    // although the I4 value -1 is refused by every unsigned type in the integer table.
    cases.push_back({"true to UI1", Bool(true), VT_UI1, S_OK, L"UI1 255"});
    cases.push_back({"true to UI2", Bool(true), VT_UI2, S_OK, L"UI2 65535"});
    // The 16-bit -1 is sign-extended to 32 bits before it is read as unsigned, hence 4294967295
    // and not 65535.
    cases.push_back({"true to UI4", Bool(true), VT_UI4, S_OK, L"UI4 4294967295"});
    cases.push_back({"true to R8", Bool(true), VT_R8, S_OK, L"R8 -1"});
    cases.push_back({"false to UI1", Bool(false), VT_UI1, S_OK, L"UI1 0"});

    cases.push_back({"I4 0", V(VT_I4, LONG{0}), VT_BOOL, S_OK, L"BOOL 0"});
    // Any nonzero number becomes -1, not its own value.
    cases.push_back({"I4 5", V(VT_I4, LONG{5}), VT_BOOL, S_OK, L"BOOL -1"});
    cases.push_back({"UI8 max", V(VT_UI8, kUI8Max), VT_BOOL, S_OK, L"BOOL -1"});
    cases.push_back({"R8 0", V(VT_R8, 0.0), VT_BOOL, S_OK, L"BOOL 0"});
    // Compared with zero as a real. Rounding to an integer first would turn 0.1 into 0 and so into
    // false.
    cases.push_back({"R8 0.1", V(VT_R8, 0.1), VT_BOOL, S_OK, L"BOOL -1"});
    cases.push_back({"empty", Make(VT_EMPTY), VT_BOOL, S_OK, L"BOOL 0"});
    cases.push_back({"text True", Text(L"True"), VT_BOOL, S_OK, L"BOOL -1"});
    cases.push_back({"text  false ", Text(L" false "), VT_BOOL, S_OK, L"BOOL 0"});
    cases.push_back({"text TRUE", Text(L"TRUE"), VT_BOOL, S_OK, L"BOOL -1"});
    // The words are also accepted between a pair of # marks. One mark alone is a mismatch, and the
    // marked form means nothing to an integer target.
    cases.push_back({"text #TRUE#", Text(L"#TRUE#"), VT_BOOL, S_OK, L"BOOL -1"});
    cases.push_back({"text #false#", Text(L" #false# "), VT_BOOL, S_OK, L"BOOL 0"});
    cases.push_back({"text #True", Text(L"#True"), VT_BOOL, DISP_E_TYPEMISMATCH, L""});
    cases.push_back({"text #TRUE# to I4", Text(L"#TRUE#"), VT_I4, DISP_E_TYPEMISMATCH, L""});
    // When the text is no boolean word, a number serves: nonzero is true, and "0.0" is false.
    cases.push_back({"text 1", Text(L"1"), VT_BOOL, S_OK, L"BOOL -1"});
    cases.push_back({"text -1", Text(L"-1"), VT_BOOL, S_OK, L"BOOL -1"});
    cases.push_back({"text 0.0", Text(L"0.0"), VT_BOOL, S_OK, L"BOOL 0"});
    cases.push_back({"text yes", Text(L"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, L""});
    // Empty text is a mismatch here as well, while VT_EMPTY is false.
    cases.push_back({"text empty", Text(L""), VT_BOOL, DISP_E_TYPEMISMATCH, L""});
    Check(cases);
}

// Text and integers become reals; values beyond the target's range overflow.
TEST(VariantChangeType, ToReals) {
    std::vector<Conversion> cases;
    cases.push_back({"text 1.5", Text(L"1.5"), VT_R8, S_OK, L"R8 1.5"});
    cases.push_back({"text -2.25e2", Text(L" -2.25e2 "), VT_R8, S_OK, L"R8 -225"});
    // Describe() shows an R8 with 17 significant digits, enough to tell neighbouring doubles
    // apart, so 0.1 appears with its error.
    cases.push_back({"text 0.1", Text(L"0.1"), VT_R8, S_OK, L"R8 0.10000000000000001"});
    cases.push_back({"text 1e400", Text(L"1e400"), VT_R8, DISP_E_OVERFLOW, L""});
    // Too small for a double is not an error: the value becomes 0, whereas 1e400 overflows.
    cases.push_back({"text 1e-400", Text(L"1e-400"), VT_R8, S_OK, L"R8 0"});
    cases.push_back({"text abc", Text(L"abc"), VT_R8, DISP_E_TYPEMISMATCH, L""});
    cases.push_back({"text 3.5e38 to R4", Text(L"3.5e38"), VT_R4, DISP_E_OVERFLOW, L""});
    // FLT_MAX is about 3.40282347e38, so 3.4e38 still fits; the expected text is the nearest
    // float.
    cases.push_back({"text 3.4e38 to R4", Text(L"3.4e38"), VT_R4, S_OK, L"R4 3.39999995e+38"});
    cases.push_back({"R8 1e300 to R4", V(VT_R8, 1e300), VT_R4, DISP_E_OVERFLOW, L""});
    cases.push_back({"R8 -1e300 to R4", V(VT_R8, -1e300), VT_R4, DISP_E_OVERFLOW, L""});
    const double infinity = std::numeric_limits<double>::infinity();
    const double flt_max = std::numeric_limits<float>::max();
    // Infinity counts as out of range when narrowing, but the R4 infinity further down widens to
    // R8 unchanged.
    cases.push_back({"R8 infinity to R4", V(VT_R8, infinity), VT_R4, DISP_E_OVERFLOW, L""});
    cases.push_back({"R8 -infinity to R4", V(VT_R8, -infinity), VT_R4, DISP_E_OVERFLOW, L""});
    // This is the smallest double above FLT_MAX. A cast to float would round it back to FLT_MAX,
    // so the range must be checked on the double before narrowing.
    cases.push_back({"R8 just beyond FLT_MAX to R4", V(VT_R8, std::nextafter(flt_max, infinity)),
                     VT_R4, DISP_E_OVERFLOW, L""});
    cases.push_back({"R8 -FLT_MAX to R4", V(VT_R8, -flt_max), VT_R4, S_OK, L"R4 -3.40282347e+38"});
    // Slightly above FLT_MAX, though parsing it directly as a float would round it to FLT_MAX. The
    // expected overflow matches the R8 row above.
    cases.push_back(
        {"text 3.4028235e38 to R4", Text(L"3.4028235e38"), VT_R4, DISP_E_OVERFLOW, L""});
    cases.push_back({"R4 infinity to R8", V(VT_R4, std::numeric_limits<float>::infinity()), VT_R8,
                     S_OK, L"R8 inf"});
    cases.push_back({"R8 0.5 to R4", V(VT_R8, 0.5), VT_R4, S_OK, L"R4 0.5"});
    // Widening is exact, so the error of 0.1f becomes visible in the longer text.
    cases.push_back({"R4 0.1 to R8", V(VT_R4, 0.1f), VT_R8, S_OK, L"R8 0.10000000149011612"});
    // 2^63 - 1 needs 63 bits and a double keeps 53, so it rounds to 2^63; the lost digit is not an
    // error.
    cases.push_back({"I8 max to R8", V(VT_I8, kI8Max), VT_R8, S_OK, L"R8 9.2233720368547758e+18"});
    cases.push_back({"I4 to R4", V(VT_I4, LONG{-3}), VT_R4, S_OK, L"R4 -3"});
    cases.push_back({"empty", Make(VT_EMPTY), VT_R8, S_OK, L"R8 0"});
    cases.push_back({"empty to I4", Make(VT_EMPTY), VT_I4, S_OK, L"I4 0"});
    Check(cases);
}

// Invalid types are DISP_E_BADVARTYPE; valid types without a conversion are a mismatch.
TEST(VariantChangeType, BadTypesAndMissingConversions) {
    std::vector<Conversion> cases;
    cases.push_back({"source 15", Make(15), VT_I4, DISP_E_BADVARTYPE, L""});
    cases.push_back({"target 15", V(VT_I4, LONG{1}), 15, DISP_E_BADVARTYPE, L""});
    // VT_VARIANT makes sense behind a reference or as an array element but not as the type of a
    // value, so it counts as invalid, not as a missing conversion.
    cases.push_back({"target VARIANT", V(VT_I4, LONG{1}), VT_VARIANT, DISP_E_BADVARTYPE, L""});
    cases.push_back(
        {"target vector", V(VT_I4, LONG{1}), VT_VECTOR | VT_I4, DISP_E_BADVARTYPE, L""});
    cases.push_back({"target record", V(VT_I4, LONG{1}), VT_RECORD, DISP_E_BADVARTYPE, L""});
    cases.push_back({"target LPWSTR", V(VT_I4, LONG{1}), VT_LPWSTR, DISP_E_BADVARTYPE, L""});
    cases.push_back({"NULL to I4", Make(VT_NULL), VT_I4, DISP_E_TYPEMISMATCH, L""});
    cases.push_back({"NULL to text", Make(VT_NULL), VT_BSTR, DISP_E_TYPEMISMATCH, L""});
    // NULL converts to nothing but itself, apart from EMPTY, which the next row reaches from an I4
    // by dropping the value.
    cases.push_back({"NULL to NULL", Make(VT_NULL), VT_NULL, S_OK, L"NULL"});
    cases.push_back({"anything to EMPTY", V(VT_I4, LONG{1}), VT_EMPTY, S_OK, L"EMPTY"});
    cases.push_back({"I4 to ERROR", V(VT_I4, LONG{1}), VT_ERROR, DISP_E_TYPEMISMATCH, L""});
    cases.push_back({"ERROR to I4", V(VT_ERROR, E_FAIL), VT_I4, DISP_E_TYPEMISMATCH, L""});
    // The payload 10000 is the currency amount 1, which would fit an I4, so the mismatch concerns
    // the type and not the range.
    cases.push_back({"CY to I4", V(VT_CY, LONGLONG{10000}), VT_I4, DISP_E_TYPEMISMATCH, L""});
    cases.push_back({"DATE to text", V(VT_DATE, 1.0), VT_BSTR, DISP_E_TYPEMISMATCH, L""});
    cases.push_back({"I4 to DISPATCH", V(VT_I4, LONG{1}), VT_DISPATCH, DISP_E_TYPEMISMATCH, L""});
    cases.push_back({"I4 to array", V(VT_I4, LONG{1}), VT_ARRAY | VT_I4, DISP_E_TYPEMISMATCH, L""});
    cases.push_back(
        {"I4 to reference", V(VT_I4, LONG{1}), VT_BYREF | VT_I4, DISP_E_TYPEMISMATCH, L""});
    // The array is attached after Make(), so it needs a named variant first. Moving that into the
    // row hands over ownership, and the row frees the array.
    platform::unique_variant array = Make(VT_ARRAY | VT_I4);
    array->parray = SafeArrayCreateVector(VT_I4, 0, 1);
    cases.push_back({"array to I4", std::move(array), VT_I4, DISP_E_TYPEMISMATCH, L""});
    Check(cases);
}

// A conversion to the type already held is a deep copy, arrays included.
TEST(VariantChangeType, SameTypeIsACopy) {
    platform::unique_variant array = Make(VT_ARRAY | VT_I4);
    array->parray = SafeArrayCreateVector(VT_I4, 0, 1);
    platform::unique_variant out;
    ASSERT_EQ(VariantChangeType(out.get(), array.get(), 0, VT_ARRAY | VT_I4), S_OK);
    EXPECT_EQ(out->vt, VT_ARRAY | VT_I4);
    // A shared pointer would make both variants free the same array.
    EXPECT_NE(out->parray, array->parray);

    auto text = Text(L"same");
    // `out` still holds the array copy, so this call also has to free an array before it stores a
    // text.
    ASSERT_EQ(VariantChangeType(out.get(), text.get(), 0, VT_BSTR), S_OK);
    EXPECT_NE(out->bstrVal, text->bstrVal);
    EXPECT_EQ(platform::testing::Describe(*out.get()), L"BSTR 'same'");

    int alive = 0;
    {
        platform::unique_variant object = Make(VT_UNKNOWN);
        auto* probe = new test::Probe(&alive);
        // The variant takes over the probe's initial reference, so there is no AddRef here; that
        // is why the count below is 2, one for each variant.
        object->punkVal = probe;
        ASSERT_EQ(VariantChangeType(out.get(), object.get(), 0, VT_UNKNOWN), S_OK);
        EXPECT_EQ(probe->References(), 2u);
        // An object that lacks the interface reports E_NOINTERFACE, not a mismatch. The mismatch
        // two lines below is for a target that no object converts to.
        EXPECT_EQ(VariantChangeType(out.get(), object.get(), 0, VT_DISPATCH), E_NOINTERFACE);
        EXPECT_EQ(out->vt, VT_UNKNOWN) << "kept on failure";
        EXPECT_EQ(VariantChangeType(out.get(), object.get(), 0, VT_BSTR), DISP_E_TYPEMISMATCH);
        // `out` must let go while `object` still holds the probe, or the count on the next line
        // could not be read.
        out.reset();
        EXPECT_EQ(probe->References(), 1u);
    }
    EXPECT_EQ(alive, 0);
}

// A reference converts as the value it refers to, which stays the caller's.
TEST(VariantChangeType, ReferencesAreFollowed) {
    LONG number = 12;
    // A plain VARIANT is enough for a reference: it owns nothing, so nothing has to be cleared.
    VARIANT by_number = platform::testing::Ref(VT_BYREF | VT_I4, &number);
    platform::unique_variant out;
    ASSERT_EQ(VariantChangeType(out.get(), &by_number, 0, VT_BSTR), S_OK);
    EXPECT_EQ(platform::testing::Describe(*out.get()), L"BSTR '12'");
    // The target type equals the type referred to, yet the result must be a plain I4 without
    // VT_BYREF.
    ASSERT_EQ(VariantChangeType(out.get(), &by_number, 0, VT_I4), S_OK);
    EXPECT_EQ(platform::testing::Describe(*out.get()), L"I4 12");

    auto inner = Text(L"5");
    VARIANT by_variant = platform::testing::Ref(VT_BYREF | VT_VARIANT, inner.get());
    // Two steps in one call: the reference leads to the inner variant, whose text "5" is then
    // parsed.
    ASSERT_EQ(VariantChangeType(out.get(), &by_variant, 0, VT_UI1), S_OK);
    EXPECT_EQ(platform::testing::Describe(*out.get()), L"UI1 5");
    EXPECT_EQ(platform::testing::Describe(*inner.get()), L"BSTR '5'");

    // The null pointer is reported as E_INVALIDARG before any conversion is tried, and `out` keeps
    // the UI1 from the step above.
    VARIANT dangling = platform::testing::Ref(VT_BYREF | VT_BSTR, nullptr);
    EXPECT_EQ(VariantChangeType(out.get(), &dangling, 0, VT_I4), E_INVALIDARG);
    EXPECT_EQ(platform::testing::Describe(*out.get()), L"UI1 5");
}

// Source and destination may be one variant; the old value is freed, or kept on failure.
TEST(VariantChangeType, InPlaceConversion) {
    auto v = Text(L" 12 ");
    // The number has to be read from the text before the text is freed, because source and
    // destination are the same variant.
    ASSERT_EQ(VariantChangeType(v.get(), v.get(), 0, VT_I4), S_OK);  // BSTR freed (leak check)
    EXPECT_EQ(platform::testing::Describe(*v.get()), L"I4 12");
    ASSERT_EQ(VariantChangeType(v.get(), v.get(), 0, VT_BSTR), S_OK);
    EXPECT_EQ(platform::testing::Describe(*v.get()), L"BSTR '12'");
    ASSERT_EQ(VariantChangeType(v.get(), v.get(), 0, VT_I1), S_OK);
    EXPECT_EQ(platform::testing::Describe(*v.get()), L"I1 12");
    auto word = Text(L"word");
    // On a mismatch the variant is still its own source, so clearing it early would lose the
    // caller's text.
    EXPECT_EQ(VariantChangeType(word.get(), word.get(), 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(platform::testing::Describe(*word.get()), L"BSTR 'word'");
}

// Failures of allocation or of clearing the destination leave everything as it was.
TEST(VariantChangeType, FailureLeavesDestinationUnchanged) {
    auto out = Text(L"keep");
    BSTR const kept = out->bstrVal;
    auto number = Make(VT_I4, LONG{5});
    // The failure is armed after `out` has its text; armed earlier, it would hit the allocation
    // inside Text().
    platform::testing::FailNextBstrAllocation();
    EXPECT_EQ(VariantChangeType(out.get(), number.get(), 0, VT_BSTR), E_OUTOFMEMORY);
    EXPECT_EQ(out->bstrVal, kept);

    platform::unique_variant locked = Make(VT_ARRAY | VT_I4);
    locked->parray = SafeArrayCreateVector(VT_I4, 0, 1);
    ASSERT_EQ(SafeArrayLock(locked->parray), S_OK);
    // The number converts to text without trouble; what fails is clearing the locked array in the
    // destination.
    EXPECT_EQ(VariantChangeType(locked.get(), number.get(), 0, VT_BSTR), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(locked->vt, VT_ARRAY | VT_I4);
    // Unlocked again so that the variant can free the array at the end of the test.
    ASSERT_EQ(SafeArrayUnlock(locked->parray), S_OK);

    EXPECT_EQ(VariantChangeType(nullptr, number.get(), 0, VT_I4), E_INVALIDARG);
    EXPECT_EQ(VariantChangeType(out.get(), nullptr, 0, VT_I4), E_INVALIDARG);
    // The variant with a locale argument goes the same way and replaces the text kept so far.
    EXPECT_EQ(VariantChangeTypeEx(out.get(), number.get(), LOCALE_INVARIANT, 0, VT_R8), S_OK);
    EXPECT_EQ(platform::testing::Describe(*out.get()), L"R8 5");
}

// Integers survive the trip through text and back unchanged, at the edges of every type.
TEST(VariantChangeType, IntegersRoundTripThroughText) {
    // `low` is signed and `high` unsigned, so that one struct can hold both -2^63 and 2^64 - 1.
    struct Edge {
        VARTYPE vt;
        LONGLONG low;
        ULONGLONG high;
    };
    const Edge edges[] = {{VT_I1, -128, 127},
                          {VT_UI1, 0, 255},
                          {VT_I2, -32768, 32767},
                          {VT_UI2, 0, 65535},
                          {VT_I4, -2147483647 - 1, 2147483647},
                          {VT_UI4, 0, 4294967295u},
                          {VT_I8, kI8Min, static_cast<ULONGLONG>(kI8Max)},
                          {VT_UI8, 0, kUI8Max}};
    for (const Edge& edge : edges) {
        // The bounds are carried as raw 64-bit patterns: -128 becomes 0xFFFFFFFFFFFFFF80. The 1
        // adds an ordinary value for each type.
        for (const ULONGLONG bits : {static_cast<ULONGLONG>(edge.low), edge.high, ULONGLONG{1}}) {
            platform::unique_variant v = Make(VT_UI8, bits);
            // Changing the tag reinterprets the stored bytes. On a little-endian machine the
            // narrow member reads the low ones, so 0x80 comes back as the I1 value -128. Integers
            // own nothing, so the change leaks nothing.
            v->vt = edge.vt;
            const std::wstring before = platform::testing::Describe(*v.get());
            ASSERT_EQ(VariantChangeType(v.get(), v.get(), 0, VT_BSTR), S_OK) << before;
            ASSERT_EQ(VariantChangeType(v.get(), v.get(), 0, edge.vt), S_OK) << before;
            EXPECT_EQ(platform::testing::Describe(*v.get()), before);
        }
    }
}
