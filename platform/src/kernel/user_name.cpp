// The user name from the password database entry of the effective user id; the id itself when
// the database has no entry.
#include "kernel/user_name.h"

#include "kernel/codepage.h"
#include "kernel/impersonation_hook.h"
#include "kernel/last_error.h"
#include "kernel/text_conversion.h"
#include "kernel/winerror.h"

#include <pwd.h>
#include <unistd.h>

#include <cwchar>
#include <new>
#include <string>
#include <vector>

namespace platform::detail {

namespace {
// Each thread has its own pointer. It does not own the string, so whoever sets it keeps the string
// alive until the pointer is replaced or set back to null.
thread_local const std::wstring* t_impersonated = nullptr;
}  // namespace

void SetImpersonatedUser(const std::wstring* user) noexcept { t_impersonated = user; }
const std::wstring* ImpersonatedUser() noexcept { return t_impersonated; }

}  // namespace platform::detail

namespace {

std::wstring UserName() {
    // The impersonated name comes before any database lookup and is returned as a copy.
    if (const std::wstring* user = platform::detail::ImpersonatedUser()) return *user;
    const uid_t uid = geteuid();
    std::vector<char> storage(4096);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the entry's strings did not fit, so the buffer doubles from 4096 to 8192 and so
    // on. The strings of entry lie in storage, which must outlive their use below.
    while (getpwuid_r(uid, &entry, storage.data(), storage.size(), &found) == ERANGE) {
        storage.resize(storage.size() * 2);
    }
    if (found && found->pw_name) {
        if (auto name = platform::Utf8ToWide(found->pw_name)) return *name;
    }
    // A name that cannot be converted ends here too; user id 1000 gives "1000".
    return std::to_wstring(uid);
}

}  // namespace

BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) noexcept {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        const std::wstring name = UserName();
        // The count includes the terminating null, so "root" needs 5.
        const auto needed = static_cast<DWORD>(name.size() + 1);
        if (buffer == nullptr || *size < needed) {
            *size = needed;
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::wmemcpy(buffer, name.c_str(), needed);
        *size = needed;
        return TRUE;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}
