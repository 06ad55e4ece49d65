// GUID text read into a GUID, failures raised with the RPC status.
#include "basalt/util/uuid_wrapper.h"

#include "basalt/util/error.h"

#include "rpc/uuid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr GUID kGuid = {
    0x0123ABCD, 0x45EF, 0x6789, {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89}};

// Catches braces or upper case refused.
TEST(UuidFromStringW, ReadsPlainAndBracedText) {
    const struct {
        const char* label;
        std::wstring text;
    } cases[] = {
        {"lower case", L"0123abcd-45ef-6789-abcd-ef0123456789"},
        {"upper case", L"0123ABCD-45EF-6789-ABCD-EF0123456789"},
        {"braces", L"{0123abcd-45ef-6789-abcd-ef0123456789}"},
    };
    for (const auto& c : cases) {
        GUID read = GUID_NULL;
        basalt::util::UuidFromStringW(c.text, read);
        EXPECT_EQ(read, kGuid) << c.label;
    }
}

// Catches a text that is no GUID read as the nil GUID, or a partly written target.
TEST(UuidFromStringW, RaisesForTextThatIsNoGuidAndKeepsTarget) {
    const struct {
        const char* label;
        std::wstring text;
    } cases[] = {
        {"empty", L""},
        {"braces alone", L"{}"},
        {"short", L"0123abcd-45ef-6789-abcd-ef012345678"},
        {"not hexadecimal", L"0123abcd-45ef-6789-abcd-ef012345678g"},
        {"NUL inside", std::wstring(L"0123abcd-45ef-6789-abcd-ef0123456789\0x", 38)},
        {"one brace", L"{0123abcd-45ef-6789-abcd-ef0123456789"},
    };
    for (const auto& c : cases) {
        GUID read = kGuid;
        try {
            basalt::util::UuidFromStringW(c.text, read);
            ADD_FAILURE() << c.label << ": no error";
        } catch (const basalt::Error& e) {
            ASSERT_TRUE(e.context()) << c.label;
            EXPECT_EQ(e.context()->code(), static_cast<std::uint32_t>(RPC_S_INVALID_STRING_UUID))
                << c.label;
            EXPECT_STREQ(e.context()->file(), "extlib/basalt/include/basalt/util/uuid_wrapper");
            EXPECT_EQ(e.context()->line(), 86);
        }
        EXPECT_EQ(read, kGuid) << c.label;
    }
}

// Catches a null text read as the nil GUID, as the run time itself does.
TEST(UuidFromStringW, NullTextRaises) {
    GUID read = kGuid;
    EXPECT_THROW(basalt::util::UuidFromStringW(static_cast<const wchar_t*>(nullptr), read),
                 basalt::Error);
    EXPECT_EQ(read, kGuid);
}

}  // namespace
