// Writes a small PE32 image of the test writer to the file named by its argument, for browser
// tests that sign it and build a rule from it; exit code 2 on bad use, 1 when it cannot write.
#include "trustee_testing/pe_image.h"

#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::vector<std::uint8_t> image = trustee_testing::WritePeImage({});
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    return out ? 0 : 1;
}
