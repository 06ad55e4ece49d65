// Self-relative security descriptors from a peer over arbitrary bytes: parsing never reads
// past the input, keeps only the nine permission bits, and a descriptor built from what was
// parsed gives the same owner, group and mode back.
#include "kernel/backup_records.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of its own size, so a read past the end is caught.
    const std::string copy(reinterpret_cast<const char*>(data), size);
    const auto security = platform::detail::ParseSecurityDescriptor(copy);
    if (!security) return 0;
    if (security->mode) Check((*security->mode & ~mode_t{0777}) == 0);
    if (!security->owner || !security->group || !security->mode) return 0;
    const std::string rebuilt = platform::detail::BuildSecurityDescriptor(
        *security->owner, *security->group, *security->mode);
    const auto again = platform::detail::ParseSecurityDescriptor(rebuilt);
    Check(again && again->owner == security->owner && again->group == security->group &&
          again->mode == security->mode);
    return 0;
}
