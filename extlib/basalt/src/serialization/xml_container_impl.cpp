// The XML container's views: each access by tag or index turns a library error into the element
// access error of that tag or index, with the error as its cause: "not found" for a missing child
// or item and a failed write, "invalid type" for a value that does not convert.
#include "xml_container_impl.h"

#include "container_view_impl.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/xml_children.h"
#include "basalt/serialization/xml_container.h"

#include <boost/get_pointer.hpp>
#include <boost/smart_ptr/make_shared.hpp>
#include <boost/variant/get.hpp>

#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace basalt::Serialization::Xml {
namespace {

using detail::Access;
using detail::ErrorIndex;

// Maps access by tag and index onto the children of a DOM element. Values first try a direct text
// path, which reports failure by returning false; the general path through ValueVariant then does
// the work or raises the error. Nested arrays and containers come from hooks that find or make an
// element for the view base templates. The free functions near the end address children by tag and
// position or append one, and return false for containers of another kind.
constexpr const char* kFile = "extlib/basalt/src/serialization/xml_container_impl";

// A null name becomes the empty name, because building a wstring_view from a null pointer is
// undefined.
std::wstring_view NameOf(const Tag& tag) { return tag.name ? tag.name : L""; }

// Runs access; a library error it raises becomes ContainerElementAccessError for tag.
template <class Access>
auto ForTag(const Tag& tag, int line, Access&& access) -> decltype(access()) {
    // Returning the call's result directly also works for a void access, as in PutValue.
    // Exceptions that are not Error, such as std::bad_alloc, pass through unchanged.
    try {
        return access();
    } catch (const Error& e) {
        throw ContainerElementAccessError(tag, kElementNotFound, kFile, line, &e);
    }
}

// Runs access; a library error it raises becomes ArrayElementAccessError for index.
template <class Access>
auto ForIndex(std::size_t index, int line, Access&& access) -> decltype(access()) {
    try {
        return access();
    } catch (const Error& e) {
        throw ArrayElementAccessError(ErrorIndex(index), kElementNotFound, kFile, line, &e);
    }
}

// Reads the element's value into value: a value the element's text does not convert to is
// ContainerElementAccessError (or, through MakeError, the array's error) of kind "invalid type";
// the byte and number conversions' own errors pass unchanged.
template <class T, class MakeError>
void ReadInto(const XmlElement& element, T& value, MakeError&& make_error) {
    // The variant starts out holding a T, which is how GetValue learns the type to convert to;
    // boost::get below relies on it still holding a T.
    ValueVariant read{T{}};
    try {
        element.GetValue(read);
    } catch (const XmlElementError& e) {
        // make_error has to throw, as each caller's does; if it returned, control would go on to
        // the assignment below without a converted value.
        make_error(e);
    }
    // Reached only after a successful conversion, so a failed read leaves value as it was.
    value = std::move(boost::get<T>(read));
}

}  // namespace

// ---- ContainerImpl

ContainerImpl::ContainerImpl(boost::shared_ptr<XmlElement> element)
    : element_(std::move(element)) {}

// Not wrapped in ForTag, so an error raised by HasChild reaches the caller without the tag.
bool ContainerImpl::HasElement(const Tag& tag) const { return element_->HasChild(NameOf(tag)); }

template <class T>
void ContainerImpl::PutValue(const Tag& tag, const T& value) {
    // Plain texts are put straight into the tree; the rest, and every failure, as below.
    if (std::string text; ToPlainText(value, text) && element_->PutChildText(NameOf(tag), text)) {
        return;
    }
    // Creating the child and setting its value share one ForTag call, so a failure of either is
    // reported for this tag as "not found".
    ForTag(tag, __LINE__,
           [&] { element_->CreateChild(NameOf(tag))->SetValue(ValueVariant{value}); });
}

template <class T>
void ContainerImpl::GetValue(const Tag& tag, T& value) const {
    // Plain texts are read straight from the tree; the rest, and every failure, as below.
    std::string buffer;
    // Declared next to buffer, in the same scope, so that text stays valid if it refers to
    // buffer's characters.
    std::string_view text;
    if (element_->FindChildText(NameOf(tag), buffer, text) && FromPlainText(text, value)) return;
    // Lookup and conversion are separate steps so that their errors stay distinct: a failure here
    // means "not found", one in ReadInto "invalid type".
    const auto child = ForTag(tag, __LINE__, [&] { return element_->GetChild(NameOf(tag)); });
    ReadInto(*child, value, [&](const Error& e) {
        throw ContainerElementAccessError(tag, kElementInvalidType, kFile, __LINE__, &e);
    });
}

template <class Node>
boost::shared_ptr<Node> ContainerImpl::FindNode(const Tag& tag, Access /*access*/) const {
    // The requested access makes no difference here: reading and changing look up the same
    // element.
    return ForTag(tag, __LINE__, [&] { return element_->GetChild(NameOf(tag)); });
}

boost::shared_ptr<XmlElement> ContainerImpl::MakeArrayNode(const Tag& tag, std::size_t count) {
    return ForTag(tag, __LINE__, [&] {
        auto child = element_->CreateChild(NameOf(tag));
        // The items are appended before the node is returned, so CreateArray(tag, 2) in PutVersion
        // has two items ready for Set(0) and Set(1).
        child->AppendItems(count);
        return child;
    });
}

boost::shared_ptr<XmlElement> ContainerImpl::MakeContainerNode(const Tag& tag) {
    return ForTag(tag, __LINE__, [&] { return element_->CreateChild(NameOf(tag)); });
}

void ContainerImpl::PutVersion(const Tag& tag, const VersionInfo& version) {
    // Uses the public array interface, so each number takes the same path as any array item,
    // including the fallback in ArrayImpl::SetValue.
    const auto items = CreateArray(tag, 2);
    items->Set(0, version.major);
    items->Set(1, version.minor);
}

// Further items are ignored.
void ContainerImpl::GetVersion(const Tag& tag, VersionInfo& version) const {
    if (ReadVersionText(*this, tag, version)) return;
    const auto items = GetArray(tag);
    // Collected separately so that a missing or unconvertible minor does not leave version half
    // updated.
    VersionInfo read;
    items->Get(0, read.major);
    items->Get(1, read.minor);
    version = read;
}

bool ReadVersionText(const IContainer& container, const Tag& tag, VersionInfo& version) {
    // The exact type match is what makes the static_cast below valid; since ContainerImpl is
    // final, no derived view is turned away by it.
    if (typeid(container) != typeid(ContainerImpl)) return false;
    const XmlElement& element = *static_cast<const ContainerImpl&>(container).element();
    std::string buffer;
    std::string_view text;
    VersionInfo read;
    // The order matters because both lookups share buffer and text: item 0 is converted to major
    // before item 1 is fetched. If item 0 gives 3 and item 1 is missing, the result is false and
    // version keeps its old value.
    if (!element.FindChildItemText(NameOf(tag), 0, buffer, text) ||
        !FromPlainText(text, read.major) ||
        !element.FindChildItemText(NameOf(tag), 1, buffer, text) ||
        !FromPlainText(text, read.minor)) {
        return false;
    }
    version = read;
    return true;
}

// ---- ArrayImpl

ArrayImpl::ArrayImpl(boost::shared_ptr<XmlElement> element) : element_(std::move(element)) {}

template <class T>
void ArrayImpl::SetValue(std::size_t index, const T& value) {
    if (std::string text; ToPlainText(value, text) && element_->PutItemText(index, text)) return;
    // Reached when the value has no plain text form or PutItemText declines; the item is then
    // replaced and set through the variant, with any library error tied to index.
    ForIndex(index, __LINE__, [&] { element_->ReplaceItem(index)->SetValue(ValueVariant{value}); });
}

template <class T>
void ArrayImpl::GetValue(std::size_t index, T& value) const {
    std::string buffer;
    std::string_view text;
    if (element_->FindItemText(index, buffer, text) && FromPlainText(text, value)) return;
    // A missing item fails here, before any conversion is tried, and so is reported as "not
    // found".
    const auto item = ForIndex(index, __LINE__, [&] { return element_->GetItem(index); });
    ReadInto(*item, value, [&](const Error& e) {
        throw ArrayElementAccessError(ErrorIndex(index), kElementInvalidType, kFile, __LINE__, &e);
    });
}

template <class Node>
boost::shared_ptr<Node> ArrayImpl::FindNode(std::size_t index, Access /*access*/) const {
    return ForIndex(index, __LINE__, [&] { return element_->GetItem(index); });
}

boost::shared_ptr<XmlElement> ArrayImpl::MakeArrayNode(std::size_t index, std::size_t count) {
    return ForIndex(index, __LINE__, [&] {
        // The nested array takes the place of whatever item was at index, then gets its own count
        // items.
        auto item = element_->ReplaceItem(index);
        item->AppendItems(count);
        return item;
    });
}

boost::shared_ptr<XmlElement> ArrayImpl::MakeContainerNode(std::size_t index) {
    return ForIndex(index, __LINE__, [&] { return element_->ReplaceItem(index); });
}

// No index is involved, so a library error is not turned into an element access error.
std::size_t ArrayImpl::ItemCount() const { return element_->ItemCount(); }

// ---- factories

boost::shared_ptr<IContainer> CreateContainer(platform::com_ptr<IXMLDOMElement> element) {
    // The view shares ownership of the XmlElement, which in turn takes over the COM reference
    // passed in.
    return boost::make_shared<ContainerImpl>(boost::make_shared<XmlElement>(std::move(element)));
}

boost::shared_ptr<const IContainer> CreateConstContainer(
    platform::com_ptr<IXMLDOMElement> element) {
    // Builds the same view as CreateContainer; only the returned pointer type restricts it to
    // const use.
    return CreateContainer(std::move(element));
}

template <class T>
bool GetNthElement(const IContainer& container, const Tag& tag, std::size_t index, T& value) {
    // The pointer form of dynamic_cast yields null for another kind of container, which becomes a
    // false result instead of an exception.
    const auto* view = dynamic_cast<const ContainerImpl*>(&container);
    if (view == nullptr) return false;
    const auto found = ForTag(tag, __LINE__, [&] {
        return FindChildElement(*view->element()->element(), NameOf(tag), index);
    });
    // No such child is an ordinary outcome, not an error, so a caller can raise index until false
    // comes back. A child whose text does not convert still throws.
    if (!found) return false;
    ReadInto(XmlElement(found), value, [&](const Error& e) {
        throw ContainerElementAccessError(tag, kElementInvalidType, kFile, __LINE__, &e);
    });
    return true;
}

template <class T>
bool AppendElement(IContainer& container, const Tag& tag, const T& value) {
    auto* const view = dynamic_cast<ContainerImpl*>(&container);
    if (view == nullptr) return false;
    ForTag(tag, __LINE__, [&] {
        IXMLDOMElement& parent = *view->element()->element();
        const platform::com_ptr<IXMLDOMElement> child = NewChildElement(parent, NameOf(tag));
        // The null argument names no child to replace, so the new element is added even when
        // others with the same tag exist.
        ReplaceOrAppendChild(parent, *child, nullptr);
        // The temporary wraps the same DOM element that was just attached, so the value set
        // through it shows up in the tree.
        XmlElement(child).SetValue(ValueVariant{value});
    });
    return true;
}

// The template bodies are visible only in this file, so reading a further type needs its own line
// here or callers fail to link.
template bool GetNthElement(const IContainer&, const Tag&, std::size_t, bool&);
template bool GetNthElement(const IContainer&, const Tag&, std::size_t, char&);
template bool GetNthElement(const IContainer&, const Tag&, std::size_t, unsigned char&);
template bool GetNthElement(const IContainer&, const Tag&, std::size_t, short&);
template bool GetNthElement(const IContainer&, const Tag&, std::size_t, unsigned short&);
template bool GetNthElement(const IContainer&, const Tag&, std::size_t, LONG&);
template bool GetNthElement(const IContainer&, const Tag&, std::size_t, ULONG&);
template bool GetNthElement(const IContainer&, const Tag&, std::size_t, LONGLONG&);
template bool GetNthElement(const IContainer&, const Tag&, std::size_t, ULONGLONG&);
template bool GetNthElement(const IContainer&, const Tag&, std::size_t, std::string&);
template bool GetNthElement(const IContainer&, const Tag&, std::size_t, std::wstring&);
template bool GetNthElement(const IContainer&, const Tag&, std::size_t,
                            std::vector<unsigned char>&);
// Appending is instantiated for bool alone.
template bool AppendElement(IContainer&, const Tag&, const bool&);

}  // namespace basalt::Serialization::Xml

namespace basalt::Serialization::detail {
// The hooks PutValue, GetValue and FindNode are templates defined above, so the bases that call
// them are instantiated here, where the definitions are visible.
template class ContainerViewBase<Xml::ContainerImpl, Xml::XmlBackend, Xml::NoExtension>;
template class ArrayViewBase<Xml::ArrayImpl, Xml::XmlBackend>;
}  // namespace basalt::Serialization::detail
