// PNG through libpng's simplified reader; DIBs (1, 4, 8, 16, 24 and 32 bits, BI_RGB and
// BI_BITFIELDS) read here, since no library on the system reads them.
#include "gdi/image_reader.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace platform::gdi {
namespace {

// Turns the bytes of a PNG, a BMP file or a bare DIB into top-down rows of 0xAARRGGBB pixels.
// DecodeImage picks the path: the PNG signature wins for each kind, a BMP file has its file header
// stripped, and the rest is read as a DIB. Sizes and offsets are tested against the byte count
// before the data they describe is read. The caller's result is written as the last step, so a
// failure leaves it untouched and reports a reason if a string was passed.
constexpr BYTE kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr DWORD kBiRgb = 0;
constexpr DWORD kBiBitfields = 3;
constexpr std::size_t kFileHeader = 14;

// Returns false so that a caller can report and leave in one statement. GDI+ passes no string,
// hence the null test.
bool Fail(std::string* error, const char* reason) {
    if (error != nullptr) *error = reason;
    return false;
}

// Builds the value byte by byte, lowest first, so data needn't be aligned: 28 00 00 00 gives 40.
DWORD Dword(const BYTE* at) {
    return at[0] | (DWORD{at[1]} << 8) | (DWORD{at[2]} << 16) | (DWORD{at[3]} << 24);
}
WORD Word(const BYTE* at) { return static_cast<WORD>(at[0] | (at[1] << 8)); }

// The product is taken only once both sides are within their limit.
bool SizeAllowed(long long width, long long height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

bool IsPng(const BYTE* data, std::size_t size) {
    return size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, 8) == 0;
}

bool DecodePng(const BYTE* data, std::size_t size, DecodedImage& out, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        return Fail(error, "not a readable PNG image");
    }
    // The size comes from the header, so it is tested before the pixel array is allocated. From
    // here on, leaving early means freeing the reader's state.
    if (!SizeAllowed(image.width, image.height)) {
        png_image_free(&image);
        return Fail(error, "the PNG image is too large");
    }
    image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB
    DecodedImage decoded;
    decoded.pixels.width = static_cast<int>(image.width);
    decoded.pixels.height = static_cast<int>(image.height);
    decoded.pixels.argb.resize(static_cast<std::size_t>(image.width) * image.height);
    // A row stride of 0 tells libpng that the rows are packed with no gap, which matches the size
    // of argb.
    if (!png_image_finish_read(&image, nullptr, decoded.pixels.argb.data(), 0, nullptr)) {
        png_image_free(&image);
        return Fail(error, "the PNG image's data is damaged");
    }
    decoded.bits_pixel = 32;
    out = std::move(decoded);
    return true;
}

// The shift and width of a channel mask.
struct Channel {
    int shift = 0;
    int bits = 0;
    // Scales a channel to 0..255. Wider channels lose their low bits; narrower ones are scaled
    // with rounding, so full stays full. With mask 0x7C00, value 0x4000 gives raw 16, and (16 *
    // 255 + 15) / 31 is 132. An absent channel reads as 0.
    std::uint32_t Read(std::uint32_t value, std::uint32_t mask) const {
        if (bits == 0) return 0;
        const std::uint32_t raw = (value & mask) >> shift;
        if (bits >= 8) return (raw >> (bits - 8)) & 0xFF;
        const std::uint32_t top = (1u << bits) - 1;
        return (raw * 255 + top / 2) / top;
    }
};

// Mask 0x03E0 gives shift 5 and 5 bits. A zero mask must return early, as the first loop would
// never find a set bit.
Channel ChannelOf(std::uint32_t mask) {
    Channel c;
    if (mask == 0) return c;
    while (!(mask & 1)) {
        mask >>= 1;
        ++c.shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++c.bits;
    }
    return c;
}

// data starts at the info header, and pixel_offset counts from there too; 0 means that the pixels
// follow the masks and palette directly.
bool DecodeDib(const BYTE* data, std::size_t size, bool icon, std::size_t pixel_offset,
               DecodedImage& out, std::string* error) {
    if (size < 12) return Fail(error, "the bitmap header is cut short");
    const DWORD header = Dword(data);
    long long width = 0, height = 0;
    WORD bits = 0;
    DWORD compression = kBiRgb, colours_used = 0;
    std::size_t palette_entry = 4;
    // The 12-byte header has 16-bit sizes and palette entries of 3 bytes rather than 4.
    if (header == 12) {
        width = Word(data + 4);
        height = static_cast<SHORT>(Word(data + 6));
        bits = Word(data + 10);
        palette_entry = 3;
    } else if (header >= 40 && header <= size) {
        width = static_cast<LONG>(Dword(data + 4));
        height = static_cast<LONG>(Dword(data + 8));
        bits = Word(data + 14);
        compression = Dword(data + 16);
        colours_used = Dword(data + 32);
    } else {
        return Fail(error, "unknown bitmap header");
    }
    // A negative height marks rows stored from the top. Negating is done in long long, so even the
    // lowest 32-bit value fits.
    const bool top_down = height < 0;
    if (top_down) height = -height;
    // An icon's header counts both parts: a height of 64 means 32 rows of colour.
    if (icon) height /= 2;  // the colour image, then the mask
    if (!SizeAllowed(width, height)) return Fail(error, "bad bitmap size");
    if (compression != kBiRgb && !(compression == kBiBitfields && (bits == 16 || bits == 32))) {
        return Fail(error, "compressed bitmaps are not read");
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return Fail(error, "bad bitmap depth");
    }
    std::size_t at = header;
    // Defaults used when no masks are given: five bits a channel without alpha at 16 bits, one
    // byte a channel with alpha at 32.
    std::uint32_t masks[4] = {0x7C00, 0x03E0, 0x001F, 0};
    if (bits == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
        masks[3] = 0xFF000000;
    }
    if (compression == kBiBitfields) {
        // With a 40-byte header the three masks follow it and push the palette and pixels 12 bytes
        // on; longer headers hold the masks inside, with alpha present from 56 bytes.
        if (header == 40) {
            if (size - at < 12) return Fail(error, "the colour masks are cut short");
            for (int i = 0; i < 3; ++i) masks[i] = Dword(data + at + 4 * i);
            masks[3] = 0;
            at += 12;
        } else if (header >= 52) {
            for (int i = 0; i < 3; ++i) masks[i] = Dword(data + 40 + 4 * i);
            masks[3] = header >= 56 ? Dword(data + 52) : 0;
        }
    }
    std::vector<std::uint32_t> palette;
    if (bits <= 8) {
        const std::size_t most = std::size_t{1} << bits;
        const std::size_t count = colours_used == 0 ? most : colours_used;
        if (count > most) return Fail(error, "too many palette entries");
        // Dividing what is left, rather than multiplying the count, keeps the test from
        // overflowing.
        if ((size - at) / palette_entry < count) return Fail(error, "the palette is cut short");
        // Sized for each index the depth can express, not just for the entries given, so a pixel
        // beyond count reads opaque black instead of running off the end.
        palette.resize(most, 0xFF000000);
        for (std::size_t i = 0; i < count; ++i) {
            const BYTE* entry = data + at + i * palette_entry;
            palette[i] = 0xFF000000 | (DWORD{entry[2]} << 16) | (DWORD{entry[1]} << 8) | entry[0];
        }
        at += count * palette_entry;
    }
    if (pixel_offset != 0) {
        // An offset that points back into the header or palette is refused.
        if (pixel_offset < at || pixel_offset > size) return Fail(error, "bad pixel data offset");
        at = pixel_offset;
    }
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    // Rows are padded to 4 bytes: 5 pixels of 24 bits make 120 bits, and (120 + 31) / 32 * 4 is 16
    // bytes.
    const std::size_t stride = (w * bits + 31) / 32 * 4;
    const std::size_t mask_stride = (w + 31) / 32 * 4;
    if ((size - at) / h < stride) return Fail(error, "the pixel data is cut short");
    // The mask may be missing, and the icon is then read without it. The test before this one
    // ensures that the subtraction can't wrap.
    const bool has_mask = icon && (size - at - stride * h) / h >= mask_stride;
    const Channel channels[4] = {ChannelOf(masks[0]), ChannelOf(masks[1]), ChannelOf(masks[2]),
                                 ChannelOf(masks[3])};
    DecodedImage decoded;
    decoded.bits_pixel = bits;
    decoded.pixels.width = static_cast<int>(w);
    decoded.pixels.height = static_cast<int>(h);
    decoded.pixels.argb.resize(w * h);
    bool any_alpha = false;
    for (std::size_t row = 0; row < h; ++row) {
        // Bottom-up data keeps its last row first, so target row 0 comes from stored row h - 1.
        const std::size_t source_row = top_down ? row : h - 1 - row;
        const BYTE* line = data + at + source_row * stride;
        std::uint32_t* target = decoded.pixels.argb.data() + row * w;
        for (std::size_t x = 0; x < w; ++x) {
            std::uint32_t p = 0;
            switch (bits) {
                case 1:
                    // The leftmost pixel is in the highest bit: x = 10 is bit 5 of byte 1.
                    p = palette[(line[x / 8] >> (7 - x % 8)) & 1];
                    break;
                case 4:
                    // Even columns are in the high half of the byte.
                    p = palette[(line[x / 2] >> (x % 2 ? 0 : 4)) & 0xF];
                    break;
                case 8:
                    p = palette[line[x]];
                    break;
                case 24:
                    p = 0xFF000000 | (DWORD{line[3 * x + 2]} << 16) |
                        (DWORD{line[3 * x + 1]} << 8) | line[3 * x];
                    break;
                case 16:
                case 32: {
                    const std::uint32_t v = bits == 16 ? Word(line + 2 * x) : Dword(line + 4 * x);
                    const std::uint32_t a = channels[3].bits ? channels[3].Read(v, masks[3]) : 0;
                    // One nonzero alpha value is enough for the whole image to be taken as having
                    // alpha.
                    if (a != 0) any_alpha = true;
                    p = (a << 24) | (channels[0].Read(v, masks[0]) << 16) |
                        (channels[1].Read(v, masks[1]) << 8) | channels[2].Read(v, masks[2]);
                    break;
                }
            }
            target[x] = p;
        }
    }
    // Without any alpha the image is opaque, and an icon's mask says what shows.
    if (!any_alpha) {
        // This matters for 16 and 32 bits, where alpha was left at 0; palette and 24-bit pixels
        // are opaque already.
        for (std::uint32_t& p : decoded.pixels.argb) p |= 0xFF000000;
        if (has_mask) {
            const BYTE* mask = data + at + stride * h;
            for (std::size_t row = 0; row < h; ++row) {
                const BYTE* line = mask + (top_down ? row : h - 1 - row) * mask_stride;
                for (std::size_t x = 0; x < w; ++x) {
                    // A set mask bit makes the pixel fully transparent, colour included.
                    if ((line[x / 8] >> (7 - x % 8)) & 1) decoded.pixels.argb[row * w + x] = 0;
                }
            }
        }
    }
    out = std::move(decoded);
    return true;
}

}  // namespace

bool DecodeImage(const BYTE* data, std::size_t size, ImageKind kind, DecodedImage& out,
                 std::string* error) {
    if (data == nullptr || size == 0) return Fail(error, "no image data");
    if (IsPng(data, size)) return DecodePng(data, size, out, error);
    const bool file = size >= kFileHeader && data[0] == 'B' && data[1] == 'M';
    if (kind == ImageKind::kFile && !file) return Fail(error, "not a PNG or BMP file");
    if ((kind == ImageKind::kAny || kind == ImageKind::kFile) && file) {
        const DWORD offset = Dword(data + 10);
        // The file counts the offset from its own start: 54 becomes 40 once the 14-byte file
        // header is gone. A value below 14 becomes 0, so the pixels are taken to follow the
        // palette.
        const std::size_t pixels = offset >= kFileHeader ? offset - kFileHeader : 0;
        return DecodeDib(data + kFileHeader, size - kFileHeader, false, pixels, out, error);
    }
    return DecodeDib(data, size, kind == ImageKind::kIcon, 0, out, error);
}

}  // namespace platform::gdi
