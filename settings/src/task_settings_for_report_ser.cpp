// Readers of the report forms of task settings and of the task environments.
#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/tag.h"
#include "basalt/serialization/version.h"
#include "datastruct/record_io.h"
#include "settings/app_settings_ser.h"
#include "settings/application_control_settings_ser.h"
#include "settings/field_ser.h"
#include "settings/nubis_settings_ser.h"
#include "settings/script_checker_settings_ser.h"
#include "settings/task_settings_for_report.h"
#include "settings/task_settings_ser.h"
#include "settings/traffic_settings_ser.h"
#include "settings/update_settings_ser.h"

#include <exception>
#include <type_traits>

namespace Orvex::Settings {
namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;

// These names go into version errors together with the numbers passed by the readers below, so an
// error points to a record kind. The environment name is used for the environment checks, the
// report name for the outer form.
constexpr const char* kEnvironmentFile = "settings/task_environment_settings_ser";
constexpr const char* kReportFile = "settings/task_settings_for_report_ser";

// What a key holds depends on the record being read: key 2 is the environment in a report form,
// but the exclusion rules or the trusted-process switch inside an environment.
const Tag kKey1{1, L"1"};
const Tag kKey2{2, L"2"};
const Tag kKey3{3, L"3"};
const Tag kKey4{4, L"4"};
const Tag kKey5{5, L"5"};

// The version check of an environment, then its base under key 1.
void ReadEnvironmentHead(const IContainer& container, std::uint16_t major, std::int32_t too_new,
                         std::int32_t too_old) {
    // The result is dropped because no environment reader here branches on it.
    static_cast<void>(
        Orvex::detail::CheckRecordVersion(container, major, kEnvironmentFile, too_new, too_old));
    // The base has no stored values to pass on: its reader only checks the version of the nested
    // record. The local object exists to select that overload and is then discarded.
    TaskEnvironmentSettings base;
    DeserializeTaskEnvironment(base, *container.GetContainer(kKey1));
}

// An environment of one exclusion-rule list under key 2, read into a copy.
template <class Environment>
void ReadRulesOnly(Environment& record, const IContainer& container, std::uint16_t major,
                   std::int32_t too_new, std::int32_t too_old) {
    // The version and base checks run before the copy is made, so an exception there costs nothing
    // and leaves the caller's record as it was.
    ReadEnvironmentHead(container, major, too_new, too_old);
    Environment read = record;
    GetField(container, kKey2, read.ExclusionRules, SettingsForm::kService);
    record = std::move(read);
}

// How each report form is read: the major it accepts, its error lines, and whether majors below
// it are the older form (the bare settings record).
struct FormRule {
    std::uint16_t major;
    std::int32_t too_new;
    std::int32_t too_old;  // 0: older majors are the bare settings record
};

// Compares the stored major with the rule and then takes one of three ways: an error, the bare
// settings, or the full form with settings under key 1 and the environment under key 2.
// Environment may be void for forms without one, which is why each access to it sits behind `if
// constexpr`.
template <class Settings, class Environment>
void ReadForm(SettingsForReport<Settings, Environment>& record, const IContainer& container,
              FormRule rule, bool environment_from_minor_1 = false,
              bool older_form_resets_environment = false) {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    basalt::Serialization::ReadVersion(container, basalt::Serialization::kVersionInfoTag, major,
                                       minor);
    if (major > rule.major)
        throw basalt::Serialization::IncompatibleVersionError(kReportFile, rule.too_new);
    if (major < rule.major) {
        if (rule.too_old != 0) {
            throw basalt::Serialization::IncompatibleVersionError(kReportFile, rule.too_old);
        }
        // In the older form the container itself is the settings record, so it is passed on
        // directly, not through key 1. Reading starts from default settings here, while the full
        // form below starts from a copy of the caller's record.
        Settings settings;
        RecordCodec<Settings>::Read(settings, container, SettingsForm::kService);
        record.Settings = std::move(settings);
        if constexpr (!std::is_void_v<Environment>) {
            // The older form carries no environment. With the flag set, the caller's old
            // environment is replaced by a default one; without it, the previous value stays.
            if (older_form_resets_environment) record.Environment = Environment();
        }
        return;
    }
    // Settings and environment are both read into this copy, so if the environment fails after the
    // settings succeeded, the caller does not see a half-updated record.
    SettingsForReport<Settings, Environment> read = record;
    RecordCodec<Settings>::Read(read.Settings, *container.GetContainer(kKey1),
                                SettingsForm::kService);
    if constexpr (!std::is_void_v<Environment>) {
        // With the flag set, version 2.0 skips key 2 and keeps the environment copied from the
        // caller, while 2.1 reads it.
        if (!environment_from_minor_1 || minor >= 1) {
            DeserializeTaskEnvironment(read.Environment, *container.GetContainer(kKey2));
        }
    }
    record = std::move(read);
}

// Turns the exceptions of the readers into a plain false. Only types derived from std::exception
// are caught; because of noexcept, anything else would end the program.
template <class Form>
bool ReadBytes(const std::vector<unsigned char>& bytes, Form& record) noexcept {
    try {
        const unsigned char* first = bytes.data();
        const auto container =
            basalt::Serialization::StlDTree::CreateContainerFromRange(first, first + bytes.size());
        // The type of `record` picks the overload, and with it the form's version rule.
        DeserializeSettingsForReport(record, *container);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// The record parameter is unnamed because nothing is stored in it; accepting the version is the
// whole result.
void DeserializeTaskEnvironment(TaskEnvironmentSettings&, const IContainer& container) {
    static_cast<void>(Orvex::detail::CheckRecordVersion(container, 1, kEnvironmentFile, 52, 58));
}

// Does not use ReadRulesOnly because key 3 adds a nested settings record, and both parts have to
// succeed before the caller's record is replaced.
void DeserializeTaskEnvironment(OdsEnvironmentSettings& record, const IContainer& container) {
    ReadEnvironmentHead(container, 2, 113, 119);
    OdsEnvironmentSettings read = record;
    GetField(container, kKey2, read.ExclusionRules, SettingsForm::kService);
    RecordCodec<HSMSettings>::Read(read.HSMSettings, *container.GetContainer(kKey3),
                                   SettingsForm::kService);
    record = std::move(read);
}

// Here the exclusion rules are under key 5, after the three trusted-process fields, not under key
// 2 as in the other environments that have them.
void DeserializeTaskEnvironment(OasEnvironmentSettings& record, const IContainer& container) {
    ReadEnvironmentHead(container, 1, 194, 200);
    OasEnvironmentSettings read = record;
    container.Get(kKey2, read.TrustedProcessesEnabled);
    GetField(container, kKey3, read.TrustedProcesses, SettingsForm::kService);
    container.Get(kKey4, read.TrustAllBackupReadOperations);
    GetField(container, kKey5, read.ExclusionRules, SettingsForm::kService);
    record = std::move(read);
}

void DeserializeTaskEnvironment(SCEnvironmentSettings& record, const IContainer& container) {
    ReadRulesOnly(record, container, 1, 271, 277);
}
// Expects major 2, unlike the other environments read through ReadRulesOnly, which expect 1.
void DeserializeTaskEnvironment(TrafficMonitorEnvironmentSettings& record,
                                const IContainer& container) {
    ReadRulesOnly(record, container, 2, 336, 342);
}
void DeserializeTaskEnvironment(NetAppMonitorEnvironmentSettings& record,
                                const IContainer& container) {
    ReadRulesOnly(record, container, 1, 401, 407);
}
void DeserializeTaskEnvironment(ICAPScannerEnvironmentSettings& record,
                                const IContainer& container) {
    ReadRulesOnly(record, container, 1, 466, 472);
}
// Only the version and the base are checked; the caller's record is left unchanged.
void DeserializeTaskEnvironment(ApplicationControlEnvironmentSettings&,
                                const IContainer& container) {
    ReadEnvironmentHead(container, 1, 527, 533);
}
void DeserializeTaskEnvironment(RuleGeneratorEnvironmentSettings&, const IContainer& container) {
    ReadEnvironmentHead(container, 1, 584, 590);
}

void DeserializeSettingsForReport(OasSettingsForReport& r, const IContainer& c) {
    ReadForm(r, c, {2, 60, 0}, false, true);
}
// The script checker is the one form that takes its environment from minor 1 on. Bare settings of
// major 1 also leave the caller's environment in place, unlike the on-access and on-demand forms
// around it.
void DeserializeSettingsForReport(SCSettingsForReport& r, const IContainer& c) {
    ReadForm(r, c, {2, 127, 0}, true, false);
}
void DeserializeSettingsForReport(WebTrafficMonitorSettingsForReport& r, const IContainer& c) {
    ReadForm(r, c, {1, 197, 203});
}
void DeserializeSettingsForReport(MailTrafficMonitorSettingsForReport& r, const IContainer& c) {
    ReadForm(r, c, {1, 262, 268});
}
void DeserializeSettingsForReport(OdsSettingsForReport& r, const IContainer& c) {
    ReadForm(r, c, {2, 327, 0}, false, true);
}
// With both flags left at false, an environment, if the form has one, is read at every minor of
// major 2 and is kept when bare settings are read.
void DeserializeSettingsForReport(ScanQuarantineSettingsForReport& r, const IContainer& c) {
    ReadForm(r, c, {2, 390, 0});
}
void DeserializeSettingsForReport(UpdateBasesSettingsForReport& r, const IContainer& c) {
    ReadForm(r, c, {2, 449, 0});
}
void DeserializeSettingsForReport(UpdateComponentsSettingsForReport& r, const IContainer& c) {
    ReadForm(r, c, {2, 508, 0});
}
void DeserializeSettingsForReport(RetranslateUpdatesSettingsForReport& r, const IContainer& c) {
    ReadForm(r, c, {2, 567, 0});
}
// A nonzero third number means that major 1 is refused here instead of being read as bare
// settings.
void DeserializeSettingsForReport(NetAppMonitorSettingsForReport& r, const IContainer& c) {
    ReadForm(r, c, {2, 689, 695});
}
void DeserializeSettingsForReport(NubisServiceSettingsForReport& r, const IContainer& c) {
    ReadForm(r, c, {2, 750, 756});
}
void DeserializeSettingsForReport(ICAPScannerSettingsForReport& r, const IContainer& c) {
    ReadForm(r, c, {2, 811, 817});
}
void DeserializeSettingsForReport(ApplicationControlSettingsForReport& r, const IContainer& c) {
    ReadForm(r, c, {1, 876, 882});
}
void DeserializeSettingsForReport(RuleGeneratorSettingsForReport& r, const IContainer& c) {
    ReadForm(r, c, {1, 941, 947});
}

// ReadBytes is local to this source, so each form gets an ordinary overload that forwards to it. A
// new form needs a line in the list below and its own DeserializeSettingsForReport.
#define ORVEX_READ_BYTES(Form)                                                          \
    bool ReadSettingsForReport(const std::vector<unsigned char>& bytes, Form& record) { \
        return ReadBytes(bytes, record);                                                \
    }
ORVEX_READ_BYTES(OasSettingsForReport)
ORVEX_READ_BYTES(SCSettingsForReport)
ORVEX_READ_BYTES(WebTrafficMonitorSettingsForReport)
ORVEX_READ_BYTES(MailTrafficMonitorSettingsForReport)
ORVEX_READ_BYTES(OdsSettingsForReport)
ORVEX_READ_BYTES(ScanQuarantineSettingsForReport)
ORVEX_READ_BYTES(UpdateBasesSettingsForReport)
ORVEX_READ_BYTES(UpdateComponentsSettingsForReport)
ORVEX_READ_BYTES(RetranslateUpdatesSettingsForReport)
ORVEX_READ_BYTES(NetAppMonitorSettingsForReport)
ORVEX_READ_BYTES(NubisServiceSettingsForReport)
ORVEX_READ_BYTES(ICAPScannerSettingsForReport)
ORVEX_READ_BYTES(ApplicationControlSettingsForReport)
ORVEX_READ_BYTES(RuleGeneratorSettingsForReport)
#undef ORVEX_READ_BYTES

}  // namespace Orvex::Settings
