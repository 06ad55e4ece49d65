// Image lists as GDI objects: each image is what a bitmap held (copied when added, so the caller
// may free it) with the rectangle it came from; drawing records a blit of it.
#include "controls/image_list.h"

#include "gdi/gdi_state.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

using namespace platform::gdi::detail;

namespace {

// One image: a shared drawing plus the part of it to show. Images cut from one bitmap strip hold
// the same op list and differ only in source.
struct Entry {
    std::shared_ptr<const ui_host::OpList> ops;
    RECT source{};
    COLORREF mask = CLR_NONE;
};

// cx and cy are above zero because ImageList_Create refuses anything else; AddFrom divides by cx
// and relies on this.
struct ImageList : Object {
    ImageList() : Object(Kind::kImageList) { overlays.fill(-1); }
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
    COLORREF back = CLR_NONE;
    std::vector<Entry> images;
    // Index into images per overlay slot, -1 when the slot is empty. Slot 0 stays empty, since
    // ImageList_SetOverlayImage accepts only 1 to 15.
    std::array<int, 16> overlays;
};

// Call with Lock() held, and keep holding it while using the pointer: another thread could
// otherwise destroy the list. A null result has already set the last error.
ImageList* ListOf(HIMAGELIST himl) {
    auto* list = FindAs<ImageList>(himl, Kind::kImageList);
    if (list == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return list;
}

// Cuts the bitmap into side-by-side cells of the list's width and returns the index of the first
// new image. A bitmap 70 wide in a list with cx 16 gives 70 / 16 = 4 images, starting at 0, 16, 32
// and 48; the last 6 columns are dropped. A bitmap narrower than one cell adds nothing and returns
// -1.
int AddFrom(HIMAGELIST himl, HBITMAP hbmImage, COLORREF mask) {
    try {
        std::scoped_lock lock(Lock());
        ImageList* list = ListOf(himl);
        const auto* bitmap = FindAs<Bitmap>(hbmImage, Kind::kBitmap);
        if (list == nullptr || bitmap == nullptr || bitmap->ops == nullptr) return -1;
        const int count = bitmap->width / list->cx;
        if (count <= 0) return -1;
        const int first = static_cast<int>(list->images.size());
        for (int i = 0; i < count; ++i) {
            list->images.push_back(
                Entry{bitmap->ops, RECT{i * list->cx, 0, (i + 1) * list->cx, list->cy}, mask});
        }
        return first;
    } catch (...) {
        // The exported callers are noexcept, so an exception leaving here would end the process.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
}

// Under the lock: a blit of an image at (x, y, cx, cy).
void DrawEntry(Dc& dc, const Entry& entry, int x, int y, int cx, int cy, UINT style) {
    ui_host::DisplayOp op;
    op.kind = ui_host::OpKind::kBlit;
    // x and y are relative to the DC's origin. With origin (10, 5), a 16 by 16 image at (3, 4) is
    // recorded as (13, 9, 29, 25).
    const POINT o = dc.state.origin;
    op.rect = RECT{x + o.x, y + o.y, x + o.x + cx, y + o.y + cy};
    op.source = entry.source;
    op.flags = SRCCOPY;
    op.type = style;
    op.mask = entry.mask;
    op.nested = entry.ops;
    Record(dc, std::move(op));
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int) noexcept {
    if (cx <= 0 || cy <= 0 || cInitial < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        auto list = std::make_unique<ImageList>();
        list->cx = cx;
        list->cy = cy;
        list->flags = flags;
        // cInitial is only a hint for reserving space. The cap of 256 keeps a huge value from
        // allocating up front, and the vector still grows past it.
        list->images.reserve(static_cast<std::size_t>(std::min(cInitial, 256)));
        // The list is private to this call until AddObject publishes it, so the lock is needed
        // only from here.
        std::scoped_lock lock(Lock());
        return static_cast<HIMAGELIST>(AddObject(std::move(list)));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL ImageList_Destroy(HIMAGELIST himl) noexcept {
    std::scoped_lock lock(Lock());
    // The lookup also checks the object's kind, so a handle to some other GDI object is not
    // removed here.
    if (ListOf(himl) == nullptr) return FALSE;
    RemoveObject(himl);
    return TRUE;
}

int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP) noexcept {
    return AddFrom(himl, hbmImage, CLR_NONE);
}

int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask) noexcept {
    return AddFrom(himl, hbmImage, crMask);
}

// With i == -1 the icon is appended; otherwise it replaces image i. Returns the index used, or -1
// on failure.
int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon) noexcept {
    try {
        std::scoped_lock lock(Lock());
        ImageList* list = ListOf(himl);
        const auto* icon = FindAs<Icon>(hicon, Kind::kIcon);
        if (list == nullptr || icon == nullptr) return -1;
        if (i < -1 || i >= static_cast<int>(list->images.size())) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return -1;
        }
        // The icon is drawn at the list's size.
        ui_host::DisplayOp op;
        op.kind = ui_host::OpKind::kImage;
        // The target has the list's size and the source the icon's, so a 32 by 32 icon in a 16 by
        // 16 list is scaled down when drawn. ImageList_GetIcon recognises such an entry by this
        // difference in size.
        op.rect = op.clip = RECT{0, 0, list->cx, list->cy};
        op.source = RECT{0, 0, icon->width, icon->height};
        op.pixels = icon->pixels;
        Entry entry{std::make_shared<ui_host::OpList>(ui_host::OpList{std::move(op)}),
                    RECT{0, 0, list->cx, list->cy}, CLR_NONE};
        if (i == -1) {
            list->images.push_back(std::move(entry));
            return static_cast<int>(list->images.size()) - 1;
        }
        // Replacing in place keeps the other indexes, so overlay slots need no update.
        list->images[static_cast<std::size_t>(i)] = std::move(entry);
        return i;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
}

BOOL ImageList_Remove(HIMAGELIST himl, int i) noexcept {
    std::scoped_lock lock(Lock());
    ImageList* list = ListOf(himl);
    if (list == nullptr) return FALSE;
    // -1 removes every image, and the overlay slots must go with them or they would index an empty
    // vector.
    if (i == -1) {
        list->images.clear();
        list->overlays.fill(-1);
        return TRUE;
    }
    if (i < 0 || i >= static_cast<int>(list->images.size())) return FALSE;
    list->images.erase(list->images.begin() + i);
    // Later images have moved down by one, so the slots must follow. After removing image 2, slots
    // holding 1, 2 and 5 become 1, -1 and 4.
    for (int& overlay : list->overlays) {
        if (overlay == i) {
            overlay = -1;
        } else if (overlay > i) {
            --overlay;
        }
    }
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST himl) noexcept {
    std::scoped_lock lock(Lock());
    const ImageList* list = ListOf(himl);
    return list == nullptr ? 0 : static_cast<int>(list->images.size());
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) noexcept {
    std::scoped_lock lock(Lock());
    const ImageList* list = ListOf(himl);
    if (list == nullptr || cx == nullptr || cy == nullptr) return FALSE;
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

BOOL ImageList_SetOverlayImage(HIMAGELIST himl, int iImage, int iOverlay) noexcept {
    std::scoped_lock lock(Lock());
    ImageList* list = ListOf(himl);
    // Slot 0 is refused because zero overlay bits in a draw style mean no overlay.
    if (list == nullptr || iOverlay < 1 || iOverlay > 15 || iImage < 0 ||
        iImage >= static_cast<int>(list->images.size())) {
        return FALSE;
    }
    list->overlays[static_cast<std::size_t>(iOverlay)] = iImage;
    return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk) noexcept {
    std::scoped_lock lock(Lock());
    ImageList* list = ListOf(himl);
    // CLR_NONE is both the initial colour and the result for a bad handle.
    return list == nullptr ? CLR_NONE : std::exchange(list->back, clrBk);
}

COLORREF ImageList_GetBkColor(HIMAGELIST himl) noexcept {
    std::scoped_lock lock(Lock());
    const ImageList* list = ListOf(himl);
    return list == nullptr ? CLR_NONE : list->back;
}

BOOL ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx, int dy, COLORREF,
                      COLORREF, UINT fStyle) noexcept {
    try {
        std::scoped_lock lock(Lock());
        const ImageList* list = ListOf(himl);
        Dc* dc = FindDc(hdcDst);
        if (list == nullptr || dc == nullptr || i < 0 ||
            i >= static_cast<int>(list->images.size())) {
            return FALSE;
        }
        // A zero dx or dy selects the list's own size; ImageList_Draw relies on this.
        const int cx = dx == 0 ? list->cx : dx;
        const int cy = dy == 0 ? list->cy : dy;
        DrawEntry(*dc, list->images[static_cast<std::size_t>(i)], x, y, cx, cy,
                  fStyle & ~ILD_OVERLAYMASK);
        // The overlay bits are a four-bit slot number, so the index fits the 16 slots: style
        // 0x0200 gives slot 2.
        const int overlay =
            list->overlays[static_cast<std::size_t>((fStyle & ILD_OVERLAYMASK) >> 8)];
        // Recorded after the image so that it lies on top, in the same rectangle. A slot that is
        // not -1 holds a valid index, as ImageList_SetOverlayImage checks it and ImageList_Remove
        // keeps it in step.
        if ((fStyle & ILD_OVERLAYMASK) != 0 && overlay >= 0) {
            DrawEntry(*dc, list->images[static_cast<std::size_t>(overlay)], x, y, cx, cy,
                      fStyle & ~ILD_OVERLAYMASK);
        }
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle) noexcept {
    return ImageList_DrawEx(himl, i, hdcDst, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, fStyle);
}

HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT) noexcept {
    std::shared_ptr<ui_host::Pixels> cut;
    try {
        std::scoped_lock lock(Lock());
        const ImageList* list = ListOf(himl);
        if (list == nullptr || i < 0 || i >= static_cast<int>(list->images.size())) return nullptr;
        const Entry& entry = list->images[static_cast<std::size_t>(i)];
        // Only an image that is one picture has pixels to give.
        if (entry.ops->size() != 1 || entry.ops->front().pixels == nullptr) return nullptr;
        const ui_host::Pixels& whole = *entry.ops->front().pixels;
        const ui_host::DisplayOp& op = entry.ops->front();
        // Pixels and target differ in size only when the op scales, and then the entry's source is
        // not in pixel coordinates and cannot be used to cut.
        if (op.rect.right - op.rect.left != whole.width ||
            op.rect.bottom - op.rect.top != whole.height) {
            // An icon drawn at the list's size: hand back its own pixels.
            cut = std::make_shared<ui_host::Pixels>(whole);
        } else {
            // The cell may reach below the picture, as AddFrom does not compare heights: a strip
            // 12 high in a list with cy 16 yields an icon 12 high.
            const RECT r = Intersect(entry.source, RECT{0, 0, whole.width, whole.height});
            if (IsEmpty(r)) return nullptr;
            cut = std::make_shared<ui_host::Pixels>();
            cut->width = r.right - r.left;
            cut->height = r.bottom - r.top;
            cut->argb.reserve(static_cast<std::size_t>(cut->width) * cut->height);
            for (LONG y = r.top; y < r.bottom; ++y) {
                // Rows lie end to end, whole.width values each; the copy takes columns r.left up
                // to but not including r.right.
                const auto* row = whole.argb.data() + static_cast<std::size_t>(y) * whole.width;
                cut->argb.insert(cut->argb.end(), row + r.left, row + r.right);
            }
        }
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The lock is released by now; cut is a private copy, so later changes to the list cannot
    // affect the icon.
    return NewIcon(std::move(cut), 32, false);
}
