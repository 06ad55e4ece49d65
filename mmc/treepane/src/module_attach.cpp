// The localization library's path and the allocator registrations of attach and detach.
#include "module_attach.h"

namespace Orvex::TreePane::detail {

// Finds the localization library next to the module by cutting the module's path, and pairs the
// registration of one allocate and release function in two registries with their later release.
std::wstring ResourceLibraryPath(const std::wstring& modulePath) {
    constexpr const wchar_t* kLibrary = L"panetext.dll";
    std::wstring::size_type end = modulePath.rfind(L'/');
    if (end == std::wstring::npos) end = modulePath.rfind(L'\\');
    if (end == std::wstring::npos) return kLibrary;
    // "C:\app\pane.dll" has its last separator at index 6, so "C:\app" is kept and the result is
    // "C:\app\panetext.dll".
    return modulePath.substr(0, end) + L"\\" + kLibrary;
}

AllocatorRegistrations RegisterAllocators(basalt::mem::allocate_function allocate,
                                          basalt::mem::release_function release) noexcept {
    AllocatorRegistrations done;
    done.primary =
        basalt::mem::SetAllocator(allocate, release, basalt::mem::allocator_registry::primary);
    // Tried even when the first registration failed; each result is recorded separately.
    done.secondary =
        basalt::mem::SetAllocator(allocate, release, basalt::mem::allocator_registry::secondary);
    return done;
}

void ReleaseAllocators(const AllocatorRegistrations& registrations) noexcept {
    basalt::mem::ReleaseAllocator(basalt::mem::allocator_registry::primary);
    if (registrations.primary) {
        basalt::mem::ReleaseAllocator(basalt::mem::allocator_registry::secondary);
    }
}

}  // namespace Orvex::TreePane::detail
