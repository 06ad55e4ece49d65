// The module services the dialog kit calls, over the test program's own resources, as the
// control library serves them over its resource module.
#include "module.h"

#include "kernel/module_resources.h"

namespace Orvex::TreePane {

HINSTANCE GetResourceInstance() noexcept { return GetModuleHandleW(nullptr); }

HINSTANCE GetModuleInstance() noexcept { return GetModuleHandleW(nullptr); }

// The test program never unloads: its objects keep no count.
ModuleLock::ModuleLock() noexcept = default;
ModuleLock::~ModuleLock() = default;

std::wstring LoadText(UINT id) {
    wchar_t buffer[1024] = {};
    const int length = LoadStringW(GetResourceInstance(), id, buffer, 1024);
    return std::wstring(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

}  // namespace Orvex::TreePane
