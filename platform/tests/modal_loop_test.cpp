// The shared modal loop: the owner is disabled meanwhile and enabled before the modal window
// goes, nested loops end on their own flags, WM_QUIT ends every level and is posted again once,
// replies from other threads arrive inside, and nesting is bounded.
#include "ui_host/modal_loop.h"

#include "ui_test_support.h"

#include "user/focus.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using platform::testing::MakeUiWindow;
using platform::testing::Recorder;
using platform::testing::WindowsGuard;
using platform::ui_host::ModalEnd;
using platform::ui_host::RunModalLoop;

constexpr UINT kOpenInner = WM_APP + 1;
constexpr UINT kEndInner = WM_APP + 2;
constexpr UINT kEndOuter = WM_APP + 3;
constexpr UINT kQuit = WM_APP + 4;

// An inner end must leave the outer loop running; the owner is disabled for the loop and
// enabled again before the modal window is destroyed.
TEST(ModalLoop, NestedLoopsEndOnTheirOwnFlags) {
    bool inner_ended = false;
    bool outer_ended = false;
    std::vector<UINT> log;
    ModalEnd inner_result = ModalEnd::kTooDeep;
    HWND modal = nullptr;
    Recorder recorder([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        switch (message) {
            case kOpenInner:
                log.push_back(message);
                PostMessageW(modal, kEndInner, 0, 0);
                PostMessageW(modal, kEndOuter, 0, 0);
                inner_result = RunModalLoop(modal, [&] { return inner_ended; });
                log.push_back(0);
                return 0;
            case kEndInner:
                inner_ended = true;
                log.push_back(message);
                return 0;
            case kEndOuter:
                outer_ended = true;
                log.push_back(message);
                return 0;
        }
        return std::nullopt;
    });
    WindowsGuard guard;
    HWND owner = guard(MakeUiWindow(&recorder, {0, 0, 100, 100}));
    modal = guard(MakeUiWindow(&recorder, {10, 10, 50, 50}, WS_POPUP | WS_VISIBLE, owner));
    PostMessageW(modal, kOpenInner, 0, 0);
    bool owner_disabled_inside = false;
    const ModalEnd outer = RunModalLoop(owner, [&] {
        owner_disabled_inside = owner_disabled_inside || !IsWindowEnabled(owner);
        return outer_ended;
    });
    EXPECT_EQ(outer, ModalEnd::kEnded);
    EXPECT_EQ(inner_result, ModalEnd::kEnded);
    // The inner loop ended before the outer message was dispatched, which the outer loop took.
    EXPECT_EQ(log, (std::vector<UINT>{kOpenInner, kEndInner, 0, kEndOuter}));
    EXPECT_TRUE(owner_disabled_inside);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(IsWindowEnabled(modal)) << "the inner loop re-enabled its owner";
    const auto before = recorder.received().size();
    DestroyWindow(modal);
    EXPECT_EQ(GetActiveWindow(), owner) << "enabled in time to take the activation";
    (void)before;
}

// WM_QUIT must end every level, each posting it again, so that exactly one is left for the
// thread's own loop with its exit code.
TEST(ModalLoop, QuitEndsEveryLevelAndIsPostedOnce) {
    std::vector<ModalEnd> ends;
    HWND hwnd = nullptr;
    std::function<void(int)> open = [&](int depth) {
        if (depth == 3) {
            PostMessageW(hwnd, kQuit, 0, 0);
        } else {
            PostMessageW(hwnd, kOpenInner, static_cast<WPARAM>(depth) + 1, 0);
        }
        ends.push_back(RunModalLoop(nullptr, [] { return false; }));
    };
    Recorder recorder([&](HWND, UINT message, WPARAM wparam, LPARAM) -> std::optional<LRESULT> {
        if (message == kOpenInner) open(static_cast<int>(wparam));
        if (message == kQuit) PostQuitMessage(42);
        return std::nullopt;
    });
    WindowsGuard guard;
    hwnd = guard(MakeUiWindow(&recorder, {0, 0, 100, 100}));
    open(1);
    EXPECT_EQ(ends, (std::vector<ModalEnd>{ModalEnd::kQuit, ModalEnd::kQuit, ModalEnd::kQuit}));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 42u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "posted once";
}

// A reply posted by another thread must be dispatched inside the modal loop, whose idle hook
// runs while it waits.
TEST(ModalLoop, ReplyFromAnotherThreadArrivesInside) {
    bool ended = false;
    Recorder recorder([&](HWND, UINT message, WPARAM wparam, LPARAM) -> std::optional<LRESULT> {
        if (message == kEndOuter) ended = wparam == 5;
        return std::nullopt;
    });
    WindowsGuard guard;
    HWND hwnd = guard(MakeUiWindow(&recorder, {0, 0, 100, 100}));
    int idles = 0;
    std::thread worker;
    platform::ui_host::SetIdleHook([&] {
        if (idles++ == 0) worker = std::thread([hwnd] { PostMessageW(hwnd, kEndOuter, 5, 0); });
    });
    EXPECT_EQ(RunModalLoop(nullptr, [&] { return ended; }), ModalEnd::kEnded);
    platform::ui_host::SetIdleHook(nullptr);
    worker.join();
    EXPECT_GE(idles, 1);
}

// Nesting past the limit must be refused without touching the owner.
TEST(ModalLoop, NestingIsBounded) {
    Recorder recorder;
    WindowsGuard guard;
    HWND owner = guard(MakeUiWindow(&recorder, {0, 0, 100, 100}));
    int deepest = 0;
    ModalEnd refused = ModalEnd::kEnded;
    std::function<void()> nest = [&] {
        deepest = std::max(deepest, platform::ui_host::ModalDepth());
        if (platform::ui_host::ModalDepth() == platform::ui_host::kMaxModalDepth) {
            EnableWindow(owner, TRUE);
            refused = RunModalLoop(owner, [] { return false; });
            EXPECT_TRUE(IsWindowEnabled(owner));
            return;
        }
        bool done = false;
        platform::ui_host::SetIdleHook([&] {
            platform::ui_host::SetIdleHook(nullptr);
            nest();
            done = true;
        });
        RunModalLoop(nullptr, [&] { return done; });
    };
    nest();
    EXPECT_EQ(deepest, platform::ui_host::kMaxModalDepth);
    EXPECT_EQ(refused, ModalEnd::kTooDeep);
    EXPECT_EQ(platform::ui_host::ModalDepth(), 0);
}

}  // namespace
