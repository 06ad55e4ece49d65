// The basic controls: which changes notify their parent and with what, by code and by input,
// and what painting asks of the parent.
#include "user/controls.h"

#include "ui_test_support.h"

#include "ui_host/describe.h"
#include "ui_host/display_list.h"

#include "kernel/global_memory.h"
#include "testing/ui/input_driver.h"
#include "user/clipboard.h"
#include "user/dialog.h"
#include "user/draw.h"
#include "user/focus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using platform::testing::MakeUiWindow;
using platform::testing::Recorder;
using platform::testing::WindowsGuard;

// One WM_COMMAND taken apart: the control id comes from the low word of wparam, the notification
// code from the high word and the sender's window from lparam. The member-wise equality lets a
// test compare whole lists of these with EXPECT_EQ, so order and count matter as much as content.
struct Command {
    WORD id;
    WORD code;
    HWND sender;
    bool operator==(const Command&) const = default;
};

// A parent that records WM_COMMAND and can answer other messages.
struct Parent {
    // Filled in the order of arrival. Codes() empties it, and some tests clear it directly to drop
    // what their own preparation caused, such as focus notifications.
    std::vector<Command> commands;
    // The recorder's handler looks at this on each message that is not WM_COMMAND, so a test may
    // assign it after the window exists. It starts empty, hence the check before the call.
    // Returning nullopt means the test has no answer for that message.
    std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> other;
    // The lambda holds this, so a Parent has to stay where it was built: a copy's handler would
    // still write into the first object. It stands before hwnd because members are initialised in
    // order of declaration and MakeUiWindow is given its address.
    Recorder recorder{[this](HWND hwnd, UINT message, WPARAM wparam,
                             LPARAM lparam) -> std::optional<LRESULT> {
        if (message == WM_COMMAND) {
            commands.push_back({LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam)});
            return 0;
        }
        if (other) return other(hwnd, message, wparam, lparam);
        return std::nullopt;
    }};
    // Declared after commands, other and recorder, so it is destroyed before them. A message sent
    // while it is being torn down still finds a live handler and a live list.
    WindowsGuard windows;
    HWND hwnd = windows(MakeUiWindow(&recorder, RECT{100, 100, 500, 400}));

    // Creates a visible child of hwnd and hands it to the guard. The rectangle is left, top,
    // right, bottom in the parent's client area, while CreateWindowExW wants a size: the default
    // 10, 10, 110, 34 becomes 100 by 24. For a child window the menu argument carries the control
    // id, which later comes back in WM_COMMAND.
    HWND Make(const wchar_t* class_name, DWORD style, int id, const wchar_t* text = L"",
              RECT rect = RECT{10, 10, 110, 34}) {
        return windows(
            CreateWindowExW(0, class_name, text, WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
                            rect.right - rect.left, rect.bottom - rect.top, hwnd,
                            reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr));
    }
    // Returns the codes in order of arrival and forgets them, so a second call covers just what
    // came after the first. Some tests call it and ignore the result, purely to start from an
    // empty list.
    std::vector<WORD> Codes() {
        std::vector<WORD> codes;
        for (const Command& c : commands) codes.push_back(c.code);
        commands.clear();
        return codes;
    }
};

// The result is in screen coordinates, as GetWindowRect gives them and as the input driver's
// clicks are given here. For a closed drop-down box this is the middle of the selection field,
// since its window is no taller than that.
POINT CentreOf(HWND hwnd) {
    RECT rect;
    GetWindowRect(hwnd, &rect);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// Puts a known text on the clipboard. The block is one character longer than the text for the
// terminating zero, and movable as the clipboard requires. After SetClipboardData succeeds the
// system owns the block, so it is not freed here. A failed ASSERT_TRUE leaves this helper but not
// the test that called it.
void PutText(const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::wmemcpy(static_cast<wchar_t*>(GlobalLock(block)), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
    CloseClipboard();
}

// A clipboard that cannot be opened gives a marker text, so a comparison fails with a readable
// reason; one without Unicode text gives an empty string. The text is copied before CloseClipboard
// because the block belongs to the clipboard and may go away once it is closed.
std::wstring ClipboardText() {
    if (!OpenClipboard(nullptr)) return L"<not open>";
    std::wstring text;
    if (const HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(GlobalLock(block));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return text;
}

// Gives at most 255 characters, as the buffer also holds the terminating zero, and cuts a longer
// text silently. The test with 30,000 characters therefore asks for the length instead.
std::wstring TextOf(HWND hwnd) {
    wchar_t text[256];
    GetWindowTextW(hwnd, text, 256);
    return text;
}

// Clicks by mouse, Space and BM_CLICK notify BN_CLICKED with the sender's window; checks set by
// code do not; automatic kinds change their state first.
TEST(ButtonControl, NotificationTable) {
    Parent parent;
    const HWND push = parent.Make(WC_BUTTONW, BS_PUSHBUTTON, 10, L"Обзор...");
    const HWND check =
        parent.Make(WC_BUTTONW, BS_AUTOCHECKBOX | BS_NOTIFY, 11, L"Флаг", RECT{10, 40, 110, 60});
    const HWND plain = parent.Make(WC_BUTTONW, BS_CHECKBOX, 12, L"Не сам", RECT{10, 70, 110, 90});
    // The rows run in order on the same three buttons and build on each other. The mouse click
    // gives push the focus that the Space row needs, and SetFocus(check) comes before the click on
    // check, so that click reports BN_CLICKED alone and no BN_SETFOCUS.
    struct Row {
        const char* action;
        std::function<void()> act;
        std::vector<Command> expected;
    };
    platform::testing::ui::InputDriver input;
    // The button push lacks BS_NOTIFY, so gaining the focus adds nothing to its rows: the mouse
    // click that focuses it yields one BN_CLICKED, and moving the focus back to it reports just
    // the BN_KILLFOCUS of check.
    const Row rows[] = {
        {"BM_CLICK", [&] { SendMessageW(push, BM_CLICK, 0, 0); }, {{10, BN_CLICKED, push}}},
        {"BM_SETCHECK", [&] { SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0); }, {}},
        {"BM_SETSTATE",
         [&] {
             SendMessageW(push, BM_SETSTATE, TRUE, 0);
             SendMessageW(push, BM_SETSTATE, FALSE, 0);
         },
         {}},
        {"mouse click",
         [&] {
             input.At(10'000).Click(CentreOf(push));
             platform::testing::Pump();
         },
         {{10, BN_CLICKED, push}}},
        {"Space (the click gave the focus)",
         [&] {
             input.At(20'000).Press(VK_SPACE, L' ');
             platform::testing::Pump();
         },
         {{10, BN_CLICKED, push}}},
        {"focus with BS_NOTIFY", [&] { SetFocus(check); }, {{11, BN_SETFOCUS, check}}},
        {"click on an automatic check box",
         [&] {
             input.At(30'000).Click(CentreOf(check));
             platform::testing::Pump();
         },
         {{11, BN_CLICKED, check}}},
        {"focus leaves with BS_NOTIFY", [&] { SetFocus(push); }, {{11, BN_KILLFOCUS, check}}},
        {"BM_CLICK on a manual check box",
         [&] { SendMessageW(plain, BM_CLICK, 0, 0); },
         {{12, BN_CLICKED, plain}}},
    };
    for (const Row& row : rows) {
        // Drops what came before the row, so the comparison covers this action's notifications
        // alone.
        parent.commands.clear();
        row.act();
        EXPECT_EQ(parent.commands, row.expected) << row.action;
    }
    // The automatic box was checked by code, then unchecked by the click; the manual one never
    // changes by itself.
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(plain, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // A push button has no check; a two-state box takes no indeterminate state.
    SendMessageW(push, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageW(push, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SendMessageW(check, BM_SETCHECK, BST_INDETERMINATE, 0);
    // The box was unchecked a moment ago, so BST_CHECKED shows that the indeterminate request was
    // taken as a plain check and not ignored.
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
}

// A click on an automatic radio button checks it and clears the others of its group only.
TEST(ButtonControl, RadioGroups) {
    Parent parent;
    // WS_GROUP starts a new group at a control, and the siblings after it belong to it up to the
    // next WS_GROUP. With the style on a and c the groups are {a, b} and {c}.
    const HWND a = parent.Make(WC_BUTTONW, BS_AUTORADIOBUTTON | WS_GROUP, 1, L"a", {0, 0, 50, 20});
    const HWND b = parent.Make(WC_BUTTONW, BS_AUTORADIOBUTTON, 2, L"b", {0, 20, 50, 40});
    const HWND c = parent.Make(WC_BUTTONW, BS_AUTORADIOBUTTON | WS_GROUP, 3, L"c", {0, 40, 50, 60});
    SendMessageW(a, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(c, BM_SETCHECK, BST_CHECKED, 0);
    // After this line a and b are both checked although they share a group, a state that clicks
    // alone do not produce here. It makes the next click telling: b is checked already, so what
    // changes is that a gets cleared.
    SendMessageW(b, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), BST_CHECKED) << "code leaves the group alone";
    SendMessageW(b, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(c, BM_GETCHECK, 0, 0), BST_CHECKED) << "another group";
    // The list has been growing since the buttons were created, so a single code also shows that
    // the three BM_SETCHECK calls and the clearing of a told the parent nothing.
    EXPECT_EQ(parent.Codes(), (std::vector<WORD>{BN_CLICKED}));
}

// An owner-drawn button asks its parent to paint it with WM_DRAWITEM.
TEST(ButtonControl, OwnerDraw) {
    Parent parent;
    DRAWITEMSTRUCT seen{};
    parent.other = [&seen](HWND, UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
        if (message != WM_DRAWITEM) return std::nullopt;
        // The structure is copied because the pointer in lparam is good only while the message is
        // being handled. A later WM_DRAWITEM overwrites the copy, so the checks below describe the
        // last one received.
        seen = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        return TRUE;
    };
    const HWND button = parent.Make(WC_BUTTONW, BS_OWNERDRAW, 33, L"x");
    // The button is put in the pressed state before it is painted; that is where ODS_SELECTED in
    // itemState comes from.
    SendMessageW(button, BM_SETSTATE, TRUE, 0);
    UpdateWindow(button);
    EXPECT_EQ(seen.CtlType, ODT_BUTTON);
    EXPECT_EQ(seen.CtlID, 33u);
    EXPECT_EQ(seen.hwndItem, button);
    EXPECT_EQ(seen.itemAction, ODA_DRAWENTIRE);
    EXPECT_TRUE(seen.itemState & ODS_SELECTED);
    // The rectangle is in the button's own client coordinates, so its right edge is the width, 110
    // - 10 = 100, and not the position in the parent.
    EXPECT_EQ(seen.rcItem.right, 100);
}

// Edits: what the user types, EM_REPLACESEL and a single-line WM_SETTEXT notify EN_UPDATE then
// EN_CHANGE; EM_SETSEL and a multi-line WM_SETTEXT do not; focus gives EN_SETFOCUS/EN_KILLFOCUS.
TEST(EditControl, NotificationTable) {
    Parent parent;
    const HWND single = parent.Make(WC_EDITW, ES_AUTOHSCROLL, 5);
    const HWND multi =
        parent.Make(WC_EDITW, ES_MULTILINE | ES_WANTRETURN, 6, L"", RECT{10, 40, 200, 120});
    platform::testing::ui::InputDriver input;
    // The order is part of the check: EN_UPDATE has to arrive before EN_CHANGE.
    const std::vector<WORD> change{EN_UPDATE, EN_CHANGE};
    struct Row {
        const char* action;
        std::function<void()> act;
        std::vector<WORD> expected;
    };
    // The rows share the state of the two edits. In single, "abc" is set, EM_SETSEL 0, -1 selects
    // it whole, EM_REPLACESEL leaves "x" with the caret after it, and the two typed characters
    // follow. They give two pairs of codes, one per character, not one pair for the batch.
    const Row rows[] = {
        {"WM_SETTEXT, single-line", [&] { SetWindowTextW(single, L"abc"); }, change},
        {"WM_SETTEXT, multi-line", [&] { SetWindowTextW(multi, L"abc"); }, {}},
        {"EM_SETSEL", [&] { SendMessageW(single, EM_SETSEL, 0, -1); }, {}},
        {"EM_REPLACESEL",
         [&] { SendMessageW(single, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"x")); },
         change},
        {"focus", [&] { SetFocus(single); }, {EN_SETFOCUS}},
        {"typing",
         [&] {
             input.Type(L"Юz");
             platform::testing::Pump();
         },
         {EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}},
        {"focus away", [&] { SetFocus(nullptr); }, {EN_KILLFOCUS}},
        {"EM_LIMITTEXT", [&] { SendMessageW(single, EM_LIMITTEXT, 3, 0); }, {}},
    };
    for (const Row& row : rows) {
        parent.commands.clear();
        row.act();
        std::vector<WORD> codes;
        for (const Command& c : parent.commands) codes.push_back(c.code);
        EXPECT_EQ(codes, row.expected) << row.action;
        // The rows compare codes alone, so this makes sure that lparam names one of the two edits.
        for (const Command& c : parent.commands)
            EXPECT_EQ(c.sender == single || c.sender == multi, true);
    }
    // Traces the whole table: "abc", then "x" in place of the selection, then the two typed
    // characters. The limit of 3 set by the last row equals the length reached, so it cuts
    // nothing.
    EXPECT_EQ(TextOf(single), L"xЮz");
    EXPECT_EQ(SendMessageW(single, EM_GETMODIFY, 0, 0), TRUE);
}

// Once an event mask is set, EN_UPDATE and EN_CHANGE come only as it lets them.
TEST(EditControl, EventMask) {
    Parent parent;
    const HWND edit = parent.Make(WC_EDITW, ES_AUTOHSCROLL, 8);
    // Zero here does not mean that notifications are off. Before a mask is set the edit reports
    // both codes, as the next text change shows, while the same zero set explicitly as ENM_NONE
    // silences them. The value read back cannot tell the two states apart.
    EXPECT_EQ(SendMessageW(edit, EM_GETEVENTMASK, 0, 0), 0);
    SetWindowTextW(edit, L"a");
    EXPECT_EQ(parent.Codes(), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
    EXPECT_EQ(SendMessageW(edit, EM_SETEVENTMASK, 0, ENM_NONE), 0);
    SetWindowTextW(edit, L"b");
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"c"));
    EXPECT_EQ(parent.Codes(), std::vector<WORD>{});
    // EM_SETEVENTMASK returns the mask it replaces, here the ENM_NONE set above. With ENM_CHANGE
    // alone the next text gives EN_CHANGE without the EN_UPDATE that otherwise goes before it.
    EXPECT_EQ(SendMessageW(edit, EM_SETEVENTMASK, 0, ENM_CHANGE), ENM_NONE);
    SetWindowTextW(edit, L"d");
    EXPECT_EQ(parent.Codes(), std::vector<WORD>{EN_CHANGE});
    EXPECT_EQ(SendMessageW(edit, EM_GETEVENTMASK, 0, 0), ENM_CHANGE);
    EXPECT_EQ(TextOf(edit), L"d");
}

// The limit cuts what the user types and EM_REPLACESEL (EN_MAXTEXT), not WM_SETTEXT; read-only
// refuses typing with a beep but takes text from code.
TEST(EditControl, LimitAndReadOnly) {
    Parent parent;
    const HWND edit = parent.Make(WC_EDITW, 0, 7);
    SendMessageW(edit, EM_LIMITTEXT, 4, 0);
    SetFocus(edit);
    platform::testing::ui::InputDriver input;
    input.Type(L"abcdef");
    platform::testing::Pump();
    EXPECT_EQ(TextOf(edit), L"abcd");
    const auto codes = parent.Codes();
    // With a limit of 4, the characters a to d go in and give one EN_CHANGE each, four in total.
    // The characters e and f are refused one by one, hence two EN_MAXTEXT.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 2);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 4);
    // Selects "bc" in "abcd". Replacing it leaves two characters, so the limit of 4 has room for
    // two of the three new ones: "XY" goes in, Z is dropped and the text is "aXYd". What fits is
    // inserted and reported first, and EN_MAXTEXT comes last.
    SendMessageW(edit, EM_SETSEL, 1, 3);
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"XYZ"));
    EXPECT_EQ(TextOf(edit), L"aXYd");
    EXPECT_EQ(parent.Codes(), (std::vector<WORD>{EN_UPDATE, EN_CHANGE, EN_MAXTEXT}));
    // Sixteen characters go in against a limit of 4, and the limit itself is still 4 afterwards.
    SetWindowTextW(edit, L"longer than four");
    EXPECT_EQ(TextOf(edit), L"longer than four");
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 4);

    SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
    // Zero lifts the limit to the largest one. Without this the text would already be over the
    // limit of 4, and a refused q could be blamed on the limit instead of on the read-only state.
    SendMessageW(edit, EM_LIMITTEXT, 0, 0);
    parent.Codes();
    // The counter is a running total that earlier typing may have raised, so the test compares the
    // difference.
    const int beeps = platform::ui::BeepCount();
    input.Type(L"q");
    platform::testing::Pump();
    EXPECT_EQ(TextOf(edit), L"longer than four");
    EXPECT_EQ(platform::ui::BeepCount(), beeps + 1);
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"!"));
    // Setting the text put the caret at its start and the refused q did not move it, so the
    // exclamation mark goes in before the first character.
    EXPECT_EQ(TextOf(edit).front(), L'!') << "code still edits a read-only edit";
}

// A new edit takes 30,000 characters, typing stops there with EN_MAXTEXT, and
// EM_SETLIMITTEXT(0) gives the largest limit of each kind.
TEST(EditControl, LimitsOfEachKind) {
    struct Case {
        const char* name;
        DWORD style;
        // The multi-line value is cast from an unsigned constant. With a 64-bit LRESULT that is
        // 4294967295 and not -1, so an edit that answers with a sign-extended -1 would fail the
        // comparison.
        LRESULT largest;
    };
    const Case cases[] = {
        {"single-line", ES_AUTOHSCROLL, 0x7FFFFFFE},
        {"multi-line", ES_MULTILINE | ES_WANTRETURN, static_cast<LRESULT>(0xFFFFFFFFu)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parent parent;
        const HWND edit = parent.Make(WC_EDITW, c.style, 7);
        EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 30000);
        // WM_SETTEXT fills the edit to one character below the limit, so two typed characters are
        // enough: y becomes the 30,000th and z is refused with one EN_MAXTEXT.
        SetWindowTextW(edit, std::wstring(29999, L'x').c_str());
        SetFocus(edit);
        // An empty selection at 29999 puts the caret at the end, since setting the text leaves it
        // at the start.
        SendMessageW(edit, EM_SETSEL, 29999, 29999);
        // Drops the codes from the focus change and, for the single-line edit, from WM_SETTEXT, so
        // that what is counted below comes from typing.
        parent.Codes();
        platform::testing::ui::InputDriver input;
        input.Type(L"yz");
        platform::testing::Pump();
        EXPECT_EQ(GetWindowTextLengthW(edit), 30000);
        const auto codes = parent.Codes();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 1);
        SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
        EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), c.largest);
        input.Type(L"z");
        platform::testing::Pump();
        EXPECT_EQ(GetWindowTextLengthW(edit), 30001);
    }
}

// The width of text[from, to) in the edit's font.
int SpanWidth(HWND edit, const std::wstring& text, std::size_t from, std::size_t to) {
    const HDC hdc = GetDC(edit);
    auto font = reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0));
    const HGDIOBJ old =
        SelectObject(hdc, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32W(hdc, text.c_str() + from, static_cast<int>(to - from), &size);
    SelectObject(hdc, old);
    ReleaseDC(edit, hdc);
    return size.cx;
}

// A single-line edit scrolls to keep the caret in view as the user types past its width, and
// no further; Home and End scroll back and forth, a click lands on the character shown there,
// and what is drawn starts at the first visible character.
TEST(EditControl, SingleLineScrollsToKeepTheCaretInView) {
    Parent parent;
    // The edit is 90 - 10 = 80 pixels wide, too narrow for the 33 characters typed below. The test
    // asserts this further down rather than relying on the font.
    const HWND edit = parent.Make(WC_EDITW, ES_AUTOHSCROLL, 7, L"", RECT{10, 10, 90, 34});
    RECT format{};
    SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    const int width = format.right - format.left;
    SetFocus(edit);
    platform::testing::ui::InputDriver input;
    const std::wstring text = L"Длинное имя сервера srv-0042.corp";
    input.Type(text);
    platform::testing::Pump();
    ASSERT_EQ(TextOf(edit), text);
    // For a single-line edit this message returns the index of the first visible character, not a
    // line number. The rest of the test uses it as the scroll position.
    const auto first = static_cast<std::size_t>(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
    ASSERT_GT(first, 0u) << "the text is wider than the edit";
    // This check and the next pin the scroll position from both sides: the text from first to its
    // end fits the formatting rectangle, but with one more character on the left it does not. So
    // first is the smallest scroll that shows the caret.
    EXPECT_LE(SpanWidth(edit, text, first, text.size()), width) << "the caret is in view";
    EXPECT_GT(SpanWidth(edit, text, first - 1, text.size()), width) << "scrolled no further";
    UpdateWindow(edit);
    // The loop compares the text operations it finds and would pass if there were none. The flag
    // makes an edit that draws no text fail.
    bool drawn = false;
    for (const auto& op : ui_host::WindowOps(edit)) {
        if (op.kind == ui_host::OpKind::kText && !op.text.empty()) {
            EXPECT_EQ(op.text, text.substr(first));
            drawn = true;
        }
    }
    EXPECT_TRUE(drawn);

    input.Press(VK_HOME);
    platform::testing::Pump();
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    input.Press(VK_END);
    platform::testing::Pump();
    EXPECT_EQ(static_cast<std::size_t>(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0)), first);
    // A click just inside the left edge puts the caret before the first visible character.
    POINT at{format.left + 1, (format.top + format.bottom) / 2};
    ClientToScreen(edit, &at);
    input.Click(at);
    platform::testing::Pump();
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, first);
    EXPECT_EQ(end, first);
    // New text from code shows from its start.
    SetWindowTextW(edit, L"short");
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

// Selection by keys and EM_SETSEL, and lines of a multi-line edit.
TEST(EditControl, SelectionAndLines) {
    Parent parent;
    const HWND edit = parent.Make(WC_EDITW, 0, 8, L"hello");
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 5, 5);
    platform::testing::ui::InputDriver input;
    // The second argument of Key tells whether the key goes up: false holds Shift down and true
    // lets it go. The caret starts at 5 and two steps left take it to 3, while the other end stays
    // at 5. EM_GETSEL reports the smaller position first, so the result is 3 and 5.
    input.Key(VK_SHIFT, false).Press(VK_LEFT).Press(VK_LEFT).Key(VK_SHIFT, true);
    platform::testing::Pump();
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(end, 5u);
    // With a selection, Backspace removes the selected "lo" and not the character before the
    // caret, which leaves "hel".
    input.Press(VK_BACK, L'\b');
    platform::testing::Pump();
    EXPECT_EQ(TextOf(edit), L"hel");
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(end, 3u) << "-1 is the end of the text";
    SetWindowTextW(edit, L"a\r\nb");
    EXPECT_EQ(TextOf(edit), L"a") << "a single-line edit keeps the first line";

    const HWND multi =
        parent.Make(WC_EDITW, ES_MULTILINE | ES_WANTRETURN, 9, L"", RECT{10, 40, 200, 120});
    SetFocus(multi);
    input.Type(L"one");
    input.Press(VK_RETURN, L'\r');
    input.Type(L"two");
    platform::testing::Pump();
    EXPECT_EQ(TextOf(multi), L"one\r\ntwo");
    EXPECT_EQ(SendMessageW(multi, EM_GETLINECOUNT, 0, 0), 2);
    // Positions count the carriage return and the line feed as a character each. In "one\r\ntwo"
    // the second line, which has index 1, therefore starts at 3 + 2 = 5, and position 6 is the w
    // on that line.
    EXPECT_EQ(SendMessageW(multi, EM_LINEINDEX, 1, 0), 5);
    EXPECT_EQ(SendMessageW(multi, EM_LINEFROMCHAR, 6, 0), 1);
    RECT format{};
    SendMessageW(multi, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    EXPECT_GT(format.right, format.left);
    // The window is 200 - 10 = 190 pixels wide, so the formatting rectangle may reach that far at
    // most.
    EXPECT_LE(format.right, 190);
}

// A password edit draws masks, never reaches the accessible tree nor the clipboard.
TEST(EditControl, PasswordStaysInside) {
    Parent parent;
    const HWND edit = parent.Make(WC_EDITW, ES_PASSWORD, 10, L"тайна");
    EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), L'*');
    UpdateWindow(edit);
    // Finding no plain text proves little if nothing was painted at all, so the test also wants a
    // mask of five asterisks, one for each of the five characters.
    bool masked = false;
    for (const auto& op : ui_host::WindowOps(edit)) {
        EXPECT_EQ(op.text.find(L"тайна"), std::wstring::npos);
        if (op.kind == ui_host::OpKind::kText && op.text == L"*****") masked = true;
    }
    EXPECT_TRUE(masked);
    EXPECT_EQ(platform::ui_host::Describe(parent.hwnd).find(L"тайна"), std::wstring::npos);
    // A known text goes on the clipboard first, so that a copy or cut with everything selected
    // would show up as a change. The text left in the edit shows that the refused cut did not
    // delete the selection either.
    PutText(L"before");
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, WM_COPY, 0, 0);
    SendMessageW(edit, WM_CUT, 0, 0);
    EXPECT_EQ(ClipboardText(), L"before");
    EXPECT_EQ(TextOf(edit), L"тайна");
}

// Painting honours the brush and text colour the parent gives in WM_CTLCOLOREDIT and, for
// read-only edits and statics, WM_CTLCOLORSTATIC.
TEST(EditControl, ControlColours) {
    Parent parent;
    const HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    std::vector<UINT> asked;
    // Stands in for a dialog that colours its controls: the text colour is set on the device
    // context passed in wparam and the background brush is the return value. Other messages get no
    // answer, so they are not recorded in asked.
    parent.other = [&](HWND, UINT message, WPARAM wparam, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_CTLCOLOREDIT && message != WM_CTLCOLORSTATIC) return std::nullopt;
        asked.push_back(message);
        SetTextColor(reinterpret_cast<HDC>(wparam), RGB(200, 0, 0));
        return reinterpret_cast<LRESULT>(yellow);
    };
    const HWND edit = parent.Make(WC_EDITW, 0, 1, L"текст");
    const HWND read_only = parent.Make(WC_EDITW, ES_READONLY, 2, L"только", {10, 40, 110, 60});
    const HWND label = parent.Make(WC_STATICW, SS_LEFT, 3, L"метка", {10, 70, 110, 90});
    for (HWND hwnd : {edit, read_only, label}) {
        UpdateWindow(hwnd);
        bool filled = false, coloured = false;
        for (const auto& op : ui_host::WindowOps(hwnd)) {
            if (op.kind == ui_host::OpKind::kFill && op.brush == RGB(255, 255, 0)) filled = true;
            if (op.kind == ui_host::OpKind::kText && op.text_color == RGB(200, 0, 0))
                coloured = true;
        }
        EXPECT_TRUE(filled);
        EXPECT_TRUE(coloured);
    }
    // Three entries in the order of the loop: the editable edit asks with its own message, the
    // read-only edit and the label with the one for statics, and none of the three asks twice.
    EXPECT_EQ(asked, (std::vector<UINT>{WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC, WM_CTLCOLORSTATIC}));
    // The controls go before the brush is deleted, because the handler hands out that brush for as
    // long as they can paint.
    DestroyWindow(edit);
    DestroyWindow(read_only);
    DestroyWindow(label);
    DeleteObject(yellow);
}

// A static notifies clicks only with SS_NOTIFY; otherwise they pass to the window below.
TEST(StaticControl, NotifyOnlyWhenAsked) {
    Parent parent;
    const HWND quiet = parent.Make(WC_STATICW, SS_LEFT, 1, L"тихо");
    const HWND loud = parent.Make(WC_STATICW, SS_LEFT | SS_NOTIFY, 2, L"громко", {10, 40, 110, 60});
    EXPECT_EQ(SendMessageW(quiet, WM_NCHITTEST, 0, MAKELPARAM(0, 0)), HTTRANSPARENT);
    platform::testing::ui::InputDriver input;
    input.At(50'000).Click(CentreOf(loud));
    platform::testing::Pump();
    EXPECT_EQ(parent.commands, (std::vector<Command>{{2, STN_CLICKED, loud}}));
    EXPECT_EQ(SendMessageW(quiet, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

// List and combo boxes: a selection by code does not notify, one by the user does; sorted
// insertion, item data and searches.
TEST(ListControls, SelectionNotifications) {
    Parent parent;
    const HWND list = parent.Make(WC_LISTBOXW, LBS_NOTIFY | LBS_SORT, 1, L"", {10, 10, 200, 100});
    // The words are chosen to tell the sort orders apart. A comparison by character code would put
    // the lower-case word last, after "Среда"; ignoring case puts it second, which is what the
    // check at index 1 expects.
    for (const wchar_t* text : {L"Вторник", L"понедельник", L"Среда"}) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    wchar_t text[32];
    SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, L"Вторник");
    SendMessageW(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, L"понедельник") << "sorted without regard to case";
    EXPECT_EQ(SendMessageW(list, LB_SETITEMDATA, 2, 99), TRUE);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 2, 0), 99);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 7, 0), LB_ERR);
    // A start index of -1 searches from the first item. The match needs the whole text but ignores
    // case, so the capitals find "Среда" at index 2.
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(L"СРЕДА")),
              2);
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 1, 0), 1);
    EXPECT_TRUE(parent.commands.empty());
    SetFocus(list);
    // Taking the focus notifies the parent too, so the list is cleared again to leave just the
    // code that the Down key causes.
    parent.commands.clear();
    platform::testing::ui::InputDriver input;
    input.Press(VK_DOWN);
    platform::testing::Pump();
    EXPECT_EQ(parent.commands, (std::vector<Command>{{1, LBN_SELCHANGE, list}}));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);

    const HWND combo = parent.Make(WC_COMBOBOXW, CBS_DROPDOWNLIST, 2, L"", {10, 120, 200, 144});
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Да"));
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Нет"));
    parent.commands.clear();
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(TextOf(combo), L"Нет");
    EXPECT_EQ(SendMessageW(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Может")), CB_ERR)
        << "a drop-down list shows only its items";
    SetFocus(combo);
    input.Press(VK_UP);
    platform::testing::Pump();
    EXPECT_EQ(TextOf(combo), L"Да");
    // The first two codes come from SetFocus, since the list box still had the focus and lost it
    // to the combo box, and the third from the Up key. CB_SETCURSEL and the refused WM_SETTEXT
    // above left nothing in the list.
    EXPECT_EQ(parent.Codes(), (std::vector<WORD>{LBN_KILLFOCUS, CBN_SETFOCUS, CBN_SELCHANGE}));
    // Opening and closing the list notify the parent even when code does it, unlike a change of
    // selection by code.
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_EQ(parent.Codes(), (std::vector<WORD>{CBN_DROPDOWN, CBN_CLOSEUP}));

    const HWND drop = parent.Make(WC_COMBOBOXW, CBS_DROPDOWN, 3, L"", {10, 150, 200, 174});
    SetFocus(drop);
    parent.commands.clear();
    input.Type(L"ab");
    platform::testing::Pump();
    EXPECT_EQ(TextOf(drop), L"ab");
    EXPECT_EQ(parent.Codes(),
              (std::vector<WORD>{CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_EDITUPDATE, CBN_EDITCHANGE}));
    SetWindowTextW(drop, L"set");
    EXPECT_TRUE(parent.commands.empty()) << "text set by code does not notify";
}

// A drop-down box's window is its selection field: the height it is created or moved with is
// the field's and the dropped list's together, so the controls below it take their own clicks.
// A click in the dropped list picks the row under it; one below the list closes it.
TEST(ComboBox, CreationHeightIsTheDroppedList) {
    Parent parent;
    const HWND combo =
        parent.Make(WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL, 1, L"", {10, 10, 200, 110});
    // The button spans 60 to 84, inside the 10 to 110 the combo box is created with. A box that
    // kept its creation height would cover it and take the click meant for it.
    const HWND below = parent.Make(WC_BUTTONW, BS_PUSHBUTTON, 2, L"Ниже", {10, 60, 200, 84});
    const HWND simple = parent.Make(WC_COMBOBOXW, CBS_SIMPLE, 3, L"", {250, 10, 390, 110});
    for (const wchar_t* text : {L"один", L"два", L"три", L"четыре", L"пять", L"шесть", L"семь"}) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // Index -1 asks for the height of the selection field and index 0 for that of a list row.
    const int field = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, -1, 0));
    const int item = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
    EXPECT_GT(field, item);
    RECT box{};
    GetWindowRect(combo, &box);
    EXPECT_EQ(box.bottom - box.top, field);
    EXPECT_EQ(box.right - box.left, 190);
    RECT list{};
    ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list)));
    EXPECT_EQ(list.top, box.bottom);
    // The list takes what the field leaves of the creation height. The two together reach 110 - 10
    // = 100 pixels below the top of the box, so a taller field means a shorter list.
    EXPECT_EQ(list.bottom, box.top + 100) << "the height it was created with";
    RECT other{};
    GetWindowRect(simple, &other);
    EXPECT_EQ(other.bottom - other.top, 100) << "a simple box keeps its height";

    platform::testing::ui::InputDriver input;
    input.At(10'000).Click(CentreOf(below));
    platform::testing::Pump();
    EXPECT_EQ(parent.Codes(), (std::vector<WORD>{BN_CLICKED})) << "the button below is reached";

    // Moved with a smaller height: the field stays, the list shortens.
    MoveWindow(combo, 10, 10, 190, 60, TRUE);
    GetWindowRect(combo, &box);
    EXPECT_EQ(box.bottom - box.top, field);
    // Read again because the clicks below aim by this rectangle: the top is unchanged, as the
    // field kept its height, but the bottom moved up from 100 to 60 below the top of the box.
    SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list));
    EXPECT_EQ(list.bottom, box.top + 60);

    input.At(20'000).Click(CentreOf(combo));
    platform::testing::Pump();
    ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    // One and a half rows below the top of the list is the middle of the second row, which has
    // index 1.
    input.At(30'000).Click(POINT{box.left + 20, list.top + item + item / 2});
    platform::testing::Pump();
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1) << "the second row";
    EXPECT_EQ(TextOf(combo), L"два");

    input.At(40'000).Click(CentreOf(combo));
    platform::testing::Pump();
    ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    input.At(50'000).Click(POINT{box.left + 20, list.bottom + item / 2});
    platform::testing::Pump();
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0)) << "a click below it closes it";
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1) << "and picks nothing";
}

// The open list of a drop-down box: a popup window of its own over the dialog, at the dropped
// rectangle, owned by the box's top-level window; seven rows in a list three rows high.
struct DroppedCombo {
    // Comes first because the initialisers of combo and other create their windows through it.
    Parent parent;
    HWND combo = parent.Make(WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL, 1, L"", {10, 10, 200, 0});
    HWND other = parent.Make(WC_BUTTONW, BS_PUSHBUTTON, 2, L"Другая", {250, 10, 350, 34});
    platform::testing::ui::InputDriver input;
    // The height of a list row in pixels, asked from the box in the constructor. Row() turns row
    // numbers into points with it.
    int item = 0;

    DroppedCombo() {
        for (const wchar_t* text :
             {L"один", L"два", L"три", L"четыре", L"пять", L"шесть", L"семь"}) {
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        }
        item = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
        const int field = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, -1, 0));
        // The height covers the field, three rows and two pixels for the list's border at top and
        // bottom. With a field of 24 and rows of 16 it would be 24 + 48 + 2 = 74. The heights have
        // to be asked from the box first, so the size is set here and not at creation.
        MoveWindow(combo, 10, 10, 190, field + 3 * item + 2, TRUE);
        // The selection starts on the second row, so the tests can tell a pick above it, a pick
        // below it and no change apart.
        SendMessageW(combo, CB_SETCURSEL, 1, 0);
        SetFocus(combo);
        // SetFocus has notified the parent, so the tests start from an empty list.
        parent.commands.clear();
    }
    RECT Dropped() {
        RECT rect{};
        SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&rect));
        return rect;
    }
    // The screen point in the middle of the open list's row (counted from its top row).
    POINT Row(int row) {
        POINT point{20, row * item + item / 2};
        ClientToScreen(List(), &point);
        return point;
    }
    // Finds the open list by its class among the thread's top-level windows, and returns null
    // while there is none. The callback captures nothing, so it can be passed as a plain function
    // pointer, and the result travels through the LPARAM.
    static HWND List() {
        HWND found = nullptr;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND hwnd, LPARAM out) noexcept {
                wchar_t name[32] = {};
                GetClassNameW(hwnd, name, 32);
                if (std::wstring_view(name) == L"ComboLBox") *reinterpret_cast<HWND*>(out) = hwnd;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }
    // Opens the list by a click on the field. The box has to be closed before this, because a
    // click on the field of an open one closes it.
    void Open() {
        input.At(10'000).Click(CentreOf(combo));
        platform::testing::Pump();
    }
    // The texts the open list draws, and the one drawn over the highlight.
    std::pair<std::vector<std::wstring>, std::wstring> Drawn() {
        const HWND list = List();
        UpdateWindow(list);
        std::vector<std::wstring> texts;
        std::wstring highlighted;
        RECT highlight{};
        for (const auto& op : ui_host::WindowOps(list)) {
            if (op.kind == ui_host::OpKind::kFill && op.brush == GetSysColor(COLOR_HIGHLIGHT))
                highlight = op.rect;
            if (op.kind != ui_host::OpKind::kText) continue;
            texts.push_back(op.text);
            const int middle = (op.rect.top + op.rect.bottom) / 2;
            if (middle >= highlight.top && middle < highlight.bottom) highlighted = op.text;
        }
        return {texts, highlighted};
    }
};

TEST(ComboBox, DroppedListIsAWindowOverTheDialog) {
    DroppedCombo box;
    EXPECT_EQ(DroppedCombo::List(), nullptr) << "no list window while closed";
    box.Open();
    const HWND list = DroppedCombo::List();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(box.parent.Codes(), (std::vector<WORD>{CBN_DROPDOWN}));
    EXPECT_TRUE(IsWindowVisible(list));
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(list, GWL_STYLE));
    // Masking with the three styles and comparing the result checks that WS_CHILD is absent as
    // well as that the other two are present.
    EXPECT_EQ(style & (WS_POPUP | WS_BORDER | WS_CHILD), WS_POPUP | WS_BORDER);
    EXPECT_TRUE(GetWindowLongPtrW(list, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(GetWindow(list, GW_OWNER), box.parent.hwnd);
    RECT rect{};
    GetWindowRect(list, &rect);
    const RECT dropped = box.Dropped();
    EXPECT_EQ(std::tie(rect.left, rect.top, rect.right, rect.bottom),
              std::tie(dropped.left, dropped.top, dropped.right, dropped.bottom));
    EXPECT_EQ(WindowFromPoint(box.Row(0)), list) << "above the dialog";
    EXPECT_NE(GetFocus(), list) << "the keyboard stays with the box";

    auto [texts, highlighted] = box.Drawn();
    // Three of the seven items are drawn, as many as the height set in DroppedCombo has room for.
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"один", L"два", L"три"}));
    EXPECT_EQ(highlighted, L"два") << "the selection";
    box.input.At(20'000).Move(box.Row(2));
    platform::testing::Pump();
    EXPECT_EQ(box.Drawn().second, L"три") << "the row under the mouse";
    EXPECT_EQ(SendMessageW(box.combo, CB_GETCURSEL, 0, 0), 1) << "a hover picks nothing";
    EXPECT_TRUE(box.parent.commands.empty());
    // Keys still move the selection, and the list follows it.
    box.input.Press(VK_DOWN);
    platform::testing::Pump();
    EXPECT_EQ(box.parent.Codes(), (std::vector<WORD>{CBN_SELCHANGE}));
    EXPECT_EQ(TextOf(box.combo), L"три");
    EXPECT_EQ(box.Drawn().second, L"три");
    EXPECT_NE(platform::ui_host::Describe(list).find(L"ListItem \"три\""), std::wstring::npos);

    SendMessageW(box.combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_FALSE(IsWindow(list)) << "gone with the list";
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(box.parent.Codes(), (std::vector<WORD>{CBN_CLOSEUP}));
}

// How the open list ends, and what the parent is told in what order.
TEST(ComboBox, DroppedListEnds) {
    using Step = std::function<void(DroppedCombo&)>;
    struct Case {
        const char* name;
        Step step;
        // The codes the step must cause, in order. The CBN_DROPDOWN from opening the list is
        // cleared before the step runs.
        std::vector<WORD> codes;
        int selected;
    };
    // Makes a step that presses one key. The code is captured by value because the step runs
    // later, in the loop, when the parameter is long gone.
    const auto key = [](WORD vk) { return [vk](DroppedCombo& box) { box.input.Press(vk); }; };
    // The expected codes show a pattern: a pick ends with CBN_SELENDOK, a mouse action elsewhere,
    // a lost focus or a moved dialog with CBN_SELENDCANCEL, and the keys give CBN_CLOSEUP alone.
    // CBN_SELCHANGE appears only where the picked row differs from the selected one.
    const Case cases[] = {
        {"a click on another row",
         [](DroppedCombo& box) { box.input.Click(box.Row(2)); },
         {CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP},
         2},
        {"a click on the selected row",
         [](DroppedCombo& box) { box.input.Click(box.Row(1)); },
         {CBN_SELENDOK, CBN_CLOSEUP},
         1},
        {"a press in the list, the release on the field",
         [](DroppedCombo& box) {
             const POINT field = CentreOf(box.combo);
             // Letting go over the field neither picks the pressed row nor closes the list: the
             // click that follows still finds the list open, and the single CBN_SELCHANGE belongs
             // to that click on the first row.
             box.input.Move(box.Row(2)).Down(box.Row(2)).Move(field).Up(field);
             box.input.Click(box.Row(0));
         },
         {CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP},
         0},
        {"a press on the field, the release on a row",
         [](DroppedCombo& box) {
             // The point is worked out while the list is open, since Row() needs its window. The
             // list is then closed by code and the resulting code dropped, so the step starts at a
             // closed box and its press on the field opens a new list.
             const POINT row = box.Row(0);
             SendMessageW(box.combo, CB_SHOWDROPDOWN, FALSE, 0);
             box.parent.commands.clear();
             box.input.Down(CentreOf(box.combo)).Move(row).Up(row);
         },
         {CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP},
         0},
        {"a click below the list",
         [](DroppedCombo& box) {
             box.input.Click(POINT{box.Row(0).x, box.Dropped().bottom + 5});
         },
         {CBN_SELENDCANCEL, CBN_CLOSEUP},
         1},
        {"a click on the field",
         [](DroppedCombo& box) { box.input.Click(CentreOf(box.combo)); },
         {CBN_SELENDCANCEL, CBN_CLOSEUP},
         1},
        {"a click on another control",
         [](DroppedCombo& box) { box.input.Click(CentreOf(box.other)); },
         {CBN_SELENDCANCEL, CBN_CLOSEUP},
         1},
        {"Esc", key(VK_ESCAPE), {CBN_CLOSEUP}, 1},
        {"Enter", key(VK_RETURN), {CBN_CLOSEUP}, 1},
        {"F4", key(0x73), {CBN_CLOSEUP}, 1},
        {"Alt+Up",
         [](DroppedCombo& box) { box.input.Key(VK_MENU, false).Press(VK_UP).Key(VK_MENU, true); },
         {CBN_CLOSEUP},
         1},
        {"the focus moving away",
         [](DroppedCombo& box) { SetFocus(box.other); },
         {CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_KILLFOCUS},
         1},
        {"the dialog moving",
         [](DroppedCombo& box) {
             SetWindowPos(box.parent.hwnd, nullptr, 150, 120, 0, 0,
                          SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
         },
         {CBN_SELENDCANCEL, CBN_CLOSEUP},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so a changed selection, a moved dialog or a lost focus does
        // not reach the next one.
        DroppedCombo box;
        box.Open();
        const HWND list = DroppedCombo::List();
        ASSERT_NE(list, nullptr);
        box.parent.commands.clear();
        box.input.At(20'000);
        c.step(box);
        platform::testing::Pump();
        EXPECT_EQ(box.parent.Codes(), c.codes);
        // Whatever ended the list, the same things must hold: the box reports itself closed, the
        // list window no longer exists, the mouse capture is released and the other control is
        // still enabled.
        EXPECT_FALSE(SendMessageW(box.combo, CB_GETDROPPEDSTATE, 0, 0));
        EXPECT_FALSE(IsWindow(list));
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(SendMessageW(box.combo, CB_GETCURSEL, 0, 0), c.selected);
        EXPECT_EQ(IsWindowEnabled(box.other), TRUE);
    }
}

// Rows that do not fit scroll: by the wheel, the scroll bar and the keys; a click picks the
// row shown under it.
TEST(ComboBox, DroppedListScrolls) {
    DroppedCombo box;
    box.Open();
    const HWND list = DroppedCombo::List();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(list, SB_VERT, &info);
    // The range runs to the last index, so seven rows give 6. With a page of 3 the highest top row
    // is 6 - 3 + 1 = 4, the value the wheel and End reach below.
    EXPECT_EQ(info.nMax, 6);
    EXPECT_EQ(info.nPage, 3u);

    // One wheel step down moves three rows, from 0 to 3. A second would lead to 6 but stops at 4,
    // where the last three rows fill the list.
    box.input.At(20'000).Wheel(box.Row(0), -1);
    platform::testing::Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 3);
    EXPECT_EQ(box.Drawn().first, (std::vector<std::wstring>{L"четыре", L"пять", L"шесть"}));
    box.input.Wheel(box.Row(0), -1);
    platform::testing::Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 4) << "no further than the last row";

    // The scroll bar's upper arrow, beside the client area.
    RECT client{};
    GetClientRect(list, &client);
    // Two pixels past the right edge of the client area is on the scroll bar, and two pixels down
    // is on its upper arrow. A click there goes back one row, from 4 to 3.
    POINT arrow{client.right + 2, 2};
    ClientToScreen(list, &arrow);
    box.input.At(30'000).Click(arrow);
    platform::testing::Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 3);
    EXPECT_TRUE(SendMessageW(box.combo, CB_GETDROPPEDSTATE, 0, 0)) << "the bar keeps it open";

    box.input.Press(VK_HOME);
    platform::testing::Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0) << "the selection is kept in view";
    // End selects the last item, index 6, and the list scrolls just far enough to show it at the
    // bottom, which puts index 4 at the top.
    box.input.Press(VK_END);
    platform::testing::Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 4);
    EXPECT_EQ(box.Drawn().second, L"семь");
    // Home and End changed the selection and notified the parent, so their codes are dropped
    // before the click.
    box.parent.commands.clear();
    box.input.At(40'000).Click(box.Row(1));
    platform::testing::Pump();
    // The list shows items 4 to 6, so row 1 is item 5. The selection was on 6, so the pick is a
    // change and CBN_SELCHANGE comes first.
    EXPECT_EQ(SendMessageW(box.combo, CB_GETCURSEL, 0, 0), 5);
    EXPECT_EQ(TextOf(box.combo), L"шесть");
    EXPECT_EQ(box.parent.Codes(), (std::vector<WORD>{CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
}

}  // namespace
