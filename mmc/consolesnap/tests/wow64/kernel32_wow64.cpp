// A "kernel32" that reports a 32-bit process on a 64-bit system and counts the redirection
// calls, for the tests of the redirection guard.
#include "kernel/handle.h"
#include "kernel/types.h"

namespace {

int disables = 0;
int reverts = 0;
PVOID reverted = nullptr;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) BOOL IsWow64Process(HANDLE, BOOL* wow64) {
    *wow64 = TRUE;
    return TRUE;
}

__attribute__((visibility("default"))) BOOL Wow64DisableWow64FsRedirection(PVOID* old_value) {
    ++disables;
    *old_value = reinterpret_cast<PVOID>(0x5A5A);
    return TRUE;
}

__attribute__((visibility("default"))) BOOL Wow64RevertWow64FsRedirection(PVOID old_value) {
    ++reverts;
    reverted = old_value;
    return TRUE;
}

__attribute__((visibility("default"))) int RedirectionCalls(PVOID* last_reverted) {
    *last_reverted = reverted;
    return disables * 100 + reverts;
}
}
