// VARIANT byte arrays, text and lists of integers: the shapes accepted and refused, out VARIANTs
// released only after the new value is complete, and the container carried in a byte array.
#include "datastruct/variant_helpers.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"

#include "com/com_error.h"
#include "com/owners.h"
#include "com/safearray.h"
#include "testing/fault_injection.h"
#include "testing/variant_builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using platform::testing::I4;
using platform::testing::NullText;
using platform::testing::Text;

platform::unique_variant ByteArray(const std::vector<unsigned char>& bytes, LONG lower = 0) {
    return platform::testing::Bytes(bytes, lower);
}

std::vector<unsigned char> BytesOf(const VARIANT& v) {
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(VariantToBinary(v, bytes));
    return bytes;
}

// Catches bytes lost or reordered on the way, a lower bound other than 0, or an empty vector that
// does not give an empty array.
TEST(VariantHelpers, BinaryRoundTrip) {
    for (const std::vector<unsigned char>& bytes :
         {std::vector<unsigned char>{}, std::vector<unsigned char>{0, 1, 0x7F, 0x80, 0xFF}}) {
        platform::unique_variant v;
        ASSERT_TRUE(BinaryToVariant(bytes, v.get()));
        ASSERT_EQ(v->vt, VT_ARRAY | VT_UI1);
        ASSERT_EQ(SafeArrayGetDim(v->parray), 1u);
        LONG lower = -1;
        LONG upper = -1;
        ASSERT_EQ(SafeArrayGetLBound(v->parray, 1, &lower), S_OK);
        ASSERT_EQ(SafeArrayGetUBound(v->parray, 1, &upper), S_OK);
        EXPECT_EQ(lower, 0);
        EXPECT_EQ(upper, static_cast<LONG>(bytes.size()) - 1);
        EXPECT_EQ(BytesOf(*v.get()), bytes);
    }
    // The tree's binary form is a vector of char.
    const std::vector<char> chars = {'\x00', '\xFE', 'a'};
    platform::unique_variant v;
    ASSERT_TRUE(BinaryToVariant(chars, v.get()));
    std::vector<char> back = {'x'};
    ASSERT_TRUE(VariantToBinary(*v.get(), back));
    EXPECT_EQ(back, chars);
}

// Catches the out VARIANT overwritten without being released (a leak under the sanitizers), or
// released before the new value exists (lost when creating or locking the array fails).
TEST(VariantHelpers, OutVariantReleasedOnlyOnSuccess) {
    struct Case {
        const char* label;
        std::function<bool(VARIANT*)> call;
    };
    const Case cases[] = {
        {"BinaryToVariant",
         [](VARIANT* out) {
             return BinaryToVariant(std::vector<unsigned char>{1, 2}, out);
         }},
        {"LongListToVariant",
         [](VARIANT* out) {
             return LongListToVariant({7, -8}, out);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& arm :
             {std::function<void()>([] { platform::testing::FailNextSafeArrayCreate(); }),
              std::function<void()>([] { platform::testing::FailNextSafeArrayLock(); })}) {
            platform::unique_variant out = Text(L"previous");
            arm();
            EXPECT_FALSE(c.call(out.get()));
            platform::testing::CancelSafeArrayFailures();
            ASSERT_EQ(out->vt, VT_BSTR);
            EXPECT_EQ(std::wstring(out->bstrVal), L"previous");
        }
        // A locked array in the out VARIANT cannot be released, so it is kept.
        platform::unique_variant locked = ByteArray({9});
        ASSERT_EQ(SafeArrayLock(locked->parray), S_OK);
        SAFEARRAY* const held = locked->parray;
        EXPECT_FALSE(c.call(locked.get()));
        EXPECT_EQ(locked->parray, held);
        ASSERT_EQ(SafeArrayUnlock(locked->parray), S_OK);
        EXPECT_FALSE(c.call(nullptr));
        // Success replaces a held BSTR; the sanitizers see it freed.
        platform::unique_variant out = Text(L"previous");
        EXPECT_TRUE(c.call(out.get()));
        EXPECT_NE(out->vt, VT_BSTR);
    }
}

// Catches a reference, another element type, a second dimension or a missing array taken as
// bytes, and a failed read that changes the target.
TEST(VariantHelpers, VariantToBinaryRefusesOtherShapes) {
    platform::unique_variant bytes = ByteArray({1, 2, 3});
    SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
    platform::unique_variant two_dimensions;
    two_dimensions->vt = VT_ARRAY | VT_UI1;
    two_dimensions->parray = SafeArrayCreate(VT_UI1, 2, square);
    SAFEARRAYBOUND four = {4, 0};
    platform::unique_variant shorts;
    shorts->vt = VT_ARRAY | VT_UI1;
    shorts->parray = SafeArrayCreate(VT_I2, 1, &four);
    platform::unique_variant null_array;
    null_array->vt = VT_ARRAY | VT_UI1;
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_BYREF | VT_ARRAY | VT_UI1;
    reference.pparray = &bytes->parray;
    struct Case {
        const char* label;
        const VARIANT* variant;
    };
    const platform::unique_variant empty;
    const platform::unique_variant text = Text(L"AQID");
    const Case cases[] = {
        {"a reference to a byte array", &reference},
        {"two dimensions", two_dimensions.get()},
        {"elements of two bytes typed as bytes", shorts.get()},
        {"a null array", null_array.get()},
        {"VT_EMPTY", empty.get()},
        {"a text", text.get()},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> target = {42};
        EXPECT_FALSE(VariantToBinary(*c.variant, target)) << c.label;
        EXPECT_EQ(target, std::vector<unsigned char>{42}) << c.label;
    }
    std::vector<unsigned char> target = {42};
    platform::testing::FailNextSafeArrayLock();
    EXPECT_FALSE(VariantToBinary(*bytes.get(), target));
    EXPECT_EQ(target, std::vector<unsigned char>{42});
    // Nothing stays locked, and the caller's VARIANT is not released.
    EXPECT_EQ(bytes->parray->cLocks, 0u);
    EXPECT_EQ(BytesOf(*bytes.get()), (std::vector<unsigned char>{1, 2, 3}));
}

// Catches the bounds read as a count from 0 (bytes 5 to 7 are three bytes), and arrays whose
// upper bound wraps around the LONG range (read past the data, or as 2^32 bytes).
TEST(VariantHelpers, VariantToBinaryReadsFromLowerToUpperBound) {
    EXPECT_EQ(BytesOf(*ByteArray({7, 8, 9}, 5).get()), (std::vector<unsigned char>{7, 8, 9}));
    EXPECT_EQ(BytesOf(*ByteArray({1, 2}, -1).get()), (std::vector<unsigned char>{1, 2}));
    EXPECT_EQ(BytesOf(*ByteArray({}, 5).get()), std::vector<unsigned char>{});
    EXPECT_EQ(BytesOf(*ByteArray({3}, 0x7FFFFFFF).get()), std::vector<unsigned char>{3});
    EXPECT_EQ(BytesOf(*ByteArray({1, 2}, 0x7FFFFFFF).get()), (std::vector<unsigned char>{1, 2}));
    EXPECT_EQ(BytesOf(*ByteArray({}, -0x7FFFFFFF - 1).get()), std::vector<unsigned char>{});
}

// Catches text conversion that drops embedded NULs of a BSTR, fails on VT_EMPTY, or turns a
// failed conversion into a quiet result.
TEST(VariantHelpers, VariantToString) {
    struct Case {
        const char* label;
        platform::unique_variant variant;
        std::wstring text;
    };
    Case cases[] = {
        {"VT_I4 42", I4(42), L"42"},
        {"VT_EMPTY", platform::unique_variant(), L""},
        {"a BSTR with a NUL", Text(std::wstring(L"a\0b", 3)), std::wstring(L"a\0b", 3)},
        {"a null BSTR", NullText(), L""},
    };
    for (Case& c : cases) {
        std::wstring text = L"sentinel";
        EXPECT_TRUE(VariantToString(*c.variant.get(), text)) << c.label;
        EXPECT_EQ(text, c.text) << c.label;
    }
    platform::unique_variant null_value;
    null_value->vt = VT_NULL;
    std::wstring text = L"sentinel";
    try {
        VariantToString(*null_value.get(), text);
        ADD_FAILURE() << "VT_NULL converted";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
    }
    EXPECT_EQ(text, L"sentinel");
}

// Catches values out of order, another element type than VT_I4, or a lower bound other than 0.
TEST(VariantHelpers, LongListToVariant) {
    platform::unique_variant v;
    ASSERT_TRUE(LongListToVariant({3, -1, 0x7FFFFFFF}, v.get()));
    ASSERT_EQ(v->vt, VT_ARRAY | VT_VARIANT);
    ASSERT_EQ(SafeArrayGetDim(v->parray), 1u);
    LONG lower = -1;
    ASSERT_EQ(SafeArrayGetLBound(v->parray, 1, &lower), S_OK);
    EXPECT_EQ(lower, 0);
    platform::unique_safearray_access access;
    ASSERT_EQ(access.access(v->parray), S_OK);
    const VARIANT* items = access.data<VARIANT>();
    const LONG expected[] = {3, -1, 0x7FFFFFFF};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i].vt, VT_I4);
        EXPECT_EQ(items[i].lVal, expected[i]);
    }
    access.reset();
    ASSERT_TRUE(LongListToVariant({}, v.get()));
    LONG upper = 0;
    ASSERT_EQ(SafeArrayGetUBound(v->parray, 1, &upper), S_OK);
    EXPECT_EQ(upper, -1);
}

// Catches a byte array whose tree is not read, another VARIANT read as one, and malformed bytes
// that give an empty container instead of the parser's error.
TEST(VariantHelpers, ContainerFromVariantBytes) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    tree->Put(basalt::Serialization::Tag(1, L"A"), LONG{5});
    std::vector<char> form;
    ASSERT_TRUE(tree->GetBinary(form, false));
    platform::unique_variant v;
    ASSERT_TRUE(BinaryToVariant(form, v.get()));
    const auto container = ContainerFromVariantBytes(*v.get());
    ASSERT_TRUE(container);
    LONG a = 0;
    container->Get(basalt::Serialization::Tag(1, L"A"), a);
    EXPECT_EQ(a, 5);

    EXPECT_FALSE(ContainerFromVariantBytes(*Text(L"x").get()));
    EXPECT_FALSE(ContainerFromVariantBytes(platform::unique_variant().get()[0]));
    form.pop_back();
    ASSERT_TRUE(BinaryToVariant(form, v.get()));
    EXPECT_THROW(ContainerFromVariantBytes(*v.get()), basalt::Serialization::InvalidDataError);
    EXPECT_THROW(ContainerFromVariantBytes(*ByteArray({}).get()),
                 basalt::Serialization::InvalidDataError);
}

}  // namespace
