// The clipboard seen from a host: text put on it reaches the page, text from the page's
// clipboard is put on it.
#pragma once

#include <functional>
#include <string>

namespace platform::ui_host {

// Called (on the thread that closed the clipboard) with the text each time a closed clipboard
// holds new text; null removes it.
void SetClipboardListener(std::function<void(const std::wstring&)> listener);
// Replaces the clipboard's content with the text, as a paste from the page; false while a
// window holds the clipboard open.
bool PutClipboardText(const std::wstring& text);

}  // namespace platform::ui_host
