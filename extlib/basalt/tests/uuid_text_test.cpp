// GUID text through the RPC run time.
#include "basalt/util/uuid_text.h"

#include "rpc/uuid.h"
#include "testing/fault_injection.h"

#include <gtest/gtest.h>

namespace {

// Catches braces, upper case or a wrong grouping in the text.
TEST(UuidToWString, LowerCaseGroupsWithoutBraces) {
    EXPECT_EQ(UuidToWString(GUID_NULL), L"00000000-0000-0000-0000-000000000000");
    const GUID guid = {
        0x0123ABCD, 0x45EF, 0x6789, {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89}};
    EXPECT_EQ(UuidToWString(guid), L"0123abcd-45ef-6789-abcd-ef0123456789");
}

// Catches a failed conversion that throws or returns stale text.
TEST(UuidToWString, FailureGivesEmptyText) {
    platform::testing::FailUuidToString(true);
    std::wstring text = L"x";
    EXPECT_NO_THROW(text = UuidToWString(GUID_NULL));
    platform::testing::FailUuidToString(false);
    EXPECT_EQ(text, L"");
}

}  // namespace
