// The picture readers over arbitrary bytes (the first byte picks files, packed DIBs or icon
// images): a read either fails leaving the output as it was, or gives pixels of the size it
// reports within the limits.
#include "gdi/image_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    using platform::gdi::ImageKind;
    constexpr ImageKind kKinds[] = {ImageKind::kFile, ImageKind::kPackedDib, ImageKind::kIcon,
                                    ImageKind::kAny};
    const ImageKind kind = kKinds[data[0] % 4];
    platform::gdi::DecodedImage image;
    image.pixels.width = 7;
    std::string error;
    if (!platform::gdi::DecodeImage(data + 1, size - 1, kind, image, &error)) {
        Check(image.pixels.width == 7 && image.pixels.argb.empty() && !error.empty());
        return 0;
    }
    Check(image.pixels.width > 0 && image.pixels.height > 0);
    Check(image.pixels.width <= platform::gdi::kMaxImageSide);
    Check(static_cast<long long>(image.pixels.width) * image.pixels.height <=
          platform::gdi::kMaxImagePixels);
    Check(image.pixels.argb.size() ==
          static_cast<std::size_t>(image.pixels.width) * image.pixels.height);
    return 0;
}
