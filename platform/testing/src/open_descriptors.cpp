// The number of descriptors this process has open.
#include "testing/open_descriptors.h"

#include <filesystem>

namespace platform::testing {

std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

}  // namespace platform::testing
