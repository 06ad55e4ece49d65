// Tokens over the handle table: each handle holds the token's data and the access it was opened
// with; a thread's impersonation token sits in a table by thread id until the thread reverts or
// ends.
//
// Privileges over libcap. The process's state is one word (a generation and the enabled
// privileges); each thread compares its own copy when it enters a file or backup call and sets
// its effective capabilities to match. Threads are not signalled: psx reaches only threads
// started through its wrapped pthread_create, which std::thread (inside libstdc++) bypasses.
#include "kernel/token.h"

#include "kernel/handle_table.h"
#include "kernel/impersonation_hook.h"
#include "kernel/last_error.h"
#include "kernel/privilege_state.h"
#include "kernel/process.h"
#include "kernel/sid_text.h"
#include "kernel/text_conversion.h"
#include "kernel/thread.h"
#include "kernel/token_object.h"
#include "kernel/winerror.h"

#include <grp.h>
#include <pwd.h>
#include <sys/capability.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Hands out token handles, tracks which threads impersonate, and maps two privileges onto Linux
// capabilities. A token's data is shared and constant; a change of type or level is made on a copy
// before it is published. ImpersonateSelf stores such a copy in the thread table, OpenThreadToken
// opens it, and RevertToSelf or the thread's end removes it. AdjustTokenPrivileges works out the
// new bits under g_adjusting and publishes them in g_state; a thread's own capabilities follow
// when it next calls TakeUpPrivileges. The entry points report failure through Fail and the last
// error.
struct Privilege {
    const wchar_t* name;
    DWORD luid;
    std::array<cap_value_t, 3> capabilities;
    // Only the first count capabilities are meant; the rest of the array is zero, which is itself
    // a real capability (CAP_CHOWN), so loops must stop here.
    size_t count;
};

// The LUIDs are Windows' own numbers for these privileges.
constexpr std::array<Privilege, 2> kPrivileges = {{
    {L"SeBackupPrivilege", 17, {CAP_DAC_READ_SEARCH}, 1},
    {L"SeRestorePrivilege", 18, {CAP_DAC_OVERRIDE, CAP_CHOWN, CAP_FOWNER}, 3},
}};

// The low eight bits hold the privileges, so kPrivileges can grow to eight entries. Generation 3
// with both privileges on is 3 << 8 | 3 = 0x303.
constexpr int kGenerationShift = 8;

// Generation << kGenerationShift | bit i for kPrivileges[i] enabled; 0 until the first change.
std::atomic<uint64_t> g_state{0};
// Held by AdjustTokenPrivileges from reading the current state to publishing the next, so two
// adjustments cannot overwrite each other. TakeUpPrivileges does not take it.
std::mutex g_adjusting;
// Starts equal to g_state, so TakeUpPrivileges touches no capabilities until a first adjustment is
// published.
thread_local uint64_t t_state = 0;

using platform::detail::TokenData;

class Token : public platform::KernelObject {
public:
    Token(std::shared_ptr<const TokenData> data, DWORD access)
        : data_(std::move(data)), access_(access) {}
    DWORD access() const { return access_; }
    const std::shared_ptr<const TokenData>& data() const { return data_; }

private:
    const std::shared_ptr<const TokenData> data_;
    const DWORD access_;
};

std::atomic<DWORD> g_next_logon{0x10000};

// The process's user, read once: the effective user id's name and SID.
std::shared_ptr<const TokenData> ProcessToken() {
    // Built on first use, once even if several threads arrive together, and kept from then on; a
    // later change of effective user is not seen. If an allocation throws, the next call tries
    // again.
    static const std::shared_ptr<const TokenData> process = [] {
        auto data = std::make_shared<TokenData>();
        const uid_t uid = geteuid();
        const std::wstring sid = L"S-1-22-1-" + std::to_wstring(uid);
        data->user_sid = *platform::detail::SidFromText(sid.c_str());
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        // getpwuid_r returns 0 with a null result when the user has no entry, so both are tested.
        // The strings found lie in buffer and must be used while it exists.
        if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr) {
            data->user_name = platform::Utf8ToWide(found->pw_name).value_or(std::wstring());
            data->group_sids = platform::detail::GroupSidsOf(uid, found->pw_gid, found->pw_name);
        } else {
            data->group_sids = platform::detail::GroupSidsOf(uid, getegid(), nullptr);
        }
        if (data->user_name.empty()) data->user_name = std::to_wstring(uid);
        data->logon = platform::detail::NewLogonSession();
        // Copied along with the rest by ImpersonateSelf and DuplicateToken; AdjustTokenPrivileges
        // changes capabilities only for tokens that have it.
        data->process_user = true;
        return std::shared_ptr<const TokenData>(std::move(data));
    }();
    return process;
}

// The impersonation tokens of the threads that impersonate, by thread id.
struct ThreadTokens {
    std::mutex mutex;
    std::map<DWORD, std::shared_ptr<const TokenData>> tokens;
};

ThreadTokens& TheThreadTokens() {
    static auto* tokens = new ThreadTokens;  // threads may end after static destruction
    return *tokens;
}

// Drops the thread's token when the thread ends, so a later thread of the same id has none.
struct ThreadSlot {
    DWORD id = 0;
    ~ThreadSlot() {
        if (id == 0) return;
        ThreadTokens& tokens = TheThreadTokens();
        std::scoped_lock lock(tokens.mutex);
        tokens.tokens.erase(id);
    }
};
thread_local ThreadSlot t_slot;

void SetThreadToken(std::shared_ptr<const TokenData> data) {
    const DWORD id = GetCurrentThreadId();
    ThreadTokens& tokens = TheThreadTokens();
    std::scoped_lock lock(tokens.mutex);
    if (data) {
        tokens.tokens[id] = std::move(data);
        // Setting the id is what makes the destructor above clean up. It stays set after a revert,
        // when the later erase finds nothing.
        t_slot.id = id;
    } else {
        tokens.tokens.erase(id);
    }
}

std::shared_ptr<const TokenData> ThreadToken(DWORD id) {
    ThreadTokens& tokens = TheThreadTokens();
    std::scoped_lock lock(tokens.mutex);
    const auto found = tokens.tokens.find(id);
    return found == tokens.tokens.end() ? nullptr : found->second;
}

bool ValidLevel(SECURITY_IMPERSONATION_LEVEL level) {
    return level >= SecurityAnonymous && level <= SecurityDelegation;
}

struct CapsDeleter {
    void operator()(cap_t caps) const { cap_free(caps); }
};
using Caps = std::unique_ptr<std::remove_pointer_t<cap_t>, CapsDeleter>;

// A privilege counts as set only when each of its capabilities is; a failed query counts as clear.
// SeRestorePrivilege without CAP_FOWNER is therefore not set.
bool AllSet(cap_t caps, const Privilege& privilege, cap_flag_t flag) {
    for (size_t i = 0; i < privilege.count; ++i) {
        cap_flag_value_t value = CAP_CLEAR;
        if (cap_get_flag(caps, privilege.capabilities[i], flag, &value) != 0 || value != CAP_SET) {
            return false;
        }
    }
    return true;
}

// Sets the calling thread's effective capabilities of each held privilege to its bit.
bool Apply(uint64_t bits) {
    const Caps caps(cap_get_proc());
    if (!caps) return false;
    for (size_t i = 0; i < kPrivileges.size(); ++i) {
        const Privilege& privilege = kPrivileges[i];
        for (size_t c = 0; c < privilege.count; ++c) {
            cap_flag_value_t permitted = CAP_CLEAR;
            cap_get_flag(caps.get(), privilege.capabilities[c], CAP_PERMITTED, &permitted);
            // cap_set_proc rejects an effective capability that is not permitted, which would lose
            // the whole update, so such bits are dropped. For 0x101, bit 0 is 1 and bit 1 is 0:
            // the backup capability is raised and the three restore ones are cleared. The
            // generation above is never looked at.
            const cap_flag_value_t value =
                (bits >> i & 1) != 0 && permitted == CAP_SET ? CAP_SET : CAP_CLEAR;
            cap_set_flag(caps.get(), CAP_EFFECTIVE, 1, &privilege.capabilities[c], value);
        }
    }
    return cap_set_proc(caps.get()) == 0;
}

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

}  // namespace

namespace platform::detail {

LUID NewLogonSession() noexcept { return LUID{g_next_logon.fetch_add(1), 0}; }

HANDLE NewTokenHandle(std::shared_ptr<const TokenData> data, DWORD access) {
    return RegisterHandle(std::make_shared<Token>(std::move(data), access));
}

std::shared_ptr<const TokenData> TokenDataOf(HANDLE token, DWORD* access) {
    const auto object = platform::LookupHandleAs<Token>(token);
    if (!object) return nullptr;
    if (access != nullptr) *access = object->access();
    return object->data();
}

std::vector<std::vector<BYTE>> GroupSidsOf(uid_t uid, gid_t gid, const char* name) {
    std::vector<gid_t> groups{gid};
    if (name != nullptr) {
        int count = 32;
        for (int attempt = 0; attempt < 4; ++attempt) {
            groups.assign(static_cast<size_t>(count), 0);
            int got = count;
            if (getgrouplist(name, gid, groups.data(), &got) >= 0) {
                groups.resize(static_cast<size_t>(got));
                break;
            }
            // getgrouplist puts the number it needs in got when the array is too small. With 40
            // groups the first try at 32 fails with 40 and the second succeeds; doubling covers a
            // got that did not grow. The reset below leaves the primary group alone if the last
            // try fails too.
            count = got > count ? got : count * 2;
            groups.assign(1, gid);
        }
    }
    const char* admins = std::getenv("PLATFORM_ADMINISTRATORS_GROUP");
    if (admins == nullptr) admins = "sudo";
    bool administrator = uid == 0;
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    const bool has_admins = *admins != '\0' &&
                            getgrnam_r(admins, &entry, buffer.data(), buffer.size(), &found) == 0 &&
                            found != nullptr;
    std::vector<std::vector<BYTE>> sids;
    for (const gid_t member : groups) {
        if (has_admins && member == found->gr_gid) administrator = true;
        const std::wstring text = L"S-1-22-2-" + std::to_wstring(member);
        std::vector<BYTE> sid = *SidFromText(text.c_str());
        bool seen = false;
        for (const auto& known : sids) seen = seen || known == sid;
        if (!seen) sids.push_back(std::move(sid));
    }
    for (const wchar_t* text : {L"S-1-1-0", L"S-1-5-11", L"S-1-5-32-545"}) {
        sids.push_back(*SidFromText(text));
    }
    if (administrator) sids.push_back(*SidFromText(L"S-1-5-32-544"));
    return sids;
}

void TakeUpPrivileges() noexcept {
    const uint64_t state = g_state.load(std::memory_order_acquire);
    // The whole word is compared, generation included, so a thread notices an adjustment even if
    // the bits end up as it last saw them.
    if (state == t_state) return;
    // Remembered only on success, so a failed update is tried again at the next call.
    if (Apply(state)) t_state = state;
}

}  // namespace platform::detail

BOOL OpenProcessToken(HANDLE process, DWORD desired_access, PHANDLE token) noexcept {
    if (token == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *token = nullptr;
    if (process != reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1))) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    // An exception leaving a noexcept function would end the process, so allocation failure is
    // turned into an error code.
    try {
        *token = platform::detail::NewTokenHandle(ProcessToken(), desired_access);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL ImpersonationLevel) noexcept {
    if (!ValidLevel(ImpersonationLevel)) return Fail(ERROR_BAD_IMPERSONATION_LEVEL);
    try {
        // The process token is shared, so the type and level are changed on a copy.
        auto data = std::make_shared<TokenData>(*ProcessToken());
        data->type = TokenImpersonation;
        data->level = ImpersonationLevel;
        SetThreadToken(std::move(data));
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL RevertToSelf() noexcept {
    try {
        SetThreadToken(nullptr);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    platform::detail::SetImpersonatedUser(nullptr);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL OpenThreadToken(HANDLE ThreadHandle, DWORD DesiredAccess, BOOL /*OpenAsSelf*/,
                     PHANDLE TokenHandle) noexcept {
    if (TokenHandle == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *TokenHandle = nullptr;
    const DWORD id = GetThreadId(ThreadHandle);
    if (id == 0) return Fail(ERROR_INVALID_HANDLE);
    try {
        std::shared_ptr<const TokenData> data = ThreadToken(id);
        if (!data) return Fail(ERROR_NO_TOKEN);
        *TokenHandle = platform::detail::NewTokenHandle(std::move(data), DesiredAccess);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL DuplicateToken(HANDLE ExistingTokenHandle, SECURITY_IMPERSONATION_LEVEL ImpersonationLevel,
                    PHANDLE DuplicateTokenHandle) noexcept {
    if (DuplicateTokenHandle == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *DuplicateTokenHandle = nullptr;
    const auto object = platform::LookupHandleAs<Token>(ExistingTokenHandle);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    if ((object->access() & TOKEN_DUPLICATE) == 0) return Fail(ERROR_ACCESS_DENIED);
    const TokenData& source = *object->data();
    // An impersonation token may be copied at its own level or lower: one at
    // SecurityIdentification cannot yield SecurityImpersonation. A primary token can yield any
    // valid level.
    if (!ValidLevel(ImpersonationLevel) ||
        (source.type == TokenImpersonation && ImpersonationLevel > source.level)) {
        return Fail(ERROR_BAD_IMPERSONATION_LEVEL);
    }
    try {
        // The new handle gets impersonate and query access whatever the source had, so it cannot
        // itself be duplicated or used to adjust privileges.
        auto data = std::make_shared<TokenData>(source);
        data->type = TokenImpersonation;
        data->level = ImpersonationLevel;
        *DuplicateTokenHandle =
            platform::detail::NewTokenHandle(std::move(data), TOKEN_IMPERSONATE | TOKEN_QUERY);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                         LPVOID TokenInformation, DWORD TokenInformationLength,
                         LPDWORD ReturnLength) noexcept {
    if (ReturnLength == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const auto object = platform::LookupHandleAs<Token>(TokenHandle);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    if ((object->access() & TOKEN_QUERY) == 0) return Fail(ERROR_ACCESS_DENIED);
    const TokenData& data = *object->data();
    DWORD need = 0;
    // This switch only sizes the answer and the second one writes it; a new class needs a case in
    // both, since the second's default writes TokenOrigin.
    switch (TokenInformationClass) {
        case TokenUser:
            need = static_cast<DWORD>(sizeof(TOKEN_USER) + data.user_sid.size());
            break;
        case TokenGroups: {
            // Counted from the offset of Groups because sizeof(TOKEN_GROUPS) already includes an
            // entry.
            need = static_cast<DWORD>(offsetof(TOKEN_GROUPS, Groups) +
                                      data.group_sids.size() * sizeof(SID_AND_ATTRIBUTES));
            for (const auto& sid : data.group_sids) need += static_cast<DWORD>(sid.size());
            break;
        }
        case TokenType:
            need = sizeof(TOKEN_TYPE);
            break;
        case TokenImpersonationLevel:
            if (data.type != TokenImpersonation) return Fail(ERROR_INVALID_PARAMETER);
            need = sizeof(SECURITY_IMPERSONATION_LEVEL);
            break;
        case TokenOrigin:
            need = sizeof(TOKEN_ORIGIN);
            break;
        default:
            return Fail(ERROR_INVALID_PARAMETER);
    }
    *ReturnLength = need;
    // The size is already reported, so a caller can ask with a null buffer first and repeat the
    // call with enough room.
    if (TokenInformation == nullptr || TokenInformationLength < need) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    auto* out = static_cast<BYTE*>(TokenInformation);
    switch (TokenInformationClass) {
        case TokenUser: {
            // The pointer refers to the SID copied just behind the structure in the caller's
            // buffer, so the answer is invalid once that buffer is moved or freed.
            TOKEN_USER user{{out + sizeof(TOKEN_USER), 0}};
            std::memcpy(out, &user, sizeof user);
            std::memcpy(out + sizeof(TOKEN_USER), data.user_sid.data(), data.user_sid.size());
            break;
        }
        case TokenGroups: {
            const auto count = static_cast<DWORD>(data.group_sids.size());
            std::memcpy(out, &count, sizeof count);
            BYTE* entries = out + offsetof(TOKEN_GROUPS, Groups);
            // All entries come first, then the SIDs packed end to end. On a 64-bit build with SIDs
            // of 16 and 12 bytes, the entries start at 8 and 24 and the SIDs at 40 and 56, 68
            // bytes in all, which matches need.
            BYTE* sids = entries + count * sizeof(SID_AND_ATTRIBUTES);
            for (const auto& sid : data.group_sids) {
                const SID_AND_ATTRIBUTES entry{
                    sids, SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED};
                std::memcpy(entries, &entry, sizeof entry);
                entries += sizeof entry;
                std::memcpy(sids, sid.data(), sid.size());
                sids += sid.size();
            }
            break;
        }
        case TokenType:
            std::memcpy(out, &data.type, sizeof data.type);
            break;
        case TokenImpersonationLevel:
            std::memcpy(out, &data.level, sizeof data.level);
            break;
        default: {
            const TOKEN_ORIGIN origin{data.logon};
            std::memcpy(out, &origin, sizeof origin);
            break;
        }
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL LookupPrivilegeValueW(LPCWSTR system, LPCWSTR name, PLUID luid) noexcept {
    if (name == nullptr || luid == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (system != nullptr && *system != L'\0') return Fail(ERROR_NOT_SUPPORTED);
    for (const Privilege& privilege : kPrivileges) {
        const wchar_t* a = privilege.name;
        const wchar_t* b = name;
        // Ignores case and stops at the first difference or the end of a; the check after it needs
        // both ends, so a prefix such as SeBackup does not match.
        while (*a != L'\0' && std::towlower(*a) == std::towlower(*b)) {
            ++a;
            ++b;
        }
        if (*a == L'\0' && *b == L'\0') {
            *luid = {privilege.luid, 0};
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
    }
    return Fail(ERROR_NO_SUCH_PRIVILEGE);
}

BOOL AdjustTokenPrivileges(HANDLE token, BOOL disable_all, PTOKEN_PRIVILEGES new_state,
                           DWORD buffer_length, PTOKEN_PRIVILEGES previous_state,
                           LPDWORD return_length) noexcept {
    const auto object = platform::LookupHandleAs<Token>(token);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    if ((object->access() & TOKEN_ADJUST_PRIVILEGES) == 0) return Fail(ERROR_ACCESS_DENIED);
    if (!disable_all && new_state == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (!object->data()->process_user) {
        // A logon's token holds no privilege to enable or disable.
        if (previous_state != nullptr) {
            const auto need = static_cast<DWORD>(offsetof(TOKEN_PRIVILEGES, Privileges));
            if (return_length != nullptr) *return_length = need;
            if (buffer_length < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
            previous_state->PrivilegeCount = 0;
        }
        const bool any = !disable_all && new_state->PrivilegeCount != 0;
        // Still TRUE, as in the normal path: the last error alone tells that some privileges were
        // not assigned.
        SetLastError(any ? ERROR_NOT_ALL_ASSIGNED : ERROR_SUCCESS);
        return TRUE;
    }

    std::scoped_lock lock(g_adjusting);
    // Brings this thread up to date first, since its effective capabilities are read below as the
    // current state.
    platform::detail::TakeUpPrivileges();
    const Caps caps(cap_get_proc());
    if (!caps) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    uint64_t bits = 0;
    uint64_t held = 0;
    for (size_t i = 0; i < kPrivileges.size(); ++i) {
        // bits is what is on now and held what may be turned on. With all four capabilities
        // permitted but only CAP_DAC_READ_SEARCH effective, bits is 1 and held is 3.
        if (AllSet(caps.get(), kPrivileges[i], CAP_EFFECTIVE)) bits |= uint64_t{1} << i;
        if (AllSet(caps.get(), kPrivileges[i], CAP_PERMITTED)) held |= uint64_t{1} << i;
    }

    bool all_assigned = true;
    // Starts from the current bits, so privileges not listed keep their state.
    uint64_t wanted = bits;
    if (disable_all) {
        wanted = 0;
    } else {
        // Entries follow the header; the count is the caller's.
        const LUID_AND_ATTRIBUTES* entries = new_state->Privileges;
        for (DWORD n = 0; n < new_state->PrivilegeCount; ++n) {
            const LUID_AND_ATTRIBUTES& entry = entries[n];
            // Only local values have changed so far, so a refusal here leaves the privileges as
            // they were.
            if ((entry.Attributes & SE_PRIVILEGE_REMOVED) != 0) return Fail(ERROR_NOT_SUPPORTED);
            size_t i = 0;
            while (i < kPrivileges.size() &&
                   (entry.Luid.HighPart != 0 || entry.Luid.LowPart != kPrivileges[i].luid)) {
                ++i;
            }
            // An unknown or unheld privilege is skipped, not fatal; the remaining entries still
            // apply and the last error reports it.
            if (i == kPrivileges.size() || (held >> i & 1) == 0) {
                all_assigned = false;
                continue;
            }
            const uint64_t bit = uint64_t{1} << i;
            // An entry without the enabled attribute disables. From bits 1, enabling 18 gives 3
            // and then disabling 17 gives 2; for a repeated privilege the last entry wins.
            wanted = (entry.Attributes & SE_PRIVILEGE_ENABLED) != 0 ? wanted | bit : wanted & ~bit;
        }
    }

    if (previous_state != nullptr) {
        std::vector<size_t> changed;
        for (size_t i = 0; i < kPrivileges.size(); ++i) {
            if (((bits ^ wanted) >> i & 1) != 0) changed.push_back(i);
        }
        const DWORD need = static_cast<DWORD>(offsetof(TOKEN_PRIVILEGES, Privileges) +
                                              changed.size() * sizeof(LUID_AND_ATTRIBUTES));
        if (return_length != nullptr) *return_length = need;
        // Tested before anything is published, so too small a buffer leaves the privileges
        // unchanged.
        if (buffer_length < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
        previous_state->PrivilegeCount = static_cast<DWORD>(changed.size());
        LUID_AND_ATTRIBUTES* out = previous_state->Privileges;
        for (size_t n = 0; n < changed.size(); ++n) {
            const size_t i = changed[n];
            // Records the old attribute, so passing this list back as new_state undoes the change.
            // Going from bits 1 to 2, 17 is listed as enabled and 18 as 0.
            out[n] = {{kPrivileges[i].luid, 0}, (bits >> i & 1) != 0 ? SE_PRIVILEGE_ENABLED : 0};
        }
    }

    // Relaxed is enough because g_adjusting keeps other writers out. From 0x101 with wanted 2, the
    // generation becomes 2 and the word 0x202.
    const uint64_t generation = (g_state.load(std::memory_order_relaxed) >> kGenerationShift) + 1;
    g_state.store(generation << kGenerationShift | wanted, std::memory_order_release);
    // This thread takes up the change here; others follow at their own next call.
    platform::detail::TakeUpPrivileges();
    SetLastError(all_assigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return TRUE;
}
