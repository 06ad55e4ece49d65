// Extended attribute lists from a peer over arbitrary bytes: a parsed list holds no more than
// the input, every name fits under its xattr prefix, and the list built back parses the same.
#include "kernel/backup_records.h"

#include <linux/limits.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

bool Same(const std::vector<platform::detail::ExtendedAttribute>& a,
          const std::vector<platform::detail::ExtendedAttribute>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].flags != b[i].flags || a[i].value != b[i].value) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto entries = platform::detail::ParseEaList(bytes);
    if (!entries) return 0;
    size_t held = 0;
    for (const auto& entry : *entries) {
        Check(!entry.name.empty() && entry.name.find('\0') == std::string::npos);
        Check(platform::detail::kEaPrefix.size() + entry.name.size() <= XATTR_NAME_MAX);
        held += entry.name.size() + entry.value.size();
    }
    Check(held <= size);
    const std::string rebuilt = platform::detail::BuildEaList(*entries);
    const auto again = platform::detail::ParseEaList(rebuilt);
    Check(again && Same(*entries, *again));
    return 0;
}
