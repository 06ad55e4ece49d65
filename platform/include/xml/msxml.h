// The XML DOM subset callers use, shaped as MSXML's: document, element, node, node list and
// parse error, with their IIDs, platform::CreateDomDocument, which makes an empty document,
// platform::SaveIndentedXml, the indented text of a document, and accessors that read and put the
// UTF-8 texts of children by name without node objects.
#pragma once

#include "com/bstr.h"
#include "com/unknwn.h"
#include "com/variant.h"
#include "kernel/types.h"
#include "kernel/winerror.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// {2933BF80-7B36-11D2-B20E-00C04F983E60}
inline constexpr IID IID_IXMLDOMNode = {
    0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
// {2933BF81-7B36-11D2-B20E-00C04F983E60}
inline constexpr IID IID_IXMLDOMDocument = {
    0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
// {2933BF82-7B36-11D2-B20E-00C04F983E60}
inline constexpr IID IID_IXMLDOMNodeList = {
    0x2933BF82, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
// {2933BF86-7B36-11D2-B20E-00C04F983E60}
inline constexpr IID IID_IXMLDOMElement = {
    0x2933BF86, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
// {3EFAA426-272F-11D2-836F-0000F87A7782}
inline constexpr IID IID_IXMLDOMParseError = {
    0x3EFAA426, 0x272F, 0x11D2, {0x83, 0x6F, 0x00, 0x00, 0xF8, 0x7A, 0x77, 0x82}};

enum DOMNodeType {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

struct IXMLDOMDocument;
struct IXMLDOMNodeList;

// The methods callers use, in the documented relative order (the IDispatch layer is left out).
// A failure returns its HRESULT and leaves a description through SetErrorInfo; out parameters
// are nulled first. Names and queries are plain XML names; a query finds the element children
// whose tag name equals it, in document order. Texts that XML 1.0 cannot carry (control
// characters other than tab, line feed and carriage return, U+FFFE, U+FFFF, surrogates) are
// refused with E_INVALIDARG wherever a text is put.
struct IXMLDOMNode : IUnknown {
    virtual HRESULT get_nodeName(BSTR* name) noexcept = 0;
    // VT_BSTR for text, CDATA, comment and processing instruction nodes; VT_NULL for others.
    virtual HRESULT get_nodeValue(VARIANT* value) noexcept = 0;
    // The value as text (VariantChangeType to VT_BSTR) for the nodes that have one; E_FAIL for
    // elements and documents.
    virtual HRESULT put_nodeValue(VARIANT value) noexcept = 0;
    virtual HRESULT get_nodeType(DOMNodeType* type) noexcept = 0;
    // S_FALSE and null for a node without a parent (the document, a new or removed node).
    virtual HRESULT get_parentNode(IXMLDOMNode** parent) noexcept = 0;
    // A live list of all children.
    virtual HRESULT get_childNodes(IXMLDOMNodeList** children) noexcept = 0;
    // S_FALSE and null when there is none.
    virtual HRESULT get_firstChild(IXMLDOMNode** child) noexcept = 0;
    // S_FALSE and null for the last child and for a node outside the tree.
    virtual HRESULT get_nextSibling(IXMLDOMNode** sibling) noexcept = 0;
    // Puts new_child in old_child's place; old_child leaves the tree with its subtree and stays
    // usable. E_INVALIDARG when old_child is not a child of this node, new_child belongs to
    // another document or contains this node.
    virtual HRESULT replaceChild(IXMLDOMNode* new_child, IXMLDOMNode* old_child,
                                 IXMLDOMNode** out_old_child) noexcept = 0;
    // Appends new_child (moved from where it was) as the last child; out may be null.
    virtual HRESULT appendChild(IXMLDOMNode* new_child, IXMLDOMNode** out_new_child) noexcept = 0;
    virtual HRESULT hasChildNodes(VARIANT_BOOL* has_children) noexcept = 0;
    // S_FALSE and null for the document itself.
    virtual HRESULT get_ownerDocument(IXMLDOMDocument** document) noexcept = 0;
    // The text of the node and everything below it, concatenated in document order.
    virtual HRESULT get_text(BSTR* text) noexcept = 0;
    // For an element (none has a data type here): its text as VT_BSTR.
    virtual HRESULT get_nodeTypedValue(VARIANT* value) noexcept = 0;
    // For an element: the value as text (VariantChangeType to VT_BSTR) becomes its only content.
    virtual HRESULT put_nodeTypedValue(VARIANT value) noexcept = 0;
    // The node and its subtree as XML text.
    virtual HRESULT get_xml(BSTR* xml) noexcept = 0;
    // A live list of the element children the query names; E_INVALIDARG for a query that is not
    // an XML name.
    virtual HRESULT selectNodes(BSTR query, IXMLDOMNodeList** result) noexcept = 0;
    // The first element child the query names; S_FALSE and null when there is none.
    virtual HRESULT selectSingleNode(BSTR query, IXMLDOMNode** result) noexcept = 0;
    // The namespace of an element's prefix (or the default namespace for none), declared on it
    // or an ancestor; the empty text when none is declared and for other nodes.
    virtual HRESULT get_namespaceURI(BSTR* uri) noexcept = 0;

protected:
    ~IXMLDOMNode() = default;
};

// A list that follows the tree as it changes.
struct IXMLDOMNodeList : IUnknown {
    // S_FALSE and null for an index outside the list, negative included.
    virtual HRESULT get_item(LONG index, IXMLDOMNode** item) noexcept = 0;
    virtual HRESULT get_length(LONG* length) noexcept = 0;

protected:
    ~IXMLDOMNodeList() = default;
};

struct IXMLDOMElement : IXMLDOMNode {
    virtual HRESULT get_tagName(BSTR* name) noexcept = 0;
    // VT_BSTR with the attribute's value; S_FALSE and VT_NULL when the element has none.
    virtual HRESULT getAttribute(BSTR name, VARIANT* value) noexcept = 0;
    // Sets the attribute to the value as text; E_FAIL for a name that is not an XML name.
    virtual HRESULT setAttribute(BSTR name, VARIANT value) noexcept = 0;

protected:
    ~IXMLDOMElement() = default;
};

// Why the last load failed.
struct IXMLDOMParseError : IUnknown {
    // S_OK when the last load succeeded, else a failure code.
    virtual HRESULT get_errorCode(LONG* code) noexcept = 0;
    virtual HRESULT get_reason(BSTR* reason) noexcept = 0;
    // Offset in the input where the parser stopped.
    virtual HRESULT get_filepos(LONG* position) noexcept = 0;

protected:
    ~IXMLDOMParseError() = default;
};

// Documents never process a DTD (one that has a document type declaration is refused) and never
// load external entities. UTF-8 and UTF-16 are read (by byte order mark or declaration) and
// written (by the declaration's encoding; UTF-8 without one).
struct IXMLDOMDocument : IXMLDOMNode {
    // S_FALSE and null while the document has no root element.
    virtual HRESULT get_documentElement(IXMLDOMElement** root) noexcept = 0;
    // A new element of the document, not yet in the tree; E_FAIL for a name that is not an XML
    // name.
    virtual HRESULT createElement(BSTR tag_name, IXMLDOMElement** element) noexcept = 0;
    // Loads the bytes of a VT_ARRAY | VT_UI1 source. On failure returns S_FALSE with
    // VARIANT_FALSE, keeps the previous content and tells why through get_parseError.
    virtual HRESULT load(VARIANT source, VARIANT_BOOL* loaded) noexcept = 0;
    // Kept for callers; loading is always synchronous.
    virtual HRESULT put_async(VARIANT_BOOL async) noexcept = 0;
    // As load, from text (any declared encoding is ignored).
    virtual HRESULT loadXML(BSTR xml, VARIANT_BOOL* loaded) noexcept = 0;
    virtual HRESULT get_parseError(IXMLDOMParseError** error) noexcept = 0;
    // Writes the document to the file a VT_BSTR destination names.
    virtual HRESULT save(VARIANT destination) noexcept = 0;

protected:
    ~IXMLDOMDocument() = default;
};

PLATFORM_INTERFACE(IXMLDOMNode, IUnknown, IID_IXMLDOMNode);
PLATFORM_INTERFACE(IXMLDOMNodeList, IUnknown, IID_IXMLDOMNodeList);
PLATFORM_INTERFACE(IXMLDOMElement, IXMLDOMNode, IID_IXMLDOMElement);
PLATFORM_INTERFACE(IXMLDOMParseError, IUnknown, IID_IXMLDOMParseError);
PLATFORM_INTERFACE(IXMLDOMDocument, IXMLDOMNode, IID_IXMLDOMDocument);

namespace platform {

// A new empty document; E_POINTER for null, E_OUTOFMEMORY when it cannot be made.
[[nodiscard]] HRESULT CreateDomDocument(IXMLDOMDocument** document) noexcept;

enum class XmlTextEncoding {
    kUtf8,   // no byte order mark
    kUtf16,  // little-endian, with a byte order mark
};

// The document of node (or the element node alone) as XML text with a declaration naming the
// encoding, elements indented, whitespace-only text dropped. bytes is replaced only on success;
// E_POINTER for a null argument, E_INVALIDARG for a node of another DOM or of another kind.
[[nodiscard]] HRESULT SaveIndentedXml(IXMLDOMNode* node, XmlTextEncoding encoding,
                                      std::vector<unsigned char>* bytes) noexcept;

// The element alone as the root of a document of its own whose root's xmlns attribute is ns, as
// SaveIndentedXml writes it; the element's tree is left as it is. The bytes equal those of loading
// the element's XML text into a new document, setting the attribute there and saving that.
// E_INVALIDARG for a text XML cannot carry.
// Visits the non-empty text nodes (NODE_TEXT) whose UTF-8 text begins with prefix ("" for all)
// in start, the siblings that follow it in the tree and all their descendants, in document
// order; an element's children are visited, other nodes' are not. When visit returns true with a
// different text, that text replaces the node's value as put_nodeValue puts it. Stops at the first
// failure and returns it; texts replaced before it stay replaced. E_POINTER for null arguments,
// E_INVALIDARG for a node of another DOM.
[[nodiscard]] HRESULT RewriteTexts(
    IXMLDOMNode* start, const char* prefix,
    const std::function<bool(std::wstring_view text, std::wstring& replacement)>& visit) noexcept;

[[nodiscard]] HRESULT SaveIndentedXmlWithNamespace(IXMLDOMElement* element, BSTR ns,
                                                   XmlTextEncoding encoding,
                                                   std::vector<unsigned char>* bytes) noexcept;

// Parent's first element child named name (UTF-8; not checked to be an XML name), as
// selectSingleNode finds it; S_FALSE and null when there is none. E_POINTER for null arguments,
// E_INVALIDARG for an element of another DOM.
[[nodiscard]] HRESULT GetChildElement(IXMLDOMElement* parent, const char* name,
                                      IXMLDOMElement** child) noexcept;

// The live list of parent's element children named name, as selectNodes gives it; as above.
[[nodiscard]] HRESULT SelectChildElements(IXMLDOMElement* parent, const char* name,
                                          IXMLDOMNodeList** list) noexcept;

// Puts a new element named name holding text (both UTF-8 and NUL-terminated) in the place of
// parent's first element child of that name, else appends it last, as createElement, replaceChild
// or appendChild and put_nodeTypedValue together do; the old child leaves the tree and stays
// usable. Neither is checked: callers give an XML name and a text XML carries. E_POINTER for null
// arguments, E_INVALIDARG for an element of another DOM.
[[nodiscard]] HRESULT PutChildText(IXMLDOMElement* parent, const char* name,
                                   const char* text) noexcept;

// The same with no text, the new element in *child (null on failure).
[[nodiscard]] HRESULT PutChildElement(IXMLDOMElement* parent, const char* name,
                                      IXMLDOMElement** child) noexcept;

// Puts a new element holding text in the place of item index of a list selectNodes gave (named as
// its items), as PutChildText does; S_FALSE, nothing changed, for an index outside the list.
// E_INVALIDARG for a list of another DOM or of all children.
[[nodiscard]] HRESULT PutItemText(IXMLDOMNodeList* list, LONG index, const char* text) noexcept;

// Appends count new empty elements named name (not checked) to parent, as createElement and
// appendChild do for each.
[[nodiscard]] HRESULT AppendChildElements(IXMLDOMElement* parent, const char* name,
                                          std::size_t count) noexcept;

// The text of parent's first element child named name (UTF-8; not checked), as get_text gives it
// but in UTF-8: *text views the tree, or *buffer when the text is made of several nodes, and stays
// valid until the tree or *buffer changes; a NUL follows it there. S_FALSE and an empty text when
// there is no such child; E_POINTER for null arguments, E_INVALIDARG for an element of another DOM.
[[nodiscard]] HRESULT GetChildTextUtf8(IXMLDOMElement* parent, const char* name,
                                       std::string* buffer, std::string_view* text) noexcept;

// The same for item index of parent's first element child named name, the items being that
// child's element children named item, as SelectChildElements lists them: S_FALSE when the child
// or the item is not there.
[[nodiscard]] HRESULT GetChildItemTextUtf8(IXMLDOMElement* parent, const char* name,
                                           const char* item, LONG index, std::string* buffer,
                                           std::string_view* text) noexcept;

// The same for item index of a list selectNodes or get_childNodes gave; S_FALSE for an index
// outside the list. E_INVALIDARG for a list of another DOM.
[[nodiscard]] HRESULT GetItemTextUtf8(IXMLDOMNodeList* list, LONG index, std::string* buffer,
                                      std::string_view* text) noexcept;

// The wide form of NUL-terminated UTF-8 text the two above gave, as get_text converts it;
// E_POINTER for null arguments.
[[nodiscard]] HRESULT XmlTextToWide(const char* text, std::wstring* wide) noexcept;

}  // namespace platform
