// Strict base64 decoder on arbitrary text: a decoded text re-encodes to its canonical form, the
// same text fed in two pieces decodes alike, and only canonical text comes back unchanged.
#include "basalt/text/base64.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Canonical: what the encoder writes, so alphabet characters in whole groups of four with the
// last group padded to four only as far as needed, and the bits the padding drops all zero.
bool IsCanonical(std::string_view text) {
    if (text.size() % 4 != 0) return false;
    std::size_t pads = 0;
    while (pads < text.size() && text[text.size() - 1 - pads] == '=') ++pads;
    if (pads > 2) return false;
    for (std::size_t i = 0; i < text.size() - pads; ++i) {
        if (SextetOf(text[i]) < 0) return false;
    }
    if (pads == 0) return true;
    const int last = SextetOf(text[text.size() - 1 - pads]);
    return (last & (pads == 2 ? 15 : 3)) == 0;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks where the text is split for the two-piece feed.
    if (size == 0) return 0;
    const std::size_t split_seed = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::vector<unsigned char> sentinel{0x5A, 0xA5};
    std::vector<unsigned char> bytes = sentinel;
    const bool ok = basalt::Base64Decode(text, bytes);

    const std::size_t split = text.empty() ? 0 : split_seed % (text.size() + 1);
    basalt::Base64Decoder decoder;
    const bool first = decoder.Feed(text.data(), text.data() + split, false);
    const bool last = decoder.Feed(text.data() + split, text.data() + text.size(), true);
    Check(last == ok);
    Check(!ok || first);

    if (!ok) {
        Check(bytes == sentinel);
        Check(!IsCanonical(text));
        return 0;
    }
    Check(decoder.Bytes() == bytes);
    Check(bytes.size() <= text.size() * 3 / 4);

    const std::string encoded = basalt::Base64Encode(bytes);
    Check(IsCanonical(encoded));
    Check((encoded == text) == IsCanonical(text));
    std::vector<unsigned char> again;
    Check(basalt::Base64Decode(encoded, again));
    Check(again == bytes);
    return 0;
}
