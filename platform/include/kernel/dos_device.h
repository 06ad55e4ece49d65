// MS-DOS device names: the drive letters of the drive table and their targets.
#pragma once

#include "kernel/types.h"

// Stores the target of a device name ("C:") as a list of NUL-terminated texts ended by a second
// NUL, and gives its length in characters, both NULs included: "\??\<target>" for a substituted
// drive, "\Device\..." for another. A null name lists every device name instead. Fails (0) with
// ERROR_FILE_NOT_FOUND for a name that is not a device, ERROR_INSUFFICIENT_BUFFER when ucchMax
// is too small, ERROR_INVALID_PARAMETER for a null buffer.
DWORD QueryDosDeviceW(LPCWSTR lpDeviceName, LPWSTR lpTargetPath, DWORD ucchMax) noexcept;
