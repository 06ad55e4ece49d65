// Wrappers of Win32 calls that report failure with error::win32exception.
#pragma once

#include "kernel/process.h"
#include "kernel/system_info.h"

#include <string>

namespace winapi {

// The full path of the module (the executable for null), read with a buffer of 260 characters:
// a longer path is cut to the 259 that fit beside the NUL. Throws error::win32exception (source
// "tool/system/winapi", line 343) with the system's error when the name cannot be read.
std::string module_file_name(HMODULE module = nullptr);
std::wstring module_file_name_w(HMODULE module = nullptr);

// The folder of the module (the executable for null): its full name cut after the last "\\" or
// "/" (kept); a name without either is kept whole. Throws as module_file_name_w.
std::wstring module_folder(HMODULE module = nullptr);

// Whether the process is a 32-bit one on 64-bit Windows, asked of "IsWow64Process" in
// "kernel32"; false when kernel32 has no such function. Throws error::win32exception (source
// "tool/system/winapi") when the call fails.
bool is_wow64_process();

// The text with its %NAME% references expanded by ExpandEnvironmentStringsW (through the ANSI
// call when the wide one is not implemented). Throws error::win32exception (source
// "tool/system/winapi") when the expansion fails, std::runtime_error when the text cannot be
// converted for the ANSI call.
std::wstring expand_environment_strings(const std::wstring& text);

// What the system says about itself: its native processors and its version.
struct os_info {
    SYSTEM_INFO system{};
    OSVERSIONINFOEXW version{};
    bool has_version = false;  // GetVersionExW succeeded
};

// Reads the native system information (GetSystemInfo when kernel32 offers no
// GetNativeSystemInfo) and the extended version information.
os_info read_os_info();

}  // namespace winapi
