// The readers of task settings that the service delivers as the binary form of a keyed tree in a
// byte-array VARIANT: ICAP storage protection, the cloud reputation service, application control
// and its rule generator; and the writer of the application control's settings.
#pragma once

#include "datastruct/record_io.h"
#include "settings/field_ser.h"

#include "com/variant.h"

namespace Orvex::Settings {
struct ICAPScannerSettings;
struct NubisServiceSettings;
struct ApplicationControlSettings;
struct RuleGeneratorSettings;
}  // namespace Orvex::Settings

namespace Orvex {

// True with the record read from the VARIANT's bytes (the service's form); false, the record
// unchanged, for a VARIANT other than VT_ARRAY|VT_UI1, malformed bytes or a record that cannot
// be read from them.
bool ReadICAPScannerSettings(const VARIANT& settings, Settings::ICAPScannerSettings& record);
bool ReadNubisServiceSettings(const VARIANT& settings, Settings::NubisServiceSettings& record);
bool ReadApplicationControlSettings(const VARIANT& settings,
                                    Settings::ApplicationControlSettings& record);
bool ReadRuleGeneratorSettings(const VARIANT& settings, Settings::RuleGeneratorSettings& record);
// The record of any task kind, read as the readers above read theirs.
template <class Record>
bool ReadServiceSettings(const VARIANT& settings, Record& record) {
    return detail::RecordFromBytes(
        settings, record, [](Record& target, const basalt::Serialization::IContainer& container) {
            Settings::ReadRecord(target, container, Settings::SettingsForm::kService);
        });
}

// Writes the record's binary form (the service's form) into *out; false, *out untouched, when
// it cannot be written.
bool WriteApplicationControlSettings(const Settings::ApplicationControlSettings& record,
                                     VARIANT* out);

}  // namespace Orvex
