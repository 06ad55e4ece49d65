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
    EXPECT_EQ(b->appendChild(b.get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(root->replaceChild(root.get(), b.get(), nullptr), E_INVALIDARG);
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

namespace {

VARIANT TextVariant(BSTR text) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = text;
    return value;
}

std::wstring Name(IXMLDOMNode& node) {
    BSTR name = nullptr;
    EXPECT_EQ(node.get_nodeName(&name), S_OK);
    return Take(name);
}

std::wstring NamespaceOf(IXMLDOMNode& node) {
    BSTR uri = nullptr;
    EXPECT_EQ(node.get_namespaceURI(&uri), S_OK);
    return Take(uri);
}

std::string Saved(IXMLDOMNode& node, platform::XmlTextEncoding encoding) {
    std::vector<unsigned char> bytes;
    EXPECT_EQ(platform::SaveIndentedXml(&node, encoding, &bytes), S_OK);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// Catches a walk that shows the hidden element of detached nodes, misses text or comment nodes,
// or gives values to elements.
TEST(XmlDom, SiblingWalkSeesEveryNodeOnce) {
    const auto document = NewDocument();
    ASSERT_TRUE(LoadText(*document, L"<r><a>x</a><!--c--><b/></r>"));
    com_ptr<IXMLDOMNode> first;
    ASSERT_EQ(document->get_firstChild(first.put()), S_OK);
    EXPECT_EQ(Name(*first), L"r");
    com_ptr<IXMLDOMNode> after_root;
    EXPECT_EQ(first->get_nextSibling(after_root.put()), S_FALSE);
    EXPECT_FALSE(after_root);

    std::vector<std::wstring> seen;
    com_ptr<IXMLDOMNode> at;
    ASSERT_EQ(first->get_firstChild(at.put()), S_OK);
    while (at) {
        seen.push_back(Name(*at));
        com_ptr<IXMLDOMNode> next;
        EXPECT_TRUE(SUCCEEDED(at->get_nextSibling(next.put())));
        at = std::move(next);
    }
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"a", L"#comment", L"b"}));

    const auto a = Select(*first, L"a");
    com_ptr<IXMLDOMNode> text;
    ASSERT_EQ(a->get_firstChild(text.put()), S_OK);
    VARIANT value;
    ASSERT_EQ(text->get_nodeValue(&value), S_OK);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(Take(value.bstrVal), L"x");
    ASSERT_EQ(a->get_nodeValue(&value), S_OK);
    EXPECT_EQ(value.vt, VT_NULL);
    const unique_bstr changed = Bstr(L"y");
    EXPECT_EQ(text->put_nodeValue(TextVariant(changed.get())), S_OK);
    EXPECT_EQ(Text(*a), L"y");
    EXPECT_EQ(a->put_nodeValue(TextVariant(changed.get())), E_FAIL);

    VARIANT_BOOL has = VARIANT_FALSE;
    EXPECT_EQ(a->hasChildNodes(&has), S_OK);
    EXPECT_EQ(has, VARIANT_TRUE);
    EXPECT_EQ(Select(*first, L"b")->hasChildNodes(&has), S_FALSE);
    EXPECT_EQ(has, VARIANT_FALSE);

    // A detached node has no siblings, although it shares the hidden element with others.
    const auto loose = NewElement(*document, L"loose");
    const auto other = NewElement(*document, L"other");
    com_ptr<IXMLDOMNode> none;
    EXPECT_EQ(loose->get_nextSibling(none.put()), S_FALSE);
}

// Catches attributes that are lost, duplicated on a second set, or that accept names and texts
// no parser reads back.
TEST(XmlDom, AttributesAreSetAndRead) {
    const auto document = NewDocument();
    ASSERT_TRUE(LoadText(*document, L"<r/>"));
    const auto root = Root(*document);
    const unique_bstr name = Bstr(L"name");
    VARIANT value;
    EXPECT_EQ(root->getAttribute(name.get(), &value), S_FALSE);
    EXPECT_EQ(value.vt, VT_NULL);
    const unique_bstr first = Bstr(L"x' or '1'='1 \"<&>");
    const unique_bstr second = Bstr(L"\u0416");
    ASSERT_EQ(root->setAttribute(name.get(), TextVariant(first.get())), S_OK);
    ASSERT_EQ(root->setAttribute(name.get(), TextVariant(second.get())), S_OK);
    ASSERT_EQ(root->getAttribute(name.get(), &value), S_OK);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(Take(value.bstrVal), L"\u0416");
    EXPECT_EQ(Xml(*root), L"<r name=\"\u0416\"/>");
    ASSERT_EQ(root->setAttribute(name.get(), TextVariant(first.get())), S_OK);
    const auto reloaded = NewDocument();
    ASSERT_TRUE(LoadText(*reloaded, Xml(*root)));
    ASSERT_EQ(Root(*reloaded)->getAttribute(name.get(), &value), S_OK);
    EXPECT_EQ(Take(value.bstrVal), L"x' or '1'='1 \"<&>");

    const unique_bstr bad_name = Bstr(L"1a");
    EXPECT_EQ(root->setAttribute(bad_name.get(), TextVariant(second.get())), E_FAIL);
}

// Catches a DOM that stores characters XML 1.0 cannot carry, so that a saved file no parser
// reads back; the refused put leaves the old value.
TEST(XmlDom, TextsXmlCannotCarryAreRefused) {
    const std::wstring refused[] = {std::wstring(1, L'\0'),
                                    L"a\x01",
                                    L"\x1F",
                                    L"\xFFFE",
                                    std::wstring(1, static_cast<wchar_t>(0xD800)),
                                    std::wstring(1, static_cast<wchar_t>(0x110000))};
    const auto document = NewDocument();
    ASSERT_TRUE(LoadText(*document, L"<r>old</r>"));
    const auto root = Root(*document);
    const unique_bstr attribute = Bstr(L"a");
    for (const std::wstring& text : refused) {
        SCOPED_TRACE(static_cast<unsigned long>(text.back()));
        const unique_bstr bad = Bstr(text);
        EXPECT_EQ(root->put_nodeTypedValue(TextVariant(bad.get())), E_INVALIDARG);
        EXPECT_EQ(root->setAttribute(attribute.get(), TextVariant(bad.get())), E_INVALIDARG);
        EXPECT_EQ(Text(*root), L"old");
    }
    const unique_bstr fine = Bstr(L"\t\r\n \uFFFD\U0001F600");
    EXPECT_EQ(root->put_nodeTypedValue(TextVariant(fine.get())), S_OK);
}

// Catches namespaces read from the wrong declaration, or a prefix taken for the default.
TEST(XmlDom, NamespaceComesFromTheNearestDeclaration) {
    const auto document = NewDocument();
    ASSERT_TRUE(LoadText(
        *document, L"<r xmlns=\"urn:a\" xmlns:p=\"urn:p\"><c/><d xmlns=\"urn:d\"/><p:e/></r>"));
    const auto root = Root(*document);
    EXPECT_EQ(NamespaceOf(*root), L"urn:a");
    EXPECT_EQ(NamespaceOf(*Select(*root, L"c")), L"urn:a");
    EXPECT_EQ(NamespaceOf(*Select(*root, L"d")), L"urn:d");
    EXPECT_EQ(NamespaceOf(*Select(*root, L"p:e")), L"urn:p");
    const auto plain = NewDocument();
    ASSERT_TRUE(LoadText(*plain, L"<r/>"));
    EXPECT_EQ(NamespaceOf(*Root(*plain)), L"");
}

// Catches an indented save that keeps blank text, loses content, misnames its encoding or
// writes UTF-16 without its byte order mark.
TEST(XmlDom, IndentedSaveInBothEncodings) {
    const auto document = NewDocument();
    ASSERT_TRUE(LoadText(*document, L"<r a=\"1\"><b>\u0416 x</b><c><d/></c></r>"));
    const auto root = Root(*document);
    const auto b = Select(*root, L"b");
    const auto blank = NewElement(*document, L"blank");
    const unique_bstr spaces = Bstr(L"  ");
    ASSERT_EQ(blank->put_nodeTypedValue(TextVariant(spaces.get())), S_OK);
    ASSERT_EQ(root->appendChild(blank.get(), nullptr), S_OK);
    NewElement(*document, L"detached");

    const std::string utf8 = Saved(*document, platform::XmlTextEncoding::kUtf8);
    EXPECT_EQ(utf8,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"1\">\n\t<b>\xD0\x96 x</b>\n"
              "\t<c>\n\t\t<d />\n\t</c>\n\t<blank />\n</r>\n");
    EXPECT_EQ(Saved(*root, platform::XmlTextEncoding::kUtf8), utf8);

    const std::string utf16 = Saved(*root, platform::XmlTextEncoding::kUtf16);
    ASSERT_GE(utf16.size(), 2u);
    EXPECT_EQ(utf16.substr(0, 4), std::string("\xFF\xFE<\0", 4));
    const auto reloaded = NewDocument();
    ASSERT_TRUE(LoadBytes(*reloaded, utf16));
    EXPECT_EQ(Xml(*Root(*reloaded)), L"<r a=\"1\"><b>\u0416 x</b><c><d/></c><blank/></r>");

    std::vector<unsigned char> untouched{1, 2};
    EXPECT_EQ(platform::SaveIndentedXml(nullptr, platform::XmlTextEncoding::kUtf8, &untouched),
              E_POINTER);
    com_ptr<IXMLDOMNode> text;
    ASSERT_EQ(b->get_firstChild(text.put()), S_OK);
    EXPECT_EQ(platform::SaveIndentedXml(text.get(), platform::XmlTextEncoding::kUtf8, &untouched),
              E_INVALIDARG);
    EXPECT_EQ(untouched, (std::vector<unsigned char>{1, 2}));
}

// Catches a load that takes bytes no XML parser would: malformed UTF-8, or a character
// reference to a character XML cannot carry, which a later save would write out raw.
TEST(XmlDom, LoadRefusesTextXmlCannotCarry) {
    const std::string refused[] = {
        "<r>\xFF</r>",         "<r a=\"\xC3\"/>",     "<r \x92\x9E=\"1\"/>", "<r>&#1;</r>",
        "<r>\xED\xA0\x80</r>", "<r>\xEF\xBF\xBE</r>", "<r><!--\x01--></r>",
    };
    for (const std::string& bytes : refused) {
        const auto document = NewDocument();
        ASSERT_TRUE(LoadText(*document, L"<old/>"));
        EXPECT_FALSE(LoadBytes(*document, bytes)) << bytes;
        EXPECT_EQ(Xml(*document), L"<old/>");
    }
    const auto document = NewDocument();
    EXPECT_TRUE(LoadBytes(*document, "<r a=\"\xD0\x96\">\t\xF0\x9F\x98\x80&#x416;</r>"));
    // Without references, and in Latin-1, whose every byte but the controls is a character.
    const struct {
        std::string bytes;
        std::wstring text;
    } accepted[] = {
        {"<r a=\"\xD0\x96\">\t\xF0\x9F\x98\x80 &amp;\r\n</r>", L"\t\U0001F600 &\n"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xC3\xA9\xFF</r>",
         L"\u00C3\u00A9\u00FF"},
    };
    for (const auto& c : accepted) {
        const auto loaded = NewDocument();
        ASSERT_TRUE(LoadBytes(*loaded, c.bytes)) << c.bytes;
        EXPECT_EQ(Text(*Root(*loaded)), c.text);
    }
}

namespace {

// The element's text loaded into a document of its own, the namespace set there, then saved.
std::string SavedThroughText(IXMLDOMElement& element, const std::wstring& ns,
                             platform::XmlTextEncoding encoding) {
    const auto copy = NewDocument();
    EXPECT_TRUE(LoadText(*copy, Xml(element)));
    const auto root = Root(*copy);
    const unique_bstr value = Bstr(ns);
    EXPECT_EQ(root->setAttribute(Bstr(L"xmlns").get(), TextVariant(value.get())), S_OK);
    return Saved(*root, encoding);
}

std::string SavedWithNamespace(IXMLDOMElement& element, const std::wstring& ns,
                               platform::XmlTextEncoding encoding) {
    std::vector<unsigned char> bytes;
    const unique_bstr value = Bstr(ns);
    EXPECT_EQ(platform::SaveIndentedXmlWithNamespace(&element, value.get(), encoding, &bytes),
              S_OK);
    return std::string(bytes.begin(), bytes.end());
}

void PutText(IXMLDOMNode& node, const std::wstring& text) {
    const unique_bstr value = Bstr(text);
    ASSERT_EQ(node.put_nodeTypedValue(TextVariant(value.get())), S_OK);
}

}  // namespace

// Catches a save straight from the tree that differs from a save of the tree's text: carriage
// returns a parse turns into line feeds, texts side by side a parse joins, blank texts, comments
// and instructions, an xmlns the root already has, in both encodings; the tree stays as it was.
TEST(XmlDom, SaveWithNamespaceEqualsASaveOfTheText) {
    struct Case {
        const wchar_t* xml;
        void (*change)(IXMLDOMDocument&, IXMLDOMElement&);
    };
    const Case cases[] = {
        {L"<r a=\"1\"><b>\u0416 x</b><c><d/></c><e k=\"&amp;&lt;&quot;\">&lt;&gt;&amp;</e></r>",
         nullptr},
        {L"<r><b/><c/></r>",
         [](IXMLDOMDocument&, IXMLDOMElement& root) {
             PutText(*Select(root, L"b"), L"one\r\ntwo\rthree");
         }},
        {L"<r a=\"x&#13;&#10;y&#9;z\"><b c=\"&#13;\"/></r>", nullptr},
        {L"<r><!--note\r\n--><?pi data?><b>1</b></r>", nullptr},
        {L"<r><b/><c/><d/></r>",
         [](IXMLDOMDocument&, IXMLDOMElement& root) {
             PutText(*Select(root, L"b"), L"  ");
             PutText(*Select(root, L"c"), L"");
             PutText(*Select(root, L"d"), L" x ");
         }},
        {L"<r><b>one</b><c>two</c><d>three</d><e/></r>",
         [](IXMLDOMDocument&, IXMLDOMElement& root) {
             // Texts side by side: "one" + "two", and "three" + a blank one.
             com_ptr<IXMLDOMNode> two;
             ASSERT_EQ(Select(root, L"c")->get_firstChild(two.put()), S_OK);
             ASSERT_EQ(Select(root, L"b")->appendChild(two.get(), nullptr), S_OK);
             PutText(*Select(root, L"e"), L" ");
             com_ptr<IXMLDOMNode> blank;
             ASSERT_EQ(Select(root, L"e")->get_firstChild(blank.put()), S_OK);
             ASSERT_EQ(Select(root, L"d")->appendChild(blank.get(), nullptr), S_OK);
         }},
        {L"<r b=\"1\" xmlns=\"urn:old\" c=\"2\"><x xmlns=\"urn:inner\"/></r>", nullptr},
        {L"<p:r xmlns:p=\"urn:p\"><p:b>1</p:b></p:r>", nullptr},
    };
    for (const Case& c : cases) {
        const auto document = NewDocument();
        ASSERT_TRUE(LoadText(*document, c.xml));
        const auto root = Root(*document);
        if (c.change != nullptr) c.change(*document, *root);
        const std::wstring before = Xml(*root);
        for (const auto encoding :
             {platform::XmlTextEncoding::kUtf8, platform::XmlTextEncoding::kUtf16}) {
            EXPECT_EQ(SavedWithNamespace(*root, L"urn:n \u0416", encoding),
                      SavedThroughText(*root, L"urn:n \u0416", encoding))
                << std::wstring(c.xml).size();
        }
        EXPECT_EQ(Xml(*root), before);
    }

    const auto document = NewDocument();
    ASSERT_TRUE(LoadText(*document, L"<r/>"));
    std::vector<unsigned char> untouched{1, 2};
    const unique_bstr bad = Bstr(std::wstring(L"urn:\x01"));
    EXPECT_EQ(platform::SaveIndentedXmlWithNamespace(Root(*document).get(), bad.get(),
                                                     platform::XmlTextEncoding::kUtf8, &untouched),
              E_INVALIDARG);
    EXPECT_EQ(platform::SaveIndentedXmlWithNamespace(nullptr, bad.get(),
                                                     platform::XmlTextEncoding::kUtf8, &untouched),
              E_POINTER);
    EXPECT_EQ(untouched, (std::vector<unsigned char>{1, 2}));
}

// Catches repeated lookups that answer from a stale view of the children: after a replacement,
// an append, a text put in place of the children, and a reload of the document.
TEST(XmlDom, RepeatedLookupsFollowTheTree) {
    const auto document = NewDocument();
    ASSERT_TRUE(LoadText(*document, L"<r><a>1</a><b>2</b><a>3</a><!--c--></r>"));
    const auto root = Root(*document);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Text(*Select(*root, L"a")), L"1");
        EXPECT_EQ(Text(*Select(*root, L"b")), L"2");
        EXPECT_FALSE(Select(*root, L"c"));
    }
    const auto replacement = NewElement(*document, L"a");
    PutText(*replacement, L"x");
    ASSERT_EQ(root->replaceChild(replacement.get(), Select(*root, L"a").get(), nullptr), S_OK);
    EXPECT_EQ(Text(*Select(*root, L"a")), L"x");
    EXPECT_EQ(Text(*Select(*root, L"a")), L"x");
    ASSERT_EQ(root->appendChild(NewElement(*document, L"c").get(), nullptr), S_OK);
    EXPECT_TRUE(Select(*root, L"c"));
    EXPECT_TRUE(Select(*root, L"c"));
    PutText(*root, L"only text");
    EXPECT_FALSE(Select(*root, L"a"));
    EXPECT_FALSE(Select(*root, L"a"));

    EXPECT_TRUE(Select(*document, L"r"));
    EXPECT_TRUE(Select(*document, L"r"));
    ASSERT_TRUE(LoadText(*document, L"<s/>"));
    EXPECT_FALSE(Select(*document, L"r"));
    EXPECT_TRUE(Select(*document, L"s"));
    EXPECT_TRUE(Select(*document, L"s"));
}

// Catches repeated lookups that answer with a later child of the name, or miss one, when the
// names are looked up in document order, backwards or skipping, for a few names and for many,
// or that mistake one name for another much like it.
TEST(XmlDom, RepeatedLookupsFindTheFirstOfEachName) {
    for (const int names : {3, 32, 33, 80}) {
        SCOPED_TRACE(names);
        std::wstring xml = L"<r>";
        for (int copy = 0; copy < 2; ++copy) {
            for (int i = 0; i < names; ++i) {
                const std::wstring name = L"n" + std::to_wstring(i);
                xml.append(L"<").append(name).append(L">").append(std::to_wstring(copy));
                xml.append(L"</").append(name).append(L">");
            }
        }
        xml += L"</r>";
        const auto document = NewDocument();
        ASSERT_TRUE(LoadText(*document, xml));
        const auto root = Root(*document);
        std::vector<int> order;
        for (int i = 0; i < names; ++i) order.push_back(i);
        for (int i = names - 1; i >= 0; --i) order.push_back(i);
        for (int i = 0; i < names; i += 2) order.push_back(i);
        for (int i = 1; i < names; i += 3) order.push_back(i);
        for (int pass = 0; pass < 2; ++pass) {
            for (const int i : order) {
                const auto found = Select(*root, L"n" + std::to_wstring(i));
                ASSERT_TRUE(found) << i;
                EXPECT_EQ(Text(*found), L"0") << i;
            }
            EXPECT_FALSE(Select(*root, L"n" + std::to_wstring(names)));
        }
    }
    // Names alike in length, first, middle and last letters, present or absent.
    const auto document = NewDocument();
    ASSERT_TRUE(LoadText(*document, L"<r><n1a0>1</n1a0><n3a0>3</n3a0><n1a0>x</n1a0></r>"));
    const auto root = Root(*document);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_FALSE(Select(*root, L"n2a0"));
        EXPECT_EQ(Text(*Select(*root, L"n3a0")), L"3");
        EXPECT_EQ(Text(*Select(*root, L"n1a0")), L"1");
        EXPECT_FALSE(Select(*root, L"n4a0"));
    }
}

// Catches a text walk that visits attributes, comments or CDATA, goes above or beside where it
// starts, walks on from a detached node, lets the prefix pass other texts, or puts a text XML
// cannot carry; texts replaced before a failure stay replaced.
TEST(XmlDom, RewriteTextsVisitsTheTextsFromTheStart) {
    const auto document = NewDocument();
    ASSERT_TRUE(LoadText(*document,
                         L"<r>top<s a=\"%a\"><b>%1</b><!--%c--><![CDATA[%d]]>"
                         L"<c><d>%2</d>x</c></s><t>%3</t><u>%4</u></r>"));
    const auto root = Root(*document);
    std::vector<std::wstring> seen;
    const auto upper = [&](std::wstring_view text, std::wstring& replacement) {
        seen.emplace_back(text);
        replacement = L"#" + std::wstring(text);
        return text != L"%3";
    };
    EXPECT_EQ(platform::RewriteTexts(Select(*root, L"s").get(), "%", upper), S_OK);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"%1", L"%2", L"%3", L"%4"}));
    EXPECT_EQ(Xml(*root),
              L"<r>top<s a=\"%a\"><b>#%1</b><!--%c--><![CDATA[%d]]>"
              L"<c><d>#%2</d>x</c></s><t>%3</t><u>#%4</u></r>");

    seen.clear();
    EXPECT_EQ(platform::RewriteTexts(Select(*root, L"t").get(), "", upper), S_OK);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"%3", L"#%4"}));

    const auto fresh = NewElement(*document, L"t");
    const auto old = Select(*root, L"t");
    ASSERT_EQ(root->replaceChild(fresh.get(), old.get(), nullptr), S_OK);
    seen.clear();
    EXPECT_EQ(platform::RewriteTexts(old.get(), "", upper), S_OK);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"%3"}));
    seen.clear();
    EXPECT_EQ(platform::RewriteTexts(root.get(), "%3", upper), S_OK);
    EXPECT_TRUE(seen.empty()) << "a detached element is in no walk from the tree";

    seen.clear();
    const auto bad = [&](std::wstring_view text, std::wstring& replacement) {
        seen.emplace_back(text);
        replacement = text == L"#%2" ? std::wstring(L"\x01") : L"ok";
        return true;
    };
    EXPECT_EQ(platform::RewriteTexts(Select(*root, L"s").get(), "", bad), E_INVALIDARG);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"#%1", L"#%2"}));
    EXPECT_EQ(Text(*Select(*root, L"s")), L"ok%d#%2x");
    EXPECT_EQ(platform::RewriteTexts(nullptr, "", bad), E_POINTER);
}

// Catches a byte check that skips a refused byte, or refuses an accepted one, at any place
// across the 16- and eight-byte steps it takes over plain text.
TEST(XmlDom, LoadChecksEveryByteOfLongInput) {
    const struct {
        std::string bytes;
        bool accepted;
        std::wstring text;
    } cases[] = {
        {"\x01", false, L""},
        {"\t\x1F\n", false, L""},
        {"\x0B", false, L""},
        {"&#1;", false, L""},
        {"\xC3", false, L""},
        {"\xC3\x28", false, L""},
        {"\xD0\x96\xFF", false, L""},
        {"\xD0\x96\xED\xA0\x80", false, L""},
        {"\xD0\x96", true, L"\u0416"},
        {"\xD0\x96\xE2\x82\xAC", true, L"\u0416\u20AC"},
        {"\t\r\n", true, L"\t\n"},
        {"\x7F ~", true, L"\x7F ~"},
        {"&amp;&#x416;", true, L"&\u0416"},
        {"\xF0\x9F\x98\x80", true, L"\U0001F600"},
    };
    for (const auto& c : cases) {
        for (std::size_t at = 0; at < 40; ++at) {
            const std::string bytes =
                "<r>" + std::string(at, 'a') + c.bytes + std::string(40 - at, 'b') + "</r>";
            const auto document = NewDocument();
            ASSERT_EQ(LoadBytes(*document, bytes), c.accepted) << bytes;
            if (!c.accepted) continue;
            EXPECT_EQ(Text(*Root(*document)),
                      std::wstring(at, L'a') + c.text + std::wstring(40 - at, L'b'));
        }
    }
}

// Catches child and item texts in UTF-8 that differ from get_text (a text of several nodes, an
// empty element, a name given twice), that miss a change of the tree, or that answer for a child
// or item that is not there.
TEST(XmlDom, ChildAndItemTextsInUtf8AreGetTextsText) {
    const auto document = NewDocument();
    ASSERT_TRUE(LoadText(*document,
                         L"<r><a>plain</a><b>x<c>y</c><!--n-->z</b><e/><a>second</a>"
                         L"<d>\u0416&amp;</d><l><element>1</element><o/><element>two</element></l>"
                         L"</r>"));
    const auto root = Root(*document);
    const struct {
        const char* name;
        HRESULT hr;
        std::string text;
    } children[] = {
        {"a", S_OK, "plain"},     {"b", S_OK, "xyz"},       {"e", S_OK, ""},
        {"d", S_OK, "\xD0\x96&"}, {"element", S_FALSE, ""}, {"zz", S_FALSE, ""},
    };
    for (const auto& c : children) {
        std::string buffer = "old";
        std::string_view text = "old";
        EXPECT_EQ(platform::GetChildTextUtf8(root.get(), c.name, &buffer, &text), c.hr) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        com_ptr<IXMLDOMElement> child;
        EXPECT_EQ(platform::GetChildElement(root.get(), c.name, child.put()), c.hr) << c.name;
        if (c.hr != S_OK) {
            EXPECT_FALSE(child) << c.name;
            continue;
        }
        EXPECT_EQ(text.data()[text.size()], '\0') << c.name;
        std::wstring wide;
        ASSERT_EQ(platform::XmlTextToWide(text.data(), &wide), S_OK);
        EXPECT_EQ(wide, Text(*child)) << c.name;
        const std::string name = c.name;
        EXPECT_EQ(Text(*child), Text(*Select(*root, std::wstring(name.begin(), name.end()))));
    }

    PutText(*Select(*root, L"a"), L"changed");
    std::string buffer;
    std::string_view text;
    EXPECT_EQ(platform::GetChildTextUtf8(root.get(), "a", &buffer, &text), S_OK);
    EXPECT_EQ(text, "changed");

    com_ptr<IXMLDOMNodeList> items;
    const auto list = Select(*root, L"l").try_query<IXMLDOMElement>();
    ASSERT_EQ(platform::SelectChildElements(list.get(), "element", items.put()), S_OK);
    LONG length = 0;
    ASSERT_EQ(items->get_length(&length), S_OK);
    EXPECT_EQ(length, 2);
    const struct {
        LONG index;
        HRESULT hr;
        std::string text;
    } listed[] = {{1, S_OK, "two"}, {0, S_OK, "1"}, {2, S_FALSE, ""}, {-1, S_FALSE, ""}};
    for (const auto& c : listed) {
        EXPECT_EQ(platform::GetItemTextUtf8(items.get(), c.index, &buffer, &text), c.hr) << c.index;
        EXPECT_EQ(text, c.text) << c.index;
        text = "old";
        EXPECT_EQ(
            platform::GetChildItemTextUtf8(root.get(), "l", "element", c.index, &buffer, &text),
            c.hr)
            << c.index;
        EXPECT_EQ(text, c.text) << c.index;
    }
    EXPECT_EQ(platform::GetChildItemTextUtf8(root.get(), "zz", "element", 0, &buffer, &text),
              S_FALSE);
    EXPECT_EQ(platform::GetChildItemTextUtf8(root.get(), "b", "c", 0, &buffer, &text), S_OK);
    EXPECT_EQ(text, "y");
    EXPECT_EQ(platform::GetChildItemTextUtf8(root.get(), "l", "o", 0, &buffer, &text), S_OK);
    EXPECT_EQ(text, "");
    EXPECT_EQ(platform::GetChildItemTextUtf8(root.get(), "l", nullptr, 0, &buffer, &text),
              E_POINTER);

    EXPECT_EQ(platform::GetChildTextUtf8(nullptr, "a", &buffer, &text), E_POINTER);
    EXPECT_EQ(platform::GetChildTextUtf8(root.get(), nullptr, &buffer, &text), E_POINTER);
    EXPECT_EQ(platform::GetItemTextUtf8(items.get(), 0, nullptr, &text), E_POINTER);
    EXPECT_EQ(platform::GetChildElement(root.get(), "a", nullptr), E_POINTER);
    EXPECT_EQ(platform::SelectChildElements(nullptr, "a", items.put()), E_POINTER);
    EXPECT_FALSE(items);
    EXPECT_EQ(platform::XmlTextToWide(nullptr, nullptr), E_POINTER);
}

// Catches a put of a child or item text that lands elsewhere than replaceChild or appendChild
// would put a new element, frees the old child a caller still holds, or is missed by lists and
// lookups that came before it.
TEST(XmlDom, PutTextsReplaceOrAppendAsTheDomDoes) {
    const auto document = NewDocument();
    ASSERT_TRUE(LoadText(*document, L"<r><a>1</a><b/><a>2</a><l><element>x</element></l></r>"));
    const auto root = Root(*document);
    const auto held = Select(*root, L"a");
    EXPECT_EQ(Text(*held), L"1");
    ASSERT_EQ(platform::PutChildText(root.get(), "a", "new"), S_OK);
    ASSERT_EQ(platform::PutChildText(root.get(), "c", ""), S_OK);
    EXPECT_EQ(Xml(*root), L"<r><a>new</a><b/><a>2</a><l><element>x</element></l><c/></r>");
    EXPECT_EQ(Text(*held), L"1");
    EXPECT_EQ(Text(*Select(*root, L"a")), L"new");

    const auto list = Select(*root, L"l").try_query<IXMLDOMElement>();
    com_ptr<IXMLDOMNodeList> items;
    ASSERT_EQ(platform::SelectChildElements(list.get(), "element", items.put()), S_OK);
    LONG length = 0;
    ASSERT_EQ(items->get_length(&length), S_OK);
    EXPECT_EQ(length, 1);
    ASSERT_EQ(platform::AppendChildElements(list.get(), "element", 2), S_OK);
    ASSERT_EQ(items->get_length(&length), S_OK);
    EXPECT_EQ(length, 3);
    ASSERT_EQ(platform::PutItemText(items.get(), 2, "z"), S_OK);
    ASSERT_EQ(platform::PutItemText(items.get(), 0, "y"), S_OK);
    EXPECT_EQ(platform::PutItemText(items.get(), 3, "w"), S_FALSE);
    EXPECT_EQ(platform::PutItemText(items.get(), -1, "w"), S_FALSE);
    EXPECT_EQ(Xml(*list), L"<l><element>y</element><element/><element>z</element></l>");
    com_ptr<IXMLDOMNode> item;
    ASSERT_EQ(items->get_item(2, item.put()), S_OK);
    EXPECT_EQ(Text(*item), L"z");

    com_ptr<IXMLDOMNodeList> all;
    ASSERT_EQ(list->get_childNodes(all.put()), S_OK);
    EXPECT_EQ(platform::PutItemText(all.get(), 0, "w"), E_INVALIDARG);
    EXPECT_EQ(platform::PutChildText(root.get(), "a", nullptr), E_POINTER);
    EXPECT_EQ(platform::AppendChildElements(nullptr, "a", 1), E_POINTER);
}

// Catches lookups after puts that answer from an index of the tree before them: puts of new
// names and of names already there, for a few names and past the count kept in a list, read back
// through the same element object and a new one; and a new child element put in place.
TEST(XmlDom, LookupsFollowPutTexts) {
    for (const int names : {3, 40}) {
        SCOPED_TRACE(names);
        const auto document = NewDocument();
        ASSERT_TRUE(LoadText(*document, L"<r/>"));
        const auto root = Root(*document);
        std::vector<std::string> expected;
        const auto check = [&] {
            std::string buffer;
            std::string_view text;
            for (int i = 0; i < static_cast<int>(expected.size()); ++i) {
                const std::string name = "n" + std::to_string(i);
                ASSERT_EQ(platform::GetChildTextUtf8(root.get(), name.c_str(), &buffer, &text),
                          S_OK);
                EXPECT_EQ(text, expected[i]) << name;
            }
            EXPECT_EQ(platform::GetChildTextUtf8(root.get(), "missing", &buffer, &text), S_FALSE);
        };
        for (int i = 0; i < names; ++i) {
            const std::string name = "n" + std::to_string(i);
            ASSERT_EQ(platform::PutChildText(root.get(), name.c_str(), "a"), S_OK);
            expected.push_back("a");
            check();
        }
        for (int i = 0; i < names; i += 2) {
            const std::string name = "n" + std::to_string(i);
            ASSERT_EQ(platform::PutChildText(root.get(), name.c_str(), "b"), S_OK);
            expected[i] = "b";
            check();
        }
        com_ptr<IXMLDOMElement> child;
        ASSERT_EQ(platform::PutChildElement(root.get(), "n1", child.put()), S_OK);
        expected[1] = "";
        check();
        PutText(*child, L"c");
        expected[1] = "c";
        check();
        const auto fresh = Root(*document);
        for (int i = 0; i < names; ++i) {
            const std::wstring name = L"n" + std::to_wstring(i);
            const std::wstring text(expected[i].begin(), expected[i].end());
            EXPECT_EQ(Text(*Select(*fresh, name)), text) << i;
        }
        LONG length = 0;
        com_ptr<IXMLDOMNodeList> all;
        ASSERT_EQ(root->get_childNodes(all.put()), S_OK);
        ASSERT_EQ(all->get_length(&length), S_OK);
        EXPECT_EQ(length, names);
    }
}
