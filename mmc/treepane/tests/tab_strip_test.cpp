// The tab strip: its size from its tabs, the selected tab drawn with its edges and shading, a
// selection past the end drawn plain, clicks told to the parent without selecting, and a
// removal that keeps the size.
#include "tab_strip.h"

#include "golden.h"

#include "atl/window.h"
#include "ui_host/display_list.h"

#include "testing/ui/input_driver.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/paint.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

using Orvex::TreePane::CMyTabs;
using Orvex::TreePane::WM_TAB_CLICKED;

class Host : public CDialogImplBase {
public:
    BOOL ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&, DWORD = 0) override {
        return FALSE;
    }
};

class TabStripTest : public ::testing::Test {
protected:
    void SetUp() override {
        gdiBefore_ = ui_host::GdiObjectCount();
        ASSERT_NE(host_.CreateIn(GetModuleHandleW(nullptr), 9114, nullptr, 0), nullptr);
        RECT rect{10, 10, 20, 20};
        ASSERT_NE(tabs_.Create(host_.m_hWnd, rect, nullptr, WS_CHILD | WS_VISIBLE), nullptr);
        tabs_.ResetTabs();
        tabs_.AddTab(L"Обзор и управление");
        tabs_.AddTab(L"Настройка области проверки");
        tabs_.AddTab(nullptr);
    }
    void TearDown() override {
        if (tabs_.m_hWnd != nullptr) tabs_.DestroyWindow();
        host_.DestroyWindow();
        EXPECT_EQ(ui_host::GdiObjectCount(), gdiBefore_) << "the strip frees what it made";
    }
    ui_host::OpList Paint() {
        InvalidateRect(tabs_.m_hWnd, nullptr, TRUE);
        UpdateWindow(tabs_.m_hWnd);
        return ui_host::WindowOps(tabs_.m_hWnd);
    }
    // The posted click, if any.
    std::optional<std::pair<WPARAM, LPARAM>> TakeClick() {
        MSG msg{};
        std::optional<std::pair<WPARAM, LPARAM>> found;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_TAB_CLICKED && msg.hwnd == host_.m_hWnd) {
                found = std::make_pair(msg.wParam, msg.lParam);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return found;
    }

    Host host_;
    CMyTabs tabs_;
    int gdiBefore_ = 0;
};

// Two tabs size the strip; tab 0 is drawn with its edges and shading, tab 1 as plain text.
TEST_F(TabStripTest, SizeAndSelectedTab) {
    ASSERT_EQ(tabs_.GetTabCount(), 2u);
    RECT rect{};
    GetWindowRect(tabs_.m_hWnd, &rect);
    EXPECT_EQ(rect.bottom - rect.top, 30);
    const ui_host::OpList ops = Paint();
    int blits = 0;
    int gradients = 0;
    std::vector<std::wstring> texts;
    std::vector<std::pair<POINT, POINT>> lines;
    for (const auto& op : ops) {
        if (op.kind == ui_host::OpKind::kBlit) ++blits;
        if (op.kind == ui_host::OpKind::kGradient) ++gradients;
        if (op.kind == ui_host::OpKind::kText) texts.push_back(op.text);
        if (op.kind == ui_host::OpKind::kLine) lines.push_back({op.points[0], op.points[1]});
    }
    EXPECT_EQ(blits, 2) << "the selected tab's two edges";
    EXPECT_EQ(gradients, 1);
    EXPECT_EQ(texts,
              (std::vector<std::wstring>{L"Обзор и управление", L"Настройка области проверки"}));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].first.x, -10);
    EXPECT_EQ(lines[1].second.x, 0) << "nothing left of the selected tab";
    EXPECT_EQ(lines[2].second.x, 1000);
    // The width: per tab both edges, its text and 8, and 10 more.
    EXPECT_GT(rect.right - rect.left, 2 * (18 + 18 + 8) + 10);
}

// The strip as drawn with its first tab selected: edges, shading, texts and baseline.
TEST_F(TabStripTest, DrawnGolden) {
    const std::string ops = ui_host::DumpOps(Paint());
    EXPECT_EQ(ops, pane_test::Golden("tab_strip.ops", ops));
}

// A selection past the last tab draws every tab plain and the whole baseline.
TEST_F(TabStripTest, SelectionPastTheEnd) {
    tabs_.SelectTab(5);
    EXPECT_EQ(tabs_.selectedTab(), 5u);
    int blits = 0;
    int gradients = 0;
    std::vector<std::pair<LONG, LONG>> lines;
    for (const auto& op : Paint()) {
        if (op.kind == ui_host::OpKind::kBlit) ++blits;
        if (op.kind == ui_host::OpKind::kGradient) ++gradients;
        if (op.kind == ui_host::OpKind::kLine) lines.push_back({op.points[0].x, op.points[1].x});
    }
    EXPECT_EQ(blits, 0);
    EXPECT_EQ(gradients, 0);
    EXPECT_EQ(lines, (std::vector<std::pair<LONG, LONG>>{{-10, 0}, {0, 1000}}));
}

// A click on a tab posts WM_APP+12 (index, 1) and selects nothing by itself; a click right of
// the last tab posts nothing.
TEST_F(TabStripTest, ClicksTellTheParent) {
    RECT rect{};
    GetWindowRect(tabs_.m_hWnd, &rect);
    TakeClick();
    struct Case {
        int x;  // client x
        std::optional<WPARAM> tab;
    };
    // The hit areas end 37 pixels short of the strip: its last edge and margin take no clicks.
    const int second = rect.right - rect.left - 45;
    const Case cases[] = {{30, 0}, {second, 1}, {rect.right - rect.left - 2, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        platform::testing::ui::InputDriver().Click(POINT{rect.left + c.x, rect.top + 10});
        const auto click = TakeClick();
        ASSERT_EQ(click.has_value(), c.tab.has_value());
        if (click) {
            EXPECT_EQ(click->first, *c.tab);
            EXPECT_EQ(click->second, 1);
        }
        EXPECT_EQ(tabs_.selectedTab(), 0u) << "the strip selects nothing itself";
    }
    EXPECT_EQ(tabs_.HitTest(0), -1);
}

// Removing a tab keeps the size; the next tab sizes the strip from all tabs again.
TEST_F(TabStripTest, RemoveKeepsTheSize) {
    RECT before{};
    GetWindowRect(tabs_.m_hWnd, &before);
    tabs_.RemoveTab(1);
    tabs_.RemoveTab(7);
    EXPECT_EQ(tabs_.GetTabCount(), 1u);
    RECT after{};
    GetWindowRect(tabs_.m_hWnd, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    tabs_.AddTab(L"Настройка области проверки");
    GetWindowRect(tabs_.m_hWnd, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    tabs_.ResetTabs();
    EXPECT_EQ(tabs_.GetTabCount(), 0u);
}

}  // namespace
