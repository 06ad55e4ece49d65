// The rich edit class over the edit class: the edit keeps the text, the selection, the limit and
// the read-only state; this model keeps a character format per character, follows every change of
// the text, draws the formatted runs and tells the parent of the mouse over links.
#include "controls/rich_edit.h"

#include "ui/control_base.h"

#include "controls/controls_internal.h"
#include "kernel/codepage.h"
#include "user/cursor.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/system_metrics.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace platform::ui {
namespace {

// Lays character formats over a plain edit control, whose procedure Inner calls directly.
// RichEditProcedure ties the model's life to the window, and Handle answers the rich edit messages
// and passes the rest on to the edit. The edit changes its text by itself, so Follow compares that
// text with the model's copy and refits the formats; it has to run before code that indexes
// characters or measures them. Measure turns text and formats into a Layout, which painting, hit
// testing and link detection share.
constexpr UINT kUtf16CodePage = 1200;

constexpr int kMargin = 1;
// The rich edit model lives in the second extra slot; the edit's own in the first.
constexpr int kModelSlot = static_cast<int>(sizeof(LONG_PTR));
constexpr COLORREF kLinkColour = RGB(0, 0, 255);

// Runs are grouped by comparing whole formats, so a field added here also splits the runs that
// Paint draws. A new format has the automatic colour, and colour is not used for drawing until
// CFE_AUTOCOLOR is cleared.
struct Format {
    DWORD effects = CFE_AUTOCOLOR;
    COLORREF colour = 0;
    bool operator==(const Format&) const = default;
};

// After Follow, formats has exactly one entry for each character of text, line breaks included.
// Painting and measuring index both with the same number and without a bounds check, so the two
// must change together.
struct RichEdit {
    std::wstring text;            // the edit's text when the formats were last fitted to it
    std::vector<Format> formats;  // one per character of text
    Format default_format;        // of inserted text where there is no character before
    // The format set at an empty selection: text typed there next takes it.
    std::optional<Format> pending;
    std::size_t pending_at = 0;
    COLORREF background = 0;
    bool system_background = true;
};

RichEdit* RichModelOf(HWND hwnd) {
    return reinterpret_cast<RichEdit*>(GetWindowLongPtrW(hwnd, kModelSlot));
}

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

// Calls the edit's procedure without going through the window, so the message does not come back
// to Handle and no Follow runs after it. A caller that changes the text this way has to refit the
// formats itself.
LRESULT Inner(HWND hwnd, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    return EditProcedure(hwnd, message, wparam, lparam);
}

std::wstring EditText(HWND hwnd) {
    const auto length = static_cast<std::size_t>(Inner(hwnd, WM_GETTEXTLENGTH));
    std::wstring text(length + 1, L'\0');
    // The buffer has room for the terminator; the count WM_GETTEXT returns leaves it out, so the
    // resize cuts the string to the characters really copied.
    text.resize(static_cast<std::size_t>(
        Inner(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

// Fits the formats to the edit's text: the unchanged start and end keep theirs, inserted text
// takes the format of the character before it.
void Follow(HWND hwnd, RichEdit& r) {
    // Every change is seen as one replaced span between a common start and a common end. From
    // "abcd" to "abXcd" the prefix is 2 and the suffix 2, so one format goes in between, taken
    // from "b". Several edits between two calls would merge into one span, which is why Handle
    // calls this after each message it passes on.
    std::wstring now = EditText(hwnd);
    if (now == r.text) return;
    std::size_t prefix = 0;
    while (prefix < now.size() && prefix < r.text.size() && now[prefix] == r.text[prefix]) ++prefix;
    std::size_t suffix = 0;
    // The suffix may not reach back into the prefix in either text. From "aa" to "aaa" the prefix
    // is 2 and nothing is left of the old text, so the suffix stays 0 and one character counts as
    // inserted; without the limit the same old formats would be copied twice.
    while (suffix < now.size() - prefix && suffix < r.text.size() - prefix &&
           now[now.size() - 1 - suffix] == r.text[r.text.size() - 1 - suffix]) {
        ++suffix;
    }
    Format inserted = prefix > 0 ? r.formats[prefix - 1] : r.default_format;
    // The pending format counts only when the text grew and the change begins where the format was
    // set. Any change of the text uses it up, whether it was taken or not.
    if (r.pending && r.pending_at == prefix && now.size() > r.text.size()) inserted = *r.pending;
    r.pending.reset();
    // The new list is built aside and the two moves come last, so a failed allocation leaves the
    // old text and formats still matching each other.
    std::vector<Format> formats(r.formats.begin(), r.formats.begin() + static_cast<long>(prefix));
    formats.insert(formats.end(), now.size() - prefix - suffix, inserted);
    formats.insert(formats.end(), r.formats.end() - static_cast<long>(suffix), r.formats.end());
    r.formats = std::move(formats);
    r.text = std::move(now);
}

std::pair<std::size_t, std::size_t> Selection(HWND hwnd) {
    DWORD start = 0, end = 0;
    Inner(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

void Apply(Format& f, const CHARFORMATW& cf) {
    constexpr DWORD kEffects =
        CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK;
    // Only the bits named in the mask change: with CFM_BOLD alone in the mask, an italic bit in
    // dwEffects is ignored and the character keeps the slant it had.
    const DWORD effects = cf.dwMask & kEffects;
    f.effects = (f.effects & ~effects) | (cf.dwEffects & effects);
    if (cf.dwMask & CFM_COLOR) {
        // CFM_COLOR governs the automatic flag and the colour together. A colour set without
        // CFE_AUTOCOLOR in dwEffects therefore clears the flag, and TextColour begins to use the
        // stored value.
        f.effects = (f.effects & ~CFE_AUTOCOLOR) | (cf.dwEffects & CFE_AUTOCOLOR);
        f.colour = cf.crTextColor;
    }
}

// cbSize tells which of the two record layouts the caller passed. GetCharFormat clears that many
// bytes, so a size that is not one of these must not get through.
bool GoodSize(const CHARFORMATW* cf) {
    return cf != nullptr &&
           (cf->cbSize == sizeof(CHARFORMATW) || cf->cbSize == sizeof(CHARFORMAT2W));
}

// EM_SETCHARFORMAT: FALSE for a bad record size, which changes nothing.
LRESULT SetCharFormat(HWND hwnd, RichEdit& r, WPARAM target, const CHARFORMATW* cf) {
    if (!GoodSize(cf)) return FALSE;
    Follow(hwnd, r);
    if (target & SCF_ALL) {
        for (Format& f : r.formats) Apply(f, *cf);
        Apply(r.default_format, *cf);
    } else if (target & (SCF_SELECTION | SCF_WORD)) {
        const auto [start, end] = Selection(hwnd);
        if (start == end) {
            // Only the text typed next at the caret takes it.
            Format next =
                start > 0 && start <= r.formats.size() ? r.formats[start - 1] : r.default_format;
            // Starting from a format already pending at this place lets calls add up: bold and
            // then italic, both set at the same caret, give bold italic text.
            if (r.pending && r.pending_at == start) next = *r.pending;
            Apply(next, *cf);
            r.pending = next;
            r.pending_at = start;
        }
        for (std::size_t i = start; i < end && i < r.formats.size(); ++i) Apply(r.formats[i], *cf);
    } else {
        Apply(r.default_format, *cf);
        for (Format& f : r.formats) Apply(f, *cf);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

// EM_GETCHARFORMAT: the format of the first selected character with the mask of what every
// selected character shares.
LRESULT GetCharFormat(HWND hwnd, RichEdit& r, WPARAM target, CHARFORMATW* cf) {
    if (!GoodSize(cf)) return 0;
    Follow(hwnd, r);
    std::size_t start = 0, end = 0;
    if (target & SCF_SELECTION) std::tie(start, end) = Selection(hwnd);
    const UINT size = cf->cbSize;
    // Clears all of the caller's record but cbSize, so the fields of the longer CHARFORMAT2W that
    // are not filled in below read as zero.
    std::memset(reinterpret_cast<char*>(cf) + sizeof(UINT), 0, size - sizeof(UINT));
    // An empty selection reports the character before the caret, whose format typed text would
    // normally continue. Without SCF_SELECTION both ends stay 0, which leads to the default
    // format.
    const Format first = start < end && start < r.formats.size()  ? r.formats[start]
                         : start > 0 && start <= r.formats.size() ? r.formats[start - 1]
                                                                  : r.default_format;
    DWORD mask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK |
                 CFM_COLOR;
    for (std::size_t i = start; i < end && i < r.formats.size(); ++i) {
        const DWORD differ = r.formats[i].effects ^ first.effects;
        // A bit that differs in one selected character leaves the mask for good. With a bold
        // character followed by a bold italic one, CFM_BOLD stays and CFM_ITALIC goes; dwEffects
        // still describes the first character. The automatic colour flag is kept out here because
        // it counts towards CFM_COLOR on the next line.
        mask &= ~(differ & ~CFE_AUTOCOLOR);
        if ((differ & CFE_AUTOCOLOR) || r.formats[i].colour != first.colour) mask &= ~CFM_COLOR;
    }
    cf->dwMask = mask;
    cf->dwEffects = first.effects;
    cf->crTextColor = first.colour;
    return static_cast<LRESULT>(mask);
}

// base belongs to the control and is only borrowed; made belongs to this struct and is deleted
// with it. Pass it by reference, since a copy would delete the same handle a second time.
struct Font {
    HFONT base = nullptr;
    HFONT made = nullptr;
    DWORD made_for = 0;  // the bold and italic bits of made
    ~Font() {
        if (made != nullptr) DeleteObject(made);
    }
};

// Selects the font of a format: the control's font, or a bold or italic variant of its height.
void SelectFormatFont(HWND hwnd, HDC hdc, const Format& f, Font& font) {
    const DWORD variant = f.effects & (CFE_BOLD | CFE_ITALIC);
    // One variant is kept, so neighbouring characters of the same weight and slant share a font,
    // while a change between bold and italic makes a new one.
    if (variant != 0 && font.made != nullptr && font.made_for == variant) {
        SelectObject(hdc, font.made);
        return;
    }
    // The control's font goes in first even for a variant: the metrics below are then those of the
    // base font, and the previous variant is out of the device context before it is deleted.
    SelectControlFont(hwnd, hdc, font.base);
    if (variant == 0) return;
    TEXTMETRICW metrics{};
    GetTextMetricsW(hdc, &metrics);
    LOGFONTW lf{};
    // A positive lfHeight asks for a cell height, the same measure as tmHeight, so the variant
    // fits the line height that Measure takes from the base font.
    lf.lfHeight = metrics.tmHeight;
    lf.lfWeight = (f.effects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (f.effects & CFE_ITALIC) ? 1 : 0;
    if (font.made != nullptr) DeleteObject(font.made);
    font.made = CreateFontIndirectW(&lf);
    font.made_for = variant;
    // If no font could be made, the control's own font stays selected and the text is still drawn.
    if (font.made != nullptr) SelectObject(hdc, font.made);
}

// The layout: line starts and each character's left edge, in client coordinates.
struct Layout {
    std::vector<std::size_t> starts{0};
    std::vector<int> left;  // one per character, and one past the last of each line
    int height = 0;
};

bool Multiline(HWND hwnd) { return (Style(hwnd) & ES_MULTILINE) != 0; }

// Reads the model's copy of the text, so Follow must have run. With characters 7 pixels wide,
// "ab\r\ncd" in a multiline control gives starts 0 and 4 and left edges 1, 8, 15, 15, 1, 8, 15.
Layout Measure(HWND hwnd, const RichEdit& r, HDC hdc) {
    Layout layout;
    Font font{reinterpret_cast<HFONT>(Inner(hwnd, WM_GETFONT))};
    SelectControlFont(hwnd, hdc, font.base);
    TEXTMETRICW metrics{};
    GetTextMetricsW(hdc, &metrics);
    // CharAt divides by the height, so it must not be zero.
    layout.height = std::max<int>(metrics.tmHeight, 1);
    layout.left.assign(r.text.size() + 1, kMargin);
    int x = kMargin;
    for (std::size_t i = 0; i < r.text.size(); ++i) {
        layout.left[i] = x;
        // Lines break at "\r\n" and only in a multiline control. Both characters get the x of the
        // line's end, which gives them cells of no width, and the extra increment skips the "\n".
        if (Multiline(hwnd) && r.text.compare(i, 2, L"\r\n") == 0) {
            layout.left[i + 1] = x;
            layout.starts.push_back(i + 2);
            x = kMargin;
            ++i;
            continue;
        }
        SelectFormatFont(hwnd, hdc, r.formats[i], font);
        SIZE size{};
        GetTextExtentPoint32W(hdc, &r.text[i], 1, &size);
        x += size.cx;
    }
    layout.left[r.text.size()] = x;
    return layout;
}

Layout Measure(HWND hwnd, const RichEdit& r) {
    const HDC hdc = GetDC(hwnd);
    Layout layout = Measure(hwnd, r, hdc);
    ReleaseDC(hwnd, hdc);
    return layout;
}

std::size_t LineOf(const Layout& layout, std::size_t index) {
    return static_cast<std::size_t>(
               std::upper_bound(layout.starts.begin(), layout.starts.end(), index) -
               layout.starts.begin()) -
           1;
}

std::size_t LineEnd(const RichEdit& r, const Layout& layout, std::size_t line) {
    // The two characters taken off are the "\r\n" before the next start; the last line has no
    // break and runs to the end of the text.
    return line + 1 < layout.starts.size() ? layout.starts[line + 1] - 2 : r.text.size();
}

// The character nearest the client point: the one whose cell holds it, or the line's end.
std::size_t CharAt(const RichEdit& r, const Layout& layout, POINT point) {
    std::size_t line = point.y < 0 ? 0 : static_cast<std::size_t>(point.y / layout.height);
    // A point below the text counts as on the last line, just as one above it counts as on the
    // first.
    line = std::min(line, layout.starts.size() - 1);
    const std::size_t end = LineEnd(r, layout, line);
    for (std::size_t i = layout.starts[line]; i < end; ++i) {
        if (point.x < layout.left[i + 1]) return i;
    }
    return end;
}

POINT PositionOf(const Layout& layout, std::size_t index) {
    // left has one entry more than the text has characters, so an index past the end gives the
    // position right after the last character.
    const std::size_t at = std::min(index, layout.left.size() - 1);
    return POINT{layout.left[at], static_cast<LONG>(LineOf(layout, at)) * layout.height};
}

// The link run around a character; false when the character is not link text.
bool LinkAt(const RichEdit& r, std::size_t index, CHARRANGE& range) {
    // The range is half open, and the search looks at the link bit alone: a link that is partly
    // bold or coloured is still reported as one range.
    if (index >= r.formats.size() || !(r.formats[index].effects & CFE_LINK)) return false;
    std::size_t first = index, last = index + 1;
    while (first > 0 && (r.formats[first - 1].effects & CFE_LINK)) --first;
    while (last < r.formats.size() && (r.formats[last].effects & CFE_LINK)) ++last;
    range = CHARRANGE{static_cast<LONG>(first), static_cast<LONG>(last)};
    return true;
}

// The link under a client point; the point must lie on the character's own cell.
bool LinkUnder(HWND hwnd, const RichEdit& r, POINT point, CHARRANGE& range) {
    const Layout layout = Measure(hwnd, r);
    const std::size_t at = CharAt(r, layout, point);
    if (at >= r.text.size()) return false;
    const POINT cell = PositionOf(layout, at);
    // CharAt always gives some index, even for a point beside or below the text, so the cell is
    // checked here. At a line's end it gives the "\r", whose cell has no width and so holds no
    // point.
    if (point.x < cell.x || point.x >= layout.left[at + 1] || point.y < cell.y ||
        point.y >= cell.y + layout.height) {
        return false;
    }
    return LinkAt(r, at, range);
}

// EN_LINK for a mouse message over link text when the event mask asks for it; true when the
// parent took the message.
bool NotifyLink(HWND hwnd, RichEdit& r, UINT message, WPARAM wparam, LPARAM lparam, POINT point) {
    if (!(static_cast<DWORD>(Inner(hwnd, EM_GETEVENTMASK)) & ENM_LINK)) return false;
    CHARRANGE range{};
    if (!LinkUnder(hwnd, r, point, range)) return false;
    ENLINK link{};
    link.msg = message;
    link.wParam = wparam;
    link.lParam = lparam;
    link.chrg = range;
    // nmhdr is the first member of ENLINK, so the address SendNotify passes on is also that of the
    // whole record, and the parent can read msg and chrg from it. Without a parent the answer is 0
    // and the control handles the message itself.
    return SendNotify(hwnd, EN_LINK, link.nmhdr) != 0;
}

COLORREF Background(const RichEdit& r) {
    return r.system_background ? GetSysColor(COLOR_WINDOW) : r.background;
}

COLORREF TextColour(const Format& f) {
    // The automatic colour depends on the link bit, so link text turns blue without a stored
    // colour; an explicit colour wins over that.
    if (f.effects & CFE_AUTOCOLOR) {
        return (f.effects & CFE_LINK) ? kLinkColour : GetSysColor(COLOR_WINDOWTEXT);
    }
    return f.colour;
}

void Paint(HWND hwnd, RichEdit& r, HDC hdc) {
    Follow(hwnd, r);
    RECT client;
    GetClientRect(hwnd, &client);
    const HBRUSH brush = CreateSolidBrush(Background(r));
    FillRect(hdc, &client, brush);
    DeleteObject(brush);
    const Layout layout = Measure(hwnd, r, hdc);
    const auto [sel_start, sel_end] = Selection(hwnd);
    // Without the focus the selection is drawn only under ES_NOHIDESEL. The flag takes part in the
    // run search as well, so a hidden selection does not split runs.
    const bool show_selection = GetFocus() == hwnd || (Style(hwnd) & ES_NOHIDESEL);
    SetBkMode(hdc, TRANSPARENT);
    Font font{reinterpret_cast<HFONT>(Inner(hwnd, WM_GETFONT))};
    for (std::size_t line = 0; line < layout.starts.size(); ++line) {
        const int top = static_cast<int>(line) * layout.height;
        const std::size_t end = LineEnd(r, layout, line);
        std::size_t run = layout.starts[line];
        while (run < end) {
            const bool selected = show_selection && run >= sel_start && run < sel_end;
            std::size_t next = run + 1;
            // A run ends where the format or the selected state changes. Selecting "cd" in a
            // uniform "abcdef" draws three runs: "ab", "cd" and "ef".
            while (next < end && r.formats[next] == r.formats[run] &&
                   (show_selection && next >= sel_start && next < sel_end) == selected) {
                ++next;
            }
            const Format& f = r.formats[run];
            SelectFormatFont(hwnd, hdc, f, font);
            COLORREF colour = IsWindowEnabled(hwnd) ? TextColour(f) : GetSysColor(COLOR_GRAYTEXT);
            if (selected) {
                RECT cells{layout.left[run], top, layout.left[next], top + layout.height};
                FillRect(hdc, &cells, GetSysColorBrush(COLOR_HIGHLIGHT));
                colour = GetSysColor(COLOR_HIGHLIGHTTEXT);
            }
            SetTextColor(hdc, colour);
            TextOutW(hdc, layout.left[run], top, &r.text[run], static_cast<int>(next - run));
            if (f.effects & (CFE_UNDERLINE | CFE_LINK | CFE_STRIKEOUT)) {
                const HPEN pen = CreatePen(0, 1, colour);
                const HGDIOBJ old = SelectObject(hdc, pen);
                // Each run gets one line at most: underline and link put it near the bottom of the
                // cell, and strikeout puts it in the middle only when neither of them is set.
                const int y =
                    (f.effects & CFE_STRIKEOUT) && !(f.effects & (CFE_UNDERLINE | CFE_LINK))
                        ? top + layout.height / 2
                        : top + layout.height - 2;
                MoveToEx(hdc, layout.left[run], y, nullptr);
                LineTo(hdc, layout.left[next], y);
                SelectObject(hdc, old);
                DeleteObject(pen);
            }
            run = next;
        }
    }
}

// EM_SETTEXTEX: the text in the codepage asked for (UTF-16 for 1200) in place of all of the
// text or of the selection.
LRESULT SetTextEx(HWND hwnd, const SETTEXTEX* how, LPARAM lparam) {
    if (how == nullptr) return 0;
    std::wstring text;
    if (lparam != 0) {
        if (how->codepage == kUtf16CodePage || (how->flags & ST_UNICODE)) {
            text = reinterpret_cast<const wchar_t*>(lparam);
        } else {
            const auto* bytes = reinterpret_cast<const char*>(lparam);
            const int length = static_cast<int>(std::strlen(bytes));
            // MultiByteToWideChar fails for a length of 0, so empty input skips it and leaves the
            // text empty. The first call asks for the size and the second fills the string; the
            // length passed has no terminator, so the string gets none as a character.
            if (length > 0) {
                const int size = MultiByteToWideChar(how->codepage, 0, bytes, length, nullptr, 0);
                if (size <= 0) return 0;
                text.resize(static_cast<std::size_t>(size));
                MultiByteToWideChar(how->codepage, 0, bytes, length, text.data(), size);
            }
        }
    }
    if (how->flags & ST_SELECTION) {
        // Sent through the window and not through Inner, so the message passes Handle, which
        // refits the formats after the edit has changed its text. WM_SETTEXT below goes the same
        // way.
        SendMessageW(hwnd, EM_REPLACESEL, (how->flags & ST_KEEPUNDO) ? TRUE : FALSE,
                     reinterpret_cast<LPARAM>(text.c_str()));
        return static_cast<LRESULT>(text.size());
    }
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) ? 1 : 0;
}

POINT ClientPoint(LPARAM lparam) { return POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}; }

bool IsLinkMouseMessage(UINT message) {
    switch (message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
            return true;
    }
    return false;
}

LRESULT Handle(HWND hwnd, RichEdit& r, UINT message, WPARAM wparam, LPARAM lparam) {
    if (IsLinkMouseMessage(message)) {
        Follow(hwnd, r);
        // The parent sees the mouse message first, and a non-zero answer from it ends the handling
        // here, so the caret does not move either.
        if (NotifyLink(hwnd, r, message, wparam, lparam, ClientPoint(lparam))) return 0;
    }
    switch (message) {
        case WM_GETDLGCODE:
            return Inner(hwnd, message, wparam, lparam);
        case EM_EXGETSEL: {
            auto* range = reinterpret_cast<CHARRANGE*>(lparam);
            if (range == nullptr) return 0;
            const auto [start, end] = Selection(hwnd);
            *range = CHARRANGE{static_cast<LONG>(start), static_cast<LONG>(end)};
            return 0;
        }
        case EM_EXSETSEL: {
            const auto* range = reinterpret_cast<const CHARRANGE*>(lparam);
            if (range == nullptr) return 0;
            Inner(hwnd, EM_SETSEL, static_cast<WPARAM>(range->cpMin), range->cpMax);
            // The selection is read back from the edit, so the answer is the end it really set,
            // not the one asked for.
            return static_cast<LRESULT>(Selection(hwnd).second);
        }
        case EM_EXLIMITTEXT:
            return Inner(hwnd, EM_LIMITTEXT, static_cast<WPARAM>(lparam));
        case EM_SETCHARFORMAT:
            return SetCharFormat(hwnd, r, wparam, reinterpret_cast<const CHARFORMATW*>(lparam));
        case EM_GETCHARFORMAT:
            return GetCharFormat(hwnd, r, wparam, reinterpret_cast<CHARFORMATW*>(lparam));
        case EM_SETBKGNDCOLOR: {
            // Background gives the colour in effect, so the caller gets the system colour when
            // that was the one in use.
            const COLORREF before = Background(r);
            r.system_background = wparam != 0;
            r.background = static_cast<COLORREF>(lparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return static_cast<LRESULT>(before);
        }
        case EM_POSFROMCHAR: {
            auto* at = reinterpret_cast<POINTL*>(wparam);
            if (at == nullptr) return 0;
            Follow(hwnd, r);
            // Here wparam holds the record to fill and lparam the character index. A negative
            // index would turn into a huge unsigned one, so it is raised to 0.
            const auto index = static_cast<std::size_t>(std::max<LPARAM>(lparam, 0));
            const POINT point = PositionOf(Measure(hwnd, r), index);
            *at = POINTL{point.x, point.y};
            return 0;
        }
        case EM_CHARFROMPOS: {
            const auto* at = reinterpret_cast<const POINTL*>(lparam);
            if (at == nullptr) return -1;
            Follow(hwnd, r);
            return static_cast<LRESULT>(CharAt(r, Measure(hwnd, r), POINT{at->x, at->y}));
        }
        case EM_GETTEXTRANGE: {
            auto* range = reinterpret_cast<TEXTRANGEW*>(lparam);
            if (range == nullptr || range->lpstrText == nullptr) return 0;
            Follow(hwnd, r);
            const auto size = static_cast<LONG>(r.text.size());
            const LONG first = std::clamp<LONG>(range->chrg.cpMin, 0, size);
            // A negative cpMax means up to the end: for "hello", 1 and -1 copy "ello" and return
            // 4. Clamping from first keeps the length from going negative. The caller's buffer
            // needs room for the terminator too.
            const LONG last =
                range->chrg.cpMax < 0 ? size : std::clamp<LONG>(range->chrg.cpMax, first, size);
            std::wmemcpy(range->lpstrText, r.text.data() + first,
                         static_cast<std::size_t>(last - first));
            range->lpstrText[last - first] = L'\0';
            return last - first;
        }
        case EM_GETSELTEXT: {
            auto* buffer = reinterpret_cast<LPWSTR>(lparam);
            if (buffer == nullptr) return 0;
            Follow(hwnd, r);
            const auto [start, end] = Selection(hwnd);
            std::wmemcpy(buffer, r.text.data() + start, end - start);
            buffer[end - start] = L'\0';
            return static_cast<LRESULT>(end - start);
        }
        case EM_HIDESELECTION:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case EM_AUTOURLDETECT:
            return 0;
        case EM_SETTEXTEX:
            return SetTextEx(hwnd, reinterpret_cast<const SETTEXTEX*>(wparam), lparam);
        case WM_SETCURSOR: {
            // WM_SETCURSOR carries no position in its parameters, so the pointer is asked for and
            // converted; this is why NotifyLink takes the point as an argument of its own.
            POINT point{};
            GetCursorPos(&point);
            ScreenToClient(hwnd, &point);
            Follow(hwnd, r);
            CHARRANGE range{};
            if (reinterpret_cast<HWND>(wparam) == hwnd && LinkUnder(hwnd, r, point, range)) {
                if (NotifyLink(hwnd, r, message, wparam, lparam, point)) return TRUE;
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            return Inner(hwnd, message, wparam, lparam);
        }
        case WM_LBUTTONDOWN: {
            SetFocus(hwnd);
            // Both the link notification and the change of focus can run code of the parent that
            // alters the text, so the formats are fitted once more before measuring.
            Follow(hwnd, r);
            const std::size_t at = CharAt(r, Measure(hwnd, r), ClientPoint(lparam));
            // The hit test uses this model's layout, where bold and italic characters have their
            // own widths. The edit gets the resulting caret position, not the click.
            Inner(hwnd, EM_SETSEL, at, static_cast<LPARAM>(at));
            return 0;
        }
    }
    // Painting is taken before the edit sees the message, since the edit knows nothing of the
    // formats.
    if (const auto painted =
            HandlePaint(hwnd, message, wparam, [&](HDC hdc) { Paint(hwnd, r, hdc); })) {
        return *painted;
    }
    const LRESULT result = Inner(hwnd, message, wparam, lparam);
    Follow(hwnd, r);
    return result;
}

LRESULT RichEditProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        if (message == WM_NCCREATE) {
            auto* r = new RichEdit{};
            // The model is in its slot before the edit runs, so a message sent to the window
            // during that call already finds it.
            SetWindowLongPtrW(hwnd, kModelSlot, reinterpret_cast<LONG_PTR>(r));
            const LRESULT made = Inner(hwnd, message, wparam, lparam);
            // A rich edit sends EN_CHANGE and the others only when its event mask asks.
            Inner(hwnd, EM_SETEVENTMASK, 0, ENM_NONE);
            Follow(hwnd, *r);
            return made;
        }
        RichEdit* r = RichModelOf(hwnd);
        if (message == WM_NCDESTROY) {
            // The slot is cleared before the model is freed, so messages that arrive during the
            // edit's own clean-up find no model and go straight to the edit.
            SetWindowLongPtrW(hwnd, kModelSlot, 0);
            delete r;
            return Inner(hwnd, message, wparam, lparam);
        }
        // Windows sends some messages, such as WM_GETMINMAXINFO, before WM_NCCREATE; the extra
        // bytes are still zero then, so there is no model yet.
        if (r == nullptr) return Inner(hwnd, message, wparam, lparam);
        return Handle(hwnd, *r, message, wparam, lparam);
    } catch (...) {
        return 0;
    }
}

}  // namespace

bool RegisterRichEditClass() {
    for (const wchar_t* name : {RICHEDIT_CLASSW, MSFTEDIT_CLASS}) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        // Without CS_DBLCLKS the window would get no double-click messages, and IsLinkMouseMessage
        // could not pass them to the parent.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &RichEditProcedure;
        // Room for two pointers, one for the edit's model and one for this one; kModelSlot is the
        // offset of the second, so the size and the offset must change together.
        wc.cbWndExtra = 2 * static_cast<int>(sizeof(LONG_PTR));
        wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
        wc.lpszClassName = name;
        RegisterClassExW(&wc);
    }
    return true;
}

}  // namespace platform::ui
