// The live object table, stock objects, the creation and selection of pens, brushes, fonts,
// regions and bitmaps, memory contexts with their saved states, and the surfaces of windows.
#include "gdi/gdi_state.h"
#include "gdi/wingdi.h"
#include "ui_host/display_list.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "user/draw.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace platform::gdi::detail {
namespace {

// Keeps the GDI objects in one table keyed by their own address, which doubles as the handle, and
// carries out the calls that create, select, query and delete them. Drawing is not rasterised
// here: Record appends ops to a list held by a window's surface or by the bitmap selected into a
// memory context, and Snapshot shares that list with readers. The table is guarded by the single
// mutex from Lock. Public calls take it, while inner helpers such as Find, AddObject and Record
// rely on their caller holding it.
struct Table {
    // Owns the objects. Each is allocated on its own, so its address, and with it the handle,
    // stays put when the map grows.
    std::unordered_map<const void*, std::unique_ptr<Object>> objects;
    // What has been drawn in each window. An entry outlives the contexts that drew it and goes
    // when DropSurface is called.
    std::unordered_map<HWND, Surface> surfaces;
    // Indexed by the stock object constants; indices that MakeStock doesn't fill stay null.
    HGDIOBJ stock[DC_PEN + 1] = {};
    HGDIOBJ default_bitmap = nullptr;
    // Number of live objects that Counted accepts, as reported by GdiObjectCount.
    int counted = 0;
};

Table& TheTable() {
    // Never freed, so handles can still be looked up while static objects are being destroyed.
    static auto* table = new Table;
    return *table;
}

// Stock objects and shared icons are left out. The answer has to be the same when an object is
// added and when it is removed, or the count drifts; MarkIconShared makes up for the one change in
// between.
bool Counted(const Object& object) {
    if (object.stock) return false;
    return object.kind != Kind::kIcon || !static_cast<const Icon&>(object).shared;
}

HGDIOBJ AddStock(std::unique_ptr<Object> object) {
    // Set before AddObject, which would otherwise count the object.
    object->stock = true;
    return AddObject(std::move(object));
}

std::unique_ptr<Object> MakePen(int style, int width, COLORREF color) {
    auto pen = std::make_unique<Pen>();
    // A negative width becomes 0, which PenColor later reports as 1.
    pen->log = LOGPEN{static_cast<UINT>(style), POINT{std::max(width, 0), 0}, color};
    return pen;
}

std::unique_ptr<Object> MakeBrush(UINT style, COLORREF color) {
    auto brush = std::make_unique<Brush>();
    brush->log = LOGBRUSH{style, color, 0};
    return brush;
}

std::unique_ptr<Object> MakeGuiFont() {
    auto font = std::make_unique<Font>();
    // A negative height asks for the height of the characters rather than of the line cell; 11
    // pixels at 96 per inch is about 8 points.
    font->log.lfHeight = -11;
    font->log.lfWeight = FW_NORMAL;
    font->log.lfCharSet = DEFAULT_CHARSET;
    std::wcscpy(font->log.lfFaceName, L"MS Shell Dlg");
    return font;
}

// Runs on first use and fills the table once, with WHITE_BRUSH serving as the mark that it has
// run. AddObject doesn't call back into it, so there is no recursion.
void MakeStock(Table& table) {
    if (table.stock[WHITE_BRUSH] != nullptr) return;
    table.stock[WHITE_BRUSH] = AddStock(MakeBrush(BS_SOLID, RGB(255, 255, 255)));
    table.stock[LTGRAY_BRUSH] = AddStock(MakeBrush(BS_SOLID, RGB(192, 192, 192)));
    table.stock[GRAY_BRUSH] = AddStock(MakeBrush(BS_SOLID, RGB(128, 128, 128)));
    table.stock[DKGRAY_BRUSH] = AddStock(MakeBrush(BS_SOLID, RGB(64, 64, 64)));
    table.stock[BLACK_BRUSH] = AddStock(MakeBrush(BS_SOLID, RGB(0, 0, 0)));
    table.stock[NULL_BRUSH] = AddStock(MakeBrush(BS_NULL, 0));
    table.stock[WHITE_PEN] = AddStock(MakePen(PS_SOLID, 1, RGB(255, 255, 255)));
    table.stock[BLACK_PEN] = AddStock(MakePen(PS_SOLID, 1, RGB(0, 0, 0)));
    table.stock[NULL_PEN] = AddStock(MakePen(PS_NULL, 1, 0));
    table.stock[SYSTEM_FONT] = AddStock(MakeGuiFont());
    table.stock[DEFAULT_GUI_FONT] = AddStock(MakeGuiFont());
    auto dc_brush = std::make_unique<Brush>();
    // The flag makes BrushColor take the colour from the context, so this one shared brush can
    // look different in each context. The pen below works alike through PenColor.
    dc_brush->dc_brush = true;
    table.stock[DC_BRUSH] = AddStock(std::move(dc_brush));
    auto dc_pen = std::make_unique<Pen>();
    dc_pen->dc_pen = true;
    dc_pen->log.lopnWidth.x = 1;
    table.stock[DC_PEN] = AddStock(std::move(dc_pen));
    // The default bitmap of memory contexts.
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->width = bitmap->height = 1;
    bitmap->bits_pixel = 1;
    // Without a list, Target returns null, so drawing into a memory context before a real bitmap
    // is selected leaves nothing behind.
    bitmap->ops = nullptr;
    table.default_bitmap = AddStock(std::move(bitmap));
}

// MakeStock must have run, or the handles copied here would be null.
DcState DefaultState(Table& table) {
    DcState state;
    state.pen = table.stock[BLACK_PEN];
    state.brush = table.stock[WHITE_BRUSH];
    state.font = table.stock[SYSTEM_FONT];
    return state;
}

bool Uses(const DcState& state, HGDIOBJ handle) {
    return state.pen == handle || state.brush == handle || state.font == handle ||
           state.bitmap == handle;
}

// Whether any context has the object selected, now or in a saved state (other than except).
bool IsSelected(HGDIOBJ handle, const Dc* except = nullptr) {
    // Walks the whole table, so the cost grows with the number of live objects. Regions don't show
    // up here, since selecting one copies its box.
    for (const auto& [key, object] : TheTable().objects) {
        if (object->kind != Kind::kDC || object.get() == except) continue;
        const auto& dc = static_cast<const Dc&>(*object);
        if (Uses(dc.state, handle)) return true;
        // Saved states count too: a pen that was selected at SaveDC and replaced since can't be
        // deleted while that saved level exists.
        for (const DcState& saved : dc.saved) {
            if (Uses(saved, handle)) return true;
        }
    }
    return false;
}

Dc* DcOrFail(HDC hdc) {
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

// A handle that isn't a live bitmap gives an empty box, and nothing can then be drawn inside it.
RECT BitmapBounds(HGDIOBJ handle) {
    const auto* bitmap = FindAs<Bitmap>(handle, Kind::kBitmap);
    return bitmap == nullptr ? RECT{} : RECT{0, 0, bitmap->width, bitmap->height};
}

}  // namespace

// Not recursive: code that holds it must not call a function that takes it, such as SelectObject
// or NewBlankBitmap, or the thread blocks on itself.
std::mutex& Lock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// The right and bottom edges are outside the rectangle, so equal edges already mean empty.
bool IsEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// An empty result is turned into all zeros: 0..10 and 20..30 would give left 20 and right 10, and
// such crossed edges would spoil later arithmetic.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return IsEmpty(r) ? RECT{} : r;
}

HGDIOBJ AddObject(std::unique_ptr<Object> object) {
    Table& table = TheTable();
    // Read before the move below leaves object null.
    const HGDIOBJ handle = object.get();
    if (Counted(*object)) ++table.counted;
    table.objects.emplace(handle, std::move(object));
    return handle;
}

// The handle is used as a key and not followed, so a stale or made-up value gives null. Stock
// objects are made first so that their handles are found as well.
Object* Find(HGDIOBJ handle) {
    if (handle == nullptr) return nullptr;
    Table& table = TheTable();
    MakeStock(table);
    const auto found = table.objects.find(handle);
    return found == table.objects.end() ? nullptr : found->second.get();
}

// Doesn't look at whether the object is selected; DeleteObject checks that before calling. The
// count is adjusted before the erase, which destroys the object.
void RemoveObject(HGDIOBJ handle) {
    Table& table = TheTable();
    const auto found = table.objects.find(handle);
    if (found == table.objects.end()) return;
    if (Counted(*found->second)) --table.counted;
    table.objects.erase(found);
}

HGDIOBJ Stock(int index) {
    Table& table = TheTable();
    MakeStock(table);
    if (index < 0 || index > DC_PEN) return nullptr;
    return table.stock[index];
}

// Finds the list that drawing on this context appends to: the selected bitmap's for a memory
// context, the window's surface otherwise. Null means that there is nowhere to draw, and Record
// then drops the op.
ui_host::OpList* Target(Dc& dc) {
    std::shared_ptr<const ui_host::OpList>* list = nullptr;
    if (dc.memory) {
        auto* bitmap = FindAs<Bitmap>(dc.state.bitmap, Kind::kBitmap);
        if (bitmap == nullptr || bitmap->ops == nullptr) return nullptr;
        list = &bitmap->ops;
    } else {
        const auto found = TheTable().surfaces.find(dc.window);
        if (found == TheTable().surfaces.end()) return nullptr;
        list = &found->second.ops;
    }
    // Copy on write: a blit that took this list keeps what it saw.
    if (list->use_count() > 1) *list = std::make_shared<ui_host::OpList>(**list);
    // The list has a single holder after the step above, so writing through the cast changes no
    // snapshot.
    return const_cast<ui_host::OpList*>(list->get());
}

// Hands out the list itself instead of a copy; the added reference makes Target copy before the
// next op is recorded. The result is never null: a missing list is replaced by an empty one.
std::shared_ptr<const ui_host::OpList> Snapshot(const Dc& dc) {
    if (dc.memory) {
        const auto* bitmap = FindAs<Bitmap>(dc.state.bitmap, Kind::kBitmap);
        if (bitmap == nullptr || bitmap->ops == nullptr) {
            return std::make_shared<ui_host::OpList>();
        }
        return bitmap->ops;
    }
    const auto found = TheTable().surfaces.find(dc.window);
    if (found == TheTable().surfaces.end()) return std::make_shared<ui_host::OpList>();
    return found->second.ops;
}

// The drawable area in device coordinates. A clip can't widen it past the bitmap or the window
// bounds.
RECT ClipBox(const Dc& dc) {
    const RECT bounds = dc.memory ? BitmapBounds(dc.state.bitmap) : dc.bounds;
    return dc.state.clipped ? Intersect(bounds, dc.state.clip) : bounds;
}

void Record(Dc& dc, ui_host::DisplayOp op) {
    ui_host::OpList* target = Target(dc);
    if (target == nullptr) return;
    if (IsEmpty(op.clip)) {
        op.clip = ClipBox(dc);
    } else {
        op.clip = Intersect(op.clip, ClipBox(dc));
    }
    // Also catches an empty clip, which can't overlap anything.
    if (IsEmpty(Intersect(op.rect, op.clip))) return;  // nothing of it can show
    target->push_back(std::move(op));
}

LOGFONTW SelectedFont(const Dc& dc) {
    const auto* font = FindAs<Font>(dc.state.font, Kind::kFont);
    if (font != nullptr) return font->log;
    // The stock font is the fallback, so there is always a font to measure and draw with.
    return static_cast<const Font*>(Find(Stock(SYSTEM_FONT)))->log;
}

// CLR_INVALID means that no line is to be drawn, and width and style are then left as they were.
// Otherwise the width is at least 1.
COLORREF PenColor(const Dc& dc, int* width, int* style) {
    const auto* pen = FindAs<Pen>(dc.state.pen, Kind::kPen);
    if (pen == nullptr || pen->log.lopnStyle == PS_NULL) return CLR_INVALID;
    if (width) *width = std::max<int>(pen->log.lopnWidth.x, 1);
    if (style) *style = static_cast<int>(pen->log.lopnStyle);
    return pen->dc_pen ? dc.state.dc_pen_color : pen->log.lopnColor;
}

// CLR_INVALID means that nothing is to be filled.
COLORREF BrushColor(const Dc& dc, HBRUSH handle) {
    const auto index = reinterpret_cast<ULONG_PTR>(handle);
    // Windows allows a system colour index plus one in place of a brush handle: the value 6 stands
    // for index 5, COLOR_WINDOW. Such small values are caught first because they name no object in
    // the table.
    if (index >= 1 && index <= static_cast<ULONG_PTR>(COLOR_MENUBAR) + 1) {
        return GetSysColor(static_cast<int>(index - 1));
    }
    const auto* brush = FindAs<Brush>(handle, Kind::kBrush);
    if (brush == nullptr || brush->log.lbStyle == BS_NULL) return CLR_INVALID;
    return brush->dc_brush ? dc.state.dc_brush_color : brush->log.lbColor;
}

// Without clear, the new context goes on adding to what the window already shows. paint, if given,
// becomes the starting clip.
HDC CreateWindowDc(HWND hwnd, const RECT& bounds, const RECT* paint, bool clear) {
    std::scoped_lock lock(Lock());
    Table& table = TheTable();
    MakeStock(table);
    Surface& surface = table.surfaces[hwnd];
    // A new list replaces the old one instead of emptying it, so snapshots taken earlier keep
    // their ops.
    if (clear) surface.ops = std::make_shared<ui_host::OpList>();
    auto dc = std::make_unique<Dc>();
    dc->window = hwnd;
    dc->bounds = bounds;
    dc->state = DefaultState(table);
    if (paint != nullptr) {
        dc->state.clipped = true;
        dc->state.clip = *paint;
    }
    return static_cast<HDC>(AddObject(std::move(dc)));
}

// Memory contexts are turned away; they belong to DeleteDC. The surface stays, so what was drawn
// remains.
BOOL ReleaseWindowDc(HDC hdc) {
    std::scoped_lock lock(Lock());
    const Dc* dc = FindDc(hdc);
    if (dc == nullptr || dc->memory) return FALSE;
    RemoveObject(hdc);
    return TRUE;
}

// A context still open on the window afterwards finds no surface, and its drawing is dropped.
void DropSurface(HWND hwnd) {
    std::scoped_lock lock(Lock());
    TheTable().surfaces.erase(hwnd);
}

// Takes the lock itself, and does so only to add the finished object, so the caller must not hold
// it.
HBITMAP NewBlankBitmap(int width, int height, WORD bits_pixel) {
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bits_pixel = bits_pixel;
    std::scoped_lock lock(Lock());
    return static_cast<HBITMAP>(AddObject(std::move(bitmap)));
}

// The picture becomes a bitmap whose list starts with one image op covering it all; later drawing
// goes on top as further ops. pixels must not be null, and the caller must not hold the lock.
HBITMAP NewPixelBitmap(std::shared_ptr<const ui_host::Pixels> pixels, WORD bits_pixel) {
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->width = pixels->width;
    bitmap->height = pixels->height;
    bitmap->bits_pixel = bits_pixel;
    ui_host::DisplayOp op;
    op.kind = ui_host::OpKind::kImage;
    // The size has to be read before the next line moves pixels away.
    op.rect = op.source = op.clip = RECT{0, 0, pixels->width, pixels->height};
    op.pixels = std::move(pixels);
    bitmap->ops = std::make_shared<ui_host::OpList>(ui_host::OpList{std::move(op)});
    std::scoped_lock lock(Lock());
    return static_cast<HBITMAP>(AddObject(std::move(bitmap)));
}

HICON NewIcon(std::shared_ptr<const ui_host::Pixels> pixels, WORD bits_pixel, bool shared) {
    auto icon = std::make_unique<Icon>();
    icon->width = pixels->width;
    icon->height = pixels->height;
    icon->bits_pixel = bits_pixel;
    icon->shared = shared;
    icon->pixels = std::move(pixels);
    std::scoped_lock lock(Lock());
    return reinterpret_cast<HICON>(AddObject(std::move(icon)));
}

// The count is lowered here because RemoveObject won't do it once the icon is shared. Marking
// twice must not lower it twice, hence the early return.
void MarkIconShared(HICON handle) {
    std::scoped_lock lock(Lock());
    auto* icon = FindAs<Icon>(handle, Kind::kIcon);
    if (icon == nullptr || icon->shared) return;
    icon->shared = true;
    --TheTable().counted;
}

}  // namespace platform::gdi::detail

using namespace platform::gdi::detail;

namespace ui_host {

// Returns a copy made under the lock, so the caller can walk it while other threads draw. An
// unknown window gives an empty list.
OpList WindowOps(HWND hwnd) {
    std::scoped_lock lock(Lock());
    const auto found = TheTable().surfaces.find(hwnd);
    return found == TheTable().surfaces.end() ? OpList{} : *found->second.ops;
}

OpList BitmapOps(HBITMAP handle) {
    std::scoped_lock lock(Lock());
    const auto* bitmap = FindAs<Bitmap>(handle, Kind::kBitmap);
    return bitmap == nullptr || bitmap->ops == nullptr ? OpList{} : *bitmap->ops;
}

// Unlike CreateWindowDc, this doesn't create a surface for a window that has none.
void ClearWindowOps(HWND hwnd) {
    std::scoped_lock lock(Lock());
    const auto found = TheTable().surfaces.find(hwnd);
    if (found != TheTable().surfaces.end()) found->second.ops = std::make_shared<OpList>();
}

int GdiObjectCount() {
    std::scoped_lock lock(Lock());
    return TheTable().counted;
}

}  // namespace ui_host

HGDIOBJ GetStockObject(int i) noexcept {
    std::scoped_lock lock(Lock());
    return Stock(i);
}

HPEN CreatePen(int iStyle, int cWidth, COLORREF color) noexcept {
    if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        std::scoped_lock lock(Lock());
        return static_cast<HPEN>(AddObject(MakePen(iStyle, cWidth, color)));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HPEN CreatePenIndirect(const LOGPEN* plpen) noexcept {
    if (plpen == nullptr) return nullptr;
    return CreatePen(static_cast<int>(plpen->lopnStyle), plpen->lopnWidth.x, plpen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) noexcept {
    try {
        std::scoped_lock lock(Lock());
        // The mask keeps red, green and blue and drops the top byte.
        return static_cast<HBRUSH>(AddObject(MakeBrush(BS_SOLID, color & 0xFFFFFF)));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush) noexcept {
    if (plbrush == nullptr || (plbrush->lbStyle != BS_SOLID && plbrush->lbStyle != BS_NULL)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        std::scoped_lock lock(Lock());
        return static_cast<HBRUSH>(AddObject(MakeBrush(plbrush->lbStyle, plbrush->lbColor)));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HFONT CreateFontIndirectW(const LOGFONTW* lplf) noexcept {
    if (lplf == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        auto font = std::make_unique<Font>();
        font->log = *lplf;
        // The caller's name may fill the whole array, so the end is set here for code that reads
        // it as a string.
        font->log.lfFaceName[LF_FACESIZE - 1] = L'\0';
        std::scoped_lock lock(Lock());
        return static_cast<HFONT>(AddObject(std::move(font)));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HRGN CreateRectRgn(int x1, int y1, int x2, int y2) noexcept {
    try {
        auto region = std::make_unique<Region>();
        // The corners may come in any order: (10, 10, 0, 0) gives 0..10 both ways.
        region->box = RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
        if (IsEmpty(region->box)) region->box = RECT{};
        std::scoped_lock lock(Lock());
        return static_cast<HRGN>(AddObject(std::move(region)));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HRGN CreateRectRgnIndirect(const RECT* lprect) noexcept {
    if (lprect == nullptr) return nullptr;
    return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

// A region is a single rectangle, so RGN_OR gives the box around both: 0..10 and 20..30 become
// 0..30, gap included. The result is built in a local, so the target may also be one of the
// sources. Modes other than copy, and and or return ERROR and leave the target alone.
int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) noexcept {
    std::scoped_lock lock(Lock());
    auto* dst = FindAs<Region>(hrgnDst, Kind::kRegion);
    const auto* a = FindAs<Region>(hrgnSrc1, Kind::kRegion);
    const auto* b = FindAs<Region>(hrgnSrc2, Kind::kRegion);
    if (dst == nullptr || a == nullptr || (iMode != RGN_COPY && b == nullptr)) return ERROR;
    RECT box{};
    if (iMode == RGN_COPY) {
        box = a->box;
    } else if (iMode == RGN_AND) {
        box = Intersect(a->box, b->box);
    } else if (iMode == RGN_OR) {
        // An empty region is all zeros, and taking it into the minimum would stretch the box to
        // the origin.
        if (IsEmpty(a->box)) {
            box = b->box;
        } else if (IsEmpty(b->box)) {
            box = a->box;
        } else {
            box =
                RECT{std::min(a->box.left, b->box.left), std::min(a->box.top, b->box.top),
                     std::max(a->box.right, b->box.right), std::max(a->box.bottom, b->box.bottom)};
        }
    } else {
        return ERROR;
    }
    dst->box = box;
    return IsEmpty(box) ? NULLREGION : SIMPLEREGION;
}

int GetRgnBox(HRGN hrgn, LPRECT lprc) noexcept {
    std::scoped_lock lock(Lock());
    const auto* region = FindAs<Region>(hrgn, Kind::kRegion);
    if (region == nullptr || lprc == nullptr) return ERROR;
    *lprc = region->box;
    return IsEmpty(region->box) ? NULLREGION : SIMPLEREGION;
}

HDC CreateCompatibleDC(HDC hdc) noexcept {
    try {
        std::scoped_lock lock(Lock());
        Table& table = TheTable();
        MakeStock(table);
        // The given context is only checked for being live; nothing is copied from it, and null is
        // accepted.
        if (hdc != nullptr && FindDc(hdc) == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        auto dc = std::make_unique<Dc>();
        dc->memory = true;
        dc->state = DefaultState(table);
        dc->state.bitmap = table.default_bitmap;
        return static_cast<HDC>(AddObject(std::move(dc)));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// Handles memory contexts alone; window contexts end in ReleaseWindowDc.
BOOL DeleteDC(HDC hdc) noexcept {
    std::scoped_lock lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr || !dc->memory) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (auto* bitmap = FindAs<Bitmap>(dc->state.bitmap, Kind::kBitmap)) {
        // The bitmap outlives the context and has to be free for selection into another one.
        bitmap->selected_in = nullptr;
    }
    RemoveObject(hdc);
    return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) noexcept {
    WORD bits = 32;
    {
        // The lock ends with this block, because NewBlankBitmap takes it again and would block
        // forever.
        std::scoped_lock lock(Lock());
        const Dc* dc = FindDc(hdc);
        if (dc == nullptr || cx < 0 || cy < 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (dc->memory) {
            if (const auto* bitmap = FindAs<Bitmap>(dc->state.bitmap, Kind::kBitmap)) {
                // The depth follows the selected bitmap, so a fresh memory context, which holds
                // the 1-bit default bitmap, gives a 1-bit result.
                bits = bitmap->bits_pixel;
            }
        }
    }
    try {
        // A side of 0 is raised to 1, so CreateCompatibleBitmap(dc, 0, 0) makes a 1 by 1 bitmap.
        return NewBlankBitmap(std::max(cx, 1), std::max(cy, 1), bits);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void*) noexcept {
    if (nWidth <= 0 || nHeight <= 0 || nPlanes != 1 ||
        (nBitCount != 1 && nBitCount != 4 && nBitCount != 8 && nBitCount != 16 && nBitCount != 24 &&
         nBitCount != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        return NewBlankBitmap(nWidth, nHeight, static_cast<WORD>(nBitCount));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ ho) noexcept {
    std::scoped_lock lock(Lock());
    Object* object = Find(ho);
    // These kinds can't be deleted through this call.
    if (object == nullptr || object->kind == Kind::kDC || object->kind == Kind::kIcon ||
        object->kind == Kind::kImageList) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Stock objects report success but stay, since they are shared by the whole process.
    if (object->stock) return TRUE;
    // An object still selected into a context stays.
    if (IsSelected(ho)) return FALSE;
    RemoveObject(ho);
    return TRUE;
}

int GetObjectW(HANDLE h, int c, LPVOID pv) noexcept {
    std::scoped_lock lock(Lock());
    const Object* object = Find(h);
    if (object == nullptr) return 0;
    // A null buffer asks for the size needed. A short buffer gets as many bytes as fit, and the
    // return value tells how many.
    auto copy = [&](const auto& value) {
        const int size = static_cast<int>(sizeof value);
        if (pv == nullptr) return size;
        if (c <= 0) return 0;
        const int copied = std::min(c, size);
        std::memcpy(pv, &value, static_cast<std::size_t>(copied));
        return copied;
    };
    switch (object->kind) {
        case Kind::kPen:
            return copy(static_cast<const Pen*>(object)->log);
        case Kind::kBrush:
            return copy(static_cast<const Brush*>(object)->log);
        case Kind::kFont:
            return copy(static_cast<const Font*>(object)->log);
        case Kind::kBitmap: {
            const auto* bitmap = static_cast<const Bitmap*>(object);
            BITMAP out{};
            out.bmWidth = bitmap->width;
            out.bmHeight = bitmap->height;
            out.bmPlanes = 1;
            out.bmBitsPixel = bitmap->bits_pixel;
            // Rows are counted in whole 16-bit words: 10 pixels of 1 bit give (10 + 15) / 16 * 2 =
            // 2 bytes.
            out.bmWidthBytes = ((bitmap->width * bitmap->bits_pixel + 15) / 16) * 2;
            // Bitmaps are stricter than the other kinds: a buffer too small for the whole
            // structure gets nothing.
            if (pv != nullptr && c < static_cast<int>(sizeof out)) return 0;
            return copy(out);
        }
        case Kind::kRegion:
        case Kind::kDC:
        case Kind::kIcon:
        case Kind::kImageList:
            return 0;
    }
    return 0;
}

// 0 means a handle that isn't live, or an icon or image list; Graphics relies on this to refuse a
// dead context.
DWORD GetObjectType(HGDIOBJ h) noexcept {
    std::scoped_lock lock(Lock());
    const Object* object = Find(h);
    if (object == nullptr) return 0;
    switch (object->kind) {
        case Kind::kPen:
            return OBJ_PEN;
        case Kind::kBrush:
            return OBJ_BRUSH;
        case Kind::kFont:
            return OBJ_FONT;
        case Kind::kBitmap:
            return OBJ_BITMAP;
        case Kind::kRegion:
            return OBJ_REGION;
        case Kind::kDC:
            return static_cast<const Dc*>(object)->memory ? OBJ_MEMDC : OBJ_DC;
        case Kind::kIcon:
        case Kind::kImageList:
            return 0;
    }
    return 0;
}

// The kind of the object decides which slot of the state is replaced, and the former handle is
// returned so that the caller can put it back.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) noexcept {
    std::scoped_lock lock(Lock());
    Dc* dc = FindDc(hdc);
    Object* object = Find(h);
    if (dc == nullptr || object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HGDIOBJ before = nullptr;
    switch (object->kind) {
        case Kind::kPen:
            before = std::exchange(dc->state.pen, h);
            return before;
        case Kind::kBrush:
            before = std::exchange(dc->state.brush, h);
            return before;
        case Kind::kFont:
            before = std::exchange(dc->state.font, h);
            return before;
        case Kind::kBitmap: {
            auto* bitmap = static_cast<Bitmap*>(object);
            // A bitmap is drawn into by one memory context at a time.
            if (!dc->memory || (bitmap->selected_in != nullptr && bitmap->selected_in != hdc)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            if (auto* old = FindAs<Bitmap>(dc->state.bitmap, Kind::kBitmap)) {
                // Done before the new bitmap is marked: when the same bitmap is selected again,
                // the reverse order would leave it unmarked while still in use.
                old->selected_in = nullptr;
            }
            // The default bitmap is held by many contexts at once, so it is never tied to one.
            if (!bitmap->stock) bitmap->selected_in = hdc;
            return std::exchange(dc->state.bitmap, h);
        }
        case Kind::kRegion: {
            // The box is copied, so the region can be changed or deleted afterwards without
            // touching the clip. The return value is the kind of region, not a former handle.
            const RECT box = static_cast<const Region*>(object)->box;
            dc->state.clipped = true;
            dc->state.clip = box;
            return reinterpret_cast<HGDIOBJ>(
                static_cast<LONG_PTR>(IsEmpty(box) ? NULLREGION : SIMPLEREGION));
        }
        case Kind::kDC:
        case Kind::kIcon:
        case Kind::kImageList:
            break;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) noexcept {
    std::scoped_lock lock(Lock());
    const Dc* dc = FindDc(hdc);
    if (dc == nullptr) return nullptr;
    switch (type) {
        case OBJ_PEN:
            return dc->state.pen;
        case OBJ_BRUSH:
            return dc->state.brush;
        case OBJ_FONT:
            return dc->state.font;
        case OBJ_BITMAP:
            return dc->state.bitmap;
    }
    return nullptr;
}

// Returns the new depth, counted from 1, which RestoreDC accepts as a level; 0 means failure.
int SaveDC(HDC hdc) noexcept {
    std::scoped_lock lock(Lock());
    Dc* dc = DcOrFail(hdc);
    if (dc == nullptr) return 0;
    try {
        dc->saved.push_back(dc->state);
        return static_cast<int>(dc->saved.size());
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

BOOL RestoreDC(HDC hdc, int nSavedDC) noexcept {
    std::scoped_lock lock(Lock());
    Dc* dc = DcOrFail(hdc);
    if (dc == nullptr) return FALSE;
    const int depth = static_cast<int>(dc->saved.size());
    // Negative values count back from the latest save: at a depth of 3, -1 is level 3 and -3 is
    // level 1.
    const int level = nSavedDC < 0 ? depth + 1 + nSavedDC : nSavedDC;
    if (level < 1 || level > depth) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DcState restored = dc->saved[static_cast<std::size_t>(level - 1)];
    // The bitmap follows the state, as long as no other context took it meanwhile.
    if (restored.bitmap != dc->state.bitmap) {
        auto* next = FindAs<Bitmap>(restored.bitmap, Kind::kBitmap);
        if (next == nullptr || (next->selected_in != nullptr && next->selected_in != hdc)) {
            // Another context holds the saved bitmap, or it is gone, so the current one stays
            // selected.
            restored.bitmap = dc->state.bitmap;
        } else {
            if (auto* old = FindAs<Bitmap>(dc->state.bitmap, Kind::kBitmap)) {
                // Frees the bitmap being replaced, so that another context can select it.
                old->selected_in = nullptr;
            }
            if (!next->stock) next->selected_in = hdc;
        }
    }
    // Objects deleted since the save fall back to the defaults.
    if (Find(restored.pen) == nullptr) restored.pen = Stock(BLACK_PEN);
    if (Find(restored.brush) == nullptr) restored.brush = Stock(WHITE_BRUSH);
    if (Find(restored.font) == nullptr) restored.font = Stock(SYSTEM_FONT);
    dc->state = restored;
    // The restored level and those saved after it are dropped: going back to level 2 of 3 leaves
    // one. This comes last, as restored was copied out of this list.
    dc->saved.resize(static_cast<std::size_t>(level - 1));
    return TRUE;
}

// Like the other colour setters, returns the former value, or CLR_INVALID for a bad handle.
COLORREF SetTextColor(HDC hdc, COLORREF color) noexcept {
    std::scoped_lock lock(Lock());
    Dc* dc = DcOrFail(hdc);
    return dc == nullptr ? CLR_INVALID : std::exchange(dc->state.text_color, color);
}

COLORREF GetTextColor(HDC hdc) noexcept {
    std::scoped_lock lock(Lock());
    const Dc* dc = DcOrFail(hdc);
    return dc == nullptr ? CLR_INVALID : dc->state.text_color;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) noexcept {
    std::scoped_lock lock(Lock());
    Dc* dc = DcOrFail(hdc);
    return dc == nullptr ? CLR_INVALID : std::exchange(dc->state.back_color, color);
}

COLORREF GetBkColor(HDC hdc) noexcept {
    std::scoped_lock lock(Lock());
    const Dc* dc = DcOrFail(hdc);
    return dc == nullptr ? CLR_INVALID : dc->state.back_color;
}

// 0 marks failure; an unknown mode is refused and leaves the current one in place.
int SetBkMode(HDC hdc, int mode) noexcept {
    std::scoped_lock lock(Lock());
    Dc* dc = DcOrFail(hdc);
    if (dc == nullptr) return 0;
    if (mode != TRANSPARENT && mode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return std::exchange(dc->state.bk_mode, mode);
}

int GetBkMode(HDC hdc) noexcept {
    std::scoped_lock lock(Lock());
    const Dc* dc = DcOrFail(hdc);
    return dc == nullptr ? 0 : dc->state.bk_mode;
}

// Shows only where the stock DC_BRUSH is used, since BrushColor reads this value for that brush
// alone.
COLORREF SetDCBrushColor(HDC hdc, COLORREF color) noexcept {
    std::scoped_lock lock(Lock());
    Dc* dc = DcOrFail(hdc);
    return dc == nullptr ? CLR_INVALID : std::exchange(dc->state.dc_brush_color, color);
}

COLORREF SetDCPenColor(HDC hdc, COLORREF color) noexcept {
    std::scoped_lock lock(Lock());
    Dc* dc = DcOrFail(hdc);
    return dc == nullptr ? CLR_INVALID : std::exchange(dc->state.dc_pen_color, color);
}

// The origin is added to the caller's coordinates to get device ones: with x at 10, a point at 5
// lands on 15. A clip that is already set stays where it is, being kept in device coordinates.
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) noexcept {
    std::scoped_lock lock(Lock());
    Dc* dc = DcOrFail(hdc);
    if (dc == nullptr) return FALSE;
    if (lppt) *lppt = dc->state.origin;
    dc->state.origin = POINT{x, y};
    return TRUE;
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT lppt) noexcept {
    std::scoped_lock lock(Lock());
    const Dc* dc = DcOrFail(hdc);
    if (dc == nullptr || lppt == nullptr) return FALSE;
    *lppt = dc->state.origin;
    return TRUE;
}

// A window context reports fixed screen values. An index not listed gives 0.
int GetDeviceCaps(HDC hdc, int index) noexcept {
    std::scoped_lock lock(Lock());
    const Dc* dc = DcOrFail(hdc);
    if (dc == nullptr) return 0;
    const RECT bounds = ClipBox(*dc);
    switch (index) {
        case HORZRES:
            return dc->memory ? bounds.right : 1920;
        case VERTRES:
            return dc->memory ? bounds.bottom : 1080;
        case BITSPIXEL:
            if (dc->memory) {
                const auto* bitmap = FindAs<Bitmap>(dc->state.bitmap, Kind::kBitmap);
                return bitmap == nullptr ? 32 : bitmap->bits_pixel;
            }
            return 32;
        case PLANES:
            return 1;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return 96;
    }
    return 0;
}

int SelectClipRgn(HDC hdc, HRGN hrgn) noexcept {
    std::scoped_lock lock(Lock());
    Dc* dc = DcOrFail(hdc);
    if (dc == nullptr) return ERROR;
    if (hrgn == nullptr) {
        // Removes the clip, so ClipBox returns the full bounds again.
        dc->state.clipped = false;
        return SIMPLEREGION;
    }
    const auto* region = FindAs<Region>(hrgn, Kind::kRegion);
    if (region == nullptr) return ERROR;
    // A region is in device coordinates.
    dc->state.clipped = true;
    dc->state.clip = region->box;
    // Judged on what can really be drawn: a region wholly outside the bounds counts as empty.
    return IsEmpty(ClipBox(*dc)) ? NULLREGION : SIMPLEREGION;
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) noexcept {
    std::scoped_lock lock(Lock());
    Dc* dc = DcOrFail(hdc);
    if (dc == nullptr) return ERROR;
    const POINT o = dc->state.origin;
    // The arguments are relative to the origin: with an origin of 10, 0..20 becomes 10..30.
    const RECT area{left + o.x, top + o.y, right + o.x, bottom + o.y};
    // ClipBox has to be read before clipped is set: on a context without a clip, it would
    // otherwise take in whatever state.clip happened to hold. Since the result starts from the
    // current box, repeated calls can only narrow it.
    dc->state.clip = Intersect(ClipBox(*dc), area);
    dc->state.clipped = true;
    return IsEmpty(dc->state.clip) ? NULLREGION : SIMPLEREGION;
}

// Takes the origin off again, so the box is in the coordinates that drawing calls expect;
// Graphics::Clear passes it straight to PatBlt. An empty box is given as zeros, without the shift.
int GetClipBox(HDC hdc, LPRECT lprect) noexcept {
    std::scoped_lock lock(Lock());
    const Dc* dc = DcOrFail(hdc);
    if (dc == nullptr || lprect == nullptr) return ERROR;
    const RECT box = ClipBox(*dc);
    const POINT o = dc->state.origin;
    *lprect = IsEmpty(box) ? RECT{}
                           : RECT{box.left - o.x, box.top - o.y, box.right - o.x, box.bottom - o.y};
    return IsEmpty(box) ? NULLREGION : SIMPLEREGION;
}
