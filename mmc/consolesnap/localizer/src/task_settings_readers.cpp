// The task settings readers over the keyed tree's binary form.
#include "localizer/task_settings_readers.h"

#include "datastruct/record_io.h"
#include "settings/application_control_settings_ser.h"
#include "settings/nubis_settings_ser.h"
#include "settings/task_settings_ser.h"

namespace Orvex {

// Turns task settings held in a VARIANT into typed records, and an application control record back
// into a VARIANT. The four readers differ only in the record type they hand to
// ReadServiceSettings, and its result goes to the caller unchanged.
bool ReadICAPScannerSettings(const VARIANT& settings, Settings::ICAPScannerSettings& record) {
    return ReadServiceSettings(settings, record);
}

bool ReadNubisServiceSettings(const VARIANT& settings, Settings::NubisServiceSettings& record) {
    return ReadServiceSettings(settings, record);
}

bool ReadApplicationControlSettings(const VARIANT& settings,
                                    Settings::ApplicationControlSettings& record) {
    return ReadServiceSettings(settings, record);
}

bool ReadRuleGeneratorSettings(const VARIANT& settings, Settings::RuleGeneratorSettings& record) {
    return ReadServiceSettings(settings, record);
}

bool WriteApplicationControlSettings(const Settings::ApplicationControlSettings& record,
                                     VARIANT* out) {
    // RecordToBytes takes the serializing step as a callback, so the kService form is chosen here.
    // A change of form here has to be matched by what ReadApplicationControlSettings accepts, or
    // written settings no longer read back.
    return detail::RecordToBytes(record, out,
                                 [](const Settings::ApplicationControlSettings& source,
                                    basalt::Serialization::IContainer& container) {
                                     Settings::WriteRecord(source, container,
                                                           Settings::SettingsForm::kService);
                                 });
}

}  // namespace Orvex
