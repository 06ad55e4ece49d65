// Device contexts and GDI objects over a recording canvas: pens, brushes, fonts, bitmaps and
// regions; drawing calls that append to a display list; text with fixed metrics.
#pragma once

#include "kernel/types.h"
#include "user/geometry.h"
#include "user/paint.h"
#include "user/resource_loaders.h"

struct HPEN__;
using HPEN = HPEN__*;
struct HFONT__;
using HFONT = HFONT__*;
struct HRGN__;
using HRGN = HRGN__*;
using COLORREF = DWORD;
using LPPOINT = POINT*;
using LPINT = int*;

inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r | (g << 8) | (b << 16));
}
inline constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c); }
inline constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>(c >> 8); }
inline constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>(c >> 16); }
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
inline const HGDIOBJ HGDI_ERROR = reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(-1));

// Object kinds of GetObjectType.
inline constexpr DWORD OBJ_PEN = 1;
inline constexpr DWORD OBJ_BRUSH = 2;
inline constexpr DWORD OBJ_DC = 3;
inline constexpr DWORD OBJ_FONT = 6;
inline constexpr DWORD OBJ_BITMAP = 7;
inline constexpr DWORD OBJ_REGION = 8;
inline constexpr DWORD OBJ_MEMDC = 10;

// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;
inline constexpr int DC_BRUSH = 18;
inline constexpr int DC_PEN = 19;

// Pen styles.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_NULL = 5;
inline constexpr int PS_INSIDEFRAME = 6;

// Brush styles.
inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_NULL = 1;
inline constexpr UINT BS_HOLLOW = BS_NULL;

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};

inline constexpr int LF_FACESIZE = 32;
inline constexpr LONG FW_DONTCARE = 0;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_SEMIBOLD = 600;
inline constexpr LONG FW_BOLD = 700;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE RUSSIAN_CHARSET = 204;

struct LOGFONTW {
    LONG lfHeight;  // < 0: the character (em) height; > 0: the cell height; 0: the default
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
using LPLOGFONTW = LOGFONTW*;

struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using LPTEXTMETRICW = TEXTMETRICW*;

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Raster operations of BitBlt and StretchBlt.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;

// Region kinds (results of region and clipping calls).
inline constexpr int ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_COPY = 5;

// ExtTextOutW options.
inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;

// GetDeviceCaps indexes.
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

// GradientFill.
struct TRIVERTEX {
    LONG x;
    LONG y;
    USHORT Red;
    USHORT Green;
    USHORT Blue;
    USHORT Alpha;
};
struct GRADIENT_RECT {
    ULONG UpperLeft;
    ULONG LowerRight;
};
inline constexpr ULONG GRADIENT_FILL_RECT_H = 0x00000000;
inline constexpr ULONG GRADIENT_FILL_RECT_V = 0x00000001;

// A memory context compatible with hdc (null: the screen), with a 1 by 1 monochrome bitmap
// selected; null on failure. Free with DeleteDC.
HDC CreateCompatibleDC(HDC hdc) noexcept;
// Frees a context made by CreateCompatibleDC; FALSE for any other handle.
BOOL DeleteDC(HDC hdc) noexcept;
// A bitmap of cx by cy at the context's depth (32 bits; a memory context's own bitmap depth);
// null for a bad context or size. Free with DeleteObject.
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) noexcept;
// A bitmap of cx by cy at the given depth (bits may be null: black); null for a bad size.
HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount,
                     const void* lpBits) noexcept;

HPEN CreatePen(int iStyle, int cWidth, COLORREF color) noexcept;
HPEN CreatePenIndirect(const LOGPEN* plpen) noexcept;
HBRUSH CreateSolidBrush(COLORREF color) noexcept;
HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush) noexcept;
// A font of the logical description; every face is drawn and measured in the bundled face.
HFONT CreateFontIndirectW(const LOGFONTW* lplf) noexcept;
HRGN CreateRectRgn(int x1, int y1, int x2, int y2) noexcept;
HRGN CreateRectRgnIndirect(const RECT* lprect) noexcept;
// Combines two regions into dst (kept as their bounds); the result's kind, ERROR on failure.
int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) noexcept;
// The bounds of a region; the region's kind, ERROR for an unknown one.
int GetRgnBox(HRGN hrgn, LPRECT lprc) noexcept;

// A stock object; they are never freed (DeleteObject on one returns TRUE and does nothing).
HGDIOBJ GetStockObject(int i) noexcept;
// Selects a pen, brush, font or bitmap (a bitmap into a memory context only); the object it
// replaces, null for a bad handle. A region is copied as the clip and gives its kind.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) noexcept;
// The object of kind OBJ_* selected in the context; null when none.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type) noexcept;
// OBJ_* of a handle; 0 for an unknown one.
DWORD GetObjectType(HGDIOBJ h) noexcept;

// Pushes the context's state; the new depth, 0 on failure.
int SaveDC(HDC hdc) noexcept;
// Pops to the saved state nSavedDC (negative: relative to the top); FALSE when there is none.
BOOL RestoreDC(HDC hdc, int nSavedDC) noexcept;

COLORREF SetTextColor(HDC hdc, COLORREF color) noexcept;
COLORREF GetTextColor(HDC hdc) noexcept;
COLORREF SetBkColor(HDC hdc, COLORREF color) noexcept;
COLORREF GetBkColor(HDC hdc) noexcept;
// TRANSPARENT or OPAQUE; the previous mode, 0 on failure.
int SetBkMode(HDC hdc, int mode) noexcept;
int GetBkMode(HDC hdc) noexcept;
COLORREF SetDCBrushColor(HDC hdc, COLORREF color) noexcept;
COLORREF SetDCPenColor(HDC hdc, COLORREF color) noexcept;
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) noexcept;
BOOL GetViewportOrgEx(HDC hdc, LPPOINT lppt) noexcept;
int GetDeviceCaps(HDC hdc, int index) noexcept;

// Clipping, in logical coordinates: the clip is one rectangle within the surface.
int SelectClipRgn(HDC hdc, HRGN hrgn) noexcept;
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) noexcept;
int GetClipBox(HDC hdc, LPRECT lprect) noexcept;

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) noexcept;
BOOL LineTo(HDC hdc, int x, int y) noexcept;
// Outlined with the pen and filled with the brush; right and bottom are excluded.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) noexcept;
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) noexcept;
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) noexcept;
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) noexcept;
BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                int ySrc, int wSrc, int hSrc, DWORD rop) noexcept;
// Rectangles filled between the vertices (GRADIENT_FILL_RECT_H or _V); FALSE for a bad index.
BOOL GradientFill(HDC hdc, TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh,
                  ULONG ulMode) noexcept;

// Text at (x, y) as its cell's top left, in the selected font and text colour.
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) noexcept;
// TextOutW with options (ETO_OPAQUE fills lprect with the background colour first) and
// optional advances.
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                 const INT* lpDx) noexcept;
// The width and height of c characters in the selected font; FALSE for a bad context.
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, SIZE* psizl) noexcept;
// How many characters fit in nMaxExtent (when lpnFit is given) and each prefix's width in
// lpnDx; the whole string's extent in lpSize.
BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit,
                           LPINT lpnDx, SIZE* lpSize) noexcept;
BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) noexcept;
// The average character width by the documented method (the extent of the 52 Latin letters),
// with the font's height in *height; 0 for a bad context.
LONG GdiGetCharDimensions(HDC hdc, LPTEXTMETRICW lptm, LONG* height) noexcept;
