// The XML element wrapper: children by name, items among the "element" children only, and its
// errors with their texts, unit and line.
#include "serialization/xml_element.h"

#include "xml_document.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/xml_container.h"

#include <boost/variant/get.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using basalt::Serialization::XmlElementError;
using basalt::Serialization::Xml::ValueVariant;
using basalt::Serialization::Xml::XmlElement;

// The description of the XmlElementError the call raises; "no error" or "other error" else.
std::string ElementError(const std::function<void()>& call) {
    try {
        call();
    } catch (const XmlElementError& e) {
        EXPECT_STREQ(e.context()->kind(), "XmlElementError");
        EXPECT_STREQ(e.context()->file(), "extlib/basalt/src/serialization/xml_element");
        EXPECT_EQ(e.context()->cause(), nullptr);
        return e.context()->description();
    } catch (...) {
        return "other error";
    }
    return "no error";
}

std::wstring TextOf(const XmlElement& element) {
    ValueVariant text = std::wstring();
    element.GetValue(text);
    return boost::get<std::wstring>(text);
}

}  // namespace

// Catches a second child beside the first, a replacement elsewhere than the first's place, and
// writes through a replaced child that still reach the document.
TEST(XmlElement, CreateChildReplacesTheFirstInPlace) {
    const test::XmlDocument doc(L"<root><a>1</a><b/><a>2</a></root>");
    XmlElement root(doc.root);
    const auto first = root.GetChild(L"a");
    const auto created = root.CreateChild(L"a");
    EXPECT_EQ(test::XmlText(*doc.root), L"<root><a/><b/><a>2</a></root>");
    first->SetValue(std::wstring(L"lost"));
    created->SetValue(std::wstring(L"kept"));
    EXPECT_EQ(test::XmlText(*doc.root), L"<root><a>kept</a><b/><a>2</a></root>");
    EXPECT_EQ(TextOf(*first), L"lost");
    root.CreateChild(L"c");
    EXPECT_EQ(test::XmlText(*doc.root), L"<root><a>kept</a><b/><a>2</a><c/></root>");
    EXPECT_TRUE(root.HasChild(L"b"));
    EXPECT_FALSE(root.HasChild(L"missing"));
}

// Catches an invalid name that changes the document, and the wrapper's texts for a missing
// child, an item out of range and a text that does not convert.
TEST(XmlElement, ErrorsCarryTheirTexts) {
    const test::XmlDocument doc(L"<root><x/><element>maybe</element><element/></root>");
    XmlElement root(doc.root);
    const std::wstring before = test::XmlText(*doc.root);
    const struct {
        const char* label;
        std::function<void()> call;
        const char* text;  // a prefix of the description
    } cases[] = {
        {"invalid name", [&] { root.CreateChild(L"1abc"); }, "Not a valid XML element name"},
        {"invalid name with a blank", [&] { root.CreateChild(L"x y"); },
         "Not a valid XML element name"},
        {"lookup by an invalid name", [&] { root.HasChild(L"1abc"); }, "Not an XML name"},
        {"missing child", [&] { root.GetChild(L"missing"); }, "Child not found"},
        {"item -1 as the largest index", [&] { root.GetItem(static_cast<std::size_t>(-1)); },
         "Array index out of range"},
        {"item at the count", [&] { root.GetItem(2); }, "Array index out of range"},
        {"replace at the count", [&] { root.ReplaceItem(2); }, "Array index out of range"},
        {"bool from 'maybe'",
         [&] {
             ValueVariant value = false;
             root.GetItem(0)->GetValue(value);
         },
         "Failed to extract value"},
        {"number from 'maybe'",
         [&] {
             ValueVariant value = LONG{0};
             root.GetItem(0)->GetValue(value);
         },
         ""},
    };
    for (const auto& c : cases) {
        const std::string text = ElementError(c.call);
        EXPECT_EQ(text.substr(0, std::string(c.text).size()), c.text) << c.label << ": " << text;
        if (*c.text == '\0') {
            EXPECT_EQ(text, "") << c.label;
        }
    }
    EXPECT_EQ(test::XmlText(*doc.root), before);
}

// Catches items counted or indexed among children of other names.
TEST(XmlElement, ItemsAreTheElementChildrenOnly) {
    const test::XmlDocument doc(
        L"<root><x>no</x><element>0</element><y/><element>1</element><elements/></root>");
    XmlElement root(doc.root);
    EXPECT_EQ(root.ItemCount(), 2u);
    EXPECT_EQ(TextOf(*root.GetItem(0)), L"0");
    EXPECT_EQ(TextOf(*root.GetItem(1)), L"1");
    root.ReplaceItem(1)->SetValue(LONG{5});
    root.AppendItems(2);
    EXPECT_EQ(root.ItemCount(), 4u);
    EXPECT_EQ(test::XmlText(*doc.root),
              L"<root><x>no</x><element>0</element><y/><element>5</element><elements/>"
              L"<element/><element/></root>");
}

// Catches a wrapper over no element.
TEST(XmlElement, NullElementIsRefused) {
    EXPECT_EQ(ElementError([] { XmlElement element(nullptr); }), "No element");
}

namespace {

// The XML of a child written by the container's Put beside the same value written by SetValue
// on a child the wrapper made; and the errors of both, if any.
template <class T>
void ExpectWritesAgree(const T& value, const std::string& label) {
    const test::XmlDocument by_put;
    std::string put_error = "none";
    try {
        basalt::Serialization::Xml::CreateContainer(by_put.root)
            ->Put(basalt::Serialization::Tag(1, L"v"), value);
    } catch (const basalt::Error&) {
        put_error = "error";
    }
    const test::XmlDocument by_wrapper;
    std::string wrapper_error = "none";
    try {
        XmlElement(by_wrapper.root).CreateChild(L"v")->SetValue(ValueVariant{value});
    } catch (const basalt::Error&) {
        wrapper_error = "error";
    }
    EXPECT_EQ(put_error, wrapper_error) << label;
    EXPECT_EQ(test::XmlText(*by_put.root), test::XmlText(*by_wrapper.root)) << label;

    const test::XmlDocument by_set;
    std::string set_error = "none";
    try {
        basalt::Serialization::Xml::CreateContainer(by_set.root)
            ->CreateArray(basalt::Serialization::Tag(1, L"a"), 3)
            ->Set(1, value);
    } catch (const basalt::Error&) {
        set_error = "error";
    }
    const test::XmlDocument by_item;
    std::string item_error = "none";
    try {
        const auto items = XmlElement(by_item.root).CreateChild(L"a");
        items->AppendItems(3);
        items->ReplaceItem(1)->SetValue(ValueVariant{value});
    } catch (const basalt::Error&) {
        item_error = "error";
    }
    EXPECT_EQ(set_error, item_error) << label;
    EXPECT_EQ(test::XmlText(*by_set.root), test::XmlText(*by_item.root)) << label;
}

}  // namespace

// Catches a value put straight into the tree in another form than the VARIANT conversion gives:
// numbers at their limits and signs, bools, texts cut at a NUL, controls and texts beyond ASCII
// (which take the general path), bytes of every value.
TEST(XmlElement, EveryValuePutsAsTheGeneralPathPutsIt) {
    ExpectWritesAgree(true, "true");
    ExpectWritesAgree(false, "false");
    for (const int c : {-128, -1, 0, 65, 127}) ExpectWritesAgree(static_cast<char>(c), "char");
    ExpectWritesAgree(static_cast<unsigned char>(255), "uchar");
    ExpectWritesAgree(short{-32768}, "short");
    ExpectWritesAgree(static_cast<unsigned short>(65535), "ushort");
    ExpectWritesAgree(LONG{-2147483647 - 1}, "long");
    ExpectWritesAgree(ULONG{4294967295u}, "ulong");
    ExpectWritesAgree(LONGLONG{-9223372036854775807 - 1}, "longlong");
    ExpectWritesAgree(ULONGLONG{18446744073709551615u}, "ulonglong");
    const std::string narrow[] = {
        "",         "plain <&> text", std::string("cut\0here", 8), "tab\there\r\n",
        "bell\x07", "\xE9t\xE9"};
    for (const std::string& text : narrow) ExpectWritesAgree(text, "string " + text);
    const std::wstring wide[] = {L"",
                                 L"plain",
                                 std::wstring(L"cut\0here", 8),
                                 L"\x01",
                                 L"\u0417\u0430\u0434\u0430\u0447\u0430",
                                 L"\U0001F600"};
    for (const std::wstring& text : wide) ExpectWritesAgree(text, "wstring");
    std::vector<unsigned char> bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<unsigned char>(b));
    ExpectWritesAgree(bytes, "bytes");
    ExpectWritesAgree(std::vector<unsigned char>{}, "no bytes");

    // Put again replaces the first child of the name in both forms.
    const test::XmlDocument twice;
    const auto record = basalt::Serialization::Xml::CreateContainer(twice.root);
    record->Put(basalt::Serialization::Tag(1, L"v"), LONG{1});
    record->Put(basalt::Serialization::Tag(2, L"w"), LONG{2});
    record->Put(basalt::Serialization::Tag(1, L"v"), LONG{3});
    EXPECT_EQ(test::XmlText(*twice.root), L"<root><v>3</v><w>2</w></root>");
}

// Catches a name taken by the direct lookup that the DOM's own query reads otherwise: every
// letter class at the start and after it, characters past ASCII, and names at the length limit.
TEST(XmlElement, NamesAreFoundAsTheDomQueryFindsThem) {
    const std::wstring long_name(63, L'n');
    const test::XmlDocument document(
        L"<root><a>1</a><_b>2</_b><c-1.d>3</c-1.d><p:e>4</p:e><Z9>5</Z9>"
        L"<\u0436>6</\u0436><" +
        long_name + L">7</" + long_name + L"><" + long_name + L"n>8</" + long_name + L"n></root>");
    ASSERT_TRUE(document.root);
    const XmlElement root(document.root);
    const std::wstring names[] = {
        L"a",     L"_b", L"c-1.d", L"p:e", L"Z9",  L"\u0436", long_name,       long_name + L"n",
        L"x",     L"1a", L"-a",    L".a",  L"a b", L"a/b",    L"\u0436\u0436", L"a\u00e9",
        L"c-1.e", L"B",  L"a\x80"};
    for (const std::wstring& name : names) {
        const platform::unique_bstr query(
            SysAllocStringLen(name.data(), static_cast<UINT>(name.size())));
        platform::com_ptr<IXMLDOMNode> found;
        const HRESULT hr = document.root->selectSingleNode(query.get(), found.put());
        const std::string expected = FAILED(hr) ? "error" : found ? "found" : "absent";
        std::string got;
        try {
            got = root.HasChild(name) ? "found" : "absent";
        } catch (const XmlElementError&) {
            got = "error";
        }
        EXPECT_EQ(got, expected) << std::string(name.begin(), name.end());
        if (got == "found") {
            EXPECT_FALSE(TextOf(*root.GetChild(name)).empty());
        }
    }
}
