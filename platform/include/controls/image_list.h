// Image lists: images of one size drawn by index over the recording canvas, with overlays.
#pragma once

#include "gdi/wingdi.h"

#include "kernel/types.h"
#include "user/resource_loaders.h"

struct _IMAGELIST;
using HIMAGELIST = _IMAGELIST*;

// ImageList_Create flags.
inline constexpr UINT ILC_MASK = 0x00000001;
inline constexpr UINT ILC_COLOR = 0x00000000;
inline constexpr UINT ILC_COLOR4 = 0x00000004;
inline constexpr UINT ILC_COLOR8 = 0x00000008;
inline constexpr UINT ILC_COLOR16 = 0x00000010;
inline constexpr UINT ILC_COLOR24 = 0x00000018;
inline constexpr UINT ILC_COLOR32 = 0x00000020;

// ImageList_Draw styles.
inline constexpr UINT ILD_NORMAL = 0x00000000;
inline constexpr UINT ILD_TRANSPARENT = 0x00000001;
inline constexpr UINT ILD_BLEND25 = 0x00000002;
inline constexpr UINT ILD_FOCUS = ILD_BLEND25;
inline constexpr UINT ILD_BLEND50 = 0x00000004;
inline constexpr UINT ILD_SELECTED = ILD_BLEND50;
inline constexpr UINT ILD_MASK = 0x00000010;
inline constexpr UINT ILD_IMAGE = 0x00000020;
inline constexpr UINT ILD_OVERLAYMASK = 0x00000F00;
inline constexpr UINT INDEXTOOVERLAYMASK(UINT i) { return i << 8; }

inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
inline constexpr COLORREF CLR_DEFAULT = 0xFF000000;

// An empty list of cx by cy images; null for a size below 1. Free with ImageList_Destroy.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow) noexcept;
BOOL ImageList_Destroy(HIMAGELIST himl) noexcept;
// Adds the images side by side in the bitmap (its width / cx of them; the caller keeps the
// bitmaps); the index of the first, -1 when none fits or on a bad handle.
int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask) noexcept;
// As ImageList_Add, with crMask as the colour that shows through.
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask) noexcept;
// Replaces image i with the icon (i = -1: appends it); the index, -1 on failure.
int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon) noexcept;
inline int ImageList_AddIcon(HIMAGELIST himl, HICON hicon) noexcept {
    return ImageList_ReplaceIcon(himl, -1, hicon);
}
// Removes image i (-1: all); FALSE for a bad index.
BOOL ImageList_Remove(HIMAGELIST himl, int i) noexcept;
// The number of images; 0 for a bad handle.
int ImageList_GetImageCount(HIMAGELIST himl) noexcept;
BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) noexcept;
// Makes image iImage overlay number iOverlay (1 to 15) for INDEXTOOVERLAYMASK.
BOOL ImageList_SetOverlayImage(HIMAGELIST himl, int iImage, int iOverlay) noexcept;
COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk) noexcept;
COLORREF ImageList_GetBkColor(HIMAGELIST himl) noexcept;
// Draws image i at (x, y), then the overlay the style names; FALSE for a bad index.
BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle) noexcept;
// As ImageList_Draw, stretched to dx by dy (0: the list's size).
BOOL ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx, int dy,
                      COLORREF rgbBk, COLORREF rgbFg, UINT fStyle) noexcept;
// A new icon of image i when the image is a picture; null otherwise. Free with DestroyIcon.
HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT flags) noexcept;
