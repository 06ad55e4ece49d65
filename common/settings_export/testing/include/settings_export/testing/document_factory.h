// Test seam: how the settings writer makes its DOM document.
#pragma once

#include "xml/msxml.h"

#include <functional>

namespace Orvex::testing {

using DocumentFactory = std::function<HRESULT(IXMLDOMDocument**)>;

// Replaces the factory (an empty one restores platform::CreateDomDocument); returns the old one.
DocumentFactory SetDocumentFactory(DocumentFactory factory);

}  // namespace Orvex::testing
