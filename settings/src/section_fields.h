// The fields, in stored order, of the sections and nested records that the current and the
// previous version's records name alike: the head of the common settings, quarantine and backup
// storage, host blocking, notifications, the trusted zone, reporting (the eight components of the
// previous version).
#pragma once

#include "basalt/serialization/tag.h"

namespace Orvex::Settings::detail {

// The common settings' first twelve fields: load thresholds, scalability, self-recovery.
inline constexpr auto kLoadAndRecoveryFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    // A single list serves both directions, as the script checker's list does when it is passed to
    // the writer and the reader alike. The lambda only names fields; the `field` callable decides
    // what happens to them. A changed key here therefore changes what is written and what is
    // looked up together, and data stored under the old key no longer matches.
    field(Tag{1, L"UseCpuUsageThreshold"}, r.UseCpuUsageThreshold);
    field(Tag{2, L"CpuUsageThreshold"}, r.CpuUsageThreshold);
    field(Tag{3, L"UseFileSystemUsageThreshold"}, r.UseFileSystemUsageThreshold);
    field(Tag{4, L"FileSystemUsageThreshold"}, r.FileSystemUsageThreshold);
    field(Tag{5, L"UseAutoScalability"}, r.UseAutoScalability);
    // The two counts after this one have their own keys, and all three are visited whether or not
    // UseAutoScalability is set, so manual counts stay in the record while automatic scaling is
    // on.
    field(Tag{6, L"ScalabilityProcessCount"}, r.ScalabilityProcessCount);
    field(Tag{7, L"ScalabilityProcessCountUsedByRtp"}, r.ScalabilityProcessCountUsedByRtp);
    field(Tag{8, L"ScalabilityLowPriorityProcessCount"}, r.ScalabilityLowPriorityProcessCount);
    field(Tag{9, L"UseSelfRecovery"}, r.UseSelfRecovery);
    field(Tag{10, L"SelfRecoveryAttempts"}, r.SelfRecoveryAttempts);
    field(Tag{11, L"StopScansIfNoSupply"}, r.StopScansIfNoSupply);
    field(Tag{12, L"DontStartTasksIfNoSupply"}, r.DontStartTasksIfNoSupply);
};

// Since `r` is a deduced type, any record with these seven member names fits, which lets both
// versions share the list. A record lacking one of them fails to compile at the point of use.
inline constexpr auto kQuarantineFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"StorePath"}, r.StorePath);
    field(Tag{2, L"CheckSizeLimit"}, r.CheckSizeLimit);
    field(Tag{3, L"SizeLimit"}, r.SizeLimit);
    field(Tag{4, L"CheckFreeSpaceThreshold"}, r.CheckFreeSpaceThreshold);
    field(Tag{5, L"FreeSpaceThreshold"}, r.FreeSpaceThreshold);
    // This field takes key 6 and so puts RestorePath at 7. In kBackupFields key 6 is RestorePath,
    // so reading a quarantine record with the backup list, or the reverse, would pair key 6 with
    // the wrong member.
    field(Tag{6, L"ScanAfterUpdate"}, r.ScanAfterUpdate);
    field(Tag{7, L"RestorePath"}, r.RestorePath);
};

// The quarantine's fields without ScanAfterUpdate; RestorePath moves up to key 6.
inline constexpr auto kBackupFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"StorePath"}, r.StorePath);
    field(Tag{2, L"CheckSizeLimit"}, r.CheckSizeLimit);
    field(Tag{3, L"SizeLimit"}, r.SizeLimit);
    field(Tag{4, L"CheckFreeSpaceThreshold"}, r.CheckFreeSpaceThreshold);
    field(Tag{5, L"FreeSpaceThreshold"}, r.FreeSpaceThreshold);
    field(Tag{6, L"RestorePath"}, r.RestorePath);
};

// Mask and address range are separate keys and all three are visited for each filter. Nothing here
// checks which of them is filled in or that the start address does not exceed the finish address.
inline constexpr auto kHostFilterFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"HostNameMask"}, r.HostNameMask);
    field(Tag{2, L"StartIPAddress"}, r.StartIPAddress);
    field(Tag{3, L"FinishIPAddress"}, r.FinishIPAddress);
};

// The fourteen fields come in the same order as the calls in ApplyHostBlockingEntries. A field
// added to one usually needs its counterpart in the other, or it is stored but not reached by the
// policy, or the reverse.
inline constexpr auto kHostBlockingFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"Enabled"}, r.Enabled);
    field(Tag{2, L"AttemptsThreshold"}, r.AttemptsThreshold);
    field(Tag{3, L"AutoBlockEnabled"}, r.AutoBlockEnabled);
    field(Tag{4, L"AutoBlockPeriod"}, r.AutoBlockPeriod);
    field(Tag{5, L"ExecActionEnabled"}, r.ExecActionEnabled);
    field(Tag{6, L"ExecActionCommandLine"}, r.ExecActionCommandLine);
    field(Tag{7, L"ExecActionImpersonationLogin"}, r.ExecActionImpersonationLogin);
    field(Tag{8, L"ExecActionImpersonationPassword"}, r.ExecActionImpersonationPassword);
    field(Tag{9, L"CheckExcludeList"}, r.CheckExcludeList);
    field(Tag{10, L"ExcludeHostsList"}, r.ExcludeHostsList);
    // Raising and restoring the level are two independent switches, each followed by its own
    // blocked-hosts threshold. The list does not compare the two thresholds.
    field(Tag{11, L"IncreaseFileMonitorLevel"}, r.IncreaseFileMonitorLevel);
    field(Tag{12, L"IncreaseFileMonitorLevelBlockedHostsThreshold"},
          r.IncreaseFileMonitorLevelBlockedHostsThreshold);
    field(Tag{13, L"RestoreFileMonitorLevel"}, r.RestoreFileMonitorLevel);
    field(Tag{14, L"RestoreFileMonitorLevelBlockedHostsThreshold"},
          r.RestoreFileMonitorLevelBlockedHostsThreshold);
};

// Recipients has key 1 here and in kEmailFields as well. Numbering restarts at 1 in each list, so
// a key has meaning only within its own record.
inline constexpr auto kNetsendFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"Recipients"}, r.Recipients);
};

inline constexpr auto kEmailFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"Recipients"}, r.Recipients);
    field(Tag{2, L"EmailFrom"}, r.EmailFrom);
    field(Tag{3, L"EmailSubject"}, r.EmailSubject);
    field(Tag{4, L"SmtpServer"}, r.SmtpServer);
    field(Tag{5, L"SmtpPort"}, r.SmtpPort);
    // The login fields under keys 7 and 8 are visited even when this flag is off, so the set of
    // fields named for the record does not depend on its values.
    field(Tag{6, L"SmtpServerAuthRequired"}, r.SmtpServerAuthRequired);
    field(Tag{7, L"SmtpServerAuthUser"}, r.SmtpServerAuthUser);
    field(Tag{8, L"SmtpServerAuthPassword"}, r.SmtpServerAuthPassword);
};

inline constexpr auto kCmdExecFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"CommandLine"}, r.CommandLine);
    field(Tag{2, L"ImpersonationLogin"}, r.ImpersonationLogin);
    field(Tag{3, L"ImpersonationPassword"}, r.ImpersonationPassword);
};

// Keys 6 to 8 switch the three administrator channels on, and keys 10 to 12 hold the matching
// channel settings in the same order: netsend, e-mail, command. The settings are visited
// regardless of the switches, so turning a channel off does not drop its configuration from the
// list.
inline constexpr auto kEventAlertFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"EventType"}, r.EventType);
    field(Tag{2, L"EventSeverity"}, r.EventSeverity);
    field(Tag{3, L"NotifyTerminalUsers"}, r.NotifyTerminalUsers);
    field(Tag{4, L"NotifyNetworkUsersUsingNetsend"}, r.NotifyNetworkUsersUsingNetsend);
    field(Tag{5, L"UserMessage"}, r.UserMessage);
    field(Tag{6, L"NotifyAdminUsingNetsend"}, r.NotifyAdminUsingNetsend);
    field(Tag{7, L"NotifyAdminUsingEmail"}, r.NotifyAdminUsingEmail);
    field(Tag{8, L"NotifyAdminUsingCmdExec"}, r.NotifyAdminUsingCmdExec);
    field(Tag{9, L"AdminMessage"}, r.AdminMessage);
    field(Tag{10, L"AdminNetsendSettings"}, r.AdminNetsendSettings);
    field(Tag{11, L"EmailSettings"}, r.EmailSettings);
    field(Tag{12, L"CmdExecSettings"}, r.CmdExecSettings);
    field(Tag{13, L"EnableThroughput"}, r.EnableThroughput);
    field(Tag{14, L"ThroughputLimit"}, r.ThroughputLimit);
    field(Tag{15, L"ThroughputPeriod"}, r.ThroughputPeriod);
};

inline constexpr auto kNotificationFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"EventsAlertOptions"}, r.EventsAlertOptions);
    field(Tag{2, L"TerminalUsersNotificationTimeout"}, r.TerminalUsersNotificationTimeout);
};

// The hash and its type are separate fields and have to be kept in step by whoever fills the
// record, because a hash value can only be compared when its type is known.
inline constexpr auto kTrustedProcessFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"ExecuteModule"}, r.ExecuteModule);
    field(Tag{2, L"ExecutePath"}, r.ExecutePath);
    field(Tag{3, L"ExecuteModuleHash"}, r.ExecuteModuleHash);
    field(Tag{4, L"ExecuteModuleHashType"}, r.ExecuteModuleHashType);
    field(Tag{5, L"IsTrustedProcess"}, r.IsTrustedProcess);
};

inline constexpr auto kExclusionObjectFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"Type"}, r.Type);
    field(Tag{2, L"Path"}, r.Path);
};

inline constexpr auto kTrustedZoneFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"TrustedProcessesEnabled"}, r.TrustedProcessesEnabled);
    field(Tag{2, L"TrustedProcesses"}, r.TrustedProcesses);
    field(Tag{3, L"TrustAllBackupReadOperations"}, r.TrustAllBackupReadOperations);
    // This is the one field of the list passed with a third argument, so a `field` callable used
    // here must accept both two and three arguments. The spelling ExclutionRules is shared by the
    // tag, the record member and ApplyTrustedZoneEntries; changing the tag text changes the tag
    // handed to the container.
    field(Tag{4, L"ExclutionRules"}, r.ExclutionRules, 1);
};

inline constexpr auto kEventParamsFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"EventType"}, r.EventType);
    field(Tag{2, L"WriteToReports"}, r.WriteToReports);
    field(Tag{3, L"WriteToEventLog"}, r.WriteToEventLog);
};

// UseCustomEvents and CustomEvents are both visited in every case, so the custom list is kept
// alongside the severity even when the switch is off.
inline constexpr auto kEventStoreFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"EventSeverity"}, r.EventSeverity);
    field(Tag{2, L"UseCustomEvents"}, r.UseCustomEvents);
    field(Tag{3, L"CustomEvents"}, r.CustomEvents);
};

// The tag is what ties each nested store to its component. Exchanging two keys would make existing
// data deliver one component's store under another's name, so a new component should take an
// unused key instead of moving these eight.
inline constexpr auto kComponentStoreFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"BLEventsStoreSettings"}, r.BLEventsStoreSettings);
    field(Tag{2, L"QuarantineEventsStoreSettings"}, r.QuarantineEventsStoreSettings);
    field(Tag{3, L"HBEventsStoreSettings"}, r.HBEventsStoreSettings);
    field(Tag{4, L"BackupEventsStoreSettings"}, r.BackupEventsStoreSettings);
    field(Tag{5, L"FileMonitorEventsStoreSettings"}, r.FileMonitorEventsStoreSettings);
    field(Tag{6, L"OdsEventsStoreSettings"}, r.OdsEventsStoreSettings);
    field(Tag{7, L"SCEventsStoreSettings"}, r.SCEventsStoreSettings);
    field(Tag{8, L"UpdateEventsStoreSettings"}, r.UpdateEventsStoreSettings);
};

}  // namespace Orvex::Settings::detail
