// The move-only owners: unique_any and unique_handle, the COM owners, com_ptr and scope_exit.
#include "com/owners.h"

#include "com_test_support.h"

#include "kernel/handle_table.h"
#include "kernel/owners.h"
#include "testing/fault_injection.h"
#include "testing/variant_builders.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

std::vector<int> g_closed;
void CloseNumber(int value) noexcept { g_closed.push_back(value); }
using unique_number = platform::unique_any<int, &CloseNumber, -1>;

}  // namespace

// put() must free the old value before the out parameter is filled, or it leaks.
TEST(UniqueAny, PutResetReleaseAndMove) {
    g_closed.clear();
    {
        unique_number number(5);
        EXPECT_TRUE(number);
        *number.put() = 6;
        EXPECT_EQ(g_closed, std::vector<int>{5});
        number.reset(0);  // 0 is a value here; -1 means nothing
        EXPECT_EQ(g_closed, (std::vector<int>{5, 6}));
        EXPECT_EQ(number.release(), 0);
        EXPECT_FALSE(number);
        number.reset(7);
        unique_number moved = std::move(number);
        EXPECT_FALSE(number);
        EXPECT_EQ(moved.get(), 7);
        unique_number other(8);
        other = std::move(moved);
        EXPECT_EQ(g_closed, (std::vector<int>{5, 6, 8}));
    }
    EXPECT_EQ(g_closed, (std::vector<int>{5, 6, 8, 7})) << "nothing freed twice or for -1";
}

// The handle owner closes its kernel handle exactly once.
TEST(UniqueAny, HandleIsClosedOnce) {
    struct Object : platform::KernelObject {};
    HANDLE raw = platform::RegisterHandle(std::make_shared<Object>());
    {
        platform::unique_handle handle(raw);
        EXPECT_NE(platform::LookupHandle(raw), nullptr);
        platform::unique_handle moved = std::move(handle);
        EXPECT_EQ(handle.get(), nullptr);
    }
    EXPECT_EQ(platform::LookupHandle(raw), nullptr);
    EXPECT_EQ(CloseHandle(raw), FALSE) << "already closed by the owner";
}

// A BSTR owner filled through put() frees the previous text.
TEST(ComOwners, BstrAndSafeArray) {
    platform::unique_safearray array(SafeArrayCreateVector(VT_BSTR, 0, 1));
    ASSERT_TRUE(array);
    LONG index = 0;
    platform::unique_bstr text(SysAllocString(L"first"));
    ASSERT_EQ(SafeArrayPutElement(array.get(), &index, text.get()), S_OK);
    ASSERT_EQ(SafeArrayGetElement(array.get(), &index, text.put()), S_OK);  // "first" freed
    EXPECT_STREQ(text.get(), L"first");
    EXPECT_EQ(SysStringLen(text.get()), 5u);
}

// The variant owner clears on reset and hands out an empty variant from put().
TEST(ComOwners, VariantOwner) {
    platform::unique_variant value = platform::testing::Text(L"owned");
    platform::unique_variant moved = std::move(value);
    EXPECT_EQ(value->vt, VT_EMPTY);
    EXPECT_EQ(platform::testing::Describe(*moved.get()), L"BSTR 'owned'");
    VARIANT* out = moved.put();
    EXPECT_EQ(out->vt, VT_EMPTY);
    ASSERT_EQ(VariantCopy(out, platform::testing::Text(L"again").get()), S_OK);
    VARIANT released = moved.release();
    EXPECT_EQ(moved->vt, VT_EMPTY);
    platform::unique_variant adopted(std::move(released));
    EXPECT_EQ(released.vt, VT_EMPTY);
    EXPECT_EQ(platform::testing::Describe(*adopted.get()), L"BSTR 'again'");

    // A value that cannot be cleared is dropped, so put() still gives an empty variant.
    SAFEARRAY* locked = SafeArrayCreateVector(VT_I4, 0, 1);
    ASSERT_EQ(SafeArrayLock(locked), S_OK);
    platform::unique_variant holder = platform::testing::Make(VT_ARRAY | VT_I4);
    holder->parray = locked;
    EXPECT_EQ(holder.put()->vt, VT_EMPTY);
    ASSERT_EQ(SafeArrayUnlock(locked), S_OK);
    EXPECT_EQ(SafeArrayDestroy(locked), S_OK);
}

// Data access held by the owner is undone when it goes, also after a move.
TEST(ComOwners, SafeArrayAccessUnlocksOnScopeExit) {
    platform::unique_safearray array(SafeArrayCreateVector(VT_I4, 0, 3));
    {
        platform::unique_safearray_access access;
        ASSERT_EQ(access.access(array.get()), S_OK);
        EXPECT_EQ(array.get()->cLocks, 1u);
        access.data<LONG>()[2] = 9;
        platform::unique_safearray_access moved = std::move(access);
        EXPECT_FALSE(access);
        EXPECT_EQ(moved.data<LONG>()[2], 9);
        EXPECT_EQ(array.get()->cLocks, 1u);
    }
    EXPECT_EQ(array.get()->cLocks, 0u);

    platform::unique_safearray_access failed;
    platform::testing::FailNextSafeArrayLock();
    EXPECT_EQ(failed.access(array.get()), E_UNEXPECTED);
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.data(), nullptr);
    EXPECT_EQ(failed.access(nullptr), E_INVALIDARG);
}

// com_ptr copies take references, moves and attach do not, and every one is released.
TEST(ComPtr, ReferencesFollowOwnership) {
    int alive = 0;
    auto* cube = new test::Cube(&alive);
    {
        platform::com_ptr<ISolid> first(cube);  // takes its own reference
        EXPECT_EQ(cube->References(), 2u);
        platform::com_ptr<ISolid> copy = first;
        EXPECT_EQ(cube->References(), 3u);
        platform::com_ptr<ISolid> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(cube->References(), 3u);
        platform::com_ptr<IShape> base = moved;
        EXPECT_EQ(base->Sides(), 4);
        EXPECT_EQ(cube->References(), 4u);
        base = nullptr;
        EXPECT_EQ(cube->References(), 3u);
        const platform::com_ptr<ISolid>& same = first;
        first = same;  // self-assignment keeps the reference
        EXPECT_EQ(cube->References(), 3u);
        ISolid* raw = moved.detach();
        platform::com_ptr<ISolid> adopted;
        adopted.attach(raw);
        EXPECT_EQ(cube->References(), 3u);
    }
    EXPECT_EQ(cube->References(), 1u);

    platform::com_ptr<IColor> color;
    ASSERT_EQ(cube->QueryInterface(platform::uuid_of<IColor>(), color.put_void()), S_OK);
    EXPECT_EQ(color->Hue(), 120);
    // put() on a full pointer releases the old reference first.
    ASSERT_EQ(cube->QueryInterface(platform::uuid_of<IColor>(), color.put_void()), S_OK);
    EXPECT_EQ(cube->References(), 2u);
    color.reset();
    cube->Release();
    EXPECT_EQ(alive, 0);
}

// query<J>() throws the QueryInterface failure; try_query<J>() gives an empty pointer.
TEST(ComPtr, QueryAndTryQuery) {
    int alive = 0;
    platform::com_ptr<IShape> shape = platform::MakeRefCounted<test::Cube>(&alive);
    platform::com_ptr<IColor> color = shape.query<IColor>();
    EXPECT_EQ(color->Hue(), 120);
    EXPECT_TRUE(shape.try_query<ISolid>());
    try {
        static_cast<void>(shape.query<IDispatchLike>());
        FAIL() << "no throw";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_NOINTERFACE);
    }
    EXPECT_FALSE(shape.try_query<IDispatchLike>());
    platform::com_ptr<IShape> empty;
    EXPECT_FALSE(empty.try_query<IColor>());
    try {
        static_cast<void>(empty.query<IColor>());
        FAIL() << "no throw";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_POINTER);
    }
    shape.reset();
    color.reset();
    EXPECT_EQ(alive, 0);
}

TEST(ScopeExit, RunsUnlessReleased) {
    int runs = 0;
    {
        platform::scope_exit guard([&]() noexcept { ++runs; });
    }
    EXPECT_EQ(runs, 1);
    {
        platform::scope_exit guard([&]() noexcept { ++runs; });
        guard.release();
    }
    EXPECT_EQ(runs, 1);
}
