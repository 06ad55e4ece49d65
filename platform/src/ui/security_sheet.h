// The access-rights editor's sheet for a person: "Разрешения для <object>" with its page
// "Безопасность" (trustees, the general rights allowed and denied, the specific ones under
// "Дополнительно").
#pragma once

#include "ui_host/layer_dialogs.h"

#include "user/access_editor.h"

namespace platform::ui {

// Control ids of the page and of the specific-rights dialog.
using ui_host::kAddTrusteeId;
using ui_host::kAdvancedRightsId;
using ui_host::kAllowBoxBase;
using ui_host::kBoxesEnd;
using ui_host::kDenyBoxBase;
using ui_host::kRemoveTrusteeId;
using ui_host::kSpecificTitleId;
using ui_host::kTrusteeListId;

// Runs the sheet over the object's descriptor (owned by the caller). TRUE when it was shown;
// FALSE with the last error set when it could not be made.
BOOL RunSecuritySheet(HWND owner, ISecurityInformation* object, const SI_OBJECT_INFO& info,
                      PSECURITY_DESCRIPTOR descriptor);

}  // namespace platform::ui
