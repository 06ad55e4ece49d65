// The keyed forms of the application settings sections and the records they embed.
#include "settings/app_settings_ser.h"

#include "record_fields.h"
#include "section_fields.h"

#include "basalt/serialization/version.h"
#include "datastruct/record_io.h"
#include "datastruct/task_schedule_ser.h"

#include <utility>

namespace Orvex::Settings {
namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;
using basalt::Serialization::VersionInfo;

// Stores and loads the current application settings sections, and the records inside them, through
// keyed containers. For each record type a Layout gives the version and one field list, which
// AppSettingsCodec hands to both detail::WriteFields and detail::ReadFieldsOf, so the two
// directions cannot differ in ids, names or order. Layout also settles which source name and lines
// a read is given: kLines applies in either form, kPlainLines in the plain form only.
// TaskStartOptions has its own codec, which passes its schedule to TaskScheduleSerializer in a
// child container.
constexpr const char* kFile = "settings/app_settings_ser";
// The source name that goes with the literal line pairs below. It holds a backslash where kFile
// has a forward slash, so merging the two constants would change the name given to the reader.
constexpr const char* kPlainFile = "settings\\app_settings_ser";

using EventAlertOptions = NotificationSettings::EventAlertOptions;
using EventStoreSettings = ReportingSettings::EventStoreSettings;
using EventParams = EventStoreSettings::EventParams;
using TrustedProcess = TrustedZoneSettings::TrustedProcess;
using ExclusionRule = TrustedZoneSettings::ExclusionRule;
using ExclusionObject = ExclusionRule::Object;
using HostFilter = HostBlockingSettings::HostFilter;

// Each record's version written and its fields in stored order, with the minor from which they
// are read.
template <class Record>
struct Layout;

// Major 2 sets this list apart from the version 6 one, which is major 1 and gives the same ids to
// other fields: id 13 is EnableTrace here and UseReportsStorePeriod there. An id is therefore
// meaningful only together with the major it was stored under.
template <>
struct Layout<BLSettings> {
    static constexpr VersionInfo kVersion{2, 1};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        detail::kLoadAndRecoveryFields(r, field);
        field(Tag{13, L"EnableTrace"}, r.EnableTrace);
        field(Tag{14, L"TraceMode"}, r.TraceMode);
        field(Tag{15, L"TraceFolder"}, r.TraceFolder);
        field(Tag{16, L"TraceSeverityLevel"}, r.TraceSeverityLevel);
        field(Tag{17, L"TraceFileMaxSize"}, r.TraceFileMaxSize);
        field(Tag{18, L"TraceSubsystems"}, r.TraceSubsystems);
        field(Tag{19, L"BasesOutdateThresholdWarning"}, r.BasesOutdateThresholdWarning);
        field(Tag{20, L"BasesOutdateThresholdCritical"}, r.BasesOutdateThresholdCritical);
        field(Tag{21, L"FullscanOutdateThreshold"}, r.FullscanOutdateThreshold);
        field(Tag{22, L"CriticalAreasScanOutdateThreshold"}, r.CriticalAreasScanOutdateThreshold);
        field(Tag{23, L"CreateCrashDump"}, r.CreateCrashDump);
        field(Tag{24, L"CrashDumpFolder"}, r.CrashDumpFolder);
        field(Tag{25, L"QBSizeCheckPeriod"}, r.QBSizeCheckPeriod);
        field(Tag{26, L"AutoStartTrayIconApplication"}, r.AutoStartTrayIconApplication);
        // The third argument is the first minor that has the field. A record stored as 2.0 has
        // neither 27 nor 28 read, one stored as 2.1 has both. The minor in kVersion must be at
        // least the highest one used in the list, or a reader would pass over fields that Write
        // has just stored.
        field(Tag{27, L"UseRtpSelfRecovery"}, r.UseRtpSelfRecovery, 1);
        field(Tag{28, L"RtpSelfRecoveryAttempts"}, r.RtpSelfRecoveryAttempts, 1);
    };
    // Literal values passed on to the reader for the plain form. They do not refer to positions in
    // this source, so they stay as they are when code here moves.
    static constexpr detail::VersionLines kPlainLines{164, 170};
};

// The plain form of a settings file's sections names the settings file's source and its own
// lines.
template <>
struct Layout<QuarantineSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kQuarantineFields;
    static constexpr detail::VersionLines kPlainLines{356, 362};
};

template <>
struct Layout<BackupSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kBackupFields;
    static constexpr detail::VersionLines kPlainLines{457, 463};
};

template <>
struct Layout<HSMSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        field(Tag{1, L"ActionType"}, r.ActionType);
    };
    static constexpr detail::VersionLines kPlainLines{1996, 2002};
};

// The list grew by minors within major 2: field 7 came with minor 1, field 8 with minor 2 and
// fields 9 to 11 with minor 3. Reading a 2.1 record thus takes fields 1 to 7 and leaves out 8 to
// 11. A further field needs a new id and a minor of 4, with kVersion raised to match.
template <>
struct Layout<PredefinedTasksSettings> {
    static constexpr VersionInfo kVersion{2, 3};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        field(Tag{1, L"OasTaskStartOptions"}, r.OasTaskStartOptions);
        field(Tag{2, L"SCTaskStartOptions"}, r.SCTaskStartOptions);
        field(Tag{3, L"EnableSystemOdsTasksScheduling"}, r.EnableSystemOdsTasksScheduling);
        field(Tag{4, L"EnableUpdateTasksScheduling"}, r.EnableUpdateTasksScheduling);
        field(Tag{5, L"EnableWebTrafficMonitorTaskScheduling"},
              r.EnableWebTrafficMonitorTaskScheduling);
        field(Tag{6, L"EnableMailTrafficMonitorTaskScheduling"},
              r.EnableMailTrafficMonitorTaskScheduling);
        field(Tag{7, L"NetAppTaskStartOptions"}, r.NetAppTaskStartOptions, 1);
        // The spelling of the name is part of the stored format for containers that look elements
        // up by name, so correcting it would lose the value in existing data.
        field(Tag{8, L"NubisSeriveStartOptions"}, r.NubisSeriveStartOptions, 2);
        field(Tag{9, L"ApplicationControlStartOptions"}, r.ApplicationControlStartOptions, 3);
        field(Tag{10, L"EnableRuleGeneratorTasksScheduling"}, r.EnableRuleGeneratorTasksScheduling,
              3);
        field(Tag{11, L"ICAPSCannerStartOptions"}, r.ICAPSCannerStartOptions, 3);
    };
    static constexpr detail::VersionLines kPlainLines{2158, 2164};
};

template <>
struct Layout<NetsendSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kNetsendFields;
    // Naming this member kLines rather than kPlainLines is what makes Read use the pair for both
    // forms. Read finds the member by its name, so renaming it changes behaviour without a compile
    // error.
    static constexpr detail::VersionLines kLines{901, 907};
};

template <>
struct Layout<EmailSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kEmailFields;
    static constexpr detail::VersionLines kLines{986, 992};
};

template <>
struct Layout<CmdExecSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kCmdExecFields;
    static constexpr detail::VersionLines kLines{1079, 1085};
};

template <>
struct Layout<EventAlertOptions> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kEventAlertFields;
    static constexpr detail::VersionLines kLines{1200, 1206};
};

template <>
struct Layout<NotificationSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kNotificationFields;
    static constexpr detail::VersionLines kPlainLines{1317, 1323};
};

template <>
struct Layout<EventParams> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kEventParamsFields;
    static constexpr detail::VersionLines kLines{542, 548};
};

template <>
struct Layout<EventStoreSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kEventStoreFields;
    static constexpr detail::VersionLines kLines{615, 621};
};

// The shared component list is the whole of a 1.0 record; the fields added here start at minor 1.
// Stored as 1.2, a record has fields 9 to 16 read on top of the shared ones, while 17 (minor 3)
// and 18, 20 and 21 (minor 4) are skipped.
template <>
struct Layout<ReportingSettings> {
    static constexpr VersionInfo kVersion{1, 4};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        detail::kComponentStoreFields(r, field);
        field(Tag{9, L"WebTMEventsStoreSettings"}, r.WebTMEventsStoreSettings, 1);
        field(Tag{10, L"MailTMEventsStoreSettings"}, r.MailTMEventsStoreSettings, 1);
        field(Tag{11, L"UseTaskJournalsStorePeriod"}, r.UseTaskJournalsStorePeriod, 1);
        field(Tag{12, L"TaskJournalsStorePeriod"}, r.TaskJournalsStorePeriod, 1);
        field(Tag{13, L"UseAuditStorePeriod"}, r.UseAuditStorePeriod, 1);
        field(Tag{14, L"AuditStorePeriod"}, r.AuditStorePeriod, 1);
        field(Tag{15, L"JournalsStoreFolder"}, r.JournalsStoreFolder, 1);
        field(Tag{16, L"NetAppMonitorEventsStoreSettings"}, r.NetAppMonitorEventsStoreSettings, 2);
        field(Tag{17, L"NubisServiceEventsStoreSettings"}, r.NubisServiceEventsStoreSettings, 3);
        field(Tag{18, L"ICAPScannerEventsStoreSettings"}, r.ICAPScannerEventsStoreSettings, 4);
        // The ids go from 18 to 20 here. Ids identify stored elements, so closing the gap would
        // make existing data unreadable under the new numbers.
        field(Tag{20, L"ApplicationControlEventsStoreSettings"},
              r.ApplicationControlEventsStoreSettings, 4);
        field(Tag{21, L"RuleGeneratorEventsStoreSettings"}, r.RuleGeneratorEventsStoreSettings, 4);
    };
    static constexpr detail::VersionLines kPlainLines{756, 762};
};

template <>
struct Layout<TrustedProcess> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kTrustedProcessFields;
    static constexpr detail::VersionLines kLines{1628, 1634};
};

template <>
struct Layout<ExclusionObject> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kExclusionObjectFields;
    static constexpr detail::VersionLines kLines{1705, 1711};
};

// Minor 2 adds no field in this list, so a 1.2 rule is read just like a 1.1 one, up to field 9.
// Minor 3 adds field 12 and minor 4 field 13; ids 10 and 11 are not used.
template <>
struct Layout<ExclusionRule> {
    static constexpr VersionInfo kVersion{1, 4};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        field(Tag{1, L"Enabled"}, r.Enabled);
        field(Tag{2, L"UseObjects"}, r.UseObjects);
        // The objects have a Layout of their own, with a separate version, so a change to an
        // object's fields is versioned there and not by the rule's minor.
        field(Tag{3, L"Objects"}, r.Objects);
        field(Tag{4, L"UseThreatNameMasks"}, r.UseThreatNameMasks);
        field(Tag{5, L"ThreatNameMasks"}, r.ThreatNameMasks);
        field(Tag{6, L"ApplyForFileMonitor"}, r.ApplyForFileMonitor);
        field(Tag{7, L"ApplyForOnDemandScan"}, r.ApplyForOnDemandScan);
        field(Tag{8, L"ApplyForScriptChecker"}, r.ApplyForScriptChecker, 1);
        field(Tag{9, L"Description"}, r.Description, 1);
        field(Tag{12, L"ApplyForNetAppMonitor"}, r.ApplyForNetAppMonitor, 3);
        field(Tag{13, L"ApplyForICAPScanner"}, r.ApplyForICAPScanner, 4);
    };
    static constexpr detail::VersionLines kLines{1806, 1812};
};

template <>
struct Layout<TrustedZoneSettings> {
    static constexpr VersionInfo kVersion{1, 1};
    static constexpr auto kFields = detail::kTrustedZoneFields;
    static constexpr detail::VersionLines kPlainLines{1924, 1930};
};

// A host filter is read with these lines in either form.
template <>
struct Layout<HostFilter> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kHostFilterFields;
    static constexpr detail::VersionLines kLines{1386, 1392};
};

template <>
struct Layout<HostBlockingSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = detail::kHostBlockingFields;
    static constexpr detail::VersionLines kPlainLines{1503, 1509};
};

// Shared by the Write and Read of TaskStartOptions, so that both address the same elements. Id and
// name both matter, as some containers look up by id and others by name.
const Tag kModeTag{1, L"Mode"};
const Tag kScheduleTag{2, L"Schedule"};

}  // namespace

// Stores the record under the full version from its Layout, whichever minor it was loaded from, so
// saving an older record brings it up to the current minor.
template <class Record>
void AppSettingsCodec<Record>::Write(const Record& record, IContainer& container,
                                     SettingsForm form) {
    detail::WriteFields(record, container, form, Layout<Record>::kVersion, Layout<Record>::kFields);
}

// Only the major is passed to the reader. The minors that decide which fields are taken sit in the
// field list, so kVersion.minor has its effect through Write alone.
template <class Record>
void AppSettingsCodec<Record>::Read(Record& record, const IContainer& container,
                                    SettingsForm form) {
    // The requires test is false, not an error, for a Layout without the member, which lets each
    // Layout state just the one it needs. There is no else, so the code below is still compiled
    // for records with kLines, though they never reach it.
    if constexpr (requires { Layout<Record>::kLines; }) {
        detail::ReadFieldsOf(kPlainFile, record, container, form, Layout<Record>::kVersion.major,
                             Layout<Record>::kLines, Layout<Record>::kFields);
        return;
    }
    if constexpr (requires { Layout<Record>::kPlainLines; }) {
        if (form == SettingsForm::kPlain) {
            detail::ReadFieldsOf(kPlainFile, record, container, form,
                                 Layout<Record>::kVersion.major, Layout<Record>::kPlainLines,
                                 Layout<Record>::kFields);
            return;
        }
    }
    // Reached by sections with kPlainLines in any form but the plain one, and by a Layout that has
    // neither member. Here __LINE__ follows the source as it is edited, unlike the literal pairs.
    detail::ReadFieldsOf(kFile, record, container, form, Layout<Record>::kVersion.major, __LINE__,
                         Layout<Record>::kFields);
}

// The member bodies are defined in this source, so other sources can link only to the
// instantiations listed here. A new record needs its Layout above this point and a line in this
// list; without the Layout the instantiation does not compile.
template struct AppSettingsCodec<BLSettings>;
template struct AppSettingsCodec<QuarantineSettings>;
template struct AppSettingsCodec<BackupSettings>;
template struct AppSettingsCodec<HSMSettings>;
template struct AppSettingsCodec<PredefinedTasksSettings>;
template struct AppSettingsCodec<NetsendSettings>;
template struct AppSettingsCodec<EmailSettings>;
template struct AppSettingsCodec<CmdExecSettings>;
template struct AppSettingsCodec<EventAlertOptions>;
template struct AppSettingsCodec<NotificationSettings>;
template struct AppSettingsCodec<EventParams>;
template struct AppSettingsCodec<EventStoreSettings>;
template struct AppSettingsCodec<ReportingSettings>;
template struct AppSettingsCodec<TrustedProcess>;
template struct AppSettingsCodec<ExclusionObject>;
template struct AppSettingsCodec<ExclusionRule>;
template struct AppSettingsCodec<TrustedZoneSettings>;
template struct AppSettingsCodec<HostFilter>;
template struct AppSettingsCodec<HostBlockingSettings>;

// The form is ignored: the same version 1.0, mode and schedule container are stored for the plain
// and the keyed form.
void RecordCodec<TaskStartOptions>::Write(const TaskStartOptions& record, IContainer& container,
                                          SettingsForm /*form*/) {
    basalt::Serialization::WriteVersion(container, basalt::Serialization::kVersionInfoTag, 1, 0);
    container.Put(kModeTag, record.Mode);
    TaskScheduleSerializer::Write(record.Schedule, *container.CreateContainer(kScheduleTag));
}

void RecordCodec<TaskStartOptions>::Read(TaskStartOptions& record, const IContainer& container,
                                         SettingsForm /*form*/) {
    Orvex::detail::CheckRecordVersion(container, 1, kPlainFile, 2057, 2063);
    // Loads into a copy, so an exception from the mode or the schedule leaves the caller's record
    // untouched. Starting from the record instead of a default one also means that anything the
    // reads do not set keeps its earlier value.
    TaskStartOptions read = record;
    container.Get(kModeTag, read.Mode);
    TaskScheduleSerializer::Read(read.Schedule, *container.GetContainer(kScheduleTag));
    record = std::move(read);
}

// RecordFromBytes opens the variant and supplies the container, and its result is returned as it
// is. The callback names no form, so that choice is left to ReadRecord.
bool ReadPredefinedTasksSettingsFromVariant(const VARIANT& variant,
                                            PredefinedTasksSettings& settings) {
    return Orvex::detail::RecordFromBytes(
        variant, settings, [](PredefinedTasksSettings& record, const IContainer& container) {
            ReadRecord(record, container);
        });
}

}  // namespace Orvex::Settings
