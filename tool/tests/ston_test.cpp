// Reading numbers from text, strictly and leniently.
#include "tool/system/ston.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

// Strict and lenient reading differ only in what may follow the number; both must refuse
// text without a number and numbers out of int's range.
TEST(Ston, StrictAndLenient) {
    // When both modes accept a text they must return the same number, so lenient serves as the
    // expected value for strict too. The 0 in refused rows is a filler that is not compared.
    struct Case {
        const char* text;
        bool lenient_ok;
        int lenient;
        bool strict_ok;
    };
    // Leading spaces pass in both modes, but the trailing one in "42 " fails strict reading.
    // "1,000" gives 1 leniently because the comma ends the number. 2147483648 and -2147483649 lie
    // one step outside int's range.
    const Case cases[] = {
        {"42", true, 42, true},          {"42abc", true, 42, false},
        {"  -17", true, -17, true},      {"+5", true, 5, true},
        {"42 ", true, 42, false},        {"abc", false, 0, false},
        {"", false, 0, false},           {" ", false, 0, false},
        {"-", false, 0, false},          {"2147483647", true, 2147483647, true},
        {"2147483648", false, 0, false}, {"-2147483649", false, 0, false},
        {"100abc", true, 100, false},    {"1,000", true, 1, false},
    };
    for (const Case& c : cases) {
        const std::string narrow = c.text;
        // Widening char by char keeps the text intact only because every row is ASCII.
        const std::wstring wide(narrow.begin(), narrow.end());
        for (const bool strict : {false, true}) {
            const bool ok = strict ? c.strict_ok : c.lenient_ok;
            SCOPED_TRACE(std::string("'") + c.text + "' strict=" + (strict ? "1" : "0"));
            if (ok) {
                EXPECT_EQ(winapi::ston(narrow, strict), c.lenient);
                EXPECT_EQ(winapi::ston(wide, strict), c.lenient);
                continue;
            }
            // Each form gets its own try, so a throw from the narrow call cannot skip the wide
            // one.
            for (int form = 0; form < 2; ++form) {
                try {
                    form == 0 ? winapi::ston(narrow, strict) : winapi::ston(wide, strict);
                    ADD_FAILURE() << "no error, form " << form;
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "ston(): conversion failed");
                }
            }
        }
    }
}
