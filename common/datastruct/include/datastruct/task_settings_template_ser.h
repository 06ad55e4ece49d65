// The reading of the settings templates that the service sends as VARIANTs.
#pragma once

#include "datastruct/task_settings_template.h"

#include "com/variant.h"

namespace Orvex::Settings {

namespace TaskSettingsTemplateSerializer {

// Reads a template from a VT_ARRAY|VT_VARIANT (or the same by reference) of one dimension with
// at least four elements from its lower bound on: the key (anything that converts to VT_I4), the
// name and the description (anything that converts to text) and the settings (a VT_ARRAY|VT_UI1
// of one dimension); further elements are ignored. False, the template unchanged, for any other
// VARIANT or an element that does not convert.
bool FromVariant(const VARIANT& variant, TaskSettingsTemplate& settings_template) noexcept;

// Replaces the list with the templates of a VT_ARRAY|VT_VARIANT (or by reference) of template
// VARIANTs, in array order; an element that is no template (too few elements, settings that are
// no byte array) is skipped. False, the list unchanged, for any other VARIANT, an array that
// cannot be accessed, or an element whose key, name or description does not convert.
bool ListFromVariant(const VARIANT& variant, TaskSettingsTemplateList& list) noexcept;

}  // namespace TaskSettingsTemplateSerializer
}  // namespace Orvex::Settings
