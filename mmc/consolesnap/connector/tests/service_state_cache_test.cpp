// The service-state cache: sections, slots and their kinds, the keyed values and the object
// references the slots hold.
#include "connector/service_state_cache.h"

#include "connector_test_support.h"

#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/variant.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using Orvex::CacheDataState;
using Orvex::CServiceStateCache;

using connector_test::Long;

// The tests store no negative numbers, so -1 clearly marks a value that is not a VT_I4.
LONG Read(const platform::unique_variant& v) { return v.get()->vt == VT_I4 ? v.get()->lVal : -1; }

// An object that reports its own destruction, which lets a test see when the last reference is
// released.
class Tracked final : public platform::RefCounted<IUnknown> {
public:
    explicit Tracked(bool* gone) : gone_(gone) {}
    ~Tracked() override { *gone_ = true; }

private:
    // Not owned: the flag has to outlive the object, because the destructor writes to it.
    bool* gone_;
};

TEST(CServiceStateCache, SectionsAppearEmptyAndKeepTheirValues) {
    CServiceStateCache cache;
    HRESULT hr = E_FAIL;
    platform::unique_variant settings;
    // A section nobody has written reads as NotLoaded with S_OK and an empty value, and the E_FAIL
    // put in hr above is overwritten.
    EXPECT_EQ(cache.GetAppSettings(7, &hr, settings.put()), Orvex::NotLoaded);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(settings.get()->vt, VT_EMPTY);

    const VARIANT value = Long(41);
    cache.SetAppSettings(7, Orvex::Loaded, S_OK, &value);
    // A null value keeps what is stored; state and HRESULT change.
    cache.SetAppSettings(7, Orvex::SaveFailed, E_ACCESSDENIED, nullptr);
    // Statistics have a value and an HRESULT of their own. The settings read next must still give
    // E_ACCESSDENIED and 41, not E_NOTIMPL and 5.
    cache.SetAppStatistics(7, Long(5), E_NOTIMPL);
    EXPECT_EQ(cache.GetAppSettings(7, &hr, settings.put()), Orvex::SaveFailed);
    EXPECT_EQ(hr, E_ACCESSDENIED);
    EXPECT_EQ(Read(settings), 41);
    platform::unique_variant statistics;
    cache.GetAppStatistics(7, statistics.put(), &hr);
    EXPECT_EQ(Read(statistics), 5);
    EXPECT_EQ(hr, E_NOTIMPL);
    // Another section is untouched.
    EXPECT_EQ(cache.GetAppSettings(8, &hr, settings.put()), Orvex::NotLoaded);
    EXPECT_EQ(settings.get()->vt, VT_EMPTY);
}

TEST(CServiceStateCache, SlotKindsSelectTheirSlot) {
    CServiceStateCache cache;
    cache.SetStorageSlot(1, 2, 10, Long(1));  // quarantine
    cache.SetStorageSlot(0, 3, 20, Long(2));  // backup
    // Storage kind 1 has its own slot and the other kinds used here share one, where the last
    // write wins. Reading kind 0 therefore gives operation 4, result 30 and value 3 from this
    // call, not the 3, 20 and 2 written for kind 0 itself. Kind 2 reads the same although it was
    // never written.
    cache.SetStorageSlot(5, 4, 30, Long(3));  // also the backup
    cache.SetReportSlot(0, 1, 40, Long(4));   // report A
    cache.SetReportSlot(2, 2, 50, Long(5));   // report A too
    cache.SetReportSlot(1, 3, 60, Long(6));   // report B
    cache.SetReportSlot(3, 9, 99, Long(99));  // ignored

    struct Case {
        bool report;
        int kind;
        int operation;
        int result;
        LONG value;
    } const cases[] = {{false, 1, 2, 10, 1}, {false, 0, 4, 30, 3}, {false, 2, 4, 30, 3},
                       {true, 0, 2, 50, 5},  {true, 2, 2, 50, 5},  {true, 1, 3, 60, 6}};
    for (const Case& c : cases) {
        int operation = -1;
        int result = -1;
        platform::unique_variant value;
        if (c.report) {
            cache.GetReportSlot(c.kind, &operation, &result, value.put(), nullptr);
        } else {
            cache.GetStorageSlot(c.kind, &operation, &result, value.put(), nullptr);
        }
        EXPECT_EQ(operation, c.operation) << c.report << " " << c.kind;
        EXPECT_EQ(result, c.result) << c.report << " " << c.kind;
        EXPECT_EQ(Read(value), c.value) << c.report << " " << c.kind;
    }
    int operation = -1;
    // A report kind without a slot leaves the outputs as they were, so the -1 survives and the 9
    // written for kind 3 is nowhere to be seen.
    cache.GetReportSlot(3, &operation, nullptr, nullptr, nullptr);
    EXPECT_EQ(operation, -1);
}

// A value moved into a slot is the slot's: the caller's variant is left empty, the slot reads
// it back, taking it empties the slot, and a kind without a slot drops it.
TEST(CServiceStateCache, ValueMovedIntoReportSlot) {
    CServiceStateCache cache;
    // Kinds 2 and 1 reach the two different report slots; kind 3 has none.
    for (const int kind : {2, 1, 3}) {
        platform::unique_variant text;
        text.get()->vt = VT_BSTR;
        // The string belongs to the variant until the move. If the variant were not emptied, both
        // it and the slot would free the same BSTR.
        text.get()->bstrVal = SysAllocString(L"rows");
        cache.MoveToReportSlot(kind, 3, 7, text.get());
        EXPECT_EQ(text.get()->vt, VT_EMPTY) << kind;
        int operation = -1;
        int result = -1;
        platform::unique_variant read;
        cache.GetReportSlot(kind, &operation, &result, read.put(), nullptr);
        // Nothing was stored for this kind, so there is nothing to take and the remaining checks
        // do not apply.
        if (kind == 3) {
            EXPECT_EQ(operation, -1);
            EXPECT_EQ(read.get()->vt, VT_EMPTY);
            continue;
        }
        EXPECT_EQ(operation, 3) << kind;
        EXPECT_EQ(result, 7) << kind;
        ASSERT_EQ(read.get()->vt, VT_BSTR) << kind;
        EXPECT_EQ(std::wstring(read.get()->bstrVal), L"rows") << kind;
        // Taken, the value leaves the slot; the result stays.
        platform::unique_variant taken;
        result = -1;
        // Reading above returned a copy and left the value in place; taking hands the value over.
        cache.TakeReportSlot(kind, &result, taken.put());
        EXPECT_EQ(result, 7) << kind;
        ASSERT_EQ(taken.get()->vt, VT_BSTR) << kind;
        EXPECT_EQ(std::wstring(taken.get()->bstrVal), L"rows") << kind;
        // Drops the copy read earlier, so that its text cannot be what the next check sees.
        read.reset();
        cache.GetReportSlot(kind, nullptr, &result, read.put(), nullptr);
        EXPECT_EQ(read.get()->vt, VT_EMPTY) << kind;
        EXPECT_EQ(result, 7) << kind;
    }
}

// The object comes back with its own reference: replacing it in the slot leaves the reader's
// object alive.
TEST(CServiceStateCache, SlotObjectIsReturnedWithItsOwnReference) {
    CServiceStateCache cache;
    bool gone = false;
    {
        platform::com_ptr<IUnknown> object;
        // attach takes over the reference the new object starts with. When the block ends that one
        // is released, and only the two slots keep the object alive.
        object.attach(new Tracked(&gone));
        cache.SetStorageObject(1, object.get());
        cache.SetReportObject(1, object.get());
    }
    platform::com_ptr<IUnknown> read;
    cache.GetStorageSlot(1, nullptr, nullptr, nullptr, read.put());
    ASSERT_TRUE(read);
    // With both slots cleared, the reader holds the last reference. The object must survive this
    // and go only at read.reset().
    cache.SetStorageObject(1, nullptr);
    cache.SetReportObject(1, nullptr);
    EXPECT_FALSE(gone);
    read.reset();
    EXPECT_TRUE(gone);

    platform::com_ptr<IUnknown> none;
    // A slot that holds no object gives back a null pointer.
    cache.GetReportSlot(0, nullptr, nullptr, nullptr, none.put());
    EXPECT_FALSE(none);
}

TEST(CServiceStateCache, KeyedValuesAndTheirKeys) {
    CServiceStateCache cache;
    struct Case {
        int taskType;
        // The key each task type is stored under: 513 goes to 3, 8193 to 2, and the remaining
        // types here share 1.
        int key;
    } const cases[] = {{513, 3}, {8193, 2}, {4097, 1}, {0, 1}, {1, 1}};
    for (const Case& c : cases) {
        // The task type doubles as value and HRESULT. The three types that share key 1 overwrite
        // each other, and the distinct numbers show that each read sees its own write.
        cache.SetTypedData(c.taskType, Long(c.taskType), c.taskType);
        platform::unique_variant value;
        HRESULT hr = 0;
        ASSERT_TRUE(cache.GetBlobValue(c.key, value.put(), &hr)) << c.taskType;
        EXPECT_EQ(Read(value), c.taskType);
        EXPECT_EQ(hr, c.taskType);
    }

    cache.SetTransferData(Long(70), Long(40), E_ABORT);
    platform::unique_variant first;
    platform::unique_variant second;
    HRESULT hr = S_OK;
    HRESULT pendingHr = S_OK;
    cache.GetTransferData(first.put(), second.put(), &hr);
    // The transfer's HRESULT is also stored for the pending task settings, so a single
    // SetTransferData call changes what both getters report.
    cache.GetPendingTaskSettings(nullptr, &pendingHr);
    EXPECT_EQ(Read(first), 70);
    EXPECT_EQ(Read(second), 40);
    EXPECT_EQ(hr, E_ABORT);
    EXPECT_EQ(pendingHr, E_ABORT);

    // Writing a key again replaces value and HRESULT.
    cache.SetParamsA(Long(1), E_FAIL);
    cache.SetParamsA(Long(2), S_OK);
    platform::unique_variant params;
    cache.GetParamsA(params.put(), &hr);
    EXPECT_EQ(Read(params), 2);
    EXPECT_EQ(hr, S_OK);

    // Keyed data is a vector of its own.
    EXPECT_FALSE(cache.GetKeyedData(6, nullptr, nullptr));
    cache.SetKeyedData(6, Long(66), S_FALSE);
    // Key 6 exists only among the keyed data. The same number looked up as a blob key must find
    // nothing.
    EXPECT_FALSE(cache.GetBlobValue(6, nullptr, nullptr));
    platform::unique_variant keyed;
    ASSERT_TRUE(cache.GetKeyedData(6, keyed.put(), &hr));
    EXPECT_EQ(Read(keyed), 66);
    EXPECT_EQ(hr, S_FALSE);
}

TEST(CServiceStateCache, ProductComponents) {
    CServiceStateCache cache;
    // Before any product info is set, no component is reported, not even number 0.
    EXPECT_FALSE(cache.ProductHasComponent(0));
    Orvex::product_info info;
    info.Components = {3, 9};
    cache.SetProductInfo(info);
    EXPECT_TRUE(cache.ProductHasComponent(9));
    EXPECT_FALSE(cache.ProductHasComponent(4));
}

// A reader and a writer of one section and one slot at the same time.
TEST(CServiceStateCache, ReadersAndWritersOnTwoThreads) {
    CServiceStateCache cache;
    // The lambda uses the cache by reference, so the thread has to be joined before the cache goes
    // out of scope.
    std::thread writer([&] {
        for (LONG i = 0; i < 500; ++i) {
            const VARIANT v = Long(i);
            cache.SetAppSettings(1, Orvex::Loaded, S_OK, &v);
            cache.SetStorageSlot(1, 3, static_cast<int>(i), v);
        }
    });
    for (int i = 0; i < 500; ++i) {
        // The values read while the writer runs depend on timing and are not checked. The loop
        // only makes the reads and writes overlap.
        platform::unique_variant v;
        cache.GetAppSettings(1, nullptr, v.put());
        cache.GetStorageSlot(1, nullptr, nullptr, v.put(), nullptr);
    }
    // After the join every write is complete and visible here, so the section must hold the last
    // number written, 499.
    writer.join();
    platform::unique_variant last;
    cache.GetAppSettingsData(1, last.put());
    EXPECT_EQ(Read(last), 499);
}

}  // namespace
