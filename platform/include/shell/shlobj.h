// Known folders by CSIDL number: the common application-data folder, taken from a process
// setting.
#pragma once

#include "kernel/handle.h"
#include "kernel/types.h"
#include "kernel/winerror.h"

#include <string>

struct HWND__;
using HWND = HWND__*;

// The folders that SHGetFolderPathW knows.
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;
// Flags of SHGetFolderPathW.
inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;
inline constexpr DWORD SHGFP_TYPE_DEFAULT = 1;

// Copies the folder's path (without a trailing separator unless it is stored with one) and its
// NUL into pszPath, which holds MAX_PATH characters. S_OK; E_INVALIDARG for a folder other than
// CSIDL_COMMON_APPDATA, a token or unknown flags, or a null pszPath; E_FAIL when the folder is
// not set or its path does not fit (pszPath then holds the empty text).
HRESULT SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags,
                         LPWSTR pszPath) noexcept;

namespace platform {

// The path that CSIDL_COMMON_APPDATA gives, a process setting; "C:\ProgramData" by default.
// An empty path makes the query fail.
void SetCommonAppDataFolder(std::wstring path);
std::wstring CommonAppDataFolder();

}  // namespace platform
