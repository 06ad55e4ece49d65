// The cloud reputation service and script checker settings blobs over their keyed codecs.
#include "settings/nubis_settings_blob.h"

#include "datastruct/record_io.h"
#include "settings/nubis_settings_ser.h"
#include "settings/script_checker_settings_blob.h"
#include "settings/script_checker_settings_ser.h"

namespace Orvex::Settings {

// Turns two kinds of settings record into byte blobs in a VARIANT and back. The VARIANT functions
// pass the record to a shared byte helper along with a pointer to the matching keyed function.
// Both directions use the service form, and they have to agree on it for a blob to be readable
// again.
void SerializeNubisServiceSettings(const NubisServiceSettings& record,
                                   basalt::Serialization::IContainer& container) {
    WriteRecord(record, container, SettingsForm::kService);
}

void DeserializeNubisServiceSettings(NubisServiceSettings& record,
                                     const basalt::Serialization::IContainer& container) {
    ReadRecord(record, container, SettingsForm::kService);
}

// A null out is answered with false before the helper runs; otherwise the helper's own result is
// returned.
bool PackNubisServiceSettings(const NubisServiceSettings& record, VARIANT* out) noexcept {
    if (out == nullptr) return false;
    return Orvex::detail::RecordToBytes(record, out, &SerializeNubisServiceSettings);
}

// Being noexcept, this reports failure through the bool; an exception leaving it would end the
// program.
bool UnpackNubisServiceSettings(const VARIANT& blob, NubisServiceSettings& record) noexcept {
    return Orvex::detail::RecordFromBytes(blob, record, &DeserializeNubisServiceSettings);
}

void WriteScSettings(const SCSettings& record, basalt::Serialization::IContainer& container) {
    WriteRecord(record, container, SettingsForm::kService);
}

void DeserializeScSettings(SCSettings& record, const basalt::Serialization::IContainer& container) {
    ReadRecord(record, container, SettingsForm::kService);
}

// Pairs with VariantToScSettings: the writer named here and the reader named there must describe
// the same keyed form.
bool ScSettingsToVariant(const SCSettings& record, VARIANT* out) noexcept {
    if (out == nullptr) return false;
    return Orvex::detail::RecordToBytes(record, out, &WriteScSettings);
}

bool VariantToScSettings(const VARIANT& blob, SCSettings& record) noexcept {
    return Orvex::detail::RecordFromBytes(blob, record, &DeserializeScSettings);
}

}  // namespace Orvex::Settings
