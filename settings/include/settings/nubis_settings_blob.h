// The cloud reputation service settings as the service carries them: the service form in an
// in-memory tree whose binary form travels as a VT_ARRAY|VT_UI1 VARIANT.
#pragma once

#include "basalt/serialization/container.h"
#include "settings/nubis_settings.h"

#include "com/variant.h"

namespace Orvex::Settings {

// The service form (version 1.0, keys 2 to 14, every field with its policy value and lock flag).
void SerializeNubisServiceSettings(const NubisServiceSettings& record,
                                   basalt::Serialization::IContainer& container);
// The service form out of the container; raises the basalt errors (a major other than 1 with
// "settings/task_settings_ser", lines 4242 and 4248), the record then unchanged.
void DeserializeNubisServiceSettings(NubisServiceSettings& record,
                                     const basalt::Serialization::IContainer& container);

// True with *out a new VT_ARRAY|VT_UI1 of the record's service form; false, *out untouched,
// when the bytes cannot be made.
bool PackNubisServiceSettings(const NubisServiceSettings& record, VARIANT* out) noexcept;
// True with the record read from the bytes of a VT_ARRAY|VT_UI1; false, the record unchanged,
// for any other VARIANT (a text included), malformed bytes or a record that cannot be read.
bool UnpackNubisServiceSettings(const VARIANT& blob, NubisServiceSettings& record) noexcept;

}  // namespace Orvex::Settings
