// The scrambler against a per-byte reference at any offset and length the input chooses.
#include "vault/scramble.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

// Input: two key words (8 bytes), an offset byte, then the bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) return 0;
    const std::uint32_t low = data[0] | data[1] << 8 | data[2] << 16 | std::uint32_t{data[3]} << 24;
    const std::uint32_t high =
        data[4] | data[5] << 8 | data[6] << 16 | std::uint32_t{data[7]} << 24;
    const std::size_t offset = data[8] % 8;
    const std::vector<unsigned char> clear(data + 9, data + size);
    std::vector<unsigned char> buffer(offset + clear.size());
    std::copy(clear.begin(), clear.end(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
    unsigned char* begin = buffer.data() + offset;
    Check(Vault::ScrambleBuffer(begin, begin + clear.size(), low, high) == begin);
    for (std::size_t i = 0; i < clear.size(); ++i) {
        const std::uint32_t word = i % 8 < 4 ? low : high;
        const auto key = static_cast<unsigned char>(word >> (8 * (i % 4)));
        Check(begin[i] == (clear[i] ^ key));
    }
    Vault::ScrambleBuffer(begin, begin + clear.size(), low, high);
    Check(std::equal(clear.begin(), clear.end(), begin));
    return 0;
}
