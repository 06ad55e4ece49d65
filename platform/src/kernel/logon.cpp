// Logons over PAM: the conversation answers every prompt with the password (its UTF-8 copy is
// wiped when the logon ends; PAM wipes the answers it frees), then the account is checked and the
// token made from the account's entry in the user database.
#include "kernel/logon.h"

#include "com/remoting/secret.h"
#include "crt/wide_compare.h"
#include "kernel/computer_name.h"
#include "kernel/last_error.h"
#include "kernel/sid_text.h"
#include "kernel/text_conversion.h"
#include "kernel/token_object.h"
#include "kernel/winerror.h"

#include <pwd.h>
#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// PAM picks the modules to run from the configuration of this service name.
constexpr const char* kService = "logonuser";

using platform::remoting::detail::SecretBytes;

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// An empty name or "." stands for this computer; any other must equal the computer name, ignoring
// case. Callers that must refuse an empty name have to test for it themselves.
bool ThisComputer(const std::wstring& name) {
    if (name.empty() || name == L".") return true;
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(computer, &size) && _wcsicmp(name.c_str(), computer) == 0;
}

// Answers each prompt with the password, and nothing to messages.
int Converse(int count, const pam_message** messages, pam_response** responses, void* data) {
    // PAM calls this from inside pam_authenticate or pam_acct_mgmt; data is the SecretBytes that
    // LogonUserW put in the conversation. responses is set only on success.
    if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    const auto* password = static_cast<const SecretBytes*>(data);
    // Zeroed memory leaves resp null for messages that get no answer, and the cleanup below relies
    // on that.
    auto* replies =
        static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (replies == nullptr) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const int style = messages[i]->msg_style;
        if (style != PAM_PROMPT_ECHO_OFF && style != PAM_PROMPT_ECHO_ON) continue;
        // PAM owns the answer and wipes it when it frees it.
        auto* copy = static_cast<char*>(std::malloc(password->size()));
        if (copy == nullptr) {
            // PAM takes the replies over only with PAM_SUCCESS, so the answers already made must
            // be wiped and freed here.
            for (int j = 0; j < i; ++j) {
                if (replies[j].resp != nullptr) {
                    platform::remoting::detail::Wipe(replies[j].resp, std::strlen(replies[j].resp));
                    std::free(replies[j].resp);
                }
            }
            std::free(replies);
            return PAM_BUF_ERR;
        }
        std::memcpy(copy, password->data(), password->size());
        replies[i].resp = copy;
    }
    *responses = replies;
    return PAM_SUCCESS;
}

// Holds a pointer to the status, not its value, so that pam_end receives the result of the last
// PAM call made before the handle closes, whichever return is taken.
struct PamEnd {
    int* status;
    void operator()(pam_handle_t* handle) const { pam_end(handle, *status); }
};

// Apart from lack of memory, every failure becomes the same code, so the caller cannot tell an
// unknown user from a wrong password.
DWORD AuthenticationError(int status) {
    return status == PAM_BUF_ERR ? ERROR_NOT_ENOUGH_MEMORY : ERROR_LOGON_FAILURE;
}

// Used only after the password was accepted, which is why the reason for a refusal is given in
// more detail here.
DWORD AccountError(int status) {
    switch (status) {
        case PAM_ACCT_EXPIRED:
            return ERROR_ACCOUNT_EXPIRED;
        case PAM_NEW_AUTHTOK_REQD:
            return ERROR_PASSWORD_MUST_CHANGE;
        case PAM_PERM_DENIED:
            return ERROR_ACCOUNT_RESTRICTION;
        case PAM_BUF_ERR:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_LOGON_FAILURE;
    }
}

// name is the wide form for the token; narrow keeps the database's own bytes for the group lookup.
struct AccountEntry {
    uid_t uid;
    gid_t gid;
    std::wstring name;
    std::string narrow;
};

// The account's ids and name in the user database.
std::optional<AccountEntry> Account(const char* user) {
    // getpwnam_r puts the strings of the entry in this buffer, so they are copied into
    // AccountEntry before it goes. An entry too big for it counts as not found.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A missing user is not an error for getpwnam_r: it returns 0 and leaves found null, so both
    // are tested.
    if (getpwnam_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    std::optional<std::wstring> name = platform::Utf8ToWide(found->pw_name);
    if (!name) return std::nullopt;
    return AccountEntry{found->pw_uid, found->pw_gid, std::move(*name), found->pw_name};
}

}  // namespace

// Checks the arguments, settles the user name, lets PAM authenticate and then check the account,
// and only then builds the token. The output handle is nulled first and filled last, so a failed
// logon leaves null in it.
BOOL LogonUserW(LPCWSTR lpszUsername, LPCWSTR lpszDomain, LPCWSTR lpszPassword, DWORD dwLogonType,
                DWORD dwLogonProvider, PHANDLE phToken) noexcept {
    if (phToken != nullptr) *phToken = nullptr;
    if (lpszUsername == nullptr || lpszPassword == nullptr || phToken == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    switch (dwLogonType) {
        case LOGON32_LOGON_INTERACTIVE:
        case LOGON32_LOGON_NETWORK:
        case LOGON32_LOGON_BATCH:
        case LOGON32_LOGON_SERVICE:
        case LOGON32_LOGON_UNLOCK:
        case LOGON32_LOGON_NETWORK_CLEARTEXT:
            break;
        // A known type that this layer does not offer, so it gets a different error from an
        // unknown number.
        case LOGON32_LOGON_NEW_CREDENTIALS:
            return Fail(ERROR_NOT_SUPPORTED);
        default:
            return Fail(ERROR_INVALID_PARAMETER);
    }
    // The provider is only checked for range; each accepted value leads to the same PAM logon.
    if (dwLogonProvider > LOGON32_PROVIDER_WINNT50) return Fail(ERROR_INVALID_PARAMETER);
    try {
        std::wstring user = lpszUsername;
        if (lpszDomain == nullptr) {
            // "name@computer": the part after the last at sign names the computer.
            const std::size_t at = user.rfind(L'@');
            if (at != std::wstring::npos) {
                // ThisComputer accepts an empty name, so "name@" needs the last test to be
                // refused. With "a@b@PC" on computer PC, the user becomes "a@b".
                if (at == 0 || !ThisComputer(user.substr(at + 1)) || at + 1 == user.size()) {
                    return Fail(ERROR_LOGON_FAILURE);
                }
                user.resize(at);
            }
        } else if (!ThisComputer(lpszDomain)) {
            return Fail(ERROR_LOGON_FAILURE);
        }
        const std::optional<std::string> user_utf8 = platform::WideToUtf8(user);
        if (user.empty() || !user_utf8 || user_utf8->find('\0') != std::string::npos) {
            return Fail(ERROR_LOGON_FAILURE);
        }

        // Declared before the PAM handle, so it is destroyed after pam_end and stays valid for any
        // call to Converse. Each wchar_t is taken as one whole code point.
        SecretBytes password;
        for (const wchar_t* c = lpszPassword; *c != L'\0'; ++c) {
            password.PushUtf8(static_cast<char32_t>(*c));
        }
        password.Push(0);

        const pam_conv conversation{&Converse, &password};
        pam_handle_t* raw = nullptr;
        int status = pam_start(kService, user_utf8->c_str(), &conversation, &raw);
        if (status != PAM_SUCCESS) {
            // No unique_ptr owns the handle yet, so one left by a failed start is ended by hand.
            if (raw != nullptr) pam_end(raw, status);
            return Fail(AuthenticationError(status));
        }
        const std::unique_ptr<pam_handle_t, PamEnd> handle(raw, PamEnd{&status});
        status = pam_authenticate(raw, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
        if (status != PAM_SUCCESS) return Fail(AuthenticationError(status));
        // The right password is not enough: an expired or restricted account is refused here.
        status = pam_acct_mgmt(raw, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
        if (status != PAM_SUCCESS) return Fail(AccountError(status));

        // A module may have changed the name to the account's own.
        const void* item = nullptr;
        // Either pointer stays valid for the lookup: user_utf8 is a local, and PAM's item belongs
        // to the handle, which is still open. Account copies what it needs.
        const char* account_name = user_utf8->c_str();
        if (pam_get_item(raw, PAM_USER, &item) == PAM_SUCCESS && item != nullptr) {
            account_name = static_cast<const char*>(item);
        }
        const auto account = Account(account_name);
        if (!account) return Fail(ERROR_LOGON_FAILURE);

        auto data = std::make_shared<platform::detail::TokenData>();
        // The SID is made from the uid: 1000 gives S-1-22-1-1000.
        const std::wstring sid = L"S-1-22-1-" + std::to_wstring(account->uid);
        data->user_sid = *platform::detail::SidFromText(sid.c_str());
        data->user_name = account->name;
        data->group_sids =
            platform::detail::GroupSidsOf(account->uid, account->gid, account->narrow.c_str());
        data->logon = platform::detail::NewLogonSession();
        // A network logon yields an impersonation token; the other types keep the type and level
        // that TokenData starts with.
        if (dwLogonType == LOGON32_LOGON_NETWORK) {
            data->type = TokenImpersonation;
            data->level = SecurityImpersonation;
        }
        *phToken = platform::detail::NewTokenHandle(std::move(data), TOKEN_ALL_ACCESS);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}
