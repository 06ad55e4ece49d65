// The drives of the drive table (kernel/drive_table.h) as Windows lists them: their roots and
// types.
#pragma once

#include "kernel/drive_table.h"
#include "kernel/types.h"

// Fills buffer with the roots of the drives ("C:\", NUL-separated, sorted, an empty string
// last) and returns the characters written without the last NUL. When buffer_length is too
// small (or buffer null) nothing is written and the characters needed, both NULs included,
// are returned.
DWORD GetLogicalDriveStringsW(DWORD buffer_length, LPWSTR buffer) noexcept;

// The type of the drive a root names ("C:\", "C:" or "C:/"; null: the drive of the current
// folder): the table's type, DRIVE_NO_ROOT_DIR for a drive the table lacks or a path that is
// no drive root.
UINT GetDriveTypeW(LPCWSTR root) noexcept;
