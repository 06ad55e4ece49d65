// Test seam: the document a settings reader holds, as XML text.
#pragma once

#include "settings_export/xml_settings_extractor.h"

#include <string>

namespace Orvex::testing {

// The loaded document's root element as XML text; empty before a successful Load.
std::wstring LoadedDocumentText(const IXmlSettingsChecker& reader);

}  // namespace Orvex::testing
