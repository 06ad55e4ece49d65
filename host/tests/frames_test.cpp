// Frames: the outbox keeps only the newest snapshot of each window and sends a layer's
// operations only when they changed; snapshots of real windows never carry a password.
#include "frames.h"

#include "ui_host/modal_loop.h"

#include "controls/common_controls.h"
#include "user/controls.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace host {
namespace {

using nlohmann::json;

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
    EXPECT_FALSE(second[0]["layers"][0].contains("ops")) << "unchanged layer not resent";
    EXPECT_FALSE(second[0].contains("tree")) << "unchanged tree not resent";
    EXPECT_EQ(second[0]["layers"].size(), 2u) << "the layout is always sent";
    EXPECT_EQ(second[1]["layers"][0]["ops"], json::parse("[22]"));
    EXPECT_FALSE(second[1]["layers"][1].contains("ops"));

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
    std::string everything = found->tree;
    for (const LayerSnapshot& layer : found->layers) everything += layer.ops;
    EXPECT_EQ(everything.find("tajna"), std::string::npos) << everything;
    EXPECT_NE(everything.find("open-text"), std::string::npos) << "the plain edit is shown";
    EXPECT_NE(everything.find("********"), std::string::npos) << "the mask is drawn";
    const json tree = json::parse(found->tree);
    ASSERT_EQ(tree["children"].size(), 3u);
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
    const auto caret_of = [top] {
        const Snapshot snapshot = TakeSnapshot(1);
        for (const WindowSnapshot& window : snapshot.windows) {
            if (window.id == reinterpret_cast<UINT_PTR>(top)) return json::parse(window.caret);
        }
        return json();
    };
    EXPECT_TRUE(caret_of().is_null()) << "no focus, no caret";
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, 0);
    const json at_start = caret_of();
    SendMessageW(edit, EM_SETSEL, 3, 3);
    const json at_end = caret_of();
    ASSERT_TRUE(at_start.is_array());
    ASSERT_TRUE(at_end.is_array());
    EXPECT_GE(at_start[0].get<int>(), 20) << "inside the edit";
    EXPECT_GT(at_end[0].get<int>(), at_start[0].get<int>()) << "after the text";
    EXPECT_EQ(at_end[1], at_start[1]);
    EXPECT_GT(at_end[2].get<int>(), 0);
    DestroyWindow(top);
}

}  // namespace
}  // namespace host
