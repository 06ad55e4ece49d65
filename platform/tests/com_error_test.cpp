// _com_error: code, interface code, description, message text and where it was made.
#include "com/com_error.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <type_traits>

// Each HRESULT must give the system's text, or the generic forms for unknown codes.
TEST(ComError, MessageTextAndInterfaceCode) {
    // A wcode of 0 means the code has no IDispatch number.
    struct Case {
        HRESULT hr;
        WORD wcode;
        const wchar_t* message;
    };
    // The number is the distance from 0x80040200: 0x80041234 gives 0x1034, which the message
    // prints in decimal as 4148. The range ends at 0x8004FFFF, giving 0xFDFF. 0x80040200 itself
    // gives 0, so it takes the unknown form, as 0x80040005 below the range does.
    const Case cases[] = {
        {E_FAIL, 0, L"Unspecified error"},
        {E_OUTOFMEMORY, 0,
         L"Not enough memory resources are available to complete this operation."},
        {E_INVALIDARG, 0, L"The parameter is incorrect."},
        {DISP_E_TYPEMISMATCH, 0, L"Type mismatch."},
        {DISP_E_OVERFLOW, 0, L"Out of present range."},
        {static_cast<HRESULT>(0x80040200), 0, L"Unknown error 0x80040200"},
        {static_cast<HRESULT>(0x80040201), 1, L"IDispatch error #1"},
        {static_cast<HRESULT>(0x80041234), 0x1034, L"IDispatch error #4148"},
        {static_cast<HRESULT>(0x8004FFFF), 0xFDFF, L"IDispatch error #65023"},
        {static_cast<HRESULT>(0x80040005), 0, L"Unknown error 0x80040005"},
        {static_cast<HRESULT>(0x80070002), 0, L"Unknown error 0x80070002"},
        {static_cast<HRESULT>(0x00000005), 0, L"Unknown error 0x5"},
    };
    for (const Case& c : cases) {
        const _com_error error(c.hr);
        EXPECT_EQ(error.Error(), c.hr);
        EXPECT_EQ(error.WCode(), c.wcode) << std::hex << c.hr;
        EXPECT_STREQ(error.ErrorMessage(), c.message) << std::hex << c.hr;
        // An error made from a bare code has no description, even when the system has a text for
        // that code.
        EXPECT_TRUE(error.Description().empty());
    }
    EXPECT_EQ(_com_error::WCodeToHRESULT(1), static_cast<HRESULT>(0x80040201));
    EXPECT_EQ(_com_error::WCodeToHRESULT(0xFDFF), static_cast<HRESULT>(0x8004FFFF));
    // 0xFE00 added to 0x80040200 would be 0x80050000, past the range, so the result stays at the
    // last code. Only numbers up to 0xFDFF can come back unchanged.
    EXPECT_EQ(_com_error::WCodeToHRESULT(0xFE00), static_cast<HRESULT>(0x8004FFFF));
    EXPECT_EQ(_com_error::HRESULTToWCode(_com_error::WCodeToHRESULT(77)), 77);
}

// The error records the caller's file and line, and its description, through copies.
TEST(ComError, IssueRecordsCallerAndCopiesKeepEverything) {
    int line = 0;
    try {
        // This must stay directly above the call, since the expected line is counted from here.
        line = __LINE__ + 1;
        _com_issue_error(DISP_E_BADINDEX);
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), DISP_E_BADINDEX);
        EXPECT_EQ(error.Line(), static_cast<std::uint_least32_t>(line));
        EXPECT_NE(std::string(error.File()).find("com_error_test.cpp"), std::string::npos);
        EXPECT_STREQ(error.ErrorMessage(), L"Invalid index.");
    }

    // The description is the caller's own text and does not replace the message, which still comes
    // from the code.
    const _com_error original(E_ACCESSDENIED, L"Нет доступа");
    const _com_error copy = original;
    EXPECT_EQ(copy.Error(), E_ACCESSDENIED);
    EXPECT_EQ(copy.Description(), L"Нет доступа");
    EXPECT_STREQ(copy.ErrorMessage(), L"Access is denied.");
    EXPECT_EQ(copy.Line(), original.Line());
}

// A handler for std::exception must not take a COM error meant for its own handler.
TEST(ComError, IsNotAStandardException) {
    static_assert(!std::is_base_of_v<std::exception, _com_error>);
    // S_OK differs from both handlers' values, so a call that returned without throwing would fail
    // the test too.
    HRESULT caught = S_OK;
    try {
        _com_issue_error(E_NOTIMPL);
    } catch (const std::exception&) {
        // Handlers are tried in order, so a _com_error derived from std::exception would end here
        // and not in its own handler below.
        caught = E_UNEXPECTED;
    } catch (const _com_error& error) {
        caught = error.Error();
    }
    EXPECT_EQ(caught, E_NOTIMPL);
}
