// Marshalling of VARIANTs, BSTRs and arrays into wire messages and back, and the refusal of
// malformed received data.
#include "com/remoting.h"
#include "com/safearray.h"

#include <capnp/message.h>
#include <capnp/serialize.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using platform::unique_variant;
namespace remoting = platform::remoting;
namespace wire = platform::remoting::wire;

// The tests compare with this exact code, so a decoder that refuses malformed data with some other
// failure does not pass.
constexpr HRESULT kBadData = HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA);

// EncodeVariant needs a Session, but no value encoded here holds an interface pointer, so there is
// nothing to export or run. The methods answer E_NOTIMPL rather than S_OK because they do no work
// and Export leaves its client unset.
class NoObjects final : public remoting::Session {
public:
    HRESULT Export(IUnknown*, REFIID, wire::ComObject::Client*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT Run(kj::Function<kj::Promise<HRESULT>()>) noexcept override { return E_NOTIMPL; }
    void Dispose(wire::ComObject::Client) noexcept override {}
};

// Flattens the message into its segment table followed by its segments, always whole 8-byte words.
// The result is a copy in a byte vector, because the word array dies on return and the tests cut
// the data at chosen byte positions.
std::vector<unsigned char> Bytes(capnp::MessageBuilder& message) {
    const kj::Array<capnp::word> words = capnp::messageToFlatArray(message);
    const auto bytes = words.asBytes();
    return {bytes.begin(), bytes.end()};
}

// The message of a value list holding the given VARIANTs.
std::vector<unsigned char> Encode(const std::vector<const VARIANT*>& values) {
    capnp::MallocMessageBuilder message;
    // A Cap'n Proto list has a fixed length once initialised, so the count is given before any
    // entry is filled.
    auto list = message.initRoot<wire::ValueList>().initValues(values.size());
    NoObjects session;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // EXPECT rather than ASSERT: a fatal assertion returns void and would not compile in a
        // function that returns a value. A refused value is reported and the message is still
        // built.
        EXPECT_EQ(remoting::EncodeVariant(*values[i], list[i].initVariant(), session), S_OK);
    }
    return Bytes(message);
}

HRESULT Decode(const std::vector<unsigned char>& bytes, std::vector<unique_variant>* out) {
    return remoting::DecodeVariantList(bytes.data(), bytes.size(), out);
}

// A message with one VARIANT that build() fills directly.
std::vector<unsigned char> Raw(const std::function<void(wire::Variant::Builder)>& build) {
    capnp::MallocMessageBuilder message;
    // Goes round EncodeVariant, so build() can write counts, bounds and IIDs that contradict each
    // other. The root is the same one-entry ValueList that Encode would make, so Decode reads both
    // alike.
    build(message.initRoot<wire::ValueList>().initValues(1)[0].initVariant());
    return Bytes(message);
}

// length counts characters, not bytes, and is taken as given, so embedded NULs survive. A length
// of 0 still allocates a string, which makes it differ from a null BSTR. The VARIANT owns the
// string.
unique_variant Bstr(const wchar_t* text, UINT length) {
    unique_variant v;
    v->vt = VT_BSTR;
    v->bstrVal = SysAllocStringLen(text, length);
    return v;
}

}  // namespace

// Every scalar type keeps its type and its bits.
TEST(RemotingMarshal, ScalarsKeepTypeAndValue) {
    struct Case {
        const char* name;
        VARTYPE vt;
        // Written through llVal whatever the type, so narrower types use the low bytes: -5 leaves
        // 0xFB in the byte that VT_I1 reads.
        LONGLONG bits;
    };
    const Case cases[] = {
        {"empty", VT_EMPTY, 0},
        {"null", VT_NULL, 0},
        {"i1", VT_I1, -5},
        {"ui1", VT_UI1, 250},
        {"i2", VT_I2, -30000},
        {"ui2", VT_UI2, 65000},
        {"i4", VT_I4, -2000000000},
        {"ui4", VT_UI4, 4000000000},
        {"i8", VT_I8, INT64_MIN},
        {"ui8", VT_UI8, -1},
        {"int", VT_INT, -7},
        {"uint", VT_UINT, 7},
        {"error", VT_ERROR, E_FAIL},
        {"bool", VT_BOOL, VARIANT_TRUE},
        {"cy", VT_CY, 123456789012345},
        {"r8", VT_R8, 0x400921FB54442D18},
        {"date", VT_DATE, 0x40E5F4C000000000},
        {"r4", VT_R4, 0x40490FDB},
    };
    for (const Case& c : cases) {
        // A plain VARIANT will do, since none of these types owns memory that must be cleared.
        VARIANT v;
        VariantInit(&v);
        v.vt = c.vt;
        v.llVal = c.bits;
        std::vector<unique_variant> out;
        ASSERT_EQ(Decode(Encode({&v}), &out), S_OK) << c.name;
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0]->vt, c.vt) << c.name;
        // Only the bytes the type defines are compared. For i2 the upper six bytes of llVal hold
        // sign extension that need not cross. With width 0, for empty and null, the vt check above
        // is the whole test.
        const std::size_t width = c.vt == VT_I1 || c.vt == VT_UI1                      ? 1
                                  : c.vt == VT_I2 || c.vt == VT_UI2 || c.vt == VT_BOOL ? 2
                                  : c.vt == VT_I4 || c.vt == VT_UI4 || c.vt == VT_INT ||
                                          c.vt == VT_UINT || c.vt == VT_ERROR || c.vt == VT_R4
                                      ? 4
                                  : c.vt == VT_EMPTY || c.vt == VT_NULL ? 0
                                                                        : 8;
        EXPECT_EQ(std::memcmp(&out[0]->llVal, &v.llVal, width), 0) << c.name;
    }
}

// BSTRs keep embedded NULs, odd byte counts, and the difference between null and empty.
TEST(RemotingMarshal, BstrsKeepBytesAndNullness) {
    unique_variant text = Bstr(L"a\0b", 3);
    unique_variant empty = Bstr(L"", 0);
    unique_variant null;
    null->vt = VT_BSTR;
    unique_variant odd;
    odd->vt = VT_BSTR;
    // Three bytes are no whole number of wide characters, so a length sent in characters would
    // lose the remainder.
    odd->bstrVal = SysAllocStringByteLen("xyz", 3);

    std::vector<unique_variant> out;
    ASSERT_EQ(Decode(Encode({text.get(), empty.get(), null.get(), odd.get()}), &out), S_OK);
    ASSERT_EQ(out.size(), 4u);
    ASSERT_EQ(SysStringLen(out[0]->bstrVal), 3u);
    EXPECT_EQ(std::wstring(out[0]->bstrVal, 3), std::wstring(L"a\0b", 3));
    // The length cannot tell the two apart, as SysStringLen gives 0 for a null BSTR as well; the
    // pointer has to be checked.
    ASSERT_NE(out[1]->bstrVal, nullptr);
    EXPECT_EQ(SysStringLen(out[1]->bstrVal), 0u);
    EXPECT_EQ(out[2]->bstrVal, nullptr);
    EXPECT_EQ(SysStringByteLen(out[3]->bstrVal), 3u);
    EXPECT_EQ(std::memcmp(out[3]->bstrVal, "xyz", 3), 0);
}

// Arrays of bytes, BSTRs and VARIANTs (nested) keep bounds, order and elements, in one and two
// dimensions; a null array stays null.
TEST(RemotingMarshal, ArraysKeepBoundsAndElements) {
    // Each bound is a count, then a lower bound: indexes 1 to 2 and -1 to 1, 2 * 3 = 6 cells.
    SAFEARRAYBOUND grid_bounds[] = {{2, 1}, {3, -1}};  // leftmost first
    unique_variant grid;
    grid->vt = VT_ARRAY | VT_VARIANT;
    grid->parray = SafeArrayCreate(VT_VARIANT, 2, grid_bounds);
    ASSERT_NE(grid->parray, nullptr);
    auto* cells = static_cast<VARIANT*>(grid->parray->pvData);
    for (LONG i = 0; i < 6; ++i) {
        cells[i].vt = VT_I4;
        cells[i].lVal = i * 10;
    }
    SAFEARRAYBOUND inner_bound = {2, 0};
    // Replaces the number 50 in the last cell. The grid now owns the nested array and frees it
    // with its own elements.
    cells[5].vt = VT_ARRAY | VT_BSTR;
    cells[5].parray = SafeArrayCreate(VT_BSTR, 1, &inner_bound);
    // Element 1 stays null on purpose: it is checked below to come back null, not empty.
    static_cast<BSTR*>(cells[5].parray->pvData)[0] = SysAllocString(L"inner");

    unique_variant bytes;
    bytes->vt = VT_ARRAY | VT_UI1;
    bytes->parray = SafeArrayCreateVector(VT_UI1, 0, 300);
    // The values wrap at 256, so i = 37 stores 259 - 256 = 3.
    for (int i = 0; i < 300; ++i) static_cast<BYTE*>(bytes->parray->pvData)[i] = BYTE(i * 7);

    unique_variant null_array;
    null_array->vt = VT_ARRAY | VT_BSTR;

    std::vector<unique_variant> out;
    ASSERT_EQ(Decode(Encode({grid.get(), bytes.get(), null_array.get()}), &out), S_OK);
    ASSERT_EQ(out.size(), 3u);

    SAFEARRAY* got = out[0]->parray;
    EXPECT_EQ(out[0]->vt, VT_ARRAY | VT_VARIANT);
    ASSERT_EQ(SafeArrayGetDim(got), 2u);
    LONG bound = 0;
    EXPECT_EQ(SafeArrayGetLBound(got, 1, &bound), S_OK);
    EXPECT_EQ(bound, 1);
    // Dimensions are numbered from 1, leftmost first. The second starts at -1 with 3 elements, so
    // it ends at -1 + 3 - 1 = 1.
    EXPECT_EQ(SafeArrayGetUBound(got, 2, &bound), S_OK);
    EXPECT_EQ(bound, 1);
    LONG at[] = {2, 0};  // second row, middle column: storage index 1 + 1 * 2 = 3
    VARIANT element;
    VariantInit(&element);
    // Returns a copy of the cell; as a VT_I4 it owns nothing and needs no VariantClear.
    ASSERT_EQ(SafeArrayGetElement(got, at, &element), S_OK);
    EXPECT_EQ(element.vt, VT_I4);
    EXPECT_EQ(element.lVal, 30);
    const auto* got_cells = static_cast<VARIANT*>(got->pvData);
    ASSERT_EQ(got_cells[5].vt, VT_ARRAY | VT_BSTR);
    EXPECT_EQ(std::wstring(static_cast<BSTR*>(got_cells[5].parray->pvData)[0]), L"inner");
    EXPECT_EQ(static_cast<BSTR*>(got_cells[5].parray->pvData)[1], nullptr);

    ASSERT_EQ(out[1]->vt, VT_ARRAY | VT_UI1);
    // Fatal if wrong, because the comparison below reads 300 bytes from the decoded array.
    ASSERT_EQ(out[1]->parray->rgsabound[0].cElements, 300u);
    EXPECT_EQ(std::memcmp(out[1]->parray->pvData, bytes->parray->pvData, 300), 0);

    EXPECT_EQ(out[2]->vt, VT_ARRAY | VT_BSTR);
    EXPECT_EQ(out[2]->parray, nullptr);
}

// Types that cannot cross are refused on the sending side.
TEST(RemotingMarshal, UnsupportedTypesAreRefusedWhenSent) {
    LONG target = 0;
    VARIANT byref;
    VariantInit(&byref);
    // A reference is an address in the sender's own memory.
    byref.vt = VT_BYREF | VT_I4;
    byref.plVal = &target;
    unique_variant ints;
    // The element type is what is refused: a single VT_I4 crosses, as the scalar test shows.
    ints->vt = VT_ARRAY | VT_I4;
    ints->parray = SafeArrayCreateVector(VT_I4, 0, 2);
    capnp::MallocMessageBuilder message;
    NoObjects session;
    auto v = message.initRoot<wire::Variant>();
    EXPECT_EQ(remoting::EncodeVariant(byref, v, session), DISP_E_BADVARTYPE);
    EXPECT_EQ(remoting::EncodeVariant(*ints.get(), v, session), DISP_E_BADVARTYPE);
}

// Malformed data fails with RPC_X_BAD_STUB_DATA and leaves the output as it was.
TEST(RemotingMarshal, MalformedDataIsRefused) {
    using Build = std::function<void(wire::Variant::Builder)>;
    // Makes a Build from pairs of element count and lower bound, plus a function that fills the
    // elements. Nothing ties the two together, so a case can make them disagree.
    auto array = [](std::vector<std::pair<std::uint32_t, std::int32_t>> bounds,
                    std::function<void(wire::SafeArray::Builder)> elements) -> Build {
        // Captures by copy, since the Build runs long after the arguments of array() are gone.
        return [=](wire::Variant::Builder v) {
            auto a = v.initArray();
            auto list = a.initBounds(bounds.size());
            for (std::size_t i = 0; i < bounds.size(); ++i) {
                list[i].setElements(bounds[i].first);
                list[i].setLowerBound(bounds[i].second);
            }
            elements(a);
        };
    };
    auto variants = [](unsigned n) {
        return [n](wire::SafeArray::Builder a) { a.initVariants(n); };
    };
    struct Case {
        const char* name;
        Build build;
    };
    // Each array case aims at one rule. Nine dimensions of 1 do match their single element, so
    // only the number of dimensions is wrong. 65536 * 65536 is 2^32, which cut to 32 bits would be
    // 0 and agree with the empty list. A lower bound of 0x7FFFFFFF with 2 elements would end at
    // 0x80000000, beyond a LONG. An IID has 16 bytes, not 15.
    const Case cases[] = {
        {"no dimensions", array({}, variants(0))},
        {"nine dimensions", array(std::vector<std::pair<std::uint32_t, std::int32_t>>(9, {1, 0}),
                                  variants(1))},
        {"fewer elements than the bounds", array({{3, 0}, {2, 0}}, variants(5))},
        {"more elements than the bounds", array({{2, 0}}, variants(3))},
        {"count beyond 32 bits", array({{65536, 0}, {65536, 0}}, variants(0))},
        {"upper bound overflows", array({{2, 0x7FFFFFFF}}, variants(2))},
        {"too many empty elements", array({{(1u << 20) + 1, 0}},
                                          variants((1u << 20) + 1))},
        {"bytes counted wrong",
         array({{4, 0}}, [](wire::SafeArray::Builder a) { a.initBytes(3); })},
        {"interface named by a short IID",
         [](wire::Variant::Builder v) { v.initUnknown().initIid(15); }},
        {"interface named by another IID",
         [](wire::Variant::Builder v) { v.initUnknown().setIid(remoting::GuidBytes(IID_IDispatch)); }},
        {"nesting too deep",
         [](wire::Variant::Builder v) {
             // Builds kMaxNesting + 2 arrays, each the only element of the one before. Bounds and
             // counts agree at every level, leaving the depth as the only reason to refuse.
             for (unsigned depth = 0; depth <= remoting::kMaxNesting + 1; ++depth) {
                 auto a = v.initArray();
                 a.initBounds(1)[0].setElements(1);
                 v = a.initVariants(1)[0];
             }
         }},
    };
    for (const Case& c : cases) {
        // Starts with two entries so that a decoder that clears or appends before it fails is
        // noticed.
        std::vector<unique_variant> out(2);
        EXPECT_EQ(Decode(Raw(c.build), &out), kBadData) << c.name;
        EXPECT_EQ(out.size(), 2u) << c.name;
    }

    std::vector<unique_variant> out;
    const std::vector<unsigned char> good = Raw([](wire::Variant::Builder v) { v.setInt32(1); });
    EXPECT_EQ(remoting::DecodeVariantList(good.data(), good.size() - 1, &out), kBadData)
        << "not whole words";
    // Drops one whole word, so the size is still a multiple of 8 and the refusal must come from
    // the segment table promising more data than there is.
    std::vector<unsigned char> cut(good.begin(), good.end() - 8);
    EXPECT_EQ(Decode(cut, &out), kBadData) << "truncated";
    std::vector<unsigned char> garbage(64, 0xFF);
    EXPECT_EQ(Decode(garbage, &out), kBadData) << "garbage";
    EXPECT_TRUE(out.empty());

    capnp::MallocMessageBuilder message;
    // The message itself is well formed; only the kind of value in the entry is wrong.
    message.initRoot<wire::ValueList>().initValues(1)[0].setSigned(5);
    EXPECT_EQ(Decode(Bytes(message), &out), kBadData) << "an integer where a VARIANT belongs";
}
