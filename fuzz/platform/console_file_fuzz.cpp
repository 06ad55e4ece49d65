// Reads arbitrary bytes as a console file: a failed read leaves the target as it was, and what
// reads writes back to the same bytes.
#include "mmc/console_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::mmc::ConsoleFile file;
    file.snapin_state = {0xAA};
    const auto result = platform::mmc::ReadConsoleFile(data, size, &file);
    if (FAILED(result.hr)) {
        Check(result.offset <= size);
        Check(file.snapin_state.size() == 1 && file.snapin_state[0] == 0xAA);
        Check(file.selections.empty());
        return 0;
    }
    std::vector<BYTE> again;
    Check(SUCCEEDED(platform::mmc::WriteConsoleFile(file, &again)));
    Check(again.size() == size && std::equal(again.begin(), again.end(), data));
    return 0;
}
