// The state behind GDI handles: the live object table, device contexts with their saved states,
// bitmaps holding what was drawn into them, and the surfaces of windows. One lock guards it all;
// nothing is called out while it is held.
#pragma once

#include "gdi/wingdi.h"
#include "ui_host/display_list.h"

#include <memory>
#include <mutex>
#include <vector>

namespace platform::gdi::detail {

enum class Kind { kPen, kBrush, kFont, kBitmap, kRegion, kDC, kIcon, kImageList };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    bool stock = false;
};

struct Pen : Object {
    Pen() : Object(Kind::kPen) {}
    LOGPEN log{};
    bool dc_pen = false;  // DC_PEN: the context's pen colour
};

struct Brush : Object {
    Brush() : Object(Kind::kBrush) {}
    LOGBRUSH log{};
    bool dc_brush = false;  // DC_BRUSH: the context's brush colour
};

struct Font : Object {
    Font() : Object(Kind::kFont) {}
    LOGFONTW log{};
};

struct Region : Object {
    Region() : Object(Kind::kRegion) {}
    RECT box{};
};

struct Bitmap : Object {
    Bitmap() : Object(Kind::kBitmap) {}
    int width = 0;
    int height = 0;
    WORD bits_pixel = 32;
    HDC selected_in = nullptr;
    // Shared with blits that copied it: written only when this is the last holder.
    std::shared_ptr<const ui_host::OpList> ops = std::make_shared<ui_host::OpList>();
};

struct Icon : Object {
    Icon() : Object(Kind::kIcon) {}
    int width = 0;
    int height = 0;
    WORD bits_pixel = 32;
    bool shared = false;
    std::shared_ptr<const ui_host::Pixels> pixels;
};

struct DcState {
    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ font = nullptr;
    HGDIOBJ bitmap = nullptr;
    COLORREF text_color = 0;
    COLORREF back_color = 0xFFFFFF;
    COLORREF dc_pen_color = 0;
    COLORREF dc_brush_color = 0xFFFFFF;
    int bk_mode = OPAQUE;
    POINT position{};
    POINT origin{};
    bool clipped = false;
    RECT clip{};  // device coordinates
};

struct Dc : Object {
    Dc() : Object(Kind::kDC) {}
    bool memory = false;
    HWND window = nullptr;  // a window's context records into its surface
    RECT bounds{};          // device coordinates of the surface
    DcState state;
    std::vector<DcState> saved;
};

struct Surface {
    std::shared_ptr<const ui_host::OpList> ops = std::make_shared<ui_host::OpList>();
};

std::mutex& Lock();

// Under the lock: registers an object; its handle.
HGDIOBJ AddObject(std::unique_ptr<Object> object);
// Under the lock: the live object of a handle (of the kind when given), or null.
Object* Find(HGDIOBJ handle);
template <class T>
T* FindAs(HGDIOBJ handle, Kind kind) {
    Object* object = Find(handle);
    return object != nullptr && object->kind == kind ? static_cast<T*>(object) : nullptr;
}
inline Dc* FindDc(HDC hdc) { return FindAs<Dc>(hdc, Kind::kDC); }
// Under the lock: removes and frees an object.
void RemoveObject(HGDIOBJ handle);
// Under the lock: a stock object.
HGDIOBJ Stock(int index);

// Under the lock: the list a context draws into (copied first when shared), null when it draws
// nowhere (a memory context with its stock bitmap).
ui_host::OpList* Target(Dc& dc);
// Under the lock: what a context's drawing holds now, for a blit.
std::shared_ptr<const ui_host::OpList> Snapshot(const Dc& dc);
// Under the lock: appends an op with the context's clip box.
void Record(Dc& dc, ui_host::DisplayOp op);
// Under the lock: the clip box of a context in device coordinates.
RECT ClipBox(const Dc& dc);
// Under the lock: the selected font's description.
LOGFONTW SelectedFont(const Dc& dc);
// Pen and brush colours as drawn (CLR_INVALID for the null pen or brush).
COLORREF PenColor(const Dc& dc, int* width, int* style);
COLORREF BrushColor(const Dc& dc, HBRUSH brush);

// Window surfaces, for the window layer: a context that records into the window's surface,
// with the client bounds and the area it may draw in (clear: the list starts anew).
HDC CreateWindowDc(HWND hwnd, const RECT& bounds, const RECT* paint, bool clear);
BOOL ReleaseWindowDc(HDC hdc);
void DropSurface(HWND hwnd);

// Images for the resource loaders and image lists: a bitmap of decoded pixels, an icon.
HBITMAP NewPixelBitmap(std::shared_ptr<const ui_host::Pixels> pixels, WORD bits_pixel);
HBITMAP NewBlankBitmap(int width, int height, WORD bits_pixel);
HICON NewIcon(std::shared_ptr<const ui_host::Pixels> pixels, WORD bits_pixel, bool shared);
// Makes an icon shared: DestroyIcon leaves it, and it no longer counts as live.
void MarkIconShared(HICON icon);

RECT Intersect(const RECT& a, const RECT& b);
bool IsEmpty(const RECT& r);

}  // namespace platform::gdi::detail
