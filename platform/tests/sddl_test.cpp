// Security descriptors as text both ways, and the accessors of their binary parts.
#include "kernel/sddl.h"

#include "kernel/file.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/mutex.h"
#include "kernel/security_descriptor.h"
#include "kernel/sid.h"
#include "kernel/token.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The descriptor of the text written back as text; "<error N>" when a step fails.
std::wstring RoundTrip(const wchar_t* text,
                       SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION |
                                                    GROUP_SECURITY_INFORMATION |
                                                    DACL_SECURITY_INFORMATION |
                                                    SACL_SECURITY_INFORMATION) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    ULONG size = 0;
    // On failure there is no descriptor to free, and the error code is fetched before other calls
    // can change it.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &sd, &size)) {
        return L"<error " + std::to_wstring(GetLastError()) + L">";
    }
    // These checks do not end the function on failure, so the descriptor and the text are still
    // freed below.
    EXPECT_TRUE(IsValidSecurityDescriptor(sd));
    EXPECT_EQ(GetSecurityDescriptorLength(sd), size);
    LPWSTR back = nullptr;
    ULONG length = 0;
    // This stays as the result when the text was read but could not be written, which sets that
    // failure apart from a reading error with its number.
    std::wstring result = L"<no text>";
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, parts, &back,
                                                             &length)) {
        result = back;
        // The reported length includes the terminating null: "O:SYG:BA" has 8 characters and gives
        // 9.
        EXPECT_EQ(length, result.size() + 1);
        LocalFree(back);
    }
    LocalFree(sd);
    return result;
}

// The second text is the form the writer prefers, which can differ from the one read.
struct Case {
    const wchar_t* text;
    const wchar_t* written;
};

TEST(Sddl, TextsReadAndWrittenBack) {
    // The writer shortens a SID it has an alias for, so S-1-5-18 becomes SY, while S-1-22-1-1000
    // stays in numbers. A mask may be read in decimal, but 984062 comes back as 0xf03fe, and 0x10
    // as its letters RP.
    const Case cases[] = {
        {L"", L""},
        {L"O:SYG:BA", L"O:SYG:BA"},
        {L"O:S-1-5-18G:S-1-5-32-544", L"O:SYG:BA"},
        {L"O:S-1-22-1-1000", L"O:S-1-22-1-1000"},
        {L"D:", L"D:"},
        {L"D:NO_ACCESS_CONTROL", L"D:NO_ACCESS_CONTROL"},
        {L"D:PAI(A;;0xf03fe;;;BA)(A;;0x20288;;;AU)", L"D:PAI(A;;0xf03fe;;;BA)(A;;0x20288;;;AU)"},
        {L"D:(A;;984062;;;SY)", L"D:(A;;0xf03fe;;;SY)"},
        {L"D:(D;OICI;GA;;;WD)(A;CIID;GRGX;;;BU)", L"D:(D;OICI;GA;;;WD)(A;CIID;GRGX;;;BU)"},
        {L"D:(A;;FA;;;BA)(A;;KR;;;IU)", L"D:(A;;FA;;;BA)(A;;KR;;;IU)"},
        {L"D:(A;;RCWD;;;S-1-5-32-544)", L"D:(A;;RCWD;;;BA)"},
        {L"D:(A;;0x0;;;AN)", L"D:(A;;0x0;;;AN)"},
        {L"S:(AU;SAFA;0x10;;;WD)", L"S:(AU;SAFA;RP;;;WD)"},
        {L"O:BAG:SYD:P(A;;GA;;;SY)S:AI(AU;FA;GA;;;WD)",
         L"O:BAG:SYD:P(A;;GA;;;SY)S:AI(AU;FA;GA;;;WD)"},
        // Blanks between tokens are skipped; the order of the parts is the writer's.
        {L" D: ( A ; ; GA ; ; ; SY ) O:BA ", L"O:BAD:(A;;GA;;;SY)"},
        // An authority above 32 bits is written in hexadecimal.
        {L"O:S-1-0x1234567890AB-5", L"O:S-1-0x1234567890AB-5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundTrip(c.text), c.written) << c.text;
        // What is written reads back as itself.
        EXPECT_EQ(RoundTrip(c.written), c.written) << c.written;
    }
}

TEST(Sddl, BadTextsGiveClearErrors) {
    // The code tells which level failed: a bad account gives ERROR_INVALID_SID, and a bad type,
    // flag or mask in an entry gives ERROR_INVALID_ACL. The long SID has 16 sub-authorities, one
    // more than a SID can hold, and 0x100000000 needs 33 bits. An entry cut off before its bracket
    // is reported as a bad SID.
    const struct {
        const wchar_t* text;
        DWORD error;
    } cases[] = {
        {L"X:BA", ERROR_INVALID_PARAMETER},
        {L"O:BAO:SY", ERROR_INVALID_PARAMETER},  // a part twice
        {L"O", ERROR_INVALID_PARAMETER},
        {L"O:", ERROR_INVALID_SID},
        {L"O:ZZ", ERROR_INVALID_SID},
        {L"O:S-1-5-", ERROR_INVALID_SID},
        {L"O:S-2-5-18", ERROR_INVALID_SID},
        {L"O:S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", ERROR_INVALID_SID},
        {L"D:(A;;GA;;;ZZ)", ERROR_INVALID_SID},
        {L"D:(A;;GA;;;SY", ERROR_INVALID_SID},
        {L"D:(Q;;GA;;;SY)", ERROR_INVALID_ACL},
        {L"D:(AU;;GA;;;SY)", ERROR_INVALID_ACL},  // audit entries belong to the SACL
        {L"S:(A;;GA;;;SY)", ERROR_INVALID_ACL},
        {L"D:(A;XX;GA;;;SY)", ERROR_INVALID_ACL},
        {L"D:(A;;GAX;;;SY)", ERROR_INVALID_ACL},
        {L"D:(A;;0x100000000;;;SY)", ERROR_INVALID_ACL},
        {L"D:(A;;0xfg;;;SY)", ERROR_INVALID_ACL},
        {L"D:(OA;;GA;bf967aba-0de6-11d0-a285-00aa003049e2;;SY)", ERROR_INVALID_ACL},
        {L"D:(A;;GA;;;SY;x)", ERROR_INVALID_ACL},
        {L"D:(A;;GA)", ERROR_INVALID_PARAMETER},
        {L"D:NO_ACCESS_CONTROL(A;;GA;;;SY)", ERROR_INVALID_ACL},
        {L"D:(A;;GA;;;SY)junk", ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        // Starts with a non-null marker to show that failure sets the output to null, so a caller
        // may free it regardless.
        PSECURITY_DESCRIPTOR sd = reinterpret_cast<PSECURITY_DESCRIPTOR>(1);
        // Clears the code left by the previous row, which could otherwise match the expected one
        // by accident.
        SetLastError(0);
        EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.text, SDDL_REVISION_1,
                                                                          &sd, nullptr))
            << c.text;
        EXPECT_EQ(GetLastError(), c.error) << c.text;
        EXPECT_EQ(sd, nullptr) << c.text;
    }

    PSECURITY_DESCRIPTOR sd = nullptr;
    // The text itself is valid, so the error comes from the revision, which has a code of its own.
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:SY", 2, &sd, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_REVISION);
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(nullptr, SDDL_REVISION_1, &sd,
                                                                      nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Sddl, EightBitTextsAndOnlyThePartsAsked) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
        "O:BAG:SYD:(A;;0x2;;;AU)S:(AU;FA;GA;;;WD)", SDDL_REVISION_1, &sd, nullptr));
    LPSTR text = nullptr;
    ULONG length = 0;
    // The descriptor has all four parts and two are asked for, so the group and the SACL must be
    // missing from the text. The owner is written first whatever the order of the flags, and the
    // mask 0x2 comes out as DC.
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(
        sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION, &text,
        &length));
    EXPECT_STREQ(text, "O:BAD:(A;;DC;;;AU)");
    EXPECT_EQ(length, std::strlen(text) + 1);
    LocalFree(text);
    LocalFree(sd);
}

// The parts of a descriptor read from text, as the rights editor reads them.
TEST(SecurityDescriptor, PartsOfADescriptorFromText) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"O:BAG:SYD:PAI(A;;0xf03fe;;;BA)(D;CI;0x4;;;S-1-22-1-1000)", SDDL_REVISION_1, &sd,
        nullptr));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(sd, &control, &revision));
    EXPECT_EQ(revision, SECURITY_DESCRIPTOR_REVISION);
    // Compares the whole word. P sets the protected bit and AI the auto-inherited bit, the reader
    // returns a self-relative block, and no SACL bit may appear because the text has no S: part.
    EXPECT_EQ(control,
              SE_SELF_RELATIVE | SE_DACL_PRESENT | SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED);

    PSID owner = nullptr;
    // Preset to TRUE so that the expected FALSE must have been written by the call.
    BOOL defaulted = TRUE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(sd, &owner, &defaulted));
    EXPECT_FALSE(defaulted);
    LPWSTR owner_text = nullptr;
    // This function gives the numeric form and not the alias BA. The text is a new block to free,
    // while the owner points into the descriptor and must not be freed.
    ASSERT_TRUE(ConvertSidToStringSidW(owner, &owner_text));
    EXPECT_STREQ(owner_text, L"S-1-5-32-544");
    LocalFree(owner_text);

    BOOL present = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
    EXPECT_TRUE(present);
    ASSERT_NE(dacl, nullptr);
    ACL_SIZE_INFORMATION sizes{};
    ASSERT_TRUE(GetAclInformation(dacl, &sizes, sizeof sizes, AclSizeInformation));
    EXPECT_EQ(sizes.AceCount, 2u);
    // The list is as large as its contents. Both SIDs take 16 bytes and each entry adds 8 for
    // header and mask, so it is 8 + 24 + 24 = 56 bytes with none free.
    EXPECT_EQ(sizes.AclBytesInUse, dacl->AclSize);
    EXPECT_EQ(sizes.AclBytesFree, 0u);

    void* entry = nullptr;
    // Entries are counted from 0, so index 1 is the deny entry and index 2 is already past the
    // end.
    ASSERT_TRUE(GetAce(dacl, 1, &entry));
    const auto* denied = static_cast<ACCESS_DENIED_ACE*>(entry);
    EXPECT_EQ(denied->Header.AceType, ACCESS_DENIED_ACE_TYPE);
    EXPECT_EQ(denied->Header.AceFlags, CONTAINER_INHERIT_ACE);
    EXPECT_EQ(denied->Mask, 0x4u);
    LPWSTR sid_text = nullptr;
    // The SID is stored inside the entry, starting at SidStart, so the address of that field
    // serves as the SID pointer. The cast is needed because the function takes a non-const
    // pointer.
    ASSERT_TRUE(ConvertSidToStringSidW(const_cast<DWORD*>(&denied->SidStart), &sid_text));
    EXPECT_STREQ(sid_text, L"S-1-22-1-1000");
    LocalFree(sid_text);
    EXPECT_FALSE(GetAce(dacl, 2, &entry));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // A part that is missing still gives a successful call, with present false and the marker
    // replaced by null.
    PACL sacl = reinterpret_cast<PACL>(1);
    ASSERT_TRUE(GetSecurityDescriptorSacl(sd, &present, &sacl, &defaulted));
    EXPECT_FALSE(present);
    EXPECT_EQ(sacl, nullptr);
    // The owner, the list and the entry all point into this block, so it is freed after their last
    // use.
    LocalFree(sd);

    // A null DACL is present without a list.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:NO_ACCESS_CONTROL", SDDL_REVISION_1, &sd, nullptr));
    // Callers must look at both outputs: present with a null list lets everyone in, which is not
    // the same as an empty list that grants nothing.
    ASSERT_TRUE(GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
    EXPECT_TRUE(present);
    EXPECT_EQ(dacl, nullptr);
    LocalFree(sd);
}

// An absolute descriptor built from lists of the caller's, made self-relative and written.
TEST(SecurityDescriptor, BuiltFromPartsAndWritten) {
    PSID admins = nullptr;
    PSID everyone = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(L"BA", &admins));
    ASSERT_TRUE(ConvertStringSidToSidW(L"WD", &everyone));

    // DWORD elements give the list the 4-byte alignment it needs, and 64 of them are more than the
    // sizes used below.
    std::vector<DWORD> storage(64);
    auto* acl = reinterpret_cast<PACL>(storage.data());
    // The header takes 8 bytes, the entry for BA 8 + 16 = 24, and the one for WD 8 + 12 = 20.
    // Taking off 4 leaves 16 bytes after the first entry, too few for the second.
    ASSERT_TRUE(InitializeAcl(acl, 8 + 24 + 20 - 4, ACL_REVISION));
    EXPECT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, 0xF03FE, admins));
    // The second entry does not fit in the list's size.
    EXPECT_FALSE(AddAccessDeniedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE, 0x2, everyone));
    EXPECT_EQ(GetLastError(), ERROR_ALLOTTED_SPACE_EXCEEDED);
    // The list still has no room, yet the bad flag is what gets reported, so flags are checked
    // ahead of the space.
    EXPECT_FALSE(AddAccessDeniedAceEx(acl, ACL_REVISION, 0x40, 0x2, everyone));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Initialising again empties the list, so the first entry has to be added once more. This time
    // the 52 bytes fit both entries exactly.
    ASSERT_TRUE(InitializeAcl(acl, 8 + 24 + 20, ACL_REVISION));
    EXPECT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, 0xF03FE, admins));
    EXPECT_TRUE(AddAccessDeniedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE, 0x2, everyone));
    EXPECT_TRUE(IsValidAcl(acl));

    SECURITY_DESCRIPTOR absolute{};
    EXPECT_FALSE(InitializeSecurityDescriptor(&absolute, 2));
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_REVISION);
    ASSERT_TRUE(InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&absolute, admins, FALSE));
    // The descriptor keeps pointers to the list and the owner SID and copies neither, so both must
    // outlive it.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&absolute, TRUE, acl, FALSE));
    EXPECT_TRUE(IsValidSecurityDescriptor(&absolute));

    LPWSTR text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
        &absolute, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text,
        nullptr));
    EXPECT_STREQ(text, L"O:BAD:(A;;0xf03fe;;;BA)(D;OI;DC;;;WD)");
    LocalFree(text);

    DWORD size = 0;
    // The first call passes no buffer and fails on purpose to learn the size needed; the second
    // fills a buffer of that size.
    EXPECT_FALSE(MakeSelfRelativeSD(&absolute, nullptr, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> relative(size);
    ASSERT_TRUE(MakeSelfRelativeSD(&absolute, relative.data(), &size));
    EXPECT_EQ(GetSecurityDescriptorLength(relative.data()), size);
    // A self-relative descriptor's parts are fixed.
    EXPECT_FALSE(SetSecurityDescriptorOwner(relative.data(), everyone, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SECURITY_DESCR);
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
        relative.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
    EXPECT_STREQ(text, L"D:(A;;0xf03fe;;;BA)(D;OI;DC;;;WD)");
    LocalFree(text);

    // A damaged list makes the descriptor invalid.
    acl->AceCount = 3;
    // The count now claims three entries, but the two real ones already fill the 52 bytes, so a
    // third would lie outside the list.
    EXPECT_FALSE(IsValidAcl(acl));
    // Only the list was changed. The descriptor fails as well because it points to that same list
    // and its check goes through to the entries.
    EXPECT_FALSE(IsValidSecurityDescriptor(&absolute));
    EXPECT_FALSE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
        &absolute, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SECURITY_DESCR);
    ACL_SIZE_INFORMATION sizes{};
    EXPECT_FALSE(GetAclInformation(acl, &sizes, sizeof sizes, AclSizeInformation));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ACL);

    // Freed last, because the absolute descriptor still points to the owner SID in the calls
    // above.
    LocalFree(admins);
    LocalFree(everyone);
}

TEST(SecurityDescriptor, GenericRightsMapToSpecificOnes) {
    // The fields are the masks for read, write, execute and all, in that order.
    GENERIC_MAPPING mapping{0x20288, 0x203FE, 0x20000, 0xF03FE};
    // A generic bit is replaced by its mask and other bits stay, so write with 0x1 gives 0x203FE |
    // 0x1 = 0x203FF. Read with write gives 0x203FE, as that mask already contains the bits of
    // 0x20288.
    const struct {
        DWORD in;
        DWORD out;
    } cases[] = {
        {GENERIC_READ, 0x20288},
        {GENERIC_WRITE | 0x1, 0x203FF},
        {GENERIC_EXECUTE, 0x20000},
        {GENERIC_ALL, 0xF03FE},
        {GENERIC_READ | GENERIC_WRITE, 0x203FE},
        {0x40, 0x40},
    };
    for (const auto& c : cases) {
        // The mask is changed in place, so the call works on a copy and the constant row stays as
        // it is for the message.
        DWORD mask = c.in;
        MapGenericMask(&mask, &mapping);
        EXPECT_EQ(mask, c.out) << std::hex << c.in;
    }
}

}  // namespace
