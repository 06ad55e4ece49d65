// The accounts a server of other computers accepts: a file "accounts" in the server's data
// folder, mode 0600, one line per account:
//   <name> TAB pbkdf2-sha256 TAB <iterations> TAB <salt, hex> TAB <key, hex> LF
// where the key is PBKDF2-HMAC-SHA256 of the UTF-8 password with the account's own random salt.
// Passwords are never stored, and the buffers that held them are wiped.
#pragma once

#include "kernel/types.h"
#include "kernel/winerror.h"

#include <filesystem>
#include <string_view>

namespace platform::remoting {

// Adds an account, or gives an existing one (same name, case ignored) a new password. A name is
// "user" or "DOMAIN\user": not empty, at most 256 characters, no control characters. The file
// is replaced as a whole, so a reader sees the old or the new one. E_INVALIDARG for a bad name,
// HRESULT_FROM_WIN32(ERROR_INVALID_DATA) when the file exists but is damaged (it is left as it
// is), the Win32 error of a failed file call.
HRESULT AddAccount(const std::filesystem::path& data_folder, std::wstring_view name,
                   std::wstring_view password) noexcept;

// Removes an account; S_FALSE when there is none of that name; the errors of AddAccount.
HRESULT RemoveAccount(const std::filesystem::path& data_folder, std::wstring_view name) noexcept;

// Checks a password: S_OK when the account "domain\user" exists with it, or, for an empty
// domain, ".", or this computer's name, the account "user". E_ACCESSDENIED otherwise, also when
// the file is missing or damaged.
HRESULT CheckAccount(const std::filesystem::path& data_folder, std::wstring_view domain,
                     std::wstring_view user, std::wstring_view password) noexcept;

}  // namespace platform::remoting
