// Level names and values.
#include "logging/priority.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using logging::priority;

// Names come from the hundred a value falls in; anything outside 0..699 is "notset".
TEST(Priority, LevelName) {
    struct Case {
        int value;
        const char* name;
    };
    // Values from -99 to -1 share "fatal" with 0 to 99, as with division by 100 that truncates
    // toward zero: -99 / 100 is 0, while -100 / 100 is -1 and gives "notset". The lowest int is
    // written as a subtraction because 2147483648 does not fit in an int.
    const Case cases[] = {
        {0, "fatal"},
        {99, "fatal"},
        {-50, "fatal"},
        {-99, "fatal"},
        {100, "critical"},
        {200, "error"},
        {250, "error"},
        {300, "warning"},
        {400, "info"},
        {500, "debug"},
        {600, "notset"},
        {699, "notset"},
        {700, "notset"},
        {799, "notset"},
        {1000, "notset"},
        {-100, "notset"},
        {-2147483647 - 1, "notset"},
        {2147483647, "notset"},
    };
    for (const Case& c : cases) EXPECT_STREQ(priority::level_name(c.value), c.name) << c.value;
}

// Names match without regard to letter case, whole names only; the error names the text.
TEST(Priority, LevelValue) {
    struct Case {
        const char* text;
        priority::level_type value;
    };
    const Case cases[] = {{"fatal", 0},  {"CRITICAL", 100}, {"Error", 200}, {"WARNING", 300},
                          {"info", 400}, {"dEbUg", 500},    {"notset", 600}};
    // Each row goes through both the C string and the std::string overload, which must agree.
    for (const Case& c : cases) {
        EXPECT_EQ(priority::level_value(c.text), c.value) << c.text;
        EXPECT_EQ(priority::level_value(std::string(c.text)), c.value) << c.text;
    }
    EXPECT_EQ(priority::info, 400);

    // Prefixes, longer words and surrounding spaces must all fail, so input is neither trimmed nor
    // completed.
    const char* const bad[] = {"warn", "", " info", "info ", "crit", "informational"};
    for (const char* text : bad) {
        try {
            priority::level_value(text);
            // Reached only when nothing was thrown; the failure is non-fatal, so the remaining
            // texts still run.
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("unexpected priority name: '") + text + "'");
        }
    }
    // The explicit length 6 keeps the NUL and the x; without it the string would stop at "info"
    // and be accepted as 400.
    EXPECT_THROW(priority::level_value(std::string("info\0x", 6)), std::invalid_argument)
        << "an embedded NUL is no match";
    try {
        // Null must raise the same error as an empty text.
        priority::level_value(static_cast<const char*>(nullptr));
        ADD_FAILURE() << "accepted null";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "unexpected priority name: ''");
    }
}
