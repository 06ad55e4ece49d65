// One table of system metrics for a screen whose size the host sets; the other values are fixed
// so that layouts come out the same everywhere.
#include "user/system_metrics.h"

#include "ui/window_manager.h"
#include "ui_host/screen.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "user/geometry.h"
#include "user/message.h"

#include <atomic>
#include <vector>

namespace {

// Answers metric and parameter queries from three values the host can change and a table of
// constants. SetScreenSize stores the screen and task bar sizes and then tells the top-level
// windows; GetSystemMetrics and SystemParametersInfoW read those values anew on each call, so a
// window handling the message already sees the new work area. The values are atomics, as they may
// be read and set on different threads.
std::atomic<LONG> g_screen_width{1280};
std::atomic<LONG> g_screen_height{1024};
// The part of the screen below the work area (a task bar); a host may have none.
std::atomic<LONG> g_task_bar{platform::ui_host::kDefaultTaskBarHeight};

struct Metric {
    int index;
    int value;
};

// Searched from the start by index. Metrics that follow the screen size are worked out in
// GetSystemMetrics and do not belong here.
constexpr Metric kFixed[] = {
    {SM_CXVSCROLL, 17},     {SM_CYHSCROLL, 17},   {SM_CYCAPTION, 23},    {SM_CXBORDER, 1},
    {SM_CYBORDER, 1},       {SM_CXDLGFRAME, 3},   {SM_CYDLGFRAME, 3},    {SM_CYVTHUMB, 17},
    {SM_CXHTHUMB, 17},      {SM_CXICON, 32},      {SM_CYICON, 32},       {SM_CXCURSOR, 32},
    {SM_CYCURSOR, 32},      {SM_CYMENU, 20},      {SM_CYVSCROLL, 17},    {SM_CXHSCROLL, 17},
    {SM_SWAPBUTTON, 0},     {SM_CXMIN, 136},      {SM_CYMIN, 39},        {SM_CXSIZE, 36},
    {SM_CYSIZE, 22},        {SM_CXFRAME, 4},      {SM_CYFRAME, 4},       {SM_CXMINTRACK, 136},
    {SM_CYMINTRACK, 39},    {SM_CXDOUBLECLK, 4},  {SM_CYDOUBLECLK, 4},   {SM_CMOUSEBUTTONS, 3},
    {SM_CXEDGE, 2},         {SM_CYEDGE, 2},       {SM_CXSMICON, 16},     {SM_CYSMICON, 16},
    {SM_CYSMCAPTION, 19},   {SM_CXMENUCHECK, 15}, {SM_CYMENUCHECK, 15},  {SM_CXDRAG, 4},
    {SM_CYDRAG, 4},         {SM_CMONITORS, 1},    {SM_CXFOCUSBORDER, 1}, {SM_CYFOCUSBORDER, 1},
    {SM_CXPADDEDBORDER, 0},
};

}  // namespace

namespace platform::ui {

SIZE ScreenSize() { return SIZE{g_screen_width.load(), g_screen_height.load()}; }

}  // namespace platform::ui

namespace platform::ui_host {

void SetScreenSize(LONG width, LONG height, LONG task_bar) {
    // Requiring the height to exceed the bar keeps the work area at least one pixel high. Bad
    // sizes are dropped silently and the old ones stay.
    if (width <= 0 || task_bar < 0 || height <= task_bar) return;
    g_screen_width = width;
    g_screen_height = height;
    g_task_bar = task_bar;
    // Every top-level window hears of the new work area.
    std::vector<HWND> top;
    {
        // The list is copied so that the window manager's lock is not held while messages are
        // posted.
        std::scoped_lock lock(platform::ui::Wm().lock);
        top = platform::ui::Wm().top_level;
    }
    constexpr WPARAM kSetWorkArea = 0x002F;  // SPI_SETWORKAREA
    // Posted, so the host does not wait for the windows to respond.
    for (HWND hwnd : top) PostMessageW(hwnd, WM_SETTINGCHANGE, kSetWorkArea, 0);
}

}  // namespace platform::ui_host

int GetSystemMetrics(int index) noexcept {
    const SIZE screen = platform::ui::ScreenSize();
    switch (index) {
        case SM_CXSCREEN:
        case SM_CXVIRTUALSCREEN:
        case SM_CXFULLSCREEN:
            return screen.cx;
        case SM_CYSCREEN:
        case SM_CYVIRTUALSCREEN:
            return screen.cy;
        case SM_CYFULLSCREEN:
            // The work area less a caption: a 1024 screen with a 40 bar gives 1024 - 40 - 23 =
            // 961.
            return screen.cy - g_task_bar.load() - GetSystemMetrics(SM_CYCAPTION);
        case SM_CXMAXIMIZED:
            return screen.cx + 2 * GetSystemMetrics(SM_CXFRAME);
        case SM_CYMAXIMIZED:
            // A maximized window's frame hangs over both edges: the same screen gives 1024 - 40 +
            // 2 * 4 = 992.
            return screen.cy - g_task_bar.load() + 2 * GetSystemMetrics(SM_CYFRAME);
    }
    for (const Metric& metric : kFixed) {
        if (metric.index == index) return metric.value;
    }
    // An unknown index gives 0, the same as a listed metric whose value is 0.
    return 0;
}

// Supports reading only. The action decides the type written through the pointer, so the caller's
// variable must match it; the two unnamed arguments are ignored.
BOOL SystemParametersInfoW(UINT action, UINT, void* value, UINT) noexcept {
    if (value == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SIZE screen = platform::ui::ScreenSize();
    switch (action) {
        // The bar lies at the bottom, so the area starts at 0,0 and only its height shrinks.
        case SPI_GETWORKAREA:
            *static_cast<RECT*>(value) = RECT{0, 0, screen.cx, screen.cy - g_task_bar.load()};
            return TRUE;
        case SPI_GETWHEELSCROLLLINES:
            *static_cast<UINT*>(value) = 3;
            return TRUE;
        case SPI_GETKEYBOARDDELAY:
            *static_cast<int*>(value) = 1;
            return TRUE;
        case SPI_GETKEYBOARDSPEED:
            *static_cast<DWORD*>(value) = 31;
            return TRUE;
        case SPI_GETMOUSEHOVERTIME:
            *static_cast<UINT*>(value) = 400;
            return TRUE;
        case SPI_GETKEYBOARDCUES:
            *static_cast<BOOL*>(value) = FALSE;
            return TRUE;
        case SPI_GETDRAGFULLWINDOWS:
            *static_cast<BOOL*>(value) = TRUE;
            return TRUE;
        case SPI_GETFOCUSBORDERWIDTH:
        case SPI_GETFOCUSBORDERHEIGHT:
            *static_cast<UINT*>(value) = 1;
            return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
