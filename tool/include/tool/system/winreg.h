// Registry wrappers that report failure with winapi::last_error, and the owner of an open key.
#pragma once

#include "kernel/owners.h"
#include "registry/registry.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace winapi {

// The exception of a failed registry call. Message: "winapi error occured at source
// <file>(<line>): error code <code>", both numbers in signed decimal.
class last_error : public std::runtime_error {
public:
    // file must be a static text (a string literal): it is kept, not copied.
    last_error(DWORD code, const char* file, std::int32_t line);

    DWORD code() const { return code_; }
    std::int32_t line() const { return line_; }
    const char* file() const { return file_; }

private:
    DWORD code_;
    std::int32_t line_;
    const char* file_;
};

}  // namespace winapi

namespace winreg {

// An open registry key, closed when the owner goes.
using unique_hkey = platform::unique_any<HKEY, &RegCloseKey>;

// True when the key opens for reading; it is closed again.
bool RegKeyExists(HKEY root, const std::wstring& path);
// The key opened with the access mask; throws winapi::last_error (line 469) with the system's
// code when it does not open.
unique_hkey OpenRegKey(HKEY root, const std::wstring& path, REGSAM access);
// The text value of the open key; an absent value gives the empty text with found false. Throws
// winapi::last_error (line 329) when the value is there but cannot be read.
std::wstring ReadRegString(HKEY key, const std::wstring& name, bool& found);

}  // namespace winreg
