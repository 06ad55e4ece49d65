/*
 * Wraps system queries about modules, the process, the environment and the Windows version. Most
 * failures leave as win32exception with a source name and a fixed line constant; the text
 * conversions throw runtime_error instead. Functions that a system may lack are looked up in
 * kernel32 at run time, and their callers choose a fallback when the lookup gives null.
 */
#include "tool/system/winapi.h"

#include "tool/system/strconv.h"
#include "tool/system/win32exception.h"

#include "kernel/environment.h"
#include "kernel/last_error.h"
#include "kernel/module_loader.h"
#include "kernel/text_conversion.h"
#include "kernel/winerror.h"

#include <stdexcept>
#include <vector>

namespace winapi {
namespace {

constexpr const char* kWinapiSource = "tool/system/winapi";
// These numbers are reported in the exceptions as they stand; they do not follow the position of
// the code.
constexpr int kModuleFileNameLine = 343;
constexpr int kIsWow64Line = 371;
constexpr int kExpandLine = 402;
constexpr DWORD kMaxPath = 260;

// Calls get_name(module, buffer, size) with a buffer of kMaxPath characters.
template <class Char, class GetName>
std::basic_string<Char> ReadModuleFileName(HMODULE module, GetName get_name) {
    // A name longer than 259 characters comes back cut and without an error: a returned length of
    // 260 yields the first 259.
    Char buffer[kMaxPath];
    const DWORD length = get_name(module, buffer, kMaxPath);
    if (length == 0) error::ThrowWin32Error(GetLastError(), kWinapiSource, kModuleFileNameLine);
    // A cut name fills the buffer: kMaxPath - 1 characters and the NUL.
    return std::basic_string<Char>(buffer, length < kMaxPath ? length : kMaxPath - 1);
}

template <class Function>
Function Kernel32Function(const char* name) {
    const HMODULE kernel = GetModuleHandleW(L"kernel32");
    // A missing module and a missing export both come back as null, so callers must test the
    // result before the call.
    if (kernel == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel, name)));
}

// Two calls of expand (size, then text) over Char text.
template <class Char, class Expand>
std::basic_string<Char> Expand2(const std::basic_string<Char>& text, Expand expand, DWORD& error) {
    error = ERROR_SUCCESS;
    const DWORD size = expand(text.c_str(), nullptr, 0);
    if (size == 0) {
        error = GetLastError();
        return {};
    }
    // The size from the first call counts the closing NUL, so the buffer holds the whole text.
    std::vector<Char> buffer(size);
    const DWORD written = expand(text.c_str(), buffer.data(), size);
    // The environment can change between the two calls. A result that has outgrown the buffer is
    // reported as an error and not returned cut.
    if (written == 0 || written > size) {
        error = written == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
        return {};
    }
    return std::basic_string<Char>(buffer.data());
}

}  // namespace

std::string module_file_name(HMODULE module) {
    return ReadModuleFileName<char>(module, GetModuleFileNameA);
}

std::wstring module_file_name_w(HMODULE module) {
    return ReadModuleFileName<wchar_t>(module, GetModuleFileNameW);
}

std::wstring module_folder(HMODULE module) {
    const std::wstring name = module_file_name_w(module);
    const std::size_t separator = name.find_last_of(L"\\/");
    // The closing separator stays, so a file name can be appended directly; a name without one is
    // returned whole.
    return separator == std::wstring::npos ? name : name.substr(0, separator + 1);
}

bool is_wow64_process() {
    using IsWow64 = BOOL (*)(HANDLE, BOOL*);
    const auto is_wow64 = Kernel32Function<IsWow64>("IsWow64Process");
    // A system without this function is answered with false, not with an error.
    if (is_wow64 == nullptr) return false;
    BOOL wow64 = FALSE;
    if (!is_wow64(GetCurrentProcess(), &wow64)) {
        error::ThrowWin32Error(GetLastError(), kWinapiSource, kIsWow64Line);
    }
    return wow64 != FALSE;
}

std::wstring expand_environment_strings(const std::wstring& text) {
    DWORD error = ERROR_SUCCESS;
    std::wstring wide = Expand2(text, ExpandEnvironmentStringsW, error);
    if (error == ERROR_SUCCESS) return wide;
    // Only "not implemented" leads on to the ANSI functions; other errors are final.
    if (error != ERROR_CALL_NOT_IMPLEMENTED) {
        error::ThrowWin32Error(error, kWinapiSource, kExpandLine);
    }
    // The detour is limited to the ANSI code page: conv_to_char throws if the text has a character
    // the page lacks.
    const std::string narrow = Expand2(conv_to_char(text), ExpandEnvironmentStringsA, error);
    if (error != ERROR_SUCCESS) error::ThrowWin32Error(error, kWinapiSource, kExpandLine);
    const std::optional<std::wstring> back = platform::AnsiToWide(narrow);
    if (!back) throw std::runtime_error("conv_to_wchar called mbstowcs() failed.");
    return *back;
}

os_info read_os_info() {
    os_info info;
    using NativeInfo = void (*)(LPSYSTEM_INFO);
    // The native call describes the real machine even to a 32-bit process under WOW64, where
    // GetSystemInfo describes the emulated one.
    if (const auto native = Kernel32Function<NativeInfo>("GetNativeSystemInfo")) {
        native(&info.system);
    } else {
        GetSystemInfo(&info.system);
    }
    // GetVersionExW reads this size to tell which form of the structure it has to fill, so it must
    // be set first.
    info.version.dwOSVersionInfoSize = sizeof(info.version);
    info.has_version = GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info.version)) != FALSE;
    return info;
}

}  // namespace winapi
