// What the select-computer dialog and the add-snap-in computer page share: the enabling rules
// of their computer and account controls, the pickers behind their browse buttons and the
// password field read into protected bytes.
#pragma once

#include "basalt/crypt/secure_buffer.h"
#include "connector/connector_registry.h"

#include "kernel/types.h"
#include "user/window.h"

#include <cstddef>
#include <string>

namespace Orvex::detail {

// The controls of both templates.
inline constexpr int kLocalRadio = 221;
inline constexpr int kOtherRadio = 222;
inline constexpr int kComputerEdit = 223;
inline constexpr int kBrowseComputer = 224;
inline constexpr int kBrowseAccount = 225;
inline constexpr int kPasswordEdit = 336;
inline constexpr int kUseAccountCheck = 396;
inline constexpr int kUserEdit = 397;
// Names longer than this are cut.
inline constexpr std::size_t kMaxNameLength = 2000;
// The help topic of both.
inline constexpr int kChooseComputerHelpTopic = 11057;

// Disables the computer and account controls: the local computer is chosen.
void DisableComputerControls(HWND dialog);
// Enables the user, password and account-browse controls exactly when enable is set; the user
// edit then gets the focus.
void EnableAccountControls(HWND dialog, bool enable);
// The picked computer into the computer edit; the edit is left alone on a cancel or failure.
void BrowseComputer(HWND dialog);
// The picked account (domain\name) of the connection's computer (the local one when there is
// no connection or it names none) into the user edit; left alone on a cancel or failure.
void BrowseAccount(HWND dialog, const ConnectionHolder& connection);
// The edit's text cut to kMaxNameLength characters.
std::wstring ReadName(HWND dialog, int id);

enum class PasswordRead {
    kEmpty,      // nothing typed: the protected bytes are left as they were
    kProtected,  // protected is replaced
    kFailed,     // protection failed: protected is left as it was, *error the Win32 code
};
// Reads at most limit characters of the password edit and protects their UTF-16 form; the
// characters read are overwritten with zeros in every case.
PasswordRead ReadProtectedPassword(HWND dialog, int id, std::size_t limit,
                                   basalt::SecureBuffer& protectedBytes, DWORD* error);

}  // namespace Orvex::detail
