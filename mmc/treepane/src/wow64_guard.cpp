/*
 * Finds the redirection calls at run time and pairs one disable in the constructor with one revert
 * in the destructor, which hands back the value the disable call saved.
 */
#include "wow64_guard.h"

#include "kernel/module_loader.h"
#include "kernel/system_info.h"

namespace Orvex::TreePane {

namespace {

using IsWow64Function = BOOL (*)(HANDLE, BOOL*) noexcept;
using DisableFunction = BOOL (*)(PVOID*) noexcept;

template <class Function>
Function Lookup(HMODULE kernel, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel, name)));
}

}  // namespace

Wow64FsRedirectionGuard::Wow64FsRedirectionGuard() noexcept {
    const HMODULE kernel = GetModuleHandleW(L"kernel32");
    if (kernel == nullptr) return;
    const auto isWow64 = Lookup<IsWow64Function>(kernel, "IsWow64Process");
    const auto disable = Lookup<DisableFunction>(kernel, "Wow64DisableWow64FsRedirection");
    revert_ = Lookup<RevertFunction>(kernel, "Wow64RevertWow64FsRedirection");
    BOOL wow64 = FALSE;
    if (isWow64 == nullptr || !isWow64(GetCurrentProcess(), &wow64) || !wow64) return;
    // Tested before disabling, so redirection is not turned off without a way back.
    if (disable == nullptr || revert_ == nullptr) return;
    // The setting belongs to the calling thread, so the guard must be destroyed on the thread that
    // created it.
    armed_ = disable(&saved_) != FALSE;
}

Wow64FsRedirectionGuard::~Wow64FsRedirectionGuard() {
    if (armed_) revert_(saved_);
}

}  // namespace Orvex::TreePane
