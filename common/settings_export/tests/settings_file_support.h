// What the settings reader tests share: holders compared by their plain form, small documents
// from text, and the error checks of the reader's failure table.
#pragma once

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "product_error/product_error.h"
#include "settings_export/msxml_wrapper.h"
#include "settings_export/settings_document.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace settings_export_test {

// The holder's record in the plain form, the form settings files carry.
template <class Holder>
std::vector<char> PlainBytes(const Holder& holder) {
    // The container is new for each call, so the result depends on this holder alone. A failed
    // GetBinary is reported without stopping, since the function has to return a value.
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    holder.WritePlainSettings(*tree);
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    return bytes;
}

// The bytes are copied without any conversion, so the text must already be UTF-8.
inline std::vector<unsigned char> Utf8(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// A document of namespace ns (none when empty) with product information and body.
inline std::vector<unsigned char> TextDocument(const std::string& ns, const std::string& version,
                                               const std::string& body,
                                               const std::string& root = "ZELK-Tarvo-Settings") {
    // The pieces are joined without escaping. That lets body carry markup, but a caller must
    // escape special characters itself.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root;
    // With an empty ns the attribute is left out altogether, which puts the elements in no
    // namespace.
    if (!ns.empty()) text += " xmlns=\"" + ns + "\"";
    text += "><ProductInfo><ProductName>Product</ProductName><ProductVersion>" + version +
            "</ProductVersion></ProductInfo>" + body + "</" + root + ">";
    return Utf8(text);
}

// The two namespaces differ only in their version part, 8.0 against 6.0.
inline const std::string kNs80 = "urn:veltronalab.com/products/tarvo/8.0/export/settings";
inline const std::string kNs60 = "urn:veltronalab.com/products/tarvo/6.0/export/settings";

inline void ExpectProductError(const std::function<void()>& run, int code,
                               const char* file = "common\\settings_export\\export") {
    try {
        run();
        // Reached only when run returns normally, so a missing error counts as a failure.
        ADD_FAILURE() << "no error";
    } catch (const Orvex::ProductError& e) {
        // The expected code is cut to 16 bits and then widened without sign: -1 would be compared
        // as 65535, not as 0xFFFFFFFF.
        EXPECT_EQ(e.context()->code(),
                  static_cast<std::uint32_t>(static_cast<std::uint16_t>(code)));
        EXPECT_STREQ(e.context()->file(), file);
    } catch (const std::exception& e) {
        // An exception of another type is reported with its text and not passed on, so the rest of
        // the test still runs.
        ADD_FAILURE() << "another error: " << e.what();
    }
}

inline void ExpectChildNotFound(const std::function<void()>& run) {
    try {
        run();
        ADD_FAILURE() << "no error";
    } catch (const Orvex::MSXmlElementWrapperError& e) {
        EXPECT_STREQ(e.context()->kind(), "MSXmlElementWrapper");
        // The description is matched word for word, so rewording the wrapper's message breaks the
        // tests that call this.
        EXPECT_EQ(e.context()->description(), "Child not found");
    } catch (const std::exception& e) {
        ADD_FAILURE() << "another error: " << e.what();
    }
}

inline void ExpectElementMissing(const std::function<void()>& run) {
    try {
        run();
        ADD_FAILURE() << "no error";
    } catch (const basalt::Serialization::ContainerElementAccessError& e) {
        // The exception type alone is not enough; the access kind must also name a missing
        // element.
        EXPECT_EQ(e.access_kind(), basalt::Serialization::kElementNotFound);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "another error: " << e.what();
    }
}

}  // namespace settings_export_test
