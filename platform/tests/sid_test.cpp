// SIDs: the string form both ways, and the accounts of this computer's user and group database
// and of the well-known SIDs.
#include "kernel/sid.h"

#include "kernel/computer_name.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/winerror.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// The SID of the text as text again; "<error N>" when it does not convert.
std::wstring RoundTrip(const wchar_t* text) {
    PSID sid = nullptr;
    // The code is read at once, before another call can replace it.
    if (!ConvertStringSidToSidW(text, &sid))
        return L"<error " + std::to_wstring(GetLastError()) + L">";
    LPWSTR back = nullptr;
    std::wstring result = L"<no text>";
    if (ConvertSidToStringSidW(sid, &back)) {
        result = back;
        // The text and the SID are separate allocations from the conversions, and each is released
        // with LocalFree.
        LocalFree(back);
    }
    LocalFree(sid);
    return result;
}

// What one account lookup gave. The names stay empty and use stays unknown unless it succeeded.
struct Lookup {
    BOOL ok = FALSE;
    DWORD error = 0;
    std::wstring domain;
    std::wstring name;
    SID_NAME_USE use = SidTypeUnknown;
};

// Converts the text and looks its account up on the given computer, null meaning this one. A text
// that does not convert ends early with the conversion's error, so error can come from either
// call.
Lookup LookUp(const std::wstring& text, const wchar_t* computer = nullptr) {
    Lookup result;
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(text.c_str(), &sid)) {
        result.error = GetLastError();
        return result;
    }
    wchar_t name[256] = {};
    wchar_t domain[256] = {};
    DWORD name_size = 256;
    DWORD domain_size = 256;
    result.ok =
        LookupAccountSidW(computer, sid, name, &name_size, domain, &domain_size, &result.use);
    // Read before LocalFree below, which could change the last error.
    result.error = result.ok ? 0 : GetLastError();
    if (result.ok) {
        // On success the sizes count the characters without the NUL. Building the texts from them
        // makes a wrong count show up as a wrong name.
        result.name.assign(name, name_size);
        result.domain.assign(domain, domain_size);
    }
    LocalFree(sid);
    return result;
}

// Widens byte by byte, which fits account names in ASCII.
std::wstring Wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

std::wstring ThisComputer() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    GetComputerNameW(name, &size);
    return name;
}

}  // namespace

// Texts convert to SIDs and back in their canonical form; malformed ones are refused.
TEST(Sid, StringForms) {
    struct Case {
        const wchar_t* text;
        const wchar_t* back;
    };
    // An authority may be hexadecimal and comes back decimal when small (0x000000000005 as 5), but
    // 2^44 stays hexadecimal. Two-letter names work in either case. The limits are tested from
    // both sides: 4294967295 fits a sub-authority and 4294967296 does not, 15 sub-authorities pass
    // and 16 fail, and 281474976710656 is 2^48, one more than six bytes hold. 1337 is
    // ERROR_INVALID_SID.
    const Case cases[] = {
        {L"S-1-5-21-1004336348-1177238915-682003330-512",
         L"S-1-5-21-1004336348-1177238915-682003330-512"},
        {L"s-1-5-18", L"S-1-5-18"},
        {L"S-1-0x000000000005-32-544", L"S-1-5-32-544"},
        {L"S-1-0x100000000000-1", L"S-1-0x100000000000-1"},
        {L"S-1-22-1-4294967295", L"S-1-22-1-4294967295"},
        {L"WD", L"S-1-1-0"},
        {L"ba", L"S-1-5-32-544"},
        {L"SY", L"S-1-5-18"},
        {L"S-1-1-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15",
         L"S-1-1-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15"},
        {L"", L"<error 1337>"},
        {L"S-1", L"<error 1337>"},
        {L"S-1-5", L"<error 1337>"},
        {L"S-2-5-18", L"<error 1337>"},
        {L"S-1-5-", L"<error 1337>"},
        {L"S-1-5--18", L"<error 1337>"},
        {L"S-1-5-18x", L"<error 1337>"},
        {L"S-1-5-4294967296", L"<error 1337>"},
        {L"S-1-281474976710656-1", L"<error 1337>"},
        {L"S-1-1-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", L"<error 1337>"},
        {L"XX", L"<error 1337>"},
        {L"Administrator", L"<error 1337>"},
    };
    for (const Case& c : cases) EXPECT_EQ(RoundTrip(c.text), c.back) << c.text;
    PSID sid = reinterpret_cast<PSID>(1);
    EXPECT_FALSE(ConvertStringSidToSidW(nullptr, &sid));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-5-32-544", &sid));
    EXPECT_TRUE(IsValidSid(sid));
    // 8 bytes of revision, count and authority, then 4 for each of the two sub-authorities.
    EXPECT_EQ(GetLengthSid(sid), 16u);
    LocalFree(sid);
}

// Users and groups of the system's database carry this computer's name as domain; the
// well-known SIDs their own; other SIDs and other computers fail with their codes.
TEST(Sid, LookupAccounts) {
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    // Copied right away: getpwuid and getgrgid return storage that a later call may overwrite.
    const std::wstring user_name = Wide(user->pw_name);
    const group* own_group = getgrgid(getgid());
    ASSERT_NE(own_group, nullptr);
    const std::wstring group_name = Wide(own_group->gr_name);

    // S-1-22-1 followed by a user id stands for that user, S-1-22-2 followed by a group id for
    // that group.
    Lookup found = LookUp(L"S-1-22-1-" + std::to_wstring(getuid()));
    EXPECT_TRUE(found.ok);
    EXPECT_EQ(found.name, user_name);
    EXPECT_EQ(found.domain, ThisComputer());
    EXPECT_EQ(found.use, SidTypeUser);

    // Naming this computer has to work just like passing null.
    found = LookUp(L"S-1-22-2-" + std::to_wstring(getgid()), ThisComputer().c_str());
    EXPECT_TRUE(found.ok);
    EXPECT_EQ(found.name, group_name);
    EXPECT_EQ(found.use, SidTypeGroup);

    struct Known {
        const wchar_t* sid;
        const wchar_t* domain;
        const wchar_t* name;
        SID_NAME_USE use;
    };
    const Known known[] = {
        {L"S-1-1-0", L"", L"Everyone", SidTypeWellKnownGroup},
        {L"S-1-5-18", L"NT AUTHORITY", L"SYSTEM", SidTypeWellKnownGroup},
        {L"BA", L"BUILTIN", L"Administrators", SidTypeAlias},
        {L"S-1-5-32-545", L"BUILTIN", L"Users", SidTypeAlias},
    };
    for (const Known& k : known) {
        found = LookUp(k.sid);
        EXPECT_TRUE(found.ok) << k.sid;
        EXPECT_EQ(found.domain, k.domain) << k.sid;
        EXPECT_EQ(found.name, k.name) << k.sid;
        EXPECT_EQ(found.use, k.use) << k.sid;
    }

    // Three kinds of unknown account: a user id expected to have no entry, a branch of S-1-22 that
    // is neither users nor groups, and an account of some domain.
    EXPECT_EQ(LookUp(L"S-1-22-1-4000000000").error, ERROR_NONE_MAPPED);
    EXPECT_EQ(LookUp(L"S-1-22-3-0").error, ERROR_NONE_MAPPED);
    EXPECT_EQ(LookUp(L"S-1-5-21-1-2-3-500").error, ERROR_NONE_MAPPED);
    // The same SID resolves above, so the failure comes from the computer's name alone.
    EXPECT_EQ(LookUp(L"S-1-5-18", L"ELSEWHERE").error, RPC_S_SERVER_UNAVAILABLE);
}

// A short buffer gives both sizes needed, NULs included.
TEST(Sid, LookupSizes) {
    PSID sid = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-5-18", &sid));
    DWORD name_size = 0;
    DWORD domain_size = 0;
    SID_NAME_USE use = SidTypeUnknown;
    EXPECT_FALSE(LookupAccountSidW(nullptr, sid, nullptr, &name_size, nullptr, &domain_size, &use));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // "SYSTEM" is 6 characters and "NT AUTHORITY" 12, each plus a NUL. The next call passes these
    // sizes on unchanged.
    EXPECT_EQ(name_size, 7u);
    EXPECT_EQ(domain_size, 13u);
    wchar_t name[7];
    wchar_t domain[13];
    EXPECT_TRUE(LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use));
    EXPECT_STREQ(name, L"SYSTEM");
    EXPECT_STREQ(domain, L"NT AUTHORITY");
    // Success turns the size into the length without the NUL, 6 instead of 7.
    EXPECT_EQ(name_size, 6u);
    LocalFree(sid);
    // The SYSTEM SID but for its revision, 2 instead of 1. name_size is still 6, too short for the
    // name, so the error also shows that the SID is checked before the sizes.
    SID bad = {2, 1, {{0, 0, 0, 0, 0, 5}}, {18}};
    EXPECT_FALSE(LookupAccountSidW(nullptr, &bad, name, &name_size, domain, &domain_size, &use));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
}
