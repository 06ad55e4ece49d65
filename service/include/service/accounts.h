// The accounts that may reach the daemon from other computers, kept in its data folder as
// salted slow hashes (PBKDF2-HMAC-SHA256); passwords are never stored.
#pragma once

#include "kernel/types.h"
#include "kernel/winerror.h"

#include <filesystem>
#include <string>

namespace Orvex::Service {

// Adds the account or replaces its password. E_INVALIDARG for an empty user name or password,
// E_FAIL when the data folder cannot be written.
[[nodiscard]] HRESULT AddAccount(const std::filesystem::path& data_folder, const std::string& user,
                                 const std::string& password) noexcept;

// S_OK when the account exists and the password is its own; E_ACCESSDENIED otherwise (an unknown
// user included), E_FAIL when the data folder cannot be read.
[[nodiscard]] HRESULT VerifyAccount(const std::filesystem::path& data_folder,
                                    const std::string& user, const std::string& password) noexcept;

}  // namespace Orvex::Service
