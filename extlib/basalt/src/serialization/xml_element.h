// XmlElement: one element of an XML DOM document, with the few tree operations the XML container
// needs. Every DOM failure is raised as XmlElementError.
#pragma once

#include "msxml_variant.h"

#include "com/owners.h"
#include "xml/msxml.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace basalt::Serialization::Xml {

// Names are matched exactly against tag names. Array items are the children named "element", in
// document order; other children are not counted.
class XmlElement {
public:
    // Raises XmlElementError for a null element.
    explicit XmlElement(platform::com_ptr<IXMLDOMElement> element);

    // True when a child element has this name.
    bool HasChild(std::wstring_view name) const;
    // A new empty child in place of the first child of that name, else appended last.
    boost::shared_ptr<XmlElement> CreateChild(std::wstring_view name);
    // The first child of that name; "Child not found" when there is none.
    boost::shared_ptr<XmlElement> GetChild(std::wstring_view name) const;
    // Appends count empty items after all children.
    void AppendItems(std::size_t count);
    // A new empty item in place of item index; "Array index out of range" when there is none.
    boost::shared_ptr<XmlElement> ReplaceItem(std::size_t index);
    // Item index; "Array index out of range" when there is none.
    boost::shared_ptr<XmlElement> GetItem(std::size_t index) const;
    // The number of items. Note: raises the DOM's _com_error, not XmlElementError.
    std::size_t ItemCount() const;

    // Writes value as the element's only content.
    void SetValue(const ValueVariant& value);
    // Reads the element's text as value's current alternative; "Failed to extract value" when it
    // does not convert (value unchanged). The byte and number texts' own basalt errors pass.
    void GetValue(ValueVariant& value) const;

    // The text of the first child of that name, or of item index, in UTF-8: text views the tree
    // or buffer until either changes. False when there is none, the name is not plain ASCII or the
    // DOM fails; the general path then gives the error.
    bool FindChildText(std::wstring_view name, std::string& buffer, std::string_view& text) const;
    bool FindItemText(std::size_t index, std::string& buffer, std::string_view& text) const;
    // The same for item index of the first child of that name.
    bool FindChildItemText(std::wstring_view name, std::size_t index, std::string& buffer,
                           std::string_view& text) const;
    // Puts a new child of that name holding text (UTF-8 that XML carries) as CreateChild and
    // SetValue do; false, nothing changed, when the name is not plain ASCII or the DOM fails.
    bool PutChildText(std::wstring_view name, const std::string& text);
    // The same for item index, as ReplaceItem and SetValue do; false, nothing changed, when there
    // is no such item or the DOM fails.
    bool PutItemText(std::size_t index, const std::string& text);

    const platform::com_ptr<IXMLDOMElement>& element() const { return element_; }

private:
    // The live list of items, made on first use and kept, so that walking the items in order
    // costs one step each.
    IXMLDOMNodeList& Items() const;
    // Item index, or null.
    platform::com_ptr<IXMLDOMElement> FindItem(std::size_t index) const;
    platform::com_ptr<IXMLDOMElement> NewElement(std::wstring_view name) const;

    platform::com_ptr<IXMLDOMElement> element_;
    mutable platform::com_ptr<IXMLDOMNodeList> items_;
};

}  // namespace basalt::Serialization::Xml
