// Where the snap-in's dialogs, icons and texts are loaded from, and the help file beside it.
#pragma once

#include "kernel/process.h"
#include "kernel/types.h"

#include <string>

namespace Orvex::detail {

// The resource instance in use: the module's (or its localization library's), else this
// program's own resources.
HINSTANCE SnapResourceInstance() noexcept;
// Text id of the resource instance; empty when there is none.
std::wstring SnapText(UINT id);
// The help file beside the snap-in module: its folder followed by "help.chm".
std::wstring SnapHelpFile();

}  // namespace Orvex::detail
