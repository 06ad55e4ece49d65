// The script checker settings as the service carries them: the service form in an in-memory tree
// whose binary form travels as a VT_ARRAY|VT_UI1 VARIANT.
#pragma once

#include "basalt/serialization/container.h"
#include "settings/script_checker_settings.h"

#include "com/variant.h"

namespace Orvex::Settings {

// The service form, version 1.2 with all four keys.
void WriteScSettings(const SCSettings& record, basalt::Serialization::IContainer& container);
// The service form out of the container (key 2 from minor 1, keys 3 and 4 from minor 2); raises
// the basalt errors (a major other than 1 with "settings/task_settings_ser", lines 1877 and
// 1883), the record then unchanged.
void DeserializeScSettings(SCSettings& record, const basalt::Serialization::IContainer& container);

// True with *out a new VT_ARRAY|VT_UI1 of the record's service form; false, *out untouched,
// when the bytes cannot be made.
bool ScSettingsToVariant(const SCSettings& record, VARIANT* out) noexcept;
// True with the record read from the bytes of a VT_ARRAY|VT_UI1; false, the record unchanged,
// for any other VARIANT, malformed bytes or a record that cannot be read.
bool VariantToScSettings(const VARIANT& blob, SCSettings& record) noexcept;

}  // namespace Orvex::Settings
