// Text with the bundled face's metrics: extents and fit counts, text metrics and dialog base
// units, DrawTextW's flags against golden dumps, and DT_CALCRECT against what is drawn.
#include "gdi_test_support.h"

#include "gdi/wingdi.h"
#include "ui_host/display_list.h"

#include "kernel/text_conversion.h"
#include "user/draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using platform::testing::GdiTest;
using platform::testing::MakeLogFont;
using platform::testing::MemoryCanvas;

class Text : public GdiTest {};

// The control's layout of a caption into lines of a width: as many characters as fit; a break
// character (NUL, LF, CR, space) where the first one that does not fit takes the run of break
// characters after it; otherwise the line ends after the last break character before it; a
// word wider than the line is cut where it stops fitting, at least one character a line.
std::vector<std::wstring> CaptionLines(HDC dc, const std::wstring& caption, int width) {
    auto is_break = [](wchar_t ch) { return ch == 0 || ch == L'\n' || ch == L'\r' || ch == L' '; };
    std::vector<std::wstring> lines;
    std::size_t at = 0;
    while (at < caption.size()) {
        const int rest = static_cast<int>(caption.size() - at);
        int fit = 0;
        SIZE size{};
        EXPECT_TRUE(
            GetTextExtentExPointW(dc, caption.c_str() + at, rest, width, &fit, nullptr, &size));
        // One past the last character that fits, as an index into the whole caption. If everything
        // left fits, it is the caption's end and this is the last line.
        std::size_t end = at + static_cast<std::size_t>(fit);
        if (fit < rest) {
            // The breaks stay on this line even though they pass its width. At width 10, "ю" takes
            // 8 pixels and fits, the space would make 11, and the line is still "ю ".
            if (is_break(caption[end])) {
                while (end < caption.size() && is_break(caption[end])) ++end;
            } else {
                // The search may run back into an earlier line, so a break counts only from the
                // line's start on. At width 40 the third line starts at index 10 and stops fitting
                // at 16; the break found is the space at 9, so the word is cut after "довере".
                const std::size_t space = caption.find_last_of(L" \r\n", end);
                if (space != std::wstring::npos && space >= at) {
                    end = space + 1;
                } else {
                    // If not even one character fits, fit is 0 and the loop would stay at the same
                    // place; taking one character makes it move on.
                    end = std::max(end, at + 1);
                }
            }
        }
        lines.push_back(caption.substr(at, end - at));
        at = end;
    }
    return lines;
}

// Puts the lines into one string with '|' between them, so a failed comparison shows every break
// at once. Spaces at line ends are kept, and a line that cannot be converted to UTF-8 shows as
// "?".
std::string Joined(const std::vector<std::wstring>& lines) {
    std::string out;
    for (const std::wstring& line : lines) {
        if (!out.empty()) out += '|';
        out += platform::WideToUtf8(line).value_or("?");
    }
    return out;
}

const wchar_t kCaption[] = L"Применять доверенную зону";

// The check box caption breaks into the lines its layout gives at each width (the default font:
// "Применять " is 59 pixels, "доверенную" 63, the whole caption 148).
TEST_F(Text, CaptionLinesAcrossWidths) {
    // 147 and 148 are the two sides of the caption's full width: one pixel less sends the whole
    // last word to a second line. At 130 the first letter of "зону" still fits (125 + 5), yet the
    // line goes back to the last space.
    const struct {
        int width;
        const char* lines;
    } cases[] = {
        {10, "П|р|и|м|е|н|я|т|ь |д|о|в|е|р|е|н|н|у|ю |з|о|н|у"},
        {40, "Примен|ять |довере|нную |зону"},
        {60, "Применять |доверенну|ю зону"},
        {70, "Применять |доверенную |зону"},
        {100, "Применять |доверенную зону"},
        {130, "Применять доверенную |зону"},
        {147, "Применять доверенную |зону"},
        {148, "Применять доверенную зону"},
    };
    MemoryCanvas canvas(200, 100);
    for (const auto& c : cases) {
        EXPECT_EQ(Joined(CaptionLines(canvas.dc(), kCaption, c.width)), c.lines)
            << "width " << c.width;
    }
}

// Fit counts stop at the first character that passes the extent; the partial extents are the
// prefixes' widths, written only for the characters that fit.
TEST_F(Text, FitCountsAndPartialExtents) {
    MemoryCanvas canvas(10, 10);
    const int length = static_cast<int>(std::wcslen(kCaption));
    // The first letter is 7 pixels wide, so an extent of 6 fits nothing and 7 fits one character:
    // a width equal to the extent still fits. A negative extent is no error and fits nothing.
    const struct {
        int extent;
        int fit;
    } cases[] = {{-1, 0}, {0, 0}, {6, 0}, {7, 1}, {59, 10}, {147, 24}, {148, 25}, {1000, 25}};
    for (const auto& c : cases) {
        // No real extent is -1, so an entry that still holds it was not written.
        std::vector<int> dx(static_cast<std::size_t>(length), -1);
        int fit = -1;
        SIZE size{};
        ASSERT_TRUE(
            GetTextExtentExPointW(canvas.dc(), kCaption, length, c.extent, &fit, dx.data(), &size));
        EXPECT_EQ(fit, c.fit) << "extent " << c.extent;
        // The size is that of the whole string, whatever the extent; only the fit count and the
        // partial extents depend on it.
        EXPECT_EQ(size.cx, 148);
        EXPECT_EQ(size.cy, 13);
        for (int i = 0; i < length; ++i) {
            if (i >= fit) {
                EXPECT_EQ(dx[static_cast<std::size_t>(i)], -1) << "written past the fit count";
                continue;
            }
            // Entry i is the width of the first i + 1 characters, so entry 9 is the 59 pixels of
            // "Применять ".
            SIZE prefix{};
            GetTextExtentPoint32W(canvas.dc(), kCaption, i + 1, &prefix);
            EXPECT_EQ(dx[static_cast<std::size_t>(i)], prefix.cx) << "character " << i;
        }
    }
    int fit = 0;
    SIZE size{};
    // A negative length fails, while an empty string succeeds with a fit count and width of 0.
    EXPECT_FALSE(GetTextExtentExPointW(canvas.dc(), kCaption, -1, 10, &fit, nullptr, &size));
    EXPECT_TRUE(GetTextExtentExPointW(canvas.dc(), L"", 0, 10, &fit, nullptr, &size));
    EXPECT_EQ(fit, 0);
    EXPECT_EQ(size.cx, 0);
}

// Heights, weights and the average width follow the font; every face measures the same.
TEST_F(Text, MetricsAndDialogBaseUnits) {
    // A negative height asks for a character height and a positive one for a cell height, so -11
    // and 13 both give the 13-pixel cell here; 0 leaves the choice to the font mapper and gives
    // the same.
    const struct {
        const char* label;
        LOGFONTW font;
        const wchar_t* face;
        LONG height, ascent, average, text_width;
    } cases[] = {
        {"default", MakeLogFont(-11), L"MS Shell Dlg", 13, 10, 5, 25},
        {"other face", MakeLogFont(-11), L"Tahoma", 13, 10, 5, 25},
        {"cell height 13", MakeLogFont(13), L"Tahoma", 13, 10, 5, 25},
        {"bold 18", MakeLogFont(-18, 600), L"Tahoma", 21, 17, 9, 48},
        {"zero height", MakeLogFont(0), L"Arial", 13, 10, 5, 25},
    };
    MemoryCanvas canvas(10, 10);
    // Taken by copy because the face name is written into the case's LOGFONTW, and the table is
    // const.
    for (auto c : cases) {
        std::wcscpy(c.font.lfFaceName, c.face);
        HFONT font = CreateFontIndirectW(&c.font);
        HGDIOBJ before = SelectObject(canvas.dc(), font);
        TEXTMETRICW tm{};
        ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
        EXPECT_EQ(tm.tmHeight, c.height) << c.label;
        EXPECT_EQ(tm.tmAscent, c.ascent) << c.label;
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight) << c.label;
        EXPECT_EQ(tm.tmAveCharWidth, c.average) << c.label;
        SIZE size{};
        GetTextExtentPoint32W(canvas.dc(), L"Hello", 5, &size);
        EXPECT_EQ(size.cx, c.text_width) << c.label;
        LOGFONTW back{};
        EXPECT_EQ(GetObjectW(font, sizeof back, &back), static_cast<int>(sizeof back));
        EXPECT_EQ(std::wstring(back.lfFaceName), c.face) << "the face name is kept";
        // The font must be out of the device context before it is deleted, and the measurements
        // after the loop need the first font back.
        SelectObject(canvas.dc(), before);
        DeleteObject(font);
    }
    // The average-width method: the 52 Latin letters' width / 26, plus one, halved.
    SIZE letters{};
    GetTextExtentPoint32W(canvas.dc(), L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52,
                          &letters);
    LONG height = 0;
    const LONG average = GdiGetCharDimensions(canvas.dc(), nullptr, &height);
    EXPECT_EQ(average, (letters.cx / 26 + 1) / 2);
    EXPECT_EQ(height, 13);
    // The dialog base units pack the average width into the low word and the height into the high
    // word, and must agree with what the default font measured above.
    EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(average, 13));
}

// TextOutW fills behind its glyphs in OPAQUE mode; ExtTextOutW fills its rectangle in the
// background colour, clips to it and places glyphs by the caller's advances.
TEST_F(Text, TextOutAndExtTextOut) {
    MemoryCanvas canvas(100, 40);
    HDC dc = canvas.dc();
    SetTextColor(dc, RGB(0, 0, 255));
    SetBkColor(dc, RGB(255, 255, 0));
    EXPECT_TRUE(TextOutW(dc, 3, 4, L"Hi", 2));
    // The first text relied on the OPAQUE mode and shows a back colour in the dump. From here text
    // has none, but ETO_OPAQUE still fills the box with the background colour.
    SetBkMode(dc, TRANSPARENT);
    const RECT box{0, 20, 10, 33};
    // From x = 1 these advances put the glyphs at 1, 6 and 11. The last one starts beyond the
    // box's right edge at 10: it is still recorded, and only the clip cuts it.
    const INT advances[] = {5, 5, 5};
    EXPECT_TRUE(ExtTextOutW(dc, 1, 20, ETO_OPAQUE | ETO_CLIPPED, &box, L"abc", 3, advances));
    // A negative length and a null string with a count are refused and must draw nothing, so the
    // dump below holds just the three operations before them.
    EXPECT_FALSE(TextOutW(dc, 0, 0, L"x", -1));
    EXPECT_FALSE(ExtTextOutW(dc, 0, 0, 0, nullptr, nullptr, 2, nullptr));
    EXPECT_EQ(canvas.Dump(),
              "text [3,4,13,17] base=14 font=13/400 color=#0000FF back=#FFFF00 \"Hi\" x=3,10 "
              "clip=[0,0,100,40]\n"
              "fill [0,20,10,33] #FFFF00 clip=[0,0,100,40]\n"
              "text [1,20,16,33] base=30 font=13/400 color=#0000FF back=none \"abc\" x=1,6,11 "
              "clip=[0,20,10,33]\n");
}

struct DrawCase {
    // Also becomes the test's name, so labels must stay distinct once their spaces are replaced by
    // underscores.
    const char* label;
    const wchar_t* text;
    RECT rect;
    // Without DT_SINGLELINE, line breaks in the text start new lines; 0 means that alone, from the
    // top left.
    UINT format;
    int height;  // DrawTextW's result
    // One line for each recorded operation, in drawing order: bounds, baseline, font height and
    // weight, colours, text, the x of each glyph and the clip. Empty when nothing is drawn.
    const char* dump;
};

// "Hello" is 25 by 13, so centring in 100 by 40 puts it at (100 - 25) / 2 = 37 and (40 - 13) / 2 =
// 13. The result counts from the rectangle's top to the text's bottom: 13 + 13 = 26, and 40 at the
// bottom edge. A tab stop is eight average widths, 8 * 5 = 40. A word wider than the line runs
// past it unless DT_EDITCONTROL is given, which cuts "Antidise" at exactly 40. DT_NOCLIP leaves
// the whole canvas as the clip.
const DrawCase kDrawCases[] = {
    {"single line",
     L"Hello",
     {0, 0, 100, 40},
     DT_SINGLELINE | DT_NOPREFIX,
     13,
     "text [0,0,25,13] base=10 font=13/400 color=#000000 back=#FFFFFF \"Hello\" x=0,7,13,16,19 "
     "clip=[0,0,100,40]\n"},
    {"centred both ways",
     L"Hello",
     {0, 0, 100, 40},
     DT_SINGLELINE | DT_CENTER | DT_VCENTER,
     26,
     "text [37,13,62,26] base=23 font=13/400 color=#000000 back=#FFFFFF \"Hello\" x=37,44,50,53,56 "
     "clip=[0,0,100,40]\n"},
    {"right and bottom",
     L"Hello",
     {0, 0, 100, 40},
     DT_SINGLELINE | DT_RIGHT | DT_BOTTOM,
     40,
     "text [75,27,100,40] base=37 font=13/400 color=#000000 back=#FFFFFF \"Hello\" "
     "x=75,82,88,91,94 clip=[0,0,100,40]\n"},
    {"word break",
     L"Применять доверенную зону",
     {0, 0, 60, 60},
     DT_WORDBREAK,
     39,
     "text [0,0,56,13] base=10 font=13/400 color=#000000 back=#FFFFFF \"Применять\" "
     "x=0,7,13,19,26,32,38,44,50 clip=[0,0,60,60]\n"
     "text [0,13,63,26] base=23 font=13/400 color=#000000 back=#FFFFFF \"доверенную\" "
     "x=0,7,13,19,25,31,37,43,49,55 clip=[0,0,60,60]\n"
     "text [0,26,23,39] base=36 font=13/400 color=#000000 back=#FFFFFF \"зону\" x=0,5,11,17 "
     "clip=[0,0,60,60]\n"},
    {"end ellipsis",
     L"A long caption that does not fit",
     {0, 0, 100, 20},
     DT_SINGLELINE | DT_END_ELLIPSIS,
     13,
     "text [0,0,98,13] base=10 font=13/400 color=#000000 back=#FFFFFF \"A long caption tha...\" "
     "x=0,7,10,13,19,25,31,34,39,45,51,55,58,64,70,73,77,83,89,92,95 clip=[0,0,100,20]\n"},
    {"word ellipsis",
     L"A long caption that does not fit",
     {0, 0, 100, 20},
     DT_SINGLELINE | DT_WORD_ELLIPSIS,
     13,
     "text [0,0,79,13] base=10 font=13/400 color=#000000 back=#FFFFFF \"A long caption...\" "
     "x=0,7,10,13,19,25,31,34,39,45,51,55,58,64,70,73,76 clip=[0,0,100,20]\n"},
    {"path ellipsis",
     L"C:\\Program Files\\Product\\bin\\console.exe",
     {0, 0, 120, 20},
     DT_SINGLELINE | DT_PATH_ELLIPSIS,
     13,
     "text [0,0,115,13] base=10 font=13/400 color=#000000 back=#FFFFFF "
     "\"C:\\Progra...\\console.exe\" "
     "x=0,7,10,13,19,23,29,35,39,45,48,51,54,57,62,68,74,79,85,88,94,97,103,109 "
     "clip=[0,0,120,20]\n"},
    {"prefixes",
     L"&Open && close",
     {0, 0, 100, 20},
     DT_SINGLELINE,
     13,
     "text [0,0,65,13] base=10 font=13/400 color=#000000 back=#FFFFFF \"Open & close\" "
     "x=0,8,14,20,26,29,37,40,45,48,54,59 clip=[0,0,100,20]\n"},
    {"prefixes kept",
     L"&Open && close",
     {0, 0, 100, 20},
     DT_SINGLELINE | DT_NOPREFIX,
     13,
     "text [0,0,81,13] base=10 font=13/400 color=#000000 back=#FFFFFF \"&Open && close\" "
     "x=0,8,16,22,28,34,37,45,53,56,61,64,70,75 clip=[0,0,100,20]\n"},
    {"tabs expanded",
     L"a\tb",
     {0, 0, 100, 20},
     DT_SINGLELINE | DT_EXPANDTABS,
     13,
     "text [0,0,46,13] base=10 font=13/400 color=#000000 back=#FFFFFF \"a\tb\" x=0,6,40 "
     "clip=[0,0,100,20]\n"},
    {"line breaks",
     L"one\r\ntwo\nthree",
     {0, 0, 100, 60},
     0,
     39,
     "text [0,0,18,13] base=10 font=13/400 color=#000000 back=#FFFFFF \"one\" x=0,6,12 "
     "clip=[0,0,100,60]\n"
     "text [0,13,18,26] base=23 font=13/400 color=#000000 back=#FFFFFF \"two\" x=0,4,12 "
     "clip=[0,0,100,60]\n"
     "text [0,26,26,39] base=36 font=13/400 color=#000000 back=#FFFFFF \"three\" x=0,4,10,14,20 "
     "clip=[0,0,100,60]\n"},
    {"empty", L"", {0, 0, 100, 20}, DT_SINGLELINE, 0, ""},
    {"no clip",
     L"Overflowing text",
     {0, 0, 30, 10},
     DT_SINGLELINE | DT_NOCLIP,
     13,
     "text [0,0,82,13] base=10 font=13/400 color=#000000 back=#FFFFFF \"Overflowing text\" "
     "x=0,8,14,20,24,27,30,36,44,47,53,59,62,66,72,78 clip=[0,0,200,100]\n"},
    {"long word stays whole",
     L"Antidisestablishment x",
     {0, 0, 40, 60},
     DT_WORDBREAK,
     26,
     "text [0,0,104,13] base=10 font=13/400 color=#000000 back=#FFFFFF \"Antidisestablishment\" "
     "x=0,7,13,17,20,26,29,34,40,45,49,55,61,64,67,72,78,88,94,100 clip=[0,0,40,60]\n"
     "text [0,13,6,26] base=23 font=13/400 color=#000000 back=#FFFFFF \"x\" x=0 "
     "clip=[0,0,40,60]\n"},
    {"long word cut",
     L"Antidisestablishment x",
     {0, 0, 40, 60},
     DT_WORDBREAK | DT_EDITCONTROL,
     39,
     "text [0,0,40,13] base=10 font=13/400 color=#000000 back=#FFFFFF \"Antidise\" "
     "x=0,7,13,17,20,26,29,34 clip=[0,0,40,60]\n"
     "text [0,13,38,26] base=23 font=13/400 color=#000000 back=#FFFFFF \"stablish\" "
     "x=0,5,9,15,21,24,27,32 clip=[0,0,40,60]\n"
     "text [0,26,35,39] base=36 font=13/400 color=#000000 back=#FFFFFF \"ment x\" "
     "x=0,10,16,22,26,29 clip=[0,0,40,60]\n"},
};

// Both tests below run once for every entry of kDrawCases, so a new entry needs a dump and must
// also pass the DT_CALCRECT comparison.
class DrawTextFlags : public GdiTest, public ::testing::WithParamInterface<DrawCase> {};

// Each flag's layout as recorded: positions, clipping, ellipses, prefixes and line breaks.
TEST_P(DrawTextFlags, GoldenDump) {
    const DrawCase& c = GetParam();
    MemoryCanvas canvas(200, 100);
    // DrawTextW takes a rectangle it may change, so it gets a copy of the case's.
    RECT rect = c.rect;
    EXPECT_EQ(DrawTextW(canvas.dc(), c.text, -1, &rect, c.format), c.height);
    EXPECT_EQ(canvas.Dump(), c.dump);
}

// DT_CALCRECT gives the bounds of what the same call draws, and drawing into that rectangle
// lays the text out the same way.
TEST_P(DrawTextFlags, CalcRectIsWhatIsDrawn) {
    const DrawCase& c = GetParam();
    MemoryCanvas first(200, 100);
    RECT rect = c.rect;
    DrawTextW(first.dc(), c.text, -1, &rect, c.format);
    // Taken before the measuring call on the same canvas, so it holds only what the real drawing
    // recorded.
    const ui_host::OpList drawn = ui_host::BitmapOps(first.bitmap());

    RECT calc = c.rect;
    const int height = DrawTextW(first.dc(), c.text, -1, &calc, c.format | DT_CALCRECT);
    EXPECT_EQ(calc.left, c.rect.left);
    EXPECT_EQ(calc.top, c.rect.top);
    EXPECT_EQ(height, calc.bottom - calc.top);
    // Starts empty at the rectangle's top left corner and grows to the right and down with each
    // operation.
    RECT bounds{c.rect.left, c.rect.top, c.rect.left, c.rect.top};
    int widest = 0;
    for (const ui_host::DisplayOp& op : drawn) {
        widest = std::max<int>(widest, op.rect.right - op.rect.left);
        bounds.right = std::max(bounds.right, op.rect.right);
        bounds.bottom = std::max(bounds.bottom, op.rect.bottom);
    }
    EXPECT_EQ(calc.right - calc.left, widest);
    // DT_CALCRECT keeps the rectangle's top left corner, but aligned text is drawn away from it:
    // centred "Hello" ends at x = 62 while the measured rectangle ends at 25. Only the widths can
    // be compared for these.
    if (c.format & (DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM)) return;
    EXPECT_EQ(calc.right, bounds.right);
    EXPECT_EQ(calc.bottom, drawn.empty() ? c.rect.top : bounds.bottom);

    MemoryCanvas second(200, 100);
    // The measured width may exceed the original: the word break case gives 63, the width of
    // "доверенную", instead of 60. The lines stay the same, as the second word still does not fit
    // after the first.
    DrawTextW(second.dc(), c.text, -1, &calc, c.format);
    const ui_host::OpList again = ui_host::BitmapOps(second.bitmap());
    // Stops the test on a mismatch, since the loop indexes both lists with one counter.
    ASSERT_EQ(again.size(), drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        // Text and glyph positions are compared, not whole operations, because the clip follows
        // the rectangle passed in.
        EXPECT_EQ(again[i].text, drawn[i].text) << "line " << i;
        EXPECT_EQ(again[i].glyph_x, drawn[i].glyph_x) << "line " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Text, DrawTextFlags, ::testing::ValuesIn(kDrawCases),
                         [](const ::testing::TestParamInfo<DrawCase>& info) {
                             std::string name = info.param.label;
                             for (char& ch : name) {
                                 // GoogleTest accepts only letters, digits and underscores in
                                 // these names, so "word break" becomes "word_break". The cast is
                                 // needed because isalnum is undefined for negative char values.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

}  // namespace
