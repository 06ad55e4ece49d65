// The error family: message texts, cause chains, code traces, sharing and freeing of contexts.
#include "basalt/util/error.h"

#include "basalt/serialization/errors.h"
#include "basalt/text/strconv.h"

#include "kernel/codepage.h"
#include "kernel/text_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using basalt::Error;
using basalt::ErrorContext;
using basalt::ErrorContextPtr;
using namespace basalt::Serialization;

constexpr const char* kFile = "F";

// Catches a wrong field order or format in the one-line message.
TEST(Error, MessageTexts) {
    struct Case {
        const char* label;
        ErrorContextPtr context;
        const char* expected;
    } const cases[] = {
        {"no kind, no description", new ErrorContext(0, kFile, 116),
         "Error occured at F(116). Subsystem: 0x0. Code: 0x0."},
        {"hex in lower case without leading zeros",
         new ErrorContext("Kind", 31, 2748, "", kFile, 7),
         "Kind occured at F(7). Subsystem: 0x1f. Code: 0xabc."},
        {"description", new ErrorContext("Error", 0xffff, 0xffffffff, "went wrong", kFile, -1),
         "Error occured at F(-1). Subsystem: 0xffff. Code: 0xffffffff. Description: went wrong."},
        {"null kind reads as Error", new ErrorContext(nullptr, 1, 2, "d", kFile, 3),
         "Error occured at F(3). Subsystem: 0x1. Code: 0x2. Description: d."},
        {"no context", nullptr, "Unspecified error without context."},
    };
    for (const Case& c : cases) {
        const Error error(c.context);
        EXPECT_STREQ(error.what(), c.expected) << c.label;
        EXPECT_EQ(error.FullText(), c.expected) << c.label;
    }
}

// Catches causes left out of FullText or CodeTrace, or walked in the wrong order.
TEST(Error, CauseChainTextsAndTrace) {
    const Error root(new ErrorContext("Root", 3, 17, "", "r", 1));
    const Error middle(new ErrorContext("Middle", 2, 255, "", "m", 2), &root);
    const Error top(new ErrorContext(0, "t", 3), &middle);

    EXPECT_STREQ(top.what(), "Error occured at t(3). Subsystem: 0x0. Code: 0x0.");
    EXPECT_EQ(top.FullText(),
              "Error occured at t(3). Subsystem: 0x0. Code: 0x0.\n"
              "\tMiddle occured at m(2). Subsystem: 0x2. Code: 0xff.\n"
              "\tRoot occured at r(1). Subsystem: 0x3. Code: 0x11.");
    EXPECT_EQ(top.CodeTrace(), "B0X0X2X255X3X17X");
    EXPECT_EQ(root.CodeTrace(), "B3X17X");
    EXPECT_EQ(Error(nullptr).CodeTrace(), "B");
    // A cause without a context of its own leaves the chain where it is.
    const Error no_context(nullptr);
    EXPECT_EQ(Error(new ErrorContext(1, kFile, 1), &no_context).CodeTrace(), "B0X1X");
}

// Catches a copy that loses the shared context or its text, and a chain that is not freed.
TEST(Error, CopiesShareTheContextAndTheLastFreesTheChain) {
    const ErrorContextPtr cause_context = new ErrorContext("Cause", 1, 1, "", kFile, 1);
    const ErrorContextPtr own_context = new ErrorContext(0, kFile, 2);
    {
        const Error cause(cause_context);
        auto* first = new Error(own_context, &cause);
        EXPECT_EQ(cause_context->use_count(), 3);  // ours, cause, own_context's cause
        const std::string text = first->what();
        const Error copy(*first);
        EXPECT_EQ(own_context->use_count(), 3);
        delete first;
        EXPECT_EQ(own_context->use_count(), 2);
        EXPECT_EQ(copy.what(), text);
        EXPECT_EQ(copy.CodeTrace(), "B0X0X1X1X");
    }
    EXPECT_EQ(own_context->use_count(), 1);
    EXPECT_EQ(cause_context->use_count(), 2);  // still the cause of own_context
}

// Catches a cause that is appended to an existing cause instead of replacing it.
TEST(Error, NewCauseReplacesThePreviousOne) {
    const ErrorContextPtr context = new ErrorContext(0, kFile, 1);
    const Error first_cause(new ErrorContext(5, kFile, 2));
    const Error second_cause(new ErrorContext(6, kFile, 3));
    const Error a(context, &first_cause);
    const Error b(context, &second_cause);
    EXPECT_EQ(b.CodeTrace(), "B0X0X0X6X");
    EXPECT_EQ(first_cause.context()->use_count(), 1);
}

// Catches a long chain that overflows the stack when it is freed.
TEST(Error, LongChainIsFreedWithoutRecursion) {
    ErrorContextPtr head = new ErrorContext(0, kFile, 0);
    for (int i = 1; i < 200000; ++i) {
        ErrorContextPtr next = new ErrorContext(0, kFile, i);
        next->set_cause(head);
        head = next;
    }
    head.reset();
}

// Catches RaiseError returning or building a context of another kind.
TEST(Error, RaiseErrorThrowsBasaltError) {
    const Error cause(new ErrorContext(9, kFile, 1));
    try {
        basalt::RaiseError(31, 2748, "bad", "src/x", 42, &cause);
        FAIL() << "RaiseError returned";
    } catch (const std::exception& e) {
        const auto* error = dynamic_cast<const Error*>(&e);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(e.what(),
                     "Error occured at src/x(42). Subsystem: 0x1f. Code: 0xabc. "
                     "Description: bad.");
        EXPECT_STREQ(error->context()->kind(), "Error");
        EXPECT_EQ(error->CodeTrace(), "B31X2748X0X9X");
    }
}

// Catches wrong kind names or descriptions of the serialization errors.
TEST(SerializationErrors, MessageTexts) {
    const Tag mode(7, L"Mode");
    struct Case {
        const char* label;
        Error error;
        const char* expected;
    } const cases[] = {
        {"incompatible version", IncompatibleVersionError(kFile, 116),
         "Error occured at F(116). Subsystem: 0x0. Code: 0x0."},
        {"invalid data", InvalidDataError(kFile, 1193),
         "Error occured at F(1193). Subsystem: 0x0. Code: 0x0."},
        {"container element not found", ContainerElementAccessError(mode, 1, kFile, 950),
         "ContainerElementAccessError occured at F(950). Subsystem: 0x0. Code: 0x0. "
         "Description: container element not found, tag-id=7, tag-name=Mode."},
        {"array element of invalid type", ArrayElementAccessError(3, 2, kFile, 1102),
         "ArrayElementAccessError occured at F(1102). Subsystem: 0x0. Code: 0x0. "
         "Description: array element has invalid type, index=3."},
        {"invalid data kind", ArrayElementAccessError(4294967295u, 3, kFile, 1),
         "ArrayElementAccessError occured at F(1). Subsystem: 0x0. Code: 0x0. "
         "Description: array element contains invalid data, index=4294967295."},
        {"another kind adds no text", ArrayElementAccessError(0, 9, kFile, 1),
         "ArrayElementAccessError occured at F(1). Subsystem: 0x0. Code: 0x0. "
         "Description: array element , index=0."},
        {"Cyrillic name in the ANSI code page",
         ContainerElementAccessError(Tag(0xFF00, L"\u0418\u043c\u044f"), 2, kFile, 2),
         "ContainerElementAccessError occured at F(2). Subsystem: 0x0. Code: 0x0. "
         "Description: container element has invalid type, tag-id=65280, "
         "tag-name=\xc8\xec\xff."},
        {"null name", ContainerElementAccessError(Tag(1, nullptr), 1, kFile, 3),
         "ContainerElementAccessError occured at F(3). Subsystem: 0x0. Code: 0x0. "
         "Description: container element not found, tag-id=1, tag-name=."},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.error.what(), c.expected) << c.label;
}

// Catches extra members lost when the exception machinery copies the error.
TEST(SerializationErrors, CopiesKeepTheirMembers) {
    try {
        throw ContainerElementAccessError(Tag(12, L"Name"), 2, kFile, 1);
    } catch (const InvalidDataError& e) {
        const auto& error = dynamic_cast<const ContainerElementAccessError&>(e);
        const ContainerElementAccessError copy = error;
        EXPECT_EQ(copy.tag_id(), 12u);
        EXPECT_EQ(copy.tag_name(), L"Name");
        EXPECT_EQ(copy.access_kind(), 2);
    }
    try {
        throw ArrayElementAccessError(8, 1, kFile, 1);
    } catch (const basalt::Error& e) {
        const auto copy = dynamic_cast<const ArrayElementAccessError&>(e);
        EXPECT_EQ(copy.index(), 8u);
        EXPECT_EQ(copy.access_kind(), 1);
    }
}

// Catches an element access error that drops its cause (the XML container passes one).
TEST(SerializationErrors, AccessErrorWithCauseHasTwoLines) {
    const Error cause(new ErrorContext("Xml", 4, 5, "", "x", 10));
    const ArrayElementAccessError error(3, 3, kFile, 20, &cause);
    EXPECT_EQ(error.FullText(),
              "ArrayElementAccessError occured at F(20). Subsystem: 0x0. Code: 0x0. "
              "Description: array element contains invalid data, index=3.\n"
              "\tXml occured at x(10). Subsystem: 0x4. Code: 0x5.");
    EXPECT_EQ(error.CodeTrace(), "B0X0X4X5X");
}

// Catches characters the code page lacks being dropped instead of replaced, and a null input
// accepted silently.
TEST(ConvToChar, ConvertsToTheAnsiCodePage) {
    EXPECT_EQ(basalt::text::conv_to_char(L""), "");
    EXPECT_EQ(basalt::text::conv_to_char(L"Mode 1"), "Mode 1");
    EXPECT_EQ(basalt::text::conv_to_char(L"\u0401\u0451"), "\xa8\xb8");
    EXPECT_EQ(basalt::text::conv_to_char(L"a\u4e2db\U0001F600c"), "a?b?c");
    try {
        basalt::text::conv_to_char(nullptr);
        FAIL() << "no error for a null text";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "Error occured at extlib/basalt/include/basalt/serialization/../text/"
                     "strconv(59). Subsystem: 0x0. Code: 0x0. Description: conv_to_char called "
                     "WideCharToMultiByte() and failed..");
    }
}

// Catches a conversion fixed to one code page instead of the process's ANSI setting.
TEST(ConvToChar, FollowsTheProcessCodePage) {
    ASSERT_TRUE(platform::SetAnsiCodePage(1252));
    const std::string western = basalt::text::conv_to_char(L"\u00e9\u0416");
    ASSERT_TRUE(platform::SetAnsiCodePage(1251));
    EXPECT_EQ(western, "\xe9?");
    EXPECT_EQ(basalt::text::conv_to_char(L"\u00e9\u0416"), "?\xc6");
}

}  // namespace
