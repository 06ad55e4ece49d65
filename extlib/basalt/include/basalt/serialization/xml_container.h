// The XML container: a record stored as the children of one element of an XML DOM document, and
// the factories that make a container over a given element.
#pragma once

#include "basalt/serialization/container.h"
#include "basalt/serialization/errors.h"

#include "com/owners.h"
#include "xml/msxml.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <cstddef>

namespace basalt::Serialization::Xml {

// A container over element, for writing and reading; nothing is created in the document. Each
// element is a child named after its tag (the id is not used): scalars, texts and bytes as the
// child's text, nested containers as its children, arrays as children named "element". A failure
// of an access by tag or index is ContainerElementAccessError or ArrayElementAccessError caused
// by the XmlElementError behind it: of kind "invalid type" when a value does not convert to the
// type asked for, else "not found". The byte conversion's own errors ("hex2byte(): invalid
// length" and the like) pass unchanged. Raises XmlElementError for a null element.
boost::shared_ptr<IContainer> CreateContainer(platform::com_ptr<IXMLDOMElement> element);

// The same over element, for reading.
boost::shared_ptr<const IContainer> CreateConstContainer(platform::com_ptr<IXMLDOMElement> element);

// The n-th child lookup, beside the first-wins lookup of every access by tag: reads the index-th
// child named after tag (0 the one Get finds) as Get reads the first. False, value unchanged, when
// container is no XML container or has no such child; a child whose text does not convert raises
// ContainerElementAccessError of kind "invalid type". Instantiated for the scalar, text and byte
// types the container stores.
template <class T>
bool GetNthElement(const IContainer& container, const Tag& tag, std::size_t index, T& value);

// Adds a child named after tag after the last child, beside any child of that name, and writes
// value into it as Put does. False, nothing written, when container is no XML container; a DOM
// failure is ContainerElementAccessError of kind "not found". Instantiated for bool.
template <class T>
bool AppendElement(IContainer& container, const Tag& tag, const T& value);

}  // namespace basalt::Serialization::Xml
