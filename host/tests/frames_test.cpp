// Frames: the outbox keeps only the newest snapshot of each window and sends a layer's
// operations only when they changed; snapshots of real windows never carry a password.
#include "frames.h"

#include "ui_host/modal_loop.h"

#include "controls/common_controls.h"
#include "controls/list_view.h"
#include "controls/tree_view.h"
#include "user/controls.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace host {
namespace {

using nlohmann::json;

// Builds a snapshot in which each window has two layers: one with the given operations and one
// fixed at "[]". Window 2, for example, gets layers 20 and 21. The tree depends on the id alone,
// so it stays the same from one snapshot to the next, and sending it twice would be a needless
// repeat.
std::shared_ptr<const Snapshot> Make(std::uint64_t seq,
                                     std::vector<std::pair<std::uint64_t, std::string>> windows) {
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->seq = seq;
    for (const auto& [id, ops] : windows) {
        WindowSnapshot window;
        window.id = id;
        window.tree = "{\"id\":" + std::to_string(id) + "}";
        window.layers.push_back(LayerSnapshot{id * 10, 0, 0, 10, 10, ops, ""});
        window.layers.push_back(LayerSnapshot{id * 10 + 1, 1, 1, 5, 5, "[]", ""});
        snapshot->windows.push_back(window);
    }
    return snapshot;
}

// Empties the outbox by calling Next until it has no value. Each message is parsed on the way, so
// malformed JSON throws and fails the test. What is published afterwards is compared against what
// was drained here.
std::vector<json> Drain(FrameOutbox& outbox) {
    std::vector<json> out;
    while (auto next = outbox.Next()) out.push_back(json::parse(*next));
    return out;
}

// Snapshots published before the socket could send collapse into the newest one per window;
// unchanged layers and trees are not sent again; a window that went is announced once.
TEST(FrameOutbox, KeepsOnlyTheNewestAndPatchesAgainstWhatWasSent) {
    FrameOutbox outbox;
    outbox.Publish(Make(1, {{1, "[1]"}, {2, "[2]"}}));
    outbox.Publish(Make(2, {{1, "[11]"}, {2, "[2]"}}));
    outbox.Publish(Make(3, {{1, "[111]"}, {2, "[2]"}}));
    std::vector<json> first = Drain(outbox);
    ASSERT_EQ(first.size(), 3u) << "two frames and one sequence number";
    EXPECT_EQ(first[0]["win"], 1);
    EXPECT_EQ(first[0]["layers"][0]["ops"], json::parse("[111]")) << "only the newest";
    EXPECT_TRUE(first[0].contains("tree"));
    EXPECT_EQ(first[2], json({{"t", "seq"}, {"n", 3}}));

    outbox.Publish(Make(4, {{1, "[111]"}, {2, "[22]"}}));
    std::vector<json> second = Drain(outbox);
    ASSERT_EQ(second.size(), 3u);
    // Window 1 still gets a frame although nothing in it changed. Its layers are listed without
    // operations, so the receiver has to keep the ones it got earlier.
    EXPECT_FALSE(second[0]["layers"][0].contains("ops")) << "unchanged layer not resent";
    EXPECT_FALSE(second[0].contains("tree")) << "unchanged tree not resent";
    EXPECT_EQ(second[0]["layers"].size(), 2u) << "the layout is always sent";
    EXPECT_EQ(second[1]["layers"][0]["ops"], json::parse("[22]"));
    EXPECT_FALSE(second[1]["layers"][1].contains("ops"));

    // Window 1 is missing from both snapshots, but they collapse into one step: one notice that it
    // went, one frame for window 2 and sequence number 6.
    outbox.Publish(Make(5, {{2, "[22]"}}));
    outbox.Publish(Make(6, {{2, "[22]"}}));
    std::vector<json> third = Drain(outbox);
    ASSERT_EQ(third.size(), 3u);
    EXPECT_EQ(third[0], json({{"t", "gone"}, {"win", 1}}));
    EXPECT_EQ(third[2]["n"], 6);
    EXPECT_TRUE(outbox.Empty());
    EXPECT_FALSE(outbox.Next().has_value());
}

// A null snapshot (no frames yet when a socket opens) sends nothing.
TEST(FrameOutbox, NothingBeforeTheFirstSnapshot) {
    FrameOutbox outbox;
    outbox.Publish(nullptr);
    EXPECT_TRUE(outbox.Empty());
    EXPECT_FALSE(outbox.Next().has_value());
}

// A password edit's text reaches neither its display list nor the tree; a plain edit's does.
TEST(TakeSnapshot, PasswordTextNeverLeaves) {
    InitCommonControls();
    HWND top = CreateWindowExW(0, L"STATIC", L"Вход", WS_POPUP | WS_VISIBLE | WS_CAPTION, 10, 10,
                               300, 120, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    // The label has to be created just before the password edit, because the edit's expected name
    // further down comes from the label that precedes it.
    HWND label = CreateWindowExW(0, L"STATIC", L"Пароль:", WS_CHILD | WS_VISIBLE, 5, 5, 60, 16, top,
                                 nullptr, nullptr, nullptr);
    HWND password = CreateWindowExW(0, L"EDIT", L"tajna-42", WS_CHILD | WS_VISIBLE | ES_PASSWORD,
                                    70, 5, 150, 20, top, nullptr, nullptr, nullptr);
    HWND plain = CreateWindowExW(0, L"EDIT", L"open-text", WS_CHILD | WS_VISIBLE, 70, 30, 150, 20,
                                 top, nullptr, nullptr, nullptr);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(password, nullptr);
    ASSERT_NE(plain, nullptr);
    platform::ui_host::PumpUntilIdle();
    const Snapshot snapshot = TakeSnapshot(1);
    const auto found = std::find_if(
        snapshot.windows.begin(), snapshot.windows.end(),
        [&](const WindowSnapshot& w) { return w.id == reinterpret_cast<UINT_PTR>(top); });
    ASSERT_NE(found, snapshot.windows.end());
    // The tree and the operations of all layers go into one string, so a single search covers both
    // ways the text could leave.
    std::string everything = found->tree;
    for (const LayerSnapshot& layer : found->layers) everything += layer.ops;
    // Looking for the first five characters, not the whole "tajna-42", also catches a text that
    // was cut or split after them.
    EXPECT_EQ(everything.find("tajna"), std::string::npos) << everything;
    EXPECT_NE(everything.find("open-text"), std::string::npos) << "the plain edit is shown";
    // Eight mask characters, one for each character of "tajna-42".
    EXPECT_NE(everything.find("********"), std::string::npos) << "the mask is drawn";
    const json tree = json::parse(found->tree);
    ASSERT_EQ(tree["children"].size(), 3u);
    // Without this flag the loop would pass with nothing checked if the password edit had no node
    // in the tree.
    bool saw_password = false;
    for (const json& child : tree["children"]) {
        if (child["id"] != reinterpret_cast<UINT_PTR>(password)) continue;
        saw_password = true;
        EXPECT_EQ(child["role"], "textbox");
        EXPECT_EQ(child["name"], "Пароль:") << "named by the label before it";
        EXPECT_FALSE(child.contains("value"));
    }
    EXPECT_TRUE(saw_password);
    DestroyWindow(top);
}

// The focused edit's caret follows the text before it; other windows carry none.
TEST(TakeSnapshot, CaretOfTheFocusedEdit) {
    HWND top = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr,
                               nullptr, nullptr, nullptr);
    HWND edit = CreateWindowExW(0, L"EDIT", L"abc", WS_CHILD | WS_VISIBLE, 20, 10, 200, 20, top,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    // Takes a new snapshot on each call, so it sees the selection as it is then. The caret is
    // parsed even when there is none, so its text must then be "null". A null also comes back when
    // the top window is not in the snapshot; the is_array checks below rule that out for the later
    // calls.
    const auto caret_of = [top] {
        const Snapshot snapshot = TakeSnapshot(1);
        for (const WindowSnapshot& window : snapshot.windows) {
            if (window.id == reinterpret_cast<UINT_PTR>(top)) return json::parse(window.caret);
        }
        return json();
    };
    EXPECT_TRUE(caret_of().is_null()) << "no focus, no caret";
    SetFocus(edit);
    // Equal start and end make an empty selection, which places the caret: 0 puts it before "a", 3
    // after "c".
    SendMessageW(edit, EM_SETSEL, 0, 0);
    const json at_start = caret_of();
    SendMessageW(edit, EM_SETSEL, 3, 3);
    const json at_end = caret_of();
    ASSERT_TRUE(at_start.is_array());
    ASSERT_TRUE(at_end.is_array());
    // The edit starts at x = 20 within the top window, so a caret measured from the edit's own
    // corner could come out below 20 and fail.
    EXPECT_GE(at_start[0].get<int>(), 20) << "inside the edit";
    EXPECT_GT(at_end[0].get<int>(), at_start[0].get<int>()) << "after the text";
    EXPECT_EQ(at_end[1], at_start[1]);
    EXPECT_GT(at_end[2].get<int>(), 0);
    // Past the edit's width the text scrolls, and the caret stays at its right, inside it.
    const std::wstring wide(80, L'ш');
    SetWindowTextW(edit, wide.c_str());
    SendMessageW(edit, EM_SETSEL, wide.size(), wide.size());
    const json scrolled = caret_of();
    ASSERT_TRUE(scrolled.is_array());
    // The edit spans x = 20 to 220, so the caret must lie above 170 and no further than 220, in
    // the right quarter of the edit.
    EXPECT_LE(scrolled[0].get<int>(), 20 + 200);
    EXPECT_GT(scrolled[0].get<int>(), 20 + 150);
    DestroyWindow(top);
}

// A list view's rows come first in its node, then the windows hosted in it (a control in the
// result pane); a tree view's open items are elements of its node.
TEST(TakeSnapshot, ElementsAndHostedWindowsOfListAndTree) {
    InitCommonControls();
    HWND top = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 500, 300, nullptr,
                               nullptr, nullptr, nullptr);
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 200, 0,
                                300, 300, top, nullptr, nullptr, nullptr);
    HWND tree = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 300, top,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(tree, nullptr);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 100;
    column.pszText = const_cast<wchar_t*>(L"Имя");
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    LVITEMW row{};
    row.mask = LVIF_TEXT;
    row.pszText = const_cast<wchar_t*>(L"Первая");
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row));
    // Rows with a check box, clear and ticked.
    for (const auto& [text, image] : {std::pair{L"Вторая", 1u}, std::pair{L"Третья", 2u}}) {
        row.mask = LVIF_TEXT | LVIF_STATE;
        // The state image number doubles as the row index: row 1 gets image 1, the clear box, and
        // row 2 gets image 2, the ticked one. Row 0 was inserted without a state image and so must
        // not be reported as checkable.
        row.iItem = image;
        row.pszText = const_cast<wchar_t*>(text);
        row.stateMask = LVIS_STATEIMAGEMASK;
        // The state image index starts at bit 12 of the state, so image 2 becomes 0x2000. The
        // state mask has to cover these bits for the value to count.
        row.state = INDEXTOSTATEIMAGEMASK(image);
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row));
    }
    HWND hosted = CreateWindowExW(0, L"BUTTON", L"&Подождать", WS_CHILD | WS_VISIBLE, 10, 40, 100,
                                  24, list, nullptr, nullptr, nullptr);
    ASSERT_NE(hosted, nullptr);
    TVINSERTSTRUCTW insert{};
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<wchar_t*>(L"Корень");
    const auto root = reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    // The first insert left hParent null, which makes a root item. Reusing the structure with the
    // new handle puts the second item beneath it.
    insert.hParent = root;
    insert.item.pszText = const_cast<wchar_t*>(L"Список");
    SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
    // Expanding has to wait until the child exists, since an item without children has nothing to
    // open. The child is expected below as one of the tree's open items.
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
    platform::ui_host::PumpUntilIdle();

    const Snapshot snapshot = TakeSnapshot(1);
    const auto found = std::find_if(
        snapshot.windows.begin(), snapshot.windows.end(),
        [&](const WindowSnapshot& w) { return w.id == reinterpret_cast<UINT_PTR>(top); });
    ASSERT_NE(found, snapshot.windows.end());
    const json top_node = json::parse(found->tree);
    // Looks among the direct children of the top window and returns a copy of the node, or a null
    // value when the handle is not there, which the is_object checks catch.
    const auto node_of = [&](HWND hwnd) {
        for (const json& child : top_node["children"]) {
            if (child["id"] == reinterpret_cast<UINT_PTR>(hwnd)) return child;
        }
        return json();
    };
    const json list_node = node_of(list);
    ASSERT_TRUE(list_node.is_object());
    EXPECT_EQ(list_node["rows"], 3);
    // Three rows and the hosted button make four; the lower limit leaves room for further child
    // windows of the list.
    ASSERT_GE(list_node["children"].size(), 4u);
    EXPECT_EQ(list_node["children"][0]["role"], "listitem");
    EXPECT_EQ(list_node["children"][0]["name"], "Первая");
    EXPECT_EQ(list_node["children"][0]["s"], json::array());
    EXPECT_EQ(list_node["children"][1]["name"], "Вторая");
    EXPECT_EQ(list_node["children"][1]["s"], json::array({"checkable"}));
    EXPECT_EQ(list_node["children"][2]["name"], "Третья");
    EXPECT_EQ(list_node["children"][2]["s"], json::array({"checkable", "checked"}));
    bool saw_hosted = false;
    for (const json& child : list_node["children"]) {
        if (child["id"] != reinterpret_cast<UINT_PTR>(hosted)) continue;
        saw_hosted = true;
        EXPECT_EQ(child["role"], "button");
        EXPECT_EQ(child["name"], "Подождать");
        // Left, top, right and bottom, counted from the top window although the button's parent is
        // the list: the list's x of 200 plus the button's 10 gives 210, and the width of 100 and
        // height of 24 lead to 310 and 64.
        EXPECT_EQ(child["r"], json::array({210, 40, 310, 64}));
    }
    EXPECT_TRUE(saw_hosted) << list_node.dump();

    const json tree_node = node_of(tree);
    ASSERT_TRUE(tree_node.is_object());
    // The items form a flat list: the nested one stands beside its parent, and its depth shows in
    // the level.
    ASSERT_EQ(tree_node["children"].size(), 2u) << tree_node.dump();
    EXPECT_EQ(tree_node["children"][0]["role"], "treeitem");
    EXPECT_EQ(tree_node["children"][0]["name"], "Корень");
    EXPECT_EQ(tree_node["children"][0]["level"], 1);
    EXPECT_EQ(tree_node["children"][0]["s"], json::array({"expanded"}));
    EXPECT_EQ(tree_node["children"][1]["name"], "Список");
    EXPECT_EQ(tree_node["children"][1]["level"], 2);
    DestroyWindow(top);
}

// An open combo box list is a window of its own, above the one it opened in, read as a listbox
// of the options in view.
TEST(TakeSnapshot, OpenComboListIsAListboxAbove) {
    HWND top = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
    HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10,
                                 10, 200, 200, top, nullptr, nullptr, nullptr);
    ASSERT_NE(combo, nullptr);
    for (const wchar_t* text : {L"Без проверки", L"Использовать имя и пароль пользователя"}) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    platform::ui_host::PumpUntilIdle();

    const Snapshot snapshot = TakeSnapshot(1);
    // Returns the z of the first window that matches, or -1 when there is none. A smaller z is
    // nearer the viewer, so if the top window were missing, a list at z 0 or above would fail the
    // comparison.
    const auto z_of = [&](auto&& is) {
        const auto found = std::find_if(snapshot.windows.begin(), snapshot.windows.end(), is);
        return found == snapshot.windows.end() ? -1 : found->z;
    };
    const int top_z =
        z_of([&](const WindowSnapshot& w) { return w.id == reinterpret_cast<UINT_PTR>(top); });
    const auto list = std::find_if(
        snapshot.windows.begin(), snapshot.windows.end(),
        [](const WindowSnapshot& w) { return json::parse(w.tree)["role"] == "listbox"; });
    ASSERT_NE(list, snapshot.windows.end());
    EXPECT_LT(list->z, top_z) << "drawn over the window it opened in";
    ASSERT_FALSE(list->layers.empty());
    EXPECT_EQ(json::parse(list->layers.front().frame)["edge"], 1) << "its border is drawn";
    const json node = json::parse(list->tree);
    ASSERT_EQ(node["children"].size(), 2u) << node.dump();
    EXPECT_EQ(node["children"][0]["role"], "option");
    EXPECT_EQ(node["children"][0]["s"], json::array({"selected"}));
    EXPECT_EQ(node["children"][1]["name"], "Использовать имя и пароль пользователя");
    // The rectangle is left, top, right, bottom. The second option must have some height and end
    // within the list window, so a list that opened too short for both entries fails here.
    const json r = node["children"][1]["r"];
    EXPECT_GE(r[0].get<int>(), 0);
    EXPECT_LE(r[3].get<int>(), list->height);
    EXPECT_GT(r[3].get<int>(), r[1].get<int>());
    DestroyWindow(top);
}

}  // namespace
}  // namespace host
