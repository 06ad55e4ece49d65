// Whether a drive letter names a drive made with SUBST.
#pragma once

#include "kernel/types.h"

namespace winapi {

// 0 when the drive is substituted, 2 when it is not (or for the NUL letter), otherwise the code
// SubstDriveError gives for the error of the device query. Lower case is taken as upper case.
int QuerySubstDrive(wchar_t letter);

// The code for a Win32 error: 0 for none, 7 file not found, 8 path, drive and network-name
// errors, 15 too many open files, 23 access denied, 3 out of memory or storage, 10 write
// protection, 13 device and media errors, 9 sharing and lock violations, 6 end of file, 4 disk
// full, 14 not supported and network failures, 12 any other.
int SubstDriveError(DWORD code);

}  // namespace winapi
