// The policy records of the on-demand scan, network-storage and traffic protection tasks. The
// on-demand scan policy holds one set of entries for the scan settings of every area of the task;
// the others hold one entry per lockable field of their settings record.
#pragma once

#include "settings/lockable.h"
#include "settings/network_storage_settings.h"
#include "settings/ods_settings.h"
#include "settings/policy_record.h"
#include "settings/scan_settings.h"
#include "settings/shared_list.h"
#include "settings/traffic_settings.h"

#include "kernel/types.h"

#include <string>
#include <vector>

namespace Orvex::Settings {

// Every record below: equality compares what the entries would impose (the base part first),
// copies copy every entry whole (list elements into new records), HasMandatoryField is true when
// any entry is mandatory, the base part's included.

// Entries 1 to 29 and 31 to 38 govern the scan settings of every area; 30 and 39 to 41 the
// task's own UseTrustedZoneSettings, UseHeuristicAnalyzer, HeuristicAnalyzerLevel and UseNubis.
struct OdsPolicy {
    // Being defaulted, it takes in a newly added entry by itself, in declaration order.
    // HasMandatoryField gets no such help from the language, so check its definition whenever an
    // entry is added or removed.
    bool operator==(const OdsPolicy&) const = default;
    bool HasMandatoryField() const;

    // The declaration order follows the entry numbers: ScanObjects is 1, UseTrustedZoneSettings 30
    // and UseNubis 41. Keep it so, or the numbers above no longer lead to the right member.
    PolicyEntry<bool> ScanObjects = EntryWithValue(true);
    PolicyEntry<bool> ScanSubfolders = EntryWithValue(true);
    PolicyEntry<bool> ScanSubfiles = EntryWithValue(true);
    PolicyEntry<LONG> ScanType = EntryWithValue<LONG>(kScanTypeAllObjects);
    // No initializer here, so the starting value is whatever PolicyEntry's own default constructor
    // gives; the same goes for the other list entries.
    PolicyEntry<std::vector<std::wstring>> ScanExtensionMasks;
    PolicyEntry<bool> ScanSectors = EntryWithValue(true);
    PolicyEntry<bool> ScanStreams = EntryWithValue(true);
    PolicyEntry<bool> ScanArchived = EntryWithValue(true);
    PolicyEntry<bool> ScanSfxArchived = EntryWithValue(true);
    PolicyEntry<bool> ScanMailBases = EntryWithValue(false);
    PolicyEntry<bool> ScanPlainMail = EntryWithValue(false);
    PolicyEntry<bool> ScanPacked = EntryWithValue(true);
    PolicyEntry<bool> ScanOle = EntryWithValue(true);
    PolicyEntry<bool> UseTimeLimit = EntryWithValue(false);
    // The type argument is spelled out because a bare 60 is an int and would make EntryWithValue
    // deduce int instead of ULONG. The switch and the number are separate entries, so a policy can
    // make one mandatory and leave the other open.
    PolicyEntry<ULONG> TimeLimit = EntryWithValue<ULONG>(60);
    PolicyEntry<bool> UseSizeLimit = EntryWithValue(false);
    // 8 * 1024 * 1024 = 8388608.
    PolicyEntry<ULONG> SizeLimit = EntryWithValue<ULONG>(8388608);
    PolicyEntry<ScanAction> InfectedFirstAction;  // kActionRecommended, as every action entry
    PolicyEntry<ScanAction> InfectedSecondAction;
    PolicyEntry<ScanAction> SuspiciousFirstAction;
    PolicyEntry<ScanAction> SuspiciousSecondAction;
    PolicyEntry<bool> UseAdvancedActions = EntryWithValue(false);
    PolicyEntry<SharedList<OdsSettings::ActionsOnVerdict>> AdvancedActions;
    PolicyEntry<bool> UseExcludeMasks = EntryWithValue(false);
    PolicyEntry<std::vector<std::wstring>> ExcludeMasks;
    PolicyEntry<bool> UseExcludeThreats = EntryWithValue(false);
    PolicyEntry<std::vector<std::wstring>> ExcludeThreats;
    PolicyEntry<bool> UseFastmark = EntryWithValue(true);
    PolicyEntry<bool> UseSkimline = EntryWithValue(true);
    // Stands among the area entries but applies once to the whole task, so code that treats
    // entries 1 to 38 as area settings must step over it.
    PolicyEntry<bool> UseTrustedZoneSettings = EntryWithValue(true);  // of the task
    PolicyEntry<bool> ScanOnlyNewAndChangedFiles = EntryWithValue(false);
    // Each of these six modes has its number 24 above that of its switch: ScanArchived is 8 and
    // this one 32, ScanOle is 13 and ScanOleMode 37. The two mail switches default to false while
    // their modes are kScanModeAll, so a mode says nothing about whether its switch is on.
    PolicyEntry<LONG> ScanArchivedMode = EntryWithValue<LONG>(kScanModeAll);
    PolicyEntry<LONG> ScanSfxArchivedMode = EntryWithValue<LONG>(kScanModeAll);
    PolicyEntry<LONG> ScanMailBasesMode = EntryWithValue<LONG>(kScanModeAll);
    PolicyEntry<LONG> ScanPlainMailMode = EntryWithValue<LONG>(kScanModeAll);
    PolicyEntry<LONG> ScanPackedMode = EntryWithValue<LONG>(kScanModeAll);
    PolicyEntry<LONG> ScanOleMode = EntryWithValue<LONG>(kScanModeAll);
    PolicyEntry<bool> UseMicrosoftSignChecking = EntryWithValue(false);
    PolicyEntry<bool> UseHeuristicAnalyzer = EntryWithValue(true);  // of the task
    PolicyEntry<LONG> HeuristicAnalyzerLevel = EntryWithValue<LONG>(kHeuristicMedium);  // task
    PolicyEntry<bool> UseNubis = EntryWithValue(false);                                 // task
};

struct NetAppMonitorPolicy {
    bool operator==(const NetAppMonitorPolicy&) const = default;
    bool HasMandatoryField() const;

    // One entry covers the whole list, so it is mandatory for all areas together and not for a
    // single one. OdsPolicy differs: it has no entry for the list of areas and spreads its scan
    // entries over every area instead.
    PolicyEntry<SharedList<NetAppMonitorSettings::ScanArea>> ScanScope;
    PolicyEntry<SharedList<NetAppMonitorSettings::ExcludedFromScanArea>> ExcludedFromScanScope;
    PolicyEntry<bool> UseTrustedZoneSettings = EntryWithValue(true);
    // Off and light here and in ICAPScannerPolicy, but on and medium in OdsPolicy, so the defaults
    // cannot be shared between the records.
    PolicyEntry<bool> UseHeuristicAnalyzer = EntryWithValue(false);
    PolicyEntry<LONG> HeuristicAnalyzerLevel = EntryWithValue<LONG>(kHeuristicLight);
    PolicyEntry<ULONG> CheckFilerStatusPeriod = EntryWithValue<ULONG>(5);
    PolicyEntry<ULONG> AttemptFilerReconnectThreshold = EntryWithValue<ULONG>(3);
    PolicyEntry<bool> ClearFilerCacheWhenAvBasesUpdated = EntryWithValue(true);
    // The type is written with its full namespace because the member bears the same name; an
    // unqualified use would change its meaning inside the class, which the language forbids.
    PolicyEntry<Orvex::Settings::NetAppConnectAsInfo> NetAppConnectAsInfo;
    PolicyEntry<bool> UseNubis = EntryWithValue(false);
};

struct ICAPScannerPolicy {
    bool operator==(const ICAPScannerPolicy&) const = default;
    bool HasMandatoryField() const;

    // Unlike NetAppMonitorPolicy, this record has no companion entry for excluded areas.
    PolicyEntry<SharedList<ICAPScannerSettings::ScanArea>> ScanScope;
    PolicyEntry<bool> UseTrustedZoneSettings = EntryWithValue(true);
    PolicyEntry<bool> UseHeuristicAnalyzer = EntryWithValue(false);
    PolicyEntry<LONG> HeuristicAnalyzerLevel = EntryWithValue<LONG>(kHeuristicLight);
    PolicyEntry<bool> UseNubis = EntryWithValue(false);
    // 1344 is the registered port of the ICAP protocol.
    PolicyEntry<ULONG> ServerPort = EntryWithValue<ULONG>(1344);
    // The explicit std::wstring matters: from the bare literal the deduced type would be a
    // character pointer, not a string. Only the response mode gets a default name here; ReqModeUri
    // is left to PolicyEntry's default.
    PolicyEntry<std::wstring> RespModeUri = EntryWithValue<std::wstring>(L"avscan");
    PolicyEntry<std::wstring> ReqModeUri;
};

struct TrafficMonitorBasePolicy {
    bool operator==(const TrafficMonitorBasePolicy&) const = default;
    // Not virtual: called through a reference to this base, it looks at the eight entries below
    // only, even when the object is a web or mail policy. Call it on the derived type to have the
    // whole record checked.
    bool HasMandatoryField() const;

    PolicyEntry<bool> UseTrustedZoneSettings = EntryWithValue(true);
    PolicyEntry<LONG> ScanType = EntryWithValue<LONG>(kScanTypeByFormat);
    PolicyEntry<std::vector<std::wstring>> ScanExtensionMasks;
    PolicyEntry<bool> ScanSfxArchived = EntryWithValue(true);
    PolicyEntry<bool> ScanPacked = EntryWithValue(true);
    PolicyEntry<bool> ScanOle = EntryWithValue(true);
    PolicyEntry<bool> UseTimeLimit = EntryWithValue(true);
    PolicyEntry<ULONG> TimeLimit = EntryWithValue<ULONG>(60);  // seconds
};

struct WebTrafficMonitorPolicy : TrafficMonitorBasePolicy {
    bool operator==(const WebTrafficMonitorPolicy&) const = default;
    bool HasMandatoryField() const;

    PolicyEntry<bool> EnableHttp = EntryWithValue(true);
    PolicyEntry<bool> EnableFtp = EntryWithValue(true);
    PolicyEntry<bool> EnableAntiPhishing = EntryWithValue(true);
    // MailTrafficMonitorPolicy declares an entry of the same name that defaults to false. The two
    // are unrelated members, so a change to one does not reach the other.
    PolicyEntry<bool> ScanArchived = EntryWithValue(true);
    PolicyEntry<bool> ScanPlainMail = EntryWithValue(false);
    // One action per kind of object, where the mail policy has a first and a second. This default
    // is kActionDisinfect, so it has to be given explicitly; a plain PolicyEntry<ScanAction> would
    // start as kActionRecommended.
    PolicyEntry<ScanAction> InfectedAction = EntryWithValue(ScanAction{kActionDisinfect});
    PolicyEntry<ScanAction> SuspiciousAction = EntryWithValue(ScanAction{kActionRecommended});
    PolicyEntry<bool> UseAdvancedActions = EntryWithValue(false);
    PolicyEntry<SharedList<WebTrafficMonitorSettings::ActionsOnVerdict>> AdvancedActions;
    PolicyEntry<bool> UseSizeLimit = EntryWithValue(true);
    // 8388608 bytes are 8 MiB. ULONG has 32 bits on Windows, so the largest limit the entry can
    // hold is 4294967295 bytes, one short of 4 GiB.
    PolicyEntry<ULONG> SizeLimit = EntryWithValue<ULONG>(8388608);  // bytes
    PolicyEntry<bool> EnableFinalByteScanningMode = EntryWithValue(true);
    PolicyEntry<ULONG> FinalByteScanningModeSizeThreshold = EntryWithValue<ULONG>(1024);
};

struct MailTrafficMonitorPolicy : TrafficMonitorBasePolicy {
    bool operator==(const MailTrafficMonitorPolicy&) const = default;
    bool HasMandatoryField() const;

    PolicyEntry<bool> EnableSmtp = EntryWithValue(true);
    PolicyEntry<bool> EnablePop3 = EntryWithValue(true);
    PolicyEntry<bool> EnableImap = EntryWithValue(true);
    // A single LONG code, not a list of areas as the entry of the same name is in the NetApp and
    // ICAP policies.
    PolicyEntry<LONG> ScanScope = EntryWithValue<LONG>(1);
    PolicyEntry<bool> ScanArchived = EntryWithValue(false);
    PolicyEntry<ScanAction> InfectedFirstAction;  // kActionRecommended, as every action entry
    PolicyEntry<ScanAction> InfectedSecondAction;
    PolicyEntry<ScanAction> SuspiciousFirstAction;
    PolicyEntry<ScanAction> SuspiciousSecondAction;
    PolicyEntry<bool> UseAdvancedActions = EntryWithValue(false);
    PolicyEntry<SharedList<MailTrafficMonitorSettings::ActionsOnVerdict>> AdvancedActions;
    // Off by default, while the web policy starts with the same 8 MiB limit switched on.
    PolicyEntry<bool> UseSizeLimit = EntryWithValue(false);
    PolicyEntry<ULONG> SizeLimit = EntryWithValue<ULONG>(8388608);  // bytes
};

}  // namespace Orvex::Settings
