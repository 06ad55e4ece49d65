// What the connect command decides before it connects: whether a computer name names this
// computer, and the names this computer goes by.
#pragma once

#include "kernel/computer_name.h"

#include <string>

namespace Orvex {

// The text of a failure of the connect sequence.
inline constexpr const char* kPasswordNotProtected = "Failed to protect the password";

// This computer's name of the format, asked for with the size needed first. Throws
// std::system_error with the Win32 error when GetComputerNameExW fails.
std::wstring GetComputerNameOfFormat(COMPUTER_NAME_FORMAT format);

// True for "127.0.0.1", "localhost" and this computer's DNS names (fully qualified and host,
// physical or not) and NetBIOS names, all compared without regard to case.
bool IsLocalComputerName(const std::wstring& name);

}  // namespace Orvex
