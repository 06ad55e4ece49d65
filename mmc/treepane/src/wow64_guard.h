// Turns off the file-system redirection of a 32-bit process on 64-bit Windows for the life of
// one folder listing.
#pragma once

#include "kernel/types.h"

namespace Orvex::TreePane {

// Looks up IsWow64Process and the two redirection functions in "kernel32"; armed only when the
// process runs under WOW64 and redirection could be turned off. Any missing entry point or
// failed call leaves it unarmed.
class Wow64FsRedirectionGuard {
public:
    Wow64FsRedirectionGuard() noexcept;
    // Turns redirection back on when armed.
    ~Wow64FsRedirectionGuard();
    Wow64FsRedirectionGuard(const Wow64FsRedirectionGuard&) = delete;
    Wow64FsRedirectionGuard& operator=(const Wow64FsRedirectionGuard&) = delete;

    bool IsArmed() const noexcept { return armed_; }

private:
    using RevertFunction = BOOL (*)(PVOID) noexcept;

    RevertFunction revert_ = nullptr;
    PVOID saved_ = nullptr;
    bool armed_ = false;
};

}  // namespace Orvex::TreePane
