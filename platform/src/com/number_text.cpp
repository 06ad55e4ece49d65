/*
 * Reads numbers from text and writes them back without using the locale. ParseNumber only splits
 * the text into views of its digits; RoundToInteger, ToReal and IsZero then work from those views,
 * so the text must outlive the NumberText. Digits gives them a common picture of the value, with
 * outer zeros removed and the exponent worked into the position of the point. Plain and prefixed
 * integers have parsers of their own that need none of this.
 */
#include "com/number_text.h"

#include <charconv>
#include <cmath>
#include <iterator>

namespace platform::detail {

namespace {

// Far above any exponent of use, yet small enough that one more step of times ten plus a digit
// fits a long long.
constexpr long long kExponentCap = 1'000'000'000;
// The largest magnitude RoundToInteger accepts: 2^64, exclusive.
constexpr Int128 kLimit = static_cast<Int128>(1) << 64;

bool IsBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

std::wstring_view TakeDigits(std::wstring_view text, std::size_t* at) {
    const std::size_t start = *at;
    while (*at < text.size() && IsDigit(text[*at])) ++*at;
    return text.substr(start, *at - start);
}

// The significant digits of a number: digit(i) for i below count, and the position of the
// decimal point relative to the first of them (value = 0.d0d1... * 10^point).
class Digits {
public:
    // For "0012.50e1" the zeros at both ends go, leaving digits 1, 2, 5; the point is 4 - 2 + 1 =
    // 3, so the value is 0.125 * 10^3 = 125. A number of zeros only has count 0.
    explicit Digits(const NumberText& number)
        : integer_(number.integer_digits), fraction_(number.fraction_digits) {
        const std::size_t total = integer_.size() + fraction_.size();
        while (first_ < total && At(first_) == L'0') ++first_;
        std::size_t last = total;
        while (last > first_ && At(last - 1) == L'0') --last;
        count_ = last - first_;
        long long exponent = 0;
        for (const wchar_t c : number.exponent_digits) {
            exponent = exponent * 10 + (c - L'0');
            if (exponent > kExponentCap) exponent = kExponentCap;
        }
        if (number.exponent_negative) exponent = -exponent;
        point_ =
            static_cast<long long>(integer_.size()) - static_cast<long long>(first_) + exponent;
    }

    std::size_t count() const { return count_; }
    long long point() const { return point_; }
    int digit(std::size_t i) const { return At(first_ + i) - L'0'; }

private:
    // Treats the integer and fraction digits as one run, without copying them.
    wchar_t At(std::size_t i) const {
        return i < integer_.size() ? integer_[i] : fraction_[i - integer_.size()];
    }

    std::wstring_view integer_;
    std::wstring_view fraction_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    long long point_ = 0;
};

}  // namespace

std::optional<NumberText> ParseNumber(std::wstring_view text) {
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) ++at;
    NumberText number;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) {
        number.negative = text[at] == L'-';
        ++at;
    }
    number.integer_digits = TakeDigits(text, &at);
    if (at < text.size() && text[at] == L'.') {
        ++at;
        number.fraction_digits = TakeDigits(text, &at);
    }
    // "5." and ".5" are numbers, a lone point or sign is not.
    if (number.integer_digits.empty() && number.fraction_digits.empty()) return std::nullopt;
    if (at < text.size() && (text[at] == L'e' || text[at] == L'E')) {
        ++at;
        if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) {
            number.exponent_negative = text[at] == L'-';
            ++at;
        }
        number.exponent_digits = TakeDigits(text, &at);
        // An exponent mark must be followed by a digit, so "1e" and "1e+" are refused.
        if (number.exponent_digits.empty()) return std::nullopt;
    }
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at != text.size()) return std::nullopt;
    return number;
}

bool ParsePlainInteger(std::wstring_view text, long long* value) {
    std::size_t at = 0;
    const std::size_t end = text.size();
    while (at < end && IsBlank(text[at])) ++at;
    bool negative = false;
    if (at < end && (text[at] == L'+' || text[at] == L'-')) negative = text[at++] == L'-';
    const std::size_t first = at;
    long long magnitude = 0;
    // 18 digits fit a long long without an overflow check. A 19th digit stops the loop and is then
    // found where the end should be, which gives false.
    while (at < end && IsDigit(text[at]) && at - first < 18)
        magnitude = magnitude * 10 + (text[at++] - L'0');
    if (at == first) return false;
    while (at < end && IsBlank(text[at])) ++at;
    if (at != end) return false;
    *value = negative ? -magnitude : magnitude;
    return true;
}

std::optional<PrefixedInteger> ParsePrefixedInteger(std::wstring_view text) {
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) ++at;
    // The shortest form is "&", a radix letter and one digit.
    if (text.size() - at < 3 || text[at] != L'&') return std::nullopt;
    const wchar_t radix = text[at + 1];
    unsigned shift = 0;
    if (radix == L'H' || radix == L'h') shift = 4;
    if (radix == L'O' || radix == L'o') shift = 3;
    if (shift == 0) return std::nullopt;
    at += 2;
    const std::size_t first = at;
    PrefixedInteger number;
    for (; at < text.size(); ++at) {
        const wchar_t c = text[at];
        int digit = -1;
        if (IsDigit(c)) digit = c - L'0';
        if (shift == 4 && c >= L'a' && c <= L'f') digit = c - L'a' + 10;
        if (shift == 4 && c >= L'A' && c <= L'F') digit = c - L'A' + 10;
        // The limit is 16 for hex and 8 for octal, so "&O18" stops at the 8 and is refused below
        // as trailing text.
        if (digit < 0 || digit >= (1 << shift)) break;
        // Bits about to be shifted out mean the value needs more than 64. The scan goes on, so
        // that malformed text is still told apart from a number that is too large.
        if ((number.value >> (64 - shift)) != 0) number.hr = DISP_E_OVERFLOW;
        number.value = (number.value << shift) | static_cast<unsigned>(digit);
    }
    if (at == first) return std::nullopt;
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at != text.size()) return std::nullopt;
    return number;
}

bool IsZero(const NumberText& number) { return Digits(number).count() == 0; }

HRESULT RoundToInteger(const NumberText& number, Int128* value) {
    const Digits digits(number);
    if (digits.count() == 0) {
        *value = 0;
        return S_OK;
    }
    // 2^64 has 20 digits; a point further right is out of range.
    if (digits.point() > 20) return DISP_E_OVERFLOW;
    Int128 magnitude = 0;
    // Places past the last significant digit count as zero: "12e2" has digits 1, 2 and point 4,
    // giving 1200. With at most 20 places the sum fits an Int128.
    for (long long i = 0; i < digits.point(); ++i) {
        const auto index = static_cast<std::size_t>(i);
        magnitude = magnitude * 10 + (index < digits.count() ? digits.digit(index) : 0);
    }
    // A negative point means a value below 0.1, which rounds to 0 without looking at a digit.
    if (digits.point() >= 0 && static_cast<std::size_t>(digits.point()) < digits.count()) {
        const auto index = static_cast<std::size_t>(digits.point());
        const int first = digits.digit(index);
        const bool rest = index + 1 < digits.count();  // trailing zeros are not counted
        // An exact half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 2.51 has a
        // rest and gives 3.
        if (first > 5 || (first == 5 && (rest || magnitude % 2 != 0))) ++magnitude;
    }
    // Tested after rounding, since 18446744073709551615.5 only reaches 2^64 by rounding up.
    if (magnitude >= kLimit) return DISP_E_OVERFLOW;
    *value = number.negative ? -magnitude : magnitude;
    return S_OK;
}

HRESULT RoundToInteger(double real, Int128* value) {
    if (!std::isfinite(real)) return DISP_E_OVERFLOW;
    double rounded = std::floor(real);
    const double fraction = real - rounded;
    // floor also leaves a fraction from 0 up for negative numbers: -2.5 gives -3 and 0.5, and as
    // -3 is odd the result is -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0)) rounded += 1.0;
    constexpr double kLimitReal = 18446744073709551616.0;  // 2^64
    // Must come before the cast below, because converting a double outside the integer's range is
    // undefined.
    if (rounded <= -kLimitReal || rounded >= kLimitReal) return DISP_E_OVERFLOW;
    const bool negative = rounded < 0;
    const auto magnitude = static_cast<unsigned long long>(negative ? -rounded : rounded);
    *value = negative ? -static_cast<Int128>(magnitude) : static_cast<Int128>(magnitude);
    return S_OK;
}

HRESULT ToReal(const NumberText& number, double* value) {
    const Digits digits(number);
    if (digits.count() == 0) {
        *value = number.negative ? -0.0 : 0.0;
        return S_OK;
    }
    // from_chars takes no plus sign, so the text is rebuilt from its parts. The leading 0 gives
    // ".5" a digit before its point.
    std::string ascii = number.negative ? "-0" : "0";
    for (const wchar_t c : number.integer_digits) ascii.push_back(static_cast<char>(c));
    ascii.push_back('.');
    for (const wchar_t c : number.fraction_digits) ascii.push_back(static_cast<char>(c));
    if (!number.exponent_digits.empty()) {
        ascii += number.exponent_negative ? "e-" : "e+";
        for (const wchar_t c : number.exponent_digits) ascii.push_back(static_cast<char>(c));
    }
    double parsed = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), parsed);
    // from_chars reports overflow and underflow with the same error, and the point tells them
    // apart: 1e400 has point 401 and overflows, 1e-400 has point -399 and becomes zero with its
    // sign.
    if (error == std::errc::result_out_of_range) {
        if (digits.point() > 0) return DISP_E_OVERFLOW;
        parsed = number.negative ? -0.0 : 0.0;
    } else if (error != std::errc{} || end != ascii.data() + ascii.size()) {
        return DISP_E_TYPEMISMATCH;
    }
    if (!std::isfinite(parsed)) return DISP_E_OVERFLOW;
    *value = parsed;
    return S_OK;
}

std::wstring FormatInteger(Int128 value) {
    const bool negative = value < 0;
    auto magnitude = static_cast<unsigned __int128>(negative ? -value : value);
    // Filled from the end backwards; 48 places hold the 39 digits of a 128-bit value and a sign.
    // The do loop runs at least once, so that 0 gives "0".
    wchar_t buffer[48];
    wchar_t* at = buffer + std::size(buffer);
    do {
        *--at = static_cast<wchar_t>(L'0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--at = L'-';
    return {at, buffer + std::size(buffer)};
}

std::wstring FormatReal(double value, int digits) {
    if (value == 0) return L"0";  // negative zero too
    char buffer[64];
    // The general form drops trailing zeros, so 0.5 with 15 digits is "0.5". It writes a small e,
    // which the loop below turns into E.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    if (error != std::errc{}) return L"0";  // cannot happen with this buffer
    std::wstring text;
    for (const char* at = buffer; at != end; ++at) text.push_back(*at == 'e' ? L'E' : *at);
    return text;
}

}  // namespace platform::detail
