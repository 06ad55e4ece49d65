// The window manager's state: geometry, stacking and paint state of each window, and the focus,
// activation, capture and input of each thread, under one lock. No procedure is called and no
// queue is locked while it is held.
#pragma once

#include "user/geometry.h"
#include "user/input.h"
#include "user/paint.h"
#include "user/window.h"

#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform::ui {

struct ScrollBar {
    int min = 0;
    int max = 0;
    UINT page = 0;
    int pos = 0;
    int track = 0;
};

struct WmWindow {
    HWND hwnd;
    DWORD thread;
    HWND parent = nullptr;  // a child's parent; null for a top-level window
    HWND owner = nullptr;
    RECT rect{};                 // in the parent's client coordinates (the screen for top-level)
    RECT insets{};               // the non-client frame on each side
    std::vector<HWND> children;  // top first
    bool invalid = false;
    bool erase = false;
    RECT update{};       // client coordinates, bounds of the invalid area
    bool redraw = true;  // WM_SETREDRAW
    bool painting = false;
    unsigned paint_round = ~0u;  // the round of its last WM_PAINT
    ScrollBar bars[2];
    HICON icons[2] = {nullptr, nullptr};
    bool need_size = false;       // an overlapped window gets WM_SIZE and WM_MOVE when first shown
    HMENU system_menu = nullptr;  // GetSystemMenu's copy, made on first use
};

// An input record as queued, with its time.
struct InputRecord {
    INPUT input;
    DWORD time;
};

struct ClickState {
    HWND hwnd = nullptr;
    UINT button_message = 0;  // the WM_xBUTTONDOWN of the last click
    DWORD time = 0;
    POINT pt{};
};

struct ThreadState {
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    std::deque<InputRecord> input;
    BYTE keys[256] = {};  // as of retrieved messages: 0x80 down, 0x01 toggled
    ClickState last_click;
    std::vector<MSG> pending;  // messages made from records and not yet taken
    unsigned paint_round = 0;
};

struct WmState {
    std::mutex lock;
    std::unordered_map<HWND, WmWindow> windows;
    std::vector<HWND> top_level;  // top first
    std::vector<HWND> message_only;
    std::unordered_map<DWORD, ThreadState> threads;
    HWND foreground = nullptr;
    POINT cursor{};
    BYTE async_keys[256] = {};
    UINT double_click_time = 500;
};

WmState& Wm();

// Under Wm().lock: the window, or null.
WmWindow* FindWm(HWND hwnd);
// Under the lock: the list a window is stacked in.
std::vector<HWND>& SiblingsOf(const WmWindow& window);
// Under the lock: the window's client origin in screen coordinates.
POINT ClientOrigin(const WmWindow& window);
// Under the lock: the calling thread's state.
ThreadState& CurrentThreadState();

// Style bits without the lock.
DWORD StyleOf(HWND hwnd);
DWORD ExStyleOf(HWND hwnd);
// The non-client frame of a style.
RECT FrameInsets(DWORD style, DWORD ex_style);

// The window a screen point hits: the deepest visible, enabled one, topmost first. A window that
// answers WM_NCHITTEST with HTTRANSPARENT passes the point on to the windows below it in its own
// thread, its parent last. For pointer input every window is asked and a disabled top-level
// window under the point ends the search with disabled_top set; for WindowFromPoint only the
// calling thread's windows are asked and disabled top-level windows are passed over.
enum class HitFor { kInput, kQuery };
struct PointHit {
    HWND hwnd = nullptr;
    LRESULT hit = HTNOWHERE;
    bool disabled_top = false;
};
PointHit HitWindowAt(POINT screen, HitFor purpose);

// Focus and activation (focus.cpp).
void ActivateWindow(HWND hwnd, WORD how);
// A window is hidden or destroyed: activation moves on, and on destruction the focus leaves it.
void OnWindowGoing(HWND hwnd, bool destroying);
// Input (input.cpp).
bool TakeInputMessage(MSG* msg, HWND filter_hwnd, UINT min, UINT max, bool remove);
BOOL TranslateKey(const MSG* msg);
// Paint (paint.cpp).
bool TakePaintMessage(MSG* msg, HWND filter_hwnd, UINT min, UINT max, bool remove);
// Default handling (default_procedure.cpp); true when handled.
bool DefaultProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
// The window's tracking sizes by WM_GETMINMAXINFO, from the defaults of its style.
MINMAXINFO AskMinMax(HWND hwnd);
// WH_CBT hooks (hook.cpp): the hook chain's result, 0 to allow.
LRESULT CallCbtHooks(int code, WPARAM wparam, LPARAM lparam);
// The screen size of the metrics table (system_metrics.cpp).
SIZE ScreenSize();
// Wakes the queue of a thread (input or paint arrived).
void SignalThread(DWORD thread, DWORD kinds);

}  // namespace platform::ui
