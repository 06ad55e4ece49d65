// Folder searches: FindFirstFileW, FindNextFileW and FindClose over the folder's entries.
#pragma once

#include "kernel/filetime.h"
#include "kernel/handle.h"
#include "kernel/types.h"

inline constexpr DWORD MAX_PATH = 260;

// One entry found: attributes as GetFileAttributesW gives them, times, size and name.
struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;  // the time of the last status change
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];  // always empty: there are no short names
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

// Starts a search for pattern: a folder path, a separator and a name in which '*' stands for
// any run of characters and '?' for one ("*.*" and "*" match every name, "." and ".."
// included); no separator searches the current folder. Entries come sorted by name and are
// those present when the search starts; names that are not UTF-8 are skipped. The first entry
// goes to *data. INVALID_HANDLE_VALUE on failure: ERROR_FILE_NOT_FOUND (no name matches),
// ERROR_PATH_NOT_FOUND (no such folder), ERROR_INVALID_PARAMETER (null pattern or data), or
// the errors of paths (kernel/file.h).
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) noexcept;
// The next entry of a search into *data; FALSE with ERROR_NO_MORE_FILES after the last,
// ERROR_INVALID_HANDLE for a handle that is no search.
BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data) noexcept;
// Ends a search; FALSE with ERROR_INVALID_HANDLE for a handle that is no search.
BOOL FindClose(HANDLE search) noexcept;
