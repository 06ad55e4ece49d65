// The edit class: single- and multi-line text with a selection, a limit, read-only and password
// modes and the clipboard. Typing, EM_REPLACESEL and (for single-line edits) WM_SETTEXT notify
// EN_UPDATE and EN_CHANGE; EM_SETSEL and WM_SETTEXT of a multi-line edit do not.
#include "ui/clipboard_text.h"
#include "ui/control_base.h"

#include "user/controls.h"
#include "user/dialog.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/rect.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace platform::ui {
namespace {

// A new edit's limit; EM_SETLIMITTEXT(0) gives the largest of each kind.
constexpr std::size_t kDefaultLimit = 30000;
constexpr std::size_t kLargestSingleLine = 0x7FFFFFFE;
constexpr std::size_t kLargestMultiLine = 0xFFFFFFFF;
// Paint, through FormatRect, and IndexAt both offset by this margin, so a click lands on the
// character drawn under it.
constexpr int kMargin = 1;

// The state of one edit. Both anchor and caret are indexes into text and must not pass its end, so
// code that replaces text follows up with Select. The anchor may lie after the caret when the
// selection was made backwards; SelStart and SelEnd put the two in order.
struct Edit {
    std::wstring text;
    std::size_t anchor = 0;  // where the selection started
    std::size_t caret = 0;   // where it ends
    std::size_t limit = kDefaultLimit;
    bool modified = false;
    wchar_t password = 0;
    HFONT font = nullptr;
    // One level of undo: the whole text as it was before the last undoable change. EM_UNDO swaps
    // it with text, so a second undo brings the change back.
    std::wstring undo;
    bool can_undo = false;
    // Until a mask is sent, both EN_UPDATE and EN_CHANGE go out. After that the mask decides, and
    // a mask of 0 silences both.
    bool masked = false;  // EM_SETEVENTMASK was sent
    DWORD event_mask = 0;
    // KeepCaretVisible sets this after a message is handled. The text can shrink before that
    // happens, so Paint and IndexAt clamp it to the text's length.
    std::size_t first = 0;  // a single-line edit's first visible character
};

// Read from the window at each use and not cached, because EM_SETREADONLY and EM_SETPASSWORDCHAR
// change the style bits while the edit is alive.
DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }
bool Multiline(HWND hwnd) { return (Style(hwnd) & ES_MULTILINE) != 0; }

std::size_t SelStart(const Edit& e) { return std::min(e.anchor, e.caret); }
std::size_t SelEnd(const Edit& e) { return std::max(e.anchor, e.caret); }

// Clamps both ends to the text, so the later substr and replace calls stay in range. On a
// five-character text, Select(e, 2, 100) selects 2 to 5.
void Select(Edit& e, std::size_t anchor, std::size_t caret) {
    e.anchor = std::min(anchor, e.text.size());
    e.caret = std::min(caret, e.text.size());
}

// Applied to the creation text, to WM_SETTEXT and to what Replace inserts, so the stored text
// follows the style whichever way it came in.
std::wstring Filter(HWND hwnd, std::wstring text) {
    const DWORD style = Style(hwnd);
    if (!Multiline(hwnd)) {
        // A single-line edit keeps the text up to the first line break.
        const auto end = text.find_first_of(L"\r\n");
        if (end != std::wstring::npos) text.resize(end);
    }
    for (wchar_t& c : text) {
        if (style & ES_UPPERCASE) c = platform::ui::UpperCase(c);
        if (style & ES_LOWERCASE) c = platform::ui::LowerCase(c);
    }
    return text;
}

// EN_UPDATE and EN_CHANGE as the event mask lets them.
void NotifyChange(HWND hwnd, const Edit& e) {
    if (!e.masked || (e.event_mask & ENM_UPDATE)) NotifyParent(hwnd, EN_UPDATE);
    if (!e.masked || (e.event_mask & ENM_CHANGE)) NotifyParent(hwnd, EN_CHANGE);
}

// The modified flag is set before the parent is notified, so a parent that sends EM_GETMODIFY from
// its EN_CHANGE handler already gets TRUE.
void Changed(HWND hwnd, Edit& e) {
    e.modified = true;
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyChange(hwnd, e);
}

// Replaces the selection with text cut to the limit (EN_MAXTEXT when cut); false when nothing
// changed.
bool Replace(HWND hwnd, Edit& e, std::wstring text, bool can_undo) {
    // Filtering comes before the limit test because it can shorten the text; only what would
    // really be inserted counts.
    text = Filter(hwnd, std::move(text));
    const std::size_t start = SelStart(e);
    const std::size_t end = SelEnd(e);
    // The selected characters are about to go, so their room counts as free. With a limit of 5,
    // the text "abcd" and 1 to 3 selected, kept is 2 and three characters fit: inserting "wxyz"
    // gives "awxyd" and EN_MAXTEXT.
    const std::size_t kept = e.text.size() - (end - start);
    bool cut = false;
    if (kept + text.size() > e.limit) {
        // WM_SETTEXT may have stored more than the limit, so kept can exceed it. The subtraction
        // is unsigned and would wrap round, hence the test.
        text.resize(e.limit > kept ? e.limit - kept : 0);
        cut = true;
    }
    // Nothing to insert and nothing to remove: the undo text and the modified flag stay as they
    // are. Empty text with a selection goes on, which is how Delete, Backspace, WM_CUT and
    // WM_CLEAR remove text.
    if (text.empty() && start == end) {
        if (cut) NotifyParent(hwnd, EN_MAXTEXT);
        return false;
    }
    if (can_undo) {
        e.undo = e.text;
        e.can_undo = true;
    }
    e.text.replace(start, end - start, text);
    // The caret goes behind the inserted text. This must come before Changed, since the old
    // indexes may lie past the new end when the parent is notified.
    Select(e, start + text.size(), start + text.size());
    Changed(hwnd, e);
    if (cut) NotifyParent(hwnd, EN_MAXTEXT);
    return true;
}

// The result has as many characters as the text, masked or not, so an index measured on it in
// IndexAt, Paint or KeepCaretVisible is also an index into the text.
std::wstring Shown(HWND hwnd, const Edit& e) {
    if ((Style(hwnd) & ES_PASSWORD) && e.password != 0 && !Multiline(hwnd)) {
        return std::wstring(e.text.size(), e.password);
    }
    return e.text;
}

RECT FormatRect(HWND hwnd) {
    RECT rect;
    GetClientRect(hwnd, &rect);
    InflateRect(&rect, -kMargin, 0);
    // A client area narrower than both margins would give a negative width; it becomes an empty
    // rectangle instead.
    if (rect.right < rect.left) rect.right = rect.left;
    return rect;
}

// The line starts of a multi-line text ("\r\n" ends a line); one line for a single-line edit.
std::vector<std::size_t> LineStarts(HWND hwnd, const std::wstring& text) {
    // There is at least one line, even in an empty text, so callers may use starts.size() - 1 and
    // starts[0] freely. "ab\r\ncd" gives 0 and 4; a text ending in "\r\n" has an empty last line,
    // and a lone "\n" does not start one.
    std::vector<std::size_t> starts{0};
    if (!Multiline(hwnd)) return starts;
    for (std::size_t at = text.find(L"\r\n"); at != std::wstring::npos;
         at = text.find(L"\r\n", at + 2)) {
        starts.push_back(at + 2);
    }
    return starts;
}

std::size_t LineOf(const std::vector<std::size_t>& starts, std::size_t index) {
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), index) -
                                    starts.begin()) -
           1;
}

std::size_t LineLength(const std::wstring& text, const std::vector<std::size_t>& starts,
                       std::size_t line) {
    const std::size_t end = line + 1 < starts.size() ? starts[line + 1] - 2 : text.size();
    return end - starts[line];
}

// The character index nearest the client point.
std::size_t IndexAt(HWND hwnd, const Edit& e, POINT point) {
    const HDC hdc = GetDC(hwnd);
    // A DC from GetDC starts with a default font, so the edit's font must be selected before
    // measuring or the widths would not match what Paint draws.
    SelectControlFont(hwnd, hdc, e.font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(hdc, &metrics);
    const std::wstring shown = Shown(hwnd, e);
    auto starts = LineStarts(hwnd, shown);
    // In a scrolled edit the first visible character is drawn at the left margin, so measuring
    // starts there. LineLength then gives the rest of the text.
    if (!Multiline(hwnd)) starts[0] = std::min(e.first, shown.size());
    const LONG height = std::max<LONG>(metrics.tmHeight, 1);
    // Points above the edit count as the first line and points below the text as the last. A
    // negative y must not reach the unsigned conversion, where it could become a huge line number.
    std::size_t line = point.y < 0 ? 0 : static_cast<std::size_t>(point.y / height);
    line = std::min(line, starts.size() - 1);
    const std::size_t length = LineLength(shown, starts, line);
    std::size_t best = 0;
    for (std::size_t count = 1; count <= length; ++count) {
        SIZE size{};
        GetTextExtentPoint32W(hdc, shown.c_str() + starts[line], static_cast<int>(count), &size);
        SIZE before{};
        GetTextExtentPoint32W(hdc, shown.c_str() + starts[line], static_cast<int>(count - 1),
                              &before);
        // A character's right side is chosen once the point reaches its middle. With prefix widths
        // 8 and 16 the second character's middle is 12: x = 13 less the margin gives index 2, x =
        // 12 gives index 1.
        if (point.x - kMargin >= (before.cx + size.cx) / 2) best = count;
    }
    ReleaseDC(hwnd, hdc);
    return starts[line] + best;
}

void Paint(HWND hwnd, Edit& e, HDC hdc) {
    // Read-only and disabled edits are drawn as statics are.
    const bool static_look = (Style(hwnd) & ES_READONLY) || !IsWindowEnabled(hwnd);
    ControlColors(hwnd, hdc, static_look ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                  static_look ? COLOR_BTNFACE : COLOR_WINDOW);
    SelectControlFont(hwnd, hdc, e.font);
    SetBkMode(hdc, TRANSPARENT);
    // Set after ControlColors, so that disabled text is gray whatever text colour that call left
    // in the DC.
    if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    const std::wstring full = Shown(hwnd, e);
    // A scrolled single-line edit shows its text from the first visible character.
    const std::size_t first = Multiline(hwnd) ? 0 : std::min(e.first, full.size());
    const std::wstring shown = full.substr(first);
    RECT rect = FormatRect(hwnd);
    // Only a scrolled edit needs the clip, which keeps its text off the margins. The saved state
    // is restored at the end so the clip does not outlast this paint.
    const int saved = first > 0 ? SaveDC(hdc) : 0;
    if (saved) IntersectClipRect(hdc, rect.left, rect.top, rect.right, rect.bottom);
    // Without DT_NOPREFIX an ampersand in the text would be taken as a mnemonic mark and not drawn
    // as itself.
    UINT format = DT_NOPREFIX | DT_EXPANDTABS | DT_EDITCONTROL;
    // A scrolled text is drawn from the left whatever its alignment; otherwise its first visible
    // character would not sit at the left margin.
    const DWORD align = first > 0 ? ES_LEFT : Style(hwnd) & (ES_CENTER | ES_RIGHT);
    format |= align == ES_CENTER ? DT_CENTER : align == ES_RIGHT ? DT_RIGHT : DT_LEFT;
    if (!Multiline(hwnd)) format |= DT_SINGLELINE;
    DrawTextW(hdc, shown.c_str(), -1, &rect, format);
    // The highlight is painted over the text already drawn, and only while the edit has the focus.
    // This is why the focus messages invalidate the window.
    if (GetFocus() == hwnd && SelStart(e) != SelEnd(e) && !Multiline(hwnd)) {
        // Converts to indexes into the visible part. With first at 5, a selection of 3 to 8
        // becomes 0 to 3; one wholly to the left becomes 0 to 0 and paints nothing.
        const std::size_t start = std::max(SelStart(e), first) - first;
        const std::size_t end = std::max(SelEnd(e), first) - first;
        SIZE before{}, through{};
        GetTextExtentPoint32W(hdc, shown.c_str(), static_cast<int>(start), &before);
        GetTextExtentPoint32W(hdc, shown.c_str(), static_cast<int>(end), &through);
        TEXTMETRICW metrics{};
        GetTextMetricsW(hdc, &metrics);
        RECT selection{rect.left + before.cx, rect.top, rect.left + through.cx,
                       rect.top + metrics.tmHeight};
        FillRect(hdc, &selection, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        const std::wstring part = shown.substr(start, end - start);
        TextOutW(hdc, selection.left, selection.top, part.c_str(), static_cast<int>(part.size()));
    }
    if (saved) RestoreDC(hdc, saved);
}

// Scrolls a single-line edit so that the caret is in view, and no further than needed: text
// left of the first visible character comes back while it fits. True when it scrolled.
bool KeepCaretVisible(HWND hwnd, Edit& e) {
    if (Multiline(hwnd)) return false;
    const std::wstring shown = Shown(hwnd, e);
    const std::size_t caret = std::min(e.caret, shown.size());
    const std::size_t before = e.first;
    const RECT rect = FormatRect(hwnd);
    const LONG width = rect.right - rect.left;
    // Each prefix's width; the metrics have no kerning, so a span is a difference of two.
    std::vector<INT> ends(shown.size() + 1, 0);
    if (!shown.empty()) {
        const HDC hdc = GetDC(hwnd);
        SelectControlFont(hwnd, hdc, e.font);
        SIZE size{};
        // With a null fit count the extent limit is ignored and the width of each prefix is
        // returned. They are stored from index 1 because ends[0] is the empty prefix.
        GetTextExtentExPointW(hdc, shown.c_str(), static_cast<int>(shown.size()), 0, nullptr,
                              ends.data() + 1, &size);
        ReleaseDC(hwnd, hdc);
    }
    const auto span = [&](std::size_t from, std::size_t to) { return ends[to] - ends[from]; };
    // A caret left of the view pulls the view back to it. With 8-pixel characters and a width of
    // 20, a caret at 6 moves first from 0 to 4, since only two characters fit. If the text then
    // shrinks to four characters, first goes back to 2.
    std::size_t first = std::min(e.first, caret);
    while (first < caret && span(first, caret) > width) ++first;
    while (first > 0 && span(first - 1, shown.size()) <= width) --first;
    e.first = first;
    if (e.first == before) return false;
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

// The messages after which the caret may have left the view.
bool MayMoveCaret(UINT message) {
    switch (message) {
        case WM_SETTEXT:
        case WM_SETFONT:
        case WM_SIZE:
        case WM_CHAR:
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_CUT:
        case WM_CLEAR:
        case WM_PASTE:
        case WM_UNDO:
        case EM_SETSEL:
        case EM_REPLACESEL:
        case EM_UNDO:
        // Changing the mask character changes the widths, so the caret may fall out of view
        // although its index stays the same.
        case EM_SETPASSWORDCHAR:
        case EM_SCROLLCARET:
            return true;
    }
    return false;
}

LRESULT DlgCode(HWND hwnd, LPARAM lparam) {
    LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    if (!Multiline(hwnd)) return code;
    code |= DLGC_WANTALLKEYS;
    // The dialog manager passes the message it is asking about, or null for a general question,
    // which gets the full code.
    const auto* msg = reinterpret_cast<const MSG*>(lparam);
    if (msg != nullptr && msg->message == WM_KEYDOWN) {
        // In a dialog Tab and Esc still move on; Enter too unless the edit wants it.
        if (msg->wParam == VK_TAB || msg->wParam == VK_ESCAPE ||
            (msg->wParam == VK_RETURN && !(Style(hwnd) & ES_WANTRETURN))) {
            code &= ~DLGC_WANTALLKEYS;
        }
    }
    return code;
}

void Copy(HWND hwnd, const Edit& e) {
    if (Style(hwnd) & ES_PASSWORD) return;  // a password never leaves the edit
    // With nothing selected the clipboard keeps what it holds.
    if (SelStart(e) == SelEnd(e)) return;
    SetClipboardText(hwnd, e.text.substr(SelStart(e), SelEnd(e) - SelStart(e)));
}

// Asked for typing, Delete, cut, clear and paste. WM_SETTEXT and EM_REPLACESEL do not ask, so code
// can still change a read-only edit.
bool Editable(HWND hwnd) { return !(Style(hwnd) & ES_READONLY); }

// With Shift down the anchor stays and the selection stretches to the new caret; otherwise the
// selection collapses there.
void MoveCaret(HWND hwnd, Edit& e, std::size_t to) {
    if (ShiftDown()) {
        Select(e, e.anchor, to);
    } else {
        Select(e, to, to);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

void KeyDown(HWND hwnd, Edit& e, WPARAM key) {
    const auto starts = LineStarts(hwnd, e.text);
    const std::size_t line = LineOf(starts, e.caret);
    switch (key) {
        case VK_LEFT: {
            std::size_t to = e.caret;
            if (!ShiftDown() && SelStart(e) != SelEnd(e)) {
                // Without Shift, an arrow key first collapses the selection to the edge on its
                // side, here the left one, without moving a further character.
                to = SelStart(e);
            } else if (to > 0) {
                // A line break is stepped over as one, so the caret does not stop between its two
                // characters: in "ab\r\ncd" Left goes from 4 to 2.
                to -= (to >= 2 && e.text.compare(to - 2, 2, L"\r\n") == 0) ? 2 : 1;
            }
            MoveCaret(hwnd, e, to);
            return;
        }
        case VK_RIGHT: {
            std::size_t to = e.caret;
            if (!ShiftDown() && SelStart(e) != SelEnd(e)) {
                to = SelEnd(e);
            } else if (to < e.text.size()) {
                // With a single character left, compare looks at just that one, finds no break and
                // steps by 1.
                to += e.text.compare(to, 2, L"\r\n") == 0 ? 2 : 1;
            }
            MoveCaret(hwnd, e, to);
            return;
        }
        case VK_HOME:
            MoveCaret(hwnd, e, starts[line]);
            return;
        case VK_END:
            MoveCaret(hwnd, e, starts[line] + LineLength(e.text, starts, line));
            return;
        case VK_UP:
        case VK_DOWN: {
            if (!Multiline(hwnd)) {
                KeyDown(hwnd, e, key == VK_UP ? VK_LEFT : VK_RIGHT);
                return;
            }
            // The column is counted in characters and not remembered between presses. In
            // "abcd\r\nx\r\nefgh" Down from 3 goes to 7, the end of "x", and the next Down to 10,
            // not 12.
            const std::size_t column = e.caret - starts[line];
            const std::size_t target =
                key == VK_UP ? (line == 0 ? 0 : line - 1) : std::min(line + 1, starts.size() - 1);
            MoveCaret(hwnd, e,
                      starts[target] + std::min(column, LineLength(e.text, starts, target)));
            return;
        }
        case VK_DELETE:
            if (!Editable(hwnd)) {
                MessageBeep(0xFFFFFFFF);
                return;
            }
            if (SelStart(e) == SelEnd(e)) {
                if (e.caret >= e.text.size()) return;
                // Selects the next character, or a whole line break, so that Replace has something
                // to remove.
                Select(e, e.caret, e.caret + (e.text.compare(e.caret, 2, L"\r\n") == 0 ? 2 : 1));
            }
            Replace(hwnd, e, L"", true);
            return;
    }
}

void Char(HWND hwnd, Edit& e, wchar_t c) {
    // The Ctrl shortcuts come before the read-only test, so selecting all and copying still work
    // in a read-only edit.
    switch (c) {
        case 0x01:  // Ctrl+A
            Select(e, 0, e.text.size());
            InvalidateRect(hwnd, nullptr, TRUE);
            return;
        case 0x03:  // Ctrl+C
            Copy(hwnd, e);
            return;
        case 0x16:  // Ctrl+V
            // Sent as a message and not called directly, so a subclassed window procedure sees it
            // too; the handler does the read-only check. Cut and undo are likewise sent.
            SendMessageW(hwnd, WM_PASTE, 0, 0);
            return;
        case 0x18:  // Ctrl+X
            SendMessageW(hwnd, WM_CUT, 0, 0);
            return;
        case 0x1A:  // Ctrl+Z
            SendMessageW(hwnd, EM_UNDO, 0, 0);
            return;
    }
    if (!Editable(hwnd)) {
        MessageBeep(0xFFFFFFFF);
        return;
    }
    if (c == L'\b') {
        if (SelStart(e) == SelEnd(e)) {
            if (e.caret == 0) return;
            const std::size_t back =
                (e.caret >= 2 && e.text.compare(e.caret - 2, 2, L"\r\n") == 0) ? 2 : 1;
            Select(e, e.caret - back, e.caret);
        }
        Replace(hwnd, e, L"", true);
        return;
    }
    if (c == L'\r') {
        if (Multiline(hwnd)) Replace(hwnd, e, L"\r\n", true);
        return;
    }
    // Other control characters are dropped without a beep; Tab goes in only in a multi-line edit.
    if (c < L' ' && c != L'\t') return;
    if (c == L'\t' && !Multiline(hwnd)) return;
    // Tested for typed characters only: pasted text and EM_REPLACESEL go straight to Replace.
    if ((Style(hwnd) & ES_NUMBER) && !(c >= L'0' && c <= L'9')) {
        MessageBeep(0xFFFFFFFF);
        return;
    }
    Replace(hwnd, e, std::wstring(1, c), true);
}

// Messages the switch does not answer go on to HandlePaint and then to DefWindowProcW. The model
// must not be null; EditProcedure checks that before calling.
LRESULT Handle(HWND hwnd, Edit* e, UINT message, WPARAM wparam, LPARAM lparam) {
    {
        switch (message) {
            case WM_NCCREATE: {
                const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
                if (create->style & ES_PASSWORD) e->password = L'*';
                if (create->lpszName != nullptr) e->text = Filter(hwnd, create->lpszName);
                return TRUE;
            }
            case WM_GETDLGCODE:
                return DlgCode(hwnd, lparam);
            case WM_SETTEXT: {
                const auto* text = reinterpret_cast<LPCWSTR>(lparam);
                // The limit is for what the user types; code may set any text.
                e->text = Filter(hwnd, text ? text : L"");
                // The old indexes may lie past the new text's end, and the old undo text belongs
                // to content that is gone, so both are reset.
                Select(*e, 0, 0);
                e->modified = false;
                e->can_undo = false;
                InvalidateRect(hwnd, nullptr, TRUE);
                if (!Multiline(hwnd)) NotifyChange(hwnd, *e);
                return TRUE;
            }
            case WM_GETTEXT:
                return CopyWindowText(e->text, wparam, lparam);
            case WM_GETTEXTLENGTH:
                return static_cast<LRESULT>(e->text.size());
            case WM_SETFONT:
                e->font = reinterpret_cast<HFONT>(wparam);
                if (LOWORD(lparam)) InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            case WM_GETFONT:
                return reinterpret_cast<LRESULT>(e->font);
            case EM_GETSEL: {
                if (auto* start = reinterpret_cast<DWORD*>(wparam))
                    *start = static_cast<DWORD>(SelStart(*e));
                if (auto* end = reinterpret_cast<DWORD*>(lparam))
                    *end = static_cast<DWORD>(SelEnd(*e));
                // The return value has 16 bits for each end, so a position above 65535 is answered
                // as 65535. The pointers receive the full values.
                return static_cast<LRESULT>(
                    MAKELONG(static_cast<WORD>(std::min<std::size_t>(SelStart(*e), 0xFFFF)),
                             static_cast<WORD>(std::min<std::size_t>(SelEnd(*e), 0xFFFF))));
            }
            case EM_SETSEL: {
                // -1 as the start removes the selection; -1 as the end means the text's end.
                const auto start = static_cast<LONG_PTR>(static_cast<int>(wparam));
                // Going through int makes a 32-bit 0xFFFFFFFF count as -1 even where the parameter
                // is 64 bits wide.
                const auto end = static_cast<LONG_PTR>(static_cast<int>(lparam));
                if (start == -1) {
                    Select(*e, e->caret, e->caret);
                } else {
                    const std::size_t to = end < 0 ? e->text.size() : static_cast<std::size_t>(end);
                    Select(*e, static_cast<std::size_t>(start), to);
                }
                InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            }
            case EM_REPLACESEL:
                // A null string counts as empty, so it deletes the selection.
                Replace(hwnd, *e, lparam ? reinterpret_cast<LPCWSTR>(lparam) : L"",
                        wparam != FALSE);
                return 0;
            case EM_GETRECT: {
                auto* rect = reinterpret_cast<LPRECT>(lparam);
                if (rect != nullptr) *rect = FormatRect(hwnd);
                return 0;
            }
            case EM_LIMITTEXT:
                // A lower limit does not cut the text already there; Replace applies it at the
                // next insertion.
                e->limit = wparam != 0       ? static_cast<std::size_t>(wparam)
                           : Multiline(hwnd) ? kLargestMultiLine
                                             : kLargestSingleLine;
                return 0;
            case EM_GETFIRSTVISIBLELINE:
                // A single-line edit answers its first visible character.
                return Multiline(hwnd) ? 0 : static_cast<LRESULT>(e->first);
            case EM_GETEVENTMASK:
                return static_cast<LRESULT>(e->event_mask);
            case EM_SETEVENTMASK: {
                const DWORD before = e->event_mask;
                e->masked = true;
                e->event_mask = static_cast<DWORD>(lparam);
                return static_cast<LRESULT>(before);
            }
            case EM_GETLIMITTEXT:
                return static_cast<LRESULT>(e->limit);
            case EM_GETMODIFY:
                return e->modified ? TRUE : FALSE;
            case EM_SETMODIFY:
                e->modified = wparam != FALSE;
                return 0;
            case EM_SETREADONLY: {
                DWORD style = Style(hwnd);
                style = wparam ? (style | ES_READONLY) : (style & ~ES_READONLY);
                SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style));
                InvalidateRect(hwnd, nullptr, TRUE);
                return TRUE;
            }
            case EM_SETPASSWORDCHAR: {
                e->password = static_cast<wchar_t>(wparam);
                DWORD style = Style(hwnd);
                // The style bit and the character change together because Shown masks only when
                // both are set.
                style = wparam ? (style | ES_PASSWORD) : (style & ~ES_PASSWORD);
                SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style));
                InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            }
            case EM_GETPASSWORDCHAR:
                return static_cast<LRESULT>(e->password);
            case EM_GETLINECOUNT:
                return static_cast<LRESULT>(LineStarts(hwnd, e->text).size());
            case EM_LINEINDEX: {
                const auto starts = LineStarts(hwnd, e->text);
                const auto line = static_cast<LONG_PTR>(static_cast<int>(wparam));
                // A negative line number asks for the line with the caret.
                if (line < 0) return static_cast<LRESULT>(starts[LineOf(starts, e->caret)]);
                if (static_cast<std::size_t>(line) >= starts.size()) return -1;
                return static_cast<LRESULT>(starts[static_cast<std::size_t>(line)]);
            }
            case EM_LINEFROMCHAR: {
                const auto starts = LineStarts(hwnd, e->text);
                const auto index = static_cast<LONG_PTR>(static_cast<int>(wparam));
                const std::size_t at = index < 0 ? e->caret : static_cast<std::size_t>(index);
                // An index past the end answers the last line here, whereas EM_LINELENGTH answers
                // 0 for it.
                return static_cast<LRESULT>(LineOf(starts, std::min(at, e->text.size())));
            }
            case EM_LINELENGTH: {
                const auto starts = LineStarts(hwnd, e->text);
                const auto index = static_cast<LONG_PTR>(static_cast<int>(wparam));
                const std::size_t at = index < 0 ? e->caret : static_cast<std::size_t>(index);
                if (at > e->text.size()) return 0;
                return static_cast<LRESULT>(LineLength(e->text, starts, LineOf(starts, at)));
            }
            case EM_GETLINE: {
                // wparam: the line; lparam: a buffer whose first WORD is its size.
                const auto starts = LineStarts(hwnd, e->text);
                auto* buffer = reinterpret_cast<LPWSTR>(lparam);
                if (buffer == nullptr || wparam >= starts.size()) return 0;
                WORD room;
                // The size shares the buffer with the result and must be read before the text
                // overwrites it.
                std::memcpy(&room, buffer, sizeof room);
                const std::size_t count =
                    std::min<std::size_t>(room, LineLength(e->text, starts, wparam));
                // No terminating null is written, so the caller must go by the returned count.
                // With room for 2, the line "abc" gives "ab" and 2.
                std::wmemcpy(buffer, e->text.data() + starts[wparam], count);
                return static_cast<LRESULT>(count);
            }
            case EM_CANUNDO:
                return e->can_undo ? TRUE : FALSE;
            case EM_EMPTYUNDOBUFFER:
                e->can_undo = false;
                return 0;
            case EM_UNDO:
            case WM_UNDO: {
                if (!e->can_undo) return FALSE;
                // can_undo stays set, as the swapped-out text can now be brought back in the same
                // way.
                std::swap(e->text, e->undo);
                Select(*e, 0, e->text.size());
                Changed(hwnd, *e);
                return TRUE;
            }
            case EM_SCROLLCARET:
                // The scrolling itself is done by EditProcedure after this returns, because
                // MayMoveCaret lists this message.
                return TRUE;
            case WM_COPY:
                Copy(hwnd, *e);
                return 0;
            case WM_CUT:
                // The password test is needed here as well: Copy would put nothing on the
                // clipboard, and Replace would still delete the text.
                if (!Editable(hwnd) || (Style(hwnd) & ES_PASSWORD)) return 0;
                Copy(hwnd, *e);
                Replace(hwnd, *e, L"", true);
                return 0;
            case WM_CLEAR:
                if (Editable(hwnd)) Replace(hwnd, *e, L"", true);
                return 0;
            case WM_PASTE: {
                if (!Editable(hwnd)) return 0;
                std::wstring text;
                if (GetClipboardText(hwnd, text)) Replace(hwnd, *e, text, true);
                return 0;
            }
            case WM_CHAR:
                Char(hwnd, *e, static_cast<wchar_t>(wparam));
                return 0;
            case WM_KEYDOWN:
                KeyDown(hwnd, *e, wparam);
                return 0;
            case WM_LBUTTONDOWN: {
                SetFocus(hwnd);
                const std::size_t at =
                    IndexAt(hwnd, *e, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
                // A click with Shift keeps the anchor and extends the selection to the clicked
                // character.
                Select(*e, ShiftDown() ? e->anchor : at, at);
                InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            }
            case WM_LBUTTONDBLCLK:
                Select(*e, 0, e->text.size());
                InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            case WM_SETFOCUS:
                InvalidateRect(hwnd, nullptr, TRUE);
                NotifyParent(hwnd, EN_SETFOCUS);
                return 0;
            case WM_KILLFOCUS:
                InvalidateRect(hwnd, nullptr, TRUE);
                NotifyParent(hwnd, EN_KILLFOCUS);
                return 0;
            case WM_ENABLE:
                InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
        }
        if (const auto painted =
                HandlePaint(hwnd, message, wparam, [&](HDC hdc) { Paint(hwnd, *e, hdc); })) {
            return *painted;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

}  // namespace

// Runs Handle and then scrolls the caret into view where the message may have moved it.
// Exceptions, such as a failed allocation, are stopped here because they must not leave a window
// procedure.
LRESULT EditProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        Edit* e = AttachModel<Edit>(hwnd, message);
        if (e == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
        const LRESULT result = Handle(hwnd, e, message, wparam, lparam);
        // A parent may destroy the edit while handling a notification, which would leave e
        // dangling. So the window is checked and its model fetched again before it is touched.
        if (MayMoveCaret(message) && IsWindow(hwnd)) {
            if (Edit* still = ModelOf<Edit>(hwnd)) KeepCaretVisible(hwnd, *still);
        }
        return result;
    } catch (...) {
        // For WM_NCCREATE, 0 makes the window's creation fail.
        return 0;
    }
}

}  // namespace platform::ui
