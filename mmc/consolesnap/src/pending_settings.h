// The last step of a settings page's apply: the pending settings of the task sent through the
// wait dialog, and a failed save shown with its reason.
#pragma once

#include "smart_property_page.h"

#include "com/guid.h"
#include "com/variant.h"

#include <functional>
#include <string>

namespace Orvex::detail {

// Sends the pending settings of the task of that type over the page; false (text 166 with the
// reason shown) when the service did not save them or there is no connection.
bool SendPendingSettings(CSmartPropertyPage& page, HWND owner, int taskType, const GUID& taskId);

// pack(out); false without calling it while a test makes the packs fail.
bool PackTaskSettings(const std::function<bool(VARIANT*)>& pack, VARIANT* out);

// The settings that pack writes stored as the task's pending ones and sent over the page; false
// when pack fails (text 245 shown) or the send does.
bool SendPackedSettings(CSmartPropertyPage& page, int taskType, const GUID& taskId,
                        const std::function<bool(VARIANT*)>& pack);

// Sends the task's stored schedule (or run-as record) through the wait dialog of waitKind over
// the page; false, with text 166 and the reason shown, when the service did not take it.
bool SendScheduleOrRunAs(CSmartPropertyPage& page, int waitKind, int taskType, const GUID& taskId,
                         bool schedule);

// A message box over the owner with the product's name as caption and an error icon.
void ShowPageError(HWND owner, const std::wstring& text);

}  // namespace Orvex::detail
