// The rich edit control: character formats over the edit's text, positions of characters,
// links and EN_LINK through real input, the event mask and the background.
#include "controls/rich_edit.h"

#include "common_controls_test_support.h"

#include "ui_host/display_list.h"
#include "wtl/rich_edit.h"

#include "testing/ui/input_driver.h"
#include "user/cursor.h"
#include "user/draw.h"
#include "user/focus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::testing::ControlParent;
using platform::testing::Pump;
using platform::testing::ScreenPoint;

constexpr COLORREF kBlue = RGB(0, 0, 255);

// Two lines of name, separator and value, as an about box shows them.
const wchar_t kAbout[] = L"Версия : 10.1\r\nБаза : 22.12.2026";
constexpr LONG kVersionFirst = 9, kVersionLast = 12;  // "10.1", inclusive
constexpr LONG kBaseFirst = 22, kBaseLast = 31;       // "22.12.2026", inclusive

HWND MakeAbout(ControlParent& parent) {
    return parent.Make(MSFTEDIT_CLASS, ES_MULTILINE | ES_READONLY, 40, kAbout,
                       RECT{10, 10, 400, 120});
}

// Blue and underlined as a dialog marks link ranges by hand.
void MarkLink(CRichEditCtrl& edit, LONG first, LONG last) {
    edit.SetSel(first, last + 1);
    CHARFORMAT2W format{};
    format.dwMask = CFM_COLOR | CFM_UNDERLINE;
    format.dwEffects = CFE_UNDERLINE;
    format.crTextColor = kBlue;
    ASSERT_TRUE(edit.SetSelectionCharFormat(format));
    edit.SetSel(0, 0);
}

// EM_GETCHARFORMAT gives the format of the selection and a mask of what all of it shares.
TEST(RichEdit, CharFormatsOfRanges) {
    ControlParent parent;
    CRichEditCtrl edit = MakeAbout(parent);
    MarkLink(edit, kVersionFirst, kVersionLast);
    MarkLink(edit, kBaseFirst, kBaseLast);
    struct Row {
        const char* range;
        LONG first, end;
        DWORD mask_has, mask_lacks, effects_has, effects_lacks;
        COLORREF colour;  // CLR_INVALID: not checked
    };
    const DWORD kUnder = CFM_UNDERLINE, kColour = CFM_COLOR;
    const Row rows[] = {
        {"the first value", kVersionFirst, kVersionLast + 1, kUnder | kColour, 0, CFE_UNDERLINE,
         CFE_AUTOCOLOR, kBlue},
        {"the second value", kBaseFirst, kBaseLast + 1, kUnder | kColour, 0, CFE_UNDERLINE,
         CFE_AUTOCOLOR, kBlue},
        {"a name", 0, 6, kUnder | kColour, 0, CFE_AUTOCOLOR, CFE_UNDERLINE, CLR_INVALID},
        {"a name and its value", 0, kVersionLast + 1, CFM_BOLD, kUnder | kColour, 0, 0,
         CLR_INVALID},
        {"the caret inside a value", kVersionFirst + 2, kVersionFirst + 2, kUnder | kColour, 0,
         CFE_UNDERLINE, 0, kBlue},
    };
    for (const Row& row : rows) {
        edit.SetSel(row.first, row.end);
        CHARFORMAT2W format{};
        const DWORD mask = edit.GetCharFormat(format);
        EXPECT_EQ(mask & row.mask_has, row.mask_has) << row.range;
        EXPECT_EQ(mask & row.mask_lacks, 0u) << row.range;
        EXPECT_EQ(format.dwEffects & row.effects_has, row.effects_has) << row.range;
        EXPECT_EQ(format.dwEffects & row.effects_lacks, 0u) << row.range;
        if (row.colour != CLR_INVALID) {
            EXPECT_EQ(format.crTextColor, row.colour) << row.range;
        }
    }
    CHARRANGE selection{};
    edit.SetSel(3, -1);
    edit.GetSel(selection);
    EXPECT_EQ(selection.cpMin, 3);
    EXPECT_EQ(selection.cpMax, static_cast<LONG>(std::wstring(kAbout).size()));
}

// A record of an unknown size is refused and changes nothing.
TEST(RichEdit, BadFormatSizeChangesNothing) {
    ControlParent parent;
    CRichEditCtrl edit = MakeAbout(parent);
    edit.SetSel(0, 4);
    for (UINT size : {0u, 4u, static_cast<UINT>(sizeof(CHARFORMAT2W) + 4)}) {
        CHARFORMAT2W format{};
        format.cbSize = size;
        format.dwMask = CFM_BOLD;
        format.dwEffects = CFE_BOLD;
        EXPECT_EQ(
            SendMessageW(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format)),
            FALSE)
            << size;
        EXPECT_EQ(
            SendMessageW(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format)),
            0)
            << size;
    }
    CHARFORMAT2W format{};
    edit.GetCharFormat(format);
    EXPECT_EQ(format.dwEffects & CFE_BOLD, 0u);
}

// EM_POSFROMCHAR and EM_CHARFROMPOS agree for every character, lines included; the link test a
// dialog makes (the character under the point, then the tops of the link's ends) finds each
// value and nothing else.
TEST(RichEdit, PositionsAndTheLinkTest) {
    ControlParent parent;
    CRichEditCtrl edit = MakeAbout(parent);
    const std::wstring text = kAbout;
    LONG previous_x = -1;
    for (LONG i = 0; i < static_cast<LONG>(text.size()); ++i) {
        const POINT at = edit.PosFromChar(i);
        if (text[static_cast<std::size_t>(i)] == L'\n') continue;  // shares the cell of '\r'
        EXPECT_EQ(edit.CharFromPos(POINT{at.x + 1, at.y + 2}), i) << i;
        if (i != 0 && i != 15) {
            EXPECT_GT(at.x, previous_x) << i;
        }
        previous_x = at.x;
    }
    EXPECT_EQ(edit.PosFromChar(0).y, 0);
    EXPECT_GT(edit.PosFromChar(15).y, 0) << "the second line is below the first";
    EXPECT_EQ(edit.PosFromChar(15).x, edit.PosFromChar(0).x);

    struct Link {
        int id;
        LONG first, last;
    };
    const Link links[] = {{1, kVersionFirst, kVersionLast}, {2, kBaseFirst, kBaseLast}};
    const auto link_under = [&](POINT point) {
        const LONG at = edit.CharFromPos(point);
        for (const Link& link : links) {
            if (at < link.first || at > link.last) continue;
            if (point.y > edit.PosFromChar(link.first).y &&
                point.y < edit.PosFromChar(link.last).y + 16) {
                return link.id;
            }
        }
        return 0;
    };
    const int height = edit.PosFromChar(15).y;
    struct Row {
        const char* where;
        LONG character;
        int expected;
    };
    const Row rows[] = {
        {"the first value's first character", kVersionFirst, 1},
        {"the first value's last character", kVersionLast, 1},
        {"the separator", kVersionFirst - 2, 0},
        {"the second line's name", 16, 0},
        {"the second value", kBaseFirst + 4, 2},
    };
    for (const Row& row : rows) {
        const POINT cell = edit.PosFromChar(row.character);
        EXPECT_EQ(link_under(POINT{cell.x + 1, cell.y + height / 2}), row.expected) << row.where;
    }
}

// A format set at the caret goes to the text typed there next, not to the character before.
TEST(RichEdit, FormatAtTheCaretIsForTypedText) {
    ControlParent parent;
    CRichEditCtrl edit = parent.Make(RICHEDIT_CLASSW, 0, 43, L"ab");
    SetFocus(edit);
    edit.SetSel(1, 1);
    CHARFORMAT2W bold{};
    bold.dwMask = CFM_BOLD;
    bold.dwEffects = CFE_BOLD;
    edit.SetSelectionCharFormat(bold);
    platform::testing::ui::InputDriver input;
    input.Type(L"X");
    Pump();
    struct Row {
        LONG first;
        bool bold;
    };
    for (const Row& row : {Row{0, false}, Row{1, true}, Row{2, false}}) {
        edit.SetSel(row.first, row.first + 1);
        CHARFORMAT2W format{};
        edit.GetCharFormat(format);
        EXPECT_EQ((format.dwEffects & CFE_BOLD) != 0, row.bold) << row.first;
    }
}

// Typing takes the format of the character before; deleting keeps the rest in place.
TEST(RichEdit, FormatsFollowTheText) {
    ControlParent parent;
    CRichEditCtrl edit = parent.Make(RICHEDIT_CLASSW, 0, 41, L"ab cd");
    edit.SetSel(0, 2);
    CHARFORMAT2W bold{};
    bold.dwMask = CFM_BOLD;
    bold.dwEffects = CFE_BOLD;
    edit.SetSelectionCharFormat(bold);
    SetFocus(edit);
    edit.SetSel(2, 2);
    platform::testing::ui::InputDriver input;
    input.Type(L"Ж");
    Pump();
    edit.SetSel(0, 1);
    edit.ReplaceSel(L"");
    wchar_t text[16];
    GetWindowTextW(edit, text, 16);
    EXPECT_EQ(std::wstring(text), L"bЖ cd");
    struct Row {
        LONG first, end;
        bool bold;
    };
    for (const Row& row : {Row{0, 2, true}, Row{2, 5, false}}) {
        edit.SetSel(row.first, row.end);
        CHARFORMAT2W format{};
        const DWORD mask = edit.GetCharFormat(format);
        EXPECT_TRUE(mask & CFM_BOLD) << row.first;
        EXPECT_EQ((format.dwEffects & CFE_BOLD) != 0, row.bold) << row.first;
    }
}

// EM_SETTEXTEX puts UTF-16 (code page 1200) or a code page's bytes in place of the whole text
// or of the selection, read-only or not; without its description nothing changes.
TEST(RichEdit, SetTextEx) {
    ControlParent parent;
    const HWND edit = parent.Make(RICHEDIT_CLASSW, ES_MULTILINE | ES_READONLY, 42, L"было");
    const std::string utf8 = "Причина: нет доступа";
    const struct {
        const char* name;
        DWORD flags;
        UINT codepage;
        LPARAM text;
        CHARRANGE selection;
        LRESULT result;
        const wchar_t* after;
    } cases[] = {
        {"all, UTF-16",
         ST_DEFAULT,
         1200,
         reinterpret_cast<LPARAM>(L"Задача\r\nуспешно"),
         {0, 0},
         1,
         L"Задача\r\nуспешно"},
        {"selection",
         ST_SELECTION,
         1200,
         reinterpret_cast<LPARAM>(L"не "),
         {8, 8},
         3,
         L"Задача\r\nне успешно"},
        {"all, UTF-8",
         ST_DEFAULT,
         65001,
         reinterpret_cast<LPARAM>(utf8.c_str()),
         {0, 0},
         1,
         L"Причина: нет доступа"},
        {"no text", ST_DEFAULT, 1200, 0, {0, 0}, 1, L""},
    };
    for (const auto& c : cases) {
        SendMessageW(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&c.selection));
        SETTEXTEX how{c.flags, c.codepage};
        EXPECT_EQ(SendMessageW(edit, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how), c.text),
                  c.result)
            << c.name;
        wchar_t text[64] = {};
        GetWindowTextW(edit, text, 64);
        EXPECT_EQ(std::wstring(text), c.after) << c.name;
    }
    SetWindowTextW(edit, L"было");
    EXPECT_EQ(SendMessageW(edit, EM_SETTEXTEX, 0, reinterpret_cast<LPARAM>(L"стало")), 0);
    wchar_t text[16] = {};
    GetWindowTextW(edit, text, 16);
    EXPECT_EQ(std::wstring(text), L"было");
}

// Link text under the mouse gives EN_LINK with the message and the link's range when the event
// mask asks; a parent that answers non-zero keeps the click from the control; elsewhere no
// EN_LINK. WM_SETCURSOR shows the hand over a link.
TEST(RichEdit, LinkNotificationsThroughInput) {
    ControlParent parent;
    CRichEditCtrl edit = MakeAbout(parent);
    edit.SetSel(kBaseFirst, kBaseLast + 1);
    CHARFORMAT2W link{};
    link.dwMask = CFM_LINK;
    link.dwEffects = CFE_LINK;
    edit.SetSelectionCharFormat(link);
    edit.SetSel(0, 0);
    struct Seen {
        UINT msg;
        CHARRANGE range;
    };
    std::vector<Seen> seen;
    bool take = false;
    parent.on_notify = [&](NMHDR* header) -> std::optional<LRESULT> {
        if (header->code != EN_LINK) return std::nullopt;
        EXPECT_EQ(header->hwndFrom, static_cast<HWND>(edit));
        EXPECT_EQ(header->idFrom, 40u);
        const auto* l = reinterpret_cast<ENLINK*>(header);
        if (l->msg != WM_MOUSEMOVE && l->msg != WM_SETCURSOR) seen.push_back({l->msg, l->chrg});
        return take ? 1 : 0;
    };
    platform::testing::ui::InputDriver input;
    const POINT value = edit.PosFromChar(kBaseFirst + 3);
    const POINT name = edit.PosFromChar(2);

    input.Click(ScreenPoint(edit, POINT{name.x + 1, name.y + 3}));
    Pump();
    EXPECT_TRUE(seen.empty()) << "no link under the name";
    EXPECT_EQ(parent.Notices(), std::vector<UINT>{});

    input.Click(ScreenPoint(edit, POINT{value.x + 1, value.y + 3}));
    Pump();
    EXPECT_TRUE(seen.empty()) << "EN_LINK only with ENM_LINK";

    edit.SetEventMask(ENM_LINK);
    input.At(5'000).Click(ScreenPoint(edit, POINT{value.x + 1, value.y + 3}));
    Pump();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].msg, WM_LBUTTONDOWN);
    EXPECT_EQ(seen[1].msg, WM_LBUTTONUP);
    EXPECT_EQ(seen[0].range.cpMin, kBaseFirst);
    EXPECT_EQ(seen[0].range.cpMax, kBaseLast + 1);
    CHARRANGE selection{};
    edit.GetSel(selection);
    EXPECT_EQ(selection.cpMin, kBaseFirst + 3) << "an unanswered click still moves the caret";

    take = true;
    edit.SetSel(0, 0);
    input.At(10'000).Click(ScreenPoint(edit, POINT{value.x + 1, value.y + 3}));
    Pump();
    edit.GetSel(selection);
    EXPECT_EQ(selection.cpMin, 0) << "a taken click does not reach the control";

    take = false;
    // The test parent's class shows the hand itself; it leaves the cursor to its children here.
    parent.other = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_SETCURSOR) return FALSE;
        return std::nullopt;
    };
    SetCursor(nullptr);
    input.Move(ScreenPoint(edit, POINT{value.x + 1, value.y + 3}));
    Pump();
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    input.Move(ScreenPoint(edit, POINT{name.x + 1, name.y + 3}));
    Pump();
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_IBEAM));
}

// A rich edit notifies changes only as its event mask asks (none at first).
TEST(RichEdit, EventMaskDecidesNotifications) {
    ControlParent parent;
    CRichEditCtrl edit = parent.Make(RICHEDIT_CLASSW, 0, 42);
    EXPECT_EQ(edit.GetEventMask(), ENM_NONE);
    SetFocus(edit);
    parent.Commands();
    platform::testing::ui::InputDriver input;
    input.Type(L"a");
    Pump();
    EXPECT_EQ(parent.Commands(), std::vector<WORD>{});
    edit.SetEventMask(ENM_CHANGE);
    input.Type(L"b");
    Pump();
    EXPECT_EQ(parent.Commands(), std::vector<WORD>{EN_CHANGE});
    edit.SetReadOnly(TRUE);
    input.Type(L"c");
    Pump();
    wchar_t text[8];
    GetWindowTextW(edit, text, 8);
    EXPECT_EQ(std::wstring(text), L"ab");
}

// The background colour is drawn, the previous one given back, and painting frees what it made.
TEST(RichEdit, BackgroundAndPainting) {
    ControlParent parent;
    CRichEditCtrl edit = MakeAbout(parent);
    MarkLink(edit, kVersionFirst, kVersionLast);
    CHARFORMAT2W bold{};
    bold.dwMask = CFM_BOLD;
    bold.dwEffects = CFE_BOLD;
    edit.SetSel(0, 6);
    edit.SetSelectionCharFormat(bold);
    EXPECT_EQ(edit.SetBackgroundColor(GetSysColor(COLOR_BTNFACE)), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(edit.SetBackgroundColor(0, TRUE), GetSysColor(COLOR_BTNFACE));
    edit.SetBackgroundColor(RGB(1, 2, 3));
    const int objects = ui_host::GdiObjectCount();
    InvalidateRect(edit, nullptr, TRUE);
    UpdateWindow(edit);
    EXPECT_EQ(ui_host::GdiObjectCount(), objects);
    const std::string dump = ui_host::DumpOps(ui_host::WindowOps(edit));
    EXPECT_NE(dump.find("\"10.1\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Версия\""), std::string::npos) << "a bold run is drawn on its own\n"
                                                          << dump;
}

}  // namespace
