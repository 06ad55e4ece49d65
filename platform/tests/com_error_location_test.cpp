// _com_error keeps where it was made, under every compiler the project builds with.
#include "com/com_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Catches the location of the helper itself, or none, recorded in place of the caller's.
TEST(ComError, RecordsTheCallersFileAndLine) {
    const int made_at = __LINE__ + 1;
    const _com_error made(E_FAIL);
    EXPECT_EQ(made.Line(), static_cast<std::uint_least32_t>(made_at));
    EXPECT_NE(std::string(made.File()).find("com_error_location_test.cpp"), std::string::npos)
        << made.File();
    int issued_at = 0;
    try {
        issued_at = __LINE__ + 1;
        _com_issue_error(E_OUTOFMEMORY);
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_OUTOFMEMORY);
        EXPECT_EQ(e.Line(), static_cast<std::uint_least32_t>(issued_at));
        EXPECT_NE(std::string(e.File()).find("com_error_location_test.cpp"), std::string::npos);
    }
}

}  // namespace
