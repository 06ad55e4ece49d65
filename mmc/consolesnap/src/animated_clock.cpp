// The animated clock.
#include "animated_clock.h"

#include "consolesnap/module.h"
#include "consolesnap_testing/clock_time.h"

#include "kernel/system_time.h"
#include "user/draw.h"
#include "user/paint.h"
#include "user/resource_loaders.h"
#include "user/timer.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <mutex>
#include <utility>

namespace Orvex {

namespace {

// Keeps a clock picture in two memory contexts and copies it to the window on paint. Start builds
// a face bitmap, which then stays unchanged, and a frame bitmap. On each frame timer tick
// DrawFrame copies the face over the old frame, draws the hands for the current time and
// invalidates the window; OnPaint then copies the finished frame out. LocalNow reads the system
// clock unless SetClockTime has put a function in its place, which this mutex guards. OnDestroy
// stops the timer, and the destructor frees the drawing objects.
std::mutex& ClockTimeLock() {
    static std::mutex lock;
    return lock;
}
std::function<SYSTEMTIME()>& ClockTime() {
    static std::function<SYSTEMTIME()> now;
    return now;
}

// A function set through SetClockTime runs with the lock held, so it must not call SetClockTime
// itself: the mutex is not recursive.
SYSTEMTIME LocalNow() {
    {
        std::scoped_lock lock(ClockTimeLock());
        if (ClockTime()) return ClockTime()();
    }
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    SYSTEMTIME time{};
    // tm counts years from 1900 and months from 0, so tm_year 125 and tm_mon 0 become 2025 and 1.
    time.wYear = static_cast<WORD>(local.tm_year + 1900);
    time.wMonth = static_cast<WORD>(local.tm_mon + 1);
    time.wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time.wDay = static_cast<WORD>(local.tm_mday);
    time.wHour = static_cast<WORD>(local.tm_hour);
    time.wMinute = static_cast<WORD>(local.tm_min);
    time.wSecond = static_cast<WORD>(local.tm_sec);
    time.wMilliseconds = static_cast<WORD>(milliseconds);
    return time;
}

constexpr double kPi = 3.1415926535;
constexpr double kTick = 2 * 3.1415926535 / 60;

// A hand from the centre to its tip at t minute ticks; floor or truncation of the offsets.
void DrawHand(HDC dc, HPEN pen, int cx, int cy, int length, double t, bool floorOffsets) {
    // Screen y grows downwards, so the angle starts at pi: t 0 gives the offset (0, -length),
    // straight up, and t 15 gives (length, 0), three o'clock.
    const double a = kPi - t * kTick;
    const double dx = length * std::sin(a);
    const double dy = length * std::cos(a);
    // The two roundings differ only for negative offsets: -3.5 becomes -4 with floor and -3 with
    // truncation.
    const int x = static_cast<int>(floorOffsets ? std::floor(dx) : std::trunc(dx));
    const int y = static_cast<int>(floorOffsets ? std::floor(dy) : std::trunc(dy));
    const HGDIOBJ previous = SelectObject(dc, pen);
    MoveToEx(dc, cx, cy, nullptr);
    LineTo(dc, cx + x, cy + y);
    // The pen must leave the context again, as FreeObjects and Start delete the pens without
    // deselecting them.
    SelectObject(dc, previous);
}

}  // namespace

namespace testing {

// An empty function brings the system clock back.
void SetClockTime(std::function<SYSTEMTIME()> now) {
    std::scoped_lock lock(ClockTimeLock());
    ClockTime() = std::move(now);
}

}  // namespace testing

CAnimatedClock::~CAnimatedClock() { FreeObjects(); }

// The bitmaps leave their contexts first, because a bitmap still selected into a context cannot be
// deleted. Handles are nulled afterwards, so a second call does nothing.
void CAnimatedClock::FreeObjects() {
    if (frameDc_ != nullptr && frameKept_ != nullptr) SelectObject(frameDc_, frameKept_);
    if (faceDc_ != nullptr && faceKept_ != nullptr) SelectObject(faceDc_, faceKept_);
    frameKept_ = faceKept_ = nullptr;
    for (HPEN* pen : {&hourPen_, &minutePen_, &secondPen_}) {
        if (*pen != nullptr) DeleteObject(*pen);
        *pen = nullptr;
    }
    for (HBITMAP* bitmap : {&frameBitmap_, &faceBitmap_}) {
        if (*bitmap != nullptr) DeleteObject(*bitmap);
        *bitmap = nullptr;
    }
    for (HDC* dc : {&frameDc_, &faceDc_}) {
        if (*dc != nullptr) DeleteDC(*dc);
        *dc = nullptr;
    }
}

bool CAnimatedClock::Start(int iconId, int mode, COLORREF handsColor, int hourWidth,
                           int minuteWidth, COLORREF secondColor, int secondWidth, int margin) {
    // A running clock keeps its settings; the new arguments are ignored.
    if (started_) return true;
    for (HPEN* pen : {&hourPen_, &minutePen_, &secondPen_}) {
        if (*pen != nullptr) DeleteObject(*pen);
    }
    hourPen_ = CreatePen(PS_SOLID, hourWidth, handsColor);
    minutePen_ = CreatePen(PS_SOLID, minuteWidth, handsColor);
    secondPen_ = CreatePen(PS_SOLID, secondWidth, secondColor);
    mode_ = mode;
    margin_ = margin;
    RECT client{};
    GetClientRect(&client);
    width_ = client.right - client.left;
    height_ = client.bottom - client.top;

    const HDC windowDc = ::GetDC(m_hWnd);
    if (windowDc == nullptr) return false;
    auto fail = [&] {
        ::ReleaseDC(m_hWnd, windowDc);
        return false;
    };
    // A second Start after a failed one builds the contexts again.
    if (frameDc_ != nullptr || faceDc_ != nullptr) {
        // FreeObjects deletes pens too, so the three just made are set aside while the old
        // contexts and bitmaps go.
        const HPEN pens[] = {hourPen_, minutePen_, secondPen_};
        hourPen_ = minutePen_ = secondPen_ = nullptr;
        FreeObjects();
        hourPen_ = pens[0];
        minutePen_ = pens[1];
        secondPen_ = pens[2];
    }
    faceDc_ = CreateCompatibleDC(windowDc);
    // Objects made before a failure stay in the members, for the next Start or the destructor to
    // free.
    if (faceDc_ == nullptr) return fail();
    faceBitmap_ = CreateCompatibleBitmap(windowDc, width_, height_);
    if (faceBitmap_ == nullptr) return fail();
    faceKept_ = SelectObject(faceDc_, faceBitmap_);
    FillRect(faceDc_, &client, GetSysColorBrush(COLOR_BTNFACE));
    const auto icon = static_cast<HICON>(LoadImageW(GetResourceInstance(), MAKEINTRESOURCEW(iconId),
                                                    IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
    if (icon != nullptr) {
        DrawIconEx(faceDc_, 0, 0, icon, width_, height_, 0, nullptr, DI_NORMAL);
        DestroyIcon(icon);
    }
    frameDc_ = CreateCompatibleDC(windowDc);
    if (frameDc_ == nullptr) return fail();
    frameBitmap_ = CreateCompatibleBitmap(windowDc, width_, height_);
    if (frameBitmap_ == nullptr) return fail();
    frameKept_ = SelectObject(frameDc_, frameBitmap_);
    ::ReleaseDC(m_hWnd, windowDc);
    // Drawn before the timer starts, so the first paint need not wait for a tick.
    DrawFrame();
    ::SetTimer(m_hWnd, kFrameTimer, kFramePeriod, nullptr);
    started_ = true;
    return true;
}

void CAnimatedClock::DrawFrame() {
    if (frameDc_ == nullptr || faceDc_ == nullptr) return;
    BitBlt(frameDc_, 0, 0, width_, height_, faceDc_, 0, 0, SRCCOPY);
    const SYSTEMTIME now = LocalNow();
    const int cx = width_ / 2;
    const int cy = height_ / 2;
    // For a 64 by 48 window and margin 4 the radius is 24 - 4 = 20, which gives hands of 10, 18
    // and 20 pixels.
    const int radius = (width_ < height_ ? width_ : height_) / 2 - margin_;
    const int mode = mode_ == 1 || mode_ == 2 ? mode_ : 0;
    if (mode != 2) {
        // The hour hand's place in minute ticks, five to the hour: 15:30 gives 5 * 3 + 2.5 = 17.5.
        DrawHand(frameDc_, hourPen_, cx, cy, radius / 2,
                 5 * (now.wHour % 12) + 5.0 * now.wMinute / 60, false);
        DrawHand(frameDc_, minutePen_, cx, cy, radius - 2, now.wMinute + now.wSecond / 60.0, true);
    }
    if (mode != 1) {
        DrawHand(frameDc_, secondPen_, cx, cy, radius, now.wSecond + now.wMilliseconds / 1000.0,
                 true);
    }
    Invalidate(FALSE);
}

LRESULT CAnimatedClock::OnTimer(UINT, WPARAM wparam, LPARAM, BOOL&) {
    if (wparam == kFrameTimer) DrawFrame();
    return 0;
}

LRESULT CAnimatedClock::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    PAINTSTRUCT paint{};
    const HDC dc = ::BeginPaint(m_hWnd, &paint);
    if (dc != nullptr && frameDc_ != nullptr) {
        BitBlt(dc, 0, 0, width_, height_, frameDc_, 0, 0, SRCCOPY);
    }
    ::EndPaint(m_hWnd, &paint);
    return 0;
}

// Reports the background as erased: OnPaint copies a whole frame over it, and erasing first would
// flicker.
LRESULT CAnimatedClock::OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }

// The contexts and bitmaps outlive the window; the bitmaps are only deselected here. With started_
// cleared, a later Start finds the old contexts and rebuilds them.
LRESULT CAnimatedClock::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    started_ = false;
    if (frameDc_ != nullptr && frameKept_ != nullptr) SelectObject(frameDc_, frameKept_);
    if (faceDc_ != nullptr && faceKept_ != nullptr) SelectObject(faceDc_, faceKept_);
    frameKept_ = faceKept_ = nullptr;
    ::KillTimer(m_hWnd, kFrameTimer);
    handled = FALSE;
    return 0;
}

}  // namespace Orvex
