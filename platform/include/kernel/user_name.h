// The name of the user the calling process runs as.
#pragma once

#include "kernel/types.h"

// Copies the user's login name and a NUL into buffer; *size holds the buffer's size and receives
// the characters copied with the NUL. FALSE with ERROR_INSUFFICIENT_BUFFER and the size needed in
// *size when the buffer is too small or null, ERROR_INVALID_PARAMETER for a null size.
BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) noexcept;
