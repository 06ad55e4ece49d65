// Text over the recording canvas: glyph positions from the bundled face's advances, extents and
// fit counts, metrics, DrawTextW's line layout (word breaks, ellipses, alignment) and dialog base
// units by the average-width method.
#include "gdi/font_table.h"
#include "gdi/gdi_state.h"
#include "gdi/wingdi.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "user/draw.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

using namespace platform::gdi::detail;

namespace {

// Appended to shortened lines; its width is taken off the space left for the text itself.
constexpr std::wstring_view kEllipsis = L"...";
constexpr int kTabColumns = 8;
// Has 52 letters. Its users divide the measured width by 26 to get twice the average, so that
// adding 1 and halving rounds to the nearest unit.
constexpr std::wstring_view kAverageSample =
    L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// A negative count means the text runs to its terminator, while a count of zero or more is taken
// as given and may include embedded nulls. The result is a view, so the caller's buffer has to
// stay alive while it is used.
std::wstring_view TextOf(LPCWSTR text, int count) {
    if (text == nullptr) return {};
    if (count < 0) return std::wstring_view(text);
    return std::wstring_view(text, static_cast<std::size_t>(count));
}

// Height and weight come from the metrics, not from the LOGFONTW fields, so the op agrees with the
// measurements used for layout.
ui_host::TextFont StyleOf(const FontMetrics& metrics) {
    const LOGFONTW& font = metrics.font();
    return ui_host::TextFont{metrics.height(), metrics.weight(), font.lfItalic != 0,
                             font.lfUnderline != 0, font.lfStrikeOut != 0};
}

// Under the lock: a text op at device position (x, y), the glyphs' left edges relative to x.
ui_host::DisplayOp TextOp(const Dc& dc, const FontMetrics& metrics, int x, int y,
                          std::wstring_view text, const std::vector<int>& left, int width) {
    ui_host::DisplayOp op;
    op.kind = ui_host::OpKind::kText;
    op.rect = RECT{x, y, x + width, y + metrics.height()};
    op.text.assign(text);
    // Glyph edges become absolute device positions here, so callers pass x with the DC origin
    // already added.
    op.glyph_x.reserve(left.size());
    for (int at : left) op.glyph_x.push_back(x + at);
    op.baseline = y + metrics.ascent();
    op.font = StyleOf(metrics);
    op.text_color = dc.state.text_color;
    // In any mode but OPAQUE, CLR_INVALID takes the place of the background color.
    op.back_color = dc.state.bk_mode == OPAQUE ? dc.state.back_color : CLR_INVALID;
    return op;
}

// Widths with tabs expanded to stops every eight average widths, when asked.
class Measurer {
public:
    // A tab width of 0 turns expansion off. When it is on, the minimum of 1 keeps Next from
    // dividing by zero for a face whose average width is 0.
    Measurer(const FontMetrics& metrics, bool expand_tabs)
        : metrics_(metrics),
          tab_(expand_tabs ? std::max<int>(metrics.Metrics().tmAveCharWidth * kTabColumns, 1) : 0) {
    }

    int Width(std::wstring_view text) const {
        int x = 0;
        for (wchar_t ch : text) x = Next(x, ch);
        return x;
    }
    // Each character's left edge; the total width.
    int Positions(std::wstring_view text, std::vector<int>& left) const {
        // The vector is cleared first, so a caller can reuse one buffer for line after line.
        left.clear();
        left.reserve(text.size());
        int x = 0;
        for (wchar_t ch : text) {
            left.push_back(x);
            x = Next(x, ch);
        }
        return x;
    }
    // The longest prefix no wider than width.
    std::size_t Fit(std::wstring_view text, int width) const {
        // Stops at the first character whose right edge passes width. With advances of 8 and a
        // width of 20 the edges are 8, 16 and 24, so the result is 2. When the whole text is wider
        // than width, the result is a valid index into it, which LayOut relies on.
        int x = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            x = Next(x, text[i]);
            if (x > width) return i;
        }
        return text.size();
    }

private:
    // A tab moves to the next stop strictly after x: with stops every 56, both 56 and 60 go to
    // 112. The width of a tab therefore depends on where it starts, so text is walked from the
    // left edge instead of summing separate widths.
    int Next(int x, wchar_t ch) const {
        if (ch == L'\t' && tab_ > 0) return (x / tab_ + 1) * tab_;
        return x + metrics_.Advance(ch);
    }

    // Held by reference, so the FontMetrics must outlive the Measurer.
    const FontMetrics& metrics_;
    int tab_;
};

// Drops each single ampersand and turns a doubled one into a literal: "&File" becomes "File" and
// "A&&B" becomes "A&B". A lone ampersand at the end also disappears.
std::wstring StripPrefixes(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'&') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == L'&') {
            out += L'&';
            ++i;
        }
    }
    return out;
}

bool IsSpace(wchar_t ch) { return ch == L' ' || ch == L'\t'; }

std::wstring_view TrimRight(std::wstring_view text) {
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// The longest prefix of text that fits with the ellipsis after it, cut at a word end when asked.
std::wstring EndEllipsis(const Measurer& measure, std::wstring_view text, int width, bool word) {
    // The dots are paid for first. If width is smaller than the dots, the budget is clamped to 0
    // and the result can still be wider than width.
    const int dots = measure.Width(kEllipsis);
    std::size_t keep = measure.Fit(text, std::max(width - dots, 0));
    if (word) {
        // The search includes the character just past the cut, so a word that ends exactly there
        // is kept. In "one two three", keep = 7 finds the space at 7 and gives "one two...", while
        // keep = 6 falls back to the space at 3 and gives "one...". With no space found, the cut
        // stays inside the word.
        const std::size_t space = text.substr(0, keep + 1).find_last_of(L" \t");
        if (space != std::wstring_view::npos && keep < text.size()) keep = space;
    }
    std::wstring out(TrimRight(text.substr(0, keep)));
    out += kEllipsis;
    return out;
}

// Keeps the last path element and shortens what comes before it.
std::wstring PathEllipsis(const Measurer& measure, std::wstring_view text, int width) {
    const std::size_t slash = text.find_last_of(L"\\/");
    // With no separator, or only one at the very start, there is nothing in front of the last
    // element to shorten.
    if (slash == std::wstring_view::npos || slash == 0)
        return EndEllipsis(measure, text, width, false);
    const std::wstring_view tail = text.substr(slash);
    // The tail includes its separator. With every advance 8 and a width of 96, "C:\docs\a.txt" has
    // a tail of 48 and dots of 24, which leaves 24 for three characters: "C:\...\a.txt".
    const int rest = width - measure.Width(kEllipsis) - measure.Width(tail);
    if (rest < 0) return EndEllipsis(measure, text, width, false);
    std::wstring out(text.substr(0, measure.Fit(text.substr(0, slash), rest)));
    out += kEllipsis;
    out += tail;
    return out;
}

// Lines own their text because LayOut builds them from a local string and may rewrite them with
// ellipses.
struct Layout {
    std::vector<std::wstring> lines;
    int width = 0;
};

// Works in order: strip prefixes, split into paragraphs, wrap, shorten, measure. The width must
// not be negative, or an empty paragraph would fail the fit test and be indexed; DrawTextW clamps
// it to 0.
Layout LayOut(const FontMetrics& metrics, std::wstring_view source, int width, UINT format) {
    const Measurer measure(metrics, (format & DT_EXPANDTABS) != 0);
    const std::wstring text = (format & DT_NOPREFIX) ? std::wstring(source) : StripPrefixes(source);
    std::vector<std::wstring_view> paragraphs;
    if (format & DT_SINGLELINE) {
        // Line breaks stay in a single line as ordinary characters. Empty text gives no lines,
        // hence a height of 0.
        if (!text.empty()) paragraphs.push_back(text);
    } else {
        std::wstring_view rest = text;
        while (!rest.empty()) {
            const std::size_t end = rest.find_first_of(L"\r\n");
            paragraphs.push_back(rest.substr(0, end));
            if (end == std::wstring_view::npos) break;
            // A CR LF pair counts as one break, and a lone CR or LF as one each. "a\r\n\r\nb"
            // gives "a", an empty paragraph and "b"; a break at the very end adds no line.
            const std::size_t skip = rest.compare(end, 2, L"\r\n") == 0 ? 2 : 1;
            rest.remove_prefix(end + skip);
        }
    }
    Layout layout;
    const bool breaks = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
    for (std::wstring_view paragraph : paragraphs) {
        if (!breaks) {
            layout.lines.emplace_back(paragraph);
            continue;
        }
        for (;;) {
            // An empty paragraph passes here with width 0, which is how blank lines survive
            // wrapping.
            if (measure.Width(paragraph) <= width) {
                layout.lines.emplace_back(paragraph);
                break;
            }
            // The paragraph is known to be too wide, so fit is below its size and can be used as
            // an index.
            const std::size_t fit = measure.Fit(paragraph, width);
            std::size_t end = fit;
            std::size_t next = fit;
            if (IsSpace(paragraph[fit])) {
                // Breaks at the spaces after what fits.
            } else if (const std::size_t space = paragraph.substr(0, fit).find_last_of(L" \t");
                       space != std::wstring_view::npos) {
                // With advances of 8 and a width of 48, "one two three" fits 6 characters, so the
                // break goes back to the space at 3. "one" is emitted and "two three" goes round
                // again.
                end = next = space;
            } else if (format & DT_EDITCONTROL) {
                // A word wider than the line is cut where it stops fitting.
                end = next = std::max<std::size_t>(fit, 1);
            } else {
                // A word wider than the line stays whole on its own line.
                end = next = std::min(paragraph.find_first_of(L" \t"), paragraph.size());
            }
            layout.lines.emplace_back(TrimRight(paragraph.substr(0, end)));
            while (next < paragraph.size() && IsSpace(paragraph[next])) ++next;
            paragraph.remove_prefix(next);
            if (paragraph.empty()) break;
        }
    }
    // Shortening runs after wrapping and so applies to each line by itself. The path style wins
    // when several ellipsis flags are set; with none, a wide line stays as it is.
    for (std::wstring& line : layout.lines) {
        if (measure.Width(line) <= width) continue;
        if (format & DT_PATH_ELLIPSIS) {
            line = PathEllipsis(measure, line, width);
        } else if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) {
            line = EndEllipsis(measure, line, width, (format & DT_WORD_ELLIPSIS) != 0);
        }
    }
    // Measured after shortening, so DT_CALCRECT reports the text as it will be drawn.
    for (const std::wstring& line : layout.lines) {
        layout.width = std::max(layout.width, measure.Width(line));
    }
    return layout;
}

}  // namespace

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                 const INT* lpDx) noexcept {
    try {
        std::scoped_lock lock(Lock());
        Dc* dc = FindDc(hdc);
        if (dc == nullptr || (lpString == nullptr && c > 0)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        const FontMetrics metrics(SelectedFont(*dc));
        const POINT o = dc->state.origin;
        RECT area{};
        if (lprect != nullptr) {
            area = RECT{lprect->left + o.x, lprect->top + o.y, lprect->right + o.x,
                        lprect->bottom + o.y};
        }
        // Recorded before the text so that the glyphs land on top of it. It uses the background
        // color whatever the background mode is.
        if ((options & ETO_OPAQUE) && lprect != nullptr && !IsEmpty(area)) {
            ui_host::DisplayOp fill;
            fill.kind = ui_host::OpKind::kFill;
            fill.rect = area;
            fill.brush = dc->state.back_color;
            fill.flags = PATCOPY;
            Record(*dc, std::move(fill));
        }
        const std::wstring_view text = TextOf(lpString, static_cast<int>(c));
        // A call without text still succeeds, which lets callers use it just to fill a rectangle.
        if (text.empty()) return TRUE;
        std::vector<int> left;
        int width = 0;
        if (lpDx != nullptr) {
            // Each entry is the distance to the next glyph, so entries 5, 7, 6 give left edges 0,
            // 5, 12 and a width of 18. The array needs one entry per character.
            for (std::size_t i = 0; i < text.size(); ++i) {
                left.push_back(width);
                width += lpDx[i];
            }
        } else {
            width = Measurer(metrics, false).Positions(text, left);
        }
        ui_host::DisplayOp op = TextOp(*dc, metrics, x + o.x, y + o.y, text, left, width);
        if ((options & ETO_CLIPPED) && lprect != nullptr) op.clip = area;
        // An empty clip rectangle would hide everything, so nothing is recorded and the call
        // succeeds.
        if ((options & ETO_CLIPPED) && lprect != nullptr && IsEmpty(area)) return TRUE;
        Record(*dc, std::move(op));
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) noexcept {
    // Refused before the cast to UINT loses the sign. Unlike in DrawTextW, -1 is not a request to
    // read up to the terminator.
    if (c < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, static_cast<UINT>(c), nullptr);
}

BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit,
                           LPINT lpnDx, SIZE* lpSize) noexcept {
    if (cchString < 0 || (lpszString == nullptr && cchString > 0) || lpSize == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::scoped_lock lock(Lock());
    const Dc* dc = FindDc(hdc);
    if (dc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const FontMetrics metrics(SelectedFont(*dc));
    int x = 0;
    int fit = 0;
    for (int i = 0; i < cchString; ++i) {
        x += metrics.Advance(lpszString[i]);
        // The fit == i test makes the count a prefix: once a character fails, later ones cannot
        // raise it. With advances of 8 and a limit of 20, fit stops at 2 while x goes on to cover
        // the whole string for lpSize.
        if (x <= nMaxExtent && fit == i) fit = i + 1;
        // Extents are written for the characters that fit, or for all without a fit count.
        if (lpnDx != nullptr && (lpnFit == nullptr || fit == i + 1)) lpnDx[i] = x;
    }
    if (lpnFit != nullptr) *lpnFit = fit;
    *lpSize = SIZE{x, metrics.height()};
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, SIZE* psizl) noexcept {
    // Without a fit count the limit of 0 has no effect, and the size covers the whole string.
    return GetTextExtentExPointW(hdc, lpString, c, 0, nullptr, nullptr, psizl);
}

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) noexcept {
    if (lptm == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::scoped_lock lock(Lock());
    const Dc* dc = FindDc(hdc);
    if (dc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *lptm = FontMetrics(SelectedFont(*dc)).Metrics();
    return TRUE;
}

// Returns the rounded average letter width, or 0 for an unknown DC. Both output pointers are
// optional.
LONG GdiGetCharDimensions(HDC hdc, LPTEXTMETRICW lptm, LONG* height) noexcept {
    std::scoped_lock lock(Lock());
    const Dc* dc = FindDc(hdc);
    if (dc == nullptr) return 0;
    const FontMetrics metrics(SelectedFont(*dc));
    if (lptm != nullptr) *lptm = metrics.Metrics();
    if (height != nullptr) *height = metrics.height();
    // A sample width of 390 gives 15, then 8, rounding the true average of 7.5 up.
    return (metrics.Width(kAverageSample) / 26 + 1) / 2;
}

LONG GetDialogBaseUnits() noexcept {
    std::scoped_lock lock(Lock());
    // Measures the stock system font, so the result does not depend on any DC's selected font.
    const auto* font = FindAs<Font>(Stock(SYSTEM_FONT), Kind::kFont);
    const FontMetrics metrics(font->log);
    const int width = (metrics.Width(kAverageSample) / 26 + 1) / 2;
    // Width goes in the low word and height in the high word: 7 and 16 pack to 0x00100007.
    return static_cast<LONG>(
        MAKELONG(static_cast<WORD>(width), static_cast<WORD>(metrics.height())));
}

int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) noexcept {
    if (lprc == nullptr || (lpchText == nullptr && cchText != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try {
        std::scoped_lock lock(Lock());
        Dc* dc = FindDc(hdc);
        if (dc == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        const FontMetrics metrics(SelectedFont(*dc));
        const int line_height = metrics.height();
        const Layout layout = LayOut(metrics, TextOf(lpchText, cchText),
                                     std::max<int>(lprc->right - lprc->left, 0), format);
        const int height = static_cast<int>(layout.lines.size()) * line_height;
        // Only right and bottom change, and nothing is recorded. The rectangle takes the width of
        // the widest line, so it can shrink as well as grow.
        if (format & DT_CALCRECT) {
            lprc->right = lprc->left + layout.width;
            lprc->bottom = lprc->top + height;
            return height;
        }
        int top = lprc->top;
        if (format & DT_SINGLELINE) {
            if (format & DT_BOTTOM) {
                top = lprc->bottom - height;
            } else if (format & DT_VCENTER) {
                top = lprc->top + (lprc->bottom - lprc->top - height) / 2;
            }
        }
        // Line positions stay in the caller's coordinates, and the origin is added once, here for
        // the clip box and below for each op.
        const POINT o = dc->state.origin;
        const RECT box{lprc->left + o.x, lprc->top + o.y, lprc->right + o.x, lprc->bottom + o.y};
        if (!(format & DT_NOCLIP) && IsEmpty(box)) return height;
        // Needs the same tab setting as LayOut, or the alignment would use widths other than those
        // the lines were broken by.
        const Measurer measure(metrics, (format & DT_EXPANDTABS) != 0);
        std::vector<int> left;
        int y = top;
        for (const std::wstring& line : layout.lines) {
            const int width = measure.Positions(line, left);
            int x = lprc->left;
            if (format & DT_CENTER) {
                // A line wider than the rectangle gets a negative offset and sticks out on both
                // sides.
                x = lprc->left + (lprc->right - lprc->left - width) / 2;
            } else if (format & DT_RIGHT) {
                x = lprc->right - width;
            }
            // A blank line records nothing but still moves y down by a line.
            if (!line.empty()) {
                ui_host::DisplayOp op = TextOp(*dc, metrics, x + o.x, y + o.y, line, left, width);
                if (!(format & DT_NOCLIP)) op.clip = box;
                Record(*dc, std::move(op));
            }
            y += line_height;
        }
        if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))) {
            return top - lprc->top + height;
        }
        return height;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}
