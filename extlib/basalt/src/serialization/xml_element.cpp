// The element wrapper's DOM calls: a failed HRESULT becomes _com_error with the DOM's
// description, and each operation turns that into XmlElementError.
#include "xml_element.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/xml_children.h"
#include "basalt/text/strconv.h"

#include "com/error_info.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <limits>
#include <string>

namespace basalt::Serialization::Xml {
namespace {

// Finds, creates and replaces child elements of one DOM element and reads or writes their values.
// Named lookups and creation first try a platform call that takes an ASCII name, then fall back to
// the DOM's own calls with a BSTR. The free functions do the shared tree steps and the members
// wrap their results. Inside, a failure travels as _com_error from Check until a catch block turns
// it into XmlElementError. The Find...Text and Put...Text members return false instead, so that
// the caller can take the slower path. Index operations share the list kept in items_.
constexpr const char* kFile = "extlib/basalt/src/serialization/xml_element";
constexpr wchar_t kItemName[] = L"element";
constexpr char kItemNameUtf8[] = "element";

void Check(HRESULT hr) { ThrowIfDomFailed(hr); }

// Copies by length, so the view needs no terminating NUL; SysAllocStringLen adds one. Running out
// of memory raises _com_error, so calls belong inside a try block that converts it.
platform::unique_bstr Bstr(std::wstring_view text) {
    platform::unique_bstr out(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    if (!out) _com_issue_error(E_OUTOFMEMORY);
    return out;
}

// The line is that of the catch block, not of the failing DOM call. A DOM error without a
// description gives an empty text; a failed text conversion leaves with its own error instead.
[[noreturn]] void RaiseFromComError(const _com_error& e, int line) {
    const std::string text =
        e.Description().empty() ? std::string() : text::conv_to_char(e.Description().c_str());
    throw XmlElementError(text.c_str(), kFile, line);
}

// Callers pass on whatever the DOM returned, including a null node when nothing matched, and read
// a null result as "no such element".
platform::com_ptr<IXMLDOMElement> AsElement(const platform::com_ptr<IXMLDOMNode>& node) {
    return node.try_query<IXMLDOMElement>();
}

// Name as a NUL-terminated ASCII XML name in out; false for other names, which the DOM's own
// query checks and converts.
bool AsAsciiName(std::wstring_view name, char (&out)[64]) {
    // One place is kept for the NUL: 63 characters fit, 64 are refused.
    if (name.empty() || name.size() >= sizeof(out)) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const wchar_t c = name[i];
        const bool start =
            (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || c == L':';
        // Digits, '-' and '.' are accepted only after the first character, so "a-1" passes and
        // "1a" does not. Query characters such as '/' or '*' are refused too, which leaves such
        // names to selectSingleNode.
        if (!start && (i == 0 || !((c >= L'0' && c <= L'9') || c == L'-' || c == L'.'))) {
            return false;
        }
        out[i] = static_cast<char>(c);
    }
    out[name.size()] = '\0';
    return true;
}

// Lets _com_error out, so each caller has to convert it.
platform::com_ptr<IXMLDOMElement> SelectChild(IXMLDOMElement& element, std::wstring_view name) {
    if (char ascii[64]; AsAsciiName(name, ascii)) {
        platform::com_ptr<IXMLDOMElement> child;
        const HRESULT hr = platform::GetChildElement(&element, ascii, child.put());
        // Success with a null child is a final "not there"; just a failed call goes on to the DOM
        // query.
        if (SUCCEEDED(hr)) return child;
    }
    const platform::unique_bstr query = Bstr(name);
    platform::com_ptr<IXMLDOMNode> found;
    // A query without a match returns S_FALSE, which is a success code, so Check passes it and
    // found stays null.
    Check(element.selectSingleNode(query.get(), found.put()));
    return AsElement(found);
}

}  // namespace

// Once constructed, element_ is not null, which is why the members dereference it without a test.
XmlElement::XmlElement(platform::com_ptr<IXMLDOMElement> element) : element_(std::move(element)) {
    if (!element_) throw XmlElementError("No element", kFile, __LINE__);
}

bool XmlElement::HasChild(std::wstring_view name) const {
    try {
        return static_cast<bool>(SelectChild(*element_, name));
    } catch (const _com_error& e) {
        RaiseFromComError(e, __LINE__);
    }
}

platform::com_ptr<IXMLDOMElement> XmlElement::NewElement(std::wstring_view name) const {
    return NewChildElement(*element_, name);
}

boost::shared_ptr<XmlElement> XmlElement::CreateChild(std::wstring_view name) {
    return boost::make_shared<XmlElement>(CreateChildElement(*element_, name));
}

boost::shared_ptr<XmlElement> XmlElement::GetChild(std::wstring_view name) const {
    // No try block is needed here: FindChildElement has already turned _com_error into
    // XmlElementError.
    platform::com_ptr<IXMLDOMElement> found = FindChildElement(*element_, name);
    if (!found) throw XmlElementError("Child not found", kFile, __LINE__);
    return boost::make_shared<XmlElement>(std::move(found));
}

void XmlElement::AppendItems(std::size_t count) {
    try {
        // Elements of another DOM take the calls one by one.
        const HRESULT hr = platform::AppendChildElements(element_.get(), kItemNameUtf8, count);
        // E_INVALIDARG alone selects the loop below; other failures are raised. The loop appends
        // the full count again, so it relies on the refused call having added nothing.
        if (hr != E_INVALIDARG) {
            Check(hr);
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const platform::com_ptr<IXMLDOMElement> item = NewElement(kItemName);
            // A failure part way through leaves the items appended so far in the tree.
            Check(element_->appendChild(item.get(), nullptr));
        }
    } catch (const _com_error& e) {
        RaiseFromComError(e, __LINE__);
    }
}

// Raises _com_error when neither route gives a list; FindItem and ItemCount let it pass to their
// callers.
IXMLDOMNodeList& XmlElement::Items() const {
    // Fills items_ even from const members and without a lock, so threads sharing one wrapper need
    // their own synchronization.
    if (!items_ &&
        FAILED(platform::SelectChildElements(element_.get(), kItemNameUtf8, items_.put()))) {
        const platform::unique_bstr query = Bstr(kItemName);
        Check(element_->selectNodes(query.get(), items_.put()));
    }
    return *items_;
}

platform::com_ptr<IXMLDOMElement> XmlElement::FindItem(std::size_t index) const {
    // Larger indices than the list can hold are simply not there.
    if (index > static_cast<std::size_t>(std::numeric_limits<LONG>::max())) return nullptr;
    platform::com_ptr<IXMLDOMNode> item;
    // The range test above keeps this cast from turning a large index into a negative or wrong
    // one. Past the end get_item returns S_FALSE and leaves item null.
    Check(Items().get_item(static_cast<LONG>(index), item.put()));
    return AsElement(item);
}

boost::shared_ptr<XmlElement> XmlElement::ReplaceItem(std::size_t index) {
    platform::com_ptr<IXMLDOMElement> created;
    try {
        // The old item is looked up first, so an index out of range creates nothing and created
        // stays null for the test after the try block.
        const platform::com_ptr<IXMLDOMElement> old = FindItem(index);
        if (old) {
            created = NewElement(kItemName);
            // items_ is not reset, so later lookups by index rely on the list following this
            // change in the tree.
            Check(element_->replaceChild(created.get(), old.get(), nullptr));
        }
    } catch (const _com_error& e) {
        RaiseFromComError(e, __LINE__);
    }
    if (!created) throw XmlElementError("Array index out of range", kFile, __LINE__);
    return boost::make_shared<XmlElement>(std::move(created));
}

boost::shared_ptr<XmlElement> XmlElement::GetItem(std::size_t index) const {
    platform::com_ptr<IXMLDOMElement> found;
    try {
        found = FindItem(index);
    } catch (const _com_error& e) {
        RaiseFromComError(e, __LINE__);
    }
    if (!found) throw XmlElementError("Array index out of range", kFile, __LINE__);
    return boost::make_shared<XmlElement>(std::move(found));
}

std::size_t XmlElement::ItemCount() const {
    LONG length = 0;
    Check(Items().get_length(&length));
    // A negative length would become a huge std::size_t, so it counts as zero.
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

bool XmlElement::FindChildText(std::wstring_view name, std::string& buffer,
                               std::string_view& text) const {
    char ascii[64];
    if (!AsAsciiName(name, ascii)) return false;
    // Compared with S_OK rather than SUCCEEDED, so another success code such as S_FALSE also means
    // that there is no text to use.
    return platform::GetChildTextUtf8(element_.get(), ascii, &buffer, &text) == S_OK;
}

bool XmlElement::FindItemText(std::size_t index, std::string& buffer,
                              std::string_view& text) const {
    if (index > static_cast<std::size_t>(std::numeric_limits<LONG>::max())) return false;
    try {
        return platform::GetItemTextUtf8(&Items(), static_cast<LONG>(index), &buffer, &text) ==
               S_OK;
    } catch (const _com_error&) {
        // Items() raises when the list cannot be made. GetItem goes through the same list and
        // reports that failure with its description.
        return false;
    }
}

bool XmlElement::FindChildItemText(std::wstring_view name, std::size_t index, std::string& buffer,
                                   std::string_view& text) const {
    char ascii[64];
    if (!AsAsciiName(name, ascii) || index > static_cast<std::size_t>(LONG{0x7FFFFFFF})) {
        return false;
    }
    // The items belong to the named child, not to this element, so the cached items_ cannot serve
    // here.
    return platform::GetChildItemTextUtf8(element_.get(), ascii, kItemNameUtf8,
                                          static_cast<LONG>(index), &buffer, &text) == S_OK;
}

bool XmlElement::PutChildText(std::wstring_view name, const std::string& text) {
    char ascii[64];
    if (!AsAsciiName(name, ascii)) return false;
    // The text goes over as a NUL-terminated string, so a NUL inside it would end it early.
    return platform::PutChildText(element_.get(), ascii, text.c_str()) == S_OK;
}

bool XmlElement::PutItemText(std::size_t index, const std::string& text) {
    if (index > static_cast<std::size_t>(std::numeric_limits<LONG>::max())) return false;
    try {
        return platform::PutItemText(&Items(), static_cast<LONG>(index), text.c_str()) == S_OK;
    } catch (const _com_error&) {
        return false;
    }
}

void XmlElement::SetValue(const ValueVariant& value) {
    // Stands outside the try block, so an error raised by the conversion is not rewritten here.
    platform::unique_variant stored = ToVariant(value);
    try {
        Check(element_->put_nodeTypedValue(*stored.get()));
    } catch (const _com_error& e) {
        RaiseFromComError(e, __LINE__);
    }
}

void XmlElement::GetValue(ValueVariant& value) const {
    bool converted = false;
    try {
        platform::unique_variant stored;
        Check(element_->get_nodeTypedValue(stored.put()));
        // The alternative that value holds on entry selects the target type, so callers must set
        // it beforehand. A refused conversion is reported after the try block, apart from DOM
        // failures.
        converted = FromVariant(*stored.get(), value);
    } catch (const _com_error& e) {
        RaiseFromComError(e, __LINE__);
    }
    if (!converted) throw XmlElementError("Failed to extract value", kFile, __LINE__);
}

// Returns null for a missing child, where GetChild raises.
platform::com_ptr<IXMLDOMElement> FindChildElement(IXMLDOMElement& parent, std::wstring_view name) {
    try {
        return SelectChild(parent, name);
    } catch (const _com_error& e) {
        RaiseFromComError(e, __LINE__);
    }
}

// Counts from zero among the matches for name. Each call runs the query again, so walking many
// indices this way costs a new list every time.
platform::com_ptr<IXMLDOMElement> FindChildElement(IXMLDOMElement& parent, std::wstring_view name,
                                                   std::size_t index) {
    if (index > static_cast<std::size_t>(std::numeric_limits<LONG>::max())) return nullptr;
    try {
        const platform::unique_bstr query = Bstr(name);
        platform::com_ptr<IXMLDOMNodeList> found;
        Check(parent.selectNodes(query.get(), found.put()));
        if (!found) return nullptr;
        platform::com_ptr<IXMLDOMNode> item;
        Check(found->get_item(static_cast<LONG>(index), item.put()));
        return AsElement(item);
    } catch (const _com_error& e) {
        RaiseFromComError(e, __LINE__);
    }
}

// The new element comes from the parent's own document but has no place in the tree until the
// caller inserts it.
platform::com_ptr<IXMLDOMElement> NewChildElement(IXMLDOMElement& parent, std::wstring_view name) {
    try {
        platform::com_ptr<IXMLDOMDocument> document;
        Check(parent.get_ownerDocument(document.put()));
        // Raised as _com_error so that the catch block below converts it like a failed call.
        if (!document) _com_issue_error(E_UNEXPECTED);
        const platform::unique_bstr tag = Bstr(name);
        platform::com_ptr<IXMLDOMElement> created;
        Check(document->createElement(tag.get(), created.put()));
        return created;
    } catch (const _com_error& e) {
        RaiseFromComError(e, __LINE__);
    }
}

// A non-null old must be a direct child of parent, or replaceChild fails.
void ReplaceOrAppendChild(IXMLDOMElement& parent, IXMLDOMElement& child, IXMLDOMElement* old) {
    try {
        if (old != nullptr) {
            Check(parent.replaceChild(&child, old, nullptr));
        } else {
            Check(parent.appendChild(&child, nullptr));
        }
    } catch (const _com_error& e) {
        RaiseFromComError(e, __LINE__);
    }
}

platform::com_ptr<IXMLDOMElement> CreateChildElement(IXMLDOMElement& parent,
                                                     std::wstring_view name) {
    if (char ascii[64]; AsAsciiName(name, ascii)) {
        platform::com_ptr<IXMLDOMElement> created;
        // Anything but S_OK falls through to the general steps, which then raise the error if they
        // fail as well.
        if (platform::PutChildElement(&parent, ascii, created.put()) == S_OK) return created;
    }
    platform::com_ptr<IXMLDOMElement> created = NewChildElement(parent, name);
    // Creating and looking up both come before the insertion, so a failure in either leaves the
    // tree as it was.
    const platform::com_ptr<IXMLDOMElement> old = FindChildElement(parent, name);
    ReplaceOrAppendChild(parent, *created, old.get());
    return created;
}

void ThrowIfDomFailed(HRESULT hr) {
    if (SUCCEEDED(hr)) return;
    platform::com_ptr<IErrorInfo> info;
    std::wstring description;
    // GetErrorInfo takes the thread's current error object and clears it. It has to run straight
    // after the failed call, since another COM call could replace the object. S_FALSE means there
    // is none, and the description stays empty.
    if (GetErrorInfo(0, info.put()) == S_OK && info) {
        platform::unique_bstr text;
        BSTR raw = nullptr;
        // GetDescription hands the string over to the caller; text takes it so that it is freed.
        if (SUCCEEDED(info->GetDescription(&raw))) text.reset(raw);
        if (text) description.assign(text.get(), SysStringLen(text.get()));
    }
    throw _com_error(hr, description);
}

}  // namespace basalt::Serialization::Xml
