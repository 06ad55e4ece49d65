// The Win32 error exception: its message and members.
#include "tool/system/win32exception.h"

#include "kernel/winerror.h"

#include <gtest/gtest.h>

#include <string>

// The message is parsed by people reading traces; its words (spelling included) are fixed.
TEST(Win32Exception, MessageAndMembers) {
    const error::win32exception error(5, "f", 7);
    EXPECT_STREQ(error.what(), "winapi error occured at source f(7): error code 5");
    EXPECT_EQ(error.code(), 5u);
    EXPECT_EQ(error.line(), 7);
    EXPECT_STREQ(error.file(), "f");

    const error::win32exception copy(error);
    EXPECT_STREQ(copy.what(), error.what());
    EXPECT_EQ(copy.file(), error.file()) << "the static text is shared, not copied";

    const error::win32exception big(0xFFFFFFFF, "tool/system/winapi", 343);
    EXPECT_STREQ(big.what(),
                 "winapi error occured at source tool/system/winapi(343): error code 4294967295")
        << "unsigned";
    EXPECT_THROW(error::ThrowWin32Error(2, "x", 1), error::win32exception);
    EXPECT_THROW(error::ThrowWin32Error(2, "x", 1), std::runtime_error);
}
