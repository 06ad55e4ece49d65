// RETURN_IF_FAILED, THROW_IF_FAILED and CATCH_RETURN.
#include "com/result.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

int g_evaluations = 0;
int g_reached = 0;

HRESULT Counted(HRESULT hr) {
    ++g_evaluations;
    return hr;
}

HRESULT ReturnsEarly(HRESULT first) {
    RETURN_IF_FAILED(Counted(first));
    ++g_reached;
    return S_FALSE;
}

template <class Throw>
HRESULT Boundary(Throw thrower) noexcept {
    try {
        thrower();
        return S_OK;
    }
    CATCH_RETURN()
}

}  // namespace

// A failure must return at once with its own code; success codes must carry on.
TEST(Result, ReturnIfFailedStopsOnFailureOnly) {
    struct Case {
        HRESULT first;
        HRESULT result;
        int reached;
    };
    for (const Case c : {Case{E_ACCESSDENIED, E_ACCESSDENIED, 0}, Case{S_OK, S_FALSE, 1},
                         Case{S_FALSE, S_FALSE, 1}}) {
        g_evaluations = 0;
        g_reached = 0;
        EXPECT_EQ(ReturnsEarly(c.first), c.result);
        EXPECT_EQ(g_reached, c.reached);
        EXPECT_EQ(g_evaluations, 1) << "expression evaluated once";
    }
}

TEST(Result, ThrowIfFailedThrowsTheFailure) {
    EXPECT_NO_THROW(THROW_IF_FAILED(S_FALSE));
    try {
        THROW_IF_FAILED(DISP_E_OVERFLOW);
        FAIL() << "no throw";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), DISP_E_OVERFLOW);
        EXPECT_GT(error.Line(), 0u);
    }
}

// Whatever model code throws must come out of a COM boundary as the right failure, never as
// success.
TEST(Result, CatchReturnMapsExceptions) {
    EXPECT_EQ(Boundary([] {}), S_OK);
    EXPECT_EQ(Boundary([] { _com_issue_error(DISP_E_TYPEMISMATCH); }), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Boundary([] { throw std::bad_alloc(); }), E_OUTOFMEMORY);
    EXPECT_EQ(Boundary([] { throw std::runtime_error("model"); }), E_FAIL);
    EXPECT_EQ(Boundary([] { throw 42; }), E_FAIL);
    EXPECT_EQ(Boundary([] { throw _com_error(S_FALSE); }), E_FAIL) << "success code thrown";
}
