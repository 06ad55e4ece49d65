// Text on the clipboard for the controls: a whole open-set-close round in one call.
#pragma once

#include "user/window.h"

#include <string>

namespace platform::ui {

// Puts the text on the clipboard as CF_UNICODETEXT; false when it could not be opened.
bool SetClipboardText(HWND owner, const std::wstring& text);
// The clipboard's CF_UNICODETEXT text; false when there is none or it could not be opened.
bool GetClipboardText(HWND owner, std::wstring& text);

}  // namespace platform::ui
