// The links of the state pages through real messages and injected clicks: the action links'
// labels, sizes and commands by task state (with and without pausing), the focus leaving a
// link whose label goes, the collection's ids, shared fonts and clicks, the address links
// opening through the shell, and the links' look.
#include "action_links.h"

#include "atl/window.h"
#include "ui_host/display_list.h"
#include "ui_host/questions.h"

#include "testing/ui/input_driver.h"
#include "user/cursor.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Orvex::TreePane::CLinksCollection;
using Orvex::TreePane::CTaskActionLinks;
using Orvex::TreePane::kLinkColor;

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class Page : public CDialogImplBase, public CTaskActionLinks<Page>, public CLinksCollection<Page> {
public:
    explicit Page(bool pause)
        : CTaskActionLinks<Page>(358, 359, kLinkColor, pause), CLinksCollection<Page>(kLinkColor) {}

    BEGIN_MSG_MAP(Page)
    CHAIN_MSG_MAP(CTaskActionLinks<Page>)
    CHAIN_MSG_MAP(CLinksCollection<Page>)
    END_MSG_MAP()

    void StartTask() { calls.push_back(L"start"); }
    void StopTask() { calls.push_back(L"stop"); }
    void SuspendTask() { calls.push_back(L"suspend"); }
    void ResumeTask() { calls.push_back(L"resume"); }
    void OnLinkClicked(int id) { calls.push_back(L"link " + std::to_wstring(id)); }

    std::vector<std::wstring> calls;
};

RECT ScreenRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

RECT ChildRect(HWND parent, HWND window) {
    RECT rect = ScreenRect(window);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Clicks the middle of the link's label.
void ClickLabel(CHyperLink& link) {
    const RECT rect = ScreenRect(link.m_hWnd);
    const int x = rect.left + (link.m_rcLink.right > 1 ? link.m_rcLink.right / 2 : 0);
    platform::testing::ui::InputDriver().Click(POINT{x, rect.top + 3});
    Pump();
}

class ActionLinksTest : public ::testing::Test {
protected:
    void SetUp() override { gdiBefore_ = ui_host::GdiObjectCount(); }
    void TearDown() override {
        EXPECT_EQ(ui_host::GdiObjectCount(), gdiBefore_) << "the links free what they made";
    }
    static HWND Open(Page& page) {
        return page.CreateIn(GetModuleHandleW(nullptr), 9120, nullptr, 0);
    }
    int gdiBefore_ = 0;
};

// Labels, sizes and the command of each link by state, with and without pausing.
TEST_F(ActionLinksTest, StateTable) {
    struct Case {
        int state;
        bool pause;
        const wchar_t* first;
        const wchar_t* second;
        const wchar_t* firstCall;   // null: nothing
        const wchar_t* secondCall;  // null: nothing
    };
    const Case cases[] = {
        {0, true, L"Запустить", L"", L"start", nullptr},
        {5, true, L"Запустить", L"", L"start", nullptr},
        {11, false, L"Запустить", L"", L"start", nullptr},
        {12, true, L"Запустить", L"", L"start", nullptr},
        {3, true, L"Остановить", L"Приостановить", L"stop", L"suspend"},
        {3, false, L"Остановить", L"", L"stop", nullptr},
        {7, true, L"Остановить", L"Возобновить", L"stop", L"resume"},
        {7, false, L"Остановить", L"Возобновить", L"stop", L"resume"},
        {-1, true, L"", L"", nullptr, nullptr},
        {1, true, L"", L"", nullptr, nullptr},
        {2, true, L"", L"", nullptr, nullptr},
        {4, true, L"", L"", nullptr, nullptr},
        {6, true, L"", L"", nullptr, nullptr},
        {8, true, L"", L"", nullptr, nullptr},
        {9, true, L"", L"", nullptr, nullptr},
        {10, true, L"", L"", nullptr, nullptr},
        {13, true, L"", L"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + (c.pause ? " pause" : " no pause"));
        Page page(c.pause);
        ASSERT_NE(Open(page), nullptr);
        page.SetState(c.state);
        CHyperLink& first = page.firstLink();
        CHyperLink& second = page.secondLink();
        ASSERT_NE(first.m_hWnd, nullptr);
        EXPECT_EQ(first.GetLabel(), c.first);
        EXPECT_EQ(second.GetLabel(), c.second);
        EXPECT_EQ(CWindow(first.m_hWnd).GetWindowText(), c.first) << "the window text follows";
        const RECT a = ChildRect(page.m_hWnd, first.m_hWnd);
        const RECT b = ChildRect(page.m_hWnd, second.m_hWnd);
        EXPECT_EQ(b.left, a.right + 5);
        EXPECT_EQ(b.top, a.top);
        for (CHyperLink* link : {&first, &second}) {
            const RECT r = ScreenRect(link->m_hWnd);
            if (link->GetLabel().empty()) {
                EXPECT_EQ(r.right - r.left, 1) << "an empty link is 1 pixel wide";
                EXPECT_EQ(r.bottom - r.top, 0);
                EXPECT_TRUE(IsRectEmpty(&link->m_rcLink)) << "with no clickable area";
            } else {
                EXPECT_GT(r.right - r.left, 10);
                EXPECT_LT(r.right - r.left, 150) << "as wide as its label, not the control";
                EXPECT_EQ(link->m_rcLink.right, r.right - r.left);
                EXPECT_EQ(link->m_rcLink.bottom, r.bottom - r.top);
            }
        }
        ClickLabel(first);
        ClickLabel(second);
        std::vector<std::wstring> expected;
        if (c.firstCall != nullptr) expected.push_back(c.firstCall);
        if (c.secondCall != nullptr) expected.push_back(c.secondCall);
        EXPECT_EQ(page.calls, expected);
        // The same through the command a link sends.
        page.calls.clear();
        SendMessageW(page.m_hWnd, WM_COMMAND, MAKEWPARAM(358, 0),
                     reinterpret_cast<LPARAM>(first.m_hWnd));
        EXPECT_EQ(page.calls.size(), c.firstCall != nullptr ? 1u : 0u);
        page.DestroyWindow();
    }
}

// A link that shrinks or moves leaves its old place to the page's repaint: its earlier label is
// not left standing beside the new one.
TEST_F(ActionLinksTest, OldPlaceOfALinkIsRepainted) {
    Page page(true);
    ASSERT_NE(Open(page), nullptr);
    page.SetState(3);
    RECT second = ScreenRect(page.secondLink().m_hWnd);
    ASSERT_GT(second.right - second.left, 1) << "the pause link shows";
    MapWindowPoints(nullptr, page.m_hWnd, reinterpret_cast<POINT*>(&second), 2);
    ValidateRect(page.m_hWnd, nullptr);
    page.SetState(0);
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(page.m_hWnd, &update, FALSE));
    EXPECT_TRUE(update.left <= second.left && update.top <= second.top &&
                update.right >= second.right && update.bottom >= second.bottom)
        << "the pause link's old place is repainted";
    page.DestroyWindow();
}

// The focus on a link whose label goes moves to the log link.
TEST_F(ActionLinksTest, FocusLeavesForTheLogLink) {
    Page page(true);
    ASSERT_NE(Open(page), nullptr);
    page.SetState(3);
    SetFocus(page.secondLink().m_hWnd);
    ASSERT_EQ(GetFocus(), page.secondLink().m_hWnd);
    page.SetState(5);
    EXPECT_EQ(GetFocus(), GetDlgItem(page.m_hWnd, 292));
    // Without the focus on a link it stays where it is.
    const HWND edit = GetDlgItem(page.m_hWnd, 287);
    SetFocus(edit);
    page.SetState(3);
    EXPECT_EQ(GetFocus(), edit);
    page.DestroyWindow();
}

// A link's look: its label in the link colour with an underlined font; the hand cursor over
// the label only.
TEST_F(ActionLinksTest, LookAndCursor) {
    Page page(true);
    ASSERT_NE(Open(page), nullptr);
    page.SetState(0);
    const HWND link = page.firstLink().m_hWnd;
    InvalidateRect(link, nullptr, TRUE);
    UpdateWindow(link);
    bool drawn = false;
    for (const ui_host::DisplayOp& op : ui_host::WindowOps(link)) {
        if (op.kind != ui_host::OpKind::kText) continue;
        drawn = true;
        EXPECT_EQ(op.text, L"Запустить");
        EXPECT_EQ(op.text_color, kLinkColor);
        EXPECT_TRUE(op.font.underline);
    }
    EXPECT_TRUE(drawn);
    const RECT rect = ScreenRect(link);
    SetCursor(nullptr);
    SetCursorPos(rect.left + 2, rect.top + 2);
    SendMessageW(link, WM_SETCURSOR, reinterpret_cast<WPARAM>(link),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    page.DestroyWindow();
}

// The collection: each id once, later links sharing the first one's font on request, clicks
// to the page by id, labels only for registered ids.
TEST_F(ActionLinksTest, Collection) {
    Page page(true);
    ASSERT_NE(Open(page), nullptr);
    page.AddLink(302, false);
    page.AddLink(302, true);
    page.AddLink(301, true);
    page.AddLink(303, false);
    ASSERT_EQ(page.links().size(), 3u);
    EXPECT_EQ(page.Link(301)->GetLinkFont(), page.Link(302)->GetLinkFont())
        << "301 shares the font of the lowest id at its time";
    EXPECT_NE(page.Link(303)->GetLinkFont(), page.Link(302)->GetLinkFont());
    EXPECT_EQ(page.Link(301)->m_clrLink, kLinkColor);

    page.SetLinkText(303, L"Справка по задаче");
    page.SetLinkText(304, L"Нет");
    EXPECT_EQ(page.Link(303)->GetLabel(), L"Справка по задаче");
    EXPECT_EQ(page.Link(304), nullptr);
    EXPECT_EQ(CWindow(GetDlgItem(page.m_hWnd, 304)).GetWindowText(),
              L"https://update.example.test/patch");

    for (int id : {301, 302, 303}) ClickLabel(*page.Link(id));
    EXPECT_EQ(page.calls, (std::vector<std::wstring>{L"link 301", L"link 302", L"link 303"}));
    LRESULT result = 1;
    EXPECT_FALSE(page.ProcessWindowMessage(page.m_hWnd, WM_COMMAND, MAKEWPARAM(304, 0), 0, result))
        << "an id not registered is left alone";
    EXPECT_FALSE(page.ProcessWindowMessage(page.m_hWnd, WM_COMMAND, MAKEWPARAM(301, 1), 0, result))
        << "nor another notification";
    // A keyboard press runs the link too.
    page.calls.clear();
    SendMessageW(page.Link(302)->m_hWnd, WM_CHAR, VK_RETURN, 0);
    EXPECT_EQ(page.calls, (std::vector<std::wstring>{L"link 302"}));
    page.DestroyWindow();
}

// A link of the address style opens its target with the shell's "open".
TEST_F(ActionLinksTest, AddressLinkOpensThroughTheShell) {
    Page page(true);
    ASSERT_NE(Open(page), nullptr);
    std::vector<platform::ui_host::Question> asked;
    const auto previous = platform::ui_host::SetQuestionHandler(
        [&](const platform::ui_host::Question& q) -> std::optional<platform::ui_host::Answer> {
            asked.push_back(q);
            return platform::ui_host::Answer{42, {}};
        });
    {
        CHyperLink link;
        link.SetHyperLinkExtendedStyle(HLINK_NOTOOLTIP);
        ASSERT_TRUE(link.SubclassWindow(GetDlgItem(page.m_hWnd, 304)));
        link.SetLabel(L"Критическое обновление");
        link.SetHyperLink(L"https://update.example.test/patch");
        ClickLabel(link);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, platform::ui_host::QuestionKind::kShellExecute);
        EXPECT_EQ(asked[0].caption, L"open");
        EXPECT_EQ(asked[0].text, L"https://update.example.test/patch");
        EXPECT_TRUE(page.calls.empty()) << "no command reaches the page";
        link.DestroyWindow();
    }
    platform::ui_host::SetQuestionHandler(previous);
    page.DestroyWindow();
}

}  // namespace
