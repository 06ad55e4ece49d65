// The GDI+ subset the controls use: start-up tokens, pictures decoded from files and streams,
// 32-bit bitmaps, and drawing them with their alpha onto a context or another bitmap.
#pragma once

#include "gdi/wingdi.h"
#include "ole/stream.h"

#include "kernel/types.h"

#include <memory>

namespace Gdiplus {

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
};

using PixelFormat = INT;
inline constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
inline constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
inline constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;

using ARGB = DWORD;

struct GdiplusStartupInput {
    UINT GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};

struct GdiplusStartupOutput {
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};

// Starts the library (calls nest); a token for GdiplusShutdown in *token. Version 1 only:
// UnsupportedGdiplusVersion otherwise, InvalidParameter for a null token or input.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                      GdiplusStartupOutput* output) noexcept;
// Ends one start-up; an unknown token is ignored.
void GdiplusShutdown(ULONG_PTR token) noexcept;

struct Rect {
    INT X = 0;
    INT Y = 0;
    INT Width = 0;
    INT Height = 0;
};

class Color {
public:
    Color() = default;
    Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_((ARGB{a} << 24) | (r << 16) | (g << 8) | b) {}
    BYTE GetA() const { return static_cast<BYTE>(argb_ >> 24); }
    BYTE GetR() const { return static_cast<BYTE>(argb_ >> 16); }
    BYTE GetG() const { return static_cast<BYTE>(argb_ >> 8); }
    BYTE GetB() const { return static_cast<BYTE>(argb_); }
    ARGB GetValue() const { return argb_; }
    void SetValue(ARGB argb) { argb_ = argb; }

private:
    ARGB argb_ = 0xFF000000;
};

struct ImagePixels;

// A picture: PNG or BMP, from a file or a stream (the stream is kept while the picture lives).
// A failure leaves an empty picture whose last status says why.
class Image {
public:
    explicit Image(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    explicit Image(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // A new picture, or null when out of memory (check its last status).
    static Image* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    static Image* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);

    UINT GetWidth() const;
    UINT GetHeight() const;
    PixelFormat GetPixelFormat() const;
    // The status of the last call, reset to Ok by reading it.
    Status GetLastStatus() const;

    // For the drawing surfaces: the pixels, null for an empty picture.
    const std::shared_ptr<ImagePixels>& pixels() const { return pixels_; }

protected:
    Image() = default;
    Status SetStatus(Status status) const;

    std::shared_ptr<ImagePixels> pixels_;
    IStream* stream_ = nullptr;
    mutable Status last_ = Ok;
};

// A picture that can be drawn on.
class Bitmap : public Image {
public:
    Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
    explicit Bitmap(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    explicit Bitmap(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    Status GetPixel(INT x, INT y, Color* color) const;
    Status SetPixel(INT x, INT y, const Color& color);
};

// A drawing surface over a context (recorded) or over a bitmap (its pixels change).
class Graphics {
public:
    explicit Graphics(HDC hdc);
    explicit Graphics(Image* image);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    static Graphics* FromHDC(HDC hdc);
    static Graphics* FromImage(Image* image);

    // Draws the picture blended by its alpha at (x, y), at its own size or stretched.
    Status DrawImage(Image* image, INT x, INT y);
    Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
    Status DrawImage(Image* image, const Rect& rect);
    // Fills the whole surface with a colour.
    Status Clear(const Color& color);
    // A context of the surface: the context itself, or for a bitmap a memory context holding a
    // copy of its pixels (what is drawn through it does not reach the bitmap). Give it back with
    // ReleaseHDC.
    HDC GetHDC();
    void ReleaseHDC(HDC hdc);
    Status GetLastStatus() const;

private:
    Status SetStatus(Status status) const;

    HDC hdc_ = nullptr;
    Image* image_ = nullptr;
    HDC own_dc_ = nullptr;
    HBITMAP own_bitmap_ = nullptr;
    HGDIOBJ own_previous_ = nullptr;
    mutable Status last_ = Ok;
};

}  // namespace Gdiplus
