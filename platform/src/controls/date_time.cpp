// The date and time picker: the date as fields laid out by a format; arrows, digits and the
// "none" box change it and notify, messages from code do not.
#include "controls/date_time.h"

#include "ui/control_base.h"

#include "controls/controls_internal.h"
#include "user/controls.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message.h"
#include "user/paint.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace platform::ui {
namespace {

// Several parts share one SYSTEMTIME member: kHour12, kHour24 and kAmPm all work on wHour, kDay
// and kDayName on wDay. A change to one shows in the others.
enum class Part {
    kLiteral,
    kDay,
    kDayName,
    kMonth,
    kMonthName,
    kYear,
    kHour12,
    kHour24,
    kMinute,
    kSecond,
    kAmPm
};

// One run of format letters, or one stretch of fixed text. The literal is filled for kLiteral
// only, whose width is 0.
struct Token {
    Part part;
    int width;  // letters in the format: dd is 2
    std::wstring literal;
};

constexpr std::array<const wchar_t*, 12> kMonths = {L"январь",   L"февраль", L"март",   L"апрель",
                                                    L"май",      L"июнь",    L"июль",   L"август",
                                                    L"сентябрь", L"октябрь", L"ноябрь", L"декабрь"};
// The genitive forms, used when the format also has a day number: "5 мая" against "май 2024".
constexpr std::array<const wchar_t*, 12> kMonthsOf = {
    L"января", L"февраля", L"марта",    L"апреля",  L"мая",    L"июня",
    L"июля",   L"августа", L"сентября", L"октября", L"ноября", L"декабря"};
constexpr std::array<const wchar_t*, 12> kMonthsShort = {
    L"янв", L"фев", L"мар", L"апр", L"май", L"июн", L"июл", L"авг", L"сен", L"окт", L"ноя", L"дек"};
// Sunday comes first, to match the numbers DayOfWeek returns.
constexpr std::array<const wchar_t*, 7> kDays = {
    L"воскресенье", L"понедельник", L"вторник", L"среда", L"четверг", L"пятница", L"суббота"};
constexpr std::array<const wchar_t*, 7> kDaysShort = {L"Вс", L"Пн", L"Вт", L"Ср",
                                                      L"Чт", L"Пт", L"Сб"};

// The state of one control. The current index is either on a field or equal to tokens.size() when
// the format has no field, and code that reads tokens[current] tests for that first.
struct DateTime {
    SYSTEMTIME st{};
    // Only hides the date: st keeps its value meanwhile, so clearing the flag brings the same date
    // back.
    bool none = false;
    std::wstring format;  // empty: the style's own
    std::vector<Token> tokens;
    std::size_t current = 0;  // the token with the focus
    std::wstring typed;       // digits typed into the current field
    // The GDTR_MIN and GDTR_MAX bits tell which of min and max count; an end without its bit is
    // open.
    WPARAM range_set = 0;
    SYSTEMTIME min{}, max{};
    HFONT font = nullptr;
};

// 2024 and 2000 are leap years, 1900 is not.
bool Leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int year, int month) {
    static constexpr int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && Leap(year) ? 29 : kDaysIn[month - 1];
}

// The month is tested before DaysIn, which uses it as an index, so the order of the conditions
// matters. wDayOfWeek is not looked at, because it is computed anew wherever a date is handed out.
bool Valid(const SYSTEMTIME& st) {
    return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 &&
           st.wDay >= 1 && st.wDay <= DaysIn(st.wYear, st.wMonth) && st.wHour < 24 &&
           st.wMinute < 60 && st.wSecond < 60 && st.wMilliseconds < 1000;
}

WORD DayOfWeek(int year, int month, int day) {
    // Zeller's rule counted from Sunday.
    static constexpr int kShift[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so that a leap day adds to the dates after
    // it only. For 1 January 2024 the sum is 2023 + 505 - 20 + 5 + 0 + 1 = 2514, and 2514 % 7 = 1,
    // a Monday.
    if (month < 3) year -= 1;
    return static_cast<WORD>((year + year / 4 - year / 100 + year / 400 + kShift[month - 1] + day) %
                             7);
}

// Seconds of the day and the date as one comparable number.
long long Key(const SYSTEMTIME& st) {
    // Each factor is larger than the highest value of the member added after it, so an earlier
    // member outweighs all later ones: 31 January gives 1 * 32 + 31 = 63 within its year, 1
    // February 2 * 32 + 1 = 65. The numbers have gaps, so they serve for comparing, not for
    // counting seconds. Milliseconds are left out, and times within one second are equal.
    return ((((static_cast<long long>(st.wYear) * 13 + st.wMonth) * 32 + st.wDay) * 24 + st.wHour) *
                60 +
            st.wMinute) *
               60 +
           st.wSecond;
}

// Both ends belong to the range.
bool InRange(const DateTime& d, const SYSTEMTIME& st) {
    if ((d.range_set & GDTR_MIN) && Key(st) < Key(d.min)) return false;
    if ((d.range_set & GDTR_MAX) && Key(st) > Key(d.max)) return false;
    return true;
}

// The styles share bits, so they are compared as whole masks and in this order: the bits of
// DTS_SHORTDATECENTURYFORMAT include DTS_LONGDATEFORMAT, and testing the long format first would
// catch both.
std::wstring StyleFormat(DWORD style) {
    if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) return L"H:mm:ss";
    if ((style & DTS_SHORTDATECENTURYFORMAT) == DTS_SHORTDATECENTURYFORMAT) return L"dd.MM.yyyy";
    if (style & DTS_LONGDATEFORMAT) return L"d MMMM yyyy 'г.'";
    return L"dd.MM.yyyy";
}

// Splits a format into runs of one repeated letter and the text between them. "d MMMM yyyy 'г.'"
// gives six tokens: day, space, month name, space, year and " г.", the last one joined from the
// space and the quoted text.
std::vector<Token> Tokenize(const std::wstring& format) {
    std::vector<Token> tokens;
    // Adds to a preceding literal instead of starting a new token, so neighbouring pieces of fixed
    // text become one.
    const auto literal = [&](const std::wstring& text) {
        if (!tokens.empty() && tokens.back().part == Part::kLiteral) {
            tokens.back().literal += text;
        } else {
            tokens.push_back({Part::kLiteral, 0, text});
        }
    };
    for (std::size_t i = 0; i < format.size();) {
        const wchar_t c = format[i];
        if (c == L'\'') {
            // Quoted letters are taken as they are; without a closing quote the rest of the format
            // is literal.
            const std::size_t end = format.find(L'\'', i + 1);
            literal(
                format.substr(i + 1, (end == std::wstring::npos ? format.size() : end) - i - 1));
            i = end == std::wstring::npos ? format.size() : end + 1;
            continue;
        }
        std::size_t run = 1;
        while (i + run < format.size() && format[i + run] == c) ++run;
        int width = static_cast<int>(run);
        Part part = Part::kLiteral;
        switch (c) {
            case L'd':
                part = run >= 3 ? Part::kDayName : Part::kDay;
                break;
            case L'M':
                part = run >= 3 ? Part::kMonthName : Part::kMonth;
                break;
            case L'y':
                part = Part::kYear;
                break;
            case L'h':
                part = Part::kHour12;
                break;
            case L'H':
                part = Part::kHour24;
                break;
            case L'm':
                part = Part::kMinute;
                break;
            case L's':
                part = Part::kSecond;
                break;
            case L't':
                part = Part::kAmPm;
                break;
        }
        // A character that is no format letter stays in the text, with all its repeats.
        if (part == Part::kLiteral) {
            literal(format.substr(i, run));
        } else {
            // Widths are capped at the longest form Shown tells apart: "MMMMMM" counts as 4
            // letters, "yyyyyy" as 5.
            tokens.push_back({part, std::min(width, part == Part::kYear ? 5 : 4), {}});
        }
        i += run;
    }
    return tokens;
}

// Pads with zeros but never cuts: 5 with width 2 gives "05", 12 with width 1 stays "12".
std::wstring Number(int value, int width) {
    std::wstring text = std::to_wstring(value);
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width) - text.size(), L'0');
    return text;
}

std::wstring Shown(const DateTime& d, const Token& t) {
    const SYSTEMTIME& st = d.st;
    // Decides the case of a full month name. Only a day number counts; a weekday name alone leaves
    // the month in the nominative.
    bool has_day = false;
    for (const Token& other : d.tokens) has_day = has_day || other.part == Part::kDay;
    switch (t.part) {
        case Part::kLiteral:
            return t.literal;
        case Part::kDay:
            return Number(st.wDay, t.width);
        case Part::kDayName:
            return t.width == 3 ? kDaysShort[DayOfWeek(st.wYear, st.wMonth, st.wDay)]
                                : kDays[DayOfWeek(st.wYear, st.wMonth, st.wDay)];
        case Part::kMonth:
            return Number(st.wMonth, t.width);
        case Part::kMonthName:
            if (t.width == 3) return kMonthsShort[st.wMonth - 1u];
            return has_day ? kMonthsOf[st.wMonth - 1u] : kMonths[st.wMonth - 1u];
        case Part::kYear:
            // For 2024, "yy" gives 24, while "yyy" and "yyyy" both give 2024.
            if (t.width <= 2) return Number(st.wYear % 100, t.width);
            return Number(st.wYear, t.width == 3 ? 4 : t.width);
        case Part::kHour12:
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            return Number(st.wHour % 12 == 0 ? 12 : st.wHour % 12, t.width);
        case Part::kHour24:
            return Number(st.wHour, t.width);
        case Part::kMinute:
            return Number(st.wMinute, t.width);
        case Part::kSecond:
            return Number(st.wSecond, t.width);
        case Part::kAmPm: {
            const std::wstring mark = st.wHour < 12 ? L"AM" : L"PM";
            return t.width == 1 ? mark.substr(0, 1) : mark;
        }
    }
    return {};
}

// Paint draws the same pieces one by one, so the window text matches what is on screen.
std::wstring Text(const DateTime& d) {
    std::wstring text;
    for (const Token& t : d.tokens) text += Shown(d, t);
    return text;
}

bool IsField(const Token& t) { return t.part != Part::kLiteral; }

// Rebuilds the tokens from the set format or, when that is empty, from the window style as it is
// now. It runs at creation and on DTM_SETFORMATW, so a later style change has no effect on the
// tokens until the next such message.
void Retokenize(HWND hwnd, DateTime& d) {
    d.tokens = Tokenize(d.format.empty()
                            ? StyleFormat(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)))
                            : d.format);
    // The old index and typed digits belong to the old tokens, so the focus goes to the first
    // field.
    d.current = 0;
    while (d.current < d.tokens.size() && !IsField(d.tokens[d.current])) ++d.current;
    d.typed.clear();
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Reports the state already stored in d, so callers change d first. The date is sent along even
// when the flag says GDT_NONE.
void NotifyChange(HWND hwnd, DateTime& d) {
    NMDATETIMECHANGE record{};
    record.dwFlags = d.none ? GDT_NONE : GDT_VALID;
    record.st = d.st;
    record.st.wDayOfWeek = DayOfWeek(d.st.wYear, d.st.wMonth, d.st.wDay);
    InvalidateRect(hwnd, nullptr, TRUE);
    SendNotify(hwnd, DTN_DATETIMECHANGE, record.nmhdr);
}

// The field's value and its range.
struct Span {
    int low, high;
};

// The limits for arrow steps. The last day depends on the month and year now set, and the 12-hour
// field spans the whole day, so stepping up from 11 AM reaches 12 PM.
Span SpanOf(const DateTime& d, Part part) {
    switch (part) {
        case Part::kDay:
        case Part::kDayName:
            return {1, DaysIn(d.st.wYear, d.st.wMonth)};
        case Part::kMonth:
        case Part::kMonthName:
            return {1, 12};
        case Part::kYear:
            return {1601, 9999};
        case Part::kHour12:
        case Part::kHour24:
        case Part::kAmPm:
            return {0, 23};
        case Part::kMinute:
        case Part::kSecond:
            return {0, 59};
        case Part::kLiteral:
            break;
    }
    return {0, 0};
}

// Gives the member a part edits, or null for a literal, which is why the current token has to be a
// field.
WORD* FieldOf(SYSTEMTIME& st, Part part) {
    switch (part) {
        case Part::kDay:
        case Part::kDayName:
            return &st.wDay;
        case Part::kMonth:
        case Part::kMonthName:
            return &st.wMonth;
        case Part::kYear:
            return &st.wYear;
        case Part::kHour12:
        case Part::kHour24:
        case Part::kAmPm:
            return &st.wHour;
        case Part::kMinute:
            return &st.wMinute;
        case Part::kSecond:
            return &st.wSecond;
        case Part::kLiteral:
            break;
    }
    return nullptr;
}

// Sets a field from the user; the day follows a shorter month; nothing outside the range.
void SetField(HWND hwnd, DateTime& d, Part part, int value) {
    SYSTEMTIME st = d.st;
    *FieldOf(st, part) = static_cast<WORD>(value);
    st.wDay = static_cast<WORD>(std::min<int>(st.wDay, DaysIn(st.wYear, st.wMonth)));
    // A refused value leaves the date, the focus and the typed digits alone, so more digits can
    // still make it valid: with a range starting on the 20th, "2" is refused and "25" then
    // accepted.
    if (!Valid(st) || !InRange(d, st)) return;
    // Entering the value already shown sends no notification.
    if (Key(st) == Key(d.st)) return;
    // Stored before notifying, so a parent that asks for the date while handling the notification
    // gets the new one.
    d.st = st;
    NotifyChange(hwnd, d);
}

// Adds delta to the current field without carrying into its neighbours: a minute going from 59 to
// 0 leaves the hour as it is.
void Step(HWND hwnd, DateTime& d, int delta) {
    if (d.none || d.current >= d.tokens.size()) return;
    const Part part = d.tokens[d.current].part;
    const Span span = SpanOf(d, part);
    int value = *FieldOf(d.st, part);
    // Half a day per step, so 3 PM goes 15 + 12 = 27 and wraps to 3.
    if (part == Part::kAmPm) delta *= 12;
    value += delta;
    // The second remainder handles steps below the low end. In a month of 31 days, going down from
    // day 1 gives -1 % 31 = -1, then (-1 + 31) % 31 = 30, which is day 31.
    const int count = span.high - span.low + 1;
    value = span.low + ((value - span.low) % count + count) % count;  // arrows wrap in the field
    d.typed.clear();
    SetField(hwnd, d, part, value);
}

// Skips literals and stops at either end without wrapping; when there is no further field, the
// focus and the typed digits stay as they were.
void MoveField(HWND hwnd, DateTime& d, int direction) {
    std::size_t at = d.current;
    while (true) {
        if (direction < 0 && at == 0) return;
        at = direction < 0 ? at - 1 : at + 1;
        if (at >= d.tokens.size()) return;
        if (IsField(d.tokens[at])) break;
    }
    d.current = at;
    d.typed.clear();
    InvalidateRect(hwnd, nullptr, TRUE);
}

void Digit(HWND hwnd, DateTime& d, wchar_t c) {
    if (d.none || d.current >= d.tokens.size()) return;
    const Part part = d.tokens[d.current].part;
    if (part == Part::kDayName || part == Part::kAmPm) return;
    const std::size_t width = part == Part::kYear ? 4 : 2;
    d.typed += c;
    // After the last field is full, MoveField has nowhere to go and the digits remain, so the next
    // one starts a new number here.
    if (d.typed.size() > width) d.typed = std::wstring(1, c);
    int value = std::stoi(d.typed);
    // Typed hours keep the half of the day now set: 12 becomes 0 in the morning, and in the
    // afternoon 3 becomes 15 and 12 becomes 0 + 12 = 12.
    if (part == Part::kHour12 && value == 12) value = 0;
    if (part == Part::kHour12 && d.st.wHour >= 12) value += 12;
    if (part == Part::kYear && d.typed.size() < width) return;  // a year takes all its digits
    // Every digit is tried at once. For day 5 typed as "05", the "0" is refused as a day and the
    // "05" is taken.
    SetField(hwnd, d, part, value);
    if (d.typed.size() == width) MoveField(hwnd, d, 1);
}

// Paint and the click test in DateTimeProcedure both build on this size and have to agree.
constexpr int kBox = 13;  // the "none" check box at the left

void Paint(HWND hwnd, const DateTime& d, HDC hdc) {
    ControlColors(hwnd, hdc, WM_CTLCOLOREDIT, COLOR_WINDOW);
    SelectControlFont(hwnd, hdc, d.font);
    SetBkMode(hdc, TRANSPARENT);
    RECT client;
    GetClientRect(hwnd, &client);
    int x = 2;
    if (GetWindowLongPtrW(hwnd, GWL_STYLE) & DTS_SHOWNONE) {
        RECT box{2, (client.bottom - kBox) / 2, 2 + kBox, (client.bottom + kBox) / 2};
        DrawFrameControl(hdc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (d.none ? 0 : DFCS_CHECKED));
        // With the box the text starts at 2 + 13 + 4 = 19.
        x += kBox + 4;
    }
    if (d.none) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(hdc, &metrics);
    const int top = (client.bottom - metrics.tmHeight) / 2;
    for (std::size_t i = 0; i < d.tokens.size(); ++i) {
        const std::wstring text = Shown(d, d.tokens[i]);
        SIZE size{};
        GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size);
        // The highlight depends on the keyboard focus, so a focus change has to repaint the
        // control.
        const bool focused = GetFocus() == hwnd && i == d.current && !d.none;
        if (focused) {
            RECT cell{x, top, x + size.cx, top + metrics.tmHeight};
            FillRect(hdc, &cell, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
        TextOutW(hdc, x, top, text.c_str(), static_cast<int>(text.size()));
        if (focused) SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        x += size.cx;
    }
}

void Now(SYSTEMTIME& st) {
    const time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    st.wYear = static_cast<WORD>(local.tm_year + 1900);
    st.wMonth = static_cast<WORD>(local.tm_mon + 1);
    st.wDay = static_cast<WORD>(local.tm_mday);
    st.wHour = static_cast<WORD>(local.tm_hour);
    st.wMinute = static_cast<WORD>(local.tm_min);
    // C allows second 60 for a leap second, which Valid would refuse.
    st.wSecond = static_cast<WORD>(std::min(local.tm_sec, 59));
}

// Handles the keyboard, the mouse and the DTM_ messages on the control's DateTime. Changes by the
// user end in NotifyChange, while the DTM_ messages only store and repaint.
LRESULT DateTimeProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        DateTime* d = AttachModel<DateTime>(hwnd, message);
        if (d == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
        switch (message) {
            case WM_NCCREATE:
                Now(d->st);
                Retokenize(hwnd, *d);
                return TRUE;
            case WM_GETDLGCODE:
                // Keeps a dialog from using the arrow keys to move between controls, so that they
                // reach WM_KEYDOWN here.
                return DLGC_WANTARROWS | DLGC_WANTCHARS;
            case WM_GETTEXT:
                return CopyWindowText(Text(*d), wparam, lparam);
            case WM_GETTEXTLENGTH:
                return static_cast<LRESULT>(Text(*d).size());
            case WM_SETTEXT:
                // The text is derived from the date, so it cannot be set on its own.
                return FALSE;
            case WM_SETFONT:
                d->font = reinterpret_cast<HFONT>(wparam);
                return 0;
            case WM_GETFONT:
                return reinterpret_cast<LRESULT>(d->font);
            case DTM_GETSYSTEMTIME: {
                auto* out = reinterpret_cast<SYSTEMTIME*>(lparam);
                if (out == nullptr) return static_cast<LRESULT>(GDT_ERROR);
                // The caller's structure is left untouched when there is no date.
                if (d->none) return static_cast<LRESULT>(GDT_NONE);
                *out = d->st;
                out->wDayOfWeek = DayOfWeek(d->st.wYear, d->st.wMonth, d->st.wDay);
                return static_cast<LRESULT>(GDT_VALID);
            }
            case DTM_SETSYSTEMTIME: {
                if (wparam == GDT_NONE) {
                    if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & DTS_SHOWNONE)) return FALSE;
                    d->none = true;
                    InvalidateRect(hwnd, nullptr, TRUE);
                    return TRUE;
                }
                const auto* in = reinterpret_cast<const SYSTEMTIME*>(lparam);
                // The same tests as for user input, but a refusal is reported to the caller.
                if (wparam != GDT_VALID || in == nullptr || !Valid(*in) || !InRange(*d, *in))
                    return FALSE;
                d->st = *in;
                d->none = false;
                d->typed.clear();
                InvalidateRect(hwnd, nullptr, TRUE);
                return TRUE;
            }
            case DTM_GETRANGE: {
                auto* out = reinterpret_cast<SYSTEMTIME*>(lparam);
                if (out == nullptr) return 0;
                out[0] = (d->range_set & GDTR_MIN) ? d->min : SYSTEMTIME{};
                out[1] = (d->range_set & GDTR_MAX) ? d->max : SYSTEMTIME{};
                return static_cast<LRESULT>(d->range_set);
            }
            case DTM_SETRANGE: {
                const auto* in = reinterpret_cast<const SYSTEMTIME*>(lparam);
                // With neither bit set the range is removed, and then lparam may be null.
                const WPARAM set = wparam & (GDTR_MIN | GDTR_MAX);
                if (set != 0 && in == nullptr) return FALSE;
                // Both ends are tested before either is stored, so a refused call keeps the old
                // range.
                if (((set & GDTR_MIN) && !Valid(in[0])) || ((set & GDTR_MAX) && !Valid(in[1])))
                    return FALSE;
                d->range_set = set;
                if (set & GDTR_MIN) d->min = in[0];
                if (set & GDTR_MAX) d->max = in[1];
                // The date moves into the new range.
                if ((set & GDTR_MIN) && Key(d->st) < Key(d->min)) d->st = d->min;
                if ((set & GDTR_MAX) && Key(d->st) > Key(d->max)) d->st = d->max;
                InvalidateRect(hwnd, nullptr, TRUE);
                return TRUE;
            }
            case DTM_SETFORMATW: {
                const auto* format = reinterpret_cast<LPCWSTR>(lparam);
                // A null format goes back to the one of the style.
                d->format = format != nullptr ? format : L"";
                Retokenize(hwnd, *d);
                return TRUE;
            }
            case WM_KEYDOWN:
                if (wparam == VK_UP) Step(hwnd, *d, 1);
                if (wparam == VK_DOWN) Step(hwnd, *d, -1);
                if (wparam == VK_LEFT) MoveField(hwnd, *d, -1);
                if (wparam == VK_RIGHT) MoveField(hwnd, *d, 1);
                return 0;
            case WM_CHAR: {
                const auto c = static_cast<wchar_t>(wparam);
                if (c >= L'0' && c <= L'9') Digit(hwnd, *d, c);
                if (c == L' ' && (GetWindowLongPtrW(hwnd, GWL_STYLE) & DTS_SHOWNONE)) {
                    // The date itself stays, so a second press restores it.
                    d->none = !d->none;
                    NotifyChange(hwnd, *d);
                }
                return 0;
            }
            case WM_LBUTTONDOWN:
                SetFocus(hwnd);
                if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & DTS_SHOWNONE) &&
                    GET_X_LPARAM(lparam) < 2 + kBox + 2) {
                    d->none = !d->none;
                    NotifyChange(hwnd, *d);
                }
                return 0;
            case WM_SETFOCUS:
            case WM_KILLFOCUS:
                // A half-typed number must not go on when the focus returns.
                d->typed.clear();
                InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
        }
        if (const auto painted =
                HandlePaint(hwnd, message, wparam, [&](HDC hdc) { Paint(hwnd, *d, hdc); })) {
            return *painted;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    } catch (...) {
        // The procedure is noexcept, so an exception leaving it, such as a failed string
        // allocation, would end the program.
        return 0;
    }
}

}  // namespace

bool RegisterDateTimeClass() {
    return RegisterControlClass(DATETIMEPICK_CLASSW, &DateTimeProcedure, CS_DBLCLKS);
}

}  // namespace platform::ui
