// A window class for tests whose windows record the messages they receive and hand them to a
// handler the test sets; the recorder is passed as the creation parameter.
#pragma once

#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::testing {

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wparam;

    bool operator==(const Received&) const = default;
};

class Recorder {
public:
    // Handles a message instead of DefWindowProcW; nullopt passes it on.
    using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

    explicit Recorder(Handler handler = {}) : handler_(std::move(handler)) {}

    void Add(const Received& received) {
        std::scoped_lock lock(lock_);
        received_.push_back(received);
    }
    std::vector<Received> received() const {
        std::scoped_lock lock(lock_);
        return received_;
    }
    // The messages received, in order, restricted to those in the list.
    std::vector<UINT> MessagesAmong(std::initializer_list<UINT> wanted) const {
        std::vector<UINT> messages;
        for (const Received& r : received()) {
            if (std::find(wanted.begin(), wanted.end(), r.message) != wanted.end()) {
                messages.push_back(r.message);
            }
        }
        return messages;
    }
    const Handler& handler() const { return handler_; }

private:
    mutable std::mutex lock_;
    std::vector<Received> received_;
    Handler handler_;
};

inline LRESULT RecordingProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* recorder = reinterpret_cast<Recorder*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (recorder) {
        recorder->Add({hwnd, message, wparam});
        if (recorder->handler()) {
            if (auto result = recorder->handler()(hwnd, message, wparam, lparam)) return *result;
        }
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

inline constexpr const wchar_t* kRecordingClass = L"RecordingTestWindow";

// Registers the recording class once per process (two pointer-sized extra slots per window and
// one per class).
inline void RegisterRecordingClass() {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &RecordingProcedure;
        wc.cbWndExtra = 2 * sizeof(LONG_PTR);
        wc.cbClsExtra = sizeof(LONG_PTR);
        wc.lpszClassName = kRecordingClass;
        return RegisterClassExW(&wc);
    }();
    ASSERT_NE(atom, 0);
}

// A message-only (or child) recording window of the calling thread.
inline HWND MakeWindow(Recorder* recorder, HWND parent = HWND_MESSAGE, DWORD style = 0) {
    RegisterRecordingClass();
    return CreateWindowExW(0, kRecordingClass, L"", style, 0, 0, 0, 0, parent, nullptr, nullptr,
                           recorder);
}

// Runs the calling thread's message loop until WM_QUIT; its exit code.
inline int RunMessageLoop() {
    MSG msg;
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        if (got == -1) return -1;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

}  // namespace platform::testing
