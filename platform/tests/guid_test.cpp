// GUID text forms and the RPC UUID functions.
#include "com/guid.h"

#include "com/objbase.h"
#include "rpc/uuid.h"
#include "testing/fault_injection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {
// {6B29FC40-CA47-1067-B31D-00DD010662DA}
constexpr GUID kSample = {
    0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};

// Goes through UuidToStringW and checks the ownership rule on the way: the caller frees the string
// with RpcStringFreeW, which must also null the pointer.
std::wstring ToText(const UUID& uuid) {
    RPC_WSTR text = nullptr;
    EXPECT_EQ(UuidToStringW(&uuid, &text), RPC_S_OK);
    // The text is copied before the free below. A null pointer must not reach the wstring
    // constructor, so a failed conversion gives an empty string.
    std::wstring result = text != nullptr ? text : L"";
    EXPECT_EQ(RpcStringFreeW(&text), RPC_S_OK);
    EXPECT_EQ(text, nullptr);
    return result;
}
}  // namespace

// Byte order of Data4 and the case of each form are fixed by the peers that read them.
TEST(Guid, TextFormsKeepFieldOrderAndCase) {
    EXPECT_EQ(ToText(kSample), L"6b29fc40-ca47-1067-b31d-00dd010662da");
    EXPECT_EQ(ToText(GUID_NULL), L"00000000-0000-0000-0000-000000000000");

    // The braced form is 32 digits, 4 hyphens and 2 braces, 38 characters, so 39 with the
    // terminator. The return value counts the terminator too, and a buffer of 38 gives 0.
    wchar_t braced[39];
    EXPECT_EQ(StringFromGUID2(kSample, braced, 39), 39);
    EXPECT_STREQ(braced, L"{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    EXPECT_EQ(StringFromGUID2(kSample, braced, 38), 0) << "buffer one too short";

    // Reading ignores case: both inputs below mix upper and lower case and must give the same id.
    CLSID parsed{};
    EXPECT_EQ(CLSIDFromString(L"{6b29fc40-CA47-1067-b31d-00dd010662DA}", &parsed), S_OK);
    EXPECT_EQ(parsed, kSample);
    UUID from_text{};
    // UuidFromStringW takes a pointer to writable text, so the input is held in a wstring and not
    // passed as a literal.
    std::wstring text = L"6B29FC40-ca47-1067-B31D-00dd010662da";
    EXPECT_EQ(UuidFromStringW(text.data(), &from_text), RPC_S_OK);
    EXPECT_EQ(from_text, kSample);
}

// Each target starts as kSample, so a reader that stores some fields before it finds the bad
// character is caught.
TEST(Guid, MalformedTextIsRejectedAndTargetKept) {
    // Among these are text one digit short, one digit long, a plus for a hyphen and a letter past
    // f. The last has braces around 34 characters, 36 in all, so a length check alone would let it
    // through.
    const wchar_t* const bad_unbraced[] = {
        L"",
        L"6b29fc40-ca47-1067-b31d-00dd010662d",
        L"6b29fc40-ca47-1067-b31d-00dd010662da0",
        L"6b29fc40+ca47-1067-b31d-00dd010662da",
        L"6b29fc40-ca47-1067-b31d-00dd010662dg",
        L"{6b29fc40-ca47-1067-b31d-00dd010662}",
    };
    for (const wchar_t* input : bad_unbraced) {
        UUID target = kSample;
        std::wstring text = input;
        EXPECT_EQ(UuidFromStringW(text.data(), &target), RPC_S_INVALID_STRING_UUID) << input;
        EXPECT_EQ(target, kSample) << input;
    }
    // No braces, no closing brace, round brackets, and a space in place of a digit. The last two
    // have the right length of 38.
    const wchar_t* const bad_braced[] = {
        L"6b29fc40-ca47-1067-b31d-00dd010662da",
        L"{6b29fc40-ca47-1067-b31d-00dd010662da",
        L"(6b29fc40-ca47-1067-b31d-00dd010662da)",
        L"{6b29fc40-ca47-1067-b31d-00dd01 662da}",
    };
    for (const wchar_t* input : bad_braced) {
        CLSID target = kSample;
        EXPECT_EQ(CLSIDFromString(input, &target), CO_E_CLASSSTRING) << input;
        EXPECT_EQ(target, kSample) << input;
    }
    // A missing target is an error whatever the text is, even null text, which is accepted once
    // there is a target.
    EXPECT_EQ(CLSIDFromString(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(CLSIDFromString(L"{6b29fc40-ca47-1067-b31d-00dd010662da}", nullptr), E_INVALIDARG);
    EXPECT_EQ(IIDFromString(L"{6b29fc40-ca47-1067-b31d-00dd010662da}", nullptr), E_INVALIDARG);
    // Starts as a real id, so the nil result must have been written by the call.
    UUID nil = kSample;
    EXPECT_EQ(UuidFromStringW(nullptr, &nil), RPC_S_OK);
    EXPECT_EQ(nil, GUID_NULL);
}

// Null text is the nil id for both readers, as for UuidFromString.
TEST(Guid, NullTextReadsAsGuidNull) {
    CLSID clsid = kSample;
    EXPECT_EQ(CLSIDFromString(nullptr, &clsid), S_OK);
    EXPECT_EQ(clsid, GUID_NULL);
    IID iid = kSample;
    EXPECT_EQ(IIDFromString(nullptr, &iid), S_OK);
    EXPECT_EQ(iid, GUID_NULL);
}

// Random UUIDs must carry the version and variant bits and never repeat.
TEST(Uuid, CreateGivesDistinctVersion4Values) {
    std::set<std::wstring> seen;
    for (int i = 0; i < 1000; ++i) {
        UUID uuid;
        ASSERT_EQ(UuidCreate(&uuid), RPC_S_OK);
        // The top four bits of Data3 hold the version, 4 for random ids, and the top two bits of
        // Data4[0] hold the variant, binary 10.
        EXPECT_EQ(uuid.Data3 >> 12, 4);
        EXPECT_EQ(uuid.Data4[0] & 0xC0, 0x80);
        seen.insert(ToText(uuid));
    }
    // The set drops duplicates, so one repeated id in the thousand would leave 999 or fewer.
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Uuid, CompareOrdersFieldByFieldAndTreatsNullAsNil) {
    // Starts as a value other than RPC_S_OK, so the first check proves that the call writes the
    // status.
    RPC_STATUS status = -1;
    UUID a = kSample;
    UUID b = kSample;
    EXPECT_EQ(UuidCompare(&a, &b, &status), 0);
    EXPECT_EQ(status, RPC_S_OK);
    b.Data1 = 0x00000001;  // Data1 compares as unsigned: 0x6B29FC40 > 1
    EXPECT_EQ(UuidCompare(&a, &b, &status), 1);
    b = kSample;
    // Only the last byte differs, 0xDA against 0xDB, so the comparison has to reach the end of
    // Data4 to give -1.
    b.Data4[7] = 0xDB;
    EXPECT_EQ(UuidCompare(&a, &b, &status), -1);
    // Read as signed, 0xF0000000 would be negative and sort below 0x6B29FC40.
    UUID high = {0xF0000000, 0, 0, {}};
    EXPECT_EQ(UuidCompare(&high, &a, &status), 1) << "unsigned Data1";

    UUID nil;
    ASSERT_EQ(UuidCreateNil(&nil), RPC_S_OK);
    EXPECT_EQ(UuidCompare(&nil, nullptr, &status), 0);
    EXPECT_EQ(UuidIsNil(&nil, &status), TRUE);
    // A null pointer counts as the nil id here as well as in UuidCompare.
    EXPECT_EQ(UuidIsNil(nullptr, &status), TRUE);
    EXPECT_EQ(UuidIsNil(&a, &status), FALSE);
}

TEST(Uuid, ToStringFailureHookReportsOutOfMemory) {
    // The hook is on for the one conversion below and off again before the test ends. The out
    // pointer must stay null on failure, since there is no string to free.
    platform::testing::FailUuidToString(true);
    RPC_WSTR text = nullptr;
    EXPECT_EQ(UuidToStringW(&kSample, &text), RPC_S_OUT_OF_MEMORY);
    EXPECT_EQ(text, nullptr);
    platform::testing::FailUuidToString(false);
}

// Catches a CoCreateGuid that repeats itself or writes through a null pointer.
TEST(Guid, CoCreateGuidGivesFreshIds) {
    GUID first{};
    GUID second{};
    ASSERT_EQ(CoCreateGuid(&first), S_OK);
    ASSERT_EQ(CoCreateGuid(&second), S_OK);
    // Both ids start as zeros, so a call that returns S_OK without writing fails here as well as
    // against GUID_NULL.
    EXPECT_NE(std::memcmp(&first, &second, sizeof first), 0);
    EXPECT_NE(std::memcmp(&first, &GUID_NULL, sizeof first), 0);
    EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}
