// The policy records of host blocking, application control, the rule generator and the update
// tasks: one entry per lockable field of the settings record they govern.
#pragma once

#include "settings/application_control_settings.h"
#include "settings/enumeration_record.h"
#include "settings/lockable.h"
#include "settings/policy_record.h"
#include "settings/shared_list.h"
#include "settings/trusted_zone_settings.h"
#include "settings/update_settings.h"

#include "kernel/types.h"

#include <string>
#include <vector>

namespace Orvex::Settings {

// Every record below: equality compares what the entries would impose (the common part first),
// copies copy every entry whole (list elements into new records), HasMandatoryField is true when
// any entry is mandatory, the common part's included.

struct HostBlockingPolicy {
    bool operator==(const HostBlockingPolicy&) const = default;
    bool HasMandatoryField() const;

    PolicyEntry<bool> Enabled = EntryWithValue(false);
    PolicyEntry<ULONG> AttemptsThreshold = EntryWithValue<ULONG>(200);
    PolicyEntry<bool> AutoBlockEnabled = EntryWithValue(true);
    PolicyEntry<ULONG> AutoBlockPeriod = EntryWithValue<ULONG>(15);
    PolicyEntry<bool> ExecActionEnabled = EntryWithValue(false);
    PolicyEntry<std::wstring> ExecActionCommandLine;
    PolicyEntry<std::wstring> ExecActionImpersonationLogin;
    // The password as the page encrypted it for the service; never clear text.
    PolicyEntry<std::vector<unsigned char>> ExecActionImpersonationPassword;
    PolicyEntry<bool> CheckExcludeList = EntryWithValue(false);
    PolicyEntry<SharedList<HostBlockingSettings::HostFilter>> ExcludeHostsList;
    PolicyEntry<bool> IncreaseFileMonitorLevel = EntryWithValue(false);
    PolicyEntry<ULONG> IncreaseFileMonitorLevelBlockedHostsThreshold = EntryWithValue<ULONG>(25);
    PolicyEntry<bool> RestoreFileMonitorLevel = EntryWithValue(true);
    PolicyEntry<ULONG> RestoreFileMonitorLevelBlockedHostsThreshold = EntryWithValue<ULONG>(15);
};

struct ApplicationControlPolicy {
    bool operator==(const ApplicationControlPolicy&) const = default;
    bool HasMandatoryField() const;

    PolicyEntry<bool> MonitorDllLoading = EntryWithValue(false);
    PolicyEntry<EnforcementModeTypeEnumeration> EnforsmentMode;
    PolicyEntry<bool> BlockUntrustedApplication = EntryWithValue(false);
    PolicyEntry<bool> AllowTrustedApplication = EntryWithValue(false);
    PolicyEntry<std::vector<std::wstring>> AllowUserOrGroups;
    PolicyEntry<SharedList<ApplicationControlRule>> RuleCollection;
};

// Entries 8 and 9 govern the two flags that settings files store under one name.
struct RuleGeneratorPolicy {
    bool operator==(const RuleGeneratorPolicy&) const = default;
    bool HasMandatoryField() const;

    PolicyEntry<bool> RuleForRunningApplication = EntryWithValue(false);
    PolicyEntry<bool> RulesForBinary = EntryWithValue(false);
    PolicyEntry<bool> RulesForScriptOrMsi = EntryWithValue(false);
    PolicyEntry<std::vector<std::wstring>> PathesToScan;
    PolicyEntry<RuleTypeEnumeration> PrimaryCondition = EntryWithValue(RuleTypeEnumeration{1});
    PolicyEntry<RuleTypeEnumeration> SecondaryCondition = EntryWithValue(RuleTypeEnumeration{1});
    PolicyEntry<std::wstring> UserOrGroup;
    PolicyEntry<bool> AddResultToZedIzadoruRules = EntryWithValue(false);
    PolicyEntry<bool> AddResultToZedIzadoruRules2 = EntryWithValue(false);
    PolicyEntry<std::wstring> ExportGeneratedRulesToFile;
    PolicyEntry<std::wstring> RuleNamePrefix;
};

// The part both update policies begin with.
struct UpdateCommonPolicy {
    bool operator==(const UpdateCommonPolicy&) const = default;
    bool HasMandatoryField() const;

    PolicyEntry<UpdateSourceOptions> SourceOptions;
    PolicyEntry<ProxySettings> ConnectionOptions;
};

// The database update task is governed by the common part only; the module update task by all.
struct UpdatePolicy : UpdateCommonPolicy {
    bool operator==(const UpdatePolicy&) const = default;
    bool HasMandatoryField() const;

    PolicyEntry<LONG> Action = EntryWithValue<LONG>(1);
    PolicyEntry<bool> AppRestartAllowed = EntryWithValue(false);
    PolicyEntry<bool> ServerRebootAllowed = EntryWithValue(false);
    PolicyEntry<bool> DownloadPlannedUpdatesInfo = EntryWithValue(true);
};

struct RetranslateUpdatesPolicy : UpdateCommonPolicy {
    bool operator==(const RetranslateUpdatesPolicy&) const = default;
    bool HasMandatoryField() const;

    PolicyEntry<std::wstring> RetranslationFolder;
    PolicyEntry<LONG> RetranslationMode = EntryWithValue<LONG>(1);
};

}  // namespace Orvex::Settings
