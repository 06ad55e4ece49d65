// What the scope nodes that show the list control share: the message view of a list that did
// not open, the error box of a failed operation, the status bar's row count and the product
// version the list asks for.
#pragma once

#include "connector/service_state_cache.h"

#include "com/bstr.h"
#include "mmc/mmc.h"

#include <string>

namespace Orvex::detail {

// The message view (when control is one): the error icon, the title text and the body
// "Причина: " + reason + ".".
void ShowOpenFailure(IUnknown* control, UINT titleText, const std::wstring& reason);
// An error box with caption 141, through the console when there is one, else over the active
// window.
void ShowNodeError(IConsole* console, const std::wstring& text);
// message + "|" + "Всего записей: %d" + "|" in the console's status bar; nothing without one.
void ShowRowCount(IConsole* console, const std::wstring& message, long count);
// The cached product version as a new BSTR (empty, not null, without one).
HRESULT ProductVersionText(CServiceStateCache* cache, BSTR* text) noexcept;

}  // namespace Orvex::detail
