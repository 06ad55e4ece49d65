// VARIANT layout, VariantInit / VariantClear / VariantCopy / VariantCopyInd.
#include "com/variant.h"

#include "com_test_support.h"

#include "com/safearray.h"
#include "testing/fault_injection.h"
#include "testing/variant_builders.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

// Builds a zero-based VT_BSTR array, which the caller must destroy or attach to a variant.
// SafeArrayPutElement stores its own copy of a BSTR, so each temporary is freed in the loop.
SAFEARRAY* NewTexts(std::initializer_list<const wchar_t*> texts) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
    LONG index = 0;
    for (const wchar_t* text : texts) {
        BSTR element = SysAllocString(text);
        EXPECT_EQ(SafeArrayPutElement(array, &index, element), S_OK);
        SysFreeString(element);
        ++index;
    }
    return array;
}

// SafeArrayGetElement hands out a copy of the element, which has to be freed here. Building the
// result with SysStringLen keeps any NUL inside the text.
std::wstring TextAt(SAFEARRAY* array, LONG index) {
    BSTR text = nullptr;
    EXPECT_EQ(SafeArrayGetElement(array, &index, &text), S_OK);
    std::wstring result(text, SysStringLen(text));
    SysFreeString(text);
    return result;
}

}  // namespace

// Peers read the type at offset 0 and the data at offset 8; the size must match theirs.
TEST(Variant, LayoutMatchesTheAutomationForm) {
    // Eight bytes of type and reserved words plus sixteen of data. The record form needs both
    // halves of the data, two pointers of eight bytes each, which puts pRecInfo at 16.
    EXPECT_EQ(sizeof(VARIANT), 24u);
    EXPECT_EQ(offsetof(VARIANT, vt), 0u);
    EXPECT_EQ(offsetof(VARIANT, wReserved1), 2u);
    EXPECT_EQ(offsetof(VARIANT, wReserved3), 6u);
    EXPECT_EQ(offsetof(VARIANT, dblVal), 8u);
    EXPECT_EQ(offsetof(VARIANT, bstrVal), 8u);
    EXPECT_EQ(offsetof(VARIANT, pRecInfo), 16u);
    EXPECT_EQ(sizeof(VARIANT_BOOL), 2u);
    EXPECT_EQ(sizeof(VARTYPE), 2u);
    // True has all 16 bits set; the conversions to unsigned types rely on this.
    EXPECT_EQ(VARIANT_TRUE, -1);
    // 0x2000 marks an array and 12 is the element type.
    EXPECT_EQ(VT_ARRAY | VT_VARIANT, 0x200C);
    EXPECT_EQ(VT_CLSID, 72);
    EXPECT_EQ(VT_RECORD, 36);
    EXPECT_EQ(VT_UINT, 23);
}

// A VT_R8 carrying 64-bit integer bits must come out of a copy bit for bit.
TEST(Variant, CopyKeepsRawDataBytes) {
    // The first three patterns are NaNs, two of them signalling; loading and storing those as
    // floating point may set the quiet bit and change the value. The last is -0.0, which compares
    // equal to 0.0.
    const ULONGLONG patterns[] = {0xFFFFFFFFFFFFFFFFull, 0x7FF0000000000001ull,
                                  0xFFF4000000000001ull, 0x8000000000000000ull};
    for (const ULONGLONG bits : patterns) {
        auto source = platform::testing::Make(VT_R8, bits);
        platform::unique_variant copy;
        ASSERT_EQ(VariantCopy(copy.get(), source.get()), S_OK);
        EXPECT_EQ(copy->vt, VT_R8);
        // Compared as an integer, since a NaN is not equal even to itself and -0.0 would pass for
        // 0.0.
        EXPECT_EQ(copy->ullVal, bits) << std::hex << bits;
    }
}

// Clearing must free what the variant owns and nothing else.
TEST(Variant, ClearReleasesOwnedValuesOnly) {
    int alive = 0;
    auto* probe = new test::Probe(&alive);
    VARIANT object;
    VariantInit(&object);
    object.vt = VT_UNKNOWN;
    object.punkVal = probe;
    // The variant holds the first reference; this second one is the test's own and keeps the probe
    // readable after the clear. The count therefore goes from 2 to 1, and Release() at the end
    // brings it to 0.
    probe->AddRef();
    EXPECT_EQ(probe->References(), 2u);
    EXPECT_EQ(VariantClear(&object), S_OK);
    EXPECT_EQ(object.vt, VT_EMPTY);
    EXPECT_EQ(probe->References(), 1u);

    BSTR text = SysAllocString(L"shared");
    // The reference points at the local `text`. Clearing must reset the variant only, or the
    // SysFreeString below would free the BSTR a second time.
    VARIANT reference = platform::testing::Ref(VT_BYREF | VT_BSTR, &text);
    EXPECT_EQ(VariantClear(&reference), S_OK);
    EXPECT_EQ(reference.vt, VT_EMPTY);
    EXPECT_STREQ(text, L"shared") << "a reference owns nothing";
    SysFreeString(text);

    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_BSTR;
    array.parray = NewTexts({L"a", L"b"});
    EXPECT_EQ(VariantClear(&array), S_OK);  // the leak checker sees anything left
    EXPECT_EQ(array.vt, VT_EMPTY);

    VARIANT null_object;
    VariantInit(&null_object);
    // The type says object but none was stored, so there is nothing to release and the clear still
    // succeeds.
    null_object.vt = VT_DISPATCH;
    EXPECT_EQ(VariantClear(&null_object), S_OK);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
    probe->Release();
    EXPECT_EQ(alive, 0);
}

// Types a VARIANT may not hold are refused and the variant is left alone.
TEST(Variant, ClearRefusesInvalidTypes) {
    // Type codes with no meaning as a value, modifiers that do not belong in a variant, arrays and
    // references of types that cannot be elements, and types used elsewhere only.
    const VARTYPE invalid[] = {15,
                               VT_VARIANT,
                               VT_ARRAY | VT_EMPTY,
                               VT_BYREF | VT_NULL,
                               VT_VECTOR | VT_I4,
                               VT_RESERVED | VT_I4,
                               VT_RECORD,
                               VT_LPSTR,
                               VT_HRESULT,
                               VT_CLSID,
                               VT_ILLEGAL};
    for (const VARTYPE vt : invalid) {
        VARIANT v;
        VariantInit(&v);
        v.vt = vt;
        // A recognisable value that is no usable pointer: if a clear treated it as one, the test
        // would fail loudly, and if it zeroed the data, the check below would notice.
        v.llVal = 0x1234;
        EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE) << vt;
        EXPECT_EQ(v.vt, vt);
        EXPECT_EQ(v.llVal, 0x1234);
        platform::unique_variant copy;
        // A copy is refused on the same grounds, and its destination stays empty.
        EXPECT_EQ(VariantCopy(copy.get(), &v), DISP_E_BADVARTYPE) << vt;
        EXPECT_EQ(copy->vt, VT_EMPTY);
    }
}

// A locked array must not be destroyed under its user; the variant keeps it.
TEST(Variant, ClearOfLockedArrayFailsAndKeepsIt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = NewTexts({L"x"});
    ASSERT_EQ(SafeArrayLock(v.parray), S_OK);
    EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_BSTR);
    // Stops here if the array is gone, as the next line reads from it.
    ASSERT_NE(v.parray, nullptr);
    EXPECT_EQ(TextAt(v.parray, 0), L"x");
    // The lock has to go first: the final clear would fail again and the array would leak.
    ASSERT_EQ(SafeArrayUnlock(v.parray), S_OK);
    EXPECT_EQ(VariantClear(&v), S_OK);
}

// A copy must own its own BSTR and array, so changing one leaves the other as it was.
TEST(Variant, CopyIsDeepAndIndependent) {
    auto text = platform::testing::Text(L"original");
    platform::unique_variant text_copy;
    ASSERT_EQ(VariantCopy(text_copy.get(), text.get()), S_OK);
    // Must hold before the next line writes into the source; with a shared buffer the check after
    // it would prove nothing.
    ASSERT_NE(text_copy->bstrVal, text->bstrVal);
    text->bstrVal[0] = L'X';
    EXPECT_EQ(platform::testing::Describe(*text_copy.get()), L"BSTR 'original'");

    platform::unique_variant bytes = platform::testing::Make(VT_BSTR);
    // Five bytes are not a whole number of wchar_t units, so a copy based on the character count
    // would lose the tail.
    bytes->bstrVal = SysAllocStringByteLen("abcde", 5);
    platform::unique_variant bytes_copy;
    ASSERT_EQ(VariantCopy(bytes_copy.get(), bytes.get()), S_OK);
    EXPECT_EQ(SysStringByteLen(bytes_copy->bstrVal), 5u) << "odd byte count kept";
    EXPECT_EQ(std::memcmp(bytes_copy->bstrVal, "abcde", 5), 0);

    // A null BSTR is copied as an empty one, which callers of a copy may read at once.
    platform::unique_variant null_text = platform::testing::Make(VT_BSTR);
    platform::unique_variant null_copy;
    ASSERT_EQ(VariantCopy(null_copy.get(), null_text.get()), S_OK);
    EXPECT_EQ(null_copy->vt, VT_BSTR);
    ASSERT_NE(null_copy->bstrVal, nullptr);
    EXPECT_EQ(SysStringByteLen(null_copy->bstrVal), 0u);
    EXPECT_EQ(null_copy->bstrVal[0], L'\0');
    EXPECT_EQ(null_text->bstrVal, nullptr) << "the source stays as it was";

    platform::unique_variant array = platform::testing::Make(VT_ARRAY | VT_BSTR);
    array->parray = NewTexts({L"one", L"two"});
    platform::unique_variant array_copy;
    ASSERT_EQ(VariantCopy(array_copy.get(), array.get()), S_OK);
    ASSERT_NE(array_copy->parray, array->parray);
    LONG index = 1;
    BSTR replacement = SysAllocString(L"changed");
    // The source's second element is replaced; the copy must still say "two", which shows that the
    // elements were copied and not just the array's descriptor.
    ASSERT_EQ(SafeArrayPutElement(array->parray, &index, replacement), S_OK);
    SysFreeString(replacement);
    EXPECT_EQ(TextAt(array_copy->parray, 0), L"one");
    EXPECT_EQ(TextAt(array_copy->parray, 1), L"two");

    int alive = 0;
    {
        platform::unique_variant object = platform::testing::Make(VT_UNKNOWN);
        object->punkVal = new test::Probe(&alive);
        platform::unique_variant object_copy;
        ASSERT_EQ(VariantCopy(object_copy.get(), object.get()), S_OK);
        // Objects are the exception to the deep copy: both variants hold the same pointer, each
        // with its own reference, hence the count of 2.
        EXPECT_EQ(object_copy->punkVal, object->punkVal);
        EXPECT_EQ(static_cast<test::Probe*>(object->punkVal)->References(), 2u);
    }
    EXPECT_EQ(alive, 0);
}

// Copying over a value frees the old one; copying onto itself changes nothing.
TEST(Variant, CopyReplacesDestinationAndSelfCopyIsNoOp) {
    auto dest = platform::testing::Text(L"old");
    auto source = platform::testing::Make(VT_I4, LONG{5});
    ASSERT_EQ(VariantCopy(dest.get(), source.get()), S_OK);  // "old" must not leak
    EXPECT_EQ(platform::testing::Describe(*dest.get()), L"I4 5");

    auto self = platform::testing::Text(L"self");
    BSTR const before = self->bstrVal;
    // Clearing the destination first would free the source, because they are the same variant. The
    // unchanged pointer shows that nothing was reallocated either.
    EXPECT_EQ(VariantCopy(self.get(), self.get()), S_OK);
    EXPECT_EQ(self->bstrVal, before);
    EXPECT_EQ(VariantCopy(nullptr, source.get()), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(dest.get(), nullptr), E_INVALIDARG);
}

// A failed copy must leave the destination exactly as it was.
TEST(Variant, FailedCopyLeavesDestinationUnchanged) {
    auto dest = platform::testing::Text(L"keep");
    BSTR const kept = dest->bstrVal;
    auto source = platform::testing::Text(L"new");
    // Armed after both texts exist, so it hits the allocation made by the copy.
    platform::testing::FailNextBstrAllocation();
    EXPECT_EQ(VariantCopy(dest.get(), source.get()), E_OUTOFMEMORY);
    EXPECT_EQ(dest->bstrVal, kept);
    EXPECT_EQ(platform::testing::Describe(*dest.get()), L"BSTR 'keep'");

    auto array = platform::testing::Make(VT_ARRAY | VT_BSTR);
    array->parray = NewTexts({L"a"});
    platform::testing::FailNextSafeArrayCreate();
    EXPECT_EQ(VariantCopy(dest.get(), array.get()), E_OUTOFMEMORY);
    EXPECT_EQ(dest->bstrVal, kept);

    // This time the array is created and its first element fails, so the half-built copy has to be
    // released on the way out.
    platform::testing::FailNextBstrAllocation();  // the element copy inside the array copy
    EXPECT_EQ(VariantCopy(dest.get(), array.get()), E_OUTOFMEMORY);
    EXPECT_EQ(dest->bstrVal, kept);

    // A destination that cannot be cleared (locked array) stays, and the copy is discarded.
    int alive = 0;
    auto locked = platform::testing::Make(VT_ARRAY | VT_BSTR);
    locked->parray = NewTexts({L"locked"});
    ASSERT_EQ(SafeArrayLock(locked->parray), S_OK);
    auto object = platform::testing::Make(VT_UNKNOWN);
    object->punkVal = new test::Probe(&alive);
    EXPECT_EQ(VariantCopy(locked.get(), object.get()), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(locked->vt, VT_ARRAY | VT_BSTR);
    // The reference taken for the copy, if any, has been given back; only the source's own
    // remains.
    EXPECT_EQ(static_cast<test::Probe*>(object->punkVal)->References(), 1u);
    // Repeated with a text: the copy that could not be stored must be freed, or it would leak.
    EXPECT_EQ(VariantCopy(locked.get(), source.get()), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnlock(locked->parray), S_OK);
}

// VariantCopyInd follows a reference to its value and copies that deeply.
TEST(Variant, CopyIndFollowsReferences) {
    LONG number = 42;
    VARIANT by_number = platform::testing::Ref(VT_BYREF | VT_I4, &number);
    platform::unique_variant out;
    ASSERT_EQ(VariantCopyInd(out.get(), &by_number), S_OK);
    EXPECT_EQ(platform::testing::Describe(*out.get()), L"I4 42");

    BSTR null_text = nullptr;
    VARIANT by_null_text = platform::testing::Ref(VT_BYREF | VT_BSTR, &null_text);
    // The reference itself is valid and the BSTR behind it is null, so this succeeds, unlike the
    // null reference in CopyIndRefusesBadReferences.
    ASSERT_EQ(VariantCopyInd(out.get(), &by_null_text), S_OK);
    ASSERT_NE(out->bstrVal, nullptr) << "a null BSTR behind a reference is copied as empty too";
    EXPECT_EQ(platform::testing::Describe(*out.get()), L"BSTR ''");

    BSTR text = SysAllocString(L"referred");
    VARIANT by_text = platform::testing::Ref(VT_BYREF | VT_BSTR, &text);
    ASSERT_EQ(VariantCopyInd(out.get(), &by_text), S_OK);
    ASSERT_NE(out->bstrVal, text);
    EXPECT_EQ(platform::testing::Describe(*out.get()), L"BSTR 'referred'");

    auto inner = platform::testing::Text(L"inner");
    VARIANT by_variant = platform::testing::Ref(VT_BYREF | VT_VARIANT, inner.get());
    ASSERT_EQ(VariantCopyInd(out.get(), &by_variant), S_OK);
    EXPECT_EQ(platform::testing::Describe(*out.get()), L"BSTR 'inner'");
    EXPECT_NE(out->bstrVal, inner->bstrVal);

    // A variant reference to a scalar reference is followed to the value.
    VARIANT to_number = platform::testing::Ref(VT_BYREF | VT_VARIANT, &by_number);
    // Two steps: to_number leads to by_number, which leads to the LONG 42.
    ASSERT_EQ(VariantCopyInd(out.get(), &to_number), S_OK);
    EXPECT_EQ(platform::testing::Describe(*out.get()), L"I4 42");

    SAFEARRAY* array = NewTexts({L"e"});
    VARIANT by_array = platform::testing::Ref(VT_BYREF | VT_ARRAY | VT_BSTR, &array);
    ASSERT_EQ(VariantCopyInd(out.get(), &by_array), S_OK);
    EXPECT_EQ(out->vt, VT_ARRAY | VT_BSTR);
    EXPECT_NE(out->parray, array);
    EXPECT_EQ(TextAt(out->parray, 0), L"e");

    // In place: the reference is replaced by the value.
    VARIANT in_place = by_number;
    // `in_place` starts as a plain copy of the reference. Its pointer has to be followed before
    // the variant is overwritten; `number` itself is untouched.
    ASSERT_EQ(VariantCopyInd(&in_place, &in_place), S_OK);
    EXPECT_EQ(platform::testing::Describe(in_place), L"I4 42");

    // The copies in `out` were separate, so the test still owns the array and the text it referred
    // to.
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    SysFreeString(text);
}

// `keep` is the destination of all three failures, so the check at the end covers each of them.
TEST(Variant, CopyIndRefusesBadReferences) {
    auto keep = platform::testing::Make(VT_I4, LONG{7});
    VARIANT null_reference = platform::testing::Ref(VT_BYREF | VT_I4, nullptr);
    EXPECT_EQ(VariantCopyInd(keep.get(), &null_reference), E_INVALIDARG);

    VARIANT innermost;
    VariantInit(&innermost);
    VARIANT middle = platform::testing::Ref(VT_BYREF | VT_VARIANT, &innermost);
    VARIANT outer = platform::testing::Ref(VT_BYREF | VT_VARIANT, &middle);
    // The chain runs from outer to middle to innermost. A variant reference may lead to a scalar
    // reference, as in the test above, but not to a second variant reference.
    EXPECT_EQ(VariantCopyInd(keep.get(), &outer), E_INVALIDARG);

    VARIANT bad_inner;
    VariantInit(&bad_inner);
    bad_inner.vt = 15;
    // `middle` now leads straight to a variant of an invalid type, so the error concerns the type
    // found there and no longer the depth of the chain.
    middle.pvarVal = &bad_inner;
    EXPECT_EQ(VariantCopyInd(keep.get(), &middle), DISP_E_BADVARTYPE);
    EXPECT_EQ(platform::testing::Describe(*keep.get()), L"I4 7");
}
