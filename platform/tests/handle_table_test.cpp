// The handle table: registering, looking up and closing the objects handles name.
#include "kernel/handle_table.h"

#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>

#include <memory>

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
