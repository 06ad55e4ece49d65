// Visible recording windows for tests of the window manager: top-level popups and children of
// a class that takes double clicks and shows the hand cursor.
#pragma once

#include "window_test_support.h"

#include "user/cursor.h"
#include "user/dialog.h"
#include "user/geometry.h"
#include "user/input.h"

#include <string_view>
#include <vector>

namespace platform::testing {

// A plain DLGTEMPLATE in memory: the header, then items on DWORD boundaries, each of a system
// class atom (0x0080 button, 0x0081 edit, 0x0082 static) with its text.
class PlainTemplate {
public:
    PlainTemplate(DWORD style, std::wstring_view title, short cx, short cy, WORD point_size,
                  std::wstring_view face) {
        Dword(style);
        Dword(0);
        count_at_ = words_.size();
        Word(0);
        for (short v : {short{0}, short{0}, cx, cy}) Word(static_cast<WORD>(v));
        Word(0);  // no menu
        Word(0);  // the dialog class
        Text(title);
        if (style & 0x40) {  // DS_SETFONT: the size and face only
            Word(point_size);
            Text(face);
        }
    }
    PlainTemplate& Item(WORD atom, WORD id, DWORD style, short x, short y, short cx, short cy,
                        std::wstring_view text) {
        if (words_.size() % 2 != 0) Word(0);
        Dword(style);
        Dword(0);
        for (short v : {x, y, cx, cy}) Word(static_cast<WORD>(v));
        Word(id);
        Word(0xFFFF);
        Word(atom);
        Text(text);
        Word(0);  // no creation data
        ++words_[count_at_];
        return *this;
    }
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }
    std::size_t size() const { return words_.size() * sizeof(WORD); }

private:
    void Word(WORD w) { words_.push_back(w); }
    void Dword(DWORD d) {
        Word(static_cast<WORD>(d & 0xFFFF));
        Word(static_cast<WORD>(d >> 16));
    }
    void Text(std::wstring_view text) {
        for (wchar_t c : text) Word(static_cast<WORD>(c));
        Word(0);
    }

    std::size_t count_at_ = 0;
    std::vector<WORD> words_;
};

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
