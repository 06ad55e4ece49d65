// SAFEARRAY layout, bounds, column-major addressing, locking, element copies and failure hooks.
#include "com/safearray.h"

#include "com_test_support.h"

#include "testing/fault_injection.h"
#include "testing/variant_builders.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ios>
#include <string>
#include <thread>
#include <vector>

namespace {

// Owns an array for a test and checks it can be destroyed at the end.
struct Array {
    // Takes ownership of the array. Null is accepted, so a failed creation can be wrapped first
    // and then tested through the array member.
    explicit Array(SAFEARRAY* created) : array(created) {}
    ~Array() {
        // Destroying a locked array is refused, so this expectation also fails a test that leaves
        // a lock behind. A null pointer is skipped because there is nothing to check.
        if (array != nullptr) {
            EXPECT_EQ(SafeArrayDestroy(array), S_OK);
        }
    }
    SAFEARRAY* operator->() const { return array; }
    // Lets the wrapper be passed straight to the SafeArray functions. Ownership stays here, so a
    // test must not destroy a wrapped array itself.
    operator SAFEARRAY*() const { return array; }
    SAFEARRAY* array;
};

}  // namespace

// Peers read the descriptor fields at fixed offsets, and the bounds rightmost first.
TEST(SafeArray, DescriptorLayoutAndReversedBounds) {
    // With 64-bit pointers, the two 16-bit and two 32-bit fields end at byte 12. Four bytes of
    // padding then bring pvData to 16, and its 8 bytes put rgsabound at 24.
    EXPECT_EQ(offsetof(SAFEARRAY, cDims), 0u);
    EXPECT_EQ(offsetof(SAFEARRAY, fFeatures), 2u);
    EXPECT_EQ(offsetof(SAFEARRAY, cbElements), 4u);
    EXPECT_EQ(offsetof(SAFEARRAY, cLocks), 8u);
    EXPECT_EQ(offsetof(SAFEARRAY, pvData), 16u);
    EXPECT_EQ(offsetof(SAFEARRAY, rgsabound), 24u);
    EXPECT_EQ(sizeof(SAFEARRAYBOUND), 8u);

    // A bound is a count followed by a lower bound, so the dimensions run -1 to 1, 5 to 8 and 0 to
    // 1. Different counts make a swapped order visible in the checks below.
    SAFEARRAYBOUND bounds[] = {{3, -1}, {4, 5}, {2, 0}};
    Array array(SafeArrayCreate(VT_I4, 3, bounds));
    ASSERT_NE(array.array, nullptr);
    EXPECT_EQ(array->cDims, 3);
    EXPECT_EQ(array->cbElements, 4u);
    EXPECT_EQ(array->cLocks, 0u);
    EXPECT_EQ(array->rgsabound[0].cElements, 2u) << "rightmost dimension first";
    EXPECT_EQ(array->rgsabound[2].cElements, 3u);
    EXPECT_EQ(array->rgsabound[2].lLbound, -1);
    EXPECT_EQ(SafeArrayGetDim(array), 3u);

    struct Case {
        UINT dimension;
        LONG lower;
        LONG upper;
    };
    // Dimension numbers start at 1 with the leftmost, the reverse of rgsabound, so dimension 1 is
    // read from rgsabound[2]. The upper bound is lower + count - 1: dimension 2 gives 5 + 4 - 1 =
    // 8.
    for (const Case c : {Case{1, -1, 1}, Case{2, 5, 8}, Case{3, 0, 1}}) {
        LONG bound = 99;
        EXPECT_EQ(SafeArrayGetLBound(array, c.dimension, &bound), S_OK);
        EXPECT_EQ(bound, c.lower) << c.dimension;
        EXPECT_EQ(SafeArrayGetUBound(array, c.dimension, &bound), S_OK);
        EXPECT_EQ(bound, c.upper) << c.dimension;
    }
    // These are the numbers just outside the valid range 1 to 3. The preset 99 shows that a
    // refused call leaves the output alone.
    for (const UINT bad : {0u, 4u}) {
        LONG bound = 99;
        EXPECT_EQ(SafeArrayGetLBound(array, bad, &bound), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayGetUBound(array, bad, &bound), DISP_E_BADINDEX);
        EXPECT_EQ(bound, 99);
    }
    EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, nullptr), E_INVALIDARG);

    // With no elements the upper bound is 4 + 0 - 1 = 3, so a loop from lower to upper bound runs
    // zero times. Callers must not take upper < lower as an error.
    SAFEARRAYBOUND empty = {0, 4};
    Array none(SafeArrayCreate(VT_UI1, 1, &empty));
    LONG upper = 0;
    EXPECT_EQ(SafeArrayGetUBound(none, 1, &upper), S_OK);
    EXPECT_EQ(upper, 3) << "an empty dimension ends before it starts";
}

// The leftmost index varies fastest, counted from each dimension's own lower bound.
TEST(SafeArray, ElementsAreColumnMajorFromLowerBounds) {
    SAFEARRAYBOUND bounds[] = {{3, -1}, {4, 5}};
    Array array(SafeArrayCreate(VT_I4, 2, bounds));
    ASSERT_NE(array.array, nullptr);
    for (LONG j = 5; j < 9; ++j) {
        for (LONG i = -1; i < 2; ++i) {
            LONG indices[] = {i, j};
            void* element = nullptr;
            ASSERT_EQ(SafeArrayPtrOfIndex(array, indices, &element), S_OK);
            // Taking off each lower bound gives offsets from zero, and the stride of the right
            // index is the left dimension's 3 elements. The last element (1, 8) is 2 + 3 * 3 = 11.
            const std::ptrdiff_t flat = (i + 1) + (j - 5) * 3;
            EXPECT_EQ(element, static_cast<LONG*>(array->pvData) + flat) << i << "," << j;
            // Gives each of the 12 elements a different value, so a wrong address cannot go
            // unnoticed. For (-1, 5) it is -100 + 5 = -95.
            LONG value = i * 100 + j;
            ASSERT_EQ(SafeArrayPutElement(array, indices, &value), S_OK);
        }
    }
    // Reads the raw block in memory order, which checks the stored layout without going through
    // the index functions that wrote it.
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    const auto* values = static_cast<const LONG*>(data);
    EXPECT_EQ(values[0], -95) << "(-1, 5)";
    EXPECT_EQ(values[1], 5) << "(0, 5)";
    EXPECT_EQ(values[3], -94) << "(-1, 6)";
    EXPECT_EQ(values[11], 108) << "(1, 8)";
    // The access above holds a lock, and the wrapper's destroy would be refused if it were still
    // held at the end.
    ASSERT_EQ(SafeArrayUnaccessData(array), S_OK);

    LONG last[] = {1, 8};
    LONG read = 0;
    EXPECT_EQ(SafeArrayGetElement(array, last, &read), S_OK);
    EXPECT_EQ(read, 108);
}

// Any index outside its dimension is refused, and the lock taken for the access is undone.
TEST(SafeArray, IndexOutOfBoundsIsRefused) {
    SAFEARRAYBOUND bounds[] = {{3, -1}, {4, 5}};
    Array array(SafeArrayCreate(VT_I4, 2, bounds));
    // The first four pairs lie one step below or above each dimension. The last two are the ends
    // of the LONG range, where offset arithmetic could wrap if done without care. The smallest
    // LONG is written as a subtraction because 2147483648 does not fit an int literal.
    LONG outside[][2] = {{-2, 5}, {2, 5}, {0, 4}, {0, 9}, {-2147483647 - 1, 5}, {0, 2147483647}};
    for (auto& indices : outside) {
        LONG value = 1;
        // A marker that is not dereferenced. It must still be there after the refused call, since
        // SafeArrayPtrOfIndex leaves its output alone on a bad index.
        void* element = reinterpret_cast<void*>(0x10);
        EXPECT_EQ(SafeArrayPutElement(array, indices, &value), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayGetElement(array, indices, &value), DISP_E_BADINDEX);
        EXPECT_EQ(value, 1);
        EXPECT_EQ(SafeArrayPtrOfIndex(array, indices, &element), DISP_E_BADINDEX);
        EXPECT_EQ(element, reinterpret_cast<void*>(0x10));
    }
    // After 18 refused calls the count is back at zero. One missed unlock on an error path would
    // show here and make the final destroy fail.
    EXPECT_EQ(array->cLocks, 0u);
}

// While data is accessed the array must survive destroy; unlocking too often is an error.
TEST(SafeArray, LockCountBlocksDestroy) {
    // Held as a plain pointer because the test destroys the array itself; the Array wrapper would
    // destroy it a second time.
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(array, nullptr);
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &first), S_OK);
    // Accesses nest: the second one succeeds, returns the same block and raises the count to 2, so
    // two releases are needed before the array can be freed.
    ASSERT_EQ(SafeArrayAccessData(array, &second), S_OK);
    EXPECT_EQ(first, array->pvData);
    EXPECT_EQ(array->cLocks, 2u);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayDestroyData(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayDestroyDescriptor(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(array->pvData, first) << "nothing freed while locked";
    SAFEARRAYBOUND bigger = {4, 0};
    ASSERT_EQ(SafeArrayUnaccessData(array), S_OK);
    // One of the two locks is still held here. The lock is reported ahead of the vector's fixed
    // size, which would otherwise give E_INVALIDARG.
    EXPECT_EQ(SafeArrayRedim(array, &bigger), DISP_E_ARRAYISLOCKED);
    // SafeArrayUnlock releases a lock taken by SafeArrayAccessData, because both pairs work on the
    // same count.
    ASSERT_EQ(SafeArrayUnlock(array), S_OK);
    // The count is already zero. Another release must be refused, since wrapping below zero would
    // leave the array locked for good.
    EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayUnlock(array), E_UNEXPECTED);
    EXPECT_EQ(array->cLocks, 0u);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    // Destroying null counts as success, so cleanup code needs no check of its own, while locking
    // null is an error.
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
    EXPECT_EQ(SafeArrayLock(nullptr), E_INVALIDARG);
}

// The lock count stops at 65535 as on Windows: one more lock fails and changes nothing.
TEST(SafeArray, LockCountLimit) {
    Array array(SafeArrayCreateVector(VT_I4, 0, 1));
    // Takes the count from 0 to exactly 65535, with every step succeeding; the next lock is the
    // first to fail.
    for (int i = 0; i < 0xFFFF; ++i) ASSERT_EQ(SafeArrayLock(array), S_OK) << i;
    EXPECT_EQ(SafeArrayLock(array), E_UNEXPECTED);
    // A failed access sets the output to null and does not leave the marker, unlike
    // SafeArrayPtrOfIndex with a bad index.
    void* data = reinterpret_cast<void*>(0x10);
    EXPECT_EQ(SafeArrayAccessData(array, &data), E_UNEXPECTED);
    EXPECT_EQ(data, nullptr);
    LONG index = 0;
    LONG value = 5;
    // The index and value are fine. The store fails because it needs a lock of its own for the
    // time of the copy, and the count is full.
    EXPECT_EQ(SafeArrayPutElement(array, &index, &value), E_UNEXPECTED);
    EXPECT_EQ(array->cLocks, 0xFFFFu);
    // Every lock must be given back, both to prove that the refused calls added none and to let
    // the wrapper destroy the array.
    for (int i = 0; i < 0xFFFF; ++i) ASSERT_EQ(SafeArrayUnlock(array), S_OK) << i;
    EXPECT_EQ(SafeArrayUnlock(array), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayLock(array), S_OK) << "usable again once unlocked";
    EXPECT_EQ(SafeArrayUnlock(array), S_OK);
}

// Locks taken and released from several threads at once must balance exactly.
TEST(SafeArray, LockCountIsThreadSafe) {
    Array array(SafeArrayCreateVector(VT_I4, 0, 1));
    std::vector<std::thread> threads;
    // Four threads make 40000 lock and unlock pairs on one array. At most four locks are held at
    // once, far below the limit, so a lost update is what would leave the count off zero.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                void* data = nullptr;
                // Releases a lock only if one was granted. An unlock after a failed access would
                // take away a lock held by another thread.
                if (SafeArrayAccessData(array, &data) == S_OK) {
                    static_cast<void>(SafeArrayUnaccessData(array));
                }
            }
        });
    }
    // The threads use the array by reference, so they must finish before the count is read and
    // before the wrapper destroys the array.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(array->cLocks, 0u);
}

// Elements that own memory or references are copied in and out, and freed with the array.
TEST(SafeArray, ElementsAreCopiedAndFreedByType) {
    // The vector holds two elements counted from 1, so index 2 is the second slot, pvData[1].
    Array texts(SafeArrayCreateVector(VT_BSTR, 1, 2));
    BSTR text = SysAllocString(L"value");
    LONG index = 2;
    // A BSTR is passed to the store as the string pointer itself, not as the address of a variable
    // holding it. SafeArrayGetElement does take the address of the variable.
    ASSERT_EQ(SafeArrayPutElement(texts, &index, text), S_OK);
    BSTR stored = static_cast<BSTR*>(texts->pvData)[1];
    EXPECT_NE(stored, text);
    // The element is a separate copy, so the caller still owns its string and must free it; the
    // stored one stays readable.
    SysFreeString(text);
    BSTR read = nullptr;
    ASSERT_EQ(SafeArrayGetElement(texts, &index, &read), S_OK);
    EXPECT_NE(read, stored);
    EXPECT_STREQ(read, L"value");
    // The string read out is a second copy owned by the caller, and destroying the array does not
    // free it.
    SysFreeString(read);
    ASSERT_EQ(SafeArrayPutElement(texts, &index, nullptr), S_OK) << "null BSTR stored";
    EXPECT_EQ(static_cast<BSTR*>(texts->pvData)[1], nullptr);

    Array variants(SafeArrayCreateVector(VT_VARIANT, 0, 1));
    index = 0;
    auto value = platform::testing::Text(L"in a variant");
    ASSERT_EQ(SafeArrayPutElement(variants, &index, value.get()), S_OK);
    // The payload is left uninitialised on purpose. Clearing the old contents before writing would
    // act on whatever bytes happen to be here.
    VARIANT out;
    out.vt = 0xDEAD;  // written over, not cleared
    ASSERT_EQ(SafeArrayGetElement(variants, &index, &out), S_OK);
    EXPECT_EQ(platform::testing::Describe(out), L"BSTR 'in a variant'");
    // The string inside the variant is copied too, so clearing this variant frees its own string
    // and not the array's.
    EXPECT_NE(out.bstrVal, value->bstrVal);
    EXPECT_EQ(VariantClear(&out), S_OK);

    // Declared outside the block because the probe keeps its address, and the count is read after
    // the array has gone.
    int alive = 0;
    {
        Array objects(SafeArrayCreateVector(VT_UNKNOWN, 0, 2));
        // The creator holds one reference. Storing the probe twice makes 3 and reading it makes 4;
        // releasing the read pointer gives 3, and storing null over element 1 gives 2.
        auto* probe = new test::Probe(&alive);
        index = 0;
        ASSERT_EQ(SafeArrayPutElement(objects, &index, probe), S_OK);
        index = 1;
        ASSERT_EQ(SafeArrayPutElement(objects, &index, probe), S_OK);
        EXPECT_EQ(probe->References(), 3u);
        IUnknown* got = nullptr;
        ASSERT_EQ(SafeArrayGetElement(objects, &index, &got), S_OK);
        EXPECT_EQ(got, probe);
        EXPECT_EQ(probe->References(), 4u);
        got->Release();
        ASSERT_EQ(SafeArrayPutElement(objects, &index, nullptr), S_OK);
        EXPECT_EQ(probe->References(), 2u) << "replaced element released";
        // Gives up the creator's reference. Element 0 now holds the last one, so leaving the
        // block, which destroys the array, must bring the probe's count to zero.
        probe->Release();
    }
    EXPECT_EQ(alive, 0) << "destroy released the rest";
}

// A copy of an array shares nothing with it.
TEST(SafeArray, CopyIsDeepWithSameShape) {
    // The dimensions run 1 to 2 and -3 to -2. The element used below, (2, -2), is the last of the
    // four, so a copy that stops early would miss it.
    SAFEARRAYBOUND bounds[] = {{2, 1}, {2, -3}};
    Array source(SafeArrayCreate(VT_VARIANT, 2, bounds));
    LONG indices[] = {2, -2};
    auto text = platform::testing::Text(L"deep");
    ASSERT_EQ(SafeArrayPutElement(source, indices, text.get()), S_OK);

    SAFEARRAY* raw = nullptr;
    ASSERT_EQ(SafeArrayCopy(source, &raw), S_OK);
    // The wrapper takes over the copy once the call has succeeded. From here on both arrays are
    // destroyed separately, which fails if they share a block.
    Array copy(raw);
    ASSERT_NE(copy.array, nullptr);
    EXPECT_NE(copy->pvData, source->pvData);
    EXPECT_EQ(copy->cDims, 2);
    EXPECT_EQ(copy->fFeatures, source->fFeatures);
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(copy, &vt), S_OK);
    EXPECT_EQ(vt, VT_VARIANT);
    LONG lower = 0;
    EXPECT_EQ(SafeArrayGetLBound(copy, 2, &lower), S_OK);
    EXPECT_EQ(lower, -3);

    // Storing a number over the source element releases its string. If the copy had shared that
    // string, the read below would find freed memory instead of "deep".
    auto other = platform::testing::Make(VT_I4, LONG{1});
    ASSERT_EQ(SafeArrayPutElement(source, indices, other.get()), S_OK);
    VARIANT out;
    ASSERT_EQ(SafeArrayGetElement(copy, indices, &out), S_OK);
    EXPECT_EQ(platform::testing::Describe(out), L"BSTR 'deep'");
    EXPECT_EQ(VariantClear(&out), S_OK);

    // Copying null succeeds and gives null, so the marker must be replaced. A null output pointer
    // is an error instead.
    SAFEARRAY* none = reinterpret_cast<SAFEARRAY*>(0x10);
    EXPECT_EQ(SafeArrayCopy(nullptr, &none), S_OK);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(SafeArrayCopy(source, nullptr), E_INVALIDARG);
}

// Each element type records its size, flags and type; types arrays cannot hold are refused.
TEST(SafeArray, ElementTypesAndRefusedCreations) {
    // The kind is the feature flag particular to an element type. It is 0 for plain values, which
    // need no release when the array is freed.
    struct Case {
        VARTYPE vt;
        ULONG size;
        USHORT kind;
    };
    const Case cases[] = {
        {VT_I1, 1, 0},
        {VT_UI1, 1, 0},
        {VT_I2, 2, 0},
        {VT_BOOL, 2, 0},
        {VT_I4, 4, 0},
        {VT_R4, 4, 0},
        {VT_ERROR, 4, 0},
        {VT_INT, 4, 0},
        {VT_R8, 8, 0},
        {VT_CY, 8, 0},
        {VT_DATE, 8, 0},
        {VT_I8, 8, 0},
        {VT_UI8, 8, 0},
        {VT_DECIMAL, 16, 0},
        {VT_BSTR, sizeof(void*), FADF_BSTR},
        {VT_UNKNOWN, sizeof(void*), FADF_UNKNOWN},
        {VT_DISPATCH, sizeof(void*), FADF_DISPATCH},
        {VT_VARIANT, sizeof(VARIANT), FADF_VARIANT},
    };
    for (const Case& c : cases) {
        Array array(SafeArrayCreateVector(c.vt, 0, 3));
        ASSERT_NE(array.array, nullptr) << c.vt;
        EXPECT_EQ(SafeArrayGetElemsize(array), c.size) << c.vt;
        // Compares the whole flag word, so an extra flag fails as well. FADF_FIXEDSIZE comes from
        // SafeArrayCreateVector and is the reason a vector cannot be resized.
        EXPECT_EQ(array->fFeatures, FADF_HAVEVARTYPE | FADF_FIXEDSIZE | c.kind) << c.vt;
        VARTYPE vt = VT_EMPTY;
        EXPECT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
        EXPECT_EQ(vt, c.vt);
    }

    SAFEARRAYBOUND one = {1, 0};
    const VARTYPE refused[] = {VT_EMPTY, VT_NULL, VT_RECORD, VT_LPSTR, 15};
    for (const VARTYPE vt : refused) {
        EXPECT_EQ(SafeArrayCreate(vt, 1, &one), nullptr) << vt;
    }
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &one), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
    // A record array needs a description of its record. SafeArrayCreate has no parameter for one,
    // and here the one expected by SafeArrayCreateEx is null.
    EXPECT_EQ(SafeArrayCreateEx(VT_RECORD, 1, &one, nullptr), nullptr);
    // Sizes beyond the 32-bit data limit must fail cleanly rather than wrap.
    SAFEARRAYBOUND huge[] = {{0x10000, 0}, {0x10000, 0}};
    // The counts multiply to 2^32 elements, which would become 0 in 32-bit arithmetic and look
    // like an empty array.
    EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 2, huge), nullptr);
    // The first two counts give 2^64 - 2^33 + 1, which just fits in 64 bits, and the third doubles
    // it. Even a 64-bit product wraps here, so overflow has to be caught while multiplying.
    SAFEARRAYBOUND wraps[] = {{0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}, {2, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 3, wraps), nullptr);
    // A zero count makes the total zero, although 0xFFFFFFFF elements of 8 bytes would be far over
    // the limit alone. The size check must not refuse the array on the large dimension by itself.
    SAFEARRAYBOUND zero[] = {{0, 0}, {0xFFFFFFFF, 0}};
    Array empty(SafeArrayCreate(VT_UI8, 2, zero));
    EXPECT_NE(empty.array, nullptr) << "no elements at all fits";

    // This allocation is not told an element type, so there is none to report, and the preset
    // VT_I4 must survive the failed call.
    SAFEARRAY* descriptor = nullptr;
    ASSERT_EQ(SafeArrayAllocDescriptor(1, &descriptor), S_OK);
    VARTYPE vt = VT_I4;
    EXPECT_EQ(SafeArrayGetVartype(descriptor, &vt), E_INVALIDARG) << "no type recorded";
    EXPECT_EQ(vt, VT_I4);
    // No data was allocated, so freeing the descriptor is enough.
    EXPECT_EQ(SafeArrayDestroyDescriptor(descriptor), S_OK);
}

// Without a recorded type only the record and interface flags name the element type.
TEST(SafeArray, VartypeOfAHandFilledDescriptor) {
    // A refused row expects VT_I2, the value the variable is preset to, which means the output was
    // left alone. The string and variant flags are refused although each belongs to a single type.
    const struct {
        USHORT features;
        HRESULT hr;
        VARTYPE vt;
    } cases[] = {
        {FADF_UNKNOWN, S_OK, VT_UNKNOWN},
        {FADF_DISPATCH, S_OK, VT_DISPATCH},
        {FADF_RECORD, S_OK, VT_RECORD},
        {FADF_BSTR, E_INVALIDARG, VT_I2},
        {FADF_VARIANT, E_INVALIDARG, VT_I2},
        {FADF_FIXEDSIZE, E_INVALIDARG, VT_I2},
        {FADF_HAVEIID | FADF_DISPATCH, S_OK, VT_DISPATCH},
    };
    for (const auto& c : cases) {
        SAFEARRAY* descriptor = nullptr;
        ASSERT_EQ(SafeArrayAllocDescriptor(1, &descriptor), S_OK);
        // Replaces the whole flag word, so FADF_HAVEVARTYPE is not set and the answer has to come
        // from the other flags. The last row shows that FADF_HAVEIID beside the interface flag
        // changes nothing.
        descriptor->fFeatures = c.features;
        VARTYPE vt = VT_I2;
        EXPECT_EQ(SafeArrayGetVartype(descriptor, &vt), c.hr) << std::hex << c.features;
        EXPECT_EQ(vt, c.vt) << std::hex << c.features;
        EXPECT_EQ(SafeArrayDestroyDescriptor(descriptor), S_OK);
    }
}

// Elements of size 0 cannot be copied: SafeArrayCopy, and so VariantCopy, refuse the array.
TEST(SafeArray, CopyRefusesElementSizeZero) {
    SAFEARRAY* array = nullptr;
    // Without a type the element size stays 0. Three elements then need 3 * 0 = 0 bytes, which
    // SafeArrayAllocData accepts, so the refusal comes from the copy.
    ASSERT_EQ(SafeArrayAllocDescriptor(1, &array), S_OK);
    array->rgsabound[0] = {3, 0};
    ASSERT_EQ(SafeArrayAllocData(array), S_OK);
    SAFEARRAY* copy = reinterpret_cast<SAFEARRAY*>(0x10);
    EXPECT_EQ(SafeArrayCopy(array, &copy), E_INVALIDARG);
    EXPECT_EQ(copy, nullptr);

    VARIANT holder;
    VariantInit(&holder);
    // The variant borrows the array and is not cleared afterwards, because the test destroys the
    // array directly at the end.
    holder.vt = VT_ARRAY | VT_I4;
    holder.parray = array;
    // Starts with a value so that the test can tell whether the failed copy cleared the
    // destination before finding out that the source cannot be copied.
    platform::unique_variant dest = platform::testing::Make(VT_I4, LONG{7});
    EXPECT_EQ(VariantCopy(dest.get(), &holder), E_INVALIDARG);
    EXPECT_EQ(platform::testing::Describe(*dest.get()), L"I4 7") << "destination unchanged";
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

// A descriptor filled by hand gets data of the size its bounds ask for.
TEST(SafeArray, DescriptorAndDataInSteps) {
    SAFEARRAY* array = nullptr;
    // Given a type, this allocation fills in the element size. The bounds are left to the caller
    // and must be set before the data is allocated, since they decide its size.
    ASSERT_EQ(SafeArrayAllocDescriptorEx(VT_BSTR, 2, &array), S_OK);
    EXPECT_EQ(array->cbElements, sizeof(BSTR));
    // The fields are filled in storage order, so the rightmost dimension gets 2 elements and the
    // leftmost 3.
    array->rgsabound[0] = {2, 0};
    array->rgsabound[1] = {3, 0};
    ASSERT_EQ(SafeArrayAllocData(array), S_OK);
    // A second allocation is refused, because overwriting pvData would lose the block already
    // there.
    EXPECT_EQ(SafeArrayAllocData(array), E_INVALIDARG) << "data already there";
    // The left index goes up to 2 and the right one up to 1, so this is the last element: 2 + 1 *
    // 3 = 5, the slot read below.
    LONG indices[] = {2, 1};
    BSTR text = SysAllocString(L"last");
    ASSERT_EQ(SafeArrayPutElement(array, indices, text), S_OK);
    SysFreeString(text);
    EXPECT_STREQ(static_cast<BSTR*>(array->pvData)[5], L"last");
    // Frees the string and the block but keeps the descriptor, which therefore has to be destroyed
    // in its own step.
    ASSERT_EQ(SafeArrayDestroyData(array), S_OK);
    EXPECT_EQ(array->pvData, nullptr);
    EXPECT_EQ(SafeArrayDestroyDescriptor(array), S_OK);

    SAFEARRAY* refused = reinterpret_cast<SAFEARRAY*>(0x10);
    EXPECT_EQ(SafeArrayAllocDescriptor(0, &refused), E_INVALIDARG);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(SafeArrayAllocDescriptorEx(VT_EMPTY, 1, &refused), E_INVALIDARG);
}

// A created array's data can be destroyed and allocated anew, and copies and resizes of created
// arrays own their data apart from the source (the leak checker sees every block freed once).
TEST(SafeArray, CreatedDataDestroyedAllocatedAndCopied) {
    SAFEARRAYBOUND bounds[] = {{3, 0}};
    // Made with SafeArrayCreate and not as a vector, so it has no fixed size and its copy can be
    // resized below.
    Array array(SafeArrayCreate(VT_BSTR, 1, bounds));
    // The array keeps a copy of the string, so the helper frees its own after the store.
    const auto put = [&](SAFEARRAY* target, LONG index, const wchar_t* text) {
        const BSTR value = SysAllocString(text);
        EXPECT_EQ(SafeArrayPutElement(target, &index, value), S_OK);
        SysFreeString(value);
    };
    const auto get = [](SAFEARRAY* source, LONG index) {
        BSTR value = nullptr;
        EXPECT_EQ(SafeArrayGetElement(source, &index, &value), S_OK);
        // A null BSTR is turned into a visible text, since building a std::wstring from a null
        // pointer is undefined. SysFreeString accepts null, so the free below needs no check.
        std::wstring text = value == nullptr ? L"(null)" : value;
        SysFreeString(value);
        return text;
    };
    put(array, 2, L"first");
    ASSERT_EQ(SafeArrayDestroyData(array), S_OK);
    EXPECT_EQ(array->pvData, nullptr);
    ASSERT_EQ(SafeArrayAllocData(array), S_OK);
    // New data starts out zeroed: the element is null and shows nothing of "first", which was
    // freed with the old block.
    EXPECT_EQ(get(array, 2), L"(null)");
    put(array, 2, L"second");

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
    Array copied(copy);
    put(array, 2, L"third");
    EXPECT_EQ(get(copied, 2), L"second");
    // Grows the copy from 3 to 5 elements. Index 2 must keep its string and index 4 must become
    // usable, while the source stays at 3.
    SAFEARRAYBOUND grown = {5, 0};
    ASSERT_EQ(SafeArrayRedim(copied, &grown), S_OK);
    EXPECT_EQ(get(copied, 2), L"second");
    put(copied, 4, L"fourth");
    // Frees the copy's data early. The source must still read "third", and the wrapper must still
    // be able to destroy the copy without its data.
    ASSERT_EQ(SafeArrayDestroyData(copied), S_OK);
    EXPECT_EQ(get(array, 2), L"third");

    SAFEARRAYBOUND empty[] = {{0, 0}, {0, 0}};
    Array none(SafeArrayCreate(VT_VARIANT, 2, empty));
    ASSERT_NE(none.array, nullptr);
    SAFEARRAY* empty_copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(none, &empty_copy), S_OK);
    Array copied_none(empty_copy);
    // Even an array of no elements has a data pointer after copying, so null in pvData means that
    // no data is allocated, not that the array is empty.
    EXPECT_NE(empty_copy->pvData, nullptr);
}

// Redim changes the rightmost dimension only; shrinking frees the elements cut off.
TEST(SafeArray, RedimGrowsAndShrinksTheLastDimension) {
    SAFEARRAYBOUND bounds[] = {{2, 0}, {2, 0}};
    Array array(SafeArrayCreate(VT_BSTR, 2, bounds));
    for (LONG j = 0; j < 2; ++j) {
        for (LONG i = 0; i < 2; ++i) {
            LONG indices[] = {i, j};
            // The text depends on both indices: (1, 1) holds "11" and (1, 0) holds "10", so a
            // misplaced element shows after the resize.
            BSTR text = SysAllocString(std::to_wstring(i * 10 + j).c_str());
            ASSERT_EQ(SafeArrayPutElement(array, indices, text), S_OK);
            SysFreeString(text);
        }
    }
    // Growing the rightmost dimension adds elements at the end of the block, so old ones keep
    // their place: (1, 1) is at 1 + 1 * 2 = 3 before and after.
    SAFEARRAYBOUND grown = {3, 0};
    ASSERT_EQ(SafeArrayRedim(array, &grown), S_OK);
    LONG upper = 0;
    EXPECT_EQ(SafeArrayGetUBound(array, 2, &upper), S_OK);
    EXPECT_EQ(upper, 2);
    LONG kept[] = {1, 1};
    BSTR text = nullptr;
    ASSERT_EQ(SafeArrayGetElement(array, kept, &text), S_OK);
    EXPECT_STREQ(text, L"11");
    SysFreeString(text);
    // This element lies in the added part, at 1 + 2 * 2 = 5. Added elements start as null strings,
    // which matters because a later store or destroy releases what it finds there.
    LONG added[] = {1, 2};
    ASSERT_EQ(SafeArrayGetElement(array, added, &text), S_OK);
    EXPECT_EQ(text, nullptr);

    // Keeps one column, the elements at 0 and 1. Those at 2 to 5 are cut off, and their strings
    // must be freed first, as nothing points to them afterwards.
    SAFEARRAYBOUND shrunk = {1, 0};
    ASSERT_EQ(SafeArrayRedim(array, &shrunk), S_OK);  // "01" and "11" freed (leak checker)
    EXPECT_EQ(SafeArrayGetElement(array, kept, &text), DISP_E_BADINDEX);

    Array vector(SafeArrayCreateVector(VT_I4, 0, 2));
    EXPECT_EQ(SafeArrayRedim(vector, &grown), E_INVALIDARG) << "fixed size";
    EXPECT_EQ(vector->rgsabound[0].cElements, 2u);
    // Two rows of 0xFFFFFFFF pointers exceed the data limit. The new size has to be accepted
    // before the bounds are changed, or the descriptor would describe more than its block holds.
    SAFEARRAYBOUND huge = {0xFFFFFFFF, 0};
    EXPECT_EQ(SafeArrayRedim(array, &huge), E_OUTOFMEMORY);
    EXPECT_EQ(array->rgsabound[0].cElements, 1u) << "bounds kept on failure";
}

// The hooks fail exactly the armed call, so callers can reach their error paths.
TEST(SafeArray, FailHooksFailTheArmedCall) {
    SAFEARRAYBOUND one = {1, 0};
    // The argument is the number of calls let through first: the first creation succeeds, the
    // second fails, and the third succeeds because the hook is used up.
    platform::testing::FailNextSafeArrayCreate(1);
    Array first(SafeArrayCreate(VT_I4, 1, &one));
    EXPECT_NE(first.array, nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, &one), nullptr);
    Array third(SafeArrayCreateVector(VT_I4, 0, 1));
    EXPECT_NE(third.array, nullptr);

    // Without an argument the next call fails. SafeArrayCopy counts as a creation for this hook
    // and sets its output to null.
    platform::testing::FailNextSafeArrayCreate();
    SAFEARRAY* copy = reinterpret_cast<SAFEARRAY*>(0x10);
    EXPECT_EQ(SafeArrayCopy(first, &copy), E_OUTOFMEMORY);
    EXPECT_EQ(copy, nullptr);

    platform::testing::FailNextSafeArrayLock();
    void* data = reinterpret_cast<void*>(0x10);
    EXPECT_EQ(SafeArrayAccessData(first, &data), E_UNEXPECTED);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(first->cLocks, 0u);
    // SafeArrayPutElement locks the array before it writes, so this hook stops it with the element
    // still 0. The same store then succeeds, as the hook fires once.
    platform::testing::FailNextSafeArrayLock();
    LONG index = 0;
    LONG value = 5;
    EXPECT_EQ(SafeArrayPutElement(first, &index, &value), E_UNEXPECTED);
    EXPECT_EQ(static_cast<LONG*>(first->pvData)[0], 0);
    EXPECT_EQ(SafeArrayPutElement(first, &index, &value), S_OK);

    platform::testing::FailNextSafeArrayCreate();
    platform::testing::FailNextSafeArrayLock();
    // Drops both armed failures before they fire. One left armed would hit the next creation or
    // lock, wherever it happens.
    platform::testing::CancelSafeArrayFailures();
    Array kept(SafeArrayCreate(VT_I4, 1, &one));
    EXPECT_NE(kept.array, nullptr);
    EXPECT_EQ(SafeArrayLock(kept), S_OK);
    EXPECT_EQ(SafeArrayUnlock(kept), S_OK);
}

// A failed element store keeps the old element.
TEST(SafeArray, FailedPutKeepsElement) {
    Array texts(SafeArrayCreateVector(VT_BSTR, 0, 1));
    LONG index = 0;
    BSTR text = SysAllocString(L"old");
    ASSERT_EQ(SafeArrayPutElement(texts, &index, text), S_OK);
    SysFreeString(text);
    text = SysAllocString(L"new");
    // Armed after both strings exist, so that the failing allocation is the copy made inside the
    // store and not the SysAllocString call above.
    platform::testing::FailNextBstrAllocation();
    EXPECT_EQ(SafeArrayPutElement(texts, &index, text), E_OUTOFMEMORY);
    SysFreeString(text);
    // The new copy has to be made before the old string is freed; in the other order a failed
    // allocation would leave a freed pointer in the element.
    EXPECT_STREQ(static_cast<BSTR*>(texts->pvData)[0], L"old");
    EXPECT_EQ(texts->cLocks, 0u);
    LONG number = 0;
    Array numbers(SafeArrayCreateVector(VT_I4, 0, 1));
    // For plain types the argument is the address of the value, so null is an error. For a BSTR
    // array null is itself a value and is stored.
    EXPECT_EQ(SafeArrayPutElement(numbers, &index, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(numbers, &index, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(numbers, &index, &number), S_OK);
}
