// Helpers of the path checks and the trusted-process dialog: path normalisation, the conversion
// of an administrative share to a local path, the digest of an executable, the WOW64 file-system
// redirection guard and the decimal text of a number.
#pragma once

#include "kernel/process.h"
#include "kernel/types.h"

#include <cstdint>
#include <string>

namespace Orvex {

// Blanks cut at both ends, "/" turned into "\" and runs of "\" into one (a leading "\\" of a
// network path is kept); a lone "\" gives the empty text.
std::wstring NormalizePath(const std::wstring& text);
// NormalizePath with one trailing "\" added to a text that is not empty.
std::wstring NormalizeFolderPath(const std::wstring& text);
// "\\server\d$\rest" as "d:\rest"; any other path unchanged.
std::wstring AdminSharePathToLocal(const std::wstring& path);
// The decimal text; throws std::runtime_error "ntos(): conversion failed" when it cannot be made.
std::wstring ntos(unsigned long value);
// The MD5 digest of the whole file, bytes 0 to 7 xor bytes 8 to 15 as a little-endian value.
// Throws std::runtime_error "unable to calculate hash" when the file cannot be read.
std::uint64_t ComputeExecutableHash(const std::wstring& path);

// Disables WOW64 file-system redirection while it lives, only in a 32-bit process on a 64-bit
// system. Throws error::win32exception when a lookup function reports failure.
class Wow64FsRedirectionGuard {
public:
    // kernel: the module that holds the functions; null: "kernel32" as loaded in the process
    // (none loaded: a native process, nothing is done).
    explicit Wow64FsRedirectionGuard(HMODULE kernel = nullptr);
    ~Wow64FsRedirectionGuard() noexcept(false);
    Wow64FsRedirectionGuard(const Wow64FsRedirectionGuard&) = delete;
    Wow64FsRedirectionGuard& operator=(const Wow64FsRedirectionGuard&) = delete;

    bool disabled() const noexcept { return disabled_; }

private:
    using RevertFunction = BOOL (*)(PVOID);
    RevertFunction revert_ = nullptr;
    PVOID oldValue_ = nullptr;
    bool disabled_ = false;
};

}  // namespace Orvex
