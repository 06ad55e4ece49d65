// The high-resolution performance counter: monotonic, never adjusted, counting from an
// unspecified start at a fixed frequency.
#pragma once

#include "kernel/types.h"

// Stores the current count; FALSE with ERROR_INVALID_PARAMETER for a null pointer.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count) noexcept;
// Stores the counts per second (fixed while the system runs); FALSE with
// ERROR_INVALID_PARAMETER for a null pointer.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) noexcept;
