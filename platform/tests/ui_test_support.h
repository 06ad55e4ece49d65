// Visible recording windows for tests of the window manager: top-level popups and children of
// a class that takes double clicks and shows the hand cursor.
#pragma once

#include "window_test_support.h"

#include "user/cursor.h"
#include "user/geometry.h"
#include "user/input.h"

#include <vector>

namespace platform::testing {

inline constexpr const wchar_t* kUiClass = L"UiTestWindow";

inline void RegisterUiClass() {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &RecordingProcedure;
        wc.hCursor = LoadCursorW(nullptr, IDC_HAND);
        wc.lpszClassName = kUiClass;
        return RegisterClassExW(&wc);
    }();
    ASSERT_NE(atom, 0);
}

// A window at rect (screen coordinates for a top-level one, the parent's client coordinates for
// a child); parent is the owner of a top-level window.
inline HWND MakeUiWindow(Recorder* recorder, RECT rect, DWORD style = WS_POPUP | WS_VISIBLE,
                         HWND parent = nullptr, const wchar_t* text = L"", LONG_PTR id = 0) {
    RegisterUiClass();
    return CreateWindowExW(0, kUiClass, text, style, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(id), nullptr,
                           recorder);
}

// Destroys the windows at the end of a test.
struct WindowsGuard {
    std::vector<HWND> windows;
    ~WindowsGuard() {
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (IsWindow(*it)) DestroyWindow(*it);
        }
    }
    HWND operator()(HWND hwnd) {
        windows.push_back(hwnd);
        return hwnd;
    }
};

// Dispatches the messages there are, paints included, without waiting.
inline void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace platform::testing
