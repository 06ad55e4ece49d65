// The module services the tree and the list call, over the benchmark program's own resources.
#include "module.h"

#include "kernel/module_resources.h"

namespace Orvex::TreePane {

HINSTANCE GetResourceInstance() noexcept { return GetModuleHandleW(nullptr); }
HINSTANCE GetModuleInstance() noexcept { return GetModuleHandleW(nullptr); }
std::wstring LoadText(UINT id) {
    wchar_t buffer[1024] = {};
    const int length = LoadStringW(GetResourceInstance(), id, buffer, 1024);
    return std::wstring(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

}  // namespace Orvex::TreePane
