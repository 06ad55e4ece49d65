// The on-access settings blob over the keyed codec of the task settings.
#include "settings/oas_settings_blob.h"

#include "datastruct/record_io.h"
#include "settings/task_settings_ser.h"

namespace Orvex::Settings {

// Converts on-access settings to a byte blob in a VARIANT and back, using the task settings codec
// in its service form for both directions.
void WriteOasSettings(const OasSettings& record, basalt::Serialization::IContainer& container) {
    WriteRecord(record, container, SettingsForm::kService);
}

void ReadOasSettings(OasSettings& record, const basalt::Serialization::IContainer& container) {
    ReadRecord(record, container, SettingsForm::kService);
}

// Returns false for a null out; otherwise the result is that of the byte helper, which is given
// WriteOasSettings to fill the container.
bool OasSettingsToVariant(const OasSettings& record, VARIANT* out) noexcept {
    if (out == nullptr) return false;
    return Orvex::detail::RecordToBytes(record, out, &WriteOasSettings);
}

bool VariantToOasSettings(const VARIANT& blob, OasSettings& record) noexcept {
    return Orvex::detail::RecordFromBytes(blob, record, &ReadOasSettings);
}

}  // namespace Orvex::Settings
