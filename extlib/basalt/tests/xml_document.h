// A new XML document with an empty root element, and the text of an element, for the tests of
// the XML container and its element wrapper.
#pragma once

#include "com/owners.h"
#include "xml/msxml.h"

#include <gtest/gtest.h>

#include <string>

namespace test {

struct XmlDocument {
    XmlDocument() {
        EXPECT_EQ(platform::CreateDomDocument(document.put()), S_OK);
        const platform::unique_bstr name(SysAllocString(L"root"));
        EXPECT_EQ(document->createElement(name.get(), root.put()), S_OK);
        EXPECT_EQ(document->appendChild(root.get(), nullptr), S_OK);
    }
    // A document loaded from text; its root is null when the text is refused.
    explicit XmlDocument(const std::wstring& xml) {
        EXPECT_EQ(platform::CreateDomDocument(document.put()), S_OK);
        const platform::unique_bstr text(
            SysAllocStringLen(xml.data(), static_cast<UINT>(xml.size())));
        VARIANT_BOOL loaded = VARIANT_FALSE;
        EXPECT_EQ(document->loadXML(text.get(), &loaded), S_OK) << "refused";
        static_cast<void>(document->get_documentElement(root.put()));
    }

    platform::com_ptr<IXMLDOMDocument> document;
    platform::com_ptr<IXMLDOMElement> root;
};

// The node and its subtree as XML text.
inline std::wstring XmlText(IXMLDOMNode& node) {
    BSTR text = nullptr;
    EXPECT_EQ(node.get_xml(&text), S_OK);
    const platform::unique_bstr owner(text);
    return std::wstring(text, SysStringLen(text));
}

}  // namespace test
