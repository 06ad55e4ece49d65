// HRESULT flow helpers: early return on failure, throwing a failure as _com_error, and turning
// a caught exception back into an HRESULT at a COM boundary.
#pragma once

#include "com/com_error.h"
#include "kernel/winerror.h"

// Returns the HRESULT of expr from the enclosing function when it is a failure.
#define RETURN_IF_FAILED(expr)                         \
    do {                                               \
        const HRESULT platform_hr_ = (expr);           \
        if (FAILED(platform_hr_)) return platform_hr_; \
    } while (false)

// Throws _com_error with the HRESULT of expr when it is a failure.
#define THROW_IF_FAILED(expr)                                     \
    do {                                                          \
        const HRESULT platform_hr_ = (expr);                      \
        if (FAILED(platform_hr_)) _com_issue_error(platform_hr_); \
    } while (false)

// Ends a try block in a noexcept COM method: returns the HRESULT of whatever was thrown.
#define CATCH_RETURN()                                \
    catch (...) {                                     \
        return platform::ResultFromCaughtException(); \
    }

namespace platform {

// The HRESULT of the exception being handled: a _com_error's own failure code (E_FAIL if it
// carries a success code), E_OUTOFMEMORY for std::bad_alloc, E_FAIL for anything else.
// Note: call only inside a catch block.
HRESULT ResultFromCaughtException() noexcept;

}  // namespace platform
