// The DOM subset over pugixml. Nodes that leave the tree (replaced, or new and not yet placed)
// live under a hidden element of the same pugixml document, so that every node object stays
// usable while the document lives; that element is never shown, queried or saved.
#include "com/error_info.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/result.h"
#include "com/safearray.h"
#include "kernel/text_conversion.h"
#include "xml/msxml.h"
#include "xml/xml_name.h"

#include <fcntl.h>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using platform::com_ptr;

// Not an XML name, so no query ever finds it.
constexpr const char* kOrphansName = "#orphans";

// Loading keeps the document type node and text outside the root, so that a document with a
// DTD or with stray text can be refused.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_doctype |
                                 pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi |
                                 pugi::parse_fragment;
constexpr unsigned kFormatFlags = pugi::format_raw | pugi::format_no_declaration;

// One loaded tree. Nodes hold it, so a reload of the document leaves their tree alive.
struct Store {
    pugi::xml_document doc;
    pugi::xml_node orphans;
    // Changes that may move a node to another index among its siblings of one name.
    std::uint64_t shifts = 0;
    // Every change of the tree.
    std::uint64_t changes = 0;
};
using StorePtr = std::shared_ptr<Store>;

HRESULT Fail(HRESULT hr, const std::wstring& description) noexcept {
    com_ptr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(create.put()))) {
        static_cast<void>(create->SetDescription(const_cast<LPOLESTR>(description.c_str())));
        if (const auto info = create.try_query<IErrorInfo>()) {
            static_cast<void>(SetErrorInfo(0, info.get()));
        }
    }
    return hr;
}

HRESULT ToBstr(std::wstring_view text, BSTR* out) noexcept {
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The UTF-8 text of the tree as a BSTR; ASCII, the common case, is widened in place.
HRESULT Utf8ToBstr(const char* text, BSTR* out) {
    const std::size_t size = std::strlen(text);
    std::size_t i = 0;
    while (i < size && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    if (i < size) return ToBstr(pugi::as_wide(text), out);
    *out = SysAllocStringLen(nullptr, static_cast<UINT>(size));
    if (*out == nullptr) return E_OUTOFMEMORY;
    for (i = 0; i < size; ++i) (*out)[i] = static_cast<unsigned char>(text[i]);
    return S_OK;
}

std::wstring_view BstrView(BSTR text) noexcept {
    return text != nullptr ? std::wstring_view(text, SysStringLen(text)) : std::wstring_view();
}

std::string Utf8(std::wstring_view text) {
    // ASCII, the common case, is narrowed in place.
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned long>(text[i]) >= 0x80) return pugi::as_utf8(std::wstring(text));
        out[i] = static_cast<char>(text[i]);
    }
    return out;
}

// The UTF-8 text of value (VariantChangeType to VT_BSTR); a failure code when it does not convert
// or XML cannot carry it.
HRESULT XmlTextOf(const VARIANT& value, std::string& out) {
    platform::unique_variant converted;
    const VARIANT* text = &value;
    if (value.vt != VT_BSTR) {
        const HRESULT hr =
            VariantChangeTypeEx(converted.get(), &value, LOCALE_INVARIANT, 0, VT_BSTR);
        if (FAILED(hr)) return Fail(hr, L"The value cannot be written as text.");
        text = converted.get();
    }
    const std::wstring_view wide = BstrView(text->bstrVal);
    if (!platform::xml_detail::IsXmlText(wide)) {
        return Fail(E_INVALIDARG, L"The text holds a character that XML cannot carry.");
    }
    out = Utf8(wide);
    return S_OK;
}

// Appends the text of node and its subtree, in document order, to out. Walks without recursion,
// so that no nesting depth of a loaded document can exhaust the stack.
void CollectText(const pugi::xml_node& node, const pugi::xml_node& skip, std::string& out) {
    pugi::xml_node at = node;
    while (at) {
        if (at.type() == pugi::node_pcdata || at.type() == pugi::node_cdata) out += at.value();
        pugi::xml_node next = at != skip ? at.first_child() : pugi::xml_node();
        while (!next && at != node) {
            next = at.next_sibling();
            if (!next) at = at.parent();
        }
        if (!next) break;
        at = next;
    }
}

// The text of node as get_text gives it, in UTF-8: a view of the tree for a single text child,
// else of buffer, which holds the texts collected.
std::string_view TextOf(const pugi::xml_node& node, const pugi::xml_node& skip,
                        std::string& buffer) {
    const pugi::xml_node first = node.first_child();
    if (first && !first.next_sibling() && first.type() == pugi::node_pcdata) return first.value();
    buffer.clear();
    CollectText(node, skip, buffer);
    return buffer;
}

// Writes bytes as the whole file at path: into a new file beside it, renamed over it only when
// complete, so that a failed save leaves the old file as it was. A replaced file keeps its mode.
bool WriteWhole(const std::string& path, const std::string& bytes) {
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    struct stat existing {};
    const mode_t mode = stat(path.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0644;
    bool written = fchmod(fd, mode) == 0;
    for (std::size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    written = fsync(fd) == 0 && written;
    written = close(fd) == 0 && written;
    if (written && rename(temporary.c_str(), path.c_str()) == 0) return true;
    unlink(temporary.c_str());
    return false;
}

class StringWriter final : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override {
        out.append(static_cast<const char*>(data), size);
    }
    std::string out;
};

// Whether text is UTF-8 of characters XML 1.0 can carry; plain ASCII is checked in place.
bool IsXmlUtf8(const char* text) {
    const char* at = text;
    for (; *at != '\0'; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if (c >= 0x80) break;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    }
    if (*at == '\0') return true;
    const std::optional<std::wstring> wide = platform::Utf8ToWide(text);
    return wide && platform::xml_detail::IsXmlText(*wide);
}

// Calls visit on every node below root in document order, and first on root itself when
// with_root; walks without recursion and gives false at the first node visit refuses.
template <class Visit>
bool EveryNode(const pugi::xml_node& root, bool with_root, Visit visit) {
    pugi::xml_node at = with_root ? root : root.first_child();
    while (at) {
        if (!visit(at)) return false;
        if (at.first_child()) {
            at = at.first_child();
            continue;
        }
        while (at != root && !at.next_sibling()) at = at.parent();
        if (at == root) break;
        at = at.next_sibling();
    }
    return true;
}

// Whether every name and value of the tree is such text (a parser that does not check the
// encoding, or a character reference, may leave others).
bool CarriesOnlyXmlText(const pugi::xml_node& root) {
    return EveryNode(root, false, [](const pugi::xml_node& at) {
        if (!IsXmlUtf8(at.name()) || !IsXmlUtf8(at.value())) return false;
        for (const pugi::xml_attribute attribute : at.attributes()) {
            if (!IsXmlUtf8(attribute.name()) || !IsXmlUtf8(attribute.value())) return false;
        }
        return true;
    });
}

// Whether bytes, read as UTF-8 or Latin-1, can give a tree only such text: UTF-8 of characters XML
// 1.0 can carry without a zero byte or a character reference, so that every name and value is made
// of them. False says nothing: the tree is then checked itself.
// How many bytes from at are plain text, looking at one step of 16 or 8 bytes (0 when fewer
// remain): printable ASCII characters, tabs, line feeds and carriage returns, no ampersand. The
// count is exact: the byte after it, if in the step, is not plain.
std::size_t PlainRun(const unsigned char* at, std::size_t left) {
#if defined(__SSE2__)
    if (left >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // Signed: every byte above ASCII counts as below the space too.
        const __m128i controls = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
        const __m128i blanks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                                         _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                            _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
        const __m128i amps = _mm_cmpeq_epi8(v, _mm_set1_epi8('&'));
        const auto flagged = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(blanks, controls), amps)));
        return flagged == 0 ? 16 : static_cast<std::size_t>(__builtin_ctz(flagged));
    }
#endif
    if (left < 8) return 0;
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7F;
    // The high bit of each byte of x that is zero, exactly (no borrow runs into the next byte).
    const auto zeros = [](std::uint64_t x) { return ~(((x & kLows) + kLows) | x) & kHighs; };
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof(word));
    const std::uint64_t controls = ~((word & kLows) + kOnes * 0x60) & kHighs;
    const std::uint64_t blanks =
        zeros(word ^ (kOnes * '\t')) | zeros(word ^ (kOnes * '\n')) | zeros(word ^ (kOnes * '\r'));
    const std::uint64_t flagged =
        (word & kHighs) | (controls & ~blanks) | zeros(word ^ (kOnes * '&'));
    return flagged == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(flagged)) / 8;
}

bool BytesCarryOnlyXmlText(const void* data, std::size_t size) {
    const auto* const bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size;) {
        if (const std::size_t plain = PlainRun(bytes + i, size - i); plain != 0) {
            i += plain;
            continue;
        }
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
            if (c == '&' && i + 1 < size && bytes[i + 1] == '#') return false;
            ++i;
            continue;
        }
        // A run of bytes above ASCII holds whole UTF-8 sequences, or is not UTF-8. Two-byte
        // sequences (Cyrillic among them) are always characters XML carries; a run of other
        // sequences is decoded to tell.
        std::size_t end = i;
        while (end + 1 < size && bytes[end] >= 0xC2 && bytes[end] <= 0xDF &&
               (bytes[end + 1] & 0xC0) == 0x80) {
            end += 2;
        }
        if (end == size || bytes[end] < 0x80) {
            i = end;
            continue;
        }
        while (end < size && bytes[end] >= 0x80) ++end;
        const std::optional<std::wstring> wide = platform::Utf8ToWide(
            std::string_view(reinterpret_cast<const char*>(bytes + i), end - i));
        if (!wide || !platform::xml_detail::IsXmlText(*wide)) return false;
        i = end;
    }
    return true;
}

class DocumentImpl;

// What every node object knows: its document, its tree and its pugixml node.
class NodeCore {
public:
    NodeCore(DocumentImpl* document, StorePtr store, pugi::xml_node node)
        : document_(document), store_(std::move(store)), node_(node) {}
    virtual ~NodeCore() = default;

    DocumentImpl* document() const { return document_; }
    const StorePtr& store() const { return store_; }
    pugi::xml_node node() const { return node_; }
    // The first element child named name, as selectSingleNode finds it; null when there is none.
    virtual pugi::xml_node FirstElementNamed(const char* name) = 0;
    // Puts a new element named name holding text (none when empty) in the place of the first
    // element child of that name, else last; the old child leaves the tree. The new element in
    // *created.
    virtual HRESULT PutChild(const char* name, const char* text, pugi::xml_node* created) = 0;

protected:
    DocumentImpl* document_;
    StorePtr store_;
    pugi::xml_node node_;
};

NodeCore* CoreOf(IXMLDOMNode* node) { return dynamic_cast<NodeCore*>(node); }

com_ptr<IXMLDOMNode> Wrap(DocumentImpl* document, const StorePtr& store, pugi::xml_node node);

// A list of the children of one node: all of them, or the elements of one name. It keeps the
// last two items it found, so that walking the list in order, while replacing each item by one
// of the same name, costs one step per item.
class NodeListImpl final : public platform::RefCounted<IXMLDOMNodeList> {
public:
    NodeListImpl(DocumentImpl* document, StorePtr store, pugi::xml_node parent, std::string name,
                 bool all);
    ~NodeListImpl() override;

    HRESULT get_item(LONG index, IXMLDOMNode** item) noexcept override;
    HRESULT get_length(LONG* length) noexcept override;

    // Item index, as get_item finds it; null for an index outside the list.
    pugi::xml_node Find(LONG index);
    const StorePtr& store() const { return store_; }
    pugi::xml_node parent() const { return parent_; }
    // The name of the items; empty for a list of all children.
    const std::string& name() const { return name_; }
    bool all() const { return all_; }

private:
    struct Cursor {
        LONG index = -1;
        pugi::xml_node node;
    };

    bool Matches(const pugi::xml_node& node) const {
        if (node == store_->orphans) return false;
        if (all_) return true;
        return node.type() == pugi::node_element && std::strcmp(node.name(), name_.c_str()) == 0;
    }
    pugi::xml_node Next(const Cursor& from) const {
        pugi::xml_node node = from.index < 0 ? parent_.first_child() : from.node.next_sibling();
        while (node && !Matches(node)) node = node.next_sibling();
        return node;
    }
    bool Valid(const Cursor& cursor) const {
        return cursor.index >= 0 && cursor.node && cursor.node.parent() == parent_ &&
               Matches(cursor.node);
    }

    DocumentImpl* document_;
    StorePtr store_;
    pugi::xml_node parent_;
    std::string name_;
    bool all_;
    std::uint64_t shifts_seen_ = 0;
    Cursor last_;
    Cursor before_last_;
    std::uint64_t changes_counted_ = 0;
    LONG length_ = -1;
};

// The IXMLDOMNode methods over one pugixml node, shared by elements, other nodes and documents.
template <class Interface>
class NodeImpl : public platform::RefCounted<Interface>, public NodeCore {
public:
    NodeImpl(DocumentImpl* document, StorePtr store, pugi::xml_node node)
        : NodeCore(document, std::move(store), node) {}

    HRESULT get_nodeName(BSTR* name) noexcept override;
    HRESULT get_nodeValue(VARIANT* value) noexcept override;
    HRESULT put_nodeValue(VARIANT value) noexcept override;
    HRESULT get_nodeType(DOMNodeType* type) noexcept override;
    HRESULT get_parentNode(IXMLDOMNode** parent) noexcept override;
    HRESULT get_childNodes(IXMLDOMNodeList** children) noexcept override;
    HRESULT get_firstChild(IXMLDOMNode** child) noexcept override;
    HRESULT get_nextSibling(IXMLDOMNode** sibling) noexcept override;
    HRESULT replaceChild(IXMLDOMNode* new_child, IXMLDOMNode* old_child,
                         IXMLDOMNode** out_old_child) noexcept override;
    HRESULT appendChild(IXMLDOMNode* new_child, IXMLDOMNode** out_new_child) noexcept override;
    HRESULT hasChildNodes(VARIANT_BOOL* has_children) noexcept override;
    HRESULT get_ownerDocument(IXMLDOMDocument** document) noexcept override;
    HRESULT get_text(BSTR* text) noexcept override;
    HRESULT get_nodeTypedValue(VARIANT* value) noexcept override;
    HRESULT put_nodeTypedValue(VARIANT value) noexcept override;
    HRESULT get_xml(BSTR* xml) noexcept override;
    HRESULT selectNodes(BSTR query, IXMLDOMNodeList** result) noexcept override;
    HRESULT selectSingleNode(BSTR query, IXMLDOMNode** result) noexcept override;
    HRESULT get_namespaceURI(BSTR* uri) noexcept override;

    pugi::xml_node FirstElementNamed(const char* name) override { return FirstChildNamed(name); }
    HRESULT PutChild(const char* name, const char* text, pugi::xml_node* created) override;

private:
    // The new child of this node, or null with the failure in hr.
    NodeCore* Insertable(IXMLDOMNode* child, HRESULT& hr) const;
    // The first element child named name, by a walk; once a second lookup comes with the tree
    // unchanged, by an index of the first child of each name, kept while the tree stays so.
    pugi::xml_node FirstChildNamed(const char* name);
    void BuildIndex();

    // A node of a few names keeps them in document order and looks first after the last one
    // found, so reading children in order costs one comparison each; more names go in a map.
    static constexpr std::size_t kListedNames = 64;
    struct NamedChild {
        std::string_view name;
        pugi::xml_node node;
    };

    // A bit per name, from its length and a few of its bytes: a name whose bit is clear is not
    // listed, so a lookup of an absent name and the check for a name listed before are one test.
    static std::uint64_t NameBit(std::string_view name) {
        if (name.empty()) return 1;
        const auto at = [name](std::size_t i) { return static_cast<unsigned char>(name[i]); };
        const std::size_t hash =
            name.size() * 7 + at(0) * 3 + at(name.size() / 2) * 5 + at(name.size() - 1);
        return std::uint64_t{1} << (hash & 63);
    }

    std::uint64_t walked_at_ = ~std::uint64_t{0};
    std::uint64_t indexed_at_ = ~std::uint64_t{0};
    std::vector<NamedChild> listed_;
    std::uint64_t listed_names_ = 0;
    std::size_t next_listed_ = 0;
    std::unordered_map<std::string_view, pugi::xml_node> first_of_name_;
};

// Every node object but the document holds a reference to the document.
class ElementImpl final : public NodeImpl<IXMLDOMElement> {
public:
    ElementImpl(DocumentImpl* document, StorePtr store, pugi::xml_node node);
    ~ElementImpl() override;
    // Sets the node of an element object made before its node.
    void Attach(pugi::xml_node node) { node_ = node; }
    HRESULT get_tagName(BSTR* name) noexcept override { return this->get_nodeName(name); }
    HRESULT getAttribute(BSTR name, VARIANT* value) noexcept override;
    HRESULT setAttribute(BSTR name, VARIANT value) noexcept override;
};

class OtherNodeImpl final : public NodeImpl<IXMLDOMNode> {
public:
    OtherNodeImpl(DocumentImpl* document, StorePtr store, pugi::xml_node node);
    ~OtherNodeImpl() override;
};

class ParseErrorImpl final : public platform::RefCounted<IXMLDOMParseError> {
public:
    ParseErrorImpl(HRESULT code, std::wstring reason, LONG position)
        : code_(code), reason_(std::move(reason)), position_(position) {}

    HRESULT get_errorCode(LONG* code) noexcept override {
        if (code == nullptr) return E_POINTER;
        *code = code_;
        return S_OK;
    }
    HRESULT get_reason(BSTR* reason) noexcept override {
        if (reason == nullptr) return E_POINTER;
        return ToBstr(reason_, reason);
    }
    HRESULT get_filepos(LONG* position) noexcept override {
        if (position == nullptr) return E_POINTER;
        *position = position_;
        return S_OK;
    }

private:
    HRESULT code_;
    std::wstring reason_;
    LONG position_;
};

class DocumentImpl final : public NodeImpl<IXMLDOMDocument> {
public:
    DocumentImpl() : NodeImpl(this, NewStore(), {}) { node_ = store_->doc; }

    HRESULT get_documentElement(IXMLDOMElement** root) noexcept override;
    HRESULT createElement(BSTR tag_name, IXMLDOMElement** element) noexcept override;
    HRESULT load(VARIANT source, VARIANT_BOOL* loaded) noexcept override;
    HRESULT put_async(VARIANT_BOOL) noexcept override { return S_OK; }
    HRESULT loadXML(BSTR xml, VARIANT_BOOL* loaded) noexcept override;
    HRESULT get_parseError(IXMLDOMParseError** error) noexcept override;
    HRESULT save(VARIANT destination) noexcept override;

    // The document node of the current tree, AddRef'd; other trees' document nodes are plain.
    bool IsCurrent(const StorePtr& store) const { return store == store_; }

private:
    static StorePtr NewStore() {
        auto store = std::make_shared<Store>();
        store->orphans = store->doc.append_child(pugi::node_element);
        store->orphans.set_name(kOrphansName);
        return store;
    }
    HRESULT Load(const void* bytes, std::size_t size, pugi::xml_encoding encoding,
                 VARIANT_BOOL* loaded) noexcept;
    HRESULT Refuse(const std::wstring& reason, LONG position, VARIANT_BOOL* loaded);

    HRESULT parse_code_ = S_OK;
    std::wstring parse_reason_;
    LONG parse_position_ = 0;
};

// Our own element and list objects are found by their exact type, which costs far less than
// the cross cast of CoreOf; others take that.
NodeCore* CoreOfElement(IXMLDOMElement* element) {
    if (typeid(*element) == typeid(ElementImpl)) return static_cast<ElementImpl*>(element);
    return CoreOf(element);
}

NodeListImpl* ListOf(IXMLDOMNodeList* list) {
    if (typeid(*list) == typeid(NodeListImpl)) return static_cast<NodeListImpl*>(list);
    return dynamic_cast<NodeListImpl*>(list);
}

com_ptr<IXMLDOMNode> Wrap(DocumentImpl* document, const StorePtr& store, pugi::xml_node node) {
    if (!node) return nullptr;
    if (node.type() == pugi::node_document && document->IsCurrent(store)) {
        return com_ptr<IXMLDOMNode>(static_cast<IXMLDOMDocument*>(document));
    }
    if (node.type() == pugi::node_element) {
        return platform::MakeRefCounted<ElementImpl>(document, store, node);
    }
    return platform::MakeRefCounted<OtherNodeImpl>(document, store, node);
}

void AddRefDocument(DocumentImpl* document) { document->AddRef(); }
void ReleaseDocument(DocumentImpl* document) { document->Release(); }

ElementImpl::ElementImpl(DocumentImpl* document, StorePtr store, pugi::xml_node node)
    : NodeImpl(document, std::move(store), node) {
    AddRefDocument(document_);
}
ElementImpl::~ElementImpl() { ReleaseDocument(document_); }

OtherNodeImpl::OtherNodeImpl(DocumentImpl* document, StorePtr store, pugi::xml_node node)
    : NodeImpl(document, std::move(store), node) {
    AddRefDocument(document_);
}
OtherNodeImpl::~OtherNodeImpl() { ReleaseDocument(document_); }

// ---- NodeListImpl

NodeListImpl::NodeListImpl(DocumentImpl* document, StorePtr store, pugi::xml_node parent,
                           std::string name, bool all)
    : document_(document),
      store_(std::move(store)),
      parent_(parent),
      name_(std::move(name)),
      all_(all),
      shifts_seen_(store_->shifts) {
    AddRefDocument(document_);
}

NodeListImpl::~NodeListImpl() { ReleaseDocument(document_); }

HRESULT NodeListImpl::get_item(LONG index, IXMLDOMNode** item) noexcept try {
    if (item == nullptr) return E_POINTER;
    *item = nullptr;
    const pugi::xml_node found = Find(index);
    if (!found) return S_FALSE;
    *item = Wrap(document_, store_, found).detach();
    return S_OK;
}
CATCH_RETURN()

pugi::xml_node NodeListImpl::Find(LONG index) {
    if (index < 0) return {};
    if (shifts_seen_ != store_->shifts) {
        last_ = before_last_ = Cursor{};
        shifts_seen_ = store_->shifts;
    }
    Cursor at;
    if (Valid(last_) && last_.index <= index) {
        at = last_;
    } else if (Valid(before_last_) && before_last_.index <= index) {
        at = before_last_;
    }
    Cursor before;
    if (at.index == index && Valid(before_last_) && before_last_.index == index - 1) {
        before = before_last_;
    }
    while (at.index < index) {
        const pugi::xml_node next = Next(at);
        if (!next) return {};
        before = at;
        at = Cursor{at.index + 1, next};
    }
    last_ = at;
    before_last_ = before;
    return at.node;
}

HRESULT NodeListImpl::get_length(LONG* length) noexcept {
    if (length == nullptr) return E_POINTER;
    if (length_ < 0 || changes_counted_ != store_->changes) {
        LONG count = 0;
        for (pugi::xml_node node = parent_.first_child(); node; node = node.next_sibling()) {
            if (Matches(node)) ++count;
        }
        length_ = count;
        changes_counted_ = store_->changes;
    }
    *length = length_;
    return S_OK;
}

// ---- NodeImpl

template <class Interface>
HRESULT NodeImpl<Interface>::get_nodeName(BSTR* name) noexcept try {
    if (name == nullptr) return E_POINTER;
    *name = nullptr;
    switch (node_.type()) {
        case pugi::node_element:
        case pugi::node_pi:
            return ToBstr(pugi::as_wide(node_.name()), name);
        case pugi::node_pcdata:
            return ToBstr(L"#text", name);
        case pugi::node_cdata:
            return ToBstr(L"#cdata-section", name);
        case pugi::node_comment:
            return ToBstr(L"#comment", name);
        case pugi::node_document:
            return ToBstr(L"#document", name);
        case pugi::node_declaration:
            return ToBstr(L"xml", name);
        case pugi::node_doctype:
        case pugi::node_null:
            break;
    }
    return ToBstr(L"", name);
}
CATCH_RETURN()

template <class Interface>
HRESULT NodeImpl<Interface>::get_nodeType(DOMNodeType* type) noexcept {
    if (type == nullptr) return E_POINTER;
    switch (node_.type()) {
        case pugi::node_element:
            *type = NODE_ELEMENT;
            return S_OK;
        case pugi::node_pcdata:
            *type = NODE_TEXT;
            return S_OK;
        case pugi::node_cdata:
            *type = NODE_CDATA_SECTION;
            return S_OK;
        case pugi::node_comment:
            *type = NODE_COMMENT;
            return S_OK;
        case pugi::node_pi:
        case pugi::node_declaration:
            *type = NODE_PROCESSING_INSTRUCTION;
            return S_OK;
        case pugi::node_document:
            *type = NODE_DOCUMENT;
            return S_OK;
        case pugi::node_doctype:
            *type = NODE_DOCUMENT_TYPE;
            return S_OK;
        case pugi::node_null:
            break;
    }
    *type = NODE_INVALID;
    return S_OK;
}

// The node object of found in *out; S_FALSE and null for no node or the hidden element.
HRESULT WrapInto(DocumentImpl* document, const StorePtr& store, pugi::xml_node found,
                 IXMLDOMNode** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!found || found == store->orphans) return S_FALSE;
    *out = Wrap(document, store, found).detach();
    return S_OK;
}

// The text as a VT_BSTR in *out.
HRESULT Utf8ToVariant(const char* text, VARIANT* out) {
    BSTR converted = nullptr;
    RETURN_IF_FAILED(Utf8ToBstr(text, &converted));
    out->vt = VT_BSTR;
    out->bstrVal = converted;
    return S_OK;
}

template <class Interface>
HRESULT NodeImpl<Interface>::get_parentNode(IXMLDOMNode** parent) noexcept try {
    return WrapInto(document_, store_, node_.parent(), parent);
}
CATCH_RETURN()

template <class Interface>
HRESULT NodeImpl<Interface>::get_childNodes(IXMLDOMNodeList** children) noexcept try {
    if (children == nullptr) return E_POINTER;
    *children =
        platform::MakeRefCounted<NodeListImpl>(document_, store_, node_, std::string(), true)
            .detach();
    return S_OK;
}
CATCH_RETURN()

bool HasValue(const pugi::xml_node& node) {
    switch (node.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata:
        case pugi::node_comment:
        case pugi::node_pi:
            return true;
        default:
            return false;
    }
}

template <class Interface>
HRESULT NodeImpl<Interface>::get_nodeValue(VARIANT* value) noexcept try {
    if (value == nullptr) return E_POINTER;
    VariantInit(value);
    if (!HasValue(node_)) {
        value->vt = VT_NULL;
        return S_OK;
    }
    return Utf8ToVariant(node_.value(), value);
}
CATCH_RETURN()

template <class Interface>
HRESULT NodeImpl<Interface>::put_nodeValue(VARIANT value) noexcept try {
    if (!HasValue(node_)) return Fail(E_FAIL, L"This node has no value.");
    std::string utf8;
    RETURN_IF_FAILED(XmlTextOf(value, utf8));
    if (!node_.set_value(utf8.c_str())) return E_OUTOFMEMORY;
    ++store_->changes;
    return S_OK;
}
CATCH_RETURN()

template <class Interface>
HRESULT NodeImpl<Interface>::get_firstChild(IXMLDOMNode** child) noexcept try {
    return WrapInto(document_, store_, node_.first_child(), child);
}
CATCH_RETURN()

template <class Interface>
HRESULT NodeImpl<Interface>::get_nextSibling(IXMLDOMNode** sibling) noexcept try {
    const bool detached = node_.parent() == store_->orphans;
    return WrapInto(document_, store_, detached ? pugi::xml_node() : node_.next_sibling(), sibling);
}
CATCH_RETURN()

template <class Interface>
HRESULT NodeImpl<Interface>::hasChildNodes(VARIANT_BOOL* has_children) noexcept {
    if (has_children == nullptr) return E_POINTER;
    const pugi::xml_node first = node_.first_child();
    const bool any = first && first != store_->orphans;
    *has_children = any ? VARIANT_TRUE : VARIANT_FALSE;
    return any ? S_OK : S_FALSE;
}

template <class Interface>
HRESULT NodeImpl<Interface>::get_namespaceURI(BSTR* uri) noexcept try {
    if (uri == nullptr) return E_POINTER;
    *uri = nullptr;
    if (node_.type() != pugi::node_element) return ToBstr(L"", uri);
    const std::string_view name = node_.name();
    const std::size_t colon = name.find(':');
    const std::string declaration =
        colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
    for (pugi::xml_node up = node_; up && up.type() == pugi::node_element; up = up.parent()) {
        if (up == store_->orphans) break;
        if (const pugi::xml_attribute found = up.attribute(declaration.c_str())) {
            return Utf8ToBstr(found.value(), uri);
        }
    }
    return ToBstr(L"", uri);
}
CATCH_RETURN()

HRESULT ElementImpl::getAttribute(BSTR name, VARIANT* value) noexcept try {
    if (value == nullptr) return E_POINTER;
    VariantInit(value);
    const pugi::xml_attribute found = node_.attribute(Utf8(BstrView(name)).c_str());
    if (!found) {
        value->vt = VT_NULL;
        return S_FALSE;
    }
    return Utf8ToVariant(found.value(), value);
}
CATCH_RETURN()

HRESULT ElementImpl::setAttribute(BSTR name, VARIANT value) noexcept try {
    const std::wstring_view wide = BstrView(name);
    if (!platform::xml_detail::IsXmlName(wide)) {
        return Fail(E_FAIL, L"Not a valid XML attribute name: \"" + std::wstring(wide) + L"\".");
    }
    std::string text;
    RETURN_IF_FAILED(XmlTextOf(value, text));
    const std::string utf8 = Utf8(wide);
    pugi::xml_attribute attribute = node_.attribute(utf8.c_str());
    if (!attribute) attribute = node_.append_attribute(utf8.c_str());
    if (!attribute || !attribute.set_value(text.c_str())) return E_OUTOFMEMORY;
    ++store_->changes;
    return S_OK;
}
CATCH_RETURN()

template <class Interface>
NodeCore* NodeImpl<Interface>::Insertable(IXMLDOMNode* child, HRESULT& hr) const {
    NodeCore* const core = child != nullptr ? CoreOf(child) : nullptr;
    if (core == nullptr) {
        hr = Fail(E_INVALIDARG, L"The node to insert is missing or not of this DOM.");
        return nullptr;
    }
    if (core->store() != store_) {
        hr = Fail(E_INVALIDARG, L"The node to insert belongs to another document.");
        return nullptr;
    }
    const pugi::xml_node moved = core->node();
    if (moved.type() == pugi::node_document) {
        hr = Fail(E_INVALIDARG, L"A document cannot be inserted into a tree.");
        return nullptr;
    }
    // Only this node or a node with children can be this node's ancestor.
    for (pugi::xml_node up = node_; up; up = moved.first_child() ? up.parent() : pugi::xml_node()) {
        if (up == moved) {
            hr = Fail(E_INVALIDARG, L"A node cannot be inserted below itself.");
            return nullptr;
        }
    }
    if (node_.type() != pugi::node_element && node_.type() != pugi::node_document) {
        hr = Fail(E_FAIL, L"This node cannot have children.");
        return nullptr;
    }
    return core;
}

template <class Interface>
HRESULT NodeImpl<Interface>::replaceChild(IXMLDOMNode* new_child, IXMLDOMNode* old_child,
                                          IXMLDOMNode** out_old_child) noexcept try {
    if (out_old_child != nullptr) *out_old_child = nullptr;
    HRESULT hr = S_OK;
    NodeCore* const added = Insertable(new_child, hr);
    if (added == nullptr) return hr;
    NodeCore* const old = old_child != nullptr ? CoreOf(old_child) : nullptr;
    if (old == nullptr || old->store() != store_ || old->node().parent() != node_ ||
        old->node() == store_->orphans) {
        return Fail(E_INVALIDARG, L"The node to replace is not a child of this node.");
    }
    const pugi::xml_node moved = added->node();
    const pugi::xml_node gone = old->node();
    if (moved != gone) {
        if (node_.type() == pugi::node_document && moved.type() == pugi::node_element &&
            gone.type() != pugi::node_element) {
            return Fail(E_FAIL, L"A document can have only one root element.");
        }
        // Only a placed node, or a node of another name, can shift the items of a list.
        const bool shifts = moved.parent() != store_->orphans || moved.type() != gone.type() ||
                            std::strcmp(moved.name(), gone.name()) != 0;
        if (!node_.insert_move_before(moved, gone)) {
            return Fail(E_FAIL, L"The node cannot be inserted here.");
        }
        store_->orphans.append_move(gone);
        ++store_->changes;
        if (shifts) ++store_->shifts;
    }
    if (out_old_child != nullptr) {
        old_child->AddRef();
        *out_old_child = old_child;
    }
    return S_OK;
}
CATCH_RETURN()

template <class Interface>
HRESULT NodeImpl<Interface>::appendChild(IXMLDOMNode* new_child,
                                         IXMLDOMNode** out_new_child) noexcept try {
    if (out_new_child != nullptr) *out_new_child = nullptr;
    HRESULT hr = S_OK;
    NodeCore* const added = Insertable(new_child, hr);
    if (added == nullptr) return hr;
    const pugi::xml_node moved = added->node();
    if (node_.type() == pugi::node_document && moved.type() == pugi::node_element) {
        for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element && child != store_->orphans && child != moved) {
                return Fail(E_FAIL, L"A document can have only one root element.");
            }
        }
    }
    const bool shifts = moved.parent() != store_->orphans;
    if (node_.type() == pugi::node_document) {
        // Kept before the hidden element, so that the root stays the first element.
        if (!node_.insert_move_before(moved, store_->orphans)) {
            return Fail(E_FAIL, L"The node cannot be inserted here.");
        }
    } else if (!node_.append_move(moved)) {
        return Fail(E_FAIL, L"The node cannot be inserted here.");
    }
    ++store_->changes;
    if (shifts) ++store_->shifts;
    if (out_new_child != nullptr) {
        new_child->AddRef();
        *out_new_child = new_child;
    }
    return S_OK;
}
CATCH_RETURN()

template <class Interface>
HRESULT NodeImpl<Interface>::get_ownerDocument(IXMLDOMDocument** document) noexcept {
    if (document == nullptr) return E_POINTER;
    *document = nullptr;
    if (node_.type() == pugi::node_document) return S_FALSE;
    document_->AddRef();
    *document = document_;
    return S_OK;
}

template <class Interface>
HRESULT NodeImpl<Interface>::get_text(BSTR* text) noexcept try {
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    std::string collected;
    return Utf8ToBstr(TextOf(node_, store_->orphans, collected).data(), text);
}
CATCH_RETURN()

template <class Interface>
HRESULT NodeImpl<Interface>::get_nodeTypedValue(VARIANT* value) noexcept {
    if (value == nullptr) return E_POINTER;
    VariantInit(value);
    BSTR text = nullptr;
    RETURN_IF_FAILED(get_text(&text));
    value->vt = VT_BSTR;
    value->bstrVal = text;
    return S_OK;
}

template <class Interface>
HRESULT NodeImpl<Interface>::put_nodeTypedValue(VARIANT value) noexcept try {
    std::string utf8;
    RETURN_IF_FAILED(XmlTextOf(value, utf8));
    if (node_.type() != pugi::node_element) {
        if (node_.type() == pugi::node_document || !node_.set_value(utf8.c_str())) {
            return Fail(E_FAIL, L"This node has no typed value.");
        }
        ++store_->changes;
        return S_OK;
    }
    // The old children may still be held, so they leave the tree rather than being freed.
    if (node_.first_child()) {
        while (const pugi::xml_node child = node_.first_child()) {
            store_->orphans.append_move(child);
        }
        ++store_->shifts;
    }
    if (!utf8.empty()) node_.append_child(pugi::node_pcdata).set_value(utf8.c_str());
    ++store_->changes;
    return S_OK;
}
CATCH_RETURN()

template <class Interface>
HRESULT NodeImpl<Interface>::get_xml(BSTR* xml) noexcept try {
    if (xml == nullptr) return E_POINTER;
    *xml = nullptr;
    StringWriter writer;
    if (node_.type() == pugi::node_document) {
        for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
            if (child != store_->orphans)
                child.print(writer, "", kFormatFlags, pugi::encoding_utf8);
        }
    } else {
        node_.print(writer, "", kFormatFlags, pugi::encoding_utf8);
    }
    return ToBstr(pugi::as_wide(writer.out), xml);
}
CATCH_RETURN()

template <class Interface>
HRESULT NodeImpl<Interface>::selectNodes(BSTR query, IXMLDOMNodeList** result) noexcept try {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    const std::wstring_view name = BstrView(query);
    if (!platform::xml_detail::IsXmlName(name)) {
        return Fail(E_INVALIDARG, L"Not an XML name: \"" + std::wstring(name) + L"\".");
    }
    *result = platform::MakeRefCounted<NodeListImpl>(document_, store_, node_, Utf8(name), false)
                  .detach();
    return S_OK;
}
CATCH_RETURN()

template <class Interface>
HRESULT NodeImpl<Interface>::selectSingleNode(BSTR query, IXMLDOMNode** result) noexcept try {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    const std::wstring_view name = BstrView(query);
    if (!platform::xml_detail::IsXmlName(name)) {
        return Fail(E_INVALIDARG, L"Not an XML name: \"" + std::wstring(name) + L"\".");
    }
    // Names are mostly ASCII: compare without building a converted copy then.
    char ascii[64];
    std::string converted;
    const char* wanted = ascii;
    if (name.size() < sizeof(ascii)) {
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (static_cast<unsigned long>(name[i]) >= 0x80) {
                wanted = nullptr;
                break;
            }
            ascii[i] = static_cast<char>(name[i]);
        }
        ascii[name.size()] = '\0';
    } else {
        wanted = nullptr;
    }
    if (wanted == nullptr) {
        converted = Utf8(name);
        wanted = converted.c_str();
    }
    const pugi::xml_node found = FirstChildNamed(wanted);
    if (!found) return S_FALSE;
    *result = Wrap(document_, store_, found).detach();
    return S_OK;
}
CATCH_RETURN()

// Puts a new element named name holding text in old's place among into's children, or last
// when old is null; old leaves the tree.
HRESULT PutElementText(Store& store, pugi::xml_node into, pugi::xml_node old, const char* name,
                       const char* text, pugi::xml_node* out) {
    pugi::xml_node created = old ? into.insert_child_before(pugi::node_element, old)
                                 : into.append_child(pugi::node_element);
    if (!created) return E_OUTOFMEMORY;
    if (!created.set_name(name) ||
        (*text != '\0' && !created.append_child(pugi::node_pcdata).set_value(text))) {
        into.remove_child(created);
        return E_OUTOFMEMORY;
    }
    // As a replacement by a new node of the same name, or an append: no item changes its index.
    if (old) store.orphans.append_move(old);
    ++store.changes;
    *out = created;
    return S_OK;
}

template <class Interface>
HRESULT NodeImpl<Interface>::PutChild(const char* name, const char* text, pugi::xml_node* created) {
    const std::uint64_t before = store_->changes;
    const pugi::xml_node old = FirstChildNamed(name);
    RETURN_IF_FAILED(PutElementText(*store_, node_, old, name, text, created));
    const std::uint64_t now = store_->changes;
    // The new element is now the first of its name and nothing else moved: a lookup index of the
    // tree before stays right once it names the new element.
    if (walked_at_ == before) walked_at_ = now;
    if (indexed_at_ != before) return S_OK;
    indexed_at_ = now;
    const std::string_view key = created->name();
    if (first_of_name_.empty()) {
        const std::uint64_t bit = NameBit(key);
        if ((listed_names_ & bit) != 0) {
            for (NamedChild& c : listed_) {
                if (c.name == key) {
                    c = NamedChild{key, *created};
                    return S_OK;
                }
            }
        }
        if (listed_.size() < kListedNames) {
            listed_.push_back(NamedChild{key, *created});
            listed_names_ |= bit;
            return S_OK;
        }
        for (const NamedChild& c : listed_) first_of_name_.emplace(c.name, c.node);
        listed_.clear();
    }
    first_of_name_.erase(key);
    first_of_name_.emplace(key, *created);
    return S_OK;
}

template <class Interface>
void NodeImpl<Interface>::BuildIndex() {
    listed_.clear();
    listed_.reserve(kListedNames / 2);
    next_listed_ = 0;
    listed_names_ = 0;
    first_of_name_.clear();
    bool listing = true;
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || child == store_->orphans) continue;
        const std::string_view name = child.name();
        if (listing) {
            const std::uint64_t bit = NameBit(name);
            if ((listed_names_ & bit) != 0 &&
                std::any_of(listed_.begin(), listed_.end(),
                            [name](const NamedChild& c) { return c.name == name; })) {
                continue;
            }
            if (listed_.size() < kListedNames) {
                listed_.push_back(NamedChild{name, child});
                listed_names_ |= bit;
                continue;
            }
            listing = false;
            for (const NamedChild& c : listed_) first_of_name_.emplace(c.name, c.node);
            listed_.clear();
        }
        first_of_name_.emplace(name, child);
    }
}

template <class Interface>
pugi::xml_node NodeImpl<Interface>::FirstChildNamed(const char* name) {
    const std::uint64_t now = store_->changes;
    if (indexed_at_ != now && walked_at_ == now) {
        BuildIndex();
        indexed_at_ = now;
    }
    if (indexed_at_ == now) {
        const std::string_view wanted = name;
        if (first_of_name_.empty()) {
            if ((listed_names_ & NameBit(wanted)) == 0) return {};
            const std::size_t count = listed_.size();
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t i =
                    next_listed_ + k < count ? next_listed_ + k : next_listed_ + k - count;
                if (listed_[i].name == wanted) {
                    next_listed_ = i + 1;
                    return listed_[i].node;
                }
            }
            return {};
        }
        const auto found = first_of_name_.find(wanted);
        return found != first_of_name_.end() ? found->second : pugi::xml_node();
    }
    walked_at_ = now;
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && child != store_->orphans &&
            std::strcmp(child.name(), name) == 0) {
            return child;
        }
    }
    return {};
}

// ---- DocumentImpl

HRESULT DocumentImpl::get_documentElement(IXMLDOMElement** root) noexcept try {
    if (root == nullptr) return E_POINTER;
    *root = nullptr;
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && child != store_->orphans) {
            *root = platform::MakeRefCounted<ElementImpl>(this, store_, child).detach();
            return S_OK;
        }
    }
    return S_FALSE;
}
CATCH_RETURN()

HRESULT DocumentImpl::createElement(BSTR tag_name, IXMLDOMElement** element) noexcept try {
    if (element == nullptr) return E_POINTER;
    *element = nullptr;
    const std::wstring_view name = BstrView(tag_name);
    if (!platform::xml_detail::IsXmlName(name)) {
        return Fail(E_FAIL, L"Not a valid XML element name: \"" + std::wstring(name) + L"\".");
    }
    pugi::xml_node created = store_->orphans.append_child(pugi::node_element);
    if (!created || !created.set_name(Utf8(name).c_str())) return E_OUTOFMEMORY;
    *element = platform::MakeRefCounted<ElementImpl>(this, store_, created).detach();
    return S_OK;
}
CATCH_RETURN()

HRESULT DocumentImpl::Refuse(const std::wstring& reason, LONG position, VARIANT_BOOL* loaded) {
    parse_code_ = E_FAIL;
    parse_reason_ = reason;
    parse_position_ = position;
    if (loaded != nullptr) *loaded = VARIANT_FALSE;
    return S_FALSE;
}

HRESULT DocumentImpl::Load(const void* bytes, std::size_t size, pugi::xml_encoding encoding,
                           VARIANT_BOOL* loaded) noexcept try {
    if (loaded != nullptr) *loaded = VARIANT_FALSE;
    auto store = std::make_shared<Store>();
    const pugi::xml_parse_result result =
        store->doc.load_buffer(bytes, size, kParseFlags, encoding);
    if (!result) {
        return Refuse(pugi::as_wide(result.description()), static_cast<LONG>(result.offset),
                      loaded);
    }
    int roots = 0;
    for (pugi::xml_node child = store->doc.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_doctype) {
            return Refuse(L"A document type declaration is not allowed.", 0, loaded);
        }
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            return Refuse(L"Text is not allowed outside the root element.", 0, loaded);
        }
        if (child.type() == pugi::node_element) ++roots;
        if (child.type() == pugi::node_declaration && encoding == pugi::encoding_auto) {
            std::string declared = child.attribute("encoding").value();
            for (char& c : declared)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (!declared.empty() && declared != "utf-8" && declared != "utf-16" &&
                declared != "iso-8859-1" && declared != "us-ascii") {
                return Refuse(
                    L"The encoding \"" + pugi::as_wide(declared) + L"\" is not supported.", 0,
                    loaded);
            }
        }
    }
    if (roots != 1) return Refuse(L"The document must have exactly one root element.", 0, loaded);
    if (!BytesCarryOnlyXmlText(bytes, size) && !CarriesOnlyXmlText(store->doc)) {
        return Refuse(L"The document holds a character that XML cannot carry.", 0, loaded);
    }
    store->orphans = store->doc.append_child(pugi::node_element);
    store->orphans.set_name(kOrphansName);
    // The document node's lookups were of the tree it replaces.
    store->changes = store_->changes + 1;
    store_ = std::move(store);
    node_ = store_->doc;
    parse_code_ = S_OK;
    parse_reason_.clear();
    parse_position_ = 0;
    if (loaded != nullptr) *loaded = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

HRESULT DocumentImpl::load(VARIANT source, VARIANT_BOOL* loaded) noexcept {
    if (loaded != nullptr) *loaded = VARIANT_FALSE;
    if (source.vt != (VT_ARRAY | VT_UI1) || source.parray == nullptr ||
        SafeArrayGetDim(source.parray) != 1) {
        return Fail(E_INVALIDARG, L"Only an array of bytes can be loaded.");
    }
    LONG lower = 0;
    LONG upper = -1;
    RETURN_IF_FAILED(SafeArrayGetLBound(source.parray, 1, &lower));
    RETURN_IF_FAILED(SafeArrayGetUBound(source.parray, 1, &upper));
    const std::size_t size =
        upper >= lower ? static_cast<std::size_t>(static_cast<std::int64_t>(upper) - lower + 1) : 0;
    platform::unique_safearray_access access;
    RETURN_IF_FAILED(access.access(source.parray));
    return Load(access.data(), size, pugi::encoding_auto, loaded);
}

HRESULT DocumentImpl::loadXML(BSTR xml, VARIANT_BOOL* loaded) noexcept try {
    const std::string utf8 = Utf8(BstrView(xml));
    return Load(utf8.data(), utf8.size(), pugi::encoding_utf8, loaded);
}
CATCH_RETURN()

HRESULT DocumentImpl::get_parseError(IXMLDOMParseError** error) noexcept try {
    if (error == nullptr) return E_POINTER;
    *error = platform::MakeRefCounted<ParseErrorImpl>(parse_code_, parse_reason_, parse_position_)
                 .detach();
    return S_OK;
}
CATCH_RETURN()

HRESULT DocumentImpl::save(VARIANT destination) noexcept try {
    if (destination.vt != VT_BSTR || destination.bstrVal == nullptr) {
        return Fail(E_INVALIDARG, L"The destination must be a file name.");
    }
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_declaration) continue;
        std::string declared = child.attribute("encoding").value();
        for (char& c : declared) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (declared == "utf-16") encoding = pugi::encoding_utf16_le;
    }
    StringWriter writer;
    if (encoding == pugi::encoding_utf16_le) writer.out = "\xFF\xFE";
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
        if (child != store_->orphans) child.print(writer, "", kFormatFlags, encoding);
    }
    const std::wstring path(BstrView(destination.bstrVal));
    if (!WriteWhole(Utf8(path), writer.out)) {
        return Fail(E_ACCESSDENIED, L"The file \"" + path + L"\" cannot be written.");
    }
    return S_OK;
}
CATCH_RETURN()

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Drops the whitespace-only text below root.
void DropBlankText(const pugi::xml_node& root) {
    std::vector<pugi::xml_node> blank;
    EveryNode(root, false, [&](const pugi::xml_node& at) {
        if (at.type() == pugi::node_pcdata && IsBlank(at.value())) blank.push_back(at);
        return true;
    });
    for (pugi::xml_node& node : blank) node.parent().remove_child(node);
}

// Whether the subtree below root comes back unchanged from its text: elements and texts only, no
// text or attribute holding a carriage return (a parse turns it into a line feed) and no two texts
// side by side (a parse joins them).
// With no_blank, also that it has no whitespace-only text.
bool ReparsesUnchanged(const pugi::xml_node& root, bool no_blank = false) {
    return EveryNode(root, true, [no_blank](const pugi::xml_node& at) {
        if (at.type() == pugi::node_pcdata) {
            if (std::strchr(at.value(), '\r') != nullptr) return false;
            if (no_blank && IsBlank(at.value())) return false;
            if (at.previous_sibling().type() == pugi::node_pcdata) return false;
        } else if (at.type() != pugi::node_element) {
            return false;
        }
        for (const pugi::xml_attribute attribute : at.attributes()) {
            if (std::strchr(attribute.value(), '\r') != nullptr) return false;
        }
        return true;
    });
}

// Whether an indented save of the subtree below root writes it as it is: it comes back unchanged
// from its text and has no whitespace-only text to drop.
bool SavesAsIs(const pugi::xml_node& root) { return ReparsesUnchanged(root, true); }

// A document of a declaration naming the encoding and nothing else yet.
void AddDeclaration(pugi::xml_document& out, bool utf16) {
    pugi::xml_node declaration = out.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = utf16 ? "UTF-16" : "UTF-8";
}

// The indented text of out, whitespace-only text dropped first.
void SaveIndented(pugi::xml_document& out, bool utf16, std::vector<unsigned char>& bytes) {
    DropBlankText(out);
    StringWriter writer;
    unsigned flags = pugi::format_indent;
    if (utf16) flags |= pugi::format_write_bom;
    out.save(writer, "\t", flags, utf16 ? pugi::encoding_utf16_le : pugi::encoding_utf8);
    bytes.assign(writer.out.begin(), writer.out.end());
}

}  // namespace

namespace platform {

HRESULT SaveIndentedXml(IXMLDOMNode* node, XmlTextEncoding encoding,
                        std::vector<unsigned char>* bytes) noexcept try {
    if (node == nullptr || bytes == nullptr) return E_POINTER;
    const NodeCore* const core = CoreOf(node);
    if (core == nullptr) return E_INVALIDARG;
    const pugi::xml_node from = core->node();
    if (from.type() != pugi::node_document && from.type() != pugi::node_element) {
        return E_INVALIDARG;
    }
    const bool utf16 = encoding == XmlTextEncoding::kUtf16;
    pugi::xml_document out;
    AddDeclaration(out, utf16);
    if (from.type() == pugi::node_element) {
        out.append_copy(from);
    } else {
        for (pugi::xml_node child = from.first_child(); child; child = child.next_sibling()) {
            if (child != core->store()->orphans && child.type() != pugi::node_declaration) {
                out.append_copy(child);
            }
        }
    }
    SaveIndented(out, utf16, *bytes);
    return S_OK;
}
CATCH_RETURN()

namespace {

// Rewrites the texts of one node and of the descendants it is given through pugixml's own walk,
// which follows the tree's links without a call per step; stops at the first failure.
class TextRewriter final : public pugi::xml_tree_walker {
public:
    using Visit = std::function<bool(std::wstring_view text, std::wstring& replacement)>;
    TextRewriter(Store& store, const char* prefix, const Visit& visit)
        : store_(store), prefix_(prefix), prefix_size_(std::strlen(prefix)), visit_(visit) {}

    bool for_each(pugi::xml_node& node) override { return Rewrite(node); }

    bool Rewrite(pugi::xml_node node) {
        if (node.type() != pugi::node_pcdata) return true;
        const char* value = node.value();
        if (*value == '\0' || std::strncmp(value, prefix_, prefix_size_) != 0) return true;
        const std::wstring text = pugi::as_wide(value);
        replacement_.clear();
        if (!visit_(text, replacement_) || replacement_ == text) return true;
        if (!platform::xml_detail::IsXmlText(replacement_)) {
            result_ = Fail(E_INVALIDARG, L"The text holds a character that XML cannot carry.");
            return false;
        }
        if (!node.set_value(Utf8(replacement_).c_str())) {
            result_ = E_OUTOFMEMORY;
            return false;
        }
        ++store_.changes;
        return true;
    }

    HRESULT result() const { return result_; }

private:
    Store& store_;
    const char* prefix_;
    std::size_t prefix_size_;
    const Visit& visit_;
    std::wstring replacement_;
    HRESULT result_ = S_OK;
};

}  // namespace

HRESULT RewriteTexts(
    IXMLDOMNode* start, const char* prefix,
    const std::function<bool(std::wstring_view text, std::wstring& replacement)>& visit) noexcept
    try {
    if (start == nullptr || prefix == nullptr || !visit) return E_POINTER;
    NodeCore* const core = CoreOf(start);
    if (core == nullptr) return E_INVALIDARG;
    Store& store = *core->store();
    TextRewriter rewriter(store, prefix, visit);
    pugi::xml_node at = core->node();
    // A node outside the tree has no siblings; the hidden element is never visited.
    const bool outside = at.parent() == store.orphans;
    for (; at; at = outside ? pugi::xml_node() : at.next_sibling()) {
        if (at == store.orphans) continue;
        if (!rewriter.Rewrite(at)) return rewriter.result();
        if (at.type() == pugi::node_element && !at.traverse(rewriter)) return rewriter.result();
    }
    return S_OK;
}
CATCH_RETURN()

HRESULT SaveIndentedXmlWithNamespace(IXMLDOMElement* element, BSTR ns, XmlTextEncoding encoding,
                                     std::vector<unsigned char>* bytes) noexcept try {
    if (element == nullptr || bytes == nullptr) return E_POINTER;
    const NodeCore* const core = CoreOf(element);
    if (core == nullptr || core->node().type() != pugi::node_element) return E_INVALIDARG;
    const std::wstring_view wide = BstrView(ns);
    if (!platform::xml_detail::IsXmlText(wide)) {
        return Fail(E_INVALIDARG, L"The text holds a character that XML cannot carry.");
    }
    pugi::xml_node from = core->node();
    const bool utf16 = encoding == XmlTextEncoding::kUtf16;
    const std::string value = Utf8(wide);
    if (SavesAsIs(from)) {
        // Written in place, with the attribute set on the element for the time of the writing.
        pugi::xml_attribute xmlns = from.attribute("xmlns");
        const bool had = static_cast<bool>(xmlns);
        const std::string before = had ? xmlns.value() : "";
        if (!had) xmlns = from.append_attribute("xmlns");
        if (!xmlns) return E_OUTOFMEMORY;
        struct Restore {
            pugi::xml_node element;
            pugi::xml_attribute attribute;
            bool had;
            const std::string& before;
            ~Restore() {
                if (had) {
                    static_cast<void>(attribute.set_value(before.c_str()));
                } else {
                    element.remove_attribute(attribute);
                }
            }
        } restore{from, xmlns, had, before};
        if (!xmlns.set_value(value.c_str())) return E_OUTOFMEMORY;
        pugi::xml_document head;
        AddDeclaration(head, utf16);
        StringWriter writer;
        const pugi::xml_encoding written = utf16 ? pugi::encoding_utf16_le : pugi::encoding_utf8;
        head.save(writer, "\t", pugi::format_indent | (utf16 ? pugi::format_write_bom : 0u),
                  written);
        from.print(writer, "\t", pugi::format_indent, written);
        bytes->assign(writer.out.begin(), writer.out.end());
        return S_OK;
    }
    // Trees that their text does not give back go through the text, as a copy by text would.
    pugi::xml_document reparsed;
    if (!ReparsesUnchanged(from)) {
        StringWriter writer;
        from.print(writer, "", kFormatFlags, pugi::encoding_utf8);
        if (!reparsed.load_buffer(writer.out.data(), writer.out.size(), kParseFlags,
                                  pugi::encoding_utf8)) {
            return Fail(E_FAIL, L"The element cannot be copied.");
        }
        from = reparsed.document_element();
    }
    pugi::xml_document out;
    AddDeclaration(out, utf16);
    pugi::xml_node root = out.append_copy(from);
    pugi::xml_attribute xmlns = root.attribute("xmlns");
    if (!xmlns) xmlns = root.append_attribute("xmlns");
    if (!root || !xmlns || !xmlns.set_value(value.c_str())) return E_OUTOFMEMORY;
    SaveIndented(out, utf16, *bytes);
    return S_OK;
}
CATCH_RETURN()

namespace {

// Parent's object in *core and its first element child named name in *found; S_FALSE for none,
// E_POINTER for null arguments, E_INVALIDARG for an element of another DOM.
HRESULT FindChild(IXMLDOMElement* parent, const char* name, NodeCore** core,
                  pugi::xml_node* found) {
    if (parent == nullptr || name == nullptr) return E_POINTER;
    *core = CoreOfElement(parent);
    if (*core == nullptr) return E_INVALIDARG;
    *found = (*core)->FirstElementNamed(name);
    return *found ? S_OK : S_FALSE;
}

}  // namespace

HRESULT GetChildElement(IXMLDOMElement* parent, const char* name, IXMLDOMElement** child) noexcept
    try {
    if (child == nullptr) return E_POINTER;
    *child = nullptr;
    NodeCore* core = nullptr;
    pugi::xml_node found;
    const HRESULT hr = FindChild(parent, name, &core, &found);
    if (hr != S_OK) return hr;
    *child = platform::MakeRefCounted<ElementImpl>(core->document(), core->store(), found).detach();
    return S_OK;
}
CATCH_RETURN()

HRESULT SelectChildElements(IXMLDOMElement* parent, const char* name,
                            IXMLDOMNodeList** list) noexcept try {
    if (list == nullptr) return E_POINTER;
    *list = nullptr;
    if (parent == nullptr || name == nullptr) return E_POINTER;
    NodeCore* const core = CoreOfElement(parent);
    if (core == nullptr) return E_INVALIDARG;
    *list = platform::MakeRefCounted<NodeListImpl>(core->document(), core->store(), core->node(),
                                                   std::string(name), false)
                .detach();
    return S_OK;
}
CATCH_RETURN()

HRESULT PutChildText(IXMLDOMElement* parent, const char* name, const char* text) noexcept try {
    if (parent == nullptr || name == nullptr || text == nullptr) return E_POINTER;
    NodeCore* const core = CoreOfElement(parent);
    if (core == nullptr) return E_INVALIDARG;
    pugi::xml_node created;
    return core->PutChild(name, text, &created);
}
CATCH_RETURN()

HRESULT PutChildElement(IXMLDOMElement* parent, const char* name, IXMLDOMElement** child) noexcept
    try {
    if (child == nullptr) return E_POINTER;
    *child = nullptr;
    if (parent == nullptr || name == nullptr) return E_POINTER;
    NodeCore* const core = CoreOfElement(parent);
    if (core == nullptr) return E_INVALIDARG;
    // Made first, so that no failure can come after the tree changed.
    auto wrapper =
        platform::MakeRefCounted<ElementImpl>(core->document(), core->store(), pugi::xml_node());
    pugi::xml_node created;
    RETURN_IF_FAILED(core->PutChild(name, "", &created));
    wrapper->Attach(created);
    *child = wrapper.detach();
    return S_OK;
}
CATCH_RETURN()

HRESULT PutItemText(IXMLDOMNodeList* list, LONG index, const char* text) noexcept try {
    if (list == nullptr || text == nullptr) return E_POINTER;
    NodeListImpl* const items = ListOf(list);
    if (items == nullptr || items->all()) return E_INVALIDARG;
    const pugi::xml_node old = items->Find(index);
    if (!old) return S_FALSE;
    pugi::xml_node created;
    return PutElementText(*items->store(), items->parent(), old, items->name().c_str(), text,
                          &created);
}
CATCH_RETURN()

HRESULT AppendChildElements(IXMLDOMElement* parent, const char* name, std::size_t count) noexcept
    try {
    if (parent == nullptr || name == nullptr) return E_POINTER;
    NodeCore* const core = CoreOfElement(parent);
    if (core == nullptr) return E_INVALIDARG;
    pugi::xml_node into = core->node();
    for (std::size_t i = 0; i < count; ++i) {
        pugi::xml_node created = into.append_child(pugi::node_element);
        if (!created) return E_OUTOFMEMORY;
        if (!created.set_name(name)) {
            into.remove_child(created);
            return E_OUTOFMEMORY;
        }
        ++core->store()->changes;
    }
    return S_OK;
}
CATCH_RETURN()

HRESULT GetChildTextUtf8(IXMLDOMElement* parent, const char* name, std::string* buffer,
                         std::string_view* text) noexcept try {
    if (buffer == nullptr || text == nullptr) return E_POINTER;
    *text = {};
    NodeCore* core = nullptr;
    pugi::xml_node found;
    const HRESULT hr = FindChild(parent, name, &core, &found);
    if (hr != S_OK) return hr;
    *text = TextOf(found, core->store()->orphans, *buffer);
    return S_OK;
}
CATCH_RETURN()

HRESULT GetChildItemTextUtf8(IXMLDOMElement* parent, const char* name, const char* item, LONG index,
                             std::string* buffer, std::string_view* text) noexcept try {
    if (item == nullptr || buffer == nullptr || text == nullptr) return E_POINTER;
    *text = {};
    NodeCore* core = nullptr;
    pugi::xml_node found;
    const HRESULT hr = FindChild(parent, name, &core, &found);
    if (hr != S_OK) return hr;
    if (index < 0) return S_FALSE;
    LONG at = 0;
    for (pugi::xml_node child = found.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || std::strcmp(child.name(), item) != 0) continue;
        if (at++ == index) {
            *text = TextOf(child, core->store()->orphans, *buffer);
            return S_OK;
        }
    }
    return S_FALSE;
}
CATCH_RETURN()

HRESULT GetItemTextUtf8(IXMLDOMNodeList* list, LONG index, std::string* buffer,
                        std::string_view* text) noexcept try {
    if (list == nullptr || buffer == nullptr || text == nullptr) return E_POINTER;
    *text = {};
    NodeListImpl* const items = ListOf(list);
    if (items == nullptr) return E_INVALIDARG;
    const pugi::xml_node found = items->Find(index);
    if (!found) return S_FALSE;
    *text = TextOf(found, items->store()->orphans, *buffer);
    return S_OK;
}
CATCH_RETURN()

HRESULT XmlTextToWide(const char* text, std::wstring* wide) noexcept try {
    if (text == nullptr || wide == nullptr) return E_POINTER;
    *wide = pugi::as_wide(text);
    return S_OK;
}
CATCH_RETURN()

HRESULT CreateDomDocument(IXMLDOMDocument** document) noexcept {
    if (document == nullptr) return E_POINTER;
    *document = nullptr;
    try {
        *document = new DocumentImpl();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

}  // namespace platform
