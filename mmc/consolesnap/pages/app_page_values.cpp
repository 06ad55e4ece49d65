// The application pages' value helpers.
#include "app_page_values.h"

#include "help_link.h"

#include "user/dialog.h"
#include "user/geometry.h"

#include <cwctype>

namespace Orvex {

// Reads dialog controls as plain values: a number from the leading digits of an edit, never below
// 1 ("12ab" gives 12, "" and "-5" give 1), and a control's text cut to a limit, empty when the
// control is missing.
int EditNumberAtLeastOne(HWND dialog, int id) {
    const std::wstring text = detail::ReadEditText(dialog, id);
    long value = 0;
    for (wchar_t c : text) {
        if (!std::iswdigit(c)) break;
        value = value * 10 + (c - L'0');
        // Stopping past 100000 keeps long input from overflowing: "1234567" ends as 123456.
        if (value > 100000) break;
    }
    return value < 1 ? 1 : static_cast<int>(value);
}

std::wstring ControlText(HWND dialog, int id, std::size_t limit) {
    const HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) return std::wstring();
    // One extra character holds the terminating null; the resize to the copied length drops it.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    if (text.size() > limit) text.resize(limit);
    return text;
}

}  // namespace Orvex
