// The record rules of the previous version's sections and small tasks, and the two entry points
// that turn a previous-version holder into a current one.
#include "settings/app_settings_ser.h"
#include "settings/app_settings_v6_ser.h"
#include "settings/script_checker_settings_ser.h"
#include "settings/settings_holder_factory.h"
#include "settings/task_settings_ser.h"
#include "settings/task_settings_v6_ser.h"
#include "settings/update_settings_ser.h"
#include "settings_export/reg_constants.h"
#include "settings_export/settings_v6_conversion.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <utility>

namespace Orvex {
namespace {

namespace V6 = Settings::Version6;
using Settings::Lockable;
using Settings::SharedList;

// The event type ids the notification rule renumbers.
constexpr LONG kFullScanWasntPerformedForALongTimeEvent = 0x1009;
constexpr LONG kFullScanWasPerformedSuccessfullyEvent = 0x100A;
// The two ids that RenumberedEvent hands out as replacements. It does not test for them, so an
// incoming 0x1302 or 0x1303 stays as it is.
constexpr LONG kScanCriticalAreasWasntPerformedForALongTimeEvent = 0x1302;
constexpr LONG kScanCriticalAreasWasPerformedSuccessfullyEvent = 0x1303;

// Carries over the ordinary value, the policy value and the lock together, so a setting locked by
// policy stays locked after conversion. Both sides must have the same T. Fields whose element
// types differ between the versions go through Rebuilt or StoreEvents instead.
template <class T>
void CopyWhole(const Lockable<T>& source, Lockable<T>& target) {
    target.value = source.value;
    target.policyValue = source.policyValue;
    target.locked = source.locked;
}

// New current records, one per non-null item of the source, made by convert.
template <class Target, class Source, class Convert>
SharedList<Target> Rebuilt(const SharedList<Source>& source, Convert convert) {
    // The target gets records of its own and shares no item with the source, so later edits to one
    // list do not show in the other. Order is kept and an empty source gives an empty list.
    SharedList<Target> out;
    out.reserve(source.size());
    for (const auto& item : source) {
        // Null items are dropped, not carried over, because convert takes references. A source of
        // {a, null, b} gives two records, so the result can be shorter than the source and indexes
        // may shift.
        if (!item) continue;
        // The new record is value-initialised before convert runs, so a field that convert does
        // not assign keeps its initial value.
        auto converted = boost::make_shared<Target>();
        convert(*item, *converted);
        out.push_back(std::move(converted));
    }
    return out;
}

// Builds the event store record by value, leaving the source untouched. Event types are copied as
// they are here; the renumbering done for notification rules does not apply to this list.
Settings::ReportingSettings::EventStoreSettings EventStoreOf(
    const V6::ReportingSettings::EventStoreSettings& source) {
    using Params = Settings::ReportingSettings::EventStoreSettings::EventParams;
    Settings::ReportingSettings::EventStoreSettings out;
    out.EventSeverity = source.EventSeverity;
    out.UseCustomEvents = source.UseCustomEvents;
    // UseCustomEvents is copied separately from the list, so the flag can be set while the rebuilt
    // list is empty.
    out.CustomEvents = Rebuilt<Params>(
        source.CustomEvents,
        [](const V6::ReportingSettings::EventStoreSettings::EventParams& from, Params& to) {
            to.EventType = from.EventType;
            to.WriteToEventLog = from.WriteToEventLog;
            to.WriteToReports = from.WriteToReports;
        });
    return out;
}

// The value in force as the value; a default record as policy value; unlocked.
void StoreEvents(const Lockable<V6::ReportingSettings::EventStoreSettings>& source,
                 Lockable<Settings::ReportingSettings::EventStoreSettings>& target) {
    // The whole Lockable is replaced, so the source's lock and its separate policy value do not
    // survive. What was in force, from policy or not, becomes an ordinary value that can be
    // edited.
    target = Lockable<Settings::ReportingSettings::EventStoreSettings>(
        EventStoreOf(source.Effective()), Settings::ReportingSettings::EventStoreSettings{});
}

// Applies one replacement step: 0x1009 becomes 0x1302, 0x100A becomes 0x1303, and any other id is
// returned unchanged. Results are not looked up again and duplicates are not merged, so a list
// holding both 0x1009 and 0x1302 ends with two entries for 0x1302.
LONG RenumberedEvent(LONG type) {
    if (type == kFullScanWasntPerformedForALongTimeEvent) {
        return kScanCriticalAreasWasntPerformedForALongTimeEvent;
    }
    if (type == kFullScanWasPerformedSuccessfullyEvent) {
        return kScanCriticalAreasWasPerformedSuccessfullyEvent;
    }
    return type;
}

// The converter that Rebuilt calls for each non-null alert entry. A field added to both versions
// needs its own line here, otherwise it silently keeps the initial value of the new record.
void AlertOf(const V6::NotificationSettings::EventAlertOptions& from,
             Settings::NotificationSettings::EventAlertOptions& to) {
    // The one field in this rule whose value can change; the rest are plain copies. An alert set
    // for 0x1009 keeps its texts, recipients and limits but now fires for 0x1302.
    to.EventType = RenumberedEvent(from.EventType);
    to.EventSeverity = from.EventSeverity;
    to.NotifyTerminalUsers = from.NotifyTerminalUsers;
    to.NotifyNetworkUsersUsingNetsend = from.NotifyNetworkUsersUsingNetsend;
    to.UserMessage = from.UserMessage;
    to.NotifyAdminUsingNetsend = from.NotifyAdminUsingNetsend;
    to.NotifyAdminUsingEmail = from.NotifyAdminUsingEmail;
    to.NotifyAdminUsingCmdExec = from.NotifyAdminUsingCmdExec;
    to.AdminMessage = from.AdminMessage;
    to.AdminNetsendSettings.Recipients = from.AdminNetsendSettings.Recipients;
    to.EmailSettings.Recipients = from.EmailSettings.Recipients;
    to.EmailSettings.EmailFrom = from.EmailSettings.EmailFrom;
    to.EmailSettings.EmailSubject = from.EmailSettings.EmailSubject;
    to.EmailSettings.SmtpServer = from.EmailSettings.SmtpServer;
    to.EmailSettings.SmtpPort = from.EmailSettings.SmtpPort;
    to.EmailSettings.SmtpServerAuthRequired = from.EmailSettings.SmtpServerAuthRequired;
    to.EmailSettings.SmtpServerAuthUser = from.EmailSettings.SmtpServerAuthUser;
    to.EmailSettings.SmtpServerAuthPassword = from.EmailSettings.SmtpServerAuthPassword;
    to.CmdExecSettings.CommandLine = from.CmdExecSettings.CommandLine;
    to.CmdExecSettings.ImpersonationLogin = from.CmdExecSettings.ImpersonationLogin;
    to.CmdExecSettings.ImpersonationPassword = from.CmdExecSettings.ImpersonationPassword;
    // The three throughput fields are copied independently, with no check that the limit and
    // period make sense when the flag is set.
    to.EnableThroughput = from.EnableThroughput;
    to.ThroughputLimit = from.ThroughputLimit;
    to.ThroughputPeriod = from.ThroughputPeriod;
}

// Converts one exclusion rule, and is used by the trusted zone conversion as the converter for
// Rebuilt. It calls Rebuilt again for the nested objects, so a null object is dropped while the
// rule that held it stays.
void ExclusionRuleOf(const V6::TrustedZoneSettings::ExclusionRule& from,
                     Settings::TrustedZoneSettings::ExclusionRule& to) {
    using Object = Settings::TrustedZoneSettings::ExclusionRule::Object;
    to.Enabled = from.Enabled;
    to.UseObjects = from.UseObjects;
    to.Objects = Rebuilt<Object>(
        from.Objects, [](const V6::TrustedZoneSettings::ExclusionRule::Object& o, Object& out) {
            out.Type = o.Type;
            out.Path = o.Path;
        });
    to.UseThreatNameMasks = from.UseThreatNameMasks;
    to.ThreatNameMasks = from.ThreatNameMasks;
    to.ApplyForFileMonitor = from.ApplyForFileMonitor;
    to.ApplyForOnDemandScan = from.ApplyForOnDemandScan;
    to.ApplyForScriptChecker = from.ApplyForScriptChecker;
    // The field has a different name in the two versions, so it is matched by hand.
    to.Description = from.RuleDescription;
}

// Step 3 to 6 of both entry points for one pair of records: the source's type, the record rule,
// the target made or checked, and the record stored. target is set only on success.
template <class SourceHolder, class TargetHolder, class TargetBase, class SourceBase, class Make>
int ConvertHeld(const SourceBase& source, std::shared_ptr<TargetBase>& target, Make make) {
    // The pointer form of dynamic_cast yields null for a holder of another record type instead of
    // throwing, which lets the mismatch be reported as a code. This also catches a holder whose
    // section or task number does not fit the record it holds.
    const auto* held = dynamic_cast<const SourceHolder*>(&source);
    if (held == nullptr) return kMigrationSettingsTypeMismatch;
    // The conversion writes into a fresh local record, not into the caller's holder. A rule that
    // fails halfway therefore leaves an existing target as it was, and fields that a rule skips
    // hold the record's initial values rather than leftovers from the target.
    typename TargetHolder::RecordType record;
    // The overload is chosen by the two record types. The rules live in Orvex while the records
    // live in the Settings namespaces, so argument-dependent lookup does not find them, and each
    // rule must be declared before this template.
    const int code = ConvertSettingsV6(held->record(), record);
    if (code != kMigrationOk) return code;
    // A holder passed in is reused, so everyone sharing it sees the new record. Only an empty
    // target makes a new one, and only after the conversion succeeded, so no holder is created for
    // a failed record.
    std::shared_ptr<TargetBase> holder = target ? target : make();
    auto* out = dynamic_cast<TargetHolder*>(holder.get());
    // A reused holder may be of the wrong type. This check comes before the store, so such a
    // holder is returned to the caller with its record intact.
    if (out == nullptr) return kMigrationSettingsTypeMismatch;
    // Replaces the entire record. Nothing from a reused holder's earlier record is merged in.
    out->record() = std::move(record);
    target = std::move(holder);
    return kMigrationOk;
}

// Names the two holder types for a section and leaves the checking and storing to ConvertHeld. The
// caller picks the record pair, and a pair without a matching ConvertSettingsV6 overload does not
// compile.
template <class V6Record, class Record>
int ConvertSection(const V6::AppSettingsHolderBase& source,
                   std::shared_ptr<Settings::AppSettingsHolderBase>& target) {
    return ConvertHeld<V6::AppSettingsHolder<V6Record>, Settings::AppSettingsHolder<Record>>(
        source, target, [] {
            // The section number comes from the target holder type, not from the source, so the
            // holder requested always belongs to the record being written.
            return Settings::CreateAppSettingsHolder(Settings::AppSettingsHolder<Record>::kSection);
        });
}

// The task counterpart of ConvertSection. It differs only in the holder templates and in the
// factory, which is asked by task type.
template <class V6Record, class Record>
int ConvertTask(const V6::TaskSettingsHolderBase& source,
                std::shared_ptr<Settings::TaskSettingsHolderBase>& target) {
    return ConvertHeld<V6::TaskSettingsHolder<V6Record>, Settings::TaskSettingsHolder<Record>>(
        source, target, [] {
            return Settings::CreateTaskSettingsHolder(
                Settings::TaskSettingsHolder<Record>::kTaskType);
        });
}

}  // namespace

// Every field keeps its value, policy value and lock. Nothing is range-checked or adjusted, so
// thresholds and process counts arrive exactly as stored, and the rule has no failing path.
int ConvertSettingsV6(const V6::BLSettings& source, Settings::BLSettings& target) {
    CopyWhole(source.UseCpuUsageThreshold, target.UseCpuUsageThreshold);
    CopyWhole(source.CpuUsageThreshold, target.CpuUsageThreshold);
    CopyWhole(source.UseFileSystemUsageThreshold, target.UseFileSystemUsageThreshold);
    CopyWhole(source.FileSystemUsageThreshold, target.FileSystemUsageThreshold);
    CopyWhole(source.UseAutoScalability, target.UseAutoScalability);
    CopyWhole(source.ScalabilityProcessCount, target.ScalabilityProcessCount);
    CopyWhole(source.ScalabilityProcessCountUsedByRtp, target.ScalabilityProcessCountUsedByRtp);
    CopyWhole(source.ScalabilityLowPriorityProcessCount, target.ScalabilityLowPriorityProcessCount);
    CopyWhole(source.UseSelfRecovery, target.UseSelfRecovery);
    CopyWhole(source.SelfRecoveryAttempts, target.SelfRecoveryAttempts);
    CopyWhole(source.StopScansIfNoSupply, target.StopScansIfNoSupply);
    CopyWhole(source.DontStartTasksIfNoSupply, target.DontStartTasksIfNoSupply);
    CopyWhole(source.EnableTrace, target.EnableTrace);
    CopyWhole(source.TraceMode, target.TraceMode);
    CopyWhole(source.TraceFolder, target.TraceFolder);
    CopyWhole(source.TraceSeverityLevel, target.TraceSeverityLevel);
    CopyWhole(source.TraceFileMaxSize, target.TraceFileMaxSize);
    CopyWhole(source.TraceSubsystems, target.TraceSubsystems);
    CopyWhole(source.BasesOutdateThresholdWarning, target.BasesOutdateThresholdWarning);
    CopyWhole(source.BasesOutdateThresholdCritical, target.BasesOutdateThresholdCritical);
    CopyWhole(source.FullscanOutdateThreshold, target.FullscanOutdateThreshold);
    CopyWhole(source.CreateCrashDump, target.CreateCrashDump);
    CopyWhole(source.CrashDumpFolder, target.CrashDumpFolder);
    CopyWhole(source.QBSizeCheckPeriod, target.QBSizeCheckPeriod);
    CopyWhole(source.AutoStartTrayIconApplication, target.AutoStartTrayIconApplication);
    return kMigrationOk;
}

// Both paths are copied as text with no expansion or check that the folder exists. Each limit
// stays paired with its own switch, so a limit is kept even when its switch is off.
int ConvertSettingsV6(const V6::QuarantineSettings& source, Settings::QuarantineSettings& target) {
    CopyWhole(source.StorePath, target.StorePath);
    CopyWhole(source.CheckSizeLimit, target.CheckSizeLimit);
    CopyWhole(source.SizeLimit, target.SizeLimit);
    CopyWhole(source.CheckFreeSpaceThreshold, target.CheckFreeSpaceThreshold);
    CopyWhole(source.FreeSpaceThreshold, target.FreeSpaceThreshold);
    CopyWhole(source.ScanAfterUpdate, target.ScanAfterUpdate);
    CopyWhole(source.RestorePath, target.RestorePath);
    return kMigrationOk;
}

// The same fields as the quarantine rule except ScanAfterUpdate, which the backup record is not
// given.
int ConvertSettingsV6(const V6::BackupSettings& source, Settings::BackupSettings& target) {
    CopyWhole(source.StorePath, target.StorePath);
    CopyWhole(source.CheckSizeLimit, target.CheckSizeLimit);
    CopyWhole(source.SizeLimit, target.SizeLimit);
    CopyWhole(source.CheckFreeSpaceThreshold, target.CheckFreeSpaceThreshold);
    CopyWhole(source.FreeSpaceThreshold, target.FreeSpaceThreshold);
    CopyWhole(source.RestorePath, target.RestorePath);
    return kMigrationOk;
}

// None of the event stores keeps its lock, because StoreEvents flattens each one to the settings
// in force. A locked store in the source therefore becomes an unlocked one here.
int ConvertSettingsV6(const V6::ReportingSettings& source, Settings::ReportingSettings& target) {
    StoreEvents(source.BLEventsStoreSettings, target.BLEventsStoreSettings);
    StoreEvents(source.QuarantineEventsStoreSettings, target.QuarantineEventsStoreSettings);
    StoreEvents(source.HBEventsStoreSettings, target.HBEventsStoreSettings);
    StoreEvents(source.BackupEventsStoreSettings, target.BackupEventsStoreSettings);
    StoreEvents(source.FileMonitorEventsStoreSettings, target.FileMonitorEventsStoreSettings);
    StoreEvents(source.OdsEventsStoreSettings, target.OdsEventsStoreSettings);
    StoreEvents(source.SCEventsStoreSettings, target.SCEventsStoreSettings);
    StoreEvents(source.UpdateEventsStoreSettings, target.UpdateEventsStoreSettings);
    // The folder is not read from the source record but asked for at conversion time, so the
    // result does not depend on the source alone. It is stored as the ordinary value.
    target.JournalsStoreFolder = Lockable<std::wstring>(Migration::GetReportsFolder());
    return kMigrationOk;
}

// Single settings keep their policy part through CopyWhole, while the host list does not, so one
// converted record can hold locked switches next to an unlocked list.
int ConvertSettingsV6(const V6::HostBlockingSettings& source,
                      Settings::HostBlockingSettings& target) {
    using Filter = Settings::HostBlockingSettings::HostFilter;
    CopyWhole(source.Enabled, target.Enabled);
    CopyWhole(source.AttemptsThreshold, target.AttemptsThreshold);
    CopyWhole(source.AutoBlockEnabled, target.AutoBlockEnabled);
    CopyWhole(source.AutoBlockPeriod, target.AutoBlockPeriod);
    CopyWhole(source.ExecActionEnabled, target.ExecActionEnabled);
    CopyWhole(source.ExecActionCommandLine, target.ExecActionCommandLine);
    CopyWhole(source.ExecActionImpersonationLogin, target.ExecActionImpersonationLogin);
    CopyWhole(source.ExecActionImpersonationPassword, target.ExecActionImpersonationPassword);
    CopyWhole(source.CheckExcludeList, target.CheckExcludeList);
    CopyWhole(source.IncreaseFileMonitorLevel, target.IncreaseFileMonitorLevel);
    CopyWhole(source.IncreaseFileMonitorLevelBlockedHostsThreshold,
              target.IncreaseFileMonitorLevelBlockedHostsThreshold);
    CopyWhole(source.RestoreFileMonitorLevel, target.RestoreFileMonitorLevel);
    CopyWhole(source.RestoreFileMonitorLevelBlockedHostsThreshold,
              target.RestoreFileMonitorLevelBlockedHostsThreshold);
    // Only the value is assigned, from the list in force. The policy value and the lock stay as
    // the target record had them, which through ConvertHeld means their initial state. Addresses
    // are copied without checking that the start lies before the finish.
    target.ExcludeHostsList.value =
        Rebuilt<Filter>(source.ExcludeHostsList.Effective(),
                        [](const V6::HostBlockingSettings::HostFilter& from, Filter& to) {
                            to.HostNameMask = from.HostNameMask;
                            to.StartIPAddress = from.StartIPAddress;
                            to.FinishIPAddress = from.FinishIPAddress;
                        });
    return kMigrationOk;
}

// The two switches carry their locks over, and the two lists are reduced to what is in force.
// Lists are rebuilt even when a switch is off, so turning it on later brings the entries back.
int ConvertSettingsV6(const V6::TrustedZoneSettings& source,
                      Settings::TrustedZoneSettings& target) {
    using Process = Settings::TrustedZoneSettings::TrustedProcess;
    using Rule = Settings::TrustedZoneSettings::ExclusionRule;
    CopyWhole(source.TrustedProcessesEnabled, target.TrustedProcessesEnabled);
    CopyWhole(source.TrustAllBackupReadOperations, target.TrustAllBackupReadOperations);
    target.TrustedProcesses.value =
        Rebuilt<Process>(source.TrustedProcesses.Effective(),
                         [](const V6::TrustedZoneSettings::TrustedProcess& from, Process& to) {
                             to.ExecuteModule = from.ExecuteModule;
                             to.ExecutePath = from.ExecutePath;
                             // The hash and its type have to travel together, since the hash means
                             // nothing without knowing how it was computed.
                             to.ExecuteModuleHash = from.ExecuteModuleHash;
                             to.ExecuteModuleHashType = from.ExecuteModuleHashType;
                             to.IsTrustedProcess = from.IsTrustedProcess;
                         });
    // The named function serves as the converter here because a rule contains a list of its own
    // that needs rebuilding too.
    target.ExclutionRules.value = Rebuilt<Rule>(source.ExclutionRules.Effective(), ExclusionRuleOf);
    return kMigrationOk;
}

// The alert list is taken from the options in force and stored as the ordinary value only. Its ids
// pass through RenumberedEvent on the way, so an alert's event type may differ from the source's.
int ConvertSettingsV6(const V6::NotificationSettings& source,
                      Settings::NotificationSettings& target) {
    CopyWhole(source.TerminalUsersNotificationTimeout, target.TerminalUsersNotificationTimeout);
    target.EventsAlertOptions.value = Rebuilt<Settings::NotificationSettings::EventAlertOptions>(
        source.EventsAlertOptions.Effective(), AlertOf);
    return kMigrationOk;
}

// Two switches copied with their policy parts, so scheduling that a policy locked stays locked.
int ConvertSettingsV6(const V6::PredefinedTasksSettings& source,
                      Settings::PredefinedTasksSettings& target) {
    CopyWhole(source.EnableSystemOdsTasksScheduling, target.EnableSystemOdsTasksScheduling);
    CopyWhole(source.EnableUpdateTasksScheduling, target.EnableUpdateTasksScheduling);
    return kMigrationOk;
}

// Reached through task type 0x1002, not through a section number, although its fields are Lockable
// like those of the sections.
int ConvertSettingsV6(const V6::SCSettings& source, Settings::SCSettings& target) {
    CopyWhole(source.SuspiciousScriptAction, target.SuspiciousScriptAction);
    CopyWhole(source.UseTrustedZoneSettings, target.UseTrustedZoneSettings);
    return kMigrationOk;
}

// These fields are not Lockable, so plain assignment carries everything and there is no policy
// part to preserve.
int ConvertSettingsV6(const V6::CheckAppIntegritySettings& source,
                      Settings::CheckAppIntegritySettings& target) {
    target.AppFilesPath = source.AppFilesPath;
    // Both records store this path under the same key.
    target.DravikFilesPath = source.ZariFilesPath;
    return kMigrationOk;
}

// Nothing is copied, but the overload must exist because ConvertHeld calls a rule for every record
// pair. The target then holds a record in its initial state.
int ConvertSettingsV6(const V6::RollbackBasesSettings&, Settings::RollbackBasesSettings&) {
    return kMigrationOk;
}

// Copies two plain paths, without checking that either is set or exists.
int ConvertSettingsV6(const V6::TestBasesSettings& source, Settings::TestBasesSettings& target) {
    target.AvdbPath = source.AvdbPath;
    target.SfdbPath = source.SfdbPath;
    return kMigrationOk;
}

// The section number only picks the record pair; ConvertHeld then verifies the actual holder type.
// Section 2, for example, selects QuarantineSettings, and a holder that reports 2 but holds
// another record ends in a type mismatch. On any failure code the target is left alone.
int ConvertAppSettingsV6(const std::shared_ptr<V6::AppSettingsHolderBase>& source,
                         std::shared_ptr<Settings::AppSettingsHolderBase>& target) {
    // Must come before the dereference below. An empty source gets its own code, distinct from a
    // holder of the wrong kind.
    if (!source) return kMigrationInputPointersAreZero;
    const V6::AppSettingsHolderBase& holder = *source;
    switch (holder.GetSection()) {
        case 1:
            return ConvertSection<V6::BLSettings, Settings::BLSettings>(holder, target);
        case 2:
            return ConvertSection<V6::QuarantineSettings, Settings::QuarantineSettings>(holder,
                                                                                        target);
        case 3:
            return ConvertSection<V6::BackupSettings, Settings::BackupSettings>(holder, target);
        case 4:
            return ConvertSection<V6::ReportingSettings, Settings::ReportingSettings>(holder,
                                                                                      target);
        case 5:
            return ConvertSection<V6::HostBlockingSettings, Settings::HostBlockingSettings>(holder,
                                                                                            target);
        case 6:
            return ConvertSection<V6::TrustedZoneSettings, Settings::TrustedZoneSettings>(holder,
                                                                                          target);
        case 7:
            return ConvertSection<V6::NotificationSettings, Settings::NotificationSettings>(holder,
                                                                                            target);
        case 8:
            return ConvertSection<V6::PredefinedTasksSettings, Settings::PredefinedTasksSettings>(
                holder, target);
        // Numbers outside 1 to 8, such as 0 or 9, give the same code as a wrong holder type, so a
        // caller cannot tell the two cases apart by the code.
        default:
            return kMigrationSettingsTypeMismatch;
    }
}

// Works like the section entry point but switches on the task type. Adding a task type takes a
// case here and a declared ConvertSettingsV6 overload for its pair of records.
int ConvertTaskSettingsV6(const std::shared_ptr<V6::TaskSettingsHolderBase>& source,
                          std::shared_ptr<Settings::TaskSettingsHolderBase>& target) {
    if (!source) return kMigrationInputPointersAreZero;
    const V6::TaskSettingsHolderBase& holder = *source;
    // The match is on the full number, not on a group of bits, so a type such as 0x2004 is refused
    // even though its neighbours are known.
    switch (holder.GetTaskType()) {
        case 0x1001:
            return ConvertTask<V6::OasSettings, Settings::OasSettings>(holder, target);
        case 0x1002:
            return ConvertTask<V6::SCSettings, Settings::SCSettings>(holder, target);
        case 0x2001:
            return ConvertTask<V6::OdsSettings, Settings::OdsSettings>(holder, target);
        case 0x2002:
            return ConvertTask<V6::ScanQuarantineSettings, Settings::ScanQuarantineSettings>(
                holder, target);
        case 0x2003:
            return ConvertTask<V6::CheckAppIntegritySettings, Settings::CheckAppIntegritySettings>(
                holder, target);
        case 0x4001:
            return ConvertTask<V6::UpdateBasesSettings, Settings::UpdateBasesSettings>(holder,
                                                                                       target);
        case 0x4002:
            return ConvertTask<V6::UpdateComponentsSettings, Settings::UpdateComponentsSettings>(
                holder, target);
        case 0x4003:
            return ConvertTask<V6::RetranslateUpdatesSettings,
                               Settings::RetranslateUpdatesSettings>(holder, target);
        case 0x4004:
            return ConvertTask<V6::RollbackBasesSettings, Settings::RollbackBasesSettings>(holder,
                                                                                           target);
        case 0x4005:
            return ConvertTask<V6::TestBasesSettings, Settings::TestBasesSettings>(holder, target);
        // An unlisted task type is refused before any holder is made, so an empty target stays
        // empty.
        default:
            return kMigrationSettingsTypeMismatch;
    }
}

}  // namespace Orvex
