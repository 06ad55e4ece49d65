// A small window showing a running analogue clock of the local time over an icon, redrawn 20
// times a second; the wait dialog shows it while a command runs.
#pragma once

#include "atl/window.h"
#include "gdi/wingdi.h"

#include "kernel/types.h"

namespace Orvex {

class CAnimatedClock : public CWindowImpl<CAnimatedClock> {
public:
    // The timer that draws the next frame, and its period.
    static constexpr UINT_PTR kFrameTimer = 100;
    static constexpr UINT kFramePeriod = 50;

    CAnimatedClock() = default;
    // Deletes the pens, the bitmaps and the memory contexts.
    ~CAnimatedClock() override;
    CAnimatedClock(const CAnimatedClock&) = delete;
    CAnimatedClock& operator=(const CAnimatedClock&) = delete;

    BEGIN_MSG_MAP(CAnimatedClock)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    // Builds the face (the icon over the dialog colour) and the pens, draws the first frame and
    // starts the timer. Mode 0 draws all hands, 1 hour and minute, 2 the second hand only
    // (other values as 0). True at once when started; false when a context or bitmap cannot
    // be made.
    bool Start(int iconId, int mode, COLORREF handsColor, int hourWidth, int minuteWidth,
               COLORREF secondColor, int secondWidth, int margin);
    bool IsStarted() const noexcept { return started_; }

private:
    LRESULT OnTimer(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnPaint(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnEraseBackground(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    void DrawFrame();
    void FreeObjects();

    bool started_ = false;
    int mode_ = 0;
    int width_ = 0;
    int height_ = 0;
    int margin_ = 0;
    HDC frameDc_ = nullptr;
    HBITMAP frameBitmap_ = nullptr;
    HGDIOBJ frameKept_ = nullptr;
    HDC faceDc_ = nullptr;
    HBITMAP faceBitmap_ = nullptr;
    HGDIOBJ faceKept_ = nullptr;
    HPEN hourPen_ = nullptr;
    HPEN minutePen_ = nullptr;
    HPEN secondPen_ = nullptr;
};

}  // namespace Orvex
