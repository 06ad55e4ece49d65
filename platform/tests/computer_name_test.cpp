// Computer names in each format from a fixed identity, the buffer-size protocol, and the user
// name.
#include "kernel/computer_name.h"

#include "kernel/last_error.h"
#include "kernel/user_name.h"
#include "kernel/winerror.h"
#include "testing/computer_name.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using platform::testing::ComputerIdentity;
using platform::testing::ComputerNameOverride;

// Asks twice, as a caller would: a null buffer of size 0 fails and gives the size with the NUL,
// then a buffer of that size is filled. An empty domain still fails the first time, with a size of
// 1, and comes back as an empty string. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::wstring NameOf(COMPUTER_NAME_FORMAT format) {
    DWORD size = 0;
    EXPECT_FALSE(GetComputerNameExW(format, nullptr, &size));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    std::wstring name(size, L'?');
    // The second call overwrites size with the length, so the size asked for is kept here to
    // compare.
    const DWORD capacity = size;
    EXPECT_TRUE(GetComputerNameExW(format, name.data(), &size));
    EXPECT_EQ(size + 1, capacity) << "length without the NUL";
    // Drops the NUL that the call wrote, so the result compares equal to a plain literal.
    name.resize(size);
    return name;
}

// An identity to install and the names expected from it; name becomes the suffix of the test's
// name, so it must be unique and hold only letters, digits or underscores.
struct FormatCase {
    const char* name;
    ComputerIdentity identity;
    std::wstring netbios, host, domain, fully_qualified;
};

class ComputerNames : public ::testing::TestWithParam<FormatCase> {};

// Every format, the physical twins equal, from the override; other threads see it too.
TEST_P(ComputerNames, FormatsFromTheIdentity) {
    const FormatCase& c = GetParam();
    // Stays in force until the test returns, so every query below, the other thread's included,
    // reads this identity.
    const ComputerNameOverride override_names(c.identity);
    EXPECT_EQ(NameOf(ComputerNameNetBIOS), c.netbios);
    EXPECT_EQ(NameOf(ComputerNamePhysicalNetBIOS), c.netbios);
    EXPECT_EQ(NameOf(ComputerNameDnsHostname), c.host);
    EXPECT_EQ(NameOf(ComputerNamePhysicalDnsHostname), c.host);
    EXPECT_EQ(NameOf(ComputerNameDnsDomain), c.domain);
    EXPECT_EQ(NameOf(ComputerNamePhysicalDnsDomain), c.domain);
    EXPECT_EQ(NameOf(ComputerNameDnsFullyQualified), c.fully_qualified);
    EXPECT_EQ(NameOf(ComputerNamePhysicalDnsFullyQualified), c.fully_qualified);
    std::wstring from_other;
    // The join comes before from_other is read, so the two threads never touch it at once. An
    // override kept per thread would give the machine's own name here.
    std::thread([&] { from_other = NameOf(ComputerNameDnsFullyQualified); }).join();
    EXPECT_EQ(from_other, c.fully_qualified);
    // The size passed in counts the NUL, but the size that comes back does not, so it serves
    // directly as the string's length.
    wchar_t plain[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(plain, &size));
    EXPECT_EQ(std::wstring(plain, size), c.netbios);
}

// The NetBIOS name is the host in capitals, cut to 15 characters: the 21 of
// "a-very-long-host-name" become "A-VERY-LONG-HOS", while the DNS forms keep the full length and
// case. With an empty domain the full name is the host alone, with no trailing dot.
INSTANTIATE_TEST_SUITE_P(Identities, ComputerNames,
                         ::testing::Values(FormatCase{"InDomain",
                                                      {L"scanner-07", L"corp.example.org"},
                                                      L"SCANNER-07",
                                                      L"scanner-07",
                                                      L"corp.example.org",
                                                      L"scanner-07.corp.example.org"},
                                           FormatCase{"NoDomain",
                                                      {L"Standalone", L""},
                                                      L"STANDALONE",
                                                      L"Standalone",
                                                      L"",
                                                      L"Standalone"},
                                           FormatCase{"LongHostCutForNetBios",
                                                      {L"a-very-long-host-name", L"lan"},
                                                      L"A-VERY-LONG-HOS",
                                                      L"a-very-long-host-name",
                                                      L"lan",
                                                      L"a-very-long-host-name.lan"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A buffer one short must fail with the size needed and write nothing; bad arguments fail.
TEST(ComputerName, SizeProtocolAndErrors) {
    const ComputerNameOverride override_names({L"host", L"lan"});
    wchar_t buffer[16] = L"unchanged";
    DWORD size = 8;  // "host.lan" needs 9 with the NUL
    EXPECT_FALSE(GetComputerNameExW(ComputerNameDnsFullyQualified, buffer, &size));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(size, 9u);
    EXPECT_STREQ(buffer, L"unchanged");
    // The failed call left 9 in size, which is now passed back as the capacity and is exactly
    // enough.
    EXPECT_TRUE(GetComputerNameExW(ComputerNameDnsFullyQualified, buffer, &size));
    EXPECT_STREQ(buffer, L"host.lan");

    // The success above left the length in size, so the buffer's real capacity is restored; the
    // next failure then comes from the format and not from the space.
    size = 16;
    EXPECT_FALSE(GetComputerNameExW(ComputerNameMax, buffer, &size));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(GetComputerNameExW(ComputerNameNetBIOS, buffer, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // "HOST" needs 5 with the NUL. This function reports a short buffer with a different error
    // than GetComputerNameExW does.
    size = 2;
    EXPECT_FALSE(GetComputerNameW(buffer, &size));
    EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(size, 5u);
}

// Overrides nest and the machine's names come back after the last one.
TEST(ComputerName, OverridesNestAndEnd) {
    // Both names are read before any override exists, so they can be compared with what returns at
    // the end.
    const std::wstring machine = NameOf(ComputerNameDnsFullyQualified);
    const std::wstring host = NameOf(ComputerNameDnsHostname);
    EXPECT_FALSE(host.empty());
    // Only the beginning is compared, because the machine running the test may or may not have a
    // domain.
    EXPECT_EQ(machine.compare(0, host.size(), host), 0) << "the host name begins the full name";
    {
        const ComputerNameOverride outer({L"outer", L""});
        {
            const ComputerNameOverride inner({L"inner", L""});
            EXPECT_EQ(NameOf(ComputerNameDnsHostname), L"inner");
        }
        // The inner override ended with its block, which must bring back the outer identity and
        // not the machine's.
        EXPECT_EQ(NameOf(ComputerNameDnsHostname), L"outer");
    }
    EXPECT_EQ(NameOf(ComputerNameDnsFullyQualified), machine);
}

// The user name: the size counts the NUL both when it fits and when it does not.
TEST(UserName, SizeCountsTheNul) {
    DWORD size = 0;
    EXPECT_FALSE(GetUserNameW(nullptr, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // More than the NUL alone, so the user name is not empty.
    ASSERT_GT(size, 1u);
    std::wstring name(size, L'?');
    // A separate variable, because the call writes to it and size must stay for the comparison.
    // Unlike the computer name calls, success leaves the NUL counted, so a three-letter name gives
    // 4 both times.
    DWORD capacity = size;
    ASSERT_TRUE(GetUserNameW(name.data(), &capacity));
    EXPECT_EQ(capacity, size);
    // The string was filled with question marks, so a NUL in the last place was written by the
    // call.
    EXPECT_EQ(name.back(), L'\0');
    EXPECT_FALSE(GetUserNameW(name.data(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
