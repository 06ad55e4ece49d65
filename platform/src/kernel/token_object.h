// What an access token holds, shared by the tokens of the process, of impersonating threads and
// of logons.
#pragma once

#include "kernel/handle.h"
#include "kernel/token.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::detail {

struct TokenData {
    std::vector<BYTE> user_sid;
    std::wstring user_name;
    LUID logon{};
    TOKEN_TYPE type = TokenPrimary;
    SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
    // The process's own user: its privileges are the process's.
    bool process_user = false;
};

// A new logon session's id, unique in this process.
LUID NewLogonSession() noexcept;
// A new handle on a token of the data with the access; throws std::bad_alloc.
HANDLE NewTokenHandle(std::shared_ptr<const TokenData> data, DWORD access);

}  // namespace platform::detail
