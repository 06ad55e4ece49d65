// The access-rights editor's sheet for a person: "Разрешения для <object>" with its page
// "Безопасность" (trustees, the general rights allowed and denied, the specific ones under
// "Дополнительно").
#pragma once

#include "user/access_editor.h"

namespace platform::ui {

// Control ids of the page and of the specific-rights dialog.
inline constexpr int kTrusteeListId = 0x500;
inline constexpr int kAddTrusteeId = 0x501;
inline constexpr int kRemoveTrusteeId = 0x502;
inline constexpr int kAdvancedRightsId = 0x503;
inline constexpr int kAllowBoxBase = 0x510;  // + the right's index among those shown
inline constexpr int kDenyBoxBase = 0x540;
inline constexpr int kBoxesEnd = 0x570;

// Runs the sheet over the object's descriptor (owned by the caller). TRUE when it was shown;
// FALSE with the last error set when it could not be made.
BOOL RunSecuritySheet(HWND owner, ISecurityInformation* object, const SI_OBJECT_INFO& info,
                      PSECURITY_DESCRIPTOR descriptor);

}  // namespace platform::ui
