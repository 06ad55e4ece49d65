// GDI+ over the recording canvas and the picture readers: drawing onto a context records the
// picture's pixels with their alpha; drawing onto a bitmap blends into its pixels (source over).
#include "gdi/gdiplus.h"

#include "gdi/gdi_state.h"
#include "gdi/image_reader.h"

#include "kernel/text_conversion.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace Gdiplus {

// Pictures are decoded into 32-bit pixel arrays that bitmaps and recorded image ops share through
// shared pointers, and are drawn either as an op on a device context or by blending into another
// picture. A process-wide token set filled by GdiplusStartup gates the picture and drawing
// constructors, so startup has to come first. Constructors report failure through last_, which
// GetLastStatus hands out once and resets. Changes to pixels go through Writable, which splits a
// shared array first, so ops recorded earlier keep what they were given.
struct ImagePixels {
    // Shared with recorded ops: copied before a change when anything else holds it.
    std::shared_ptr<ui_host::Pixels> pixels;
    // Storage is 32 bits a pixel whatever the format; this decides whether drawing onto the
    // picture keeps alpha.
    PixelFormat format = PixelFormat32bppARGB;

    // A count above one means a recorded op or a drawing source also holds the array, so this
    // picture moves to its own copy and the other holder sees no change. Fetch the reference anew
    // for each change, as a later call may replace the array.
    ui_host::Pixels& Writable() {
        if (pixels.use_count() > 1) pixels = std::make_shared<ui_host::Pixels>(*pixels);
        return *pixels;
    }
};

}  // namespace Gdiplus

namespace {

using platform::gdi::DecodedImage;
using platform::gdi::DecodeImage;
using platform::gdi::ImageKind;

constexpr ULONGLONG kMaxStreamBytes = 256ULL * 1024 * 1024;

// GDI+ counts as started while live holds at least one token, so two startups need two shutdowns.
// The mutex guards both other fields.
struct Tokens {
    std::mutex mutex;
    std::set<ULONG_PTR> live;
    // Counting from 1 leaves 0 to mean that no token was given.
    ULONG_PTR next = 1;
};

Tokens& TheTokens() {
    // Never freed, so it can still be used while static objects are being destroyed.
    static auto* tokens = new Tokens;
    return *tokens;
}

bool Started() {
    Tokens& tokens = TheTokens();
    std::scoped_lock lock(tokens.mutex);
    return !tokens.live.empty();
}

// Sets out on success alone, so a failed load leaves a picture's pixels_ null, which is what the
// accessors and drawing calls test for.
Gdiplus::Status Decode(const std::vector<BYTE>& bytes, std::shared_ptr<Gdiplus::ImagePixels>& out) {
    DecodedImage image;
    if (!DecodeImage(bytes.data(), bytes.size(), ImageKind::kFile, image, nullptr)) {
        return Gdiplus::UnknownImageFormat;
    }
    auto pixels = std::make_shared<Gdiplus::ImagePixels>();
    pixels->pixels = std::make_shared<ui_host::Pixels>(std::move(image.pixels));
    // A PNG reports 32 bits and becomes ARGB; an 8-bit BMP becomes 24bppRGB, although its pixels
    // are stored as 32-bit values too.
    pixels->format =
        image.bits_pixel == 32 ? Gdiplus::PixelFormat32bppARGB : Gdiplus::PixelFormat24bppRGB;
    out = std::move(pixels);
    return Gdiplus::Ok;
}

// Source over for colours not premultiplied by alpha. Source 0x80FFFFFF over 0xFF000000: sa is
// 128, oa is 128 + 255 * 127 / 255 = 255, and each channel is 255 * 128 / 255 = 128, giving
// 0xFF808080.
std::uint32_t Blend(std::uint32_t dst, std::uint32_t src) {
    const std::uint32_t sa = src >> 24;
    if (sa == 255) return src;
    if (sa == 0) return dst;
    const std::uint32_t da = dst >> 24;
    const std::uint32_t oa = sa + da * (255 - sa) / 255;
    if (oa == 0) return 0;
    auto channel = [&](int shift) {
        const std::uint32_t s = (src >> shift) & 0xFF;
        const std::uint32_t d = (dst >> shift) & 0xFF;
        // Both colours are weighted by their alpha, so dividing by oa brings the sum back to an
        // unweighted channel.
        return ((s * sa + d * da * (255 - sa) / 255) / oa) & 0xFF;
    };
    return (oa << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

}  // namespace

namespace Gdiplus {

// Each successful call adds its own token. The caller's token is zeroed before the version test,
// so an unsupported version leaves 0 there.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                      GdiplusStartupOutput*) noexcept {
    if (token == nullptr || input == nullptr) return InvalidParameter;
    *token = 0;
    if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
    try {
        Tokens& tokens = TheTokens();
        std::scoped_lock lock(tokens.mutex);
        *token = tokens.next++;
        tokens.live.insert(*token);
        return Ok;
    } catch (...) {
        return OutOfMemory;
    }
}

void GdiplusShutdown(ULONG_PTR token) noexcept {
    Tokens& tokens = TheTokens();
    std::scoped_lock lock(tokens.mutex);
    // Erasing an unknown or already erased token changes nothing, so a repeated shutdown can't end
    // another caller's startup.
    tokens.live.erase(token);
}

// The object exists even when loading fails: pixels_ then stays null and last_ says why.
Image::Image(const WCHAR* filename, BOOL) {
    if (!Started()) {
        last_ = GdiplusNotInitialized;
        return;
    }
    if (filename == nullptr) {
        last_ = InvalidParameter;
        return;
    }
    try {
        const std::optional<std::string> path = platform::WideToUtf8(filename);
        std::ifstream in(path.value_or(std::string()), std::ios::binary);
        // A name that can't be converted is tried as an empty path and caught by the test of path,
        // so it gets the same status as a file that won't open.
        if (!path || !in) {
            last_ = FileNotFound;
            return;
        }
        const std::vector<BYTE> bytes{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
        last_ = Decode(bytes, pixels_);
    } catch (...) {
        last_ = OutOfMemory;
    }
}

Image::Image(IStream* stream, BOOL) {
    if (!Started()) {
        last_ = GdiplusNotInitialized;
        return;
    }
    if (stream == nullptr) {
        last_ = InvalidParameter;
        return;
    }
    try {
        std::vector<BYTE> bytes;
        BYTE chunk[8192];
        for (;;) {
            ULONG read = 0;
            const HRESULT hr = stream->Read(chunk, sizeof chunk, &read);
            if (FAILED(hr)) {
                last_ = Win32Error;
                return;
            }
            // Tested before the insert, so the buffer doesn't grow past the limit.
            if (bytes.size() + read > kMaxStreamBytes) {
                last_ = OutOfMemory;
                return;
            }
            bytes.insert(bytes.end(), chunk, chunk + read);
            // A read that doesn't fill the chunk ends the loop: 20,000 bytes arriving as 8192,
            // 8192 and 3616 take three rounds.
            if (read < sizeof chunk) break;
        }
        last_ = Decode(bytes, pixels_);
        if (last_ == Ok) {
            // The picture keeps its stream, as the caller may count on.
            stream_ = stream;
            // Balanced by the Release in the destructor. A failed decode doesn't get here and
            // takes no reference.
            stream_->AddRef();
        }
    } catch (...) {
        last_ = OutOfMemory;
    }
}

Image::~Image() {
    if (stream_ != nullptr) stream_->Release();
}

// A file that can't be read still gives an object with the failure in its status; null means that
// the object itself couldn't be made.
Image* Image::FromFile(const WCHAR* filename, BOOL manage) {
    try {
        return new Image(filename, manage);
    } catch (...) {
        return nullptr;
    }
}

Image* Image::FromStream(IStream* stream, BOOL manage) {
    try {
        return new Image(stream, manage);
    } catch (...) {
        return nullptr;
    }
}

UINT Image::GetWidth() const {
    if (pixels_ == nullptr) return SetStatus(InvalidParameter), 0;
    return static_cast<UINT>(pixels_->pixels->width);
}

UINT Image::GetHeight() const {
    if (pixels_ == nullptr) return SetStatus(InvalidParameter), 0;
    return static_cast<UINT>(pixels_->pixels->height);
}

PixelFormat Image::GetPixelFormat() const {
    if (pixels_ == nullptr) return SetStatus(InvalidParameter), 0;
    return pixels_->format;
}

Status Image::GetLastStatus() const { return std::exchange(last_, Ok); }

// Ok is not stored, so a later success doesn't wipe out a failure that nobody has read yet. It is
// const because the getters record failures too.
Status Image::SetStatus(Status status) const {
    if (status != Ok) last_ = status;
    return status;
}

Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
    if (!Started()) {
        last_ = GdiplusNotInitialized;
        return;
    }
    // The sides are limited first and the product is taken in long long, so a huge size is refused
    // before anything is allocated.
    if (width <= 0 || height <= 0 || width > platform::gdi::kMaxImageSide ||
        height > platform::gdi::kMaxImageSide ||
        static_cast<long long>(width) * height > platform::gdi::kMaxImagePixels ||
        (format != PixelFormat32bppARGB && format != PixelFormat32bppRGB &&
         format != PixelFormat24bppRGB)) {
        last_ = InvalidParameter;
        return;
    }
    try {
        auto pixels = std::make_shared<ImagePixels>();
        pixels->pixels = std::make_shared<ui_host::Pixels>();
        pixels->pixels->width = width;
        pixels->pixels->height = height;
        // A new ARGB bitmap is transparent; the others are opaque black.
        pixels->pixels->argb.assign(static_cast<std::size_t>(width) * height,
                                    format == PixelFormat32bppARGB ? 0u : 0xFF000000u);
        pixels->format = format;
        pixels_ = std::move(pixels);
    } catch (...) {
        last_ = OutOfMemory;
    }
}

Bitmap::Bitmap(const WCHAR* filename, BOOL manage) : Image(filename, manage) {}

Bitmap::Bitmap(IStream* stream, BOOL manage) : Image(stream, manage) {}

Status Bitmap::GetPixel(INT x, INT y, Color* color) const {
    if (pixels_ == nullptr || color == nullptr || x < 0 || y < 0 || x >= pixels_->pixels->width ||
        y >= pixels_->pixels->height) {
        return SetStatus(InvalidParameter);
    }
    color->SetValue(pixels_->pixels->argb[static_cast<std::size_t>(y) * pixels_->pixels->width +
                                          static_cast<std::size_t>(x)]);
    return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
    if (pixels_ == nullptr || x < 0 || y < 0 || x >= pixels_->pixels->width ||
        y >= pixels_->pixels->height) {
        return SetStatus(InvalidParameter);
    }
    try {
        // Inside the try because splitting a shared array allocates.
        ui_host::Pixels& target = pixels_->Writable();
        target.argb[static_cast<std::size_t>(y) * target.width + static_cast<std::size_t>(x)] =
            color.GetValue();
        return Ok;
    } catch (...) {
        return SetStatus(OutOfMemory);
    }
}

Graphics::Graphics(HDC hdc) : hdc_(hdc) {
    if (!Started()) {
        last_ = GdiplusNotInitialized;
    } else if (hdc == nullptr || GetObjectType(hdc) == 0) {
        last_ = InvalidParameter;
        // Cleared so that later drawing reports WrongState. GetObjectType gives 0 for a handle
        // that isn't in the object table.
        hdc_ = nullptr;
    }
}

// Keeps the plain pointer without owning it, so the image has to outlive this object.
Graphics::Graphics(Image* image) : image_(image) {
    if (!Started()) {
        last_ = GdiplusNotInitialized;
    } else if (image == nullptr || image->pixels() == nullptr) {
        last_ = InvalidParameter;
        image_ = nullptr;
    }
}

Graphics::~Graphics() {
    // Covers a caller that took a context with GetHDC and didn't give it back.
    if (own_dc_ != nullptr) ReleaseHDC(own_dc_);
}

Graphics* Graphics::FromHDC(HDC hdc) {
    try {
        return new Graphics(hdc);
    } catch (...) {
        return nullptr;
    }
}

Graphics* Graphics::FromImage(Image* image) {
    try {
        return new Graphics(image);
    } catch (...) {
        return nullptr;
    }
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
    if (image == nullptr || image->pixels() == nullptr) return SetStatus(InvalidParameter);
    return DrawImage(image, x, y, image->pixels()->pixels->width, image->pixels()->pixels->height);
}

Status Graphics::DrawImage(Image* image, const Rect& rect) {
    return DrawImage(image, rect.X, rect.Y, rect.Width, rect.Height);
}

// Scales the whole source into the target rectangle. A context gets one op that refers to the
// pixels; a picture is blended into at once, pixel by pixel.
Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
    if (hdc_ == nullptr && image_ == nullptr) return SetStatus(WrongState);
    if (image == nullptr || image->pixels() == nullptr || width < 0 || height < 0) {
        return SetStatus(InvalidParameter);
    }
    if (width == 0 || height == 0) return Ok;
    try {
        // This extra reference matters when a picture is drawn onto itself: Writable then sees a
        // shared array and copies it, so the loop reads the unchanged pixels while it writes the
        // new ones.
        const std::shared_ptr<const ui_host::Pixels> source = image->pixels()->pixels;
        if (hdc_ != nullptr) {
            // Held across the lookup and the recording, as another thread could otherwise delete
            // the context in between.
            std::scoped_lock lock(platform::gdi::detail::Lock());
            platform::gdi::detail::Dc* dc = platform::gdi::detail::FindDc(hdc_);
            if (dc == nullptr) return SetStatus(InvalidParameter);
            ui_host::DisplayOp op;
            op.kind = ui_host::OpKind::kImage;
            const POINT o = dc->state.origin;
            // Ops are in device coordinates: with an origin of x 10, drawing at x 5 with width 20
            // covers 15 to 35.
            op.rect = RECT{x + o.x, y + o.y, x + o.x + width, y + o.y + height};
            op.source = RECT{0, 0, source->width, source->height};
            op.pixels = source;
            platform::gdi::detail::Record(*dc, std::move(op));
            return Ok;
        }
        ui_host::Pixels& target = image_->pixels()->Writable();
        const bool keep_alpha = image_->pixels()->format == PixelFormat32bppARGB;
        // Starting at -y skips rows above the target: with y at -3, row 3 comes first and lands on
        // target row 0. Columns are clipped the same way.
        for (INT row = std::max(0, -y); row < height && y + row < target.height; ++row) {
            // Picks one source row without smoothing: 2 source rows drawn 4 high are read as 0, 0,
            // 1, 1. The product is taken in long long to keep it from overflowing.
            const auto sy =
                static_cast<std::size_t>(static_cast<long long>(row) * source->height / height);
            for (INT col = std::max(0, -x); col < width && x + col < target.width; ++col) {
                const auto sx =
                    static_cast<std::size_t>(static_cast<long long>(col) * source->width / width);
                std::uint32_t& d = target.argb[static_cast<std::size_t>(y + row) * target.width +
                                               static_cast<std::size_t>(x + col)];
                d = Blend(d, source->argb[sy * source->width + sx]);
                // Formats without alpha stay opaque whatever was blended in.
                if (!keep_alpha) d |= 0xFF000000;
            }
        }
        return Ok;
    } catch (...) {
        return SetStatus(OutOfMemory);
    }
}

// On a picture the colour replaces each pixel, alpha included, with no blending. On a context the
// clip box is filled with a solid brush, which carries no alpha.
Status Graphics::Clear(const Color& color) {
    if (image_ != nullptr) {
        try {
            ui_host::Pixels& target = image_->pixels()->Writable();
            std::fill(target.argb.begin(), target.argb.end(), color.GetValue());
            return Ok;
        } catch (...) {
            return SetStatus(OutOfMemory);
        }
    }
    if (hdc_ == nullptr) return SetStatus(WrongState);
    RECT box{};
    GetClipBox(hdc_, &box);
    HBRUSH brush = CreateSolidBrush(RGB(color.GetR(), color.GetG(), color.GetB()));
    if (brush == nullptr) return SetStatus(OutOfMemory);
    HGDIOBJ before = SelectObject(hdc_, brush);
    PatBlt(hdc_, box.left, box.top, box.right - box.left, box.bottom - box.top, PATCOPY);
    // The old brush has to go back first, because DeleteObject refuses one that is still selected
    // and it would stay in the object table.
    SelectObject(hdc_, before);
    DeleteObject(brush);
    return Ok;
}

// Over a context this returns that same context, which ReleaseHDC then leaves alone. Over a
// picture it makes a memory context, and asking again before releasing it gives WrongState.
HDC Graphics::GetHDC() {
    if (hdc_ != nullptr) return hdc_;
    if (image_ == nullptr || own_dc_ != nullptr) return SetStatus(WrongState), nullptr;
    own_dc_ = CreateCompatibleDC(nullptr);
    own_bitmap_ = platform::gdi::detail::NewPixelBitmap(image_->pixels()->pixels, 32);
    own_previous_ = SelectObject(own_dc_, own_bitmap_);
    return own_dc_;
}

void Graphics::ReleaseHDC(HDC hdc) {
    if (hdc == nullptr || hdc != own_dc_) return;
    // Deselecting comes first, since DeleteObject keeps a bitmap that a context still has
    // selected.
    SelectObject(own_dc_, own_previous_);
    DeleteObject(own_bitmap_);
    DeleteDC(own_dc_);
    own_dc_ = nullptr;
    own_bitmap_ = nullptr;
}

Status Graphics::GetLastStatus() const { return std::exchange(last_, Ok); }

Status Graphics::SetStatus(Status status) const {
    if (status != Ok) last_ = status;
    return status;
}

}  // namespace Gdiplus
