// Sizes the registry allows, as Windows documents them.
#pragma once

#include <cstddef>

namespace platform::registry {

inline constexpr std::size_t kMaxKeyNameLength = 255;      // characters of one key name
inline constexpr std::size_t kMaxValueNameLength = 16383;  // characters of a value name
inline constexpr std::size_t kMaxDepth = 512;              // levels of keys under a root

}  // namespace platform::registry
