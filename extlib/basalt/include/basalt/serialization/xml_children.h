// The child lookups and replace-or-append of XML DOM elements that the XML container and the
// settings documents share. Every DOM failure is raised as XmlElementError with the DOM's
// description.
#pragma once

#include "com/owners.h"
#include "xml/msxml.h"

#include <cstddef>
#include <string_view>

namespace basalt::Serialization::Xml {

// Throws _com_error for a failed hr, with the description the DOM left on this thread, if any.
void ThrowIfDomFailed(HRESULT hr);

// The first child element of parent whose tag name equals name; null when there is none.
platform::com_ptr<IXMLDOMElement> FindChildElement(IXMLDOMElement& parent, std::wstring_view name);

// The index-th child element of parent (0 the first) whose tag name equals name, in document
// order; null when there are fewer.
platform::com_ptr<IXMLDOMElement> FindChildElement(IXMLDOMElement& parent, std::wstring_view name,
                                                   std::size_t index);

// A new empty element name of parent's document, not yet in the tree.
platform::com_ptr<IXMLDOMElement> NewChildElement(IXMLDOMElement& parent, std::wstring_view name);

// Puts child in the place of old (which leaves the tree with its subtree), or appends it as
// parent's last child when old is null.
void ReplaceOrAppendChild(IXMLDOMElement& parent, IXMLDOMElement& child, IXMLDOMElement* old);

// A new empty child name in place of parent's first child of that name, else appended last. The
// element is made first, so that an invalid name fails whether or not such a child exists.
platform::com_ptr<IXMLDOMElement> CreateChildElement(IXMLDOMElement& parent,
                                                     std::wstring_view name);

}  // namespace basalt::Serialization::Xml
