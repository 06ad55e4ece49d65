// Numbers in text as VariantChangeType reads and writes them (invariant format): blanks around,
// an optional sign, digits with an optional decimal point, an optional exponent.
#pragma once

#include "kernel/winerror.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::detail {

using Int128 = __int128;

struct NumberText {
    bool negative = false;
    std::wstring_view integer_digits;   // before the decimal point
    std::wstring_view fraction_digits;  // after it
    bool exponent_negative = false;
    std::wstring_view exponent_digits;  // empty without an exponent
};

// The parts of a number, or empty for text that is no number.
std::optional<NumberText> ParseNumber(std::wstring_view text);

// The value of text that is only an optionally signed run of at most 18 digits, blanks around;
// false for anything else (which ParseNumber then reads). The common case, kept fast.
bool ParsePlainInteger(std::wstring_view text, long long* value);

// An integer written "&H" with hex digits or "&O" with octal digits (either case), blanks
// around, no sign: "&HFF" is 255.
struct PrefixedInteger {
    HRESULT hr = S_OK;  // DISP_E_OVERFLOW when the value is beyond 64 bits
    unsigned long long value = 0;
};
// The value of such text, or empty for text of another form.
std::optional<PrefixedInteger> ParsePrefixedInteger(std::wstring_view text);

// The value rounded to an integer, half to even, exactly. DISP_E_OVERFLOW when it is beyond
// the 64-bit unsigned range in either direction.
HRESULT RoundToInteger(const NumberText& number, Int128* value);
// A real rounded half to even, DISP_E_OVERFLOW for NaN, infinities and values beyond the
// 64-bit unsigned range in either direction.
HRESULT RoundToInteger(double real, Int128* value);
// The nearest double; DISP_E_OVERFLOW beyond the double range (underflow gives zero).
HRESULT ToReal(const NumberText& number, double* value);
// True when the value is zero.
bool IsZero(const NumberText& number);

// Decimal text of an integer.
std::wstring FormatInteger(Int128 value);
// Text of a real with up to `digits` significant digits, in exponent form ("1E+20") when the
// exponent is below -5 or not below `digits`.
std::wstring FormatReal(double value, int digits);

}  // namespace platform::detail
