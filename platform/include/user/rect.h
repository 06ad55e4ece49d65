// Rectangle helpers of the window layer.
#pragma once

#include "kernel/types.h"
#include "user/geometry.h"
#include "user/message.h"

// Sets the rectangle's sides; FALSE for a null rectangle.
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) noexcept;
// Moves the sides out by dx and dy (in for negative values); FALSE for a null rectangle.
BOOL InflateRect(LPRECT rect, int dx, int dy) noexcept;
BOOL OffsetRect(LPRECT rect, int dx, int dy) noexcept;
// Whether the point is inside: left and top included, right and bottom not.
BOOL PtInRect(const RECT* rect, POINT point) noexcept;
// Whether the rectangle has no area (or is null).
BOOL IsRectEmpty(const RECT* rect) noexcept;
// The common part of two rectangles in *dst; FALSE and an empty *dst when there is none.
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) noexcept;
