// The result tree view: the image of each status, the list set on the attached tree, and the
// expanded, bold and data parts of inserted lines.
#include "result_tree_view.h"

#include "snapcore_test_support.h"

#include "controls/common_controls.h"
#include "controls/tree_view.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

namespace {

TVITEMW ItemOf(HWND tree, HTREEITEM item) {
    TVITEMW read{};
    read.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM;
    read.hItem = item;
    read.stateMask = TVIS_BOLD | TVIS_EXPANDED;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read));
    return read;
}

}  // namespace

// Statuses 2, 1 and 0 take the images 0, 1 and 2 (icons 108, 111, 115); a wrong order of the
// list or a lost expanded, bold or data part shows here.
TEST(ResultTreeView, StatusImagesAndItemParts) {
    InitCommonControls();
    const HWND tree = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                      nullptr, nullptr, nullptr);
    ASSERT_NE(tree, nullptr);
    Orvex::ResultTreeView view(nullptr);
    view.Attach(tree);
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(tree, TVM_GETIMAGELIST, TVSIL_NORMAL, 0)),
              view.images());
    EXPECT_EQ(ImageList_GetImageCount(view.images()), 3);
    const HTREEITEM top = view.Insert(L"Импорт", TVI_ROOT, TVI_LAST, 2, true, true);
    const HTREEITEM warned = view.InsertWithData(L"Правило", top, TVI_LAST, 1, LPARAM{42}, false);
    const HTREEITEM failed = view.InsertWithData(L"Процесс", top, TVI_LAST, 0, std::nullopt, true);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(warned, nullptr);
    ASSERT_NE(failed, nullptr);
    const TVITEMW a = ItemOf(tree, top);
    const TVITEMW b = ItemOf(tree, warned);
    const TVITEMW c = ItemOf(tree, failed);
    EXPECT_EQ(a.iImage, 0);
    EXPECT_EQ(a.iSelectedImage, 0);
    EXPECT_EQ(b.iImage, 1);
    EXPECT_EQ(c.iImage, 2);
    EXPECT_EQ(a.state & (TVIS_BOLD | TVIS_EXPANDED), TVIS_BOLD | TVIS_EXPANDED);
    EXPECT_EQ(b.state & TVIS_BOLD, 0u);
    EXPECT_EQ(b.lParam, 42);
    EXPECT_EQ(c.state & (TVIS_BOLD | TVIS_EXPANDED), static_cast<UINT>(TVIS_BOLD));
    EXPECT_EQ(view.ImageOf(7), -1);
    DestroyWindow(tree);
    snapcore_test::Pump();
}
