// Accounts by name and by SID over the system's user database: a child of this program runs
// under the NSS test wrapper with passwd and group files of its own, and writes what each
// lookup gave.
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
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Set only for the child: it turns the same program into the lookup run and names the file for its
// results.
constexpr const char* kResultsVariable = "PLATFORM_ACCOUNT_TEST_RESULTS";

// The conversion's result is used unchecked, so the text must be valid UTF-16 or UTF-32 for the
// platform's wchar_t.
std::string Narrow(const std::wstring& text) { return *platform::WideToUtf8(text); }

// The buffer is zeroed, so a failed call gives an empty name instead of stray characters.
std::wstring Computer() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    GetComputerNameW(name, &size);
    return name;
}

// "ok error sid domain use" of one lookup with room enough, or "0 error sid_size domain_size".
std::string ByName(const wchar_t* system, const std::wstring& name, DWORD sid_room = 68,
                   DWORD domain_room = 64) {
    // The buffers keep their full size whatever room the caller claims, so the tests of short
    // sizes lie only in the numbers passed. 68 bytes hold the largest SID: 8 bytes of header and
    // 15 sub-authorities of 4.
    std::vector<BYTE> sid(68);
    std::vector<wchar_t> domain(64);
    DWORD sid_size = sid_room;
    DWORD domain_size = domain_room;
    SID_NAME_USE use = SidTypeInvalid;
    const BOOL ok = LookupAccountNameW(system, name.c_str(), sid.data(), &sid_size, domain.data(),
                                       &domain_size, &use);
    std::ostringstream line;
    line << ok << " " << (ok ? 0 : GetLastError());
    if (!ok) {
        // The sizes mean something on failure only with this error, where they tell the room
        // needed; other failures end after the code.
        if (GetLastError() == ERROR_INSUFFICIENT_BUFFER)
            line << " " << sid_size << " " << domain_size;
        return line.str();
    }
    LPWSTR text = nullptr;
    ConvertSidToStringSidW(sid.data(), &text);
    // On success the domain size is its length without the terminator, while on a short buffer it
    // counts the terminator too. The brackets keep an empty domain visible.
    line << " " << Narrow(text) << " [" << Narrow(domain.data()) << "] " << use << " " << sid_size
         << " " << domain_size;
    LocalFree(text);
    return line.str();
}

// "ok error name domain use" of the account of a SID text.
std::string BySid(const wchar_t* text) {
    PSID sid = nullptr;
    // The converted SID is allocated for the caller and freed once the lookup is over. A text that
    // is no SID gets words of its own, so it cannot be taken for a failed lookup.
    if (!ConvertStringSidToSidW(text, &sid)) return "bad sid";
    wchar_t name[64] = {};
    wchar_t domain[64] = {};
    DWORD name_size = 64;
    DWORD domain_size = 64;
    SID_NAME_USE use = SidTypeInvalid;
    const BOOL ok = LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use);
    LocalFree(sid);
    std::ostringstream line;
    line << ok << " " << (ok ? 0 : GetLastError());
    if (ok) line << " " << Narrow(name) << " [" << Narrow(domain) << "] " << use;
    return line.str();
}

// The token's groups as SID texts separated by blanks.
std::string TokenGroupsText(HANDLE token) {
    DWORD need = 0;
    // The call without a buffer has to fail with exactly this error and give the size in need;
    // success or another error is reported as text and will not match the expected line.
    if (GetTokenInformation(token, TokenGroups, nullptr, 0, &need) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return "no size";
    }
    std::vector<BYTE> buffer(need);
    if (!GetTokenInformation(token, TokenGroups, buffer.data(), need, &need)) return "no groups";
    // The SID pointers of the groups lead into this same buffer, so it has to live until the loop
    // is done.
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    std::string text;
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        LPWSTR sid = nullptr;
        ConvertSidToStringSidW(groups->Groups[i].Sid, &sid);
        text += (text.empty() ? "" : " ") + Narrow(sid);
        LocalFree(sid);
        // The expected attributes add nothing to the text; any others leave a mark behind the SID,
        // which breaks the comparison in the parent.
        if (groups->Groups[i].Attributes !=
            (SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED)) {
            text += "(attributes)";
        }
    }
    return text;
}

// Runs in the child only. Each line is a label, a blank and the result; labels must have no blank
// in them and be unique, because the parent splits at the first one and keys a map by the label.
int RunLookups(const char* results) {
    std::ofstream out(results);
    const std::wstring computer = Computer();
    // Two backslashes before the computer's name, the form in which a system is given to a lookup.
    const std::wstring remote = L"\\\\" + computer;
    std::wstring lower = computer;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    out << "user " << ByName(nullptr, L"alice") << "\n";
    out << "group " << ByName(nullptr, L"staff") << "\n";
    out << "cyrillic " << ByName(nullptr, L"оператор") << "\n";
    out << "user_before_group " << ByName(nullptr, L"bob") << "\n";
    out << "domain_form " << ByName(nullptr, computer + L"\\alice") << "\n";
    // Tries two things at once: an empty system name instead of null, and the domain in lower
    // case.
    out << "domain_lower " << ByName(L"", lower + L"\\alice") << "\n";
    out << "other_domain " << ByName(nullptr, L"OTHERDOM\\alice") << "\n";
    out << "everyone " << ByName(nullptr, L"Everyone") << "\n";
    out << "system " << ByName(nullptr, L"NT AUTHORITY\\SYSTEM") << "\n";
    out << "builtin " << ByName(nullptr, L"BUILTIN\\Administrators") << "\n";
    out << "builtin_plain " << ByName(nullptr, L"users") << "\n";
    out << "wrong_builtin " << ByName(nullptr, L"BUILTIN\\alice") << "\n";
    out << "unknown " << ByName(nullptr, L"nosuchuser") << "\n";
    out << "empty " << ByName(nullptr, L"") << "\n";
    out << "trailing_slash " << ByName(nullptr, computer + L"\\") << "\n";
    // One byte less than the 16 that alice's SID takes.
    out << "short_sid " << ByName(nullptr, L"alice", 15) << "\n";
    // Room for the characters of the domain but not for its terminator.
    out << "short_domain " << ByName(nullptr, L"alice", 68, static_cast<DWORD>(computer.size()))
        << "\n";
    out << "zero_sizes " << ByName(nullptr, L"Everyone", 0, 0) << "\n";
    out << "this_computer " << ByName(remote.c_str(), L"alice") << "\n";
    out << "other_computer " << ByName(L"OTHERHOST", L"alice") << "\n";
    out << "sid_user " << BySid(L"S-1-22-1-2001") << "\n";
    out << "sid_group " << BySid(L"S-1-22-2-3001") << "\n";
    out << "sid_unknown " << BySid(L"S-1-22-1-4999") << "\n";
    HANDLE token = nullptr;
    // The value -1 is the pseudo handle of the current process, which needs no closing; the token
    // opened from it does.
    OpenProcessToken(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)), TOKEN_QUERY, &token);
    out << "process_groups " << TokenGroupsText(token) << "\n";
    CloseHandle(token);
    // A failed write becomes exit code 1, which the parent checks before it reads the results.
    return out.good() ? 0 : 1;
}

// Initialised before main, so in a child the lookups run and the process ends before any test
// starts. In an ordinary run the variable is absent and this is just 0. _Exit skips destructors
// and exit handlers; the results are on disk by then, because RunLookups closes its stream when it
// returns.
[[maybe_unused]] const int kChildMode = [] {
    const char* results = std::getenv(kResultsVariable);
    if (results == nullptr) return 0;
    std::_Exit(RunLookups(results));
}();

// The temporary folder holds the user files, the group file and the results, so each test has its
// own set.
class AccountName : public platform::testing::TempFolderTest {
protected:
    // Runs the lookups in a child under the wrapper; what each gave by name.
    std::map<std::string, std::string> RunChild(const std::string& admins) {
        // Stays empty when the wrapper's path is not compiled in; the tests skip before calling in
        // that case.
        std::map<std::string, std::string> got;
#ifdef NSS_WRAPPER_LIBRARY
        const std::string uid = std::to_string(geteuid());
        const std::string passwd = (root() / "passwd").string();
        const std::string group = (root() / "group").string();
        {
            // The block closes the file, so its lines are written before the child starts. me-user
            // gets the uid of the running process and the primary group 3001, which makes the
            // child's own groups predictable on any machine.
            std::ofstream out(passwd);
            out << "me-user:x:" << uid << ":3001::/:/bin/sh\n"
                << "alice:x:2001:3001::/home/alice:/bin/sh\n"
                << "bob:x:2002:3002::/home/bob:/bin/sh\n"
                << "оператор:x:2003:3001::/:/bin/sh\n";
        }
        {
            // bob is both a user and a group, for the lookup that must prefer the user. me-user is
            // a member of 3003 and 3004, and of 3001 only through the passwd entry.
            std::ofstream out(group);
            out << "staff:x:3001:alice\n"
                << "bob:x:3002:\n"
                << "wheel-admins:x:3003:me-user\n"
                << "auditors:x:3004:me-user,alice\n";
        }
        const std::string results = (root() / "results").string();
        // Preloading puts the wrapper ahead of the address sanitizer's runtime, which refuses to
        // start unless this check is off. The option is added to the existing ones just for the
        // start of the child. The old value is copied because the pointer from getenv may not
        // survive setenv.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string saved = asan != nullptr ? asan : "";
        setenv("ASAN_OPTIONS", (saved + ":verify_asan_link_order=0").c_str(), 1);
        const pid_t pid = platform::testing::StartSelf(
            {std::string("LD_PRELOAD=") + NSS_WRAPPER_LIBRARY, "NSS_WRAPPER_PASSWD=" + passwd,
             "NSS_WRAPPER_GROUP=" + group,
             // the wrapper's deep binding of libc cannot run beside the sanitizers' runtime
             "NSS_WRAPPER_DISABLE_DEEPBIND=1", "PLATFORM_ADMINISTRATORS_GROUP=" + admins,
             std::string(kResultsVariable) + "=" + results});
        // A variable that was not set before is removed again, not left behind empty.
        if (asan != nullptr) {
            setenv("ASAN_OPTIONS", saved.c_str(), 1);
        } else {
            unsetenv("ASAN_OPTIONS");
        }
        EXPECT_GT(pid, 0);
        int status = 0;
        // Waiting first makes sure the results file is complete when it is read.
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::ifstream in(results);
        for (std::string line; std::getline(in, line);) {
            // Only the first blank splits, as the results contain blanks themselves.
            const auto space = line.find(' ');
            got[line.substr(0, space)] = line.substr(space + 1);
        }
#else
        (void)admins;
#endif
        return got;
    }
};

TEST_F(AccountName, LookupsOverTheUserDatabase) {
#ifndef NSS_WRAPPER_LIBRARY
    GTEST_SKIP() << "the NSS test wrapper is not installed";
#endif
    // wheel-admins is group 3003, to which me-user belongs, so the child's token should carry the
    // administrators' SID.
    const std::map<std::string, std::string> got = RunChild("wheel-admins");
    const std::string computer = Narrow(Computer());
    // The length without the terminator is what a successful lookup gives; the one below, with it,
    // is what a short buffer is told.
    const std::string size = std::to_string(computer.size());
    const std::string need = std::to_string(computer.size() + 1);
    const std::string at = " [" + computer + "] ";
    const std::string none = "0 " + std::to_string(ERROR_NONE_MAPPED);
    // A SID takes 8 bytes and 4 for each sub-authority: S-1-22-1-2001 has two and gives 16,
    // S-1-1-0 has one and gives 12. The number after the domain is the kind of account: 1 user, 2
    // group, 4 alias, 5 well-known group. Error 122 is the insufficient buffer; Everyone has an
    // empty domain, so zero sizes ask for 12 bytes and 1 character.
    const std::map<std::string, std::string> want = {
        {"user", "1 0 S-1-22-1-2001" + at + "1 16 " + size},
        {"group", "1 0 S-1-22-2-3001" + at + "2 16 " + size},
        {"cyrillic", "1 0 S-1-22-1-2003" + at + "1 16 " + size},
        {"user_before_group", "1 0 S-1-22-1-2002" + at + "1 16 " + size},
        {"domain_form", "1 0 S-1-22-1-2001" + at + "1 16 " + size},
        {"domain_lower", "1 0 S-1-22-1-2001" + at + "1 16 " + size},
        {"other_domain", none},
        {"everyone", "1 0 S-1-1-0 [] 5 12 0"},
        {"system", "1 0 S-1-5-18 [NT AUTHORITY] 5 12 12"},
        {"builtin", "1 0 S-1-5-32-544 [BUILTIN] 4 16 7"},
        {"builtin_plain", "1 0 S-1-5-32-545 [BUILTIN] 4 16 7"},
        {"wrong_builtin", none},
        {"unknown", none},
        {"empty", none},
        {"trailing_slash", none},
        {"short_sid", "0 122 16 " + need},
        {"short_domain", "0 122 16 " + need},
        {"zero_sizes", "0 122 12 1"},
        {"this_computer", "1 0 S-1-22-1-2001" + at + "1 16 " + size},
        {"other_computer", "0 " + std::to_string(RPC_S_SERVER_UNAVAILABLE)},
        {"sid_user", "1 0 alice" + at + "1"},
        {"sid_group", "1 0 staff" + at + "2"},
        {"sid_unknown", none},
        // The primary group, the others the user is listed in, then the well-known ones; the
        // configured group makes an administrator.
        {"process_groups",
         "S-1-22-2-3001 S-1-22-2-3003 S-1-22-2-3004 S-1-1-0 S-1-5-11 S-1-5-32-545 S-1-5-32-544"},
    };
    // A label the child did not write compares as "missing", so each absent line is named in the
    // failure and the rest are still checked.
    for (const auto& [name, value] : want) {
        const auto found = got.find(name);
        EXPECT_EQ(found == got.end() ? "missing" : found->second, value) << name;
    }
}

TEST_F(AccountName, AdministratorsOnlyByTheConfiguredGroupOrRoot) {
#ifndef NSS_WRAPPER_LIBRARY
    GTEST_SKIP() << "the NSS test wrapper is not installed";
#endif
    // No group in the file has this name, so membership cannot make the user an administrator.
    const std::map<std::string, std::string> got = RunChild("auditors-none");
    const std::string groups =
        "S-1-22-2-3001 S-1-22-2-3003 S-1-22-2-3004 S-1-1-0 S-1-5-11 S-1-5-32-545";
    // Root gets the administrators' SID without the group, so the expected text depends on who
    // runs the test.
    EXPECT_EQ(got.at("process_groups"), geteuid() == 0 ? groups + " S-1-5-32-544" : groups);
}

}  // namespace
