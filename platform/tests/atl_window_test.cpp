// Window and dialog objects: per-object procedures, message maps with chaining, alternate maps
// and reflection, the control wrappers, the message loop and data exchange.
#include "ui_test_support.h"

#include "atl/window.h"
#include "ui_host/modal_loop.h"
#include "wtl/controls.h"
#include "wtl/ddx.h"
#include "wtl/message_loop.h"

#include "testing/ui/dialog_driver.h"
#include "user/system_metrics.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::testing::ui::DialogDriver;

// A base whose map answers WM_APP; the derived window chains to it after its own entries.
class CounterBase {
public:
    int base_calls = 0;
    // CounterBase has no window of its own. The map only gives it a ProcessWindowMessage, which
    // CHAIN_MSG_MAP in the derived window calls.
    BEGIN_MSG_MAP(CounterBase)
    MESSAGE_HANDLER(WM_APP, OnApp)
    END_MSG_MAP()
    LRESULT OnApp(UINT, WPARAM wparam, LPARAM, BOOL&) {
        ++base_calls;
        return static_cast<LRESULT>(wparam * 2);
    }
};

class CCounterWindow : public CWindowImpl<CCounterWindow>, public CounterBase {
public:
    DECLARE_WND_CLASS(L"CounterWindow")
    std::vector<WORD> commands;
    int destroyed = 0;
    // Entries are tried from the top, so CounterBase sees only what the window's own entries
    // leave. Everything after ALT_MSG_MAP(1) belongs to map 1, while the window's messages go to
    // map 0; an entry meant for the window itself must stand above that line.
    BEGIN_MSG_MAP(CCounterWindow)
    MESSAGE_HANDLER(WM_APP + 1, OnOwn)
    COMMAND_CODE_HANDLER(BN_CLICKED, OnClicked)
    CHAIN_MSG_MAP(CounterBase)
    ALT_MSG_MAP(1)
    MESSAGE_HANDLER(WM_APP + 2, OnOwn)
    END_MSG_MAP()
    LRESULT OnOwn(UINT, WPARAM, LPARAM, BOOL& handled) {
        // The macro sets handled to TRUE before the call. Setting it to FALSE makes the search go
        // on, through CounterBase to the default procedure, and the 7 returned here is dropped.
        handled = own_handles;
        return 7;
    }
    LRESULT OnClicked(WORD, WORD id, HWND, BOOL&) {
        commands.push_back(id);
        return 0;
    }
    // Runs after the window's last message, so the count shows that the object was told of the end
    // exactly once.
    void OnFinalMessage(HWND) override { ++destroyed; }
    bool own_handles = true;
};

// Each object gets its own procedure: two windows of one class reach their own objects, maps
// chain, a handler that declines falls through to DefWindowProc, and the object learns of the
// window's end.
TEST(AtlWindow, ObjectsGetTheirOwnProcedures) {
    CCounterWindow first, second;
    ASSERT_NE(first.Create(nullptr, RECT{0, 0, 100, 100}, L"one", WS_POPUP), nullptr);
    ASSERT_NE(second.Create(nullptr, RECT{0, 0, 100, 100}, L"two", WS_POPUP), nullptr);
    EXPECT_NE(first.GetWindowLongPtr(GWLP_WNDPROC), second.GetWindowLongPtr(GWLP_WNDPROC));
    // WM_APP is not among the window's own entries, so it chains to CounterBase::OnApp, which
    // returns 21 * 2 = 42 and counts in this object only.
    EXPECT_EQ(first.SendMessage(WM_APP, 21), 42);
    EXPECT_EQ(first.base_calls, 1);
    EXPECT_EQ(second.base_calls, 0);
    EXPECT_EQ(second.SendMessage(WM_APP + 1), 7);
    second.own_handles = false;
    EXPECT_EQ(second.SendMessage(WM_APP + 1), 0) << "declined: the default procedure's 0";
    EXPECT_EQ(second.SendMessage(WM_APP + 2), 0) << "the alternate map is not the default one";
    EXPECT_EQ(first.GetWindowText(), L"one");
    // Kept aside because destroying the window clears m_hWnd, and IsWindow needs the old value.
    const HWND hwnd = first.m_hWnd;
    EXPECT_TRUE(first.DestroyWindow());
    EXPECT_EQ(first.destroyed, 1);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(first.m_hWnd, nullptr);
    // The window's procedure leads to this object, so the window must end before the object goes
    // out of scope.
    second.DestroyWindow();
}

// A subclassed control keeps its own behaviour for what the object does not handle, and
// reflected notifications reach it as OCM_ messages.
class CReflectingParent : public CWindowImpl<CReflectingParent> {
public:
    // A button reports a click to its parent as WM_COMMAND. This map sends such notifications back
    // to the control they came from, which is how CClickCounter gets to see its own clicks.
    BEGIN_MSG_MAP(CReflectingParent)
    REFLECT_NOTIFICATIONS()
    END_MSG_MAP()
};

// Deriving through CButton adds the button's methods to the window object. Reflected messages
// other than OCM_COMMAND go to the default reflection handler instead of being taken for ordinary
// messages of the control.
class CClickCounter : public CWindowImpl<CClickCounter, CButton> {
public:
    int reflected = 0;
    BEGIN_MSG_MAP(CClickCounter)
    MESSAGE_HANDLER(OCM_COMMAND, OnReflected)
    DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()
    LRESULT OnReflected(UINT, WPARAM wparam, LPARAM, BOOL&) {
        // The high word carries the notification code, so other notifications of the button, such
        // as focus changes, are not counted.
        if (HIWORD(wparam) == BN_CLICKED) ++reflected;
        return 0;
    }
};

TEST(AtlWindow, SubclassAndReflection) {
    CReflectingParent parent;
    ASSERT_NE(parent.Create(nullptr, RECT{0, 0, 200, 100}, L"", WS_POPUP), nullptr);
    // For a child window the menu argument holds the control id, here 5.
    const HWND button =
        CreateWindowExW(0, WC_BUTTONW, L"Флаг", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 0, 80,
                        20, parent, reinterpret_cast<HMENU>(5), nullptr, nullptr);
    CClickCounter counter;
    ASSERT_TRUE(counter.SubclassWindow(button));
    // A plain wrapper only carries the handle and does not own the window, so it can stand beside
    // counter on the same button. Click sends its message and returns once it is handled, so the
    // results can be checked at once.
    CButton wrapper(button);
    wrapper.Click();
    EXPECT_EQ(counter.reflected, 1);
    EXPECT_EQ(wrapper.GetCheck(), BST_CHECKED) << "the button's own procedure still runs";
    // Puts the button's former procedure back. The parent still reflects the next click, but it no
    // longer reaches counter, so the count stays at 1.
    EXPECT_EQ(counter.UnsubclassWindow(), button);
    wrapper.Click();
    EXPECT_EQ(counter.reflected, 1);
    parent.DestroyWindow();
}

constexpr int kComputerDialog = 205;

// A dialog object over the resource dialog, with data exchange: a bad number beeps, takes the
// focus and stops the exchange before the items after it.
class CComputerDlg : public CDialogImpl<CComputerDlg>, public CWinDataExchange<CComputerDlg> {
public:
    // CDialogImpl reads IDD to choose the dialog template for both Create and DoModal.
    enum { IDD = kComputerDialog };
    std::wstring computer = L"srv";
    UINT port = 0;
    int mode = 1;
    bool connect_as = true;
    std::wstring user = L"начало";
    // Starts as neither TRUE nor FALSE, so a check of either value also proves that OnOk has run.
    BOOL saved = -1;

    BEGIN_MSG_MAP(CComputerDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOk)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    BEGIN_DDX_MAP(CComputerDlg)
    DDX_RADIO(221, mode)
    DDX_TEXT(223, computer)
    DDX_UINT(336, port)
    DDX_CHECK(396, connect_as)
    DDX_TEXT(397, user)
    END_DDX_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
        // FALSE copies the members into the controls, TRUE the controls into the members. Both
        // follow the order of the DDX map, which decides what a stopped exchange has already
        // stored.
        DoDataExchange(FALSE);
        return TRUE;
    }
    LRESULT OnOk(WORD, WORD, HWND, BOOL&) {
        // On a failed exchange the dialog stays open, so the user can correct the number and press
        // OK again.
        saved = DoDataExchange(TRUE);
        if (saved) EndDialog(IDOK);
        return 0;
    }
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&) {
        EndDialog(IDCANCEL);
        return 0;
    }
};

TEST(AtlDialog, DataExchangeStopsAtTheFirstBadNumber) {
    CComputerDlg dlg;
    ASSERT_NE(dlg.Create(nullptr), nullptr);
    DialogDriver d(dlg);
    EXPECT_TRUE(d.Checked(222)) << "mode 1 is the second radio button";
    EXPECT_EQ(d.Text(223), L"srv");
    EXPECT_EQ(d.Text(336), L"0");
    EXPECT_TRUE(d.Checked(396));
    // Changes every exchanged control, with the bad number in the middle. In map order 221 and 223
    // are stored, 336 fails on "80x", and 396 and 397 are not reached.
    SetDlgItemTextW(dlg, 223, L"srv03");
    SetDlgItemTextW(dlg, 336, L"80x");
    SetDlgItemTextW(dlg, 397, L"admin");
    CheckRadioButton(dlg, 221, 222, 221);
    CheckDlgButton(dlg, 396, BST_UNCHECKED);
    // The counter runs on across tests, so only its difference means something.
    const int beeps = platform::ui::BeepCount();
    // Puts the focus on another control first; finding it on 336 afterwards is then the work of
    // the failed exchange.
    SetFocus(dlg.GetDlgItem(223));
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(dlg.saved, FALSE);
    EXPECT_EQ(platform::ui::BeepCount(), beeps + 1);
    EXPECT_EQ(d.FocusedId(), 336);
    EXPECT_EQ(dlg.mode, 0);
    EXPECT_EQ(dlg.computer, L"srv03") << "items before the bad one are exchanged";
    EXPECT_TRUE(dlg.connect_as) << "items after it are not";
    EXPECT_EQ(dlg.user, L"начало");
    // Only the number is corrected. The other controls still show what was entered, so this OK
    // also stores the cleared box and "admin".
    SetDlgItemTextW(dlg, 336, L"8080");
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(dlg.saved, TRUE);
    EXPECT_EQ(dlg.port, 8080u);
    EXPECT_FALSE(dlg.connect_as);
    EXPECT_EQ(dlg.user, L"admin");
    dlg.DestroyWindow();
}

// DoModal through the object's own dialog procedure.
TEST(AtlDialog, DoModal) {
    CComputerDlg dlg;
    int idle = 0;
    // DoModal returns only when the dialog ends, so the key press has to come from inside its
    // loop. The hook acts on its first call only. It holds a reference to the local idle and must
    // be taken out before the test returns.
    platform::ui_host::SetIdleHook([&] {
        // #32770 is the system's class for dialogs. Escape arrives as IDCANCEL, OnCancel ends the
        // dialog with it, and DoModal returns that value.
        if (idle++ == 0) DialogDriver(FindWindowW(L"#32770", L"Выбор компьютера")).Press(VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(nullptr), IDCANCEL);
    platform::ui_host::SetIdleHook(nullptr);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

// The control wrappers send the control's messages.
TEST(WtlControls, Wrappers) {
    // Declared before the guard and so destroyed after it: the parent window is created with this
    // recorder's address.
    platform::testing::Recorder recorder;
    platform::testing::WindowsGuard windows;
    const HWND parent = windows(platform::testing::MakeUiWindow(&recorder, RECT{0, 0, 300, 300}));
    CComboBox combo(windows(CreateWindowExW(0, WC_COMBOBOXW, L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0,
                                            100, 20, parent, nullptr, nullptr, nullptr)));
    // Without CBS_SORT the strings keep the order in which they were added. Sorted, "два" would
    // come before "один" and get index 0.
    EXPECT_EQ(combo.AddString(L"один"), 0);
    EXPECT_EQ(combo.AddString(L"два"), 1);
    combo.SetItemData(1, 42);
    EXPECT_EQ(combo.GetItemData(1), 42u);
    EXPECT_EQ(combo.SetCurSel(1), 1);
    EXPECT_EQ(combo.GetText(1), L"два");
    // A drop-down list has no edit field, so its window text is the selected string.
    EXPECT_EQ(combo.GetWindowText(), L"два");
    CListBox list(windows(CreateWindowExW(0, WC_LISTBOXW, L"", WS_CHILD, 0, 0, 100, 100, parent,
                                          nullptr, nullptr, nullptr)));
    list.AddString(L"x");
    EXPECT_EQ(list.GetCount(), 1);
    // Starting at -1 searches from the first item. The match is of the whole string but ignores
    // case, so "X" finds "x" at index 0.
    EXPECT_EQ(list.FindStringExact(-1, L"X"), 0);
    CEdit edit(windows(CreateWindowExW(0, WC_EDITW, L"abc", WS_CHILD, 0, 0, 100, 20, parent,
                                       nullptr, nullptr, nullptr)));
    // The end of a selection is exclusive: 1 to 2 covers only the "b", and replacing it turns
    // "abc" into "aZc".
    edit.SetSel(1, 2);
    edit.ReplaceSel(L"Z");
    EXPECT_EQ(edit.GetWindowText(), L"aZc");
    edit.SetLimitText(10);
    EXPECT_EQ(edit.GetLimitText(), 10u);
    CButton check(windows(CreateWindowExW(0, WC_BUTTONW, L"", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 10,
                                          10, parent, nullptr, nullptr, nullptr)));
    check.SetCheck(BST_CHECKED);
    EXPECT_EQ(check.GetCheck(), BST_CHECKED);
}

// The message loop: filters see messages newest first and may eat them; WM_QUIT ends it.
TEST(WtlMessageLoop, FiltersAndQuit) {
    // Notes each message it is asked about and eats just the one equal to eat. With 0 it lets
    // WM_APP through.
    struct Filter : CMessageFilter {
        Filter(std::vector<UINT>* s, UINT e) : seen(s), eat(e) {}
        std::vector<UINT>* seen;
        UINT eat;
        BOOL PreTranslateMessage(MSG* msg) override {
            seen->push_back(msg->message);
            return msg->message == eat;
        }
    };
    std::vector<UINT> seen;
    Filter outer(&seen, WM_APP);
    Filter inner(&seen, 0);
    CMessageLoop loop;
    loop.AddMessageFilter(&outer);
    // Added last and so asked first: inner records WM_APP and passes it on, then outer records it
    // and eats it. That makes two entries. WM_QUIT ends the loop without being shown to the
    // filters.
    loop.AddMessageFilter(&inner);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue, as on Windows
    PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
    // The posted WM_APP is taken before the quit message, and 3 comes back as the result of Run.
    PostQuitMessage(3);
    EXPECT_EQ(loop.Run(), 3);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_APP, WM_APP}));
    EXPECT_FALSE(loop.RemoveMessageFilter(nullptr));
}

// No window takes the desktop's handle: a window centred on the desktop is centred on the
// screen, however many windows were made before it.
TEST(AtlWindow, CenterOnTheDesktopCentresOnTheScreen) {
    platform::testing::WindowsGuard guard;
    std::vector<HWND> made;
    for (int i = 0; i < 16; ++i) {
        made.push_back(guard(platform::testing::MakeUiWindow(nullptr, {0, 0, 50, 40})));
        EXPECT_NE(made.back(), GetDesktopWindow()) << "window " << i;
    }
    // 200 wide and 100 high, placed off centre. On a screen of 1920 by 1080 it must end up at left
    // (1920 - 200) / 2 = 860 and top (1080 - 100) / 2 = 490.
    CWindow popup(guard(platform::testing::MakeUiWindow(nullptr, {5, 5, 205, 105})));
    ASSERT_TRUE(popup.CenterWindow(GetDesktopWindow()));
    RECT rect{};
    ASSERT_TRUE(popup.GetWindowRect(&rect));
    EXPECT_EQ(rect.left, (GetSystemMetrics(SM_CXSCREEN) - 200) / 2);
    EXPECT_EQ(rect.top, (GetSystemMetrics(SM_CYSCREEN) - 100) / 2);
}

}  // namespace
