// The user a thread stands in for while it serves a call (set by CoImpersonateClient), which
// GetUserNameW gives in place of the process's own.
#pragma once

#include <string>

namespace platform::detail {

// Null ends it. The text must live until it is replaced.
void SetImpersonatedUser(const std::wstring* user) noexcept;
const std::wstring* ImpersonatedUser() noexcept;

}  // namespace platform::detail
