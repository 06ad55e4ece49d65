// The C run time's 64-bit time type: seconds since 1970-01-01 00:00:00 UTC.
#pragma once

#include <cstdint>

using __time64_t = std::int64_t;
