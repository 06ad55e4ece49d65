// What the settings document tests share: DOM documents from text, a wrapper of the root, plain
// pugixml over saved bytes, and environment variables set for one test.
#pragma once

#include "settings_export/msxml_wrapper.h"

#include "com/owners.h"
#include "xml/msxml.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace settings_export_test {

inline platform::com_ptr<IXMLDOMDocument> LoadDocument(const std::wstring& xml) {
    platform::com_ptr<IXMLDOMDocument> document;
    EXPECT_EQ(platform::CreateDomDocument(document.put()), S_OK);
    const platform::unique_bstr text(SysAllocStringLen(xml.data(), static_cast<UINT>(xml.size())));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    EXPECT_EQ(document->loadXML(text.get(), &loaded), S_OK);
    EXPECT_EQ(loaded, VARIANT_TRUE) << "not loaded";
    return document;
}

inline Orvex::MSXmlElementWrapperPtr RootOf(IXMLDOMDocument& document) {
    platform::com_ptr<IXMLDOMElement> root;
    EXPECT_EQ(document.get_documentElement(root.put()), S_OK);
    return boost::make_shared<Orvex::MSXmlElementWrapper>(std::move(root));
}

inline std::wstring XmlOf(IXMLDOMNode& node) {
    BSTR raw = nullptr;
    EXPECT_EQ(node.get_xml(&raw), S_OK);
    const platform::unique_bstr xml(raw);
    return std::wstring(raw, SysStringLen(raw));
}

// The bytes parsed by pugixml itself; fails the test when they do not parse.
inline void ParsePlain(const std::vector<unsigned char>& bytes, pugi::xml_document& out) {
    const pugi::xml_parse_result result = out.load_buffer(bytes.data(), bytes.size());
    ASSERT_TRUE(result) << result.description();
}

// Sets (or unsets, for nullopt) one variable for the lifetime of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace settings_export_test
