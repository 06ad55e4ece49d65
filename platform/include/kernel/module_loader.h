// Loading and finding modules: LoadLibraryW maps a Windows module name (x.dll) to the shared
// object beside it (libx.so), runs its DllMain once per process, and counts its loads.
// "kernel32" (or "kernel32.dll") names the platform itself: GetProcAddress finds
// IsWow64Process, GetNativeSystemInfo, Wow64DisableWow64FsRedirection and
// Wow64RevertWow64FsRedirection in it, and it is never unloaded.
#pragma once

#include "kernel/handle.h"
#include "kernel/process.h"
#include "kernel/types.h"

#include <string>

using FARPROC = INT_PTR (*)();

// DllMain reasons.
inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr DWORD DLL_THREAD_ATTACH = 2;
inline constexpr DWORD DLL_THREAD_DETACH = 3;

// LoadLibraryExW flags.
inline constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;  // resources only: no DllMain
inline constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;
inline constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040;

// The entry point a module may export as DllMain.
using PDLL_MAIN = BOOL (*)(HINSTANCE instance, DWORD reason, LPVOID reserved);

// Loads the module (a path with "/" or "\" separators, or a bare name searched as the dynamic
// loader searches) and returns its handle, the same for every load. x.dll names libx.so in the
// same folder; other names are used as they are. A module of the system folders
// ("%SystemRoot%\System32", "%SystemRoot%\SysWOW64") is the shared object beside the platform
// library: "C:\Windows\System32\bcrypt.dll" loads the platform's libbcrypt.so. The first load calls
// the module's exported DllMain with DLL_PROCESS_ATTACH (unless as a data file); when it returns
// FALSE the load fails with ERROR_DLL_INIT_FAILED. Null with ERROR_MOD_NOT_FOUND when there is no
// such file, ERROR_BAD_EXE_FORMAT when it does not load, ERROR_INVALID_PARAMETER for null.
HMODULE LoadLibraryW(LPCWSTR lpLibFileName) noexcept;
// LoadLibraryW with flags; hFile must be null (else ERROR_INVALID_PARAMETER).
HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) noexcept;
// Undoes one load; the last one calls DllMain with DLL_PROCESS_DETACH and unloads the module.
// FALSE with ERROR_INVALID_HANDLE for a handle that LoadLibraryW did not give.
BOOL FreeLibrary(HMODULE hLibModule) noexcept;
// The exported function of the module (null: the executable) by name; null with
// ERROR_PROC_NOT_FOUND when it has none, ERROR_MOD_NOT_FOUND for a handle of no module.
// Ordinals are not supported (ERROR_PROC_NOT_FOUND).
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) noexcept;
// The handle of a module already loaded in the process, found by its file name (x.dll or
// libx.so, without case; a path compares whole); null names the executable. Null with
// ERROR_MOD_NOT_FOUND when no such module is loaded. The load count is not changed.
HMODULE GetModuleHandleW(LPCWSTR lpModuleName) noexcept;
// Thread notifications are never sent here, so this only checks the handle: TRUE for a
// loaded module, FALSE with ERROR_INVALID_HANDLE otherwise.
BOOL DisableThreadLibraryCalls(HMODULE hLibModule) noexcept;

namespace platform {

// The shared object file name that stands for a Windows module name: "a/b\x.dll" gives
// "a/b/libx.so" (a name beginning with "lib" keeps it: "libx.dll" gives "libx.so"); "\"
// separators become "/"; names not ending in ".dll" (without case) only get
// their separators changed.
std::wstring SharedObjectName(const std::wstring& module_name);

}  // namespace platform
