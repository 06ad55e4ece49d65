// MSXmlElementWrapper: the settings documents' handle on one DOM element, with the navigation by
// name, attribute and depth they need, record access through the XML containers, and the
// indented serialization of a whole document.
#pragma once

#include "basalt/serialization/container.h"
#include "basalt/util/error.h"

#include "com/owners.h"
#include "xml/msxml.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <string>
#include <vector>

namespace Orvex {

// Kind "MSXmlElementWrapper", source "common\settings_export\msxml_wrapper"; for a failed DOM
// call the message is the DOM's description (empty when it gave none).
class MSXmlElementWrapperError : public basalt::Error {
public:
    MSXmlElementWrapperError(const std::string& message, int line);
};

class MSXmlElementWrapper;
using MSXmlElementWrapperPtr = boost::shared_ptr<MSXmlElementWrapper>;

// Names and attribute values are compared exactly; attribute values are never put into query
// text. Every DOM failure is raised as MSXmlElementWrapperError unless said otherwise.
class MSXmlElementWrapper {
public:
    // Raises MSXmlElementWrapperError for a null element.
    explicit MSXmlElementWrapper(platform::com_ptr<IXMLDOMElement> element);

    // The first child element name; "Child not found" when there is none.
    MSXmlElementWrapperPtr GetChild(const std::wstring& name) const;
    // As GetChild; when there is none, a new empty child name is appended.
    MSXmlElementWrapperPtr GetOrCreateChild(const std::wstring& name);
    // A new empty child name in place of the first child of that name, else appended last.
    MSXmlElementWrapperPtr CreateChild(const std::wstring& name);
    // A new child name with attribute attr = value, in place of the first child name whose attr
    // equals value, else appended last.
    MSXmlElementWrapperPtr CreateChildWithAttribute(const std::wstring& name,
                                                    const std::wstring& attr,
                                                    const std::wstring& value);
    // As CreateChildWithAttribute, in place of old (a child of this element) or, for null,
    // appended last: for callers that keep track of the children they made.
    MSXmlElementWrapperPtr CreateChildWithAttributeInPlaceOf(const std::wstring& name,
                                                             const std::wstring& attr,
                                                             const std::wstring& value,
                                                             IXMLDOMElement* old);
    // The first child name whose attr equals value; "Child not found" when there is none.
    MSXmlElementWrapperPtr GetChildByAttribute(const std::wstring& name, const std::wstring& attr,
                                               const std::wstring& value) const;
    // The first such element two levels down, else three levels down; "Child not found".
    MSXmlElementWrapperPtr FindDescendantByAttribute(const std::wstring& name,
                                                     const std::wstring& attr,
                                                     const std::wstring& value) const;
    // The elements name at depth 1 (children), 2 or 3 below, in document order; "No children
    // found" for any other depth.
    std::vector<MSXmlElementWrapperPtr> SelectChildren(const std::wstring& name, int depth) const;
    // The name of the parent node; empty without one. Note: raises the DOM's _com_error.
    std::wstring GetParentName() const;
    // The value of attribute attr; empty when the element has none.
    std::wstring GetAttribute(const std::wstring& attr) const;

    // The document of this element (its root) as indented XML text, with "xmlns" = ns on the
    // root: encoding 0 UTF-8, 1 UTF-16. False for any other encoding or any failure; bytes is
    // replaced only on success. Never throws.
    bool Serialize(int encoding, const std::wstring& ns, std::vector<unsigned char>& bytes) const;

    const platform::com_ptr<IXMLDOMElement>& element() const { return element_; }

private:
    platform::com_ptr<IXMLDOMElement> element_;
};

// A child element name of W into which a record is then written (replacing one of that name).
boost::shared_ptr<basalt::Serialization::IContainer> CreateOutputChildContainer(
    MSXmlElementWrapper& wrapper, const std::wstring& name);
// The record in the child element name of W; the container's element access error when missing.
boost::shared_ptr<const basalt::Serialization::IContainer> GetInputChildContainer(
    const MSXmlElementWrapper& wrapper, const std::wstring& name);

// One value as the child element name of W (bytes as hexadecimal text).
void PutWideText(MSXmlElementWrapper& wrapper, const std::wstring& name, const std::wstring& text);
void PutNarrowText(MSXmlElementWrapper& wrapper, const std::wstring& name, const std::string& text);
void PutBytes(MSXmlElementWrapper& wrapper, const std::wstring& name,
              const std::vector<unsigned char>& bytes);

// The value of the child element name of W; the container's element access error when missing.
std::wstring GetWideText(const MSXmlElementWrapper& wrapper, const std::wstring& name);
std::string GetNarrowText(const MSXmlElementWrapper& wrapper, const std::wstring& name);
std::vector<unsigned char> GetBytes(const MSXmlElementWrapper& wrapper, const std::wstring& name);

}  // namespace Orvex
