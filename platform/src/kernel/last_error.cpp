/*
 * Keeps one last error code per thread, starting at 0.
 */
#include "kernel/last_error.h"

namespace {
thread_local DWORD t_last_error = 0;
}  // namespace

DWORD GetLastError() noexcept { return t_last_error; }

void SetLastError(DWORD code) noexcept { t_last_error = code; }
