// What the network storage pages read of their edits: a control's whole text and an unsigned
// number.
#pragma once

#include "user/window.h"

#include <string>

namespace Orvex::detail {

// The control's text; empty without the control.
std::wstring DialogItemText(HWND page, int id);
// The edit's unsigned number; false for an empty text, one that is no number or one above
// 32 bits.
bool ReadDialogNumber(HWND page, int id, ULONG& value);

}  // namespace Orvex::detail
