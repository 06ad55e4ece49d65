// The task settings readers over the keyed tree's binary form.
#include "localizer/task_settings_readers.h"

#include "datastruct/record_io.h"
#include "settings/application_control_settings_ser.h"
#include "settings/nubis_settings_ser.h"
#include "settings/task_settings_ser.h"

namespace Orvex {

namespace {

template <class Record>
bool ReadServiceForm(const VARIANT& settings, Record& record) {
    return detail::RecordFromBytes(
        settings, record, [](Record& target, const basalt::Serialization::IContainer& container) {
            Settings::ReadRecord(target, container, Settings::SettingsForm::kService);
        });
}

}  // namespace

bool ReadICAPScannerSettings(const VARIANT& settings, Settings::ICAPScannerSettings& record) {
    return ReadServiceForm(settings, record);
}

bool ReadNubisServiceSettings(const VARIANT& settings, Settings::NubisServiceSettings& record) {
    return ReadServiceForm(settings, record);
}

bool ReadApplicationControlSettings(const VARIANT& settings,
                                    Settings::ApplicationControlSettings& record) {
    return ReadServiceForm(settings, record);
}

bool ReadRuleGeneratorSettings(const VARIANT& settings, Settings::RuleGeneratorSettings& record) {
    return ReadServiceForm(settings, record);
}

bool WriteApplicationControlSettings(const Settings::ApplicationControlSettings& record,
                                     VARIANT* out) {
    return detail::RecordToBytes(record, out,
                                 [](const Settings::ApplicationControlSettings& source,
                                    basalt::Serialization::IContainer& container) {
                                     Settings::WriteRecord(source, container,
                                                           Settings::SettingsForm::kService);
                                 });
}

}  // namespace Orvex
