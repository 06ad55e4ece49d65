// Small executables for tests: a PE image of one code section in the 32-bit or 64-bit layout,
// with its header fields at the offsets the loaders and signing tools expect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trustee_testing {

struct PeImageSpec {
    bool pe64 = false;               // PE32+ (AMD64) instead of PE32 (i386)
    std::string code = "\xC3";       // the code section's first bytes (padded to 512)
    std::uint32_t header_at = 0x80;  // offset of the "PE\0\0" signature
};

// The image's bytes.
std::vector<std::uint8_t> WritePeImage(const PeImageSpec& spec);

// Offsets inside an image written as above.
inline constexpr std::uint32_t kCheckSumOffset = 88;          // from the PE signature
inline constexpr std::uint32_t kSecurityEntry32Offset = 152;  // 8 bytes, from the signature
inline constexpr std::uint32_t kSecurityEntry64Offset = 168;

}  // namespace trustee_testing
