// The calling thread's last-error code.
#pragma once

#include "kernel/types.h"

// The last-error code of the calling thread; 0 on a thread that never set one.
DWORD GetLastError() noexcept;
// Sets the last-error code of the calling thread.
void SetLastError(DWORD code) noexcept;
