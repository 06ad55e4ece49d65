// Failures named as a person reads them: the system's text and the code.
#include "error_text.h"

#include "ole/stream.h"

#include "kernel/winerror.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(ErrorText, SystemTextThenCode) {
    struct Case {
        HRESULT hr;
        const char* text;
    };
    // HRESULT_FROM_WIN32 puts a Win32 code under facility 7 with the failure bit set, so
    // ERROR_FILE_NOT_FOUND, which is 2, becomes 0x80070002. The last value has no system text to
    // go with it, so the bare code is expected, without parentheses.
    const Case cases[] = {
        {STG_E_DOCFILECORRUPT, "The docfile has been corrupted. (0x80030109)"},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
         "The system cannot find the file specified. (0x80070002)"},
        {HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT),
         "The file or directory is corrupted and unreadable. (0x80070570)"},
        {E_INVALIDARG, "The parameter is incorrect. (0x80070057)"},
        {static_cast<HRESULT>(0x8004ABCD), "0x8004ABCD"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorText(c.hr), c.text);
}

}  // namespace
}  // namespace host
