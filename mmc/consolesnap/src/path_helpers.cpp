// The path helpers.
#include "path_helpers.h"

#include "tool/system/file_md5.h"
#include "tool/system/win32exception.h"

#include "kernel/last_error.h"
#include "kernel/module_loader.h"
#include "kernel/process.h"
#include "kernel/system_info.h"

#include <sstream>
#include <stdexcept>

namespace Orvex {

// Brings typed paths into one text form, maps administrative shares to drive paths, and supplies a
// file digest folded to 64 bits, a number's text and a guard that switches off WOW64 redirection.
// NormalizeFolderPath builds on NormalizePath; the other functions work on their own. Only the
// guard holds state: its constructor records whether it disabled redirection, and its destructor
// undoes just that. Failed digests, conversions and system calls surface as exceptions.
std::wstring NormalizePath(const std::wstring& text) {
    // Only spaces are trimmed; a tab at either end stays in the text.
    const std::size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) return {};
    const std::size_t last = text.find_last_not_of(L' ');
    const std::wstring trimmed = text.substr(first, last - first + 1);
    // A network path (its two leading separators slashes or backslashes) keeps its first
    // backslash apart; the rest collapses.
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    const bool network = trimmed.size() >= 2 && separator(trimmed[0]) && separator(trimmed[1]);
    std::wstring result = network ? L"\\" : L"";
    std::wstring rest;
    // A network path is read from its second separator, so that one opens rest while the first
    // already stands in result: "//srv//d" becomes "\" plus "\srv\d".
    for (std::size_t i = network ? 1 : 0; i < trimmed.size(); ++i) {
        const wchar_t c = trimmed[i] == L'/' ? L'\\' : trimmed[i];
        if (c == L'\\' && !rest.empty() && rest.back() == L'\\') continue;
        rest += c;
    }
    result += rest;
    if (result == L"\\") return {};
    return result;
}

std::wstring NormalizeFolderPath(const std::wstring& text) {
    std::wstring result = NormalizePath(text);
    // An empty result stays empty, so blank input does not turn into the path "\".
    if (!result.empty() && result.back() != L'\\') result += L'\\';
    return result;
}

std::wstring AdminSharePathToLocal(const std::wstring& path) {
    if (path.size() < 2 || path[0] != L'\\' || path[1] != L'\\') return path;
    const std::size_t serverEnd = path.find(L'\\', 2);
    if (serverEnd == std::wstring::npos) return path;
    const std::size_t shareEnd = path.find(L'\\', serverEnd + 1);
    // The share must be one character and "$": in "\\srv\d$\x" serverEnd is 5 and shareEnd 8,
    // giving "d:\x". "\\srv\admin$\x" comes back unchanged, and so does "\\srv\d$" with no
    // separator after it.
    if (shareEnd == std::wstring::npos || shareEnd != serverEnd + 3 || path[shareEnd - 1] != L'$') {
        return path;
    }
    return path.substr(serverEnd + 1, 1) + L":" + path.substr(shareEnd);
}

std::wstring ntos(unsigned long value) {
    std::wostringstream stream;
    stream << value;
    if (stream.fail()) throw std::runtime_error("ntos(): conversion failed");
    return stream.str();
}

std::uint64_t ComputeExecutableHash(const std::wstring& path) {
    basalt::Md5Digest digest{};
    if (!winapi::ComputeFileMd5(path, digest)) throw std::runtime_error("unable to calculate hash");
    std::uint64_t value = 0;
    // The pair 7 and 15 goes in first and ends as the top byte; the pair 0 and 8 ends as the
    // lowest.
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | static_cast<std::uint8_t>(digest[i] ^ digest[i + 8]);
    }
    return value;
}

namespace {

constexpr const char* kSource = "tool/system/winapi";

using IsWow64Function = BOOL (*)(HANDLE, BOOL*);
using DisableFunction = BOOL (*)(PVOID*);

// The exported function by name as the type it has; null when the module lacks it.
template <class Function>
Function Lookup(HMODULE module, const char* name) {
    // The cast is unchecked, so Function must match the signature of the named export.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

Wow64FsRedirectionGuard::Wow64FsRedirectionGuard(HMODULE kernel) {
    if (kernel == nullptr) kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return;
    const auto isWow64 = Lookup<IsWow64Function>(kernel, "IsWow64Process");
    if (isWow64 == nullptr) return;
    BOOL wow64 = FALSE;
    if (!isWow64(GetCurrentProcess(), &wow64)) error::ThrowWin32Error(GetLastError(), kSource, 62);
    if (!wow64) return;
    const auto disable = Lookup<DisableFunction>(kernel, "Wow64DisableWow64FsRedirection");
    revert_ = Lookup<RevertFunction>(kernel, "Wow64RevertWow64FsRedirection");
    if (disable == nullptr) return;
    // oldValue_ receives what the revert call needs, so disabled_ is set only once this has
    // succeeded.
    if (!disable(&oldValue_)) error::ThrowWin32Error(GetLastError(), kSource, 71);
    disabled_ = true;
}

Wow64FsRedirectionGuard::~Wow64FsRedirectionGuard() noexcept(false) {
    // Windows keeps the redirection setting per thread, so the guard must end on the thread that
    // created it.
    if (!disabled_ || revert_ == nullptr) return;
    if (!revert_(oldValue_)) error::ThrowWin32Error(GetLastError(), kSource, 80);
}

}  // namespace Orvex
