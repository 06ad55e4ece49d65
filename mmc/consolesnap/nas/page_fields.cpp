// The edits' texts and numbers of the network storage pages.
#include "page_fields.h"

#include "user/dialog.h"
#include "user/window.h"

namespace Orvex::detail {

// Reads the edits of a dialog page by control id, either as a whole text of whatever length or as
// a decimal number that is stored only when the entire text parses.
std::wstring DialogItemText(HWND page, int id) {
    const HWND control = ::GetDlgItem(page, id);
    const int length = control != nullptr ? ::GetWindowTextLengthW(control) : 0;
    // One unit more than the text, for the terminator GetWindowTextW writes; the resize below
    // drops it.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int read = control != nullptr ? ::GetWindowTextW(control, text.data(), length + 1) : 0;
    text.resize(static_cast<std::size_t>(read > 0 ? read : 0));
    return text;
}

bool ReadDialogNumber(HWND page, int id, ULONG& value) {
    wchar_t text[32] = {};
    const int length = ::GetDlgItemTextW(page, id, text, 32);
    // The buffer holds 31 characters at most, so a length of 31 may be a cut text and is refused.
    if (length <= 0 || length >= 31) return false;
    ULONG number = 0;
    for (int i = 0; i < length; ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
        const ULONG digit = static_cast<ULONG>(text[i] - L'0');
        // Checked before multiplying so the sum cannot wrap: after 429496729 a digit 5 passes and
        // a 6 fails.
        if (number > (0xFFFFFFFFul - digit) / 10) return false;
        number = number * 10 + digit;
    }
    value = number;
    return true;
}

}  // namespace Orvex::detail
