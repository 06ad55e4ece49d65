// The element wrapper: lookups by name, attribute and depth, replace-or-append, its error's
// detail, record access, and serialization in both encodings.
#include "settings_export/msxml_wrapper.h"

#include "document_support.h"

#include "basalt/serialization/errors.h"

#include "com/com_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Orvex::MSXmlElementWrapper;
using Orvex::MSXmlElementWrapperError;
using Orvex::MSXmlElementWrapperPtr;
using settings_export_test::LoadDocument;
using settings_export_test::RootOf;
using settings_export_test::XmlOf;

// Task elements lie at three depths below the root: c directly, both a one level further down, and
// b below t. The two with id a differ in their n text, which tells the lookups which one they
// found.
constexpr const wchar_t* kTree =
    L"<r xmlns=\"urn:x\"><ProductInfo><Old/></ProductInfo><g><t><Task id=\"b\"/></t>"
    L"<Task id=\"a\"><n>1</n></Task></g><g2><Task id=\"a\"><n>2</n></Task></g2>"
    L"<Task id=\"c\"/><!--c--></r>";

std::wstring Text(const MSXmlElementWrapperPtr& wrapper) {
    // get_text hands over a string the caller must free, so it goes into an owner right after the
    // call. The length comes from the BSTR itself and not from a search for a terminator.
    BSTR raw = nullptr;
    EXPECT_EQ(wrapper->element()->get_text(&raw), S_OK);
    const platform::unique_bstr text(raw);
    return std::wstring(raw, SysStringLen(raw));
}

}  // namespace

// Catches lookups that find the wrong element, miss one hidden by the root's default namespace,
// or fail with another kind, source or message.
TEST(MSXmlElementWrapper, LookupsAndTheirFailures) {
    const auto document = LoadDocument(kTree);
    const MSXmlElementWrapperPtr root = RootOf(*document);
    // With id a the match in g is expected, as it comes before the one in g2. The value with
    // quotes would become a condition that holds for every Task if it were pasted into a quoted
    // query, so finding nothing shows that it is compared as plain text.
    const struct {
        const char* label;
        std::function<MSXmlElementWrapperPtr()> run;
        const char* failure;  // null when it must succeed
        const wchar_t* found_xml;
    } cases[] = {
        {"child by name", [&] { return root->GetChild(L"ProductInfo"); }, nullptr,
         L"<ProductInfo><Old/></ProductInfo>"},
        {"missing child", [&] { return root->GetChild(L"Settings"); }, "Child not found", nullptr},
        {"invalid name", [&] { return root->GetChild(L"a b"); }, "Not an XML name: \"a b\".",
         nullptr},
        {"child by attribute", [&] { return root->GetChildByAttribute(L"Task", L"id", L"c"); },
         nullptr, L"<Task id=\"c\"/>"},
        {"attribute not matching", [&] { return root->GetChildByAttribute(L"Task", L"id", L"a"); },
         "Child not found", nullptr},
        {"one level down first",
         [&] { return root->FindDescendantByAttribute(L"Task", L"id", L"a"); }, nullptr,
         L"<Task id=\"a\"><n>1</n></Task>"},
        {"two levels down only when none is one down",
         [&] { return root->FindDescendantByAttribute(L"Task", L"id", L"b"); }, nullptr,
         L"<Task id=\"b\"/>"},
        {"direct child is no descendant match",
         [&] { return root->FindDescendantByAttribute(L"Task", L"id", L"c"); }, "Child not found",
         nullptr},
        {"crafted value matches nothing",
         [&] { return root->GetChildByAttribute(L"Task", L"id", L"x' or '1'='1"); },
         "Child not found", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.failure == nullptr) {
            // Comparing the whole element text also confirms which of several elements with the
            // same name was returned.
            EXPECT_EQ(XmlOf(*c.run()->element()), c.found_xml);
            continue;
        }
        try {
            c.run();
            ADD_FAILURE() << "no error";
        } catch (const MSXmlElementWrapperError& e) {
            ASSERT_TRUE(e.context());
            EXPECT_STREQ(e.context()->kind(), "MSXmlElementWrapper");
            EXPECT_STREQ(e.context()->file(), "common\\settings_export\\msxml_wrapper");
            EXPECT_EQ(e.context()->description(), c.failure);
            // The error stands by itself; no lower-level error is attached as its cause.
            EXPECT_FALSE(e.context()->cause());
        }
    }
    // Depth 1 means direct children: it finds c, depth 2 finds both a, and depth 3 finds b.
    EXPECT_EQ(root->SelectChildren(L"Task", 1).size(), 1u);
    EXPECT_EQ(root->SelectChildren(L"Task", 2).size(), 2u);
    EXPECT_EQ(root->SelectChildren(L"Task", 3).size(), 1u);
    // Accepted depths are 1 to 3. The name is invalid too, yet the message is the one about
    // children, so the depth is checked before the name.
    for (const int depth : {0, 4}) {
        try {
            root->SelectChildren(L"a b", depth);
            ADD_FAILURE() << "depth " << depth;
        } catch (const MSXmlElementWrapperError& e) {
            EXPECT_EQ(e.context()->description(), "No children found");
        }
    }
    EXPECT_EQ(root->GetChild(L"g")->GetParentName(), L"r");
    // The parent of the root element is the document node, whose DOM name is #document.
    EXPECT_EQ(root->GetParentName(), L"#document");
}

// Catches a replace that moves the element, keeps the old subtree or leaves two; and an append
// where a replace belongs.
TEST(MSXmlElementWrapper, ReplaceOrAppend) {
    // ProductInfo stands between two siblings, so a replacement by removal and append would show
    // as a changed order.
    const auto document = LoadDocument(L"<r><a/><ProductInfo><Old/></ProductInfo><b/></r>");
    const MSXmlElementWrapperPtr root = RootOf(*document);
    root->CreateChild(L"ProductInfo");
    EXPECT_EQ(XmlOf(*root->element()), L"<r><a/><ProductInfo/><b/></r>");

    const MSXmlElementWrapperPtr first = root->CreateChildWithAttribute(L"Task", L"id", L"x");
    PutWideText(*first, L"n", L"1");
    // This id contains the text of the first one but is a different value, so it must add a second
    // Task and leave the first in place.
    root->CreateChildWithAttribute(L"Task", L"id", L"x' or '1'='1");
    // The id x exists by now, so the element is replaced where it stands, ahead of the quoted one,
    // and the n with 1 goes with it.
    const MSXmlElementWrapperPtr again = root->CreateChildWithAttribute(L"Task", L"id", L"x");
    PutWideText(*again, L"n", L"2");
    EXPECT_EQ(XmlOf(*root->element()),
              L"<r><a/><ProductInfo/><b/><Task id=\"x\"><n>2</n></Task>"
              L"<Task id=\"x' or '1'='1\"/></r>");
    EXPECT_EQ(root->GetChildByAttribute(L"Task", L"id", L"x' or '1'='1")->GetAttribute(L"id"),
              L"x' or '1'='1");

    // An existing a is reused and a missing c is appended, so both end up present exactly once.
    root->GetOrCreateChild(L"a");
    root->GetOrCreateChild(L"c");
    EXPECT_EQ(root->SelectChildren(L"a", 1).size(), 1u);
    EXPECT_EQ(root->SelectChildren(L"c", 1).size(), 1u);
    // An empty name and one that begins with a digit are not XML names, whether they are meant for
    // an element or an attribute.
    EXPECT_THROW(root->CreateChild(L""), MSXmlElementWrapperError);
    EXPECT_THROW(root->CreateChildWithAttribute(L"Task", L"1d", L"x"), MSXmlElementWrapperError);
}

// Catches record access that writes under another name, or reads that do not fail with the
// container's own error.
TEST(MSXmlElementWrapper, RecordAccess) {
    const auto document = LoadDocument(L"<r/>");
    const MSXmlElementWrapperPtr root = RootOf(*document);
    PutWideText(*root, L"Wide", L"\u0416");
    PutNarrowText(*root, L"Narrow", "8.0.1.100");
    PutBytes(*root, L"Bytes", {0x00, 0xAB, 0xFF});
    const auto container = Orvex::CreateOutputChildContainer(*root, L"Record");
    container->Put(basalt::Serialization::Tag(1, L"Field"), std::wstring(L"v"));
    // Bytes are stored as two lower-case hex digits each, so the leading zero byte stays visible
    // as 00.
    EXPECT_EQ(Text(root->GetChild(L"Bytes")), L"00abff");
    EXPECT_EQ(Orvex::GetWideText(*root, L"Wide"), L"\u0416");
    EXPECT_EQ(Orvex::GetNarrowText(*root, L"Narrow"), "8.0.1.100");
    EXPECT_EQ(Orvex::GetBytes(*root, L"Bytes"), (std::vector<unsigned char>{0x00, 0xAB, 0xFF}));
    std::wstring field;
    // Reads the field back through a new container on the same child, so the value must have
    // reached the document.
    Orvex::GetInputChildContainer(*root, L"Record")
        ->Get(basalt::Serialization::Tag(1, L"Field"), field);
    EXPECT_EQ(field, L"v");
    // Reading a missing name raises the container's error and not the wrapper error that GetChild
    // gives for a missing child.
    EXPECT_THROW(Orvex::GetWideText(*root, L"Missing"),
                 basalt::Serialization::ContainerElementAccessError);
    EXPECT_THROW(Orvex::GetInputChildContainer(*root, L"Missing"),
                 basalt::Serialization::ContainerElementAccessError);
}

// Catches a serialization without the namespace on the root, in the wrong encoding, or that
// changes the bytes on a refused encoding.
TEST(MSXmlElementWrapper, SerializeBothEncodings) {
    const auto document = LoadDocument(L"<r><a>\u0416</a><b x=\"1\"/></r>");
    const MSXmlElementWrapperPtr root = RootOf(*document);
    // The single 7 is a marker that a refused encoding has to leave untouched.
    std::vector<unsigned char> bytes{7};
    EXPECT_FALSE(root->Serialize(2, L"urn:n", bytes));
    EXPECT_EQ(bytes, std::vector<unsigned char>{7});
    for (const int encoding : {0, 1}) {
        SCOPED_TRACE(encoding);
        ASSERT_TRUE(root->Serialize(encoding, L"urn:n", bytes));
        // The next check reads the first two bytes, so a shorter result must end the test here.
        ASSERT_GE(bytes.size(), 2u);
        // FF FE is the byte order mark of little-endian UTF-16; it is expected for encoding 1 and
        // must be absent for 0.
        EXPECT_EQ(bytes[0] == 0xFF && bytes[1] == 0xFE, encoding == 1);
        pugi::xml_document plain;
        // A different parser reads the bytes back, so the check does not depend on the wrapper
        // under test.
        settings_export_test::ParsePlain(bytes, plain);
        EXPECT_STREQ(plain.document_element().attribute("xmlns").value(), "urn:n");
        // pugixml hands text out as UTF-8 whatever the input encoding was, and D0 96 is U+0416
        // there, so one expectation fits both passes.
        EXPECT_STREQ(plain.document_element().child("a").text().get(), "\xD0\x96");
        EXPECT_STREQ(plain.document_element().child("b").attribute("x").value(), "1");
    }
    // The source document keeps its own root.
    EXPECT_EQ(XmlOf(*root->element()), L"<r><a>\u0416</a><b x=\"1\"/></r>");
}
