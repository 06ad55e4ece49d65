// The layer's own dialog that asks a person for a path: a label, a path edit, OK and Cancel.
#pragma once

#include "user/dialog.h"

#include <functional>
#include <optional>
#include <string>

namespace platform::ui {

// The id of the path edit.
inline constexpr int kPathEditId = 0x480;

struct PathRequest {
    HWND owner = nullptr;
    std::wstring title;
    std::wstring label;
    std::wstring initial;
    // Whether the path typed may end the dialog; false keeps it open (the check explains why).
    std::function<bool(HWND dialog, const std::wstring& path)> accept;
    // Called with the dialog once it is made, before it is shown.
    std::function<void(HWND dialog)> init;
};

// The path chosen, or nullopt when the person cancelled or the dialog could not be shown.
std::optional<std::wstring> AskPath(const PathRequest& request);

}  // namespace platform::ui
