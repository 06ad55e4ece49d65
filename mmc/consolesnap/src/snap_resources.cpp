// The snap-in's resource instance and texts.
#include "snap_resources.h"

#include "atl/com_module.h"

#include "kernel/module_loader.h"
#include "kernel/module_resources.h"
#include "kernel/process.h"

namespace Orvex::detail {

HINSTANCE SnapResourceInstance() noexcept {
    if (_pAtlModule != nullptr && _pAtlModule->GetResourceInstance() != nullptr) {
        return _pAtlModule->GetResourceInstance();
    }
    return GetModuleHandleW(nullptr);
}

std::wstring SnapText(UINT id) {
    const wchar_t* text = nullptr;
    // Length 0 asks for a read-only pointer to the text in the resources.
    const int length = LoadStringW(SnapResourceInstance(), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || text == nullptr) return {};
    return std::wstring(text, static_cast<std::size_t>(length));
}

std::wstring SnapHelpFile() {
    HMODULE module = _pAtlModule != nullptr ? _pAtlModule->GetModuleInstance() : nullptr;
    wchar_t path[4096] = {};
    const DWORD length = GetModuleFileNameW(module, path, 4096);
    std::wstring folder(path, length);
    const auto slash = folder.find_last_of(L"\\/");
    folder.erase(slash == std::wstring::npos ? 0 : slash + 1);
    return folder + L"help.chm";
}

}  // namespace Orvex::detail
