// Wrappers of Win32 calls that report failure with error::win32exception.
#pragma once

#include "kernel/process.h"

#include <string>

namespace winapi {

// The full path of the module (the executable for null), read with a buffer of 260 characters:
// a longer path is cut to the 259 that fit beside the NUL. Throws error::win32exception (source
// "tool/system/winapi", line 343) with the system's error when the name cannot be read.
std::string module_file_name(HMODULE module = nullptr);
std::wstring module_file_name_w(HMODULE module = nullptr);

}  // namespace winapi
