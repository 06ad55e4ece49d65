// The window layer's drawing calls as display-list operations: fills and frames by brush or
// system colour, focus rectangles, frame controls, edges, icons and DrawStateW; the system colour
// scheme and its stock brushes; icons' lifetime and their bitmaps.
#include "gdi/gdi_state.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "user/draw.h"
#include "user/system_metrics.h"

#include <cwchar>
#include <utility>

using namespace platform::gdi::detail;

namespace {

// Indexed directly by a COLOR_* value, so the order of entries matters. Entry 25 belongs to no
// colour and only keeps 26 and above in their places; KnownColor keeps callers away from it.
constexpr COLORREF kSysColors[COLOR_MENUBAR + 1] = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
    RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
    RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),
    RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),
    RGB(215, 228, 242), RGB(51, 153, 255),  RGB(240, 240, 240),
};

// Both lookups below call this before they index the table. It turns away negative values, values
// past COLOR_MENUBAR and the gap at 25.
bool KnownColor(int index) { return index >= 0 && index <= COLOR_MENUBAR && index != 25; }

// Display ops hold device coordinates, and the mapping is a plain shift by the DC's origin without
// scaling. With the origin at (10, 20), the rectangle (1, 2, 5, 6) becomes (11, 22, 15, 26). The
// origin is read from the DC, so the caller holds the lock.
RECT Device(const Dc& dc, const RECT& r) {
    const POINT o = dc.state.origin;
    return RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
}

// Shared path of fills, frames, focus rectangles, frame controls and edges. It checks the
// rectangle and the DC, shifts the rectangle to device coordinates and records one op. The brush
// matters only for fills and frames; type and flags go into the op for whoever plays it back.
BOOL RecordRect(HDC hdc, const RECT* rect, ui_host::OpKind kind, UINT type, UINT flags,
                HBRUSH brush) {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The public callers are noexcept, so an exception that got past this function would end the
    // process. Here it becomes an error code.
    try {
        std::scoped_lock lock(Lock());
        Dc* dc = FindDc(hdc);
        if (dc == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        ui_host::DisplayOp op;
        op.kind = kind;
        op.rect = Device(*dc, *rect);
        op.type = type;
        op.flags = flags;
        if (kind == ui_host::OpKind::kFill || kind == ui_host::OpKind::kFrame) {
            op.brush = BrushColor(*dc, brush);
            // With no colour to paint there is nothing to record, and the call still counts as a
            // success.
            if (op.brush == CLR_INVALID) return TRUE;
            // A fill carries its raster operation in flags, which replaces the value passed in.
            if (kind == ui_host::OpKind::kFill) op.flags = PATCOPY;
        }
        // An empty rectangle records nothing but still returns TRUE. The rectangle is tested
        // before the op is moved from.
        if (!IsEmpty(op.rect)) Record(*dc, std::move(op));
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

// Under the lock: an image op of an icon's pixels stretched into (x, y, cx, cy).
ui_host::DisplayOp IconOp(const Dc& dc, const Icon& icon, int x, int y, int cx, int cy,
                          UINT flags) {
    ui_host::DisplayOp op;
    op.kind = ui_host::OpKind::kImage;
    // The destination is in device coordinates while the source stays in the icon's own pixels.
    // The op therefore states the stretch and no pixels are scaled here.
    op.rect = Device(dc, RECT{x, y, x + cx, y + cy});
    op.source = RECT{0, 0, icon.width, icon.height};
    // The pixels are reference counted, so a recorded op can still be played after DestroyIcon has
    // removed the icon.
    op.pixels = icon.pixels;
    op.flags = flags;
    return op;
}

}  // namespace

// An unknown index gives 0, which is also the value of black. GetSysColorBrush tells the two
// apart, as it returns null for an unknown index.
DWORD GetSysColor(int nIndex) noexcept { return KnownColor(nIndex) ? kSysColors[nIndex] : 0; }

HBRUSH GetSysColorBrush(int nIndex) noexcept {
    if (!KnownColor(nIndex)) return nullptr;
    // Each brush is made on first request and its handle is kept for the life of the process, so
    // repeated calls return the same handle. The lock guards this array as well as the object
    // table.
    static HBRUSH brushes[COLOR_MENUBAR + 1] = {};
    std::scoped_lock lock(Lock());
    if (brushes[nIndex] == nullptr) {
        auto brush = std::make_unique<Brush>();
        // The handle is cached and shared by all who ask for this colour, so the brush is marked
        // as stock and not as the property of one caller.
        brush->stock = true;
        brush->log = LOGBRUSH{BS_SOLID, kSysColors[nIndex], 0};
        brushes[nIndex] = static_cast<HBRUSH>(AddObject(std::move(brush)));
    }
    return brushes[nIndex];
}

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) noexcept {
    return RecordRect(hDC, lprc, ui_host::OpKind::kFill, 0, 0, hbr);
}

int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr) noexcept {
    return RecordRect(hDC, lprc, ui_host::OpKind::kFrame, 0, 0, hbr);
}

BOOL DrawFocusRect(HDC hDC, const RECT* lprc) noexcept {
    return RecordRect(hDC, lprc, ui_host::OpKind::kFocusRect, 0, 0, nullptr);
}

BOOL DrawFrameControl(HDC hdc, LPRECT lprc, UINT uType, UINT uState) noexcept {
    // The accepted types run from DFC_CAPTION to DFC_BUTTON, which leaves out DFC_POPUPMENU.
    if (uType < DFC_CAPTION || uType > DFC_BUTTON) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A null rectangle is sent on so that RecordRect reports it, which also makes the copy below
    // valid. Push buttons and the other control types use the whole rectangle.
    if (lprc == nullptr || uType != DFC_BUTTON || (uState & DFCS_BUTTONPUSH) != 0) {
        return RecordRect(hdc, lprc, ui_host::OpKind::kFrameControl, uType, uState, nullptr);
    }
    // A check box or radio button is drawn square, centred in the rectangle it is given.
    RECT square = *lprc;
    const LONG width = square.right - square.left;
    const LONG height = square.bottom - square.top;
    // The longer side is cut to the shorter one and the spare space is split between both ends. A
    // rectangle from 0 to 30 across and 10 high gets left 10 and right 20. Only the local copy
    // changes.
    if (width > height) {
        square.left += (width - height) / 2;
        square.right = square.left + height;
    } else if (height > width) {
        square.top += (height - width) / 2;
        square.bottom = square.top + width;
    }
    return RecordRect(hdc, &square, ui_host::OpKind::kFrameControl, uType, uState, nullptr);
}

BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags) noexcept {
    // The op is recorded first, so it holds the outer rectangle and not the one shrunk below.
    // Success also proves that qrc is not null.
    if (!RecordRect(hdc, qrc, ui_host::OpKind::kEdge, edge, grfFlags, nullptr)) return FALSE;
    if (grfFlags & BF_ADJUST) {
        // The outer and the inner ring take one pixel each. EDGE_RAISED has both, so with BF_RECT
        // and BF_ADJUST the rectangle (0, 0, 20, 10) becomes (2, 2, 18, 8).
        const LONG width = ((edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) ? 1 : 0) +
                           ((edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) ? 1 : 0);
        if (grfFlags & BF_LEFT) qrc->left += width;
        if (grfFlags & BF_TOP) qrc->top += width;
        if (grfFlags & BF_RIGHT) qrc->right -= width;
        if (grfFlags & BF_BOTTOM) qrc->bottom -= width;
    }
    return TRUE;
}

BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT, HBRUSH,
                UINT diFlags) noexcept {
    try {
        // One lock covers the lookup and the recording, so DestroyIcon on another thread cannot
        // remove the icon between them.
        std::scoped_lock lock(Lock());
        Dc* dc = FindDc(hdc);
        const auto* icon = FindAs<Icon>(hIcon, Kind::kIcon);
        if (dc == nullptr || icon == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // A zero size means 32 with DI_DEFAULTSIZE and the icon's own size without it. Width and
        // height are settled separately, so one may be given and the other left at zero.
        if (cxWidth == 0) cxWidth = (diFlags & DI_DEFAULTSIZE) ? 32 : icon->width;
        if (cyWidth == 0) cyWidth = (diFlags & DI_DEFAULTSIZE) ? 32 : icon->height;
        // Only the DI_NORMAL bits are kept. DrawStateW puts its state bits, from 0x0010 up, in the
        // same field, so the two sets do not collide.
        Record(*dc, IconOp(*dc, *icon, xLeft, yTop, cxWidth, cyWidth, diFlags & DI_NORMAL));
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon) noexcept {
    // Zero sizes together with DI_DEFAULTSIZE give 32 by 32 whatever the icon's own size is.
    return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

BOOL DrawStateW(HDC hdc, HBRUSH, DRAWSTATEPROC qfnCallBack, LPARAM lData, WPARAM wData, int x,
                int y, int cx, int cy, UINT uFlags) noexcept {
    // The low four bits choose what is drawn; the state bits such as DSS_DISABLED lie above them.
    const UINT kind = uFlags & 0x000F;
    const bool disabled = (uFlags & DSS_DISABLED) != 0;
    if (kind == DST_COMPLEX) {
        // The callback draws with the origin at (x, y); nothing is held while it runs.
        if (qfnCallBack == nullptr) return FALSE;
        POINT before{};
        // This also checks the DC, so the callback does not run on a bad handle.
        if (!GetViewportOrgEx(hdc, &before)) return FALSE;
        SetViewportOrgEx(hdc, before.x + x, before.y + y, nullptr);
        const BOOL drawn = qfnCallBack(hdc, lData, wData, cx, cy);
        // The saved origin is put back as an absolute value, which also undoes an origin the
        // callback set itself.
        SetViewportOrgEx(hdc, before.x, before.y, nullptr);
        return drawn;
    }
    if (kind == DST_TEXT || kind == DST_PREFIXTEXT) {
        const auto* text = reinterpret_cast<LPCWSTR>(lData);
        if (text == nullptr) return FALSE;
        // A zero wData means that the text ends at its NUL. Otherwise wData is the length in
        // characters and no NUL is needed.
        const int length =
            wData == 0 ? static_cast<int>(std::wcslen(text)) : static_cast<int>(wData);
        // Only a missing dimension is taken from the measured text. With cx 0 and cy 20, the width
        // is measured and the height stays 20.
        if (cx == 0 || cy == 0) {
            SIZE size{};
            if (!GetTextExtentPoint32W(hdc, text, length, &size)) return FALSE;
            if (cx == 0) cx = size.cx;
            if (cy == 0) cy = size.cy;
        }
        // DST_TEXT shows an ampersand as it is, while DST_PREFIXTEXT leaves it to DrawTextW as a
        // prefix. DT_NOCLIP is enough because the clip region set below does the clipping.
        const UINT format = DT_SINGLELINE | DT_NOCLIP | (kind == DST_TEXT ? DT_NOPREFIX : 0);
        // With an opaque background the shadow pass would paint over the highlight pass beneath
        // it.
        const int mode = SetBkMode(hdc, TRANSPARENT);
        const COLORREF colour = GetTextColor(hdc);
        // Embossed: the highlight one pixel down and right, then the shadow over it.
        struct Pass {
            int dx;
            COLORREF colour;
        } passes[2] = {{1, GetSysColor(COLOR_BTNHIGHLIGHT)}, {0, GetSysColor(COLOR_BTNSHADOW)}};
        // Normal text skips the highlight pass and draws the second one, at offset 0, in the DC's
        // own text colour.
        const int first = disabled ? 0 : 1;
        if (!disabled) passes[1].colour = colour;
        BOOL drawn = TRUE;
        for (int i = first; i < 2; ++i) {
            SetTextColor(hdc, passes[i].colour);
            // Intersecting can only shrink a clip region, so each pass needs its own save and
            // restore. With x 10 and cx 50 the passes clip to 11..61 and 10..60; without the
            // restore the shadow would lose its first column.
            SaveDC(hdc);
            IntersectClipRect(hdc, x + passes[i].dx, y + passes[i].dx, x + passes[i].dx + cx,
                              y + passes[i].dx + cy);
            RECT area{x + passes[i].dx, y + passes[i].dx, x + passes[i].dx + cx,
                      y + passes[i].dx + cy};
            // DrawTextW returns 0 on failure, but 0 is also normal for empty text. A failed pass
            // does not leave the loop, so the DC is still restored.
            if (DrawTextW(hdc, text, length, &area, format) == 0 && length > 0) drawn = FALSE;
            RestoreDC(hdc, -1);
        }
        SetTextColor(hdc, colour);
        SetBkMode(hdc, mode);
        return drawn;
    }
    if (kind == DST_ICON || kind == DST_BITMAP) {
        try {
            std::scoped_lock lock(Lock());
            Dc* dc = FindDc(hdc);
            if (dc == nullptr) return FALSE;
            if (kind == DST_ICON) {
                const auto* icon = FindAs<Icon>(reinterpret_cast<HGDIOBJ>(lData), Kind::kIcon);
                if (icon == nullptr) return FALSE;
                // A zero dimension falls back to the icon's own size, and the type bits are masked
                // off the flags.
                Record(*dc, IconOp(*dc, *icon, x, y, cx ? cx : icon->width, cy ? cy : icon->height,
                                   uFlags & 0xFFF0));
                return TRUE;
            }
            const auto* bitmap = FindAs<Bitmap>(reinterpret_cast<HGDIOBJ>(lData), Kind::kBitmap);
            // The blit replays the bitmap's recorded operations, so a bitmap without a list of
            // them cannot be drawn here.
            if (bitmap == nullptr || bitmap->ops == nullptr) return FALSE;
            ui_host::DisplayOp op;
            op.kind = ui_host::OpKind::kBlit;
            if (cx == 0) cx = bitmap->width;
            if (cy == 0) cy = bitmap->height;
            op.rect = Device(*dc, RECT{x, y, x + cx, y + cy});
            // The source has the size of the destination, so a bitmap is copied unscaled where an
            // icon would be stretched.
            op.source = RECT{0, 0, cx, cy};
            op.flags = uFlags & 0xFFF0;
            op.nested = bitmap->ops;
            Record(*dc, std::move(op));
            return TRUE;
        } catch (...) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
    }
    // Type values 5 to 15 match none of the branches and end here.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

BOOL DestroyIcon(HICON hIcon) noexcept {
    std::scoped_lock lock(Lock());
    const auto* icon = FindAs<Icon>(hIcon, Kind::kIcon);
    if (icon == nullptr) {
        SetLastError(ERROR_INVALID_ICON_HANDLE);
        return FALSE;
    }
    // A shared icon stays in the table and its handle stays valid, yet the caller is told the call
    // succeeded.
    if (!icon->shared) RemoveObject(hIcon);
    return TRUE;
}

BOOL GetIconInfo(HICON hIcon, ICONINFO* piconinfo) noexcept {
    std::shared_ptr<const ui_host::Pixels> pixels;
    WORD bits = 32;
    {
        std::scoped_lock lock(Lock());
        const auto* icon = FindAs<Icon>(hIcon, Kind::kIcon);
        if (icon == nullptr || piconinfo == nullptr) {
            SetLastError(ERROR_INVALID_ICON_HANDLE);
            return FALSE;
        }
        // Taking a reference under the lock keeps the pixels alive once the lock is released, even
        // if the icon is destroyed meanwhile.
        pixels = icon->pixels;
        bits = icon->bits_pixel;
    }
    try {
        piconinfo->fIcon = TRUE;
        // The hotspot reported is the centre of the image, so a 32 pixel wide icon gives 16.
        piconinfo->xHotspot = static_cast<DWORD>(pixels->width / 2);
        piconinfo->yHotspot = static_cast<DWORD>(pixels->height / 2);
        piconinfo->hbmColor = NewPixelBitmap(pixels, bits);
        // The icon's pixels are shared and const, so the mask is worked out on a copy.
        auto mask = std::make_shared<ui_host::Pixels>(*pixels);
        // The mask is black where the icon is drawn and white where the background shows through.
        // The cut is at half alpha: 0x80 turns black and 0x7F turns white.
        for (std::uint32_t& p : mask->argb) p = (p >> 24) >= 0x80 ? 0xFF000000 : 0xFFFFFFFF;
        piconinfo->hbmMask = NewPixelBitmap(std::move(mask), 1);
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}
