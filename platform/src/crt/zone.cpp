#include "crt/zone.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace platform::detail {

// Kept per thread, so that no lock of ours is needed.
bool RefreshZone() {
    thread_local bool seen = false;
    thread_local std::optional<std::string> zone;
    const char* current = std::getenv("TZ");
    const bool same = current == nullptr ? !zone.has_value() : zone.has_value() && *zone == current;
    if (seen && same) return false;
    ::tzset();
    seen = true;
    zone = current == nullptr ? std::nullopt : std::optional<std::string>(current);
    return true;
}

}  // namespace platform::detail
