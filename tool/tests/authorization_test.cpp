// The private-security holder over the platform's access checks, for this process's own user.
#include "tool/system/authorization.h"

#include "tool/system/win32exception.h"

#include "kernel/handle.h"
#include "kernel/local_memory.h"
#include "kernel/sddl.h"
#include "kernel/system_info.h"
#include "kernel/thread.h"
#include "kernel/token.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// The fields are read, write, execute and all, in that order. The tests below rely on 0x203FE
// (write) holding the bit 0x4 and on 0x20288 (read) lacking it.
const GENERIC_MAPPING kMapping = {0x20288, 0x203FE, 0x20000, 0xF03FE};

// The user's SID ends in the effective user id: id 1000 gives S-1-22-1-1000.
std::wstring Me() { return L"S-1-22-1-" + std::to_wstring(geteuid()); }

// Owns the descriptor that the conversion allocates and frees it with LocalFree. Do not copy an
// Sd, because both copies would free the same memory.
struct Sd {
    PSECURITY_DESCRIPTOR value = nullptr;
    explicit Sd(const std::wstring& text) {
        EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
            text.c_str(), SDDL_REVISION_1, &value, nullptr));
    }
    ~Sd() { LocalFree(value); }
};

// Renders only the requested parts. A failed conversion returns "error", so the comparison in the
// test fails and shows it.
std::wstring Text(PSECURITY_DESCRIPTOR descriptor, SECURITY_INFORMATION parts) {
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, parts,
                                                              &text, nullptr)) {
        return L"error";
    }
    std::wstring copy = text;
    LocalFree(text);
    return copy;
}

class AuthorizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An access check needs an impersonation token. The thread has none by default, so it
        // impersonates its own process before the token can be opened.
        ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
        ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token_));
    }
    void TearDown() override {
        CloseHandle(token_);
        RevertToSelf();
    }
    HANDLE token_ = nullptr;
};

// Each row: the rights asked of "read for me, generic write for Everyone", and both answers.
TEST_F(AuthorizationTest, AccessCheckAndHasAccess) {
    // The order of the entries matters: the denial of 0x4 stands before the generic write for
    // Everyone, so that right is refused although the later entry contains it.
    const Sd sd(L"O:SYG:SYD:(A;;0x20288;;;" + Me() + L")(D;;0x4;;;WD)(A;;GW;;;WD)");
    const winapi::Authorization holder(sd.value, token_, kMapping);
    struct Case {
        const char* label;
        DWORD desired;
        bool check;
        bool has;
    };
    // GENERIC_WRITE maps to 0x203FE, which includes the denied 0x4, so the whole request fails.
    // WRITE_DAC is 0x40000, which no entry grants. MAXIMUM_ALLOWED separates the two methods:
    // something is granted, but the granted mask is not the requested one.
    const Case cases[] = {
        {"one right", 0x8, true, true},
        {"generic read mapped", GENERIC_READ, true, true},
        {"denied right", 0x4, false, false},
        {"generic write holds the denied right", GENERIC_WRITE, false, false},
        {"maximum: granted, but not only what was asked", MAXIMUM_ALLOWED, true, false},
        {"control of the rights", WRITE_DAC, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(holder.AccessCheck(token_, c.desired), c.check) << c.label;
        EXPECT_EQ(holder.HasAccess(token_, c.desired), c.has) << c.label;
    }
}

TEST_F(AuthorizationTest, GetAndSetByParts) {
    const Sd sd(L"O:SYG:SYD:(A;;GA;;;BA)");
    winapi::Authorization holder(sd.value, token_, kMapping);
    PSECURITY_DESCRIPTOR dacl = holder.GetSecurity(DACL_SECURITY_INFORMATION);
    // The owner is asked for in the text but is absent, since GetSecurity was given only the DACL
    // flag. Generic all has become 0xf03fe through the mapping.
    EXPECT_EQ(Text(dacl, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION),
              L"D:(A;;0xf03fe;;;BA)");
    // The descriptor from GetSecurity belongs to the caller.
    LocalFree(dacl);
    const Sd change(L"D:(A;;GR;;;WD)");
    holder.SetSecurity(DACL_SECURITY_INFORMATION, change.value);
    // Only the DACL is replaced: the owner is still SY, and generic read was mapped to 0x20288.
    EXPECT_EQ(Text(holder.Descriptor(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION),
              L"O:SYD:(A;;0x20288;;;WD)");
}

// Failures carry the system's code and the holder's source.
TEST_F(AuthorizationTest, FailuresRaiseWin32Exceptions) {
    const Sd sd(L"O:SYG:SYD:(A;;GA;;;BA)");
    winapi::Authorization holder(sd.value, token_, kMapping);
    // A process token is a primary token, which the access check does not accept.
    HANDLE primary = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &primary));
    try {
        (void)holder.AccessCheck(primary, 0x8);
        ADD_FAILURE() << "a primary token was taken";
    } catch (const error::win32exception& e) {
        EXPECT_EQ(e.code(), ERROR_NO_IMPERSONATION_TOKEN);
        EXPECT_STREQ(e.file(), "tool/system/authorization");
    }
    CloseHandle(primary);
    // This SID is not the user's own, so the token may not make it the owner.
    const Sd owner(L"O:S-1-22-1-999999D:");
    try {
        holder.SetSecurity(OWNER_SECURITY_INFORMATION, owner.value);
        ADD_FAILURE() << "a foreign owner was taken";
    } catch (const error::win32exception& e) {
        EXPECT_EQ(e.code(), ERROR_INVALID_OWNER);
    }
    // The refused change has left the old owner in place.
    EXPECT_EQ(Text(holder.Descriptor(), OWNER_SECURITY_INFORMATION), L"O:SY");
}

}  // namespace
