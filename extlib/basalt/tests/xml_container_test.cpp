// The XML container's own rules: the XML form of records, lookup by name only, the errors of
// kind "not found" with their causes, and views over replaced elements.
#include "basalt/serialization/xml_container.h"

#include "xml_document.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

using namespace basalt::Serialization;

constexpr const char* kContainerFile = "extlib/basalt/src/serialization/xml_container_impl";

// The description of the cause of the access error the call raises, after checking the error's
// kind (by default "not found") and its unit; "no error" when there is none.
template <class AccessError>
std::string CauseOf(const std::function<void()>& call, std::uint8_t kind = kElementNotFound) {
    try {
        call();
    } catch (const AccessError& e) {
        EXPECT_EQ(e.access_kind(), kind);
        EXPECT_STREQ(e.context()->file(), kContainerFile);
        if (!e.context()->cause()) return "no cause";
        return e.context()->cause()->description();
    }
    return "no error";
}

}  // namespace

// Catches a record written in another form than settings files hold: the version first as two
// items, bools as yes/no, bytes as hex, nested records and arrays as child elements.
TEST(XmlContainer, WritesTheSettingsFileForm) {
    const test::XmlDocument doc;
    const auto record = Xml::CreateContainer(doc.root);
    WriteVersion(*record, kVersionInfoTag, 1, 0);
    record->Put(Tag(1, L"Enable"), true);
    record->Put(Tag(2, L"Name"), std::wstring(L"Scan & <check>"));
    record->Put(Tag(3, L"Key"), std::vector<unsigned char>{0x00, 0xAB, 0x10});
    record->Put(Tag(4, L"Size"), ULONGLONG{18446744073709551615u});
    const auto list = record->CreateArray(Tag(5, L"List"), 3);
    list->Set(0, LONG{-7});
    list->CreateContainer(1)->Put(Tag(1, L"Off"), false);
    list->CreateArray(2, 1)->Set(0, std::string("x"));
    record->CreateContainer(Tag(6, L"Nested"))->Put(Tag(1, L"Level"), 'A');
    record->CreateArray(Tag(7, L"Empty"), 0);
    EXPECT_EQ(test::XmlText(*doc.root),
              L"<root><__VersionInfo><element>1</element><element>0</element></__VersionInfo>"
              L"<Enable>yes</Enable><Name>Scan &amp; &lt;check&gt;</Name><Key>00ab10</Key>"
              L"<Size>18446744073709551615</Size><List><element>-7</element><element><Off>no"
              L"</Off></element><element><element>x</element></element></List><Nested><Level>65"
              L"</Level></Nested><Empty/></root>");
}

// Catches lookup that depends on position, on the id, or on the namespace of the root; the
// first child of a name wins and children of other names are ignored.
TEST(XmlContainer, ReadsByNameOnly) {
    const test::XmlDocument doc(
        L"<root xmlns=\"urn:settings\"><Other>x</Other><B>2</B><A>1</A><A>9</A>"
        L"<__VersionInfo><element>3</element><element>4</element><element>5</element>"
        L"</__VersionInfo></root>");
    const auto record = Xml::CreateConstContainer(doc.root);
    LONG a = 0;
    record->Get(Tag(1, L"A"), a);
    EXPECT_EQ(a, 1);
    LONG b = 0;
    record->Get(Tag(0, L"B"), b);
    EXPECT_EQ(b, 2);
    record->Get(Tag(7, L"B"), b);
    EXPECT_EQ(b, 2);
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    ReadVersion(*record, kVersionInfoTag, major, minor);
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 4);
}

// The n-th child of a name: each child of the name in document order, children of other names
// and nested ones not counted, the first-wins lookup untouched; false past the last child and for
// containers of another kind. Catches an index that counts every child or stops at the first.
TEST(XmlContainer, NthChildOfAName) {
    const test::XmlDocument doc(
        L"<root><A>yes</A><B>no</B><Nested><A>no</A></Nested><A>no</A><A>maybe</A></root>");
    const auto record = Xml::CreateConstContainer(doc.root);
    const struct {
        std::size_t index;
        bool found;
        bool value;
    } cases[] = {{0, true, true}, {1, true, false}, {3, false, true}, {1000000, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        bool value = true;
        EXPECT_EQ(c.found, Xml::GetNthElement(*record, Tag(8, L"A"), c.index, value));
        EXPECT_EQ(c.value, value);
    }
    bool flag = false;
    record->Get(Tag(8, L"A"), flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(CauseOf<ContainerElementAccessError>(
                  [&] { Xml::GetNthElement(*record, Tag(8, L"A"), 2, flag); }, kElementInvalidType),
              "Failed to extract value");
    std::wstring text;
    EXPECT_FALSE(Xml::GetNthElement(*record, Tag(2, L"B"), 1, text));
    EXPECT_TRUE(Xml::GetNthElement(*record, Tag(2, L"B"), 0, text));
    EXPECT_EQ(text, L"no");

    const auto tree = StlDTree::CreateContainer();
    tree->Put(Tag(8, L"A"), true);
    bool other = false;
    EXPECT_FALSE(Xml::GetNthElement(*tree, Tag(8, L"A"), 0, other));
    EXPECT_FALSE(other);
}

// Catches errors of another kind or without the cause that tells them apart: a missing child or
// item is "not found", a text that does not convert "invalid type".
TEST(XmlContainer, FailuresHaveTheirKindAndCause) {
    const test::XmlDocument doc(
        L"<root><Flag>maybe</Flag><Number>300</Number><Bytes>abc</Bytes><Array><element/>"
        L"<element/><element/></Array><__VersionInfo><element>1</element></__VersionInfo>"
        L"<BadVersion><element>1</element><element>70000</element></BadVersion></root>");
    const auto record = Xml::CreateContainer(doc.root);
    const auto array = record->GetArray(Tag(1, L"Array"));
    const std::wstring before = test::XmlText(*doc.root);
    const auto read_version = [&](const Tag& tag) {
        std::uint16_t major = 7;
        std::uint16_t minor = 7;
        ReadVersion(*record, tag, major, minor);
    };
    const struct {
        const char* label;
        std::function<std::string()> cause;
        const char* expected;
    } cases[] = {
        {"missing child",
         [&] {
             return CauseOf<ContainerElementAccessError>([&] {
                 LONG value = 0;
                 record->Get(Tag(1, L"Missing"), value);
             });
         },
         "Child not found"},
        {"bool from 'maybe'",
         [&] {
             return CauseOf<ContainerElementAccessError>(
                 [&] {
                     bool value = false;
                     record->Get(Tag(1, L"Flag"), value);
                 },
                 kElementInvalidType);
         },
         "Failed to extract value"},
        {"300 as unsigned char",
         [&] {
             return CauseOf<ContainerElementAccessError>(
                 [&] {
                     unsigned char value = 0;
                     record->Get(Tag(1, L"Number"), value);
                 },
                 kElementInvalidType);
         },
         ""},
        {"nested array missing",
         [&] {
             return CauseOf<ContainerElementAccessError>([&] { record->GetArray(Tag(1, L"No")); });
         },
         "Child not found"},
        {"set past the end",
         [&] { return CauseOf<ArrayElementAccessError>([&] { array->Set(3, LONG{1}); }); },
         "Array index out of range"},
        {"create past the end",
         [&] { return CauseOf<ArrayElementAccessError>([&] { array->CreateContainer(3); }); },
         "Array index out of range"},
        {"version with one item",
         [&] {
             return CauseOf<ArrayElementAccessError>([&] {
                 VersionInfo version;
                 record->GetVersion(kVersionInfoTag, version);
             });
         },
         "Array index out of range"},
        {"read version with one item",
         [&] { return CauseOf<ArrayElementAccessError>([&] { read_version(kVersionInfoTag); }); },
         "Array index out of range"},
        {"read version of a text",
         [&] { return CauseOf<ArrayElementAccessError>([&] { read_version(Tag(1, L"Flag")); }); },
         "Array index out of range"},
        {"read version of numbers that do not convert",
         [&] {
             return CauseOf<ArrayElementAccessError>([&] { read_version(Tag(1, L"BadVersion")); },
                                                     kElementInvalidType);
         },
         ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.cause(), c.expected) << c.label;
    }
    EXPECT_EQ(test::XmlText(*doc.root), before);

    // A name that is no XML name fails with the DOM's description and adds nothing.
    EXPECT_EQ(CauseOf<ContainerElementAccessError>([&] {
                  record->Put(Tag(1, L"1abc"), true);
              }).substr(0, 28),
              "Not a valid XML element name");
    EXPECT_EQ(test::XmlText(*doc.root), before);
    unsigned char value = 9;
    EXPECT_THROW(record->Get(Tag(1, L"Number"), value), ContainerElementAccessError);
    EXPECT_EQ(value, 9);
    // The byte conversion's own error reaches the reader as it is, the bytes untouched.
    std::vector<unsigned char> bytes{7};
    try {
        record->Get(Tag(1, L"Bytes"), bytes);
        ADD_FAILURE() << "no error";
    } catch (const ContainerElementAccessError& e) {
        ADD_FAILURE() << "wrapped: " << e.context()->description();
    } catch (const basalt::Error& e) {
        EXPECT_EQ(e.context()->description(), "hex2byte(): invalid length");
    }
    EXPECT_EQ(bytes, std::vector<unsigned char>{7});
    // An item that does not convert is "invalid type" too; a missing one "not found".
    const auto items = record->CreateArray(Tag(1, L"Items"), 2);
    items->Set(0, std::wstring(L"maybe"));
    EXPECT_EQ(CauseOf<ArrayElementAccessError>(
                  [&] {
                      bool flag = false;
                      items->Get(0, flag);
                  },
                  kElementInvalidType),
              "Failed to extract value");
    EXPECT_EQ(CauseOf<ArrayElementAccessError>([&] {
                  bool flag = false;
                  items->Get(2, flag);
              }),
              "Array index out of range");
    // HasElement reports the wrapper's own error, untranslated.
    EXPECT_THROW(record->HasElement(Tag(1, L"1abc")), XmlElementError);
}

// Catches a Put that appends a second child instead of taking the first's place.
TEST(XmlContainer, PutAgainTakesThePlaceOfTheFirst) {
    const test::XmlDocument doc;
    const auto record = Xml::CreateContainer(doc.root);
    record->Put(Tag(1, L"A"), LONG{1});
    record->Put(Tag(2, L"B"), LONG{5});
    record->Put(Tag(1, L"A"), LONG{2});
    EXPECT_EQ(test::XmlText(*doc.root), L"<root><A>2</A><B>5</B></root>");
    record->CreateArray(Tag(0, L"A"), 0);
    EXPECT_EQ(test::XmlText(*doc.root), L"<root><A/><B>5</B></root>");
    EXPECT_EQ(record->GetArray(Tag(1, L"A"))->Size(), 0u);
}

// Catches views that copy their element: a container got from the parent sees what another
// view of the same element stores later.
TEST(XmlContainer, ViewsOfOneElementShareIt) {
    const test::XmlDocument doc;
    const auto record = Xml::CreateContainer(doc.root);
    const auto writer = record->CreateContainer(Tag(1, L"Section"));
    const auto reader = record->GetContainer(Tag(1, L"Section"));
    EXPECT_FALSE(reader->HasElement(Tag(1, L"Late")));
    writer->Put(Tag(1, L"Late"), std::string("seen"));
    std::string text;
    reader->Get(Tag(1, L"Late"), text);
    EXPECT_EQ(text, "seen");
}

// Catches quadratic or wrong item access on a long array written and read in order, with
// children of other names among the items.
TEST(XmlContainer, LongArraysReadBackInOrder) {
    constexpr std::size_t kItems = 20000;
    const test::XmlDocument doc;
    const auto record = Xml::CreateContainer(doc.root);
    const auto items = record->CreateArray(Tag(1, L"Items"), kItems);
    for (std::size_t i = 0; i < kItems; ++i) items->Set(i, static_cast<ULONG>(i * 3));
    record->GetContainer(Tag(1, L"Items"))->Put(Tag(2, L"Stray"), true);
    ASSERT_EQ(items->Size(), kItems);
    for (std::size_t i = 0; i < kItems; ++i) {
        ULONG value = 0;
        items->Get(i, value);
        ASSERT_EQ(value, i * 3) << i;
    }
}

namespace {

// What a read gave: the value, or the kinds, codes and descriptions along the error's chain.
template <class T>
std::pair<T, std::string> Outcome(const std::function<void(T&)>& read) {
    T value{};
    std::string failure;
    try {
        read(value);
    } catch (const basalt::Error& e) {
        for (const basalt::ErrorContext* at = e.context().get(); at != nullptr;
             at = at->cause().get()) {
            failure += std::string(at->kind() ? at->kind() : "") + "/" +
                       std::to_string(at->code()) + "/" + at->description() + ";";
        }
        if (const auto* access = dynamic_cast<const ContainerElementAccessError*>(&e)) {
            failure += "kind " + std::to_string(access->access_kind());
        }
    }
    return {value, failure};
}

// A child's text read by tag, and the same child read by the lookup beside it.
template <class T>
void ExpectReadsAgree(const IContainer& record, const Tag& tag, const std::wstring& text) {
    const auto by_tag = Outcome<T>([&](T& value) { record.Get(tag, value); });
    const auto nth = Outcome<T>([&](T& value) { Xml::GetNthElement(record, tag, 0, value); });
    EXPECT_EQ(by_tag, nth) << "text \"" << std::string(text.begin(), text.end()) << "\" as "
                           << typeid(T).name();
}

}  // namespace

// Catches a read by tag that gives another value or error than the general reading of the same
// text, for every value type: numbers at and past their limits, signs, blanks and trailing text,
// bool words in any case, hex of any case and length, texts beyond ASCII and of several nodes.
TEST(XmlContainer, EveryTextReadsAsTheGeneralPathReadsIt) {
    const std::wstring texts[] = {
        L"42",
        L"-42",
        L"0042",
        L"-0",
        L"+5",
        L" 7",
        L"7 ",
        L"",
        L"127",
        L"128",
        L"-129",
        L"255",
        L"256",
        L"65535",
        L"-32769",
        L"4294967295",
        L"4294967296",
        L"-2147483649",
        L"12345678901",
        L"9223372036854775807",
        L"-9223372036854775808",
        L"18446744073709551616",
        L"yes",
        L"YES",
        L"True",
        L"no",
        L"FALSE",
        L"1",
        L"0",
        L"2",
        L"ab",
        L"AB",
        L"abc",
        L"zz",
        L"0x",
        L"a\u00e9",
        L"\u0416\u0430",
        L"\u0130",
        L"\t\n12x",
        L"&amp;&#x416;",
        L"1<i>2</i>3",
        L"<i/>",
    };
    for (const std::wstring& text : texts) {
        const test::XmlDocument doc(L"<root><v>" + text + L"</v><v>other</v></root>");
        ASSERT_TRUE(doc.root);
        const auto record = Xml::CreateConstContainer(doc.root);
        const Tag tag(1, L"v");
        ExpectReadsAgree<bool>(*record, tag, text);
        ExpectReadsAgree<char>(*record, tag, text);
        ExpectReadsAgree<unsigned char>(*record, tag, text);
        ExpectReadsAgree<short>(*record, tag, text);
        ExpectReadsAgree<unsigned short>(*record, tag, text);
        ExpectReadsAgree<LONG>(*record, tag, text);
        ExpectReadsAgree<ULONG>(*record, tag, text);
        ExpectReadsAgree<LONGLONG>(*record, tag, text);
        ExpectReadsAgree<ULONGLONG>(*record, tag, text);
        ExpectReadsAgree<std::string>(*record, tag, text);
        ExpectReadsAgree<std::wstring>(*record, tag, text);
        ExpectReadsAgree<std::vector<unsigned char>>(*record, tag, text);
    }
}
