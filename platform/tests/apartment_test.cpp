// COM apartment bookkeeping per thread: counting, the other model refused, leaving with the last
// CoUninitialize.
#include "com/apartment.h"

#include "com/objbase.h"

#include <gtest/gtest.h>

#include <thread>

using platform::Apartment;
using platform::CurrentApartment;

// Each success counts and needs its CoUninitialize; the other model neither joins nor counts.
TEST(Apartment, InitialisationCountsPerThread) {
    std::thread([] {
        EXPECT_EQ(CurrentApartment(), Apartment::kNone);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
        EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);
        EXPECT_EQ(CurrentApartment(), Apartment::kMultithreaded);
        std::thread([] {
            EXPECT_EQ(CurrentApartment(), Apartment::kNone) << "per thread";
            EXPECT_EQ(CoInitialize(nullptr), S_OK);
            EXPECT_EQ(CurrentApartment(), Apartment::kSingleThreaded);
            CoUninitialize();
        }).join();
        CoUninitialize();
        EXPECT_EQ(CurrentApartment(), Apartment::kMultithreaded) << "one initialisation left";
        CoUninitialize();
        EXPECT_EQ(CurrentApartment(), Apartment::kNone);
        CoUninitialize();  // one too many: nothing happens
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK) << "a fresh start";
        CoUninitialize();
    }).join();
}

// Arguments the function does not take are refused without joining.
TEST(Apartment, BadArguments) {
    std::thread([] {
        int reserved = 0;
        EXPECT_EQ(CoInitializeEx(&reserved, COINIT_MULTITHREADED), E_INVALIDARG);
        EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
        EXPECT_EQ(CurrentApartment(), Apartment::kNone);
    }).join();
}
