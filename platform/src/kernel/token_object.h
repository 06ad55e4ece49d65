// What an access token holds, shared by the tokens of the process, of impersonating threads and
// of logons.
#pragma once

#include "kernel/handle.h"
#include "kernel/token.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace platform::detail {

struct TokenData {
    std::vector<BYTE> user_sid;
    // The SIDs of the user's groups, in the order TokenGroups gives them.
    std::vector<std::vector<BYTE>> group_sids;
    std::wstring user_name;
    LUID logon{};
    TOKEN_TYPE type = TokenPrimary;
    SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
    // The process's own user: its privileges are the process's.
    bool process_user = false;
};

// The group SIDs of a user of the system's database (name in UTF-8, primary group gid); the
// members of the group that PLATFORM_ADMINISTRATORS_GROUP names (default "sudo") and root are
// BUILTIN\Administrators too. Throws std::bad_alloc.
std::vector<std::vector<BYTE>> GroupSidsOf(uid_t uid, gid_t gid, const char* name);
// The data and the access of a token handle; null data for a handle that is no token.
std::shared_ptr<const TokenData> TokenDataOf(HANDLE token, DWORD* access);

// A new logon session's id, unique in this process.
LUID NewLogonSession() noexcept;
// A new handle on a token of the data with the access; throws std::bad_alloc.
HANDLE NewTokenHandle(std::shared_ptr<const TokenData> data, DWORD access);

}  // namespace platform::detail
