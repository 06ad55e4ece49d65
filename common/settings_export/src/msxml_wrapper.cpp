// The wrapper's DOM calls. Lookups by attribute walk the children and compare values, so no text
// of a document ever becomes part of a query.
#include "settings_export/msxml_wrapper.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/xml_children.h"
#include "basalt/serialization/xml_container.h"

#include "com/com_error.h"
#include "kernel/text_conversion.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <utility>

namespace Orvex {
namespace {

constexpr const char* kSource = "common\\settings_export\\msxml_wrapper";
constexpr const char* kChildNotFound = "Child not found";

using basalt::Serialization::Tag;
using basalt::Serialization::Xml::ThrowIfDomFailed;
using platform::com_ptr;

// The length is passed explicitly, so a null character inside the text does not cut it short.
// Running out of memory raises _com_error, which Guarded turns into the wrapper's error when the
// call is made inside its body.
platform::unique_bstr Bstr(const std::wstring& text) {
    platform::unique_bstr out(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    if (!out) _com_issue_error(E_OUTOFMEMORY);
    return out;
}

// A text that cannot be converted becomes empty, so reporting one failure does not raise another.
std::string Narrow(const std::wstring& text) {
    return platform::WideToAnsi(text).value_or(std::string());
}

// Runs body with the DOM's and the shared lookups' failures raised as the wrapper's error.
template <class Body>
auto Guarded(int line, Body body) -> decltype(body()) {
    // The line comes from the caller's __LINE__ and tells which wrapper method failed. Only the
    // two types below are translated. Others, such as std::bad_alloc or a wrapper error thrown by
    // the body itself, pass through unchanged.
    try {
        return body();
    } catch (const basalt::Serialization::XmlElementError& e) {
        throw MSXmlElementWrapperError(e.context() ? e.context()->description() : std::string(),
                                       line);
    } catch (const _com_error& e) {
        throw MSXmlElementWrapperError(Narrow(e.Description()), line);
    }
}

// The element children of parent, all of them or those named name, in document order.
std::vector<com_ptr<IXMLDOMElement>> Children(IXMLDOMElement& parent, const std::wstring* name) {
    com_ptr<IXMLDOMNodeList> list;
    if (name != nullptr) {
        // selectNodes takes a query expression, so name has to be an element name chosen by the
        // calling code. Attribute values must not be added to it; they are compared by AttributeIs
        // instead.
        ThrowIfDomFailed(parent.selectNodes(Bstr(*name).get(), list.put()));
    } else {
        ThrowIfDomFailed(parent.get_childNodes(list.put()));
    }
    // Covers a call that reports success but hands back no list, which would otherwise be
    // dereferenced on the next lines.
    if (!list) _com_issue_error(E_POINTER);
    LONG length = 0;
    ThrowIfDomFailed(list->get_length(&length));
    std::vector<com_ptr<IXMLDOMElement>> out;
    for (LONG i = 0; i < length; ++i) {
        com_ptr<IXMLDOMNode> node;
        ThrowIfDomFailed(list->get_item(i, node.put()));
        // The child nodes also include text and comments. The query for the element interface
        // gives null for these, so they are left out.
        if (auto element = node.try_query<IXMLDOMElement>()) out.push_back(std::move(element));
    }
    return out;
}

// The elements name depth levels below parent (depth 1 to 3).
std::vector<com_ptr<IXMLDOMElement>> AtDepth(IXMLDOMElement& parent, const std::wstring& name,
                                             int depth) {
    std::vector<com_ptr<IXMLDOMElement>> level{com_ptr<IXMLDOMElement>(&parent)};
    // The levels in between may have any element name; only the last step filters by name. With
    // depth 3 the loop runs twice, to the children and then the grandchildren, and the named
    // children of those are returned. With depth 1 it does not run at all and only direct children
    // are searched.
    for (int i = 1; i < depth; ++i) {
        std::vector<com_ptr<IXMLDOMElement>> next;
        for (const auto& element : level) {
            for (auto& child : Children(*element, nullptr)) next.push_back(std::move(child));
        }
        level = std::move(next);
    }
    std::vector<com_ptr<IXMLDOMElement>> out;
    for (const auto& element : level) {
        for (auto& child : Children(*element, &name)) out.push_back(std::move(child));
    }
    return out;
}

bool AttributeIs(IXMLDOMElement& element, const std::wstring& attr, const std::wstring& value) {
    platform::unique_variant found;
    const HRESULT hr = element.getAttribute(Bstr(attr).get(), found.get());
    ThrowIfDomFailed(hr);
    // For an absent attribute getAttribute returns S_FALSE, which is a success code, so it has to
    // be told apart from S_OK here. An element without the attribute therefore does not match even
    // when the value looked for is empty.
    if (hr != S_OK || found.get()->vt != VT_BSTR) return false;
    const BSTR text = found.get()->bstrVal;
    // SysStringLen gives 0 for a null BSTR, so an empty attribute compares as empty text. The
    // comparison is exact, with case and any embedded null characters counted.
    return std::wstring_view(text, SysStringLen(text)) == value;
}

// The first match in the order of the list wins, which is document order for the lists built
// above. No match is a null pointer and not an error; each caller decides what that means.
com_ptr<IXMLDOMElement> FirstWithAttribute(const std::vector<com_ptr<IXMLDOMElement>>& elements,
                                           const std::wstring& attr, const std::wstring& value) {
    for (const auto& element : elements) {
        if (AttributeIs(*element, attr, value)) return element;
    }
    return nullptr;
}

MSXmlElementWrapperPtr Wrap(com_ptr<IXMLDOMElement> element) {
    return boost::make_shared<MSXmlElementWrapper>(std::move(element));
}

// The variant only borrows the BSTR. The caller keeps the owner alive until the call that uses the
// variant has returned, and must not clear the variant, or the text would be freed twice.
VARIANT TextVariant(BSTR text) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = text;
    return value;
}

}  // namespace

MSXmlElementWrapperError::MSXmlElementWrapperError(const std::string& message, int line)
    : basalt::Error(new basalt::ErrorContext("MSXmlElementWrapper", 0, 0, message, kSource, line)) {
}

MSXmlElementWrapper::MSXmlElementWrapper(com_ptr<IXMLDOMElement> element)
    : element_(std::move(element)) {
    // Tests the member, because the parameter has already been moved from. From here on element_
    // is never null, and the methods dereference it without a check.
    if (!element_) throw MSXmlElementWrapperError("No element", __LINE__);
}

MSXmlElementWrapperPtr MSXmlElementWrapper::GetChild(const std::wstring& name) const {
    com_ptr<IXMLDOMElement> found = Guarded(
        __LINE__, [&] { return basalt::Serialization::Xml::FindChildElement(*element_, name); });
    // A missing child arrives here as null and gets its own message, while a failing DOM call has
    // already been raised by Guarded with the DOM's description.
    if (!found) throw MSXmlElementWrapperError(kChildNotFound, __LINE__);
    return Wrap(std::move(found));
}

MSXmlElementWrapperPtr MSXmlElementWrapper::GetOrCreateChild(const std::wstring& name) {
    return Guarded(__LINE__, [&] {
        com_ptr<IXMLDOMElement> found =
            basalt::Serialization::Xml::FindChildElement(*element_, name);
        if (!found) {
            // The new element is not yet part of the tree; ReplaceOrAppendChild attaches it. The
            // null third argument means there is no element to replace, so it is appended.
            found = basalt::Serialization::Xml::NewChildElement(*element_, name);
            basalt::Serialization::Xml::ReplaceOrAppendChild(*element_, *found, nullptr);
        }
        return Wrap(std::move(found));
    });
}

MSXmlElementWrapperPtr MSXmlElementWrapper::CreateChild(const std::wstring& name) {
    return Guarded(__LINE__, [&] {
        return Wrap(basalt::Serialization::Xml::CreateChildElement(*element_, name));
    });
}

MSXmlElementWrapperPtr MSXmlElementWrapper::CreateChildWithAttribute(const std::wstring& name,
                                                                     const std::wstring& attr,
                                                                     const std::wstring& value) {
    // The order matters. The element gets its attribute before it joins the tree, so a failure
    // there leaves the document unchanged. The search for an old element runs before the
    // insertion, so it cannot find the new one. An old match is replaced and its content goes with
    // it; without one the new element is appended.
    return Guarded(__LINE__, [&] {
        const com_ptr<IXMLDOMElement> created =
            basalt::Serialization::Xml::NewChildElement(*element_, name);
        // A named owner, because TextVariant only borrows the text and it has to outlive the
        // setAttribute call.
        const platform::unique_bstr text = Bstr(value);
        ThrowIfDomFailed(created->setAttribute(Bstr(attr).get(), TextVariant(text.get())));
        const com_ptr<IXMLDOMElement> old =
            FirstWithAttribute(Children(*element_, &name), attr, value);
        basalt::Serialization::Xml::ReplaceOrAppendChild(*element_, *created, old.get());
        return Wrap(created);
    });
}

MSXmlElementWrapperPtr MSXmlElementWrapper::CreateChildWithAttributeInPlaceOf(
    const std::wstring& name, const std::wstring& attr, const std::wstring& value,
    IXMLDOMElement* old) {
    // Does not search for a match: the caller has already chosen the element to replace, which
    // must be a child of this one. A null old appends, as in CreateChildWithAttribute.
    return Guarded(__LINE__, [&] {
        const com_ptr<IXMLDOMElement> created =
            basalt::Serialization::Xml::NewChildElement(*element_, name);
        const platform::unique_bstr text = Bstr(value);
        ThrowIfDomFailed(created->setAttribute(Bstr(attr).get(), TextVariant(text.get())));
        basalt::Serialization::Xml::ReplaceOrAppendChild(*element_, *created, old);
        return Wrap(created);
    });
}

MSXmlElementWrapperPtr MSXmlElementWrapper::GetChildByAttribute(const std::wstring& name,
                                                                const std::wstring& attr,
                                                                const std::wstring& value) const {
    com_ptr<IXMLDOMElement> found = Guarded(
        __LINE__, [&] { return FirstWithAttribute(Children(*element_, &name), attr, value); });
    if (!found) throw MSXmlElementWrapperError(kChildNotFound, __LINE__);
    return Wrap(std::move(found));
}

MSXmlElementWrapperPtr MSXmlElementWrapper::FindDescendantByAttribute(
    const std::wstring& name, const std::wstring& attr, const std::wstring& value) const {
    // All elements two levels down are tried before any three levels down. A match at depth 2
    // therefore wins over one at depth 3 that stands earlier in the document. Direct children are
    // not considered.
    com_ptr<IXMLDOMElement> found = Guarded(__LINE__, [&] {
        com_ptr<IXMLDOMElement> match =
            FirstWithAttribute(AtDepth(*element_, name, 2), attr, value);
        if (!match) match = FirstWithAttribute(AtDepth(*element_, name, 3), attr, value);
        return match;
    });
    if (!found) throw MSXmlElementWrapperError(kChildNotFound, __LINE__);
    return Wrap(std::move(found));
}

std::vector<MSXmlElementWrapperPtr> MSXmlElementWrapper::SelectChildren(const std::wstring& name,
                                                                        int depth) const {
    // These are the limits AtDepth is written for. Only a depth outside them throws; a valid depth
    // with no matching element returns an empty list.
    if (depth < 1 || depth > 3) throw MSXmlElementWrapperError("No children found", __LINE__);
    return Guarded(__LINE__, [&] {
        std::vector<MSXmlElementWrapperPtr> out;
        for (auto& element : AtDepth(*element_, name, depth)) out.push_back(Wrap(element));
        return out;
    });
}

std::wstring MSXmlElementWrapper::GetParentName() const {
    com_ptr<IXMLDOMNode> parent;
    ThrowIfDomFailed(element_->get_parentNode(parent.put()));
    // An element that is not attached anywhere has no parent and gives an empty name. For the root
    // of a document the parent is the document node, whose name is #document.
    if (!parent) return {};
    BSTR raw = nullptr;
    ThrowIfDomFailed(parent->get_nodeName(&raw));
    // Takes ownership of the returned BSTR before the string is built, so it is freed even if that
    // allocation throws.
    const platform::unique_bstr name(raw);
    return name ? std::wstring(name.get(), SysStringLen(name.get())) : std::wstring();
}

std::wstring MSXmlElementWrapper::GetAttribute(const std::wstring& attr) const {
    return Guarded(__LINE__, [&] {
        platform::unique_variant found;
        ThrowIfDomFailed(element_->getAttribute(Bstr(attr).get(), found.get()));
        // An absent attribute gives an empty string, the same as one that is present but empty.
        // Callers that must tell them apart cannot use this method.
        if (found.get()->vt != VT_BSTR) return std::wstring();
        const BSTR text = found.get()->bstrVal;
        return std::wstring(text, SysStringLen(text));
    });
}

bool MSXmlElementWrapper::Serialize(int encoding, const std::wstring& ns,
                                    std::vector<unsigned char>& bytes) const {
    // 0 selects UTF-8 and 1 selects UTF-16. Any other value is refused before work starts, so the
    // choice further down needs to test only for 0.
    if (encoding != 0 && encoding != 1) return false;
    try {
        // The root alone, in a document of its own which alone gets the namespace.
        const platform::unique_bstr value = Bstr(ns);
        std::vector<unsigned char> out;
        ThrowIfDomFailed(platform::SaveIndentedXmlWithNamespace(
            element_.get(), value.get(),
            encoding == 0 ? platform::XmlTextEncoding::kUtf8 : platform::XmlTextEncoding::kUtf16,
            &out));
        // The caller's buffer changes only here, after the save has succeeded. Each path that
        // returns false leaves its old content in place.
        bytes = std::move(out);
        return true;
    } catch (const _com_error&) {
        // _com_error does not derive from std::exception, so both handlers are needed for failures
        // to come back as false.
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

// The child is addressed by name through a tag whose number is 0, unlike the numbered keys of the
// records. The tag is built from the characters of name, which stay valid for the length of the
// call.
boost::shared_ptr<basalt::Serialization::IContainer> CreateOutputChildContainer(
    MSXmlElementWrapper& wrapper, const std::wstring& name) {
    return basalt::Serialization::Xml::CreateContainer(wrapper.element())
        ->CreateContainer(Tag(0, name.c_str()));
}

boost::shared_ptr<const basalt::Serialization::IContainer> GetInputChildContainer(
    const MSXmlElementWrapper& wrapper, const std::wstring& name) {
    return basalt::Serialization::Xml::CreateConstContainer(wrapper.element())
        ->GetContainer(Tag(0, name.c_str()));
}

namespace {

// A container is laid over the wrapped element for this one call and the value is stored under the
// name. The public functions below fix the type, so that text and bytes each reach the matching
// Put.
template <class Value>
void PutValue(MSXmlElementWrapper& wrapper, const std::wstring& name, const Value& value) {
    basalt::Serialization::Xml::CreateContainer(wrapper.element())
        ->Put(Tag(0, name.c_str()), value);
}

template <class Value>
Value GetValue(const MSXmlElementWrapper& wrapper, const std::wstring& name) {
    // The value starts out empty or zero, and Get then fills it from the child of that name.
    Value value{};
    basalt::Serialization::Xml::CreateConstContainer(wrapper.element())
        ->Get(Tag(0, name.c_str()), value);
    return value;
}

}  // namespace

void PutWideText(MSXmlElementWrapper& wrapper, const std::wstring& name, const std::wstring& text) {
    PutValue(wrapper, name, text);
}

void PutNarrowText(MSXmlElementWrapper& wrapper, const std::wstring& name,
                   const std::string& text) {
    PutValue(wrapper, name, text);
}

void PutBytes(MSXmlElementWrapper& wrapper, const std::wstring& name,
              const std::vector<unsigned char>& bytes) {
    PutValue(wrapper, name, bytes);
}

std::wstring GetWideText(const MSXmlElementWrapper& wrapper, const std::wstring& name) {
    return GetValue<std::wstring>(wrapper, name);
}

std::string GetNarrowText(const MSXmlElementWrapper& wrapper, const std::wstring& name) {
    return GetValue<std::string>(wrapper, name);
}

std::vector<unsigned char> GetBytes(const MSXmlElementWrapper& wrapper, const std::wstring& name) {
    return GetValue<std::vector<unsigned char>>(wrapper, name);
}

}  // namespace Orvex
