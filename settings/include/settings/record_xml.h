// A settings record as XML text: its stored form under an element "Section", as the service's
// settings files and the tools that print them write it.
#pragma once

#include "basalt/serialization/xml_container.h"
#include "settings/field_ser.h"

#include "com/bstr.h"
#include "com/owners.h"
#include "xml/msxml.h"

#include <string>

namespace Orvex::Settings {

// Empty when the record cannot be written.
template <SerializableRecord Record>
std::wstring RecordXml(const Record& record) {
    try {
        platform::com_ptr<IXMLDOMDocument> document;
        if (FAILED(platform::CreateDomDocument(document.put()))) return std::wstring();
        platform::com_ptr<IXMLDOMElement> root;
        const platform::unique_bstr name(SysAllocString(L"Section"));
        if (FAILED(document->createElement(name.get(), root.put())) ||
            FAILED(document->appendChild(root.get(), nullptr))) {
            return std::wstring();
        }
        WriteRecord(record, *basalt::Serialization::Xml::CreateContainer(root));
        BSTR text = nullptr;
        if (FAILED(document->get_xml(&text))) return std::wstring();
        const platform::unique_bstr owner(text);
        return std::wstring(text, SysStringLen(text));
    } catch (...) {
        return std::wstring();
    }
}

}  // namespace Orvex::Settings
