// Rectangle helpers.
#include "user/rect.h"

#include <algorithm>

// Win32-style rectangle arithmetic in which right and bottom are exclusive edges; a null argument
// gives FALSE, except that IsRectEmpty counts a null rectangle as empty.
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) noexcept {
    if (rect == nullptr) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL InflateRect(LPRECT rect, int dx, int dy) noexcept {
    if (rect == nullptr) return FALSE;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) noexcept {
    if (rect == nullptr) return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL PtInRect(const RECT* rect, POINT point) noexcept {
    return rect != nullptr && point.x >= rect->left && point.x < rect->right &&
           point.y >= rect->top && point.y < rect->bottom;
}

BOOL IsRectEmpty(const RECT* rect) noexcept {
    return rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) noexcept {
    if (dst == nullptr || a == nullptr || b == nullptr) return FALSE;
    // Built in a local first, so dst may be the same rectangle as a or b. Rectangles that only
    // touch do not intersect: {0,0,10,10} and {10,0,20,10} give left 10 and right 10, which is
    // empty, so dst is zeroed.
    const RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                 std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *dst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}
