// The number of descriptors this process has open, for tests that a failure leaves none behind.
#pragma once

#include <cstddef>

namespace platform::testing {

// The entries of /proc/self/fd (the one the count itself opens included).
std::size_t OpenDescriptors();

}  // namespace platform::testing
