#include "tool/system/winapi.h"

#include "tool/system/win32exception.h"

#include "kernel/last_error.h"

namespace winapi {
namespace {

constexpr const char* kWinapiSource = "tool/system/winapi";
constexpr int kModuleFileNameLine = 343;
constexpr DWORD kMaxPath = 260;

// Calls get_name(module, buffer, size) with a buffer of kMaxPath characters.
template <class Char, class GetName>
std::basic_string<Char> ReadModuleFileName(HMODULE module, GetName get_name) {
    Char buffer[kMaxPath];
    const DWORD length = get_name(module, buffer, kMaxPath);
    if (length == 0) error::ThrowWin32Error(GetLastError(), kWinapiSource, kModuleFileNameLine);
    // A cut name fills the buffer: kMaxPath - 1 characters and the NUL.
    return std::basic_string<Char>(buffer, length < kMaxPath ? length : kMaxPath - 1);
}

}  // namespace

std::string module_file_name(HMODULE module) {
    return ReadModuleFileName<char>(module, GetModuleFileNameA);
}

std::wstring module_file_name_w(HMODULE module) {
    return ReadModuleFileName<wchar_t>(module, GetModuleFileNameW);
}

}  // namespace winapi
