// The keyed form of the script checker settings.
#include "settings/script_checker_settings_ser.h"

#include "record_fields.h"

namespace Orvex::Settings {
namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;
using basalt::Serialization::VersionInfo;

constexpr auto kScriptCheckerFields = [](auto& r, auto&& field) {
    field(Tag{1, L"SuspiciousScriptAction"}, r.SuspiciousScriptAction);
    field(Tag{2, L"UseTrustedZoneSettings"}, r.UseTrustedZoneSettings, 1);
    field(Tag{3, L"UseHeuristicAnalyzer"}, r.UseHeuristicAnalyzer, 2);
    field(Tag{4, L"HeuristicAnalyzerLevel"}, r.HeuristicAnalyzerLevel, 2);
};

}  // namespace

void RecordCodec<SCSettings>::Write(const SCSettings& record, IContainer& container,
                                    SettingsForm form) {
    detail::WriteFields(record, container, form, VersionInfo{1, 2}, kScriptCheckerFields);
}

void RecordCodec<SCSettings>::Read(SCSettings& record, const IContainer& container,
                                   SettingsForm form) {
    // Both forms name the same lines; the plain form's source is written with a backslash.
    const char* file =
        form == SettingsForm::kPlain ? "settings\\task_settings_ser" : detail::kTaskSettingsFile;
    detail::ReadFieldsOf(file, record, container, form, 1, detail::VersionLines{1877, 1883},
                         kScriptCheckerFields);
}

}  // namespace Orvex::Settings
