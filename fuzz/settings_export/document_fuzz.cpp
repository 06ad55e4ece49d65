// Loads arbitrary bytes as a settings document, rewrites its path variables for import and
// serializes it in both encodings; every serialized document must load again.
#include "settings_export/msxml_wrapper.h"
#include "settings_export/path_variables.h"
#include "settings_export/settings_document.h"

#include "com/com_error.h"
#include "com/owners.h"
#include "testing/variant_builders.h"
#include "xml/msxml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using platform::com_ptr;

com_ptr<IXMLDOMDocument> Load(const std::uint8_t* data, std::size_t size) {
    com_ptr<IXMLDOMDocument> document;
    if (FAILED(platform::CreateDomDocument(document.put()))) return nullptr;
    const platform::unique_variant source =
        platform::testing::Bytes(std::vector<unsigned char>(data, data + size));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (document->load(*source.get(), &loaded) != S_OK || loaded != VARIANT_TRUE) return nullptr;
    return document;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SYSTEMROOT", "C:\\WINDOWS", 1);
    setenv("ZelkTarvoAppData", "C:\\ProgramData\\Tarvo", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const com_ptr<IXMLDOMDocument> document = Load(data, size);
    if (!document) return 0;
    com_ptr<IXMLDOMElement> root;
    if (document->get_documentElement(root.put()) != S_OK) abort();
    try {
        Orvex::RewritePathVariables(*root, Orvex::PathRewriteDirection::kImport);
    } catch (const _com_error&) {
        // A value the DOM refuses (a text too large) ends the walk; what was done stays.
    }
    const Orvex::MSXmlElementWrapper wrapper(root);
    for (const int encoding : {0, 1}) {
        std::vector<unsigned char> bytes;
        if (!wrapper.Serialize(encoding, Orvex::SettingsDocument::kNamespace80, bytes)) abort();
        if (!Load(bytes.data(), bytes.size())) abort();
    }
    return 0;
}
