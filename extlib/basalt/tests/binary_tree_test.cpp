// The binary form of the in-memory tree, byte for byte: big-endian numbers, 8-byte counts and
// lengths, ascending ids, UTF-16 text, and the reader's rejection of malformed bytes.
#include "hex_bytes.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "serialization/stldt_binary_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace basalt::Serialization;
using basalt::testing::Concat;
using basalt::testing::Hex;
using basalt::testing::ToHex;

using TreePtr = boost::shared_ptr<IExtendedContainer<IGetBinarySupport, IContainer>>;

// Compared as a whole with what(), so the spelling, the path and the number in parentheses are all
// part of the expected result.
constexpr const char* kInvalidDataText =
    "Error occured at extlib/basalt/src/serialization/stldt_container_impl(1193). Subsystem: "
    "0x0. Code: 0x0.";

// A failed write is recorded with EXPECT because ASSERT needs a function returning void; the
// caller then gets an empty vector and its own comparison fails as well.
std::vector<char> Write(const IGetBinarySupport& tree) {
    std::vector<char> bytes;
    EXPECT_TRUE(tree.GetBinary(bytes, false));
    return bytes;
}

// Errors of the reader pass through to the caller, which is what ExpectInvalidData relies on.
TreePtr Read(const std::vector<char>& bytes) {
    return StlDTree::CreateContainerFromBinary(bytes.data(), bytes.size());
}

// Expects the reader to reject the bytes with a plain InvalidDataError at its line.
void ExpectInvalidData(const std::vector<char>& bytes, const std::string& label) {
    try {
        Read(bytes);
        ADD_FAILURE() << label << ": read without error: " << ToHex(bytes);
    } catch (const InvalidDataError& e) {
        // The catch clause also takes classes derived from InvalidDataError, so the exact type is
        // compared separately.
        EXPECT_EQ(typeid(e), typeid(InvalidDataError)) << label;
        EXPECT_STREQ(e.what(), kInvalidDataText) << label;
    } catch (const std::exception& e) {
        ADD_FAILURE() << label << ": " << typeid(e).name() << ": " << e.what();
    }
}

// Count 2, then two elements in id order. Id 1 has type 5 and the value 5. Id FF00 has type 0D, an
// array of 2 items, each a type code 4 with a 16-bit value, 1 and 0. Items carry a type code but
// no id. The sizes are 8 + 12 + 16 + 6 + 6 = 48 bytes.
const std::vector<char> kPartExample =
    Hex("00 00 00 00 00 00 00 02"
        "00 00 00 01 00 00 00 05 00 00 00 05"
        "00 00 FF 00 00 00 00 0D 00 00 00 00 00 00 00 02"
        "00 00 00 04 00 01"
        "00 00 00 04 00 00");

// Catches any byte of the exchanged form that differs from the service's.
TEST(BinaryTree, ReferenceExampleBothWays) {
    const auto tree = StlDTree::CreateContainer();
    tree->Put(Tag(1, L"Value"), LONG{5});
    WriteVersion(*tree, kVersionInfoTag, 1, 0);
    EXPECT_EQ(ToHex(Write(*tree)), ToHex(kPartExample));
    // TrailingBytesAreIgnored uses 48 as the end of this form, so the size is pinned here.
    ASSERT_EQ(kPartExample.size(), 48u);

    const auto read = Read(kPartExample);
    LONG value = 0;
    read->Get(Tag(1, L"Value"), value);
    EXPECT_EQ(value, 5);
    // Starting at 9 shows that ReadVersion really set both numbers, above all the minor one, whose
    // expected value is 0.
    std::uint16_t major = 9, minor = 9;
    ReadVersion(*read, kVersionInfoTag, major, minor);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(Write(*read), kPartExample);
}

// Catches an empty tree written with a header or read as an error.
TEST(BinaryTree, EmptyTreeIsEightZeroBytes) {
    const std::vector<char> empty = Hex("00 00 00 00 00 00 00 00");
    EXPECT_EQ(Write(*StlDTree::CreateContainer()), empty);
    const auto read = Read(empty);
    // Id 0 is the one a reader would find if it took the zero bytes for an element.
    EXPECT_FALSE(read->HasElement(Tag(0, L"")));
    EXPECT_EQ(Write(*read), empty);
}

// Catches elements written in insertion order or in signed id order.
TEST(BinaryTree, ElementsInAscendingUnsignedIdOrder) {
    const auto tree = StlDTree::CreateContainer();
    // The ids are put out of order on purpose. Compared as signed numbers, 0x80000000 would be
    // negative and come first; as unsigned it comes last. The value is the low seven bits of the
    // id, so 5 gives 05, while 0xFF00 and 0x80000000 give 00.
    for (const std::uint32_t id : {5u, 0x80000000u, 1u, 0xFF00u, 0u}) {
        tree->Put(Tag(id, L""), static_cast<unsigned char>(id & 0x7F));
    }
    EXPECT_EQ(ToHex(Write(*tree)), ToHex(Hex("00 00 00 00 00 00 00 05"
                                             "00 00 00 00 00 00 00 02 00"
                                             "00 00 00 01 00 00 00 02 01"
                                             "00 00 00 05 00 00 00 02 05"
                                             "00 00 FF 00 00 00 00 02 00"
                                             "80 00 00 00 00 00 00 02 00")));
}

// Catches a wrong type code, byte order, width, length unit or text encoding of any type.
TEST(BinaryTree, PayloadOfEachType) {
    // One element under tag id 1: put writes it, element is its expected hex without the leading
    // element count, and verify checks it after reading.
    struct Case {
        const char* label;
        std::function<void(IContainer&)> put;
        const char* element;  // tag id 1, type code, payload
        std::function<void(const IContainer&)> verify;
    };
    const Tag tag(1, L"Value");
    // Builds a verify function from the expected value. The type of that value selects the Get
    // overload, so the argument must have the same type that was put, hence the casts and braces
    // in the table. The value and the tag are captured by copy because the returned function
    // outlives this call.
    auto expect = [tag](auto expected) {
        return [tag, expected](const IContainer& c) {
            decltype(expected) value{};
            c.Get(tag, value);
            EXPECT_EQ(value, expected);
        };
    };
    // Negative numbers are two's complement, high byte first: -2 as 16 bits is FFFE. Text lengths
    // count units, not bytes: "ab" has length 2 in both encodings but takes 2 bytes narrow and 4
    // wide. The emoji followed by U+0416 has length 3, for D83D DE00 0416.
    const Case cases[] = {
        {"signed 8-bit", [&](IContainer& c) { c.Put(tag, char{-1}); }, "00000001 00000001 FF",
         expect(char{-1})},
        {"unsigned 8-bit", [&](IContainer& c) { c.Put(tag, static_cast<unsigned char>(0xAB)); },
         "00000001 00000002 AB", expect(static_cast<unsigned char>(0xAB))},
        {"signed 16-bit", [&](IContainer& c) { c.Put(tag, short{-2}); }, "00000001 00000003 FFFE",
         expect(short{-2})},
        {"unsigned 16-bit", [&](IContainer& c) { c.Put(tag, static_cast<unsigned short>(0x1234)); },
         "00000001 00000004 1234", expect(static_cast<unsigned short>(0x1234))},
        {"signed 32-bit", [&](IContainer& c) { c.Put(tag, LONG{-2}); },
         "00000001 00000005 FFFFFFFE", expect(LONG{-2})},
        {"unsigned 32-bit", [&](IContainer& c) { c.Put(tag, ULONG{0x89ABCDEF}); },
         "00000001 00000006 89ABCDEF", expect(ULONG{0x89ABCDEF})},
        {"signed 64-bit", [&](IContainer& c) { c.Put(tag, LONGLONG{-0x0102030405060708}); },
         "00000001 00000007 FEFDFCFBFAF9F8F8", expect(LONGLONG{-0x0102030405060708})},
        {"unsigned 64-bit", [&](IContainer& c) { c.Put(tag, ULONGLONG{0x8000000000000001}); },
         "00000001 00000008 8000000000000001", expect(ULONGLONG{0x8000000000000001})},
        {"narrow string, bytes as held", [&](IContainer& c) { c.Put(tag, std::string("ab\xff")); },
         "00000001 00000009 0000000000000003 6162FF", expect(std::string("ab\xff"))},
        {"empty narrow string", [&](IContainer& c) { c.Put(tag, std::string()); },
         "00000001 00000009 0000000000000000", expect(std::string())},
        {"wide string", [&](IContainer& c) { c.Put(tag, std::wstring(L"ab")); },
         "00000001 0000000A 0000000000000002 0061 0062", expect(std::wstring(L"ab"))},
        {"wide string outside the BMP",
         [&](IContainer& c) { c.Put(tag, std::wstring(L"\U0001F600\u0416")); },
         "00000001 0000000A 0000000000000003 D83D DE00 0416",
         expect(std::wstring(L"\U0001F600\u0416"))},
        {"wide string with a lone surrogate",
         [&](IContainer& c) {
             // A low surrogate with no high one before it is kept as the single unit DC00 in both
             // directions, not rejected or replaced.
             c.Put(tag, std::wstring{wchar_t(0xDC00), L'x'});
         },
         "00000001 0000000A 0000000000000002 DC00 0078",
         expect(std::wstring{wchar_t(0xDC00), L'x'})},
        {"bool true", [&](IContainer& c) { c.Put(tag, true); }, "00000001 0000000B 01",
         expect(true)},
        {"bool false", [&](IContainer& c) { c.Put(tag, false); }, "00000001 0000000B 00",
         expect(false)},
        {"binary",
         [&](IContainer& c) {
             c.Put(tag, std::vector<unsigned char>{0x00, 0xFF});
         },
         "00000001 0000000C 0000000000000002 00FF", expect(std::vector<unsigned char>{0x00, 0xFF})},
        {"array",
         [&](IContainer& c) {
             // Items of one array may differ in type, since each is written with its own type
             // code.
             const auto array = c.CreateArray(tag, 2);
             array->Set(0, static_cast<unsigned short>(1));
             array->Set(1, true);
         },
         "00000001 0000000D 0000000000000002 00000004 0001 0000000B 01",
         [&](const IContainer& c) {
             bool value = false;
             c.GetArray(tag)->Get(1, value);
             EXPECT_TRUE(value);
         }},
        {"empty array", [&](IContainer& c) { c.CreateArray(tag, 0); },
         "00000001 0000000D 0000000000000000",
         [&](const IContainer& c) { EXPECT_EQ(c.GetArray(tag)->Size(), 0u); }},
        {"container",
         [&](IContainer& c) {
             // The nested container has the same form as a root: an 8-byte count and then its
             // elements, placed right after the type code 0E.
             c.CreateContainer(tag)->Put(Tag(3, L"X"), static_cast<unsigned char>(7));
         },
         "00000001 0000000E 0000000000000001 00000003 00000002 07",
         [&](const IContainer& c) {
             unsigned char value = 0;
             c.GetContainer(tag)->Get(Tag(3, L"X"), value);
             EXPECT_EQ(value, 7);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto tree = StlDTree::CreateContainer();
        c.put(*tree);
        // The leading count of 1 is shared by all the cases, so the table leaves it out.
        const std::vector<char> expected = Concat({Hex("00 00 00 00 00 00 00 01"), Hex(c.element)});
        EXPECT_EQ(ToHex(Write(*tree)), ToHex(expected));
        // Reads the expected bytes rather than the written ones, so a mistake made alike by writer
        // and reader cannot cancel out.
        const auto read = Read(expected);
        c.verify(*read);
        EXPECT_EQ(ToHex(Write(*read)), ToHex(expected));
    }
}

// Catches a bool read only as 0 or 1, or written back as the byte it was read from.
TEST(BinaryTree, BoolReadAsNonZeroWrittenAsOne) {
    // The bytes 02 and FF are both true, though neither is what the writer gives for true.
    const auto read = Read(Hex("0000000000000002 00000001 0000000B 02 00000002 0000000B FF"));
    bool first = false, second = false;
    read->Get(Tag(1, L""), first);
    read->Get(Tag(2, L""), second);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(ToHex(Write(*read)),
              ToHex(Hex("0000000000000002 00000001 0000000B 01 00000002 0000000B 01")));
}

// A tree with every type, nested arrays and containers.
std::vector<char> RichForm() {
    const auto tree = StlDTree::CreateContainer();
    // The version is put first but has the highest id here, so its array ends the form and the
    // longest truncations cut into it.
    WriteVersion(*tree, kVersionInfoTag, 1, 3);
    tree->Put(Tag(1, L""), char{-3});
    tree->Put(Tag(2, L""), static_cast<unsigned char>(3));
    tree->Put(Tag(3, L""), short{-3});
    tree->Put(Tag(4, L""), static_cast<unsigned short>(3));
    tree->Put(Tag(5, L""), LONG{-3});
    tree->Put(Tag(6, L""), ULONG{3});
    tree->Put(Tag(7, L""), LONGLONG{-3});
    tree->Put(Tag(8, L""), ULONGLONG{3});
    tree->Put(Tag(9, L""), std::string("text"));
    tree->Put(Tag(10, L""), std::wstring(L"\u0422\U0001F600"));
    tree->Put(Tag(11, L""), true);
    tree->Put(Tag(12, L""), std::vector<unsigned char>{1, 2});
    const auto nested = tree->CreateContainer(Tag(13, L""));
    const auto list = nested->CreateArray(Tag(1, L""), 2);
    list->CreateContainer(0)->Put(Tag(1, L""), std::wstring(L"a"));
    // An empty binary inside an array inside an array: its form ends with a zero length and no
    // payload.
    list->CreateArray(1, 1)->Set(0, std::vector<unsigned char>{});
    return Write(*tree);
}

// Catches a reader that returns a partial tree, or another error, for cut-off bytes.
TEST(BinaryTree, EveryTruncationIsInvalidData) {
    const std::vector<char> bytes = RichForm();
    // The full form must read first; otherwise a reader that rejects everything would pass the
    // loop below.
    EXPECT_EQ(Write(*Read(bytes)), bytes);
    // Starts at 0 bytes and stops one byte short of the full form. A cut between two elements is
    // invalid too, because the count still announces the missing ones.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        ExpectInvalidData(std::vector<char>(bytes.begin(), bytes.begin() + size),
                          "first " + std::to_string(size) + " bytes");
    }
}

// Catches type codes outside 1 to 14 that are accepted or read as another type.
TEST(BinaryTree, BadTypeCodesAreInvalidData) {
    // 0 and 0F lie just outside the range. 0100000D would pass as an array if only its low byte
    // were looked at, and 0B000000 is the code of bool in reversed byte order.
    for (const char* code : {"00000000", "0000000F", "FFFFFFFF", "0100000D", "0B000000"}) {
        // The final 01 supplies one payload byte, so a code wrongly taken for bool would be read
        // successfully and show up as a failure here.
        ExpectInvalidData(Hex(std::string("0000000000000001 00000001") + code + "01"),
                          std::string("element type ") + code);
        // The same codes again as the type of an array's only item, which has no id in front of
        // it.
        ExpectInvalidData(
            Hex(std::string("0000000000000001 00000001 0000000D 0000000000000001") + code + "01"),
            std::string("item type ") + code);
    }
}

// Catches counts and lengths that reserve memory or throw a standard error before the bytes
// they announce are known to be there.
TEST(BinaryTree, AnnouncedSizesBeyondTheInputAreInvalidData) {
    const char* const element = "00000001 0000000B 01";  // 9 bytes
    // The sizes are chosen to upset size arithmetic as well as allocation. A wide length of 2^63
    // units is 2^64 bytes, which wraps to 0 in 64 bits and would seem to fit. In the half-unit
    // case, two units need 4 bytes but only 3 follow. In the count one past the bytes, a 9-byte
    // element is followed by a single byte of the second.
    struct Case {
        const char* label;
        std::string hex;
    } const cases[] = {
        {"element count 2^63", std::string("8000000000000000") + element},
        {"element count 2^64-1", std::string("FFFFFFFFFFFFFFFF") + element},
        {"element count 2^32", std::string("0000000100000000") + element},
        {"element count one past the bytes", std::string("0000000000000002") + element + "00"},
        {"array of 2^29 items", "0000000000000001 00000001 0000000D 0000000020000000 0000000B01"},
        {"array count 2^64-1", "0000000000000001 00000001 0000000D FFFFFFFFFFFFFFFF"},
        {"narrow length 2^40", "0000000000000001 00000001 00000009 0000010000000000 61"},
        {"narrow length one past", "0000000000000001 00000001 00000009 0000000000000002 61"},
        {"wide length 2^62", "0000000000000001 00000001 0000000A 4000000000000000 0061"},
        {"wide length 2^63", "0000000000000001 00000001 0000000A 8000000000000000 0061"},
        {"wide length half a unit past",
         "0000000000000001 00000001 0000000A 0000000000000002 0061 00"},
        {"binary length 2^64-1", "0000000000000001 00000001 0000000C FFFFFFFFFFFFFFFF 00"},
    };
    for (const Case& c : cases) ExpectInvalidData(Hex(c.hex), c.label);

    // Lengths that the bytes do hold are read.
    const auto read =
        Read(Hex("0000000000000002 00000001 00000009 0000000000000002 6162"
                 "00000002 0000000A 0000000000000001 0416"));
    std::string narrow;
    std::wstring wide;
    read->Get(Tag(1, L""), narrow);
    read->Get(Tag(2, L""), wide);
    EXPECT_EQ(narrow, "ab");
    EXPECT_EQ(wide, L"\u0416");
}

// Nested containers (or arrays) with the root at depth 1 and an empty innermost one.
std::vector<char> Nested(std::size_t depth, bool arrays) {
    // What one level adds in front of the next. An array level is a count of 1 and the item's type
    // code, 12 bytes; a container level also has an id between them, 16 bytes.
    const std::vector<char> open =
        arrays ? Hex("0000000000000001 0000000D") : Hex("0000000000000001 00000001 0000000E");
    std::vector<char> bytes;
    // The root is a container in either case, so the chain of arrays starts with a root holding
    // one array. That covers depths 1 and 2, which is why the loop then starts at 2 and why depth
    // must be at least 2 for arrays.
    if (arrays) bytes = Hex("0000000000000001 00000001 0000000D");
    // For depth 3, containers get two openings and arrays get one after the root's. In both cases
    // the zero count that follows closes the third level.
    for (std::size_t level = arrays ? 2 : 1; level < depth; ++level) {
        bytes.insert(bytes.end(), open.begin(), open.end());
    }
    const std::vector<char> last = Hex("0000000000000000");
    bytes.insert(bytes.end(), last.begin(), last.end());
    return bytes;
}

// Catches unbounded recursion on deeply nested input, and a bound that rejects real depths.
TEST(BinaryTree, NestingDepthIsBounded) {
    using StlDTree::detail::kMaxDepth;
    for (const bool arrays : {false, true}) {
        SCOPED_TRACE(arrays ? "arrays" : "containers");
        // The limit itself must still read and write back unchanged, while one level more is
        // refused, so an off-by-one in either direction fails.
        const std::vector<char> deepest = Nested(kMaxDepth, arrays);
        EXPECT_EQ(Write(*Read(deepest)), deepest);
        ExpectInvalidData(Nested(kMaxDepth + 1, arrays), "one level too deep");
        // Deep enough that a reader which recursed first and checked the depth later could run out
        // of stack.
        ExpectInvalidData(Nested(100000, arrays), "far too deep");
    }
}

// Catches duplicate ids that add an element, keep the first value, or relax the count.
TEST(BinaryTree, DuplicateIdsKeepTheLaterValue) {
    const auto read = Read(Hex("0000000000000002 00000001 00000002 05 00000001 00000002 06"));
    unsigned char value = 0;
    read->Get(Tag(1, L""), value);
    EXPECT_EQ(value, 6);
    // The written count drops to 1, as the second value replaced the first instead of standing
    // beside it.
    EXPECT_EQ(ToHex(Write(*read)), ToHex(Hex("0000000000000001 00000001 00000002 06")));
    // A count of 3 with two elements present is refused. With the count of 2 above, the repeated
    // id still used up one announced element.
    ExpectInvalidData(Hex("0000000000000003 00000001 00000002 05 00000001 00000002 06"),
                      "count not met");
}

// Catches bytes after the root's form being read as part of it or rejected.
TEST(BinaryTree, TrailingBytesAreIgnored) {
    const std::vector<char> bytes = Concat({kPartExample, Hex("DEADBEEF")});
    EXPECT_EQ(Write(*Read(bytes)), kPartExample);
    // The end pointer is one past the last byte, so this range holds exactly the 48 bytes of the
    // form without the four extra ones.
    const auto by_range = StlDTree::CreateContainerFromRange(bytes.data(), bytes.data() + 48);
    EXPECT_EQ(Write(*by_range), kPartExample);
}

// Catches an empty range read as an empty tree.
TEST(BinaryTree, EmptyInputIsInvalidData) {
    ExpectInvalidData({}, "empty");
    // An empty range is refused whether its pointers are null or, as below, point to a real byte.
    // An empty tree still needs its eight-byte count.
    EXPECT_THROW(StlDTree::CreateContainerFromRange(nullptr, nullptr), InvalidDataError);
    const char byte = 0;
    EXPECT_THROW(StlDTree::CreateContainerFromRange(&byte, &byte), InvalidDataError);
}

// Catches append mode that overwrites the caller's bytes, and replace mode that keeps them.
TEST(BinaryTree, GetBinaryAppendsOrReplaces) {
    const auto tree = Read(kPartExample);
    std::vector<char> bytes = Hex("01 02 03");
    ASSERT_TRUE(tree->GetBinary(bytes, true));
    EXPECT_EQ(bytes, Concat({Hex("01 02 03"), kPartExample}));
    // The vector holds 51 bytes from the append above, so this also shows that replacing shortens
    // it to 48.
    ASSERT_TRUE(tree->GetBinary(bytes, false));
    EXPECT_EQ(bytes, kPartExample);
}

// Catches a failed write that reports success or leaves a half-written vector.
TEST(BinaryTree, UnwritableTreeLeavesTheVectorAsItWas) {
    const auto unset_item = StlDTree::CreateContainer();
    unset_item->Put(Tag(1, L""), LONG{1});
    // Only item 0 of two is set, and an unset item has no binary form. The valid element with id 1
    // sorts first, so the failure comes after there is already something to write.
    unset_item->CreateArray(Tag(2, L""), 2)->Set(0, LONG{1});
    const auto bad_text = StlDTree::CreateContainer();
    bad_text->Put(Tag(1, L""), LONG{1});
    // 0x110000 is one above the last Unicode code point, 0x10FFFF, and cannot be expressed in
    // UTF-16, unlike the lone surrogate that PayloadOfEachType accepts.
    bad_text->Put(Tag(2, L""), std::wstring{L'a', wchar_t(0x110000)});
    for (const auto& tree : {unset_item, bad_text}) {
        for (const bool append : {false, true}) {
            // A fresh vector for each mode, so a change made by one failed write cannot hide or
            // cause a failure in the next.
            std::vector<char> bytes = Hex("01 02 03");
            EXPECT_FALSE(tree->GetBinary(bytes, append));
            EXPECT_EQ(bytes, Hex("01 02 03"));
        }
    }
}

// Catches a nested view that writes the whole tree, or the sub-tree with a type code in front.
TEST(BinaryTree, NestedViewWritesItsSubtree) {
    const auto tree = StlDTree::CreateContainer();
    tree->Put(Tag(1, L""), LONG{1});
    const auto nested = tree->CreateContainer(Tag(2, L""));
    nested->Put(Tag(4, L""), true);
    // CreateContainer returns a plain IContainer, so the binary support has to be asked for. The
    // cast gives null if the view lacks it, and the assertion stops the test before the pointer is
    // used.
    const auto view = boost::dynamic_pointer_cast<IGetBinarySupport>(nested);
    ASSERT_TRUE(view);
    // Starts with the sub-tree's own count. The root's element with id 1, the id 2 and the type
    // code 0E that lead to this container are all absent.
    EXPECT_EQ(ToHex(Write(*view)), ToHex(Hex("0000000000000001 00000004 0000000B 01")));
}

}  // namespace
