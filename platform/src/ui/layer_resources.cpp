/*
 * Looks up texts in the string table of the module that holds this code and puts an argument into
 * them.
 */
#include "ui/layer_resources.h"

#include "resources/module_table.h"

#include "kernel/module_resources.h"

namespace platform::ui {

HINSTANCE LayerInstance() noexcept {
    return detail::ModuleBase(reinterpret_cast<const void*>(&LayerInstance));
}

std::wstring LayerText(UINT id, const std::wstring& argument) {
    const wchar_t* text = nullptr;
    // A buffer size of 0 makes LoadStringW hand out a pointer to the resource itself, which need
    // not be terminated, so length bounds the copy.
    const int length = LoadStringW(LayerInstance(), id, reinterpret_cast<LPWSTR>(&text), 0);
    std::wstring result = length > 0 ? std::wstring(text, static_cast<std::size_t>(length)) : L"";
    if (const std::size_t at = result.find(L"%s"); at != std::wstring::npos) {
        result.replace(at, 2, argument);
    }
    return result;
}

}  // namespace platform::ui
