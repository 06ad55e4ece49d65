// Shapes, fills, gradients and blits recorded as display-list operations in device coordinates.
// A blit from a memory context nests what its bitmap holds.
#include "gdi/gdi_state.h"
#include "gdi/wingdi.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <algorithm>

using namespace platform::gdi::detail;

namespace {

// Moves a logical rectangle into device coordinates by adding the context's origin, with no
// scaling: with origin (10,20), the box 0,0,5,5 becomes 10,20,15,25. The corners are not reordered
// here, so callers that accept swapped corners sort them first.
RECT Device(const Dc& dc, int left, int top, int right, int bottom) {
    const POINT o = dc.state.origin;
    return RECT{left + o.x, top + o.y, right + o.x, bottom + o.y};
}

// Call with the lock held and keep holding it while the pointer is in use, since RemoveObject
// frees objects under that same lock. A null result has already set the last error, so callers
// just return FALSE.
Dc* DcOrFail(HDC hdc) {
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

// Shared body of Rectangle and Ellipse. Both are noexcept, so an exception that got past this
// catch would end the process; it becomes a failed call instead.
BOOL Shape(HDC hdc, ui_host::OpKind kind, int left, int top, int right, int bottom) {
    try {
        std::scoped_lock lock(Lock());
        Dc* dc = DcOrFail(hdc);
        if (dc == nullptr) return FALSE;
        ui_host::DisplayOp op;
        op.kind = kind;
        // Corners may come in either order: 50,40,10,20 is stored as 10,20,50,40.
        op.rect = Device(*dc, std::min(left, right), std::min(top, bottom), std::max(left, right),
                         std::max(top, bottom));
        // A null pen or brush yields CLR_INVALID, and the shape is still recorded with that value.
        op.pen = PenColor(*dc, &op.pen_width, &op.pen_style);
        op.brush = BrushColor(*dc, static_cast<HBRUSH>(dc->state.brush));
        Record(*dc, std::move(op));
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

// Raster operations that do not read the source.
bool NeedsSource(DWORD rop) { return rop != PATCOPY && rop != BLACKNESS && rop != WHITENESS; }

}  // namespace

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) noexcept {
    std::scoped_lock lock(Lock());
    Dc* dc = DcOrFail(hdc);
    if (dc == nullptr) return FALSE;
    if (lppt) *lppt = dc->state.position;
    // The position is kept without the origin, which LineTo adds when it draws. An origin changed
    // in between therefore shifts the start of the line too.
    dc->state.position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) noexcept {
    try {
        std::scoped_lock lock(Lock());
        Dc* dc = DcOrFail(hdc);
        if (dc == nullptr) return FALSE;
        const POINT o = dc->state.origin;
        ui_host::DisplayOp op;
        op.kind = ui_host::OpKind::kLine;
        op.points[0] = POINT{dc->state.position.x + o.x, dc->state.position.y + o.y};
        op.points[1] = POINT{x + o.x, y + o.y};
        // Right and bottom are exclusive, so one is added to keep flat lines from having an empty
        // box: (10,5) to (30,5) gives 10,5,31,6.
        op.rect =
            RECT{std::min(op.points[0].x, op.points[1].x), std::min(op.points[0].y, op.points[1].y),
                 std::max(op.points[0].x, op.points[1].x) + 1,
                 std::max(op.points[0].y, op.points[1].y) + 1};
        op.pen = PenColor(*dc, &op.pen_width, &op.pen_style);
        op.brush = CLR_INVALID;
        // Must follow the reading of the old position into points[0]. It also comes before the pen
        // check, so a null pen draws nothing but still moves the position.
        dc->state.position = POINT{x, y};
        if (op.pen != CLR_INVALID) Record(*dc, std::move(op));
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) noexcept {
    return Shape(hdc, ui_host::OpKind::kRectangle, left, top, right, bottom);
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) noexcept {
    return Shape(hdc, ui_host::OpKind::kEllipse, left, top, right, bottom);
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) noexcept {
    try {
        std::scoped_lock lock(Lock());
        Dc* dc = DcOrFail(hdc);
        if (dc == nullptr) return FALSE;
        ui_host::DisplayOp op;
        op.kind = ui_host::OpKind::kFill;
        // A negative extent reaches left or up from the start: x=50 with w=-20 covers 30 to 50.
        op.rect = Device(*dc, std::min(x, x + w), std::min(y, y + h), std::max(x, x + w),
                         std::max(y, y + h));
        op.flags = rop;
        if (rop == BLACKNESS) {
            op.brush = 0;
        } else if (rop == WHITENESS) {
            op.brush = RGB(255, 255, 255);
        } else {
            op.brush = BrushColor(*dc, static_cast<HBRUSH>(dc->state.brush));
            // With a null brush there is nothing to paint, which counts as success and records no
            // op.
            if (op.brush == CLR_INVALID) return TRUE;
        }
        Record(*dc, std::move(op));
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                int ySrc, int wSrc, int hSrc, DWORD rop) noexcept {
    // Has to run before the lock is taken: PatBlt locks the same std::mutex, which a thread may
    // not lock twice.
    if (!NeedsSource(rop)) return PatBlt(hdcDest, xDest, yDest, wDest, hDest, rop);
    try {
        std::scoped_lock lock(Lock());
        // Both handles are looked up before the sizes are checked, so a bad handle fails even when
        // the blit would copy nothing.
        Dc* dc = DcOrFail(hdcDest);
        const Dc* source = DcOrFail(hdcSrc);
        if (dc == nullptr || source == nullptr) return FALSE;
        if (wDest == 0 || hDest == 0 || wSrc <= 0 || hSrc <= 0) return TRUE;
        ui_host::DisplayOp op;
        op.kind = ui_host::OpKind::kBlit;
        op.rect = Device(*dc, xDest, yDest, xDest + wDest, yDest + hDest);
        const POINT so = source->state.origin;
        // The source rectangle is shifted by the source context's own origin, not the
        // destination's: xSrc=5 and wSrc=20 with origin x=10 read from 15 to 35.
        op.source = RECT{xSrc + so.x, ySrc + so.y, xSrc + so.x + wSrc, ySrc + so.y + hSrc};
        op.flags = rop;
        // The op holds a shared reference to the source's list. Target copies a shared list before
        // it is written, so later drawing into the source leaves this blit unchanged.
        op.nested = Snapshot(*source);
        if (hdcSrc == hdcDest) {
            // A copy within one surface: what was there before this op.
            op.nested = std::make_shared<ui_host::OpList>(*op.nested);
        }
        Record(*dc, std::move(op));
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

// Passing cx and cy as both extents means no scaling. The lock is left to the callee.
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) noexcept {
    return StretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

BOOL GradientFill(HDC hdc, TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh,
                  ULONG ulMode) noexcept {
    // Only the two rectangle modes pass, which is what makes the cast of pMesh to GRADIENT_RECT
    // valid.
    if (pVertex == nullptr || pMesh == nullptr ||
        (ulMode != GRADIENT_FILL_RECT_H && ulMode != GRADIENT_FILL_RECT_V)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* mesh = static_cast<const GRADIENT_RECT*>(pMesh);
    // Every index is checked before anything is recorded, so a bad last entry does not leave the
    // earlier rectangles drawn.
    for (ULONG i = 0; i < nMesh; ++i) {
        if (mesh[i].UpperLeft >= nVertex || mesh[i].LowerRight >= nVertex) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    try {
        std::scoped_lock lock(Lock());
        Dc* dc = DcOrFail(hdc);
        if (dc == nullptr) return FALSE;
        // Vertex channels are 16 bits wide and only the high byte is kept: 0x80FF becomes 0x80.
        auto colour = [](const TRIVERTEX& v) {
            return RGB(static_cast<BYTE>(v.Red >> 8), static_cast<BYTE>(v.Green >> 8),
                       static_cast<BYTE>(v.Blue >> 8));
        };
        for (ULONG i = 0; i < nMesh; ++i) {
            const TRIVERTEX& a = pVertex[mesh[i].UpperLeft];
            const TRIVERTEX& b = pVertex[mesh[i].LowerRight];
            ui_host::DisplayOp op;
            op.kind = ui_host::OpKind::kGradient;
            // The first colour is the upper left vertex's, wherever the vertices lie.
            op.rect = Device(*dc, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                             std::max(a.y, b.y));
            op.colors[0] = colour(a);
            op.colors[1] = colour(b);
            op.flags = ulMode;
            // A rectangle without area is skipped, and the call still succeeds.
            if (!IsEmpty(op.rect)) Record(*dc, std::move(op));
        }
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}
