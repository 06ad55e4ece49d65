// The handle owner: closes what it holds, only null counts as no handle.
#include "basalt/util/scoped_handle.h"

#include "kernel/handle_table.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

HANDLE NewHandle() { return platform::RegisterHandle(std::make_shared<platform::KernelObject>()); }

// Catches a handle left open when the owner goes out of scope.
TEST(ScopedHandle, ClosesTheHandle) {
    const HANDLE handle = NewHandle();
    {
        const ScopedHandle owner(handle);
        EXPECT_EQ(owner.get(), handle);
        EXPECT_TRUE(platform::LookupHandle(handle));
    }
    EXPECT_FALSE(platform::LookupHandle(handle));
}

// Catches a close attempted on null.
TEST(ScopedHandle, NullClosesNothing) {
    SetLastError(ERROR_SUCCESS);
    { const ScopedHandle owner(nullptr); }
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

// Catches a moved-from owner that still closes, and an assignment that leaks the old handle.
TEST(ScopedHandle, MoveTransfersOwnership) {
    const HANDLE first = NewHandle();
    const HANDLE second = NewHandle();
    ScopedHandle a(first);
    {
        ScopedHandle b(std::move(a));
        EXPECT_EQ(a.get(), nullptr);
        EXPECT_TRUE(platform::LookupHandle(first));
        ScopedHandle c(second);
        c = std::move(b);
        EXPECT_FALSE(platform::LookupHandle(second));
        EXPECT_TRUE(platform::LookupHandle(first));
    }
    EXPECT_FALSE(platform::LookupHandle(first));
}

}  // namespace
