// The templates of the dialogs the layer shows itself, and their controls, for hosts and test
// scripts that drive them.
#pragma once

namespace platform::ui_host {

// The directory object picker: the names typed, their check, the search list.
inline constexpr int kObjectPickerDialog = 32100;
inline constexpr int kPickerNamesEditId = 0x481;
inline constexpr int kPickerCheckNamesId = 0x482;
inline constexpr int kPickerAdvancedId = 0x483;
inline constexpr int kPickerSearchListId = 0x484;

// The access-rights editor's page "Безопасность" and its dialog of specific rights.
inline constexpr int kSecurityPage = 32101;
inline constexpr int kSpecificRightsDialog = 32102;
inline constexpr int kTrusteeListId = 0x500;
inline constexpr int kAddTrusteeId = 0x501;
inline constexpr int kRemoveTrusteeId = 0x502;
inline constexpr int kAdvancedRightsId = 0x503;
inline constexpr int kSpecificTitleId = 0x504;
inline constexpr int kAllowBoxBase = 0x510;  // + the right's index among those shown
inline constexpr int kDenyBoxBase = 0x540;
inline constexpr int kBoxesEnd = 0x570;

}  // namespace platform::ui_host
