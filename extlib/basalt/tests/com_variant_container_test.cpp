// The VARIANT container: the exchanged layout, the VARIANT type of every value, reading through
// conversions, the version text, the read-only access rules, and received VARIANTs (accepted,
// rejected, copied).
#include "basalt/serialization/com_variant_container.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "basalt/serialization/wstring_vector.h"
#include "serialization/com_variant_reader.h"
#include "serialization/com_variant_views.h"

#include "com/bstr.h"
#include "com/com_error.h"
#include "com/owners.h"
#include "com/safearray.h"
#include "testing/fault_injection.h"
#include "testing/variant_builders.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace basalt::Serialization;
using platform::testing::Bytes;
using platform::testing::Describe;
using platform::testing::Empty;
using platform::testing::I4;
using platform::testing::Items;
using platform::testing::List;
using platform::testing::Make;
using platform::testing::NullText;
using platform::testing::Record;
using platform::testing::Text;
using platform::testing::VariantArray;

using WriterPtr =
    boost::shared_ptr<IExtendedContainer<ComVariant::IGetComVariantSupport, IContainer>>;

constexpr const char* kFile = "extlib/basalt/src/serialization/com_variant_container";
constexpr void* kNull = nullptr;

platform::unique_variant VariantOf(const ComVariant::IGetComVariantSupport& container) {
    platform::unique_variant v;
    EXPECT_EQ(container.GetComVariant(v.get()), S_OK);
    return v;
}

// The received form of what the writer filled.
boost::shared_ptr<const IContainer> RoundTrip(const ComVariant::IGetComVariantSupport& writer) {
    return ComVariant::CreateContainerFromVariant(*VariantOf(writer).get());
}

// The access kind a get raised, or 0 when it returned; the target must be unchanged on error.
template <class Error, class T, class Get>
int KindOf(Get&& get, const T& sentinel, T* got = nullptr) {
    T value = sentinel;
    try {
        get(value);
    } catch (const Error& e) {
        EXPECT_EQ(value, sentinel) << "target changed by a failed get";
        EXPECT_STREQ(e.context()->file(), kFile);
        return e.access_kind();
    }
    if (got) *got = value;
    return 0;
}

template <class T>
int ContainerKind(const IContainer& c, const wchar_t* name, const T& sentinel, T* got = nullptr) {
    return KindOf<ContainerElementAccessError>([&](T& v) { c.Get(Tag(1, name), v); }, sentinel,
                                               got);
}

template <class T>
int ArrayKind(const IArray& a, std::size_t index, const T& sentinel, T* got = nullptr) {
    return KindOf<ArrayElementAccessError>([&](T& v) { a.Get(index, v); }, sentinel, got);
}

// Runs op and gives the kind of the access error it raised, or 0.
template <class Error>
int Raised(const std::function<void()>& op) {
    try {
        op();
    } catch (const Error& e) {
        EXPECT_STREQ(e.context()->file(), kFile);
        return e.access_kind();
    }
    return 0;
}

// Catches a wrong type code, bounds that are not 0-based, values before names, or the version
// not written as an array of two VT_UI2.
TEST(ComVariantContainer, RecordLayoutIsNamesThenValues) {
    const WriterPtr record = ComVariant::CreateContainer();
    WriteVersion(*record, kVersionInfoTag, 1, 0);
    record->Put(Tag(1, L"Enable"), true);
    record->Put(Tag(2, L"Name"), std::wstring(L"Scan"));
    const platform::unique_variant v = VariantOf(*record);

    ASSERT_EQ(v->vt, 0x200C);
    SAFEARRAY* array = v->parray;
    ASSERT_EQ(SafeArrayGetDim(array), 2u);
    VARTYPE vt = VT_EMPTY;
    ASSERT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
    EXPECT_EQ(vt, VT_VARIANT);
    for (const auto& [dimension, upper] : {std::pair{1u, 2}, std::pair{2u, 1}}) {
        LONG lower_bound = -1;
        LONG upper_bound = -1;
        ASSERT_EQ(SafeArrayGetLBound(array, dimension, &lower_bound), S_OK);
        ASSERT_EQ(SafeArrayGetUBound(array, dimension, &upper_bound), S_OK);
        EXPECT_EQ(lower_bound, 0) << "dimension " << dimension;
        EXPECT_EQ(upper_bound, upper) << "dimension " << dimension;
    }
    platform::unique_safearray_access access;
    ASSERT_EQ(access.access(array), S_OK);
    const VARIANT* slots = access.data<VARIANT>();
    const std::vector<std::wstring> expected = {
        L"BSTR '__VersionInfo'", L"BSTR 'Enable'", L"BSTR 'Name'",
        L"(UI2 1, UI2 0)",       L"BOOL -1",       L"BSTR 'Scan'"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Describe(slots[i]), expected[i]) << "flat position " << i;
    }
    // Element (i, 1) through the indexed accessor is the value column.
    LONG indices[2] = {2, 1};
    void* element = nullptr;
    ASSERT_EQ(SafeArrayPtrOfIndex(array, indices, &element), S_OK);
    EXPECT_EQ(element, &slots[5]);
}

// One value type: how it is written and how the written VARIANT reads back.
struct TypedCase {
    const char* label;
    std::function<void(IContainer&, const Tag&)> put;
    std::function<void(IArray&, std::size_t)> set;
    std::wstring variant;
    // Reads the element back and compares it with what was written (after cutting at a NUL).
    std::function<bool(const IContainer&, const Tag&)> read_back;
};

template <class T>
TypedCase Typed(const char* label, T value, std::wstring variant, T expected) {
    return {label, [=](IContainer& c, const Tag& tag) { c.Put(tag, value); },
            [=](IArray& a, std::size_t i) { a.Set(i, value); }, std::move(variant),
            [=](const IContainer& c, const Tag& tag) {
                T read{};
                c.Get(tag, read);
                return read == expected;
            }};
}

template <class T>
TypedCase Typed(const char* label, T value, std::wstring variant) {
    return Typed(label, value, std::move(variant), value);
}

// Catches a value stored with the wrong VARIANT type or text (64-bit values and binary as text,
// narrow text through the ANSI code page, texts cut at a NUL) and a form that does not read back.
TEST(ComVariantContainer, EachValueTypeHasItsVariantForm) {
    using Bin = std::vector<unsigned char>;
    const std::vector<TypedCase> cases = {
        Typed("bool true", true, L"BOOL -1"),
        Typed("bool false", false, L"BOOL 0"),
        Typed("signed 8-bit", char{-5}, L"I1 -5"),
        Typed("unsigned 8-bit", static_cast<unsigned char>(250), L"UI1 250"),
        Typed("signed 16-bit", short{-30000}, L"I2 -30000"),
        Typed("unsigned 16-bit", static_cast<unsigned short>(60000), L"UI2 60000"),
        Typed("signed 32-bit", LONG{-2000000000}, L"I4 -2000000000"),
        Typed("unsigned 32-bit", ULONG{4000000000u}, L"UI4 4000000000"),
        Typed("signed 64-bit min", std::numeric_limits<LONGLONG>::min(),
              L"BSTR '-9223372036854775808'"),
        Typed("signed 64-bit", LONGLONG{42}, L"BSTR '42'"),
        Typed("unsigned 64-bit max", std::numeric_limits<ULONGLONG>::max(),
              L"BSTR '18446744073709551615'"),
        Typed("wide text", std::wstring(L"Scan \u0416 \U0001F600"),
              L"BSTR 'Scan \u0416 \U0001F600'"),
        Typed("wide text with a NUL", std::wstring(L"ab\0cd", 5), L"BSTR 'ab'",
              std::wstring(L"ab")),
        Typed("empty wide text", std::wstring(), L"BSTR ''"),
        Typed("narrow text in 1251", std::string("\xc6 ok"), L"BSTR '\u0416 ok'"),
        Typed("narrow text with a NUL", std::string("ab\0cd", 5), L"BSTR 'ab'", std::string("ab")),
        Typed("binary", Bin{0x00, 0xFF}, L"BSTR 'AP8='"),
        Typed("no bytes", Bin{}, L"BSTR ''"),
        Typed("three bytes", Bin{'f', 'o', 'o'}, L"BSTR 'Zm9v'"),
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.label);
        const WriterPtr writer = ComVariant::CreateContainer();
        const Tag tag(1, L"Value");
        c.put(*writer, tag);
        c.set(*writer->CreateArray(Tag(2, L"List"), 1), 0);
        EXPECT_EQ(Describe(*VariantOf(*writer).get()),
                  L"{'Value'=" + c.variant + L", 'List'=(" + c.variant + L")}");
        EXPECT_TRUE(c.read_back(*writer, tag));
        EXPECT_TRUE(c.read_back(*RoundTrip(*writer), tag));
    }
}

// Catches a version written as an array or a number instead of the text "major.minor".
TEST(ComVariantContainer, PutVersionWritesText) {
    const WriterPtr writer = ComVariant::CreateContainer();
    writer->PutVersion(Tag(1, L"V1"), VersionInfo{1, 0});
    writer->PutVersion(Tag(2, L"V2"), VersionInfo{8, 12});
    writer->PutVersion(Tag(3, L"V3"), VersionInfo{65535, 65535});
    EXPECT_EQ(Describe(*VariantOf(*writer).get()),
              L"{'V1'=BSTR '1.0', 'V2'=BSTR '8.12', 'V3'=BSTR '65535.65535'}");
    VersionInfo read;
    writer->GetVersion(Tag(2, L"V2"), read);
    EXPECT_EQ(read.major, 8);
    EXPECT_EQ(read.minor, 12);
}

// Catches version texts that are accepted though malformed, and a number above 16 bits cut to
// its low bits (70000 read as 4464) instead of refused as invalid data.
TEST(ComVariantContainer, GetVersionParsesStrictly) {
    struct Case {
        const wchar_t* text;
        int kind;  // 0: read as (major, minor)
        std::uint16_t major, minor;
    };
    const Case cases[] = {
        {L"8.12", 0, 8, 12},
        {L"0.0", 0, 0, 0},
        {L"007.010", 0, 7, 10},
        {L"65535.65535", 0, 65535, 65535},
        {L"1", kElementInvalidType, 0, 0},
        {L".5", kElementInvalidType, 0, 0},
        {L"5.", kElementInvalidType, 0, 0},
        {L"1.x", kElementInvalidType, 0, 0},
        {L"1.2.3", kElementInvalidType, 0, 0},
        {L"", kElementInvalidType, 0, 0},
        {L" 1.2", kElementInvalidType, 0, 0},
        {L"+1.2", kElementInvalidType, 0, 0},
        {L"-1.2", kElementInvalidType, 0, 0},
        {L"65536.0", kElementInvalidData, 0, 0},
        {L"70000.1", kElementInvalidData, 0, 0},
        {L"1.65536", kElementInvalidData, 0, 0},
        {L"99999999999999999999.1", kElementInvalidData, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version text '" << c.text << "'");
        const WriterPtr writer = ComVariant::CreateContainer();
        writer->Put(Tag(1, L"V"), std::wstring(c.text));
        VersionInfo read{111, 222};
        try {
            writer->GetVersion(Tag(1, L"V"), read);
            EXPECT_EQ(c.kind, 0);
            EXPECT_EQ(read.major, c.major);
            EXPECT_EQ(read.minor, c.minor);
        } catch (const ContainerElementAccessError& e) {
            EXPECT_EQ(e.access_kind(), c.kind);
            EXPECT_EQ(read.major, 111);
            EXPECT_EQ(read.minor, 222);
            // Both failures are invalid data to a reader that catches only that.
            EXPECT_NE(dynamic_cast<const InvalidDataError*>(&e), nullptr);
        }
    }
    const WriterPtr writer = ComVariant::CreateContainer();
    VersionInfo read;
    EXPECT_EQ(
        Raised<ContainerElementAccessError>([&] { writer->GetVersion(Tag(1, L"Missing"), read); }),
        kElementNotFound);
}

// Catches a name stored twice instead of replaced in place, and a replaced nested container that
// still reaches the VARIANT through an old view.
TEST(ComVariantContainer, ReplacedElementKeepsItsPlace) {
    const WriterPtr writer = ComVariant::CreateContainer();
    writer->Put(Tag(1, L"A"), LONG{1});
    const boost::shared_ptr<IContainer> nested = writer->CreateContainer(Tag(2, L"B"));
    nested->Put(Tag(1, L"X"), LONG{5});
    writer->Put(Tag(3, L"C"), LONG{3});
    writer->Put(Tag(1, L"A"), std::wstring(L"new"));
    writer->Put(Tag(2, L"B"), LONG{2});
    nested->Put(Tag(2, L"Y"), LONG{6});
    EXPECT_EQ(Describe(*VariantOf(*writer).get()), L"{'A'=BSTR 'new', 'B'=I4 2, 'C'=I4 3}");
    // The old view still works on the node that left the tree.
    LONG y = 0;
    nested->Get(Tag(2, L"Y"), y);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(Describe(*VariantOf(dynamic_cast<ComVariant::IGetComVariantSupport&>(*nested)).get()),
              L"{'X'=I4 5, 'Y'=I4 6}");
    // Creating again under a name replaces in place too, and names compare exactly.
    writer->CreateArray(Tag(3, L"C"), 0);
    writer->Put(Tag(4, L"a"), true);
    EXPECT_EQ(Describe(*VariantOf(*writer).get()),
              L"{'A'=BSTR 'new', 'B'=I4 2, 'C'=(), 'a'=BOOL -1}");
}

// Catches views that copy their node instead of sharing it, and a nested view whose VARIANT is
// not its own sub-tree.
TEST(ComVariantContainer, ViewsShareTheirNode) {
    const WriterPtr writer = ComVariant::CreateContainer();
    boost::shared_ptr<IContainer> inner = writer->CreateContainer(Tag(1, L"Inner"));
    const boost::shared_ptr<IArray> list = inner->CreateArray(Tag(1, L"List"), 2);
    inner.reset();
    list->Set(0, LONG{10});
    list->CreateContainer(1)->Put(Tag(1, L"Deep"), true);
    writer->GetContainer(Tag(1, L"Inner"))->GetArray(Tag(1, L"List"))->Set(0, LONG{11});
    EXPECT_EQ(Describe(*VariantOf(*writer).get()), L"{'Inner'={'List'=(I4 11, {'Deep'=BOOL -1})}}");
    const boost::shared_ptr<const IContainer> view = writer->GetContainer(Tag(1, L"Inner"));
    const auto& nested = dynamic_cast<const ComVariant::IGetComVariantSupport&>(*view);
    EXPECT_EQ(Describe(*VariantOf(nested).get()), L"{'List'=(I4 11, {'Deep'=BOOL -1})}");
}

// Catches an empty container that does not give a 0 x 2 array, or that does not read back.
TEST(ComVariantContainer, EmptyContainerIsZeroByTwo) {
    const platform::unique_variant v = VariantOf(*ComVariant::CreateContainer());
    ASSERT_EQ(v->vt, VT_ARRAY | VT_VARIANT);
    LONG lower = -1;
    LONG upper = -1;
    ASSERT_EQ(SafeArrayGetDim(v->parray), 2u);
    ASSERT_EQ(SafeArrayGetLBound(v->parray, 1, &lower), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(v->parray, 1, &upper), S_OK);
    EXPECT_EQ(upper - lower + 1, 0);
    ASSERT_EQ(SafeArrayGetUBound(v->parray, 2, &upper), S_OK);
    EXPECT_EQ(upper, 1);
    const auto read = ComVariant::CreateContainerFromVariant(*v.get());
    EXPECT_FALSE(read->HasElement(Tag(1, L"")));
    EXPECT_EQ(ComVariant::ContainerFromVariant(*v.get())->entries.size(), 0u);
}

// Catches a reader that does not convert through the VARIANT type system (text to numbers,
// neighbouring widths, 64-bit values through text) or accepts what the conversion refuses.
TEST(ComVariantContainer, GetConvertsReceivedValues) {
    struct Case {
        const char* label;
        std::function<platform::unique_variant()> value;
        std::function<void(const IContainer&)> check;
    };
    const auto as = [](auto expected) {
        return [expected](const IContainer& c) {
            using T = decltype(expected);
            T got{};
            EXPECT_EQ(ContainerKind<T>(c, L"V", T{}, &got), 0);
            EXPECT_EQ(got, expected);
        };
    };
    const auto fails_as = [](auto sentinel) {
        return [sentinel](const IContainer& c) {
            EXPECT_EQ(ContainerKind(c, L"V", sentinel), kElementInvalidType);
        };
    };
    using Bin = std::vector<unsigned char>;
    const std::vector<Case> cases = {
        {"I4 7 as unsigned 16-bit", [] { return I4(7); }, as(static_cast<unsigned short>(7))},
        {"BSTR '12' as signed 32-bit", [] { return Text(L"12"); }, as(LONG{12})},
        {"BSTR 'twelve' as signed 32-bit", [] { return Text(L"twelve"); }, fails_as(LONG{9})},
        {"I4 300 as signed 8-bit", [] { return I4(300); }, fails_as(char{9})},
        {"I4 -1 as unsigned 32-bit", [] { return I4(-1); }, fails_as(ULONG{9})},
        {"UI2 5 as signed 64-bit", [] { return Make(VT_UI2, USHORT{5}); }, as(LONGLONG{5})},
        {"I4 -5 as signed 64-bit", [] { return I4(-5); }, as(LONGLONG{-5})},
        {"BSTR ' 42' as signed 64-bit", [] { return Text(L" 42"); }, as(LONGLONG{42})},
        {"BSTR '+42' as unsigned 64-bit", [] { return Text(L"+42"); }, as(ULONGLONG{42})},
        {"BSTR '42 ' as signed 64-bit", [] { return Text(L"42 "); }, fails_as(LONGLONG{9})},
        {"BSTR '4 2' as signed 64-bit", [] { return Text(L"4 2"); }, fails_as(LONGLONG{9})},
        {"BSTR '0x10' as signed 64-bit", [] { return Text(L"0x10"); }, fails_as(LONGLONG{9})},
        {"BSTR '' as signed 64-bit", [] { return Text(L""); }, fails_as(LONGLONG{9})},
        {"BSTR '9223372036854775808' as signed 64-bit", [] { return Text(L"9223372036854775808"); },
         fails_as(LONGLONG{9})},
        {"BSTR '18446744073709551616' as unsigned 64-bit",
         [] { return Text(L"18446744073709551616"); }, fails_as(ULONGLONG{9})},
        // A negative text must not wrap around to a huge unsigned value.
        {"BSTR '-1' as unsigned 64-bit", [] { return Text(L"-1"); }, fails_as(ULONGLONG{9})},
        {"BSTR ' -1' as unsigned 64-bit", [] { return Text(L" -1"); }, fails_as(ULONGLONG{9})},
        {"BSTR lowest as signed 64-bit", [] { return Text(L"-9223372036854775808"); },
         as(std::numeric_limits<LONGLONG>::min())},
        {"BSTR below lowest as signed 64-bit", [] { return Text(L"-9223372036854775809"); },
         fails_as(LONGLONG{9})},
        {"BSTR highest as unsigned 64-bit", [] { return Text(L"18446744073709551615"); },
         as(std::numeric_limits<ULONGLONG>::max())},
        {"BSTR white space and zeros as signed 64-bit", [] { return Text(L"\t\r\n -007"); },
         as(LONGLONG{-7})},
        {"BSTR sign alone as signed 64-bit", [] { return Text(L"-"); }, fails_as(LONGLONG{9})},
        {"BSTR two signs as signed 64-bit", [] { return Text(L"+-1"); }, fails_as(LONGLONG{9})},
        {"BSTR white space alone as unsigned 64-bit", [] { return Text(L"  "); },
         fails_as(ULONGLONG{9})},
        {"BOOL 1 as bool", [] { return Make(VT_BOOL, SHORT{1}); }, as(true)},
        {"I4 2 as bool", [] { return I4(2); }, as(true)},
        {"BSTR 'false' as bool", [] { return Text(L"false"); }, as(false)},
        {"BSTR 'maybe' as bool", [] { return Text(L"maybe"); }, fails_as(true)},
        {"R8 1.5 as wide text", [] { return Make(VT_R8, 1.5); }, as(std::wstring(L"1.5"))},
        {"BSTR null as wide text", [] { return NullText(); }, as(std::wstring())},
        {"BSTR null as binary", [] { return NullText(); }, as(Bin{})},
        {"BSTR with a NUL as wide text", [] { return Text(std::wstring(L"ab\0c", 4)); },
         as(std::wstring(L"ab"))},
        {"BSTR with a NUL as signed 64-bit",
         [] {
             return Text(
                 std::wstring(L"12\0"
                              L"3",
                              4));
         },
         as(LONGLONG{12})},
        {"BSTR outside 1251 as narrow text", [] { return Text(L"\u0416\u4e2d"); },
         as(std::string("\xc6?"))},
        {"BSTR 'AP8' as binary", [] { return Text(L"AP8"); }, fails_as(Bin{9})},
        {"BSTR 'A P8=' as binary", [] { return Text(L"A P8="); }, fails_as(Bin{9})},
        {"I4 as binary", [] { return I4(7); }, fails_as(Bin{9})},
        {"byte array as signed 32-bit", [] { return Bytes({1}); }, fails_as(LONG{9})},
        {"EMPTY as signed 32-bit", [] { return Empty(); }, as(LONG{0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const platform::unique_variant received = Record({L"V"}, List(c.value()));
        c.check(*ComVariant::CreateContainerFromVariant(*received.get()));
    }
}

// Catches arrays or containers read as values, and a missing element not reported as such.
TEST(ComVariantContainer, GetOfArraysAndMissingElements) {
    const WriterPtr writer = ComVariant::CreateContainer();
    writer->CreateArray(Tag(1, L"List"), 1)->Set(0, LONG{1});
    writer->CreateContainer(Tag(2, L"Inner"));
    const auto array = writer->CreateArray(Tag(3, L"Unset"), 2);
    array->CreateArray(1, 0);
    EXPECT_EQ(ContainerKind(*writer, L"List", LONG{9}), kElementInvalidType);
    EXPECT_EQ(ContainerKind(*writer, L"Inner", std::wstring(L"x")), kElementInvalidType);
    EXPECT_EQ(ContainerKind(*writer, L"Missing", LONG{9}), kElementNotFound);
    EXPECT_EQ(ContainerKind(*writer, L"list", LONG{9}), kElementNotFound);
    EXPECT_EQ(ArrayKind(*array, 0, LONG{9}), kElementNotFound);
    EXPECT_EQ(ArrayKind(*array, 1, LONG{9}), kElementInvalidType);
    EXPECT_EQ(ArrayKind(*array, 2, LONG{9}), kElementNotFound);
    EXPECT_EQ(ArrayKind(*array, std::size_t{1} << 40, LONG{9}), kElementNotFound);
}

// Catches read-only access that fails where a reader of an older record expects an empty or a
// one-item array, and writable access that does not fail with the right kind.
TEST(ComVariantContainer, ReadOnlyAccessRules) {
    const WriterPtr writer = ComVariant::CreateContainer();
    writer->Put(Tag(1, L"Scalar"), LONG{7});
    writer->CreateContainer(Tag(2, L"Inner"))->Put(Tag(1, L"X"), true);
    writer->CreateArray(Tag(3, L"List"), 1)->Set(0, std::wstring(L"item"));
    const auto received = RoundTrip(*writer);
    for (const IContainer* container :
         {static_cast<const IContainer*>(writer.get()), received.get()}) {
        const IContainer& c = *container;
        EXPECT_EQ(c.GetArray(Tag(9, L"Missing"))->Size(), 0u);
        const auto scalar = c.GetArray(Tag(1, L"Scalar"));
        ASSERT_EQ(scalar->Size(), 1u);
        ULONG seven = 0;
        scalar->Get(0, seven);
        EXPECT_EQ(seven, 7u);
        const auto inner = c.GetArray(Tag(2, L"Inner"));
        ASSERT_EQ(inner->Size(), 1u);
        EXPECT_TRUE(inner->GetContainer(0)->HasElement(Tag(1, L"X")));
        std::wstring item;
        c.GetArray(Tag(3, L"List"))->Get(0, item);
        EXPECT_EQ(item, L"item");
        EXPECT_FALSE(c.GetContainer(Tag(9, L"Missing"))->HasElement(Tag(1, L"X")));
        EXPECT_EQ(Raised<ContainerElementAccessError>([&] { c.GetContainer(Tag(1, L"Scalar")); }),
                  kElementInvalidType);
        EXPECT_EQ(Raised<ContainerElementAccessError>([&] { c.GetContainer(Tag(3, L"List")); }),
                  kElementInvalidType);
        // Items of an array: an item that is no array reads as one, unset and past-the-end
        // items are not found, and a non-container is no container.
        const auto list = c.GetArray(Tag(3, L"List"));
        EXPECT_EQ(list->GetArray(0)->Size(), 1u);
        EXPECT_EQ(Raised<ArrayElementAccessError>([&] { list->GetArray(1); }), kElementNotFound);
        EXPECT_EQ(Raised<ArrayElementAccessError>([&] { list->GetContainer(0); }),
                  kElementInvalidType);
        EXPECT_EQ(Raised<ArrayElementAccessError>([&] { list->GetContainer(1); }),
                  kElementNotFound);
    }
    // A record without its version element cannot be read.
    std::uint16_t major = 9;
    std::uint16_t minor = 9;
    EXPECT_EQ(Raised<ArrayElementAccessError>(
                  [&] { ReadVersion(*received, kVersionInfoTag, major, minor); }),
              kElementNotFound);
    EXPECT_EQ(major, 9);

    IContainer& w = *writer;
    EXPECT_EQ(Raised<ContainerElementAccessError>([&] { w.GetArray(Tag(9, L"Missing")); }),
              kElementNotFound);
    EXPECT_EQ(Raised<ContainerElementAccessError>([&] { w.GetArray(Tag(1, L"Scalar")); }),
              kElementInvalidType);
    EXPECT_EQ(Raised<ContainerElementAccessError>([&] { w.GetContainer(Tag(9, L"Missing")); }),
              kElementNotFound);
    EXPECT_EQ(Raised<ContainerElementAccessError>([&] { w.GetContainer(Tag(3, L"List")); }),
              kElementInvalidType);
    const boost::shared_ptr<IArray> writable = w.GetArray(Tag(3, L"List"));
    IArray& list = *writable;
    EXPECT_EQ(Raised<ArrayElementAccessError>([&] { list.GetArray(0); }), kElementInvalidType);
    EXPECT_EQ(Raised<ArrayElementAccessError>([&] { list.GetArray(1); }), kElementNotFound);
    EXPECT_EQ(Raised<ArrayElementAccessError>([&] { list.GetContainer(0); }), kElementInvalidType);
    EXPECT_EQ(Raised<ArrayElementAccessError>([&] { list.Set(1, true); }), kElementNotFound);
    EXPECT_EQ(Raised<ArrayElementAccessError>([&] { list.CreateArray(1, 2); }), kElementNotFound);
    EXPECT_EQ(Raised<ArrayElementAccessError>([&] { list.CreateContainer(1); }), kElementNotFound);
    EXPECT_EQ(Describe(*VariantOf(*writer).get()),
              L"{'Scalar'=I4 7, 'Inner'={'X'=BOOL -1}, 'List'=(BSTR 'item')}");
}

// A record of every shape, written through the interface only.
void WriteSample(IContainer& c) {
    WriteVersion(c, kVersionInfoTag, 2, 3);
    c.Put(Tag(1, L"Count"), ULONGLONG{1} << 40);
    c.Put(Tag(2, L"Title"), std::wstring(L"\u041f\u0440\u043e\u0432\u0435\u0440\u043a\u0430"));
    PutWStringVector(c, Tag(3, L"Paths"), {L"C:\\", L"D:\\data"});
    const boost::shared_ptr<IArray> rules = c.CreateArray(Tag(4, L"Rules"), 2);
    for (std::size_t i = 0; i < 2; ++i) {
        const boost::shared_ptr<IContainer> rule = rules->CreateContainer(i);
        WriteVersion(*rule, kVersionInfoTag, 1, 0);
        rule->Put(Tag(1, L"Mask"), std::string(i == 0 ? "*.exe" : "*.dll"));
        rule->Put(Tag(2, L"Level"), static_cast<LONG>(i) - 1);
    }
    c.Put(Tag(5, L"Blob"), std::vector<unsigned char>{1, 2, 3, 250});
}

std::wstring ReadSample(const IContainer& c) {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    ReadVersion(c, kVersionInfoTag, major, minor);
    ULONGLONG count = 0;
    c.Get(Tag(1, L"Count"), count);
    std::wstring title;
    c.Get(Tag(2, L"Title"), title);
    std::vector<std::wstring> paths;
    GetWStringVector(c, Tag(3, L"Paths"), paths);
    std::wstring text = std::to_wstring(major) + L"." + std::to_wstring(minor) + L" " +
                        std::to_wstring(count) + L" " + title;
    for (const std::wstring& path : paths) text += L" " + path;
    const boost::shared_ptr<const IArray> rules = c.GetArray(Tag(4, L"Rules"));
    for (std::size_t i = 0; i < rules->Size(); ++i) {
        const boost::shared_ptr<const IContainer> rule = rules->GetContainer(i);
        ReadVersion(*rule, kVersionInfoTag, major, minor);
        std::string mask;
        LONG level = 0;
        rule->Get(Tag(1, L"Mask"), mask);
        rule->Get(Tag(2, L"Level"), level);
        text += L" " + std::wstring(mask.begin(), mask.end()) + L"=" + std::to_wstring(level);
    }
    std::vector<unsigned char> blob;
    c.Get(Tag(5, L"Blob"), blob);
    for (const unsigned char b : blob) text += L" " + std::to_wstring(b);
    return text;
}

// Catches a record that reads back differently from the VARIANT than from the in-memory tree.
TEST(ComVariantContainer, SerializerGivesTheSameRecordAsTheTree) {
    const WriterPtr writer = ComVariant::CreateContainer();
    WriteSample(*writer);
    const auto tree = StlDTree::CreateContainer();
    WriteSample(*tree);
    const std::wstring expected =
        L"2.3 1099511627776 \u041f\u0440\u043e\u0432\u0435\u0440\u043a\u0430 C:\\ D:\\data "
        L"*.exe=-1 *.dll=0 1 2 3 250";
    EXPECT_EQ(ReadSample(*tree), expected);
    EXPECT_EQ(ReadSample(*writer), expected);
    EXPECT_EQ(ReadSample(*RoundTrip(*writer)), expected);
}

// Expects the received VARIANT to be refused with a plain InvalidDataError.
void ExpectRefused(const VARIANT& v, const char* label) {
    try {
        ComVariant::CreateContainerFromVariant(v);
        ADD_FAILURE() << label << ": accepted";
    } catch (const InvalidDataError& e) {
        EXPECT_EQ(typeid(e), typeid(InvalidDataError)) << label;
        EXPECT_STREQ(e.context()->file(), kFile) << label;
        EXPECT_EQ(e.context()->description(), "") << label;
    } catch (...) {
        ADD_FAILURE() << label << ": another error";
    }
}

// VT_ARRAY|VT_VARIANT without an array.
platform::unique_variant NullArray() { return Make(VT_ARRAY | VT_VARIANT, kNull); }

// A chain of `depth` containers, each holding the next under "N".
platform::unique_variant Nested(unsigned depth) {
    platform::unique_variant v = Record({}, {});
    for (unsigned i = 1; i < depth; ++i) v = Record({L"N"}, List(std::move(v)));
    return v;
}

// Catches a malformed received VARIANT accepted (or read out of bounds) instead of refused.
TEST(ComVariantContainer, RejectsMalformedVariants) {
    struct Case {
        const char* label;
        std::function<platform::unique_variant()> make;
    };
    const std::vector<Case> cases = {
        {"a byte array",
         [] {
             return Bytes({1, 2});
         }},
        {"a text", [] { return Text(L"x"); }},
        {"empty", [] { return Empty(); }},
        {"a null array", [] { return NullArray(); }},
        {"one dimension", [] { return Items(List(Text(L"A"), I4(1))); }},
        {"three dimensions",
         [] {
             return VariantArray({{1, 0}, {2, 0}, {1, 0}}, List(Text(L"A"), I4(1)));
         }},
        {"second dimension of three",
         [] {
             return VariantArray({{1, 0}, {3, 0}}, List(Text(L"A"), I4(1), I4(2)));
         }},
        {"second dimension of one",
         [] {
             return VariantArray({{1, 0}, {1, 0}}, List(Text(L"A")));
         }},
        {"a name that is I4",
         [] {
             return VariantArray({{1, 0}, {2, 0}}, List(I4(1), I4(1)));
         }},
        {"a null name",
         [] {
             return VariantArray({{1, 0}, {2, 0}}, List(NullText(), I4(1)));
         }},
        {"a nested null array", [] { return Record({L"A"}, List(NullArray())); }},
        {"a nested array of three dimensions",
         [] {
             return Record({L"A"}, List(VariantArray({{1, 0}, {1, 0}, {1, 0}}, List(I4(1)))));
         }},
        {"a nested container with a bad name",
         [] {
             return Record({L"A"}, List(VariantArray({{1, 0}, {2, 0}}, List(I4(0), I4(1)))));
         }},
        {"a value of an invalid type",
         [] { return Record({L"A"}, List(Make(static_cast<VARTYPE>(15), 0))); }},
        {"a null reference", [] { return Record({L"A"}, List(Make(VT_BYREF | VT_I4, kNull))); }},
        {"a null reference to a variant",
         [] { return Record({L"A"}, List(Make(VT_BYREF | VT_VARIANT, kNull))); }},
        {"nested deeper than the limit", [] { return Nested(ComVariant::kMaxDepth + 1); }},
    };
    for (const Case& c : cases) ExpectRefused(*c.make().get(), c.label);
    // A reference to the container itself is refused at the top; the limit is exact.
    platform::unique_variant record = Record({L"A"}, List(I4(1)));
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
    reference.pparray = &record->parray;
    ExpectRefused(reference, "a reference to a container");
    EXPECT_NO_THROW(ComVariant::CreateContainerFromVariant(*Nested(ComVariant::kMaxDepth).get()));
}

// Catches an array whose VARIANT type says VARIANT while its elements are something else (read
// past the end of the data), and data that does not lock read anyway.
TEST(ComVariantContainer, RejectsMistypedAndUnlockableArrays) {
    SAFEARRAYBOUND bounds[2] = {{1, 0}, {2, 0}};
    platform::unique_safearray longs(SafeArrayCreate(VT_I4, 2, bounds));
    // The first element's bytes begin like a VT_BSTR name, whose pointer would lie past the data.
    LONG first[2] = {0, 0};
    LONG bstr_type = VT_BSTR;
    ASSERT_EQ(SafeArrayPutElement(longs.get(), first, &bstr_type), S_OK);
    VARIANT mistyped;
    VariantInit(&mistyped);
    mistyped.vt = VT_ARRAY | VT_VARIANT;
    mistyped.parray = longs.get();
    ExpectRefused(mistyped, "a container of I4 elements");

    const platform::unique_variant record = Record({L"A"}, List(I4(1)));
    platform::testing::FailNextSafeArrayLock();
    ExpectRefused(*record.get(), "data that does not lock");
    const platform::unique_variant nested = Record({L"A"}, List(Items(List(I4(1)))));
    platform::testing::FailNextSafeArrayLock(1);
    ExpectRefused(*nested.get(), "nested data that does not lock");
    platform::testing::CancelSafeArrayFailures();
    // Nothing stays locked after a refusal.
    EXPECT_EQ(record->parray->cLocks, 0u);
    EXPECT_EQ(nested->parray->cLocks, 0u);
}

// Catches lower bounds taken into the data, duplicate names merged, and received values (a byte
// array, a double) changed on their way out again.
TEST(ComVariantContainer, ReceivedContentComesOutUnchanged) {
    platform::unique_variant received =
        Record({L"X", L"Bytes", L"X", L"Real", L"List"},
               List(I4(1), Bytes({0, 1, 255}, 3), I4(2), Make(VT_R8, 2.5),
                    VariantArray({{2, -4}}, List(Text(L"a"), Empty()))),
               5);
    const boost::shared_ptr<ComVariant::ContainerValue> node =
        ComVariant::ContainerFromVariant(*received.get());
    // The caller's VARIANT is not referenced afterwards.
    received.reset();
    ASSERT_EQ(node->entries.size(), 5u);
    EXPECT_EQ(node->entries[4].value->GetKind(), ComVariant::Value::kArray);
    EXPECT_EQ(node->entries[1].value->GetKind(), ComVariant::Value::kOrdinal);
    ComVariant::ContainerImpl view(node);
    LONG x = 0;
    view.Get(Tag(1, L"X"), x);
    EXPECT_EQ(x, 1);
    EXPECT_TRUE(view.HasElement(Tag(1, L"Real")));
    EXPECT_EQ(Describe(*VariantOf(view).get()),
              L"{'X'=I4 1, 'Bytes'=UI1[00 01 FF]@3, 'X'=I4 2, 'Real'=R8 2.5, "
              L"'List'=(BSTR 'a', EMPTY)}");
    // Writing the name again replaces the first of the two.
    view.Put(Tag(1, L"X"), LONG{3});
    view.Put(Tag(2, L"Real"), true);
    EXPECT_EQ(Describe(*VariantOf(view).get()),
              L"{'X'=I4 3, 'Bytes'=UI1[00 01 FF]@3, 'X'=I4 2, 'Real'=BOOL -1, "
              L"'List'=(BSTR 'a', EMPTY)}");
}

// Catches an upper bound that wraps around the LONG range read as a huge or negative count.
TEST(ComVariantContainer, BoundsAtTheEndsOfTheLongRange) {
    constexpr LONG kLowest = -0x7FFFFFFF - 1;
    const platform::unique_variant empty = Record({}, {}, kLowest);
    EXPECT_EQ(ComVariant::ContainerFromVariant(*empty.get())->entries.size(), 0u);
    const platform::unique_variant record =
        Record({L"List"}, List(VariantArray({{2, 0x7FFFFFFF}}, List(I4(1), I4(2)))), 0x7FFFFFFF);
    EXPECT_EQ(Describe(*VariantOf(dynamic_cast<const ComVariant::IGetComVariantSupport&>(
                                      *ComVariant::CreateContainerFromVariant(*record.get())))
                            .get()),
              L"{'List'=(I4 1, I4 2)}");
}

// Catches a reference copied as a pointer into the caller's data (read after it is gone) instead
// of as the value it refers to.
TEST(ComVariantContainer, ReferencesAreCopiedAsValues) {
    auto value = std::make_unique<LONG>(41);
    platform::unique_variant text = Text(L"by reference");
    platform::unique_variant list = Items(List(I4(1), I4(2)));
    VARIANT* inner = list.get();
    const platform::unique_variant received =
        Record({L"Long", L"Text", L"List"},
               List(Make(VT_BYREF | VT_I4, value.get()), Make(VT_BYREF | VT_BSTR, &text->bstrVal),
                    Make(VT_BYREF | VT_VARIANT, inner)));
    const auto container = ComVariant::CreateContainerFromVariant(*received.get());
    value.reset();
    text.reset();
    list.reset();
    LONG got = 0;
    container->Get(Tag(1, L"Long"), got);
    EXPECT_EQ(got, 41);
    std::wstring got_text;
    container->Get(Tag(2, L"Text"), got_text);
    EXPECT_EQ(got_text, L"by reference");
    EXPECT_EQ(container->GetArray(Tag(3, L"List"))->Size(), 2u);
    EXPECT_EQ(
        Describe(
            *VariantOf(dynamic_cast<const ComVariant::IGetComVariantSupport&>(*container)).get()),
        L"{'Long'=I4 41, 'Text'=BSTR 'by reference', 'List'=(I4 1, I4 2)}");
}

// Catches a reader that copies what references share each time it is reached: two items that
// refer to the same next level double the work at every level (2^20 nodes here, 2^60 at depth
// 60), and one text referred to from many slots is copied for each of them.
TEST(ComVariantContainer, SharedReferencesHaveABudget) {
    std::vector<platform::unique_variant> levels;
    levels.reserve(21);  // the references point into the elements
    levels.push_back(Items(List(I4(1), I4(2))));
    for (int i = 0; i < 20; ++i) {
        VARIANT* next = levels.back().get();
        levels.push_back(
            Items(List(Make(VT_BYREF | VT_VARIANT, next), Make(VT_BYREF | VT_VARIANT, next))));
    }
    ExpectRefused(*Record({L"Tree"}, List(Make(VT_BYREF | VT_VARIANT, levels.back().get()))).get(),
                  "depth 20, shared levels");

    platform::unique_variant text = Text(std::wstring(128 * 1024, L'x'));
    std::vector<platform::unique_variant> refs;
    for (int i = 0; i < 64; ++i) refs.push_back(Make(VT_BYREF | VT_BSTR, &text->bstrVal));
    ExpectRefused(*Record({L"Texts"}, List(Items(std::move(refs)))).get(), "one text, 64 refs");

    // Sharing within the budget is read as before: each reference as its own copy.
    const platform::unique_variant two =
        Record({L"A", L"B"}, List(Make(VT_BYREF | VT_VARIANT, levels[2].get()),
                                  Make(VT_BYREF | VT_BSTR, &text->bstrVal)));
    const auto container = ComVariant::CreateContainerFromVariant(*two.get());
    EXPECT_EQ(container->GetArray(Tag(1, L"A"))->Size(), 2u);
    std::wstring got;
    container->Get(Tag(2, L"B"), got);
    EXPECT_EQ(got.size(), 128u * 1024);
}

// Catches the out VARIANT released before the new one is complete (lost on failure), or not
// released at all on success (a leak under the sanitizers).
TEST(ComVariantContainer, GetComVariantKeepsTargetOnFailure) {
    const WriterPtr writer = ComVariant::CreateContainer();
    writer->CreateArray(Tag(1, L"List"), 1)->Set(0, std::wstring(L"item"));
    writer->Put(Tag(2, L"Name"), std::wstring(L"value"));
    struct Case {
        const char* label;
        std::function<void()> arm;
        bool internal;  // InternalError, else _com_error E_OUTOFMEMORY
    };
    const Case cases[] = {
        {"root not created", [] { platform::testing::FailNextSafeArrayCreate(); }, true},
        {"nested not created", [] { platform::testing::FailNextSafeArrayCreate(1); }, true},
        {"root not locked", [] { platform::testing::FailNextSafeArrayLock(); }, true},
        {"nested not locked", [] { platform::testing::FailNextSafeArrayLock(1); }, true},
        {"a name not copied", [] { platform::testing::FailNextBstrAllocation(); }, false},
        {"a value not copied", [] { platform::testing::FailNextBstrAllocation(2); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        platform::unique_variant out = Text(L"previous");
        c.arm();
        try {
            static_cast<void>(writer->GetComVariant(out.get()));
            ADD_FAILURE() << "no error";
        } catch (const InternalError& e) {
            EXPECT_TRUE(c.internal);
            EXPECT_STREQ(e.context()->file(), kFile);
        } catch (const _com_error& e) {
            EXPECT_FALSE(c.internal);
            EXPECT_EQ(e.Error(), E_OUTOFMEMORY);
        }
        platform::testing::CancelSafeArrayFailures();
        platform::testing::CancelBstrFailure();
        EXPECT_EQ(Describe(*out.get()), L"BSTR 'previous'");
    }
    platform::unique_variant out = Text(L"previous");
    ASSERT_EQ(writer->GetComVariant(out.get()), S_OK);
    EXPECT_EQ(Describe(*out.get()), L"{'List'=(BSTR 'item'), 'Name'=BSTR 'value'}");
    EXPECT_EQ(writer->GetComVariant(nullptr), E_POINTER);
}

// Catches an item never set that crashes the conversion or leaves a hole in the SAFEARRAY.
TEST(ComVariantContainer, UnsetItemsBecomeEmpty) {
    const WriterPtr writer = ComVariant::CreateContainer();
    writer->CreateArray(Tag(1, L"List"), 3)->Set(1, LONG{5});
    EXPECT_EQ(Describe(*VariantOf(*writer).get()), L"{'List'=(EMPTY, I4 5, EMPTY)}");
}

}  // namespace
