// Readers of pictures from outside: PNG (through libpng), device-independent bitmaps with or
// without the file header, and icon images (a DIB of colour and mask, or a PNG). Every count and
// size is checked against the bytes there; a failed read leaves the output as it was.
#pragma once

#include "ui_host/display_list.h"

#include "kernel/types.h"

#include <cstddef>
#include <string>

namespace platform::gdi {

inline constexpr int kMaxImageSide = 16384;
inline constexpr long long kMaxImagePixels = 16LL * 1024 * 1024;

enum class ImageKind {
    kAny,        // a PNG, a BMP file or a packed DIB
    kFile,       // a PNG or a BMP file
    kPackedDib,  // a DIB as in a bitmap resource (no file header)
    kIcon,       // an icon image: a DIB twice as tall (colour, then the mask) or a PNG
};

struct DecodedImage {
    ui_host::Pixels pixels;
    WORD bits_pixel = 32;
};

// Decodes the bytes; false with a short reason in *error.
bool DecodeImage(const BYTE* data, std::size_t size, ImageKind kind, DecodedImage& out,
                 std::string* error);

}  // namespace platform::gdi
