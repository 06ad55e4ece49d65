// The dialog manager: templates from resources and memory, items, the keyboard interface,
// default buttons, DWLP_MSGRESULT and modal runs driven through the input queue.
#include "user/dialog.h"

#include "ui_test_support.h"

#include "ui_host/describe.h"
#include "ui_host/dialog_info.h"
#include "ui_host/display_list.h"
#include "ui_host/modal_loop.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "testing/ui/dialog_driver.h"
#include "user/controls.h"
#include "user/dialog_template.h"
#include "user/draw.h"
#include "user/focus.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using platform::testing::ui::DialogDriver;

constexpr int kComputerDialog = 205;

// What the dialog procedure saw, and what a test wants it to do.
struct Seen {
    std::vector<UINT> messages;
    std::vector<WPARAM> commands;  // wParam of each BN_CLICKED command
    std::vector<LPARAM> senders;   // and its lParam
    WPARAM init_focus = 0;
    LPARAM init_param = 0;
    std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> handler;
};

// The record of a dialog being made, before WM_INITDIALOG brings its own.
thread_local Seen* t_opening = nullptr;

INT_PTR SeenProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    auto* seen = reinterpret_cast<Seen*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (seen == nullptr) seen = t_opening;
    if (seen == nullptr) return FALSE;
    seen->messages.push_back(message);
    if (message == WM_INITDIALOG) {
        seen->init_focus = wparam;
        seen->init_param = lparam;
    }
    if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED) {
        seen->commands.push_back(wparam);
        seen->senders.push_back(lparam);
    }
    if (seen->handler) return seen->handler(dialog, message, wparam, lparam);
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

HWND OpenComputerDialog(Seen& seen) {
    t_opening = &seen;
    const HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kComputerDialog), nullptr,
                                           &SeenProcedure, reinterpret_cast<LPARAM>(&seen));
    t_opening = nullptr;
    if (dialog != nullptr) ShowWindow(dialog, SW_SHOW);
    return dialog;
}

struct DialogGuard {
    HWND dialog;
    ~DialogGuard() {
        if (IsWindow(dialog)) DestroyWindow(dialog);
    }
};

// A missing template fails both ways, with the resource error.
TEST(DialogManager, MissingTemplateGivesMinusOne) {
    SetLastError(0);
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(999), nullptr, &SeenProcedure, 0), -1);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(999), nullptr, &SeenProcedure, 0),
              nullptr);
    const BYTE damaged[8] = {2, 0, 0xFF, 0xFF, 0, 0, 0, 0};  // a version that is not there
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(damaged), nullptr,
                                      &SeenProcedure, 0),
              -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

// The dialog of the resource file: its texts, items at the places the font's units give, the
// first tab stop in WM_INITDIALOG, WM_SETFONT before it, and the focus put there.
TEST(DialogManager, BuildsTheResourceDialog) {
    Seen seen;
    const HWND dialog = OpenComputerDialog(seen);
    ASSERT_NE(dialog, nullptr);
    DialogGuard guard{dialog};
    DialogDriver d(dialog);
    EXPECT_EQ(platform::testing::ui::DialogDriver(dialog).Text(222), L"Другой компьютер:");
    EXPECT_EQ(d.Text(IDCANCEL), L"Отмена");
    wchar_t title[64];
    GetWindowTextW(dialog, title, 64);
    EXPECT_STREQ(title, L"Выбор компьютера");
    EXPECT_EQ(platform::ui_host::DialogTemplateId(dialog), kComputerDialog);
    ASSERT_GE(seen.messages.size(), 2u);
    EXPECT_EQ(seen.messages[0], WM_SETFONT);
    EXPECT_EQ(seen.messages[1], WM_INITDIALOG);
    EXPECT_EQ(seen.init_focus, reinterpret_cast<WPARAM>(d.Item(221)));
    EXPECT_EQ(seen.init_param, reinterpret_cast<LPARAM>(&seen));
    EXPECT_EQ(d.FocusedId(), 221);
    // An item's client rect is its template size in dialog units.
    RECT units{90, 35, 90 + 160, 35 + 12};
    ASSERT_TRUE(MapDialogRect(dialog, &units));
    RECT item;
    GetWindowRect(d.Item(223), &item);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    EXPECT_EQ(item.left - origin.x, units.left);
    EXPECT_EQ(item.top - origin.y, units.top);
    EXPECT_EQ(item.right - item.left, units.right - units.left);
    EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
    SetLastError(0);
    EXPECT_EQ(GetDlgItem(dialog, 4242), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);
    // The password is never in the accessible tree.
    SetDlgItemTextW(dialog, 336, L"secret-пароль");
    EXPECT_EQ(platform::ui_host::Describe(dialog).find(L"secret"), std::wstring::npos);
    EXPECT_NE(platform::ui_host::Describe(dialog).find(L"Обзор..."), std::wstring::npos);
}

// The same template from memory makes the same dialog; a procedure that claims every message
// (WM_NCDESTROY too) still leaves no font of the dialog alive.
TEST(DialogManager, TemplateFromMemory) {
    const int objects = ui_host::GdiObjectCount();
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(kComputerDialog), RT_DIALOG);
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
    std::vector<BYTE> copy(bytes, bytes + SizeofResource(nullptr, found));
    Seen seen;
    seen.handler = [](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG) EndDialog(dialog, 77);
        return TRUE;
    };
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(copy.data()),
                                      nullptr, &SeenProcedure, reinterpret_cast<LPARAM>(&seen)),
              77);
    EXPECT_EQ(ui_host::GdiObjectCount(), objects);
}

// WM_INITDIALOG's answer decides the focus: TRUE gives it to the first tab stop (the control in
// wParam) even when the procedure moved it, FALSE leaves it where the procedure put it.
TEST(DialogManager, InitDialogAnswerDecidesTheFocus) {
    struct Case {
        const char* name;
        INT_PTR answer;
        int focus;
    };
    const Case cases[] = {
        {"TRUE", TRUE, 221},
        {"FALSE", FALSE, 397},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        seen.handler = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
            if (message != WM_INITDIALOG) return FALSE;
            SetFocus(GetDlgItem(dialog, 397));
            return c.answer;
        };
        const HWND dialog = OpenComputerDialog(seen);
        ASSERT_NE(dialog, nullptr);
        DialogGuard guard{dialog};
        EXPECT_EQ(seen.init_focus, reinterpret_cast<WPARAM>(GetDlgItem(dialog, 221)));
        EXPECT_EQ(DialogDriver(dialog).FocusedId(), c.focus);
    }
}

// A plain DLGTEMPLATE (no help ids, a font of size and face only) makes the same kind of
// dialog as the extended form, both ways; a cut one is refused by the reader.
TEST(DialogManager, PlainTemplate) {
    platform::testing::PlainTemplate plain(WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT,
                                           L"Простой", 200, 60, 8, L"MS Shell Dlg");
    plain.Item(0x0082, 100, WS_CHILD | WS_VISIBLE | SS_LEFT, 7, 7, 100, 8, L"Имя:")
        .Item(0x0081, 101, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 7, 20, 120, 12, L"")
        .Item(0x0080, IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 140, 40, 50, 14,
              L"ОК");
    Seen seen;
    t_opening = &seen;
    const HWND dialog = CreateDialogIndirectParamW(nullptr, plain.get(), nullptr, &SeenProcedure,
                                                   reinterpret_cast<LPARAM>(&seen));
    t_opening = nullptr;
    ASSERT_NE(dialog, nullptr);
    DialogGuard guard{dialog};
    DialogDriver d(dialog);
    wchar_t title[64];
    GetWindowTextW(dialog, title, 64);
    EXPECT_STREQ(title, L"Простой");
    EXPECT_EQ(d.Text(100), L"Имя:");
    EXPECT_EQ(d.Text(IDOK), L"ОК");
    EXPECT_EQ(d.FocusedId(), 101) << "the first tab stop";
    EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
    EXPECT_NE(SendMessageW(dialog, WM_GETFONT, 0, 0), 0) << "the template's font";
    RECT units{7, 20, 7 + 120, 20 + 12};
    ASSERT_TRUE(MapDialogRect(dialog, &units));
    RECT item;
    GetWindowRect(d.Item(101), &item);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    EXPECT_EQ(item.left - origin.x, units.left);
    EXPECT_EQ(item.top - origin.y, units.top);
    EXPECT_EQ(item.right - item.left, units.right - units.left);

    Seen modal;
    modal.handler = [](HWND hwnd, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG) EndDialog(hwnd, GetDlgItem(hwnd, 101) != nullptr ? 42 : 1);
        return TRUE;
    };
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, plain.get(), nullptr, &SeenProcedure,
                                      reinterpret_cast<LPARAM>(&modal)),
              42);

    platform::DialogTemplate read;
    std::string error;
    ASSERT_TRUE(platform::ReadDialogTemplate(plain.get(), plain.size(), read, error)) << error;
    EXPECT_EQ(read.items.size(), 3u);
    EXPECT_EQ(read.items[2].id, static_cast<DWORD>(IDOK));
    EXPECT_EQ(read.typeface, L"MS Shell Dlg");
    EXPECT_FALSE(platform::ReadDialogTemplate(plain.get(), plain.size() - 4, read, error));
    EXPECT_EQ(read.items.size(), 3u) << "a failed read leaves the target";
}

// Tab and Shift+Tab go round the tab stops (an edit reached so gets its text selected); arrows
// move within a group and check automatic radio buttons.
TEST(DialogManager, TabOrderAndRadioGroupArrows) {
    Seen seen;
    const HWND dialog = OpenComputerDialog(seen);
    ASSERT_NE(dialog, nullptr);
    DialogGuard guard{dialog};
    DialogDriver d(dialog);
    SetDlgItemTextW(dialog, 223, L"server");
    CheckDlgButton(dialog, 221, BST_CHECKED);
    d.Press(VK_DOWN).Pump();
    EXPECT_EQ(d.FocusedId(), 222);
    EXPECT_TRUE(d.Checked(222));
    EXPECT_FALSE(d.Checked(221)) << "an automatic radio button clears its group";
    d.Press(VK_DOWN).Pump();
    EXPECT_EQ(d.FocusedId(), 221) << "arrows wrap inside the group";
    const std::vector<int> order{223, 224, 396, 397, 336, IDOK, IDCANCEL, 221};
    for (int id : order) {
        d.Press(VK_TAB).Pump();
        EXPECT_EQ(d.FocusedId(), id);
    }
    d.Chord(VK_SHIFT, VK_TAB).Pump();
    EXPECT_EQ(d.FocusedId(), IDCANCEL);
    SetFocus(d.Item(224));
    d.Chord(VK_SHIFT, VK_TAB).Pump();
    EXPECT_EQ(d.FocusedId(), 223);
    DWORD start = 1, end = 0;
    SendMessageW(d.Item(223), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 6u);
    // A disabled item is skipped.
    EnableWindow(d.Item(224), FALSE);
    d.Press(VK_TAB).Pump();
    EXPECT_EQ(d.FocusedId(), 396);
}

LONG_PTR ButtonKind(HWND button) { return GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK; }

// Enter clicks the focused push button, else the default one; a push button with the focus
// shows as the default meanwhile; Esc gives IDCANCEL with its button as the sender; a disabled
// default button only beeps.
TEST(DialogManager, EnterEscAndTheDefaultButton) {
    Seen seen;
    const HWND dialog = OpenComputerDialog(seen);
    ASSERT_NE(dialog, nullptr);
    DialogGuard guard{dialog};
    DialogDriver d(dialog);
    SetFocus(d.Item(223));
    d.Press(VK_RETURN).Pump();
    ASSERT_EQ(seen.commands.size(), 1u);
    EXPECT_EQ(seen.commands[0], MAKEWPARAM(IDOK, BN_CLICKED));
    EXPECT_EQ(seen.senders[0], reinterpret_cast<LPARAM>(d.Item(IDOK)));

    d.Press(VK_TAB).Pump();  // to the push button 224
    EXPECT_EQ(ButtonKind(d.Item(224)), BS_DEFPUSHBUTTON);
    EXPECT_EQ(ButtonKind(d.Item(IDOK)), BS_PUSHBUTTON);
    d.Press(VK_RETURN).Pump();
    ASSERT_EQ(seen.commands.size(), 2u);
    EXPECT_EQ(seen.commands[1], MAKEWPARAM(224, BN_CLICKED));
    d.Press(VK_TAB).Pump();  // to the check box: the real default comes back
    EXPECT_EQ(ButtonKind(d.Item(224)), BS_PUSHBUTTON);
    EXPECT_EQ(ButtonKind(d.Item(IDOK)), BS_DEFPUSHBUTTON);

    d.Press(VK_ESCAPE).Pump();
    ASSERT_EQ(seen.commands.size(), 3u);
    EXPECT_EQ(seen.commands[2], MAKEWPARAM(IDCANCEL, BN_CLICKED));
    EXPECT_EQ(seen.senders[2], reinterpret_cast<LPARAM>(d.Item(IDCANCEL)));

    SendMessageW(dialog, DM_SETDEFID, IDCANCEL, 0);
    EXPECT_EQ(ButtonKind(d.Item(IDCANCEL)), BS_DEFPUSHBUTTON);
    EXPECT_EQ(ButtonKind(d.Item(IDOK)), BS_PUSHBUTTON);
    EnableWindow(d.Item(IDCANCEL), FALSE);
    SetFocus(d.Item(397));
    const int beeps = platform::ui::BeepCount();
    d.Press(VK_RETURN).Pump();
    EXPECT_EQ(seen.commands.size(), 3u) << "a disabled default button gives no command";
    EXPECT_EQ(platform::ui::BeepCount(), beeps + 1);

    // WM_CLOSE is a Cancel too, posted; with Cancel disabled only a beep.
    EnableWindow(d.Item(IDCANCEL), TRUE);
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    d.Pump();
    ASSERT_EQ(seen.commands.size(), 4u);
    EXPECT_EQ(seen.commands[3], MAKEWPARAM(IDCANCEL, BN_CLICKED));
}

// Alt with a letter, or a letter where the focus takes no characters, picks the item whose
// text underlines it.
TEST(DialogManager, Mnemonics) {
    Seen seen;
    const HWND dialog = OpenComputerDialog(seen);
    ASSERT_NE(dialog, nullptr);
    DialogGuard guard{dialog};
    DialogDriver d(dialog);
    SetFocus(d.Item(396));
    d.Press(0, L'л').Pump();
    EXPECT_EQ(d.FocusedId(), 221);
    EXPECT_TRUE(d.Checked(221));
    ASSERT_FALSE(seen.commands.empty());
    EXPECT_EQ(seen.commands.back(), MAKEWPARAM(221, BN_CLICKED));
    // In an edit the letter is text.
    SetFocus(d.Item(223));
    d.Press(0, L'л').Pump();
    EXPECT_EQ(d.Text(223), L"л");
    EXPECT_EQ(d.FocusedId(), 223);
}

// A handled message gives DWLP_MSGRESULT; WM_CTLCOLOR* and WM_INITDIALOG give the return value.
TEST(DialogManager, MessageResult) {
    Seen seen;
    const HBRUSH brush = GetSysColorBrush(COLOR_INFOBK);
    seen.handler = [brush](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_APP) {
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1234);
            return TRUE;
        }
        if (message == WM_CTLCOLORSTATIC) return reinterpret_cast<INT_PTR>(brush);
        return message == WM_INITDIALOG;
    };
    const HWND dialog = OpenComputerDialog(seen);
    ASSERT_NE(dialog, nullptr);
    DialogGuard guard{dialog};
    EXPECT_EQ(SendMessageW(dialog, WM_APP, 0, 0), 1234);
    EXPECT_EQ(SendMessageW(dialog, WM_CTLCOLORSTATIC, 0, 0), reinterpret_cast<LRESULT>(brush));
    EXPECT_EQ(SendMessageW(dialog, WM_APP + 1, 0, 0), 0);
}

// F1 sends WM_HELP with the focused item and its help id.
TEST(DialogManager, F1GivesHelp) {
    Seen seen;
    HELPINFO help{};
    seen.handler = [&help](HWND, UINT message, WPARAM, LPARAM lparam) -> INT_PTR {
        if (message == WM_HELP) help = *reinterpret_cast<const HELPINFO*>(lparam);
        return message == WM_INITDIALOG || message == WM_HELP;
    };
    const HWND dialog = OpenComputerDialog(seen);
    ASSERT_NE(dialog, nullptr);
    DialogGuard guard{dialog};
    DialogDriver d(dialog);
    SetFocus(d.Item(397));
    d.Press(VK_F1).Pump();
    EXPECT_EQ(help.iContextType, HELPINFO_WINDOW);
    EXPECT_EQ(help.iCtrlId, 397);
    EXPECT_EQ(help.hItemHandle, d.Item(397));
    EXPECT_EQ(help.dwContextId, 4001u);
}

// Numbers in items: blanks around allowed, signs only when signed, anything else or out of
// range is not a number.
TEST(DialogManager, ItemNumbers) {
    Seen seen;
    const HWND dialog = OpenComputerDialog(seen);
    ASSERT_NE(dialog, nullptr);
    DialogGuard guard{dialog};
    struct Case {
        const wchar_t* text;
        BOOL is_signed;
        BOOL translated;
        UINT value;
    };
    const Case cases[] = {
        {L"12", FALSE, TRUE, 12},
        {L"  42 ", FALSE, TRUE, 42},
        {L"-5", TRUE, TRUE, static_cast<UINT>(-5)},
        {L"-5", FALSE, FALSE, 0},
        {L"4294967295", FALSE, TRUE, 4294967295u},
        {L"4294967296", FALSE, FALSE, 0},
        {L"2147483647", TRUE, TRUE, 2147483647u},
        {L"2147483648", TRUE, FALSE, 0},
        {L"-2147483648", TRUE, TRUE, 0x80000000u},
        {L"12a", FALSE, FALSE, 0},
        {L"", FALSE, FALSE, 0},
        {L"-", TRUE, FALSE, 0},
    };
    for (const Case& c : cases) {
        SetDlgItemTextW(dialog, 223, c.text);
        BOOL translated = -1;
        EXPECT_EQ(GetDlgItemInt(dialog, 223, &translated, c.is_signed), c.value) << c.text;
        EXPECT_EQ(translated, c.translated) << c.text;
    }
    SetDlgItemInt(dialog, 223, static_cast<UINT>(-17), TRUE);
    EXPECT_EQ(DialogDriver(dialog).Text(223), L"-17");
    EXPECT_TRUE(CheckRadioButton(dialog, 221, 222, 222));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 221), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 222), BST_CHECKED);
    EXPECT_EQ(SendDlgItemMessageW(dialog, 222, BM_GETCHECK, 0, 0), BST_CHECKED);
}

// A modal run driven by clicks and keys through the input queue from an idle point: the owner
// is disabled meanwhile, the result is EndDialog's, and the dialog is gone afterwards.
TEST(DialogManager, ModalRunDrivenByInput) {
    platform::testing::Recorder recorder;
    platform::testing::WindowsGuard windows;
    const HWND owner = windows(
        platform::testing::MakeUiWindow(&recorder, RECT{0, 0, 800, 600}, WS_POPUP | WS_VISIBLE));
    Seen seen;
    std::wstring typed;
    bool owner_disabled = false;
    HWND shown = nullptr;
    seen.handler = [&](HWND dialog, UINT message, WPARAM wparam, LPARAM) -> INT_PTR {
        if (message == WM_COMMAND && LOWORD(wparam) == IDOK) {
            typed = DialogDriver(dialog).Text(223);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return message == WM_INITDIALOG;
    };
    int step = 0;
    platform::ui_host::SetIdleHook([&] {
        if (step++ != 0) return;
        shown = FindWindowW(L"#32770", L"Выбор компьютера");
        owner_disabled = !IsWindowEnabled(owner);
        DialogDriver d(shown);
        d.Click(222).Click(223).Type(L"srv01").Press(VK_RETURN);
    });
    const INT_PTR result = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kComputerDialog), owner,
                                           &SeenProcedure, reinterpret_cast<LPARAM>(&seen));
    platform::ui_host::SetIdleHook(nullptr);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(typed, L"srv01");
    EXPECT_TRUE(owner_disabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_NE(shown, nullptr);
    EXPECT_FALSE(IsWindow(shown));
}

}  // namespace
