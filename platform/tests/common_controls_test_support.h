// A parent window for tests of the common controls: records WM_COMMAND and WM_NOTIFY codes and
// can answer notifications; makes child controls and finds screen points of client points.
#pragma once

#include "ui_test_support.h"

#include "atl/window.h"

#include "testing/ui/input_driver.h"
#include "user/controls.h"
#include "user/focus.h"

#include <functional>
#include <optional>
#include <vector>

namespace platform::testing {

struct ControlParent {
    std::vector<UINT> notices;   // WM_NOTIFY codes, in order
    std::vector<WORD> commands;  // WM_COMMAND codes, in order
    // Answers a WM_NOTIFY; nullopt gives 0.
    std::function<std::optional<LRESULT>(NMHDR*)> on_notify;
    // Answers other messages; nullopt passes them on.
    std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> other;
    Recorder recorder{
        [this](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> std::optional<LRESULT> {
            if (message == WM_NOTIFY) {
                auto* header = reinterpret_cast<NMHDR*>(lparam);
                notices.push_back(header->code);
                if (on_notify) {
                    if (auto answer = on_notify(header)) return *answer;
                }
                return 0;
            }
            if (message == WM_COMMAND) {
                commands.push_back(HIWORD(wparam));
                return 0;
            }
            if (other) return other(hwnd, message, wparam, lparam);
            return std::nullopt;
        }};
    WindowsGuard windows;
    HWND hwnd = windows(MakeUiWindow(&recorder, RECT{100, 100, 600, 500}));
    // Keys go to the focus of the active window with no modifier held, whatever earlier tests
    // of the process left behind.
    bool ready = [this] {
        SetForegroundWindow(hwnd);
        SetActiveWindow(hwnd);
        ReleaseModifiers();
        return true;
    }();

    static void ReleaseModifiers() {
        ui::InputDriver input;
        bool released = false;
        for (WORD key : {static_cast<WORD>(VK_MENU), static_cast<WORD>(VK_CONTROL),
                         static_cast<WORD>(VK_SHIFT)}) {
            if (GetKeyState(key) & 0x8000) {
                input.Key(key, true);
                released = true;
            }
        }
        if (released) Pump();
    }

    HWND Make(const wchar_t* class_name, DWORD style, int id, const wchar_t* text = L"",
              RECT rect = RECT{10, 10, 210, 110}) {
        return windows(
            CreateWindowExW(0, class_name, text, WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
                            rect.right - rect.left, rect.bottom - rect.top, hwnd,
                            reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr));
    }
    // The notification codes since the last call.
    std::vector<UINT> Notices() { return std::exchange(notices, {}); }
    std::vector<WORD> Commands() { return std::exchange(commands, {}); }
};

// The screen point of a client point of the window.
inline POINT ScreenPoint(HWND hwnd, POINT client) {
    ClientToScreen(hwnd, &client);
    return client;
}

}  // namespace platform::testing
