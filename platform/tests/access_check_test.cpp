// Access checks and private object security against descriptors written as text, for the
// impersonation token of this process's own user.
#include "kernel/access_check.h"

#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/private_security.h"
#include "kernel/process.h"
#include "kernel/sddl.h"
#include "kernel/system_info.h"
#include "kernel/text_conversion.h"
#include "kernel/thread.h"
#include "kernel/token.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The members are the rights for generic read, write, execute and all, in this order; the expected
// masks below follow from them.
GENERIC_MAPPING kMapping = {0x20288, 0x203FE, 0x20000, 0xF03FE};

// The SID form for a Unix user, with the uid last: uid 1000 gives S-1-22-1-1000.
std::wstring Me() { return L"S-1-22-1-" + std::to_wstring(geteuid()); }

// Replaces "ME" in the text with this user's SID.
std::wstring WithMe(std::wstring text) {
    // The search resumes where the SID was put in, and the loop ends because a SID holds no "ME".
    // "O:MEG:BA" becomes "O:S-1-22-1-1000G:BA" for uid 1000.
    for (std::size_t at = text.find(L"ME"); at != std::wstring::npos; at = text.find(L"ME", at)) {
        text.replace(at, 2, Me());
    }
    return text;
}

// Owns a descriptor parsed from text. The conversion allocates it with LocalAlloc, hence
// LocalFree.
struct Descriptor {
    PSECURITY_DESCRIPTOR value = nullptr;
    explicit Descriptor(const std::wstring& text) {
        // EXPECT and not ASSERT, because a fatal assertion returns from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
            WithMe(text).c_str(), SDDL_REVISION_1, &value, nullptr))
            << GetLastError();
    }
    ~Descriptor() { LocalFree(value); }
    // A copy would free the same descriptor twice.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

struct Token {
    HANDLE handle = nullptr;
    ~Token() {
        if (handle != nullptr) CloseHandle(handle);
    }
};

// AccessCheck takes only impersonation tokens, so each test runs with the thread impersonating its
// own process and with that token open for query.
class AccessCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
        // TRUE has the right to open the token checked against the process and not against the
        // impersonated identity.
        ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token_.handle));
    }
    void TearDown() override { RevertToSelf(); }
    Token token_;
};

// Gives the chosen parts as SDDL. A failure comes back as text too, so the comparison in the test
// shows the error code.
std::wstring Text(PSECURITY_DESCRIPTOR descriptor, SECURITY_INFORMATION parts) {
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, parts,
                                                              &text, nullptr)) {
        return L"error " + std::to_wstring(GetLastError());
    }
    std::wstring copy = text;
    LocalFree(text);
    return copy;
}

// Each row: a descriptor, the rights asked and what the check grants (0: denied).
TEST_F(AccessCheckTest, GrantsByTheEntriesInOrder) {
    struct Case {
        const char* label;
        const wchar_t* sddl;
        DWORD desired;
        DWORD granted;
    };
    // An access check is all or nothing: asking 0xC with only 0x8 allowed grants 0. The owner has
    // READ_CONTROL and WRITE_DAC without an entry, so owner maximum adds those two to 0x8.
    // MAXIMUM_ALLOWED collects what is left after denials: 0x20288 without 0x200 is 0x20088. A
    // null DACL yields generic all, 0xF03FE, plus SYNCHRONIZE, 0x100000, which makes 0x1F03FE.
    const Case cases[] = {
        {"null DACL grants", L"O:SYG:SYD:NO_ACCESS_CONTROL", 0x8, 0x8},
        {"no DACL grants", L"O:SYG:SY", 0x40000, 0x40000},
        {"null DACL maximum", L"O:SYG:SYD:NO_ACCESS_CONTROL", MAXIMUM_ALLOWED, 0x1F03FE},
        {"empty DACL denies", L"O:SYG:SYD:", 0x8, 0},
        {"empty DACL maximum", L"O:SYG:SYD:", MAXIMUM_ALLOWED, 0},
        {"allowed for me", L"O:SYG:SYD:(A;;0x8;;;ME)", 0x8, 0x8},
        {"allowed for Everyone", L"O:SYG:SYD:(A;;0xC;;;WD)", 0x4, 0x4},
        {"allowed for BUILTIN Users", L"O:SYG:SYD:(A;;0x10;;;BU)", 0x10, 0x10},
        {"allowed for Authenticated Users", L"O:SYG:SYD:(A;;0x10;;;AU)", 0x10, 0x10},
        {"part of the rights", L"O:SYG:SYD:(A;;0x8;;;ME)", 0xC, 0},
        {"rights from two entries", L"O:SYG:SYD:(A;;0x8;;;ME)(A;;0x4;;;WD)", 0xC, 0xC},
        {"deny first wins", L"O:SYG:SYD:(D;;0x8;;;ME)(A;;0xF03FE;;;ME)", 0x8, 0},
        {"deny of other rights", L"O:SYG:SYD:(D;;0x8;;;ME)(A;;0xF03FE;;;ME)", 0x2, 0x2},
        {"allow first wins", L"O:SYG:SYD:(A;;0x8;;;ME)(D;;0x8;;;WD)", 0x8, 0x8},
        {"another user", L"O:SYG:SYD:(A;;0x8;;;S-1-22-1-999999)", 0x8, 0},
        {"a group not held", L"O:SYG:SYD:(A;;0x8;;;S-1-22-2-999999)", 0x8, 0},
        {"inherit-only skipped", L"O:SYG:SYD:(A;IO;0x8;;;WD)", 0x8, 0},
        {"owner reads the rights", L"O:MEG:BAD:", READ_CONTROL, READ_CONTROL},
        {"owner writes the rights", L"O:MEG:BAD:", WRITE_DAC | READ_CONTROL,
         WRITE_DAC | READ_CONTROL},
        {"owner has no more", L"O:MEG:BAD:", 0x8, 0},
        {"owner maximum", L"O:MEG:BAD:(A;;0x8;;;WD)", MAXIMUM_ALLOWED,
         READ_CONTROL | WRITE_DAC | 0x8},
        {"generic read mapped", L"O:SYG:SYD:(A;;GR;;;WD)", 0x200, 0x200},
        {"generic read is not write", L"O:SYG:SYD:(A;;GR;;;WD)", 0x4, 0},
        {"generic all mapped", L"O:SYG:SYD:(A;;GA;;;WD)", 0x40000, 0x40000},
        {"maximum without the denied", L"O:SYG:SYD:(D;;0x200;;;ME)(A;;0x20288;;;WD)",
         MAXIMUM_ALLOWED, 0x20088},
        {"maximum with a right too", L"O:SYG:SYD:(A;;0x20288;;;WD)", MAXIMUM_ALLOWED | 0x8,
         0x20288},
        {"maximum with a right not had", L"O:SYG:SYD:(A;;0x20288;;;WD)", MAXIMUM_ALLOWED | 0x4, 0},
    };
    for (const Case& c : cases) {
        const Descriptor descriptor(c.sddl);
        PRIVILEGE_SET privileges{};
        DWORD length = sizeof privileges;
        // 0xDEAD here and 2 for the status are results no row expects, so an output left unwritten
        // fails the test.
        DWORD granted = 0xDEAD;
        BOOL status = 2;
        // TRUE says only that the check was carried out; whether access is granted stands in
        // status.
        ASSERT_TRUE(AccessCheck(descriptor.value, token_.handle, c.desired, &kMapping, &privileges,
                                &length, &granted, &status))
            << c.label << " " << GetLastError();
        EXPECT_EQ(granted, c.granted) << c.label;
        EXPECT_EQ(status, c.granted != 0 ? TRUE : FALSE) << c.label;
        if (c.granted == 0) {
            // A denial sets the last error although the call itself returned TRUE.
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << c.label;
        }
        EXPECT_EQ(privileges.PrivilegeCount, 0u) << c.label;
    }
}

// Each row: a call that fails, and its error.
TEST_F(AccessCheckTest, RefusesWhatItCannotCheck) {
    const Descriptor good(L"O:SYG:SYD:(A;;0x8;;;WD)");
    // Has a group and a DACL but no owner, which a check needs.
    const Descriptor no_owner(L"G:BAD:(A;;0x8;;;WD)");
    Token primary;
    // A process token is a primary token, the kind AccessCheck refuses.
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &primary.handle));
    Token no_query;
    // The same thread token as the fixture's, but this handle carries only TOKEN_IMPERSONATE and
    // so may not be queried.
    ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, &no_query.handle));
    struct Case {
        const char* label;
        PSECURITY_DESCRIPTOR descriptor;
        HANDLE token;
        DWORD desired;
        DWORD error;
    };
    // The "no token" row passes a process handle, which is valid but of the wrong kind. Generic
    // rights are refused as a request because the caller has to map them first; the mapping passed
    // in serves the entries of the DACL.
    const Case cases[] = {
        {"primary token", good.value, primary.handle, 0x8, ERROR_NO_IMPERSONATION_TOKEN},
        {"token without query", good.value, no_query.handle, 0x8, ERROR_ACCESS_DENIED},
        {"no token", good.value, GetCurrentProcess(), 0x8, ERROR_INVALID_HANDLE},
        {"generic rights asked", good.value, token_.handle, GENERIC_READ, ERROR_GENERIC_NOT_MAPPED},
        {"no owner", no_owner.value, token_.handle, 0x8, ERROR_INVALID_SECURITY_DESCR},
    };
    for (const Case& c : cases) {
        PRIVILEGE_SET privileges{};
        DWORD length = sizeof privileges;
        DWORD granted = 0xDEAD;
        BOOL status = 2;
        // Here the call itself fails, unlike a denial, which returns TRUE with a false status.
        EXPECT_FALSE(AccessCheck(c.descriptor, c.token, c.desired, &kMapping, &privileges, &length,
                                 &granted, &status))
            << c.label;
        EXPECT_EQ(GetLastError(), c.error) << c.label;
    }
}

// A caller that sizes the privilege set by a first call gets what it needs.
TEST_F(AccessCheckTest, SmallPrivilegeSetAsksForItsSize) {
    const Descriptor descriptor(L"O:SYG:SYD:(A;;0x8;;;WD)");
    // Room for the privilege count alone, so less than the smallest set.
    BYTE small[4] = {};
    DWORD length = sizeof small;
    DWORD granted = 0;
    BOOL status = FALSE;
    EXPECT_FALSE(AccessCheck(descriptor.value, token_.handle, 0x8, &kMapping,
                             reinterpret_cast<PPRIVILEGE_SET>(small), &length, &granted, &status));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, sizeof(PRIVILEGE_SET));
    // The failed call left the needed size in length, and the second call passes that value back
    // in.
    std::vector<BYTE> grown(length);
    EXPECT_TRUE(AccessCheck(descriptor.value, token_.handle, 0x8, &kMapping,
                            reinterpret_cast<PPRIVILEGE_SET>(grown.data()), &length, &granted,
                            &status));
    EXPECT_TRUE(status);
    EXPECT_EQ(granted, 0x8u);
}

TEST(PrivateSecurity, RoundTripsByParts) {
    ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
    Token token;
    ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token.handle));
    // Names no owner and no group, so the new object has to take them from the token.
    const Descriptor creator(L"D:(A;;GA;;;BA)(A;;GR;;;WD)");
    PSECURITY_DESCRIPTOR object = nullptr;
    // There is no parent descriptor to inherit from, and FALSE says that the object is not a
    // container.
    ASSERT_TRUE(CreatePrivateObjectSecurity(nullptr, creator.value, &object, FALSE, token.handle,
                                            &kMapping));
    // The owner and group come from the token; the generic rights are mapped.
    DWORD need = 0;
    // A null buffer of size 0 makes the call fail and report the needed size.
    EXPECT_FALSE(GetPrivateObjectSecurity(object, DACL_SECURITY_INFORMATION, nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> dacl(need);
    ASSERT_TRUE(
        GetPrivateObjectSecurity(object, DACL_SECURITY_INFORMATION, dacl.data(), need, &need));
    // The owner is asked for as well but does not appear, because the fetched copy holds only the
    // DACL. GA became 0xf03fe and GR 0x20288 through the mapping.
    EXPECT_EQ(Text(dacl.data(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION),
              L"D:(A;;0xf03fe;;;BA)(A;;0x20288;;;WD)");
    EXPECT_EQ(Text(object, OWNER_SECURITY_INFORMATION), L"O:" + Me());

    // A new DACL replaces the old one; the owner stays.
    const Descriptor change(L"O:S-1-22-1-999999D:(A;;GW;;;AU)");
    // Only the DACL is selected, so the foreign owner in change is ignored. The object goes in by
    // address because the call may put a new descriptor in its place; a pointer copied earlier
    // must not be used afterwards.
    ASSERT_TRUE(SetPrivateObjectSecurity(DACL_SECURITY_INFORMATION, change.value, &object,
                                         &kMapping, token.handle));
    EXPECT_EQ(Text(object, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION),
              L"O:" + Me() + L"D:(A;;0x203fe;;;AU)");
    // An owner the token does not hold is refused and changes nothing.
    EXPECT_FALSE(SetPrivateObjectSecurity(OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                          change.value, &object, &kMapping, token.handle));
    // The same descriptor now fails, because the owner part is selected too and its SID is not
    // this user's.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_OWNER);
    EXPECT_EQ(Text(object, OWNER_SECURITY_INFORMATION), L"O:" + Me());
    // An empty DACL is kept as one.
    const Descriptor empty(L"D:");
    ASSERT_TRUE(SetPrivateObjectSecurity(DACL_SECURITY_INFORMATION, empty.value, &object, &kMapping,
                                         token.handle));
    EXPECT_EQ(Text(object, DACL_SECURITY_INFORMATION), L"D:");
    EXPECT_TRUE(DestroyPrivateObjectSecurity(&object));
    // The call frees the descriptor and also clears the caller's pointer.
    EXPECT_EQ(object, nullptr);
    RevertToSelf();
}

}  // namespace
