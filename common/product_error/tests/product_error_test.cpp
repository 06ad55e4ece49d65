// The product error: its text, its detail, its cause, and the classes that catch it.
#include "product_error/product_error.h"

#include "basalt/serialization/errors.h"
#include "product_error/com_error.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace {

using Orvex::BasicError;
using Orvex::ProductError;

// A wrong kind, subsystem, code base or field order in the text.
TEST(ProductError, TextNamesKindFileLineSubsystemAndCode) {
    struct Case {
        const char* label;
        int code;
        const char* file;
        int line;
        const char* expected;
    } const cases[] = {
        {"unknown context type", 1002, "events\\eventcontext", 57,
         "ProductError occured at events\\eventcontext(57). Subsystem: 0x4. Code: 0x3ea."},
        {"no holder for a section", 504, "settings\\appsettingsholder", 73,
         "ProductError occured at settings\\appsettingsholder(73). Subsystem: 0x4. Code: 0x1f8."},
        {"code kept as 16 bits", 0x12345, "f", 1,
         "ProductError occured at f(1). Subsystem: 0x4. Code: 0x2345."},
    };
    for (const Case& c : cases) {
        const ProductError error(c.code, c.file, c.line, nullptr);
        EXPECT_STREQ(c.expected, error.what()) << c.label;
        ASSERT_TRUE(error.context()) << c.label;
        EXPECT_STREQ("ProductError", error.context()->kind()) << c.label;
        EXPECT_EQ(4, error.context()->subsystem()) << c.label;
        EXPECT_EQ(static_cast<std::uint16_t>(c.code), error.context()->code()) << c.label;
        EXPECT_EQ("", error.context()->description()) << c.label;
        EXPECT_EQ(c.line, error.context()->line()) << c.label;
        EXPECT_FALSE(error.context()->cause()) << c.label;
    }
}

// A cause dropped by the constructor or by the copy made while the error is thrown.
TEST(ProductError, CopyKeepsTheSharedDetailAndTheCause) {
    const basalt::Serialization::IncompatibleVersionError cause("reader", 12);
    const ProductError original(101, "settings\\tasksettingsholder", 55, &cause);
    try {
        throw original;
    } catch (const basalt::Error& caught) {
        EXPECT_EQ(original.context(), caught.context());
        ASSERT_TRUE(caught.context()->cause());
        EXPECT_EQ(cause.context(), caught.context()->cause());
        EXPECT_EQ(std::string(original.what()) + "\n\t" + cause.what(), caught.FullText());
        EXPECT_EQ("B4X101X0X0X", caught.CodeTrace());
    }
}

// A ProductError that slips past a handler for the product's or the standard errors.
TEST(ProductError, IsCaughtAsBasicErrorAndAsStdException) {
    bool as_basic = false;
    try {
        throw ProductError(503, "settings\\PolicyApplier", 38);
    } catch (const BasicError& error) {
        as_basic = std::string(error.what()).find("PolicyApplier(38)") != std::string::npos;
    }
    EXPECT_TRUE(as_basic);

    bool as_std = false;
    try {
        throw ProductError(504, "settings\\appsettingsholder", 33);
    } catch (const std::exception& error) {
        as_std = std::string(error.what()).rfind("ProductError occured", 0) == 0;
    }
    EXPECT_TRUE(as_std);
}

// Catches a message lost by the constructor that takes one, and a COM error's code or text
// left out of its detail.
TEST(ProductError, MessageAndComErrorCause) {
    const Orvex::ComError com(_com_error(E_INVALIDARG, L"bad \u0416"), "f", 7);
    ASSERT_TRUE(com.context());
    EXPECT_STREQ("ComError", com.context()->kind());
    EXPECT_EQ(3, com.context()->subsystem());
    EXPECT_EQ(static_cast<std::uint32_t>(E_INVALIDARG), com.context()->code());
    EXPECT_EQ("bad \xC6", com.context()->description());
    EXPECT_EQ(7, com.context()->line());

    const ProductError error(20, "Unknown XML namespace", "common\\settings_export\\export", 9,
                             &com);
    EXPECT_EQ(20u, error.context()->code());
    EXPECT_EQ("Unknown XML namespace", error.context()->description());
    ASSERT_TRUE(error.context()->cause());
    EXPECT_STREQ("ComError", error.context()->cause()->kind());
    EXPECT_EQ("", Orvex::ComError(_com_error(E_FAIL), "f", 1).context()->description());
}

}  // namespace
