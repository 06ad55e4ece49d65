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

// A network share as the file calls see it: \\computer\share stands for a folder (an SMB mount,
// or a test folder). Paths of a share not in the table fail with ERROR_BAD_NETPATH.
struct ShareEntry {
    std::wstring name;           // "\\computer\share"; compared without case
    std::filesystem::path root;  // the folder the share's root stands for
};

// The shares in use; none by default.
std::vector<ShareEntry> ShareTable();
// Replaces the shares; false (table unchanged) for a name not of the form \\computer\share or
// one that appears twice.
[[nodiscard]] bool SetShareTable(std::vector<ShareEntry> table);
// The folder and the rest of a network path ("/" separated) whose share is in the table; false
// when the path names no share of the table.
bool FindShare(const std::wstring& path, std::filesystem::path& root, std::wstring& rest);

}  // namespace platform
