// HRESULT macros and the handle table.
#include "kernel/winerror.h"

#include <gtest/gtest.h>

#include <memory>

#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/handle_table.h"

// A wrong shift or mask in the HRESULT helpers changes every code built from Win32 errors.
TEST(HResult, BuildsAndSplitsWin32Codes) {
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), E_ACCESSDENIED);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER), E_INVALIDARG);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SUCCESS), S_OK);
    EXPECT_EQ(HRESULT_FROM_WIN32(static_cast<ULONG>(E_FAIL)), E_FAIL) << "already an HRESULT";
    EXPECT_EQ(HRESULT_CODE(E_OUTOFMEMORY), ERROR_OUTOFMEMORY);
    EXPECT_EQ(HRESULT_FACILITY(E_OUTOFMEMORY), FACILITY_WIN32);
    EXPECT_EQ(HRESULT_FACILITY(DISP_E_TYPEMISMATCH), FACILITY_DISPATCH);
    EXPECT_EQ(HRESULT_SEVERITY(E_FAIL), SEVERITY_ERROR);
    EXPECT_EQ(MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x200), static_cast<HRESULT>(0x80040200));
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_UNEXPECTED));
}

namespace {
struct Probe : platform::KernelObject {
    explicit Probe(bool* destroyed) : destroyed(destroyed) {}
    ~Probe() override { *destroyed = true; }
    bool* destroyed;
};
}  // namespace

// A closed handle must not keep naming its object, and closing it twice must fail cleanly.
TEST(Handle, CloseReleasesObjectOnceAndRejectsStaleHandles) {
    bool destroyed = false;
    const HANDLE handle = platform::RegisterHandle(std::make_shared<Probe>(&destroyed));
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_NE(platform::LookupHandleAs<Probe>(handle), nullptr);

    EXPECT_EQ(CloseHandle(handle), TRUE);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(platform::LookupHandle(handle), nullptr);

    SetLastError(0);
    EXPECT_EQ(CloseHandle(handle), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CloseHandle(nullptr), FALSE);
    EXPECT_EQ(CloseHandle(INVALID_HANDLE_VALUE), FALSE);
}
