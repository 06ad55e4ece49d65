// The storage's record scrambler on a record stream the input gives, in pieces the input
// chooses, against a reference that walks the stream byte by byte: headers and names clear,
// extended-attribute bodies clear, every other body XORed with the key from its first byte.
#include "storage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

std::vector<unsigned char> Reference(std::vector<unsigned char> bytes) {
    const BLGate::StreamKey key;
    unsigned char key_bytes[8];
    for (int k = 0; k < 4; ++k) {
        key_bytes[k] = static_cast<unsigned char>(key.low >> (8 * k));
        key_bytes[4 + k] = static_cast<unsigned char>(key.high >> (8 * k));
    }
    std::size_t at = 0;
    while (at + 20 <= bytes.size()) {
        auto word = [&](std::size_t i) {
            return static_cast<std::uint64_t>(bytes[at + i]) |
                   static_cast<std::uint64_t>(bytes[at + i + 1]) << 8 |
                   static_cast<std::uint64_t>(bytes[at + i + 2]) << 16 |
                   static_cast<std::uint64_t>(bytes[at + i + 3]) << 24;
        };
        const std::uint64_t id = word(0);
        const std::uint64_t size = word(8) | word(12) << 32;
        const std::uint64_t name = word(16);
        at += 20;
        if (name >= bytes.size() - at) return bytes;
        at += name;
        for (std::uint64_t i = 0; i < size && at < bytes.size(); ++i, ++at) {
            if (id != 2) bytes[at] ^= key_bytes[i % 8];
        }
    }
    return bytes;
}

}  // namespace

// Input: a piece-size byte, then the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = data[0] == 0 ? 1 : data[0];
    const std::vector<unsigned char> clear(data + 1, data + size);
    std::vector<unsigned char> scrambled = clear;
    Orvex::Service::detail::RecordScrambler scrambler{BLGate::StreamKey{}};
    for (std::size_t at = 0; at < scrambled.size(); at += piece) {
        const std::size_t n = piece < scrambled.size() - at ? piece : scrambled.size() - at;
        scrambler.Apply(scrambled.data() + at, n);
    }
    Check(scrambled == Reference(clear));
    // Its own inverse: the same walk over the scrambled stream gives back the clear one.
    Orvex::Service::detail::RecordScrambler back{BLGate::StreamKey{}};
    back.Apply(scrambled.data(), scrambled.size());
    Check(scrambled == clear);
    return 0;
}
