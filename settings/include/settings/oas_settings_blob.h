// The on-access settings as the service carries them: the service form in an in-memory tree whose
// binary form travels as a VT_ARRAY|VT_UI1 VARIANT, and the container entry points of that form.
#pragma once

#include "basalt/serialization/container.h"
#include "settings/oas_settings.h"

#include "com/variant.h"

namespace Orvex::Settings {

// The service form (version 1.3, every field with its policy value and lock flag) into the
// container; raises the basalt errors and std::invalid_argument for a null area.
void WriteOasSettings(const OasSettings& record, basalt::Serialization::IContainer& container);
// The service form out of the container; raises the basalt errors, the record then unchanged.
void ReadOasSettings(OasSettings& record, const basalt::Serialization::IContainer& container);

// True with *out a new VT_ARRAY|VT_UI1 of the record's service form; false, *out untouched, when
// the record cannot be written (a null area) or the bytes cannot be made.
bool OasSettingsToVariant(const OasSettings& record, VARIANT* out) noexcept;
// True with the record read from the bytes of a VT_ARRAY|VT_UI1; false, the record unchanged, for
// any other VARIANT (nothing is parsed), malformed bytes or a record that cannot be read.
bool VariantToOasSettings(const VARIANT& blob, OasSettings& record) noexcept;

}  // namespace Orvex::Settings
