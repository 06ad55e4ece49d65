// Block layouts: the controls a block owns, hidden ones closing their gap, a collapsed block
// reporting its header only with the blocks below keeping their gaps, nested blocks, the group
// box's layout, and painting that leaves no GDI object behind.
#include "smart_block.h"

#include "atl/window.h"
#include "ui_host/display_list.h"

#include "user/dialog.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/paint.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Orvex::TreePane::CSmartBlock;
using Orvex::TreePane::CSmartBlockList;
using Orvex::TreePane::CSmartGroupBox;

class BlockDialog : public CDialogImplBase {
public:
    BOOL ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&, DWORD = 0) override {
        return FALSE;
    }
};

RECT ScreenRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

class SmartBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        gdiBefore_ = ui_host::GdiObjectCount();
        ASSERT_NE(dialog_.CreateIn(GetModuleHandleW(nullptr), 9112, nullptr, 0), nullptr);
        for (const int id : {403, 411, 412, 413, 414, 421}) initial_[id] = Rect(id);
    }
    // Tests whose blocks subclass the controls destroy the dialog while the blocks live.
    void TearDown() override { dialog_.DestroyWindow(); }
    HWND Item(int id) const { return GetDlgItem(dialog_.m_hWnd, id); }
    RECT Rect(int id) const { return ScreenRect(Item(id)); }
    void Init(CSmartBlock& block, int id, bool collapsible = true) {
        ASSERT_TRUE(block.SubclassWindow(Item(id)));
        block.Init(nullptr, collapsible, false, nullptr);
    }

    BlockDialog dialog_;
    std::map<int, RECT> initial_;
    int gdiBefore_ = 0;
};

// The block owns the controls whose corner lies inside it, by position.
TEST_F(SmartBlockTest, CollectsTheControlsInside) {
    CSmartBlock upper;
    Init(upper, 401);
    std::vector<HWND> owned;
    for (const auto& e : upper.controls()) owned.push_back(e.window);
    EXPECT_EQ(owned, (std::vector<HWND>{Item(411), Item(412), Item(413), Item(403), Item(414)}));
    EXPECT_EQ(upper.state(), 1);
    dialog_.DestroyWindow();  // while the blocks still hold their windows
}

// Hiding the first control moves the others up by the freed height and shrinks the block;
// hiding every control shrinks it by the controls' extent; showing them puts all back.
TEST_F(SmartBlockTest, HiddenControlsCloseTheirGap) {
    CSmartBlock upper;
    Init(upper, 401);
    const RECT block = ScreenRect(upper.m_hWnd);
    const LONG freed = initial_[412].top - initial_[411].top;
    EXPECT_FALSE(upper.ShowControl(99, false));
    EXPECT_TRUE(upper.ShowControl(0, false));
    EXPECT_FALSE(upper.ShowControl(0, false)) << "already hidden";
    EXPECT_FALSE(IsWindowVisible(Item(411)));
    EXPECT_EQ(Rect(412).top, initial_[411].top);
    EXPECT_EQ(Rect(413).top, initial_[413].top - freed);
    EXPECT_EQ(Rect(414).top, initial_[414].top - freed);
    EXPECT_EQ(ScreenRect(upper.m_hWnd).bottom, block.bottom - freed);

    EXPECT_TRUE(upper.ShowControls(0, upper.controls().size() - 1, false));
    const LONG extent = initial_[403].bottom - initial_[411].top;  // the nested box is lowest
    EXPECT_EQ(ScreenRect(upper.m_hWnd).bottom - ScreenRect(upper.m_hWnd).top,
              block.bottom - block.top - extent);

    EXPECT_TRUE(upper.ShowControls(0, upper.controls().size() - 1, true));
    for (const int id : {411, 412, 413, 414}) {
        EXPECT_EQ(Rect(id).top, initial_[id].top) << id;
        EXPECT_TRUE(IsWindowVisible(Item(id))) << id;
    }
    EXPECT_EQ(ScreenRect(upper.m_hWnd).bottom, block.bottom);

    CSmartBlock empty;
    ASSERT_TRUE(empty.SubclassWindow(Item(421)));
    empty.Init(L"Пусто", false, false, nullptr);
    const RECT before = ScreenRect(empty.m_hWnd);
    empty.FitHeight();
    const RECT after = ScreenRect(empty.m_hWnd);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top) << "no controls: no change";
    dialog_.DestroyWindow();  // while the blocks still hold their windows
}

// A click on the header collapses the block: it reports top + 30, its controls hide, and the
// block below moves up keeping its gap; a second click brings everything back.
TEST_F(SmartBlockTest, CollapsedBlockKeepsTheGapsBelow) {
    CSmartBlock upper;
    CSmartBlock lower;
    Init(upper, 401);
    Init(lower, 402);
    CSmartBlockList list;
    list.Add(&upper);
    list.Add(&lower);
    const RECT upperRect = ScreenRect(upper.m_hWnd);
    const RECT lowerRect = ScreenRect(lower.m_hWnd);
    const LONG gap = lowerRect.top - upperRect.bottom;

    EXPECT_FALSE(list.HitClick(upperRect.left + 10, upperRect.top + 60)) << "below the header";
    ASSERT_TRUE(list.HitClick(upperRect.left + 10, upperRect.top + 10));
    EXPECT_EQ(upper.state(), 2);
    RECT reported{};
    upper.GetWindowRect(&reported);
    EXPECT_EQ(reported.bottom, reported.top + 30);
    EXPECT_EQ(ScreenRect(upper.m_hWnd).bottom, upperRect.bottom) << "the window keeps its size";
    EXPECT_FALSE(IsWindowVisible(Item(411)));
    EXPECT_EQ(ScreenRect(lower.m_hWnd).top, reported.bottom + gap);
    EXPECT_EQ(Rect(421).top, initial_[421].top - (lowerRect.top - (reported.bottom + gap)))
        << "the lower block's controls move with it";
    EXPECT_EQ(list.GetBottom(), ScreenRect(lower.m_hWnd).bottom);

    ASSERT_TRUE(list.HitClick(upperRect.left + 10, upperRect.top + 10));
    EXPECT_EQ(upper.state(), 1);
    EXPECT_TRUE(IsWindowVisible(Item(411)));
    EXPECT_EQ(ScreenRect(lower.m_hWnd).top, lowerRect.top);
    EXPECT_EQ(Rect(421).top, initial_[421].top);
    dialog_.DestroyWindow();  // while the blocks still hold their windows
}

// A nested block leaves the outer block's list with its controls; a click on its header
// collapses it and the outer block follows its bottom.
TEST_F(SmartBlockTest, NestedBlocks) {
    CSmartBlock upper;
    CSmartBlock inner;
    Init(upper, 401);
    Init(inner, 403);
    const RECT upperRect = ScreenRect(upper.m_hWnd);
    const RECT innerRect = ScreenRect(inner.m_hWnd);
    upper.AddNestedBlock(&inner);
    for (const auto& e : upper.controls()) EXPECT_NE(e.window, Item(414));
    ASSERT_TRUE(upper.HitClick(innerRect.left + 5, innerRect.top + 5));
    EXPECT_EQ(inner.state(), 2);
    EXPECT_EQ(upper.state(), 1) << "the outer block stays open";
    EXPECT_FALSE(IsWindowVisible(Item(414)));
    EXPECT_EQ(ScreenRect(upper.m_hWnd).bottom,
              innerRect.top + 30 + (upperRect.bottom - innerRect.bottom));
    dialog_.DestroyWindow();  // while the blocks still hold their windows
}

// The group box uses its stored rectangles: the same gap closing without painting.
TEST_F(SmartBlockTest, GroupBoxClosesGaps) {
    CSmartGroupBox box;
    ASSERT_TRUE(box.SubclassWindow(Item(402)));
    box.Init();
    ASSERT_EQ(box.controls().size(), 1u);
    const RECT before = ScreenRect(box.m_hWnd);
    EXPECT_TRUE(box.ShowControlByHandle(Item(421), false));
    const RECT after = ScreenRect(box.m_hWnd);
    EXPECT_EQ(after.bottom - after.top,
              before.bottom - before.top - (initial_[421].bottom - initial_[421].top));
    EXPECT_FALSE(box.ShowControl(0, false));
    dialog_.DestroyWindow();  // while the blocks still hold their windows
}

// The header is drawn with the caption in the bold font; painting frees what it made.
TEST_F(SmartBlockTest, PaintingLeavesNoObjects) {
    {
        CSmartBlock upper;
        Init(upper, 401);
        upper.SetGradientColors(RGB(255, 255, 255), RGB(200, 220, 240));
        InvalidateRect(upper.m_hWnd, nullptr, TRUE);
        UpdateWindow(upper.m_hWnd);
        bool caption = false;
        for (const auto& op : ui_host::WindowOps(upper.m_hWnd)) {
            const std::string dump = ui_host::DumpOps({op});
            if (op.kind == ui_host::OpKind::kBlit && op.nested != nullptr) {
                for (const auto& inner : *op.nested) {
                    if (inner.kind == ui_host::OpKind::kText && inner.text == L"Параметры") {
                        caption = true;
                        EXPECT_EQ(inner.font.weight, 600);
                    }
                }
            }
        }
        EXPECT_TRUE(caption);
        upper.UnsubclassWindow();
    }
    dialog_.DestroyWindow();
    EXPECT_EQ(ui_host::GdiObjectCount(), gdiBefore_);
}

}  // namespace
