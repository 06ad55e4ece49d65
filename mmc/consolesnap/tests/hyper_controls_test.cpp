// The link controls: the check box's markup, state messages, keyboard and mouse toggling, the
// link when disabled, a wrapped link drawn in two pieces, and the rich edit's link test.
#include "hyper/hyper_controls.h"

#include "snapcore_test_support.h"

#include "ui_host/display_list.h"

#include "controls/rich_edit.h"
#include "testing/ui/input_driver.h"
#include "user/cursor.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message.h"
#include "user/paint.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Orvex::CHyperCheckBox;
using Orvex::CHyperRichEdit;
using snapcore_test::Pump;

// Template 902 with its two link check boxes and the rich edit; records what they post.
class LinkDialog : public CDialogImplBase {
public:
    // alwaysActive reaches only `box`; `bare` is built with false for both arguments. Passing true
    // gives the dialog that DisabledWithTheLinkAlwaysActive needs.
    LinkDialog(bool alwaysActive = false) : box(true, alwaysActive), bare(false, false) {}

    // Both link messages share OnLink, which is why `links` stores the message beside its
    // parameter. BN_CLICKED is routed for 506 alone, so `clicks` says nothing about the second
    // box.
    BEGIN_MSG_MAP(LinkDialog)
    MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(Orvex::WM_HYPER_CHECK_LINK, OnLink)
    MESSAGE_HANDLER(Orvex::WM_HYPER_EDIT_LINK, OnLink)
    COMMAND_HANDLER(506, BN_CLICKED, OnClicked)
    END_MSG_MAP()

    bool Open() {
        // The controls exist only once the dialog window does, so a failed CreateOf returns before
        // GetDlgItem is asked for them. The tests assert on the result, because the wrappers hold
        // no window until Open succeeds.
        if (CreateOf(902, nullptr, 0) == nullptr) return false;
        box.SubclassWindow(GetDlgItem(506));
        bare.SubclassWindow(GetDlgItem(507));
        edit.SubclassWindow(GetDlgItem(510));
        return true;
    }
    // The body runs before the members are destroyed, so the subclassed windows go away while box,
    // bare and edit still exist to receive their last messages.
    ~LinkDialog() override {
        if (m_hWnd != nullptr) DestroyWindow();
    }

    CHyperCheckBox box;
    CHyperCheckBox bare;
    CHyperRichEdit edit;
    // Message and link id in order of arrival, for both the check boxes and the rich edit.
    std::vector<std::pair<UINT, WPARAM>> links;
    // Counts BN_CLICKED notifications from 506, including those that Toggle then ignores.
    int clicks = 0;

private:
    // For WM_DRAWITEM the WPARAM is the control id, and that picks the wrapper that paints. Other
    // ids clear `handled`, so default processing goes on.
    LRESULT OnDrawItem(UINT, WPARAM id, LPARAM lparam, BOOL& handled) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        if (id == 506) return box.DrawItem(item);
        if (id == 507) return bare.DrawItem(item);
        handled = FALSE;
        return 0;
    }
    LRESULT OnLink(UINT message, WPARAM wparam, LPARAM, BOOL&) {
        links.push_back({message, wparam});
        return 0;
    }
    // The ticking runs through the parent: the button notifies the dialog, and the dialog asks the
    // box to toggle. Toggle itself decides whether the click counts, so the counter is raised
    // first and independently of the state.
    LRESULT OnClicked(WORD, WORD, HWND, BOOL&) {
        ++clicks;
        box.Toggle();
        return 0;
    }
};

// The zeroed buffer makes a failed or empty read come back as an empty string; text beyond 255
// characters is cut.
std::wstring WindowTextOf(HWND hwnd) {
    wchar_t text[256] = {};
    GetWindowTextW(hwnd, text, 256);
    return text;
}

// `first` and `last` are zero-based positions in the caption, not in the markup, and both ends
// belong to the link. Text without a complete link expects 0 for the id and both positions.
struct MarkupCase {
    const wchar_t* text;
    const wchar_t* caption;
    int id;
    int first;
    int last;
};

// The markup gives the caption, the id and the inclusive range; incomplete markup is kept.
TEST(HyperCheckBox, SetText) {
    // In the first case the plain words before the link take 10 characters and the link itself 15,
    // so it spans 10 to 24. In the last one the link opens the caption with 9 characters, giving 0
    // to 8.
    const MarkupCase cases[] = {
        {L"Применять <h=1>доверенную зону</h>", L"Применять доверенную зону", 1, 10, 24},
        {L"Применять <h=1>доверенную зону", L"Применять <h=1>доверенную зону", 0, 0, 0},
        {L"Без ссылки", L"Без ссылки", 0, 0, 0},
        {L"a <h=3>b</h> c", L"a b c", 3, 2, 2},
        {L"<h=12>два слова</h> и всё", L"два слова и всё", 12, 0, 8},
    };
    LinkDialog dialog;
    ASSERT_TRUE(dialog.Open());
    for (const MarkupCase& c : cases) {
        // One box serves all cases, so SetText must also clear what the previous text left: the
        // second case expects zeros right after an id of 1 and a range of 10 to 24.
        dialog.box.SetText(c.text);
        EXPECT_EQ(dialog.box.caption(), c.caption);
        EXPECT_EQ(dialog.box.linkId(), c.id);
        EXPECT_EQ(dialog.box.linkFirst(), c.first);
        EXPECT_EQ(dialog.box.linkLast(), c.last);
        // The window text carries the state as a leading digit, here 0 for unticked, so it differs
        // from caption() by that one character.
        EXPECT_EQ(WindowTextOf(dialog.box.m_hWnd), std::wstring(L"0") + c.caption);
    }
    // The low four style bits hold the button type, and 0xB is BS_OWNERDRAW. With another type the
    // parent would get no WM_DRAWITEM and the link would not be painted by the control.
    EXPECT_EQ(dialog.box.GetStyle() & 0xF, 0xBu) << "owner-drawn";
}

// WM_APP+52 sets the state from any non-zero value and WM_APP+51 answers it.
TEST(HyperCheckBox, StateMessages) {
    LinkDialog dialog;
    ASSERT_TRUE(dialog.Open());
    dialog.box.SetText(L"Флажок");
    // 5 must be stored as 1: the query answers 1 and the digit in the window text is 1 as well,
    // not the value passed in.
    EXPECT_EQ(SendMessageW(dialog.box.m_hWnd, Orvex::WM_HYPER_CHECK_SET, 5, 0), 0);
    EXPECT_EQ(SendMessageW(dialog.box.m_hWnd, Orvex::WM_HYPER_CHECK_GET, 0, 0), 1);
    EXPECT_EQ(WindowTextOf(dialog.box.m_hWnd), L"1Флажок");
    SendMessageW(dialog.box.m_hWnd, Orvex::WM_HYPER_CHECK_SET, 0, 0);
    EXPECT_EQ(SendMessageW(dialog.box.m_hWnd, Orvex::WM_HYPER_CHECK_GET, 0, 0), 0);
}

// Space ticks the box wherever the pointer is; a mouse click counts only inside the control.
TEST(HyperCheckBox, KeyboardAndMouseToggle) {
    LinkDialog dialog;
    ASSERT_TRUE(dialog.Open());
    dialog.box.SetText(L"Применять <h=1>доверенную зону</h>");
    RECT rect{};
    GetWindowRect(dialog.box.m_hWnd, &rect);
    platform::testing::ui::InputDriver input;
    // The pointer is put 200 pixels beyond the lower right corner first, so the toggle that
    // follows can only come from the key.
    input.Move(POINT{rect.right + 200, rect.bottom + 200});
    Pump();
    SetFocus(dialog.box.m_hWnd);
    input.Press(VK_SPACE, L' ');
    Pump();
    EXPECT_EQ(dialog.clicks, 1);
    EXPECT_TRUE(dialog.box.IsChecked()) << "Space ticks the box with the pointer elsewhere";
    // A click reported while the pointer is outside (the button went up elsewhere) is ignored.
    SendMessageW(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(506, BN_CLICKED),
                 reinterpret_cast<LPARAM>(dialog.box.m_hWnd));
    EXPECT_TRUE(dialog.box.IsChecked());
    // A click on the box itself toggles.
    input.Click(POINT{rect.left + 3, rect.top + 4});
    Pump();
    // Space left the box ticked, so one accepted click unticks it. Had the click reported from
    // outside counted too, the two would have cancelled out and the box would still be ticked.
    EXPECT_FALSE(dialog.box.IsChecked());
    EXPECT_TRUE(dialog.links.empty());
    // The box is unticked at this point, so a toggle let through while it is disabled would show
    // up as a ticked state.
    dialog.box.Enable(false);
    SetFocus(dialog.box.m_hWnd);
    input.Press(VK_SPACE, L' ');
    Pump();
    EXPECT_FALSE(dialog.box.IsChecked()) << "a disabled box keeps its state";
}

// A disabled box whose link stays active: the link still posts its id, the rest does nothing;
// the caption is drawn embossed with the link in blue over it.
TEST(HyperCheckBox, DisabledWithTheLinkAlwaysActive) {
    LinkDialog dialog(true);
    ASSERT_TRUE(dialog.Open());
    dialog.box.SetText(L"Применять <h=1>доверенную зону</h>");
    dialog.box.Enable(false);
    UpdateWindow(dialog.box.m_hWnd);
    RECT rect{};
    GetWindowRect(dialog.box.m_hWnd, &rect);
    POINT onLink{};
    bool found = false;
    // The link's place depends on the font, so the control itself is asked, pixel by pixel along
    // the middle row, until the first hit. The scan runs in screen coordinates and converts each
    // point for IsOnLink.
    for (int x = rect.left; x < rect.right && !found; ++x) {
        POINT client{x, (rect.top + rect.bottom) / 2};
        ScreenToClient(dialog.box.m_hWnd, &client);
        if (dialog.box.IsOnLink(client)) {
            onLink = POINT{x, (rect.top + rect.bottom) / 2};
            found = true;
        }
    }
    ASSERT_TRUE(found) << "the link lies somewhere on the caption";
    // Sent straight to the window, so the result does not depend on how the system routes mouse
    // input to a disabled control. The lambda converts the point in place because the message
    // carries client coordinates.
    SendMessageW(dialog.box.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, [&] {
        POINT client = onLink;
        ScreenToClient(dialog.box.m_hWnd, &client);
        return MAKELPARAM(client.x, client.y);
    }());
    Pump();
    ASSERT_EQ(dialog.links.size(), 1u);
    EXPECT_EQ(dialog.links[0], (std::pair<UINT, WPARAM>{Orvex::WM_HYPER_CHECK_LINK, 1}));
    // A second press near the corner, off the link. The count below must stay at one, which shows
    // that the rest of the disabled box does not react.
    SendMessageW(dialog.box.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
    Pump();
    EXPECT_EQ(dialog.links.size(), 1u);
    EXPECT_EQ(dialog.clicks, 0);
    EXPECT_FALSE(dialog.box.IsChecked());

    // Invalidating and then updating forces a paint before the call returns, so the operations
    // read next describe the disabled look.
    InvalidateRect(dialog.box.m_hWnd, nullptr, FALSE);
    UpdateWindow(dialog.box.m_hWnd);
    bool blue = false;
    for (const auto& op : ui_host::WindowOps(dialog.box.m_hWnd)) {
        // The link must come out as a text operation of its own, holding exactly the link words,
        // blue and underlined. The embossed caption beneath it does not match this condition.
        if (op.kind == ui_host::OpKind::kText && op.text == L"доверенную зону" &&
            op.text_color == RGB(0, 0, 255) && op.font.underline) {
            blue = true;
        }
    }
    EXPECT_TRUE(blue) << ui_host::DumpOps(ui_host::WindowOps(dialog.box.m_hWnd));
}

// A single-character link is no link: not drawn as one and not clickable.
TEST(HyperCheckBox, OneCharacterLinkIsNone) {
    LinkDialog dialog;
    ASSERT_TRUE(dialog.Open());
    // SetText still reports id 3 and the range 2 to 2 for this markup. Drawing and hit testing are
    // what treat a range of equal ends as no link.
    dialog.box.SetText(L"a <h=3>b</h> c");
    InvalidateRect(dialog.box.m_hWnd, nullptr, FALSE);
    UpdateWindow(dialog.box.m_hWnd);
    for (const auto& op : ui_host::WindowOps(dialog.box.m_hWnd)) {
        EXPECT_FALSE(op.kind == ui_host::OpKind::kText && op.text_color == RGB(0, 0, 255));
    }
    RECT client{};
    GetClientRect(dialog.box.m_hWnd, &client);
    for (int x = 0; x < client.right; ++x) {
        EXPECT_FALSE(dialog.box.IsOnLink(POINT{x, 6}));
    }
}

// A link that wraps is drawn as two pieces, one per line, and the hand shows over both.
TEST(HyperCheckBox, WrappedLinkIsDrawnInTwoPieces) {
    LinkDialog dialog;
    ASSERT_TRUE(dialog.Open());
    // The two pieces expected below depend on this caption not fitting on one line of control 507.
    // A change of wording, font or template width can alter that count.
    dialog.bare.SetText(L"См. <h=2>доверенную зону</h>");
    InvalidateRect(dialog.bare.m_hWnd, nullptr, FALSE);
    UpdateWindow(dialog.bare.m_hWnd);
    // `pieces` keeps pointers into this list, so it is held in a local and walked by reference;
    // pointers into a temporary or a loop copy would dangle.
    const ui_host::OpList ops = ui_host::WindowOps(dialog.bare.m_hWnd);
    std::vector<const ui_host::DisplayOp*> pieces;
    for (const auto& op : ops) {
        if (op.kind == ui_host::OpKind::kText && op.text_color == RGB(0, 0, 255)) {
            pieces.push_back(&op);
        }
    }
    ASSERT_EQ(pieces.size(), 2u) << ui_host::DumpOps(ops);
    EXPECT_GT(pieces[1]->baseline, pieces[0]->baseline) << "the second piece is on the next line";
    const std::string dump = ui_host::DumpOps(ops);
    EXPECT_EQ(dump, snapcore_test::Golden("wrapped_link.ops", dump)) << dump;
    for (const auto* piece : pieces) {
        // One pixel right of the first glyph's start and two above the baseline lands within the
        // letters of the piece.
        const POINT inside{piece->glyph_x.front() + 1, piece->baseline - 2};
        EXPECT_TRUE(dialog.bare.IsOnLink(inside));
        POINT screen = inside;
        ClientToScreen(dialog.bare.m_hWnd, &screen);
        // WM_SETCURSOR carries no position, so the real pointer has to be over the piece for the
        // control to find it.
        SetCursorPos(screen.x, screen.y);
        // Cleared on every pass, so a hand left over from the first piece cannot satisfy the check
        // for the second.
        SetCursor(nullptr);
        SendMessageW(dialog.bare.m_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(dialog.bare.m_hWnd),
                     HTCLIENT);
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    }
}

// The rich edit formats its links and finds the link under a point by the character there.
TEST(HyperRichEdit, LinkTest) {
    LinkDialog dialog;
    ASSERT_TRUE(dialog.Open());
    const HWND edit = dialog.edit.m_hWnd;
    SetWindowTextW(edit, L"Версия : 10.1");
    // The version starts after "Версия : ", which is 9 characters, so its four characters are 9 to
    // 12. The second link covers character 0 alone, to show that equal ends make no link here
    // either.
    dialog.edit.SetLink(1, 9, 12);
    dialog.edit.SetLink(2, 0, 0);
    dialog.edit.ApplyLinkFormatOnFace();
    POINTL at{};
    // The rich edit fills the POINTL passed in WPARAM with the corner of the character whose index
    // is in LPARAM. The small offsets added afterwards move the point inside that character.
    SendMessageW(edit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), 10);
    const POINT onLink{at.x + 1, at.y + 2};
    EXPECT_EQ(dialog.edit.LinkAt(onLink), 1);
    SendMessageW(edit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), 0);
    EXPECT_EQ(dialog.edit.LinkAt(POINT{at.x + 1, at.y + 2}), -1) << "one character is no link";
    SendMessageW(edit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), 3);
    EXPECT_EQ(dialog.edit.LinkAt(POINT{at.x + 1, at.y + 2}), -1);
    // The rich edit reports its link when the button goes up, while the check box above does so on
    // the press.
    SendMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(onLink.x, onLink.y));
    Pump();
    ASSERT_EQ(dialog.links.size(), 1u);
    EXPECT_EQ(dialog.links[0], (std::pair<UINT, WPARAM>{Orvex::WM_HYPER_EDIT_LINK, 1}));
    CHARRANGE selection{};
    SendMessageW(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    EXPECT_EQ(selection.cpMin, 0);
    EXPECT_EQ(selection.cpMax, 0) << "the selection is cleared after formatting";
}

}  // namespace
