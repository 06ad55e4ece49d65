// The drive table, a process setting: which drive letters exist, the folder each stands for, its
// type and, for a substituted drive, its target path.
#pragma once

#include "kernel/types.h"

#include <filesystem>
#include <string>
#include <vector>

// Drive types, as GetDriveType reports them.
inline constexpr UINT DRIVE_UNKNOWN = 0;
inline constexpr UINT DRIVE_NO_ROOT_DIR = 1;
inline constexpr UINT DRIVE_REMOVABLE = 2;
inline constexpr UINT DRIVE_FIXED = 3;
inline constexpr UINT DRIVE_REMOTE = 4;
inline constexpr UINT DRIVE_CDROM = 5;
inline constexpr UINT DRIVE_RAMDISK = 6;

namespace platform {

struct DriveEntry {
    wchar_t letter;              // 'A' to 'Z'
    std::filesystem::path root;  // the folder the drive's root stands for
    UINT type;                   // DRIVE_FIXED, ...
    std::wstring subst_target;   // the Windows path a substituted drive stands for, else empty
};

// The table in use; by default one fixed drive C: whose root is "/".
std::vector<DriveEntry> DriveTable();

// Replaces the table; false (table unchanged) when a letter is outside 'A' to 'Z' (lower case is
// taken as upper case) or appears twice.
[[nodiscard]] bool SetDriveTable(std::vector<DriveEntry> table);

}  // namespace platform
