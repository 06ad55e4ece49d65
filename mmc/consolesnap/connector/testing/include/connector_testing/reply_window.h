// A message-only window of the calling thread that the connector's replies are posted to, and
// the ways the tests wait for them.
#pragma once

#include "user/message.h"
#include "user/window.h"

#include <chrono>
#include <thread>
#include <vector>

namespace connector_test {

struct Reply {
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
};

class ReplyWindow {
public:
    ReplyWindow() {
        static const ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &DefWindowProcW;
            wc.lpszClassName = L"ConnectorTestReplies";
            return RegisterClassExW(&wc);
        }();
        window_ = CreateWindowExW(0, MAKEINTATOM(atom), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, nullptr, nullptr);
    }
    ~ReplyWindow() { DestroyWindow(window_); }
    ReplyWindow(const ReplyWindow&) = delete;
    ReplyWindow& operator=(const ReplyWindow&) = delete;

    HWND get() const { return window_; }

    // Every message posted to the window up to and including the first one of last.
    std::vector<Reply> CollectUntil(UINT last) {
        std::vector<Reply> replies;
        MSG msg{};
        while (GetMessageW(&msg, window_, 0, 0) > 0) {
            replies.push_back({msg.message, msg.wParam, msg.lParam});
            if (msg.message == last) break;
        }
        return replies;
    }

    // The messages posted since the last call, without waiting.
    std::vector<Reply> Take() {
        std::vector<Reply> replies;
        MSG msg{};
        while (PeekMessageW(&msg, window_, 0, 0, PM_REMOVE)) {
            replies.push_back({msg.message, msg.wParam, msg.lParam});
        }
        return replies;
    }

    // The wparam of the next message of that number (others are dropped); all bits set when the
    // queue ends first.
    WPARAM WaitForWparam(UINT message) {
        MSG msg{};
        while (GetMessageW(&msg, window_, 0, 0) > 0) {
            if (msg.message == message) return msg.wParam;
        }
        return ~WPARAM{0};
    }

    // True when message arrived within the limit (other messages are dropped).
    bool WaitFor(UINT message, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        MSG msg{};
        while (std::chrono::steady_clock::now() < end) {
            while (PeekMessageW(&msg, window_, 0, 0, PM_REMOVE)) {
                if (msg.message == message) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    HWND window_ = nullptr;
};

}  // namespace connector_test
