// Menus built in code and from templates, their item states, popup menus tracked in the modal
// loop and answered by a script, and accelerator tables.
#include "user/menu.h"

#include "ui_test_support.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "testing/ui/input_driver.h"
#include "testing/ui/menu_driver.h"
#include "testing/ui/ui_script.h"
#include "user/control_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::testing::MakeUiWindow;
using platform::testing::Recorder;
using platform::testing::WindowsGuard;
using platform::testing::ui::MenuDriver;
using platform::testing::ui::UiScript;

// Passed to LoadMenuW as a resource number. The popup cases expect the menu's first sub-menu to
// hold commands such as 401, 403 and 412.
constexpr int kActionsMenu = 400;
constexpr WORD kF5 = 0x74;
// The key code matches no entry by itself. The accelerator case presses it together with the
// character '?', and that character is what entry 504 matches.
constexpr WORD kSlashKey = 0xBF;

// How many popup menu windows the thread has.
int MenuWindows() {
    int count = 0;
    // The callback captures nothing, so it converts to a plain function pointer. The counter
    // therefore travels as its address in the LPARAM.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM lparam) -> BOOL {
            wchar_t name[16] = {};
            // Sixteen characters are enough for "#32768" and its terminator. A longer class name
            // is cut to fifteen characters and still cannot compare equal.
            GetClassNameW(w, name, 16);
            if (std::wstring_view(name) == L"#32768") ++*reinterpret_cast<int*>(lparam);
            // TRUE keeps the enumeration going. FALSE would stop it at the first window, and a
            // second open menu would not be counted.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

// Destroys the menu when the scope ends, also when an ASSERT leaves the test early. The IsMenu
// check lets a test destroy the menu itself first.
struct MenuGuard {
    HMENU menu;
    ~MenuGuard() {
        if (IsMenu(menu)) DestroyMenu(menu);
    }
};

// Items appended and inserted read back through GetMenuItemInfoW; the states change and
// report the state before; bad calls fail without touching the menu.
TEST(Menus, BuildAndQueryItems) {
    const HMENU menu = CreatePopupMenu();
    MenuGuard guard{menu};
    // This menu needs no guard of its own: once it is appended with MF_POPUP below, it belongs to
    // its parent and is destroyed with it.
    const HMENU view = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 10, L"&Открыть"));
    ASSERT_TRUE(AppendMenuW(menu, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenuW(menu, MF_STRING | MF_GRAYED, 12, L"Удалить"));
    ASSERT_TRUE(AppendMenuW(view, MF_STRING, 20, L"Список"));
    ASSERT_TRUE(AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"Вид"));
    MENUITEMINFOW insert{};
    insert.cbSize = sizeof insert;
    // Only the fields named in the mask are read, so a field set without its MIIM bit would be
    // ignored.
    insert.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_DATA | MIIM_FTYPE;
    insert.fType = MFT_RADIOCHECK;
    insert.fState = MFS_CHECKED;
    insert.wID = 11;
    insert.dwItemData = 0x55;
    insert.dwTypeData = const_cast<LPWSTR>(L"Обновить");
    // TRUE makes the 1 a position, not a command. The new item goes between the first item and the
    // separator, so the separator moves to 2, the grayed item to 3 and the sub-menu to 4.
    ASSERT_TRUE(InsertMenuItemW(menu, 1, TRUE, &insert));
    ASSERT_EQ(GetMenuItemCount(menu), 5);

    struct Row {
        UINT position;
        UINT id;
        const wchar_t* text;
        UINT type;
        UINT state;
        bool popup;
    };
    // The rows follow the positions after the insertion. MFS_GRAYED is 3 and MF_GRAYED is 1, so
    // the masked state is 1: an item appended with MF_GRAYED alone reports just that bit.
    const Row rows[] = {
        {0, 10, L"&Открыть", MFT_STRING, MFS_ENABLED, false},
        {1, 11, L"Обновить", MFT_RADIOCHECK, MFS_CHECKED, false},
        {2, 0, L"", MFT_SEPARATOR, 0, false},
        {3, 12, L"Удалить", MFT_STRING, MFS_GRAYED & MF_GRAYED, false},
        {4, 0, L"Вид", MFT_STRING, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        wchar_t text[32] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE | MIIM_SUBMENU;
        info.dwTypeData = text;
        // On input cch is the room in the buffer and on output the length of the text, so the
        // structure is built afresh for each row.
        info.cch = 32;
        ASSERT_TRUE(GetMenuItemInfoW(menu, row.position, TRUE, &info));
        EXPECT_EQ(info.wID, row.id);
        EXPECT_STREQ(text, row.text);
        EXPECT_EQ(info.cch, std::wcslen(row.text));
        EXPECT_EQ(info.fType, row.type);
        EXPECT_EQ(info.fState, row.state);
        EXPECT_EQ(info.hSubMenu != nullptr, row.popup);
    }
    // A short buffer cuts the text; a null one asks its length.
    wchar_t small[4] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_DATA;
    info.dwTypeData = small;
    // Room for four characters means three letters and the terminator, which is why the
    // eight-letter text comes back as its first three.
    info.cch = 4;
    ASSERT_TRUE(GetMenuItemInfoW(menu, 11, FALSE, &info));
    EXPECT_STREQ(small, L"Обн");
    EXPECT_EQ(info.dwItemData, 0x55u);
    // Command 20 is not in this menu but in its sub-menu, so the lookup has to go down a level.
    // Its text has six letters, and cch counts them without the terminator.
    info.dwTypeData = nullptr;
    ASSERT_TRUE(GetMenuItemInfoW(menu, 20, FALSE, &info)) << "by command, sub-menus too";
    EXPECT_EQ(info.cch, 6u);

    // Each call returns the state from before it. The item was appended grayed, so the first call
    // reports MF_GRAYED, the second MF_ENABLED, and the item ends up grayed again.
    EXPECT_EQ(EnableMenuItem(menu, 12, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    EXPECT_EQ(EnableMenuItem(menu, 12, MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
    EXPECT_EQ(EnableMenuItem(menu, 0, MF_BYPOSITION | MF_DISABLED), 0);
    EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION) & MF_DISABLED, MF_DISABLED);
    EXPECT_EQ(CheckMenuItem(menu, 10, MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(menu, 10, MF_UNCHECKED), MF_CHECKED);
    // No item has command 99. The failure value is -1 because 0 is a real answer here: it means
    // the item was enabled or unchecked.
    EXPECT_EQ(EnableMenuItem(menu, 99, MF_GRAYED), -1);
    EXPECT_EQ(CheckMenuItem(menu, 99, MF_CHECKED), static_cast<DWORD>(-1));
    // Cleared first so that the error checked below can come only from this lookup and not from an
    // earlier call.
    SetLastError(0);
    EXPECT_FALSE(GetMenuItemInfoW(menu, 99, FALSE, &info));
    EXPECT_EQ(GetLastError(), ERROR_MENU_ITEM_NOT_FOUND);

    // A menu may not hold itself, nor a sub-menu that another menu owns; a sub-menu goes with
    // its menu, never alone.
    EXPECT_FALSE(AppendMenuW(view, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), L"Цикл"));
    // The direct form of the cycle. The line before tries it through two menus: the first already
    // holds this one, so taking it back in would close a ring.
    EXPECT_FALSE(AppendMenuW(view, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"Сам"));
    const HMENU other = CreatePopupMenu();
    // Locals are destroyed in reverse order, so this menu goes before the first one. The sub-menu
    // has been freed by then and belongs to neither.
    MenuGuard other_guard{other};
    EXPECT_FALSE(AppendMenuW(other, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"Второй"));
    EXPECT_FALSE(DestroyMenu(view));
    EXPECT_TRUE(IsMenu(view));
    // Position 4 is the sub-menu, the last of the five items. Taking it out ends the ownership,
    // which is why the append to the other menu, refused above, now succeeds.
    EXPECT_TRUE(RemoveMenu(menu, 4, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(view)) << "RemoveMenu leaves the sub-menu";
    EXPECT_TRUE(AppendMenuW(other, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"Вид"));
    EXPECT_TRUE(DeleteMenu(other, 0, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(view)) << "DeleteMenu frees it";
    EXPECT_FALSE(AppendMenuW(nullptr, MF_STRING, 1, L"x"));
}

// A window that records what the menu loop tells its owner.
struct Owner {
    // The order of the members matters. The window's initializer uses the recorder and the guard,
    // so both come first, and on destruction the guard goes before the recorder whose address the
    // window was given.
    Recorder recorder;
    WindowsGuard windows;
    HWND hwnd = windows(MakeUiWindow(&recorder, RECT{10, 10, 410, 310}));
};

// TPM_RETURNCMD gives the item chosen inside the modal loop, however it is chosen; a grayed
// item, a separator or a click outside chooses nothing.
TEST(PopupMenus, AnsweredInsideTheModalLoop) {
    // The action runs while TrackPopupMenuEx is still inside its loop. With TPM_RETURNCMD the BOOL
    // that call returns carries the command number, or 0 when nothing was chosen.
    struct Case {
        const char* name;
        std::function<void(MenuDriver&)> act;
        BOOL expected;
    };
    // In the arrow case nothing is highlighted at first. Three presses of Down reach 403 because
    // the grayed item still takes a stop, though it cannot be chosen, while the separator takes
    // none.
    const Case cases[] = {
        {"a click on an item", [](MenuDriver& m) { m.Choose(401); }, 401},
        {"Esc", [](MenuDriver& m) { m.Dismiss(); }, 0},
        {"a grayed item, then Esc", [](MenuDriver& m) { m.Choose(402).Dismiss(); }, 0},
        {"the separator, then Esc", [](MenuDriver& m) { m.ClickAt(2).Dismiss(); }, 0},
        {"arrows skip the separator",
         [](MenuDriver& m) { m.Press(VK_DOWN).Press(VK_DOWN).Press(VK_DOWN).Press(VK_RETURN); },
         403},
        {"a mnemonic", [](MenuDriver& m) { m.Press('C', L'с'); }, 403},
        {"a sub-menu by keys",
         [](MenuDriver& m) {
             // With nothing highlighted, Up wraps round to the last item, which is the sub-menu.
             // Right opens it, and the remaining keys move within it to 412.
             m.Press(VK_UP).Press(VK_RIGHT).Press(VK_DOWN).Press(VK_DOWN).Press(VK_RETURN);
         },
         412},
        {"a click outside",
         [](MenuDriver& m) {
             platform::testing::ui::InputDriver input;
             // The owner covers 10,10 to 410,310, so this point lies on it, near its lower right
             // corner and away from the menu opened at 50,60.
             input.At(950'000).Click(POINT{380, 280});  // on the owner
             (void)m;
         },
         0},
    };
    const HMENU bar = LoadMenuW(nullptr, MAKEINTRESOURCEW(kActionsMenu));
    ASSERT_NE(bar, nullptr);
    MenuGuard guard{bar};
    // The loaded template is a bar, and the popup to track is its first sub-menu. The bar owns
    // that popup, so guarding the bar is enough.
    const HMENU actions = GetSubMenu(bar, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new owner for each case keeps the messages recorded in one case out of the list
        // checked in the next.
        Owner owner;
        UiScript script;
        // The step must be registered before tracking starts, because TrackPopupMenuEx returns
        // only once the menu has closed. Capturing by reference works for the same reason: the
        // step runs within this iteration.
        script.WhenPopupMenu([&](MenuDriver& m) {
            EXPECT_EQ(m.menu(), actions);
            EXPECT_EQ(m.Text(0), L"&Запустить");
            c.act(m);
        });
        EXPECT_EQ(
            TrackPopupMenuEx(actions, TPM_RETURNCMD | TPM_RIGHTBUTTON, 50, 60, owner.hwnd, nullptr),
            c.expected);
        EXPECT_TRUE(script.done());
        // WM_COMMAND is in the filter but in neither expected list, so the check also proves that
        // no command had reached the owner when the call returned. Opening the sub-menu adds a
        // second WM_INITMENUPOPUP.
        EXPECT_EQ(owner.recorder.MessagesAmong(
                      {WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND}),
                  c.name == std::string("a sub-menu by keys")
                      ? (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_INITMENUPOPUP,
                                           WM_EXITMENULOOP})
                      : (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_EXITMENULOOP}));
        EXPECT_EQ(MenuWindows(), 0) << "no menu window stays";
    }
}

// Without TPM_RETURNCMD the choice comes to the owner as WM_COMMAND after the loop; with
// TPM_NONOTIFY the owner hears nothing; a second loop on the thread is refused.
TEST(PopupMenus, CommandToTheOwner) {
    const HMENU menu = CreatePopupMenu();
    MenuGuard guard{menu};
    AppendMenuW(menu, MF_STRING, 7, L"Пуск");
    Owner owner;
    // A list rather than a flag: comparing it with a single FALSE shows both that the inner call
    // was refused and that the step ran exactly once.
    std::vector<BOOL> nested;
    UiScript script;
    script.WhenPopupMenu([&](MenuDriver& m) {
        nested.push_back(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner.hwnd, nullptr));
        m.Choose(7);
    });
    EXPECT_TRUE(TrackPopupMenu(menu, 0, 100, 100, 0, owner.hwnd, nullptr));
    EXPECT_EQ(nested, std::vector<BOOL>{FALSE});
    // The command is looked for only after the queue has been pumped, since it reaches the owner
    // as a message of its own once the loop is over.
    platform::testing::Pump();
    const auto received = owner.recorder.received();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().message, static_cast<UINT>(WM_COMMAND));
    // The low word is the item's number and the high word is 0, which marks a menu. An accelerator
    // would put 1 there.
    EXPECT_EQ(received.back().wparam, 7u);

    Owner quiet;
    script.WhenPopupMenu([](MenuDriver& m) { m.Choose(7); });
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, quiet.hwnd, nullptr), 7);
    EXPECT_TRUE(quiet.recorder.MessagesAmong({WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_EXITMENULOOP})
                    .empty());
    // No step is scripted for these two calls. A null menu or a null owner must be refused before
    // a loop starts.
    EXPECT_FALSE(TrackPopupMenuEx(nullptr, TPM_RETURNCMD, 0, 0, quiet.hwnd, nullptr));
    EXPECT_FALSE(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, nullptr, nullptr));
}

// Alt+F4 on a child asks its top-level window to close, and the close command closes it; a
// greyed close item of the window menu makes both inert until the menu is reverted. The menu
// is the window's own and goes with it.
TEST(SystemMenu, CloseItemGatesAltF4AndTheCloseCommand) {
    // Answering WM_CLOSE with 0 keeps it from the default handling, which would destroy the window
    // after the first close. An empty result claims nothing, so other messages are handled as
    // usual.
    Recorder recorder([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_CLOSE) return 0;  // kept, to be closed again
        return std::nullopt;
    });
    WindowsGuard guard;
    const HWND top = guard(MakeUiWindow(&recorder, {100, 100, 400, 300},
                                        WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU));
    const HWND child = guard(MakeUiWindow(&recorder, {10, 10, 60, 30}, WS_CHILD | WS_VISIBLE, top));
    // With the focus on the child, the keys arrive there, so each Alt+F4 below also tests the way
    // up to the top-level window.
    SetFocus(child);
    platform::testing::ui::InputDriver input;
    // Returns how many WM_CLOSE messages one action caused, as the count after it minus the count
    // before. Pumping in between lets queued input take effect. If two closes were recorded
    // earlier and the action adds one, the result is 3 - 2 = 1.
    auto closes = [&](auto&& act) {
        const auto before = recorder.MessagesAmong({WM_CLOSE}).size();
        act();
        platform::testing::Pump();
        return recorder.MessagesAmong({WM_CLOSE}).size() - before;
    };
    auto alt_f4 = [&] {
        input.Key(VK_MENU, false).Key(VK_F4, false).Key(VK_F4, true).Key(VK_MENU, true);
    };
    auto close_command = [&] { SendMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0); };
    // This has to run before the first GetSystemMenu call, which gives the window its own copy of
    // the menu. It shows that Alt+F4 works without one.
    EXPECT_EQ(closes(alt_f4), 1u) << "no window menu yet";
    EXPECT_EQ(closes([&] { input.Press(VK_F4); }), 0u) << "F4 alone";

    const HMENU menu = GetSystemMenu(top, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetSystemMenu(top, FALSE), menu) << "one copy per window";
    // MF_ENABLED is 0, so equality means that no grayed, disabled or checked bit is set. A missing
    // item would give -1 instead, which the next line rules out for SC_MOVE.
    EXPECT_EQ(GetMenuState(menu, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND), MF_ENABLED);
    EXPECT_NE(GetMenuState(menu, static_cast<UINT>(SC_MOVE), MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_EQ(closes(close_command), 1u);

    EnableMenuItem(menu, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | MF_GRAYED);
    EXPECT_EQ(closes(alt_f4), 0u) << "greyed";
    EXPECT_EQ(closes(close_command), 0u) << "greyed";
    EnableMenuItem(menu, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | MF_ENABLED);
    EXPECT_EQ(closes(alt_f4), 1u) << "enabled again";

    // The item is disabled just before the revert, so finding it enabled in the fresh copy proves
    // that the state was reset and not carried over.
    EnableMenuItem(menu, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | MF_DISABLED);
    // TRUE drops the window's copy and returns null. The old handle is dead from here on, and the
    // menu has to be fetched again.
    EXPECT_EQ(GetSystemMenu(top, TRUE), nullptr);
    EXPECT_FALSE(IsMenu(menu)) << "the reverted copy is gone";
    EXPECT_EQ(closes(close_command), 1u) << "reverted";
    const HMENU fresh = GetSystemMenu(top, FALSE);
    EXPECT_EQ(GetMenuState(fresh, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND), MF_ENABLED);
    DestroyWindow(top);
    EXPECT_FALSE(IsMenu(fresh)) << "destroyed with its window";
    EXPECT_EQ(GetSystemMenu(top, FALSE), nullptr);
}

// Keys that match a table's entry become WM_COMMAND with high word 1; others pass.
TEST(Accelerators, TranslateKeysFromTheInputQueue) {
    // Entries with FVIRTKEY match a key code and need exactly the modifiers they name:
    // Ctrl+Shift+S misses 501 and Alt+X misses 503. The last entry has no flags and matches a
    // typed character.
    ACCEL entries[] = {
        {FVIRTKEY | FCONTROL, 'S', 501},
        {FVIRTKEY, kF5, 502},
        {FVIRTKEY | FSHIFT | FALT, 'X', 503},
        {0, L'?', 504},
    };
    const HACCEL table = CreateAcceleratorTableW(entries, 4);
    ASSERT_NE(table, nullptr);
    // With no destination the call returns the number of entries. With room for two it copies the
    // first two, so copy[1] is the F5 entry.
    EXPECT_EQ(CopyAcceleratorTableW(table, nullptr, 0), 4);
    ACCEL copy[2] = {};
    EXPECT_EQ(CopyAcceleratorTableW(table, copy, 2), 2);
    EXPECT_EQ(copy[1].cmd, 502);
    struct Case {
        const char* name;
        std::vector<WORD> held;
        WORD vk;
        wchar_t character;
        int command;  // 0: none
    };
    const Case cases[] = {
        {"Ctrl+S", {VK_CONTROL}, 'S', 0, 501},
        {"S alone", {}, 'S', L's', 0},
        {"Ctrl+Shift+S", {VK_CONTROL, VK_SHIFT}, 'S', 0, 0},
        {"F5", {}, kF5, 0, 502},
        {"Shift+Alt+X", {VK_SHIFT, VK_MENU}, 'X', 0, 503},
        {"Alt+X", {VK_MENU}, 'X', 0, 0},
        {"a character", {}, kSlashKey, L'?', 504},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owner owner;
        platform::testing::ui::InputDriver input;
        input.At(10'000);
        for (WORD held : c.held) input.Key(held, false);
        input.Press(c.vk, c.character);
        // Keys are released in the reverse order of pressing, and none stays down to change the
        // modifiers seen in the next case.
        for (auto it = c.held.rbegin(); it != c.held.rend(); ++it) input.Key(*it, true);
        std::vector<WPARAM> commands;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A translated key must not go on, or it would also be dispatched as ordinary input.
            // For '?' the key press itself does not match: TranslateMessage turns it into a
            // character message, which comes round this loop again and matches 504.
            if (TranslateAcceleratorW(owner.hwnd, table, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        for (const auto& r : owner.recorder.received()) {
            if (r.message == WM_COMMAND) commands.push_back(r.wparam);
        }
        if (c.command == 0) {
            EXPECT_TRUE(commands.empty());
        } else {
            // For Ctrl+S the value is 0x101F5, that is 1 in the high word and 501 in the low one.
            // Comparing whole lists also proves that the command came only once.
            EXPECT_EQ(commands, std::vector<WPARAM>{MAKEWPARAM(c.command, 1)});
        }
    }
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    EXPECT_FALSE(DestroyAcceleratorTable(table));
    EXPECT_EQ(CreateAcceleratorTableW(nullptr, 1), nullptr);
}

}  // namespace
