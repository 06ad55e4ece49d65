// The resources compiled into this library: its own dialogs and their texts.
#pragma once

#include "kernel/process.h"

#include <string>

namespace platform::ui {

// The module that holds the layer's resources.
HINSTANCE LayerInstance() noexcept;
// A text of the layer's string table, "%s" replaced by argument.
std::wstring LayerText(UINT id, const std::wstring& argument = std::wstring());

}  // namespace platform::ui
