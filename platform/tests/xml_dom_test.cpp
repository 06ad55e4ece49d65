// The XML DOM subset: element names, loading and refusing documents, saving in UTF-8 and UTF-16,
// child lookup by tag name, replacement with detached nodes, and live item lists.
#include "com/error_info.h"
#include "com/owners.h"
#include "com/safearray.h"
#include "xml/msxml.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using platform::com_ptr;
using platform::unique_bstr;

unique_bstr Bstr(const std::wstring& text) {
    return unique_bstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

std::wstring Take(BSTR text) {
    const unique_bstr owner(text);
    return std::wstring(text, SysStringLen(text));
}

// The description the last failed call left on this thread.
std::wstring LastDescription() {
    com_ptr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK) return {};
    BSTR text = nullptr;
    EXPECT_EQ(info->GetDescription(&text), S_OK);
    return Take(text);
}

com_ptr<IXMLDOMDocument> NewDocument() {
    com_ptr<IXMLDOMDocument> document;
    EXPECT_EQ(platform::CreateDomDocument(document.put()), S_OK);
    return document;
}

com_ptr<IXMLDOMElement> NewElement(IXMLDOMDocument& document, const std::wstring& name) {
    com_ptr<IXMLDOMElement> element;
    EXPECT_EQ(document.createElement(Bstr(name).get(), element.put()), S_OK) << name.c_str();
    return element;
}

// A document loaded from text; false when it was refused.
bool LoadText(IXMLDOMDocument& document, const std::wstring& xml) {
    VARIANT_BOOL loaded = VARIANT_TRUE;
    const HRESULT hr = document.loadXML(Bstr(xml).get(), &loaded);
    EXPECT_EQ(hr == S_OK, loaded == VARIANT_TRUE);
    return loaded == VARIANT_TRUE;
}

bool LoadBytes(IXMLDOMDocument& document, const std::string& bytes) {
    platform::unique_safearray array(
        SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size())));
    void* data = nullptr;
    EXPECT_EQ(SafeArrayAccessData(array.get(), &data), S_OK);
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(data));
    EXPECT_EQ(SafeArrayUnaccessData(array.get()), S_OK);
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_ARRAY | VT_UI1;
    source.parray = array.get();
    VARIANT_BOOL loaded = VARIANT_TRUE;
    EXPECT_NE(document.load(source, &loaded), E_INVALIDARG);
    return loaded == VARIANT_TRUE;
}

std::wstring ParseReason(IXMLDOMDocument& document) {
    com_ptr<IXMLDOMParseError> error;
    EXPECT_EQ(document.get_parseError(error.put()), S_OK);
    BSTR reason = nullptr;
    EXPECT_EQ(error->get_reason(&reason), S_OK);
    return Take(reason);
}

std::wstring Xml(IXMLDOMNode& node) {
    BSTR xml = nullptr;
    EXPECT_EQ(node.get_xml(&xml), S_OK);
    return Take(xml);
}

std::wstring Text(IXMLDOMNode& node) {
    BSTR text = nullptr;
    EXPECT_EQ(node.get_text(&text), S_OK);
    return Take(text);
}

com_ptr<IXMLDOMElement> Root(IXMLDOMDocument& document) {
    com_ptr<IXMLDOMElement> root;
    EXPECT_EQ(document.get_documentElement(root.put()), S_OK);
    return root;
}

com_ptr<IXMLDOMNode> Select(IXMLDOMNode& node, const std::wstring& name) {
    com_ptr<IXMLDOMNode> found;
    EXPECT_TRUE(SUCCEEDED(node.selectSingleNode(Bstr(name).get(), found.put())));
    return found;
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "xmldom.XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        path_ = pattern;
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::filesystem::path operator/(const char* name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Catches names accepted that no XML parser would read back, and valid names refused.
TEST(XmlDom, CreateElementChecksTheName) {
    const struct {
        std::wstring name;
        bool valid;
    } cases[] = {
        {L"a", true},
        {L"_x", true},
        {L"a-b.c1", true},
        {L"p:name", true},
        {L"Имя", true},
        {L"1abc", false},
        {L"", false},
        {L"a b", false},
        {L"-a", false},
        {L".a", false},
        {L"a<", false},
        {L"#orphans", false},
        {std::wstring(L"a\0b", 3), false},
    };
    const auto document = NewDocument();
    for (const auto& c : cases) {
        const std::wstring& name = c.name;
        com_ptr<IXMLDOMElement> element;
        const HRESULT hr = document->createElement(Bstr(name).get(), element.put());
        EXPECT_EQ(SUCCEEDED(hr), c.valid) << name.c_str();
        EXPECT_EQ(static_cast<bool>(element), c.valid);
        if (!c.valid) {
            EXPECT_NE(LastDescription().find(L"Not a valid XML element name"), std::wstring::npos);
        }
    }
}

// Catches a DTD or an external entity processed, broken input accepted, and a refused load
// that loses the document it replaces.
TEST(XmlDom, LoadRefusesBadInputAndKeepsTheDocument) {
    const struct {
        const char* label;
        const wchar_t* xml;
        const wchar_t* reason;  // part of the parse error's reason
    } cases[] = {
        {"external entity", L"<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>",
         L"document type declaration"},
        {"internal DTD", L"<!DOCTYPE r [<!ELEMENT r ANY>]><r/>", L"document type declaration"},
        {"two roots", L"<a/><b/>", L"exactly one root"},
        {"no root", L"<?xml version=\"1.0\"?>", L""},
        {"unclosed", L"<a><b></a>", L""},
        {"text outside", L"<a/>text", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto document = NewDocument();
        ASSERT_TRUE(LoadText(*document, L"<kept>1</kept>"));
        EXPECT_FALSE(LoadText(*document, c.xml));
        EXPECT_NE(ParseReason(*document).find(c.reason), std::wstring::npos)
            << ParseReason(*document).c_str();
        EXPECT_EQ(Xml(*document), L"<kept>1</kept>");
    }
}

// Catches a UTF-16 document read as bytes, a declared encoding that is silently misread, and
// entity references expanded beyond the predefined ones.
TEST(XmlDom, LoadReadsUtf8AndUtf16) {
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\xD0\x96&amp;</r>";
    std::string utf16le = "\xFF\xFE";
    std::string utf16be = "\xFE\xFF";
    for (const char16_t unit : std::u16string(u"<r>\u0416&amp;</r>")) {
        utf16le += static_cast<char>(unit & 0xFF);
        utf16le += static_cast<char>(unit >> 8);
        utf16be += static_cast<char>(unit >> 8);
        utf16be += static_cast<char>(unit & 0xFF);
    }
    for (const std::string& bytes : {utf8, utf16le, utf16be}) {
        const auto document = NewDocument();
        ASSERT_TRUE(LoadBytes(*document, bytes));
        EXPECT_EQ(Text(*Root(*document)), L"\u0416&");
    }
    const auto document = NewDocument();
    EXPECT_FALSE(LoadBytes(*document, "<?xml version=\"1.0\" encoding=\"windows-1251\"?><r/>"));
    EXPECT_NE(ParseReason(*document).find(L"not supported"), std::wstring::npos);
}

// Catches a saved file in another encoding than its declaration names, or one that does not
// load back to the same content.
TEST(XmlDom, SaveWritesTheDeclaredEncoding) {
    const TempFolder folder;
    const struct {
        const char* file;
        const wchar_t* xml;
        std::string starts;
    } cases[] = {
        {"plain.xml", L"<r a=\"1\">\u0416 &lt;x&gt;</r>", "<r a=\"1\">\xD0\x96 &lt;x&gt;</r>"},
        {"utf16.xml", L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\u0416</r>",
         std::string("\xFF\xFE<\0?\0", 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto document = NewDocument();
        ASSERT_TRUE(LoadText(*document, c.xml));
        VARIANT destination;
        VariantInit(&destination);
        const std::string path = (folder / c.file).string();
        const unique_bstr name = Bstr(std::wstring(path.begin(), path.end()));
        destination.vt = VT_BSTR;
        destination.bstrVal = name.get();
        ASSERT_EQ(document->save(destination), S_OK);
        const std::string bytes = ReadFile(folder / c.file);
        EXPECT_EQ(bytes.substr(0, c.starts.size()), c.starts);
        const auto reloaded = NewDocument();
        ASSERT_TRUE(LoadBytes(*reloaded, bytes));
        EXPECT_EQ(Xml(*reloaded), Xml(*document));
    }
    const auto document = NewDocument();
    VARIANT destination;
    VariantInit(&destination);
    const unique_bstr name = Bstr(L"/nonexistent-folder/x.xml");
    destination.vt = VT_BSTR;
    destination.bstrVal = name.get();
    EXPECT_TRUE(FAILED(document->save(destination)));
    EXPECT_NE(LastDescription().find(L"cannot be written"), std::wstring::npos);
}

// Catches a lookup that a default namespace hides, that finds nodes other than element
// children, or that accepts a query which is not a name.
TEST(XmlDom, SelectFindsElementChildrenByTagName) {
    const auto document = NewDocument();
    ASSERT_TRUE(LoadText(*document,
                         L"<root xmlns=\"urn:settings\"><!--a--><x><a>deep</a></x><a>1</a>"
                         L"<a>2</a><p:a xmlns:p=\"urn:p\">3</p:a></root>"));
    const auto root = Root(*document);
    const auto first = Select(*root, L"a");
    ASSERT_TRUE(first);
    EXPECT_EQ(Text(*first), L"1");
    EXPECT_EQ(Text(*Select(*root, L"p:a")), L"3");
    EXPECT_FALSE(Select(*root, L"missing"));
    EXPECT_FALSE(Select(*root, L"root"));
    com_ptr<IXMLDOMNode> none;
    EXPECT_EQ(root->selectSingleNode(Bstr(L"a/b").get(), none.put()), E_INVALIDARG);
    EXPECT_EQ(root->selectSingleNode(Bstr(L"1abc").get(), none.put()), E_INVALIDARG);
    EXPECT_FALSE(none);
}

// Catches a replaced node that is freed while held, one still reachable from the tree, and
// insertions that would make a cycle or a second root.
TEST(XmlDom, ReplacedNodesLeaveTheTreeAndStayUsable) {
    const auto document = NewDocument();
    ASSERT_TRUE(LoadText(*document, L"<r><a>old</a><b/></r>"));
    const auto root = Root(*document);
    const auto old = Select(*root, L"a");
    const auto fresh = NewElement(*document, L"a");
    com_ptr<IXMLDOMNode> out;
    ASSERT_EQ(root->replaceChild(fresh.get(), old.get(), out.put()), S_OK);
    EXPECT_EQ(out.get(), old.get());
    EXPECT_EQ(Xml(*document), L"<r><a/><b/></r>");
    com_ptr<IXMLDOMNode> parent;
    EXPECT_EQ(old->get_parentNode(parent.put()), S_FALSE);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = -5;
    ASSERT_EQ(old->put_nodeTypedValue(value), S_OK);
    EXPECT_EQ(Text(*old), L"-5");
    EXPECT_EQ(Xml(*document), L"<r><a/><b/></r>");

    const auto b = Select(*root, L"b");
    EXPECT_EQ(b->appendChild(root.get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(document->appendChild(NewElement(*document, L"second").get(), nullptr), E_FAIL);
    EXPECT_EQ(root->replaceChild(fresh.get(), NewElement(*document, L"z").get(), nullptr),
              E_INVALIDARG);
    const auto other = NewDocument();
    EXPECT_EQ(root->appendChild(NewElement(*other, L"foreign").get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(Xml(*document), L"<r><a/><b/></r>");

    // A node lives on with its document after every other reference is gone.
    com_ptr<IXMLDOMNode> kept = Select(*root, L"b");
    com_ptr<IXMLDOMDocument> owner;
    EXPECT_EQ(kept->get_ownerDocument(owner.put()), S_OK);
    EXPECT_EQ(owner.get(), document.get());
}

// Catches a list whose items or length go stale as the tree changes, that counts children of
// other names, or that misreads the walk it keeps, while items are replaced in order.
TEST(XmlDom, NodeListsFollowTheTree) {
    const auto document = NewDocument();
    ASSERT_TRUE(LoadText(*document, L"<r><x/><element>0</element><y/><element>1</element></r>"));
    const auto root = Root(*document);
    com_ptr<IXMLDOMNodeList> items;
    ASSERT_EQ(root->selectNodes(Bstr(L"element").get(), items.put()), S_OK);
    LONG length = 0;
    ASSERT_EQ(items->get_length(&length), S_OK);
    EXPECT_EQ(length, 2);
    com_ptr<IXMLDOMNode> item;
    EXPECT_EQ(items->get_item(-1, item.put()), S_FALSE);
    EXPECT_EQ(items->get_item(2, item.put()), S_FALSE);
    EXPECT_FALSE(item);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(root->appendChild(NewElement(*document, L"element").get(), nullptr), S_OK);
    }
    ASSERT_EQ(items->get_length(&length), S_OK);
    EXPECT_EQ(length, 5);
    for (LONG i = 0; i < length; ++i) {
        ASSERT_EQ(items->get_item(i, item.put()), S_OK);
        const auto replacement = NewElement(*document, L"element");
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_I4;
        value.lVal = 10 + i;
        ASSERT_EQ(replacement->put_nodeTypedValue(value), S_OK);
        ASSERT_EQ(root->replaceChild(replacement.get(), item.get(), nullptr), S_OK);
    }
    // A child of another name in an item's place shifts the items after it.
    ASSERT_EQ(items->get_item(1, item.put()), S_OK);
    ASSERT_EQ(root->replaceChild(NewElement(*document, L"z").get(), item.get(), nullptr), S_OK);
    std::wstring seen;
    for (LONG i = 0;; ++i) {
        if (items->get_item(i, item.put()) != S_OK) break;
        seen += Text(*item) + L",";
    }
    EXPECT_EQ(seen, L"10,12,13,14,");
    EXPECT_EQ(Xml(*root),
              L"<r><x/><element>10</element><y/><z/><element>12</element>"
              L"<element>13</element><element>14</element></r>");
}

// Catches a text, print or teardown that recurses per level of a deeply nested document.
TEST(XmlDom, DeepNestingNeedsNoStack) {
    constexpr int kDepth = 200000;
    std::wstring xml;
    for (int i = 0; i < kDepth; ++i) xml += L"<a>";
    xml += L"x<!--c-->y";
    for (int i = 0; i < kDepth; ++i) xml += L"</a>";
    const auto document = NewDocument();
    ASSERT_TRUE(LoadText(*document, L"<r>" + xml + L"<b>z</b></r>"));
    EXPECT_EQ(Text(*Root(*document)), L"xyz");
    EXPECT_EQ(Xml(*Root(*document)).size(), xml.size() + 15);
}

// Catches a save that truncates the old file before the new one is complete, or that resets its
// mode.
TEST(XmlDom, SaveReplacesTheWholeFile) {
    const TempFolder folder;
    const std::filesystem::path file = folder / "settings.xml";
    std::ofstream(file) << "<old/>";
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto document = NewDocument();
    ASSERT_TRUE(LoadText(*document, L"<new>1</new>"));
    const std::string path = file.string();
    const unique_bstr name = Bstr(std::wstring(path.begin(), path.end()));
    VARIANT destination;
    VariantInit(&destination);
    destination.vt = VT_BSTR;
    destination.bstrVal = name.get();
    ASSERT_EQ(document->save(destination), S_OK);
    EXPECT_EQ(ReadFile(file), "<new>1</new>");
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "."),
                            std::filesystem::directory_iterator()),
              1);
}
