// The report form of a task's settings: the task's settings record and, for most protection
// tasks, the part of the trusted zone (and for on-demand scan the tiered-storage settings) that
// applied to the run. Only read here; the service writes these forms.
#pragma once

#include "basalt/serialization/container.h"
#include "settings/application_control_settings.h"
#include "settings/common_settings.h"
#include "settings/network_storage_settings.h"
#include "settings/nubis_settings.h"
#include "settings/oas_settings.h"
#include "settings/ods_settings.h"
#include "settings/script_checker_settings.h"
#include "settings/shared_list.h"
#include "settings/traffic_settings.h"
#include "settings/trusted_zone_settings.h"
#include "settings/update_settings.h"

#include <type_traits>
#include <vector>

namespace Orvex::Settings {

// The common base of the environments; no fields. Every environment compares field by field,
// lists element by element (not by pointer), and copies its lists into new elements.
struct TaskEnvironmentSettings {
    bool operator==(const TaskEnvironmentSettings&) const = default;
};

struct OdsEnvironmentSettings : TaskEnvironmentSettings {
    bool operator==(const OdsEnvironmentSettings&) const = default;

    SharedList<TrustedZoneSettings::ExclusionRule> ExclusionRules;
    ::Orvex::Settings::HSMSettings HSMSettings;
};
struct OasEnvironmentSettings : TaskEnvironmentSettings {
    bool operator==(const OasEnvironmentSettings&) const = default;

    bool TrustedProcessesEnabled = false;
    SharedList<TrustedZoneSettings::TrustedProcess> TrustedProcesses;
    bool TrustAllBackupReadOperations = true;
    SharedList<TrustedZoneSettings::ExclusionRule> ExclusionRules;
};
struct SCEnvironmentSettings : TaskEnvironmentSettings {
    bool operator==(const SCEnvironmentSettings&) const = default;

    SharedList<TrustedZoneSettings::ExclusionRule> ExclusionRules;
};
struct TrafficMonitorEnvironmentSettings : TaskEnvironmentSettings {
    bool operator==(const TrafficMonitorEnvironmentSettings&) const = default;

    SharedList<TrustedZoneSettings::ExclusionRule> ExclusionRules;
};
struct NetAppMonitorEnvironmentSettings : TaskEnvironmentSettings {
    bool operator==(const NetAppMonitorEnvironmentSettings&) const = default;

    SharedList<TrustedZoneSettings::ExclusionRule> ExclusionRules;
};
struct ICAPScannerEnvironmentSettings : TaskEnvironmentSettings {
    bool operator==(const ICAPScannerEnvironmentSettings&) const = default;

    SharedList<TrustedZoneSettings::ExclusionRule> ExclusionRules;
};
struct ApplicationControlEnvironmentSettings : TaskEnvironmentSettings {
    bool operator==(const ApplicationControlEnvironmentSettings&) const = default;
};
struct RuleGeneratorEnvironmentSettings : TaskEnvironmentSettings {
    bool operator==(const RuleGeneratorEnvironmentSettings&) const = default;
};

// The settings records that an older report stored alone, without an environment.
template <class SettingsType>
inline constexpr bool kHasVersion1ReportForm =
    std::is_same_v<SettingsType, OasSettings> || std::is_same_v<SettingsType, SCSettings> ||
    std::is_same_v<SettingsType, OdsSettings> ||
    std::is_same_v<SettingsType, ScanQuarantineSettings> ||
    std::is_same_v<SettingsType, UpdateBasesSettings> ||
    std::is_same_v<SettingsType, UpdateComponentsSettings> ||
    std::is_same_v<SettingsType, RetranslateUpdatesSettings>;

// A report form: the settings (key 1) and, where Environment is not void, the environment (key 2).
// Equal when both parts are equal by their own equality.
template <class SettingsType, class EnvironmentType>
struct SettingsForReport {
    bool operator==(const SettingsForReport&) const = default;

    // Takes an older report's plain settings record: the settings are copied; on-access and
    // on-demand forms get a new default environment, script checking keeps its own.
    void FromVersion1(const SettingsType& settings) requires kHasVersion1ReportForm<SettingsType> {
        Settings = settings;
        if constexpr (!std::is_same_v<SettingsType, SCSettings>) Environment = EnvironmentType{};
    }

    SettingsType Settings;
    EnvironmentType Environment;
};
template <class SettingsType>
struct SettingsForReport<SettingsType, void> {
    bool operator==(const SettingsForReport&) const = default;

    void FromVersion1(const SettingsType& settings) requires kHasVersion1ReportForm<SettingsType> {
        Settings = settings;
    }

    SettingsType Settings;
};

using OasSettingsForReport = SettingsForReport<OasSettings, OasEnvironmentSettings>;
using SCSettingsForReport = SettingsForReport<SCSettings, SCEnvironmentSettings>;
using WebTrafficMonitorSettingsForReport =
    SettingsForReport<WebTrafficMonitorSettings, TrafficMonitorEnvironmentSettings>;
using MailTrafficMonitorSettingsForReport =
    SettingsForReport<MailTrafficMonitorSettings, TrafficMonitorEnvironmentSettings>;
using OdsSettingsForReport = SettingsForReport<OdsSettings, OdsEnvironmentSettings>;
using ScanQuarantineSettingsForReport = SettingsForReport<ScanQuarantineSettings, void>;
using UpdateBasesSettingsForReport = SettingsForReport<UpdateBasesSettings, void>;
using UpdateComponentsSettingsForReport = SettingsForReport<UpdateComponentsSettings, void>;
using RetranslateUpdatesSettingsForReport = SettingsForReport<RetranslateUpdatesSettings, void>;
using NetAppMonitorSettingsForReport =
    SettingsForReport<NetAppMonitorSettings, NetAppMonitorEnvironmentSettings>;
using NubisServiceSettingsForReport = SettingsForReport<NubisServiceSettings, void>;
using ICAPScannerSettingsForReport =
    SettingsForReport<ICAPScannerSettings, ICAPScannerEnvironmentSettings>;
using ApplicationControlSettingsForReport =
    SettingsForReport<ApplicationControlSettings, ApplicationControlEnvironmentSettings>;
using RuleGeneratorSettingsForReport =
    SettingsForReport<RuleGeneratorSettings, RuleGeneratorEnvironmentSettings>;

// Reads one environment; raises the container errors and IncompatibleVersionError
// ("settings/task_environment_settings_ser"). A list whose item fails keeps its old content.
void DeserializeTaskEnvironment(TaskEnvironmentSettings& record,
                                const basalt::Serialization::IContainer& container);
void DeserializeTaskEnvironment(OdsEnvironmentSettings& record,
                                const basalt::Serialization::IContainer& container);
void DeserializeTaskEnvironment(OasEnvironmentSettings& record,
                                const basalt::Serialization::IContainer& container);
void DeserializeTaskEnvironment(SCEnvironmentSettings& record,
                                const basalt::Serialization::IContainer& container);
void DeserializeTaskEnvironment(TrafficMonitorEnvironmentSettings& record,
                                const basalt::Serialization::IContainer& container);
void DeserializeTaskEnvironment(NetAppMonitorEnvironmentSettings& record,
                                const basalt::Serialization::IContainer& container);
void DeserializeTaskEnvironment(ICAPScannerEnvironmentSettings& record,
                                const basalt::Serialization::IContainer& container);
void DeserializeTaskEnvironment(ApplicationControlEnvironmentSettings& record,
                                const basalt::Serialization::IContainer& container);
void DeserializeTaskEnvironment(RuleGeneratorEnvironmentSettings& record,
                                const basalt::Serialization::IContainer& container);

// Reads one report form; raises the container errors and IncompatibleVersionError
// ("settings/task_settings_for_report_ser", or the settings reader's own).
#define ORVEX_REPORT_FORM(Form)                                                            \
    void DeserializeSettingsForReport(Form& record,                                        \
                                      const basalt::Serialization::IContainer& container); \
    bool ReadSettingsForReport(const std::vector<unsigned char>& bytes, Form& record);
ORVEX_REPORT_FORM(OasSettingsForReport)
ORVEX_REPORT_FORM(SCSettingsForReport)
ORVEX_REPORT_FORM(WebTrafficMonitorSettingsForReport)
ORVEX_REPORT_FORM(MailTrafficMonitorSettingsForReport)
ORVEX_REPORT_FORM(OdsSettingsForReport)
ORVEX_REPORT_FORM(ScanQuarantineSettingsForReport)
ORVEX_REPORT_FORM(UpdateBasesSettingsForReport)
ORVEX_REPORT_FORM(UpdateComponentsSettingsForReport)
ORVEX_REPORT_FORM(RetranslateUpdatesSettingsForReport)
ORVEX_REPORT_FORM(NetAppMonitorSettingsForReport)
ORVEX_REPORT_FORM(NubisServiceSettingsForReport)
ORVEX_REPORT_FORM(ICAPScannerSettingsForReport)
ORVEX_REPORT_FORM(ApplicationControlSettingsForReport)
ORVEX_REPORT_FORM(RuleGeneratorSettingsForReport)
#undef ORVEX_REPORT_FORM

}  // namespace Orvex::Settings
