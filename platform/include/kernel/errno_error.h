// Win32 error codes for the errno values of the POSIX calls under this layer.
#pragma once

#include "kernel/types.h"

namespace platform {

// The Win32 code a Windows caller expects for an errno value: ERROR_SUCCESS for 0,
// ERROR_GEN_FAILURE for a value with no counterpart.
// Note: EEXIST gives ERROR_FILE_EXISTS, as CreateFile(CREATE_NEW) reports; code that stands in
// for CreateDirectory reports ERROR_ALREADY_EXISTS itself.
DWORD Win32ErrorFromErrno(int error) noexcept;

// Sets the calling thread's last error to Win32ErrorFromErrno(error).
void SetLastErrorFromErrno(int error) noexcept;

}  // namespace platform
