// IUnknown, interface ids, and the reference-counting helper RefCounted.
#include "com_test_support.h"

#include "com/ref_counted.h"
#include "com/unknwn.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// The IID of IUnknown is fixed by every peer that asks for it.
TEST(Unknown, IidHasItsDocumentedValue) {
    wchar_t text[39];
    ASSERT_EQ(StringFromGUID2(IID_IUnknown, text, 39), 39);
    EXPECT_STREQ(text, L"{00000000-0000-0000-C000-000000000046}");
    ASSERT_EQ(StringFromGUID2(IID_IDispatch, text, 39), 39);
    EXPECT_STREQ(text, L"{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(platform::uuid_of<IUnknown>(), IID_IUnknown);
    EXPECT_FALSE(platform::uuid_of<IShape>() == platform::uuid_of<ISolid>());
}

// QueryInterface answers every listed interface and its bases with the right pointer, gives
// one identity for IUnknown, and refuses the rest with a null result.
TEST(Unknown, QueryInterfaceFollowsInterfacesAndBases) {
    int alive = 0;
    auto* cube = new test::Cube(&alive);
    struct Case {
        const char* label;
        IID iid;
        void* expected;
    };
    const Case cases[] = {
        {"solid", platform::uuid_of<ISolid>(), static_cast<ISolid*>(cube)},
        {"shape (base)", platform::uuid_of<IShape>(), static_cast<IShape*>(cube)},
        {"color", platform::uuid_of<IColor>(), static_cast<IColor*>(cube)},
        {"unknown", IID_IUnknown, static_cast<IUnknown*>(static_cast<ISolid*>(cube))},
    };
    for (const Case& c : cases) {
        void* object = nullptr;
        ASSERT_EQ(cube->QueryInterface(c.iid, &object), S_OK) << c.label;
        EXPECT_EQ(object, c.expected) << c.label;
        EXPECT_EQ(cube->References(), 2u) << c.label;
        static_cast<IUnknown*>(static_cast<ISolid*>(cube))->Release();
    }
    // The identity is the same whichever interface is asked.
    void* through_color = nullptr;
    ASSERT_EQ(static_cast<IColor*>(cube)->QueryInterface(IID_IUnknown, &through_color), S_OK);
    EXPECT_EQ(through_color, cases[3].expected);
    static_cast<IUnknown*>(through_color)->Release();
    EXPECT_NE(static_cast<void*>(static_cast<IColor*>(cube)),
              static_cast<void*>(static_cast<ISolid*>(cube)));
    EXPECT_EQ(static_cast<IColor*>(cube)->Hue(), 120);

    void* refused = reinterpret_cast<void*>(0x10);
    EXPECT_EQ(cube->QueryInterface(IID_IDispatch, &refused), E_NOINTERFACE);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(cube->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(cube->References(), 1u);

    EXPECT_EQ(cube->Release(), 0u);
    EXPECT_EQ(alive, 0);
}

// References taken and dropped on many threads at once must leave exactly one destruction.
TEST(Unknown, CountIsAtomicAcrossThreads) {
    int alive = 0;
    auto* cube = new test::Cube(&alive);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        cube->AddRef();
        threads.emplace_back([cube] {
            for (int i = 0; i < 20000; ++i) {
                cube->AddRef();
                cube->Release();
            }
            cube->Release();
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(cube->References(), 1u);
    cube->Release();
    EXPECT_EQ(alive, 0);
}

// MakeRefCounted hands out the only reference: dropping the pointer destroys the object.
TEST(Unknown, MakeRefCountedOwnsTheFirstReference) {
    int alive = 0;
    {
        platform::com_ptr<test::Cube> cube = platform::MakeRefCounted<test::Cube>(&alive);
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(cube->References(), 1u);
        platform::com_ptr<ISolid> solid = cube;
        EXPECT_EQ(solid->Faces(), 6);
        EXPECT_EQ(cube->References(), 2u);
    }
    EXPECT_EQ(alive, 0);
}
