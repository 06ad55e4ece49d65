// Logons through real PAM: a child of this program runs under the PAM test wrapper, with a
// service file for "logonuser" in a temporary folder that checks a matrix of users and
// passwords, and writes what each logon gave.
#include "kernel/logon.h"

#include "kernel/computer_name.h"
#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/sid.h"
#include "kernel/text_conversion.h"
#include "kernel/token.h"
#include "kernel/winerror.h"
#include "testing/self_process.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// Set only in the child's environment: its presence turns this program into the logon runner, and
// its value is the path where the results go.
constexpr const char* kResultsVariable = "PLATFORM_LOGON_TEST_RESULTS";
// The process's user's password in the matrix: not ASCII, so its UTF-8 form is what PAM gets.
constexpr const wchar_t* kPassword = L"Pässwört-1";

// Looks up the effective user, the same id the expected SID is built from; an id without a passwd
// entry gives an empty string, which the test refuses before it starts the child.
std::string MyName() {
    const passwd* entry = getpwuid(geteuid());
    return entry != nullptr ? entry->pw_name : "";
}

std::wstring Wide(const std::string& text) { return *platform::Utf8ToWide(text); }

// The size passed in counts the terminating null. The array starts zeroed, so a call that writes
// nothing yields an empty name.
std::wstring Computer() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    GetComputerNameW(name, &size);
    return name;
}

// One logon: "ok error sid type logon".
std::string Logon(const std::wstring& user, const wchar_t* domain, const wchar_t* password,
                  DWORD type) {
    // Starts as a non-null dummy, so that "null" in a failure line proves LogonUserW cleared the
    // handle itself.
    HANDLE token = reinterpret_cast<HANDLE>(1);
    const BOOL ok =
        LogonUserW(user.c_str(), domain, password, type, LOGON32_PROVIDER_DEFAULT, &token);
    std::ostringstream line;
    // The error is read right after the logon, before another call can replace it; a success
    // prints 0 instead.
    line << ok << " " << (ok ? 0 : GetLastError());
    if (!ok) {
        line << " " << (token == nullptr ? "null" : "set");
        return line.str();
    }
    // TokenUser writes a TOKEN_USER and, behind it, the SID its pointer refers to, so the buffer
    // must be larger than the structure, aligned for it, and alive until the SID has been
    // converted.
    alignas(TOKEN_USER) BYTE buffer[128] = {};
    DWORD size = 0;
    TOKEN_TYPE token_type{};
    TOKEN_ORIGIN origin{};
    LPWSTR sid = nullptr;
    if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid) ||
        !GetTokenInformation(token, TokenType, &token_type, sizeof token_type, &size) ||
        !GetTokenInformation(token, TokenOrigin, &origin, sizeof origin, &size)) {
        return "token unreadable";
    }
    // A network logon of uid 1000 gives "1 0 S-1-22-1-1000 2 " and then the session number, which
    // differs from run to run and so comes last, after the part that can be predicted.
    line << " " << *platform::WideToUtf8(sid) << " " << token_type << " "
         << origin.OriginatingLogonSession.LowPart;
    LocalFree(sid);
    CloseHandle(token);
    return line.str();
}

// Runs in the child only. Each line is a case name, a space and the outcome; the names must match
// the keys of the expected map in the test.
int RunLogons(const char* results) {
    std::ofstream out(results);
    const std::wstring me = Wide(MyName());
    const std::wstring computer = Computer();
    // A writable copy, so that the comparison at the end can notice if a logon changed the
    // caller's buffer.
    wchar_t password[32];
    std::wcscpy(password, kPassword);
    out << "network " << Logon(me, nullptr, password, LOGON32_LOGON_NETWORK) << "\n";
    out << "interactive " << Logon(me, L".", password, LOGON32_LOGON_INTERACTIVE) << "\n";
    out << "computer " << Logon(me, computer.c_str(), password, LOGON32_LOGON_BATCH) << "\n";
    out << "at_computer " << Logon(me + L"@" + computer, nullptr, password, LOGON32_LOGON_NETWORK)
        << "\n";
    out << "wrong_password " << Logon(me, nullptr, L"Pässwört-2", LOGON32_LOGON_NETWORK) << "\n";
    out << "empty_password " << Logon(me, nullptr, L"", LOGON32_LOGON_NETWORK) << "\n";
    out << "other_domain " << Logon(me, L"OTHERDOMAIN", password, LOGON32_LOGON_NETWORK) << "\n";
    out << "at_other " << Logon(me + L"@otherhost", nullptr, password, LOGON32_LOGON_NETWORK)
        << "\n";
    out << "unknown_user " << Logon(L"nosuchuser", nullptr, L"x", LOGON32_LOGON_NETWORK) << "\n";
    out << "no_account " << Logon(L"ghost-of-matrix", nullptr, L"boo", LOGON32_LOGON_NETWORK)
        << "\n";
    // The password is right but belongs to another service, so the expected error is an account
    // restriction and not a logon failure.
    out << "other_service " << Logon(L"daemon", nullptr, L"daemonpw", LOGON32_LOGON_NETWORK)
        << "\n";
    out << "new_credentials " << Logon(me, nullptr, password, LOGON32_LOGON_NEW_CREDENTIALS)
        << "\n";
    out << "bad_type " << Logon(me, nullptr, password, 99) << "\n";
    // The caller's password is left as it was: wiping it is the caller's.
    out << "password_kept " << (std::wcscmp(password, kPassword) == 0) << "\n";
    return out.good() ? 0 : 1;
}

// The initializer runs before main, so in the child the logons are done and the process ends
// before any test starts; without that exit the child would run the tests and start children of
// its own. Code reached from here can't rely on globals of other source files that are initialized
// at run time.
[[maybe_unused]] const int kChildMode = [] {
    const char* results = std::getenv(kResultsVariable);
    if (results == nullptr) return 0;
    std::_Exit(RunLogons(results));
}();

class Logon : public platform::testing::TempFolderTest {};

TEST_F(Logon, AccountsOfThisComputerThroughPam) {
#if !defined(PAM_WRAPPER_LIBRARY) || !defined(PAM_MATRIX_MODULE)
    GTEST_SKIP() << "the PAM test wrapper is not installed";
#else
    const std::string me = MyName();
    ASSERT_FALSE(me.empty());
    // Otherwise the password file would hold two entries for one user, with different passwords
    // and services.
    ASSERT_NE(me, "daemon") << "the matrix gives daemon to another service";
    const std::string passdb = (root() / "passdb").string();
    {
        // The inner block closes the stream, so the entries are on disk before the child reads
        // them.
        std::ofstream out(passdb);
        out << me << ":" << *platform::WideToUtf8(kPassword) << ":logonuser\n"
            << "ghost-of-matrix:boo:logonuser\n"
            << "daemon:daemonpw:otherservice\n";
    }
    // The same rules for "other", which PAM reads first.
    for (const char* service : {"logonuser", "other"}) {
        std::ofstream out(root() / service);
        out << "auth required " << PAM_MATRIX_MODULE << " passdb=" << passdb << "\n"
            << "account required " << PAM_MATRIX_MODULE << " passdb=" << passdb << "\n";
    }
    const std::string results = (root() / "results").string();

    // The child's sanitizer must accept the wrapper loaded before it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Copied before setenv, which may invalidate the pointer from getenv; afterwards that pointer
    // is only tested for null.
    const std::string saved = asan != nullptr ? asan : "";
    setenv("ASAN_OPTIONS", (saved + ":verify_asan_link_order=0").c_str(), 1);
    const pid_t pid = platform::testing::StartSelf(
        {std::string("LD_PRELOAD=") + PAM_WRAPPER_LIBRARY, "PAM_WRAPPER=1",
         "PAM_WRAPPER_SERVICE_DIR=" + root().string(),
         // The wrapper's switch off of RTLD_DEEPBIND, which the
         // sanitizers refuse, goes by this name.
         "UID_WRAPPER_DISABLE_DEEPBIND=1", std::string(kResultsVariable) + "=" + results});
    // Restored before the assertion on the pid, since a failed ASSERT leaves the test at once and
    // later tests would inherit the changed options.
    if (asan != nullptr) {
        setenv("ASAN_OPTIONS", saved.c_str(), 1);
    } else {
        unsetenv("ASAN_OPTIONS");
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::map<std::string, std::string> got;
    std::ifstream in(results);
    for (std::string line; std::getline(in, line);) {
        // Splits at the first space only: "network 1 0 S-1-22-1-1000 2 7" becomes the key
        // "network" and the value "1 0 S-1-22-1-1000 2 7".
        const auto space = line.find(' ');
        got[line.substr(0, space)] = line.substr(space + 1);
    }
    const std::string sid = "S-1-22-1-" + std::to_string(geteuid());
    const std::string failure = "0 " + std::to_string(ERROR_LOGON_FAILURE) + " null";
    // Network logons give impersonation tokens (2), the others primary ones (1).
    const std::map<std::string, std::string> want_prefix = {
        {"network", "1 0 " + sid + " 2 "},
        {"interactive", "1 0 " + sid + " 1 "},
        {"computer", "1 0 " + sid + " 1 "},
        {"at_computer", "1 0 " + sid + " 2 "},
        {"wrong_password", failure},
        {"empty_password", failure},
        {"other_domain", failure},
        {"at_other", failure},
        {"unknown_user", failure},
        // PAM takes the password, but the user database has no such account.
        {"no_account", failure},
        {"other_service", "0 " + std::to_string(ERROR_ACCOUNT_RESTRICTION) + " null"},
        {"new_credentials", "0 " + std::to_string(ERROR_NOT_SUPPORTED) + " null"},
        {"bad_type", "0 " + std::to_string(ERROR_INVALID_PARAMETER) + " null"},
        {"password_kept", "1"},
    };
    // Only the prefix is compared, which leaves out the session number. A case missing from the
    // results reads as an empty string and fails here with its name.
    for (const auto& [name, prefix] : want_prefix) {
        EXPECT_EQ(got[name].substr(0, prefix.size()), prefix) << name << ": " << got[name];
    }
    // Each logon is a session of its own.
    EXPECT_NE(got["network"], got["at_computer"]);
#endif
}

}  // namespace
