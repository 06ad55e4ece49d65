// Text of the ANSI code page to wide text.
#include "basalt/text/strconv.h"

#include "basalt/util/error.h"

#include "kernel/codepage.h"
#include "kernel/text_conversion.h"

#include <gtest/gtest.h>

namespace {

// Sets the ANSI code page for one test and restores the default.
class AnsiCodePage {
public:
    explicit AnsiCodePage(UINT code_page) : previous_(GetACP()) {
        EXPECT_TRUE(platform::SetAnsiCodePage(code_page));
    }
    ~AnsiCodePage() { EXPECT_TRUE(platform::SetAnsiCodePage(previous_)); }
    AnsiCodePage(const AnsiCodePage&) = delete;
    AnsiCodePage& operator=(const AnsiCodePage&) = delete;

private:
    UINT previous_;
};

}  // namespace

// Narrow paths and pipe names are read in the process's ANSI code page, whichever it is; a
// conversion that ignored the setting would garble every non-ASCII name.
TEST(ConvToWchar, ReadsTheAnsiCodePage) {
    EXPECT_EQ(basalt::text::conv_to_wchar(""), L"");
    EXPECT_EQ(basalt::text::conv_to_wchar("C:\\Logs\\a.log"), L"C:\\Logs\\a.log");
    EXPECT_EQ(basalt::text::conv_to_wchar("\xD2\xE5\xF1\xF2"), L"\x0422\x0435\x0441\x0442");
    const AnsiCodePage latin(1252);
    EXPECT_EQ(basalt::text::conv_to_wchar("\xE9"), L"\x00E9");
}

// A null text is reported with the library's error, its text and its source line.
TEST(ConvToWchar, NullRaisesTheLibraryError) {
    try {
        basalt::text::conv_to_wchar(nullptr);
        FAIL() << "no error for a null text";
    } catch (const basalt::Error& e) {
        EXPECT_STREQ(e.what(),
                     "Error occured at extlib/basalt/include/basalt/serialization/../text/"
                     "strconv(79). Subsystem: 0x0. Code: 0x0. Description: conv_to_char called "
                     "MultiByteToWideChar() and failed..");
    }
}
