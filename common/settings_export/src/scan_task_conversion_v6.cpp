// The record rules of the previous version's scan and update tasks and of the scan settings of
// their areas and templates.
#include "settings/scan_security_level.h"
#include "settings_export/reg_constants.h"
#include "settings_export/settings_v6_conversion.h"

#include <boost/smart_ptr/make_shared.hpp>

namespace Orvex {
namespace {

namespace V6 = Settings::Version6;
using Settings::Lockable;
using Settings::SharedList;

// Value, policy value and flag together.
template <class T>
void CopyWhole(const Lockable<T>& source, Lockable<T>& target) {
    // Both sides must hold the same T, so records whose type differs between the versions go
    // through ActionOf, ActionsOf or the area helpers instead. The target's earlier policy value
    // and flag are overwritten, unlike in places that assign only value.
    target.value = source.value;
    target.policyValue = source.policyValue;
    target.locked = source.locked;
}

// Carries over ActionType alone; anything else in the current record keeps its default.
Settings::ScanAction ActionOf(const V6::ScanAction& source) {
    Settings::ScanAction action;
    action.ActionType = source.ActionType;
    return action;
}

// New current records made from the source's; a null item has nothing to convert and is left out.
template <class Target, class Source>
SharedList<Target> ActionsOf(const SharedList<Source>& source) {
    SharedList<Target> out;
    for (const auto& verdict : source) {
        if (!verdict) continue;
        auto converted = boost::make_shared<Target>();
        converted->Verdict = verdict->Verdict;
        for (const auto& certainty : verdict->Actions) {
            // A null entry is dropped without dropping its verdict, so a verdict whose entries are
            // null still comes out, with an empty Actions list.
            if (!certainty) continue;
            auto actions = boost::make_shared<typename Target::ActionsOnCertainty>();
            actions->DetectCertainty = certainty->DetectCertainty;
            actions->FirstAction = ActionOf(certainty->FirstAction);
            actions->SecondAction = ActionOf(certainty->SecondAction);
            converted->Actions.push_back(std::move(actions));
        }
        out.push_back(std::move(converted));
    }
    return out;
}

// Builds new area objects in source order, so the result shares none with the source list. Null
// items are skipped, and only the type and name are carried over.
template <class Target, class Source>
SharedList<Target> ExcludedAreasOf(const SharedList<Source>& source) {
    SharedList<Target> out;
    for (const auto& area : source) {
        if (!area) continue;
        auto converted = boost::make_shared<Target>();
        converted->AreaType = area->AreaType;
        converted->AreaName = area->AreaName;
        out.push_back(std::move(converted));
    }
    return out;
}

// Each area with its scan settings converted from a default record by convert.
template <class Target, class Source, class Convert>
SharedList<Target> ScanAreasOf(const SharedList<Source>& source, Convert convert) {
    SharedList<Target> out;
    for (const auto& area : source) {
        if (!area) continue;
        auto converted = boost::make_shared<Target>();
        // The area type is not translated, so the conversion relies on both versions using the
        // same numbers for areas.
        converted->AreaType = area->AreaType;
        converted->AreaName = area->AreaName;
        converted->AreaDesc = area->AreaDesc;
        convert(area->ScanSettings, converted->ScanSettings);
        out.push_back(std::move(converted));
    }
    return out;
}

// Regroups separate settings of the previous version into two records, SourceOptions and
// ConnectionOptions. Effective() reduces a source setting to one plain value, and only the value
// of each target group is written: its policy value and flag stay as the caller passed them.
void ConvertCommonSettings(const V6::UpdateCommonSettings& source,
                           Settings::UpdateCommonSettings& target) {
    Settings::UpdateSourceOptions& sources = target.SourceOptions.value;
    sources.SourceType = source.SourceType.Effective();
    // target may already hold sources, so the list is emptied before items are appended; otherwise
    // a second conversion into the same record would double them.
    sources.CustomSources.clear();
    for (const auto& custom : source.CustomSources.Effective()) {
        if (!custom) continue;
        sources.CustomSources.push_back(
            boost::make_shared<Settings::UpdateSourceOptions::CustomSource>(custom->Url,
                                                                            custom->Enabled));
    }
    sources.UseVLServersWhenUnavailable = source.UseVLServersWhenUnavailable.Effective();

    Settings::ProxySettings& connection = target.ConnectionOptions.value;
    connection.UseProxyForVLServers = source.UseProxyForVLServers.Effective();
    connection.UseProxyForCustomSources = source.UseProxyForCustomSources.Effective();
    // ProxyUsage and ProxyAuthType move across without translation, so the conversion relies on
    // both versions numbering them alike.
    connection.ProxyUsage = source.ProxyUsage.Effective();
    connection.ProxyServer = source.ProxyServer.Effective();
    connection.ProxyPort = source.ProxyPort.Effective();
    connection.ProxyBypassLocalAddresses = source.ProxyBypassLocalAddresses.Effective();
    connection.ProxyAuthType = source.ProxyAuthType.Effective();
    connection.ProxyAuthUser = source.ProxyAuthUser.Effective();
    connection.ProxyAuthPassword = source.ProxyAuthPassword.Effective();
    connection.UseFtpPassiveMode = source.UseFtpPassiveMode.Effective();
    connection.FtpConnectionTimeout = source.FtpConnectionTimeout.Effective();
    connection.PreferredCountry = source.PreferredCountry.Effective();
}

}  // namespace

// Asks for the source's security level first. For a preset, target receives the current version's
// preset of the same level and no source field is copied; only a custom source goes field by
// field. The level number is handed on unchanged, so it has to mean the same level on both sides.
int ConvertScanSettingsV6(const V6::OasScanSettings& source, Settings::OasScanSettings& target) {
    const LONG level = Settings::ScanSettingsSecurityLevel(source);
    if (level != Settings::kSecurityLevelCustom) {
        Settings::ApplyScanSettingsSecurityLevel(target, level);
        return kMigrationOk;
    }
    // The fields of this target are plain, so Effective() settles each source setting to one value
    // and its lock is not carried over. The scope as a whole has its own flag, which
    // ConvertSettingsV6 copies.
    target.ScanType = source.ScanType.Effective();
    target.ScanExtensionMasks = source.ScanExtensionMasks.Effective();
    target.ScanSectors = source.ScanSectors.Effective();
    target.ScanStreams = source.ScanStreams.Effective();
    target.ScanArchived = source.ScanArchived.Effective();
    target.ScanSfxArchived = source.ScanSfxArchived.Effective();
    target.ScanMailBases = source.ScanMailBases.Effective();
    target.ScanPlainMail = source.ScanPlainMail.Effective();
    target.ScanPacked = source.ScanPacked.Effective();
    target.ScanOle = source.ScanOle.Effective();
    target.UseTimeLimit = source.UseTimeLimit.Effective();
    target.TimeLimit = source.TimeLimit.Effective();
    target.UseSizeLimit = source.UseSizeLimit.Effective();
    target.SizeLimit = source.SizeLimit.Effective();
    target.InfectedFirstAction = ActionOf(source.InfectedFirstAction.Effective());
    target.InfectedSecondAction = ActionOf(source.InfectedSecondAction.Effective());
    target.SuspiciousFirstAction = ActionOf(source.SuspiciousFirstAction.Effective());
    target.SuspiciousSecondAction = ActionOf(source.SuspiciousSecondAction.Effective());
    target.UseAdvancedActions = source.UseAdvancedActions.Effective();
    // The list is converted even when UseAdvancedActions is off, so it is still there if the
    // option is switched on later. The target type has to be named, as it cannot be deduced from
    // the source list.
    target.AdvancedActions =
        ActionsOf<Settings::OasScanSettings::ActionsOnVerdict>(source.AdvancedActions.Effective());
    target.UseExcludeMasks = source.UseExcludeMasks.Effective();
    target.ExcludeMasks = source.ExcludeMasks.Effective();
    target.UseExcludeThreats = source.UseExcludeThreats.Effective();
    target.ExcludeThreats = source.ExcludeThreats.Effective();
    target.UseFastmark = source.UseFastmark.Effective();
    target.UseSkimline = source.UseSkimline.Effective();
    target.ScanOnlyNewAndChangedFiles = source.ScanOnlyNewAndChangedFiles.Effective();
    target.ScanArchivedMode = source.ScanArchivedMode.Effective();
    target.ScanSfxArchivedMode = source.ScanSfxArchivedMode.Effective();
    target.ScanMailBasesMode = source.ScanMailBasesMode.Effective();
    target.ScanPlainMailMode = source.ScanPlainMailMode.Effective();
    target.ScanPackedMode = source.ScanPackedMode.Effective();
    target.ScanOleMode = source.ScanOleMode.Effective();
    return kMigrationOk;
}

// Splits preset and custom sources as ConvertScanSettingsV6 does, but the fields of this target
// are Lockable, so CopyWhole can keep policy value and flag setting by setting. A field added to
// the record needs its own line in the custom part, or it stays at whatever target held.
int ConvertLockableScanSettingsV6(const V6::OdsScanSettings& source,
                                  Settings::OdsScanSettings& target) {
    const LONG level = Settings::ScanSettingsSecurityLevel(source);
    if (level != Settings::kSecurityLevelCustom) {
        Settings::ApplyScanSettingsSecurityLevel(target, level);
        return kMigrationOk;
    }
    CopyWhole(source.ScanObjects, target.ScanObjects);
    CopyWhole(source.ScanSubfolders, target.ScanSubfolders);
    CopyWhole(source.ScanSubfiles, target.ScanSubfiles);
    CopyWhole(source.ScanType, target.ScanType);
    CopyWhole(source.ScanExtensionMasks, target.ScanExtensionMasks);
    CopyWhole(source.ScanSectors, target.ScanSectors);
    CopyWhole(source.ScanStreams, target.ScanStreams);
    CopyWhole(source.ScanArchived, target.ScanArchived);
    CopyWhole(source.ScanSfxArchived, target.ScanSfxArchived);
    CopyWhole(source.ScanMailBases, target.ScanMailBases);
    CopyWhole(source.ScanPlainMail, target.ScanPlainMail);
    CopyWhole(source.ScanPacked, target.ScanPacked);
    CopyWhole(source.ScanOle, target.ScanOle);
    CopyWhole(source.UseTimeLimit, target.UseTimeLimit);
    CopyWhole(source.TimeLimit, target.TimeLimit);
    CopyWhole(source.UseSizeLimit, target.UseSizeLimit);
    CopyWhole(source.SizeLimit, target.SizeLimit);
    // The action types differ between the versions, so CopyWhole cannot take them. The effective
    // action goes into value, and the target's own policy value and flag are left alone.
    target.InfectedFirstAction.value = ActionOf(source.InfectedFirstAction.Effective());
    target.InfectedSecondAction.value = ActionOf(source.InfectedSecondAction.Effective());
    target.SuspiciousFirstAction.value = ActionOf(source.SuspiciousFirstAction.Effective());
    target.SuspiciousSecondAction.value = ActionOf(source.SuspiciousSecondAction.Effective());
    CopyWhole(source.UseAdvancedActions, target.UseAdvancedActions);
    target.AdvancedActions.value =
        ActionsOf<Settings::OdsScanSettings::ActionsOnVerdict>(source.AdvancedActions.Effective());
    CopyWhole(source.UseExcludeMasks, target.UseExcludeMasks);
    CopyWhole(source.ExcludeMasks, target.ExcludeMasks);
    CopyWhole(source.UseExcludeThreats, target.UseExcludeThreats);
    CopyWhole(source.ExcludeThreats, target.ExcludeThreats);
    CopyWhole(source.UseFastmark, target.UseFastmark);
    CopyWhole(source.UseSkimline, target.UseSkimline);
    CopyWhole(source.ScanOnlyNewAndChangedFiles, target.ScanOnlyNewAndChangedFiles);
    CopyWhole(source.ScanArchivedMode, target.ScanArchivedMode);
    CopyWhole(source.ScanSfxArchivedMode, target.ScanSfxArchivedMode);
    CopyWhole(source.ScanMailBasesMode, target.ScanMailBasesMode);
    CopyWhole(source.ScanPlainMailMode, target.ScanPlainMailMode);
    CopyWhole(source.ScanPackedMode, target.ScanPackedMode);
    CopyWhole(source.ScanOleMode, target.ScanOleMode);
    return kMigrationOk;
}

// The area lists have to be rebuilt because their element types differ: the effective list becomes
// value, the lock flag is copied by itself and the target's policy value stays untouched. Settings
// of the same type on both sides are copied whole.
int ConvertSettingsV6(const V6::OasSettings& source, Settings::OasSettings& target) {
    CopyWhole(source.ScanByAccessType, target.ScanByAccessType);
    target.ScanScope.value = ScanAreasOf<Settings::OasSettings::ScanArea>(
        source.ScanScope.Effective(),
        [](const V6::OasScanSettings& from, Settings::OasScanSettings& to) {
            // Dropping the status loses nothing, as both paths of ConvertScanSettingsV6 return
            // kMigrationOk.
            ConvertScanSettingsV6(from, to);
        });
    // The rebuild above sets only value; without this line a locked scope would come out with
    // whatever flag target had.
    target.ScanScope.locked = source.ScanScope.locked;
    target.ExcludedFromScanScope.value =
        ExcludedAreasOf<Settings::OasSettings::ExcludedFromScanArea>(
            source.ExcludedFromScanScope.Effective());
    target.ExcludedFromScanScope.locked = source.ExcludedFromScanScope.locked;
    CopyWhole(source.UseTrustedZoneSettings, target.UseTrustedZoneSettings);
    return kMigrationOk;
}

// Follows the Oas overload, except that its areas go through the lockable converter, so a custom
// area also keeps the locks of the single settings that CopyWhole handles there.
int ConvertSettingsV6(const V6::OdsSettings& source, Settings::OdsSettings& target) {
    target.ExcludedFromScanScope.value =
        ExcludedAreasOf<Settings::OdsSettings::ExcludedFromScanArea>(
            source.ExcludedFromScanScope.Effective());
    target.ExcludedFromScanScope.locked = source.ExcludedFromScanScope.locked;
    // The previous version's full scan is the current critical-areas scan.
    CopyWhole(source.FullScanTaskFlag, target.ScanCriticalAreasTaskFlag);
    target.ScanScope.value = ScanAreasOf<Settings::OdsSettings::ScanArea>(
        source.ScanScope.Effective(),
        [](const V6::OdsScanSettings& from, Settings::OdsScanSettings& to) {
            ConvertLockableScanSettingsV6(from, to);
        });
    target.ScanScope.locked = source.ScanScope.locked;
    CopyWhole(source.UseLowPriorityProcess, target.UseLowPriorityProcess);
    CopyWhole(source.UseTrustedZoneSettings, target.UseTrustedZoneSettings);
    return kMigrationOk;
}

int ConvertSettingsV6(const V6::ScanQuarantineSettings& source,
                      Settings::ScanQuarantineSettings& target) {
    // A whole new Lockable is assigned, so a policy value and flag that target held before are
    // replaced along with the value.
    target.ScanAllObjects = Lockable<bool>(source.ScanAllObjects);
    target.ScanObjects.value = source.ScanObjects;
    // Converted into a local default record first, because target.ScanSettings wraps the record in
    // a Lockable; the finished record is then moved in. A source at a preset level ends up as the
    // current preset here too.
    Settings::OdsScanSettings scan;
    ConvertLockableScanSettingsV6(source.ScanSettings, scan);
    target.ScanSettings = Lockable<Settings::OdsScanSettings>(std::move(scan));
    target.UseLowPriorityProcess = Lockable<bool>(source.UseLowPriorityProcess);
    return kMigrationOk;
}

// The three update tasks share ConvertCommonSettings, so a change there reaches this overload and
// the two after it. This one converts nothing else.
int ConvertSettingsV6(const V6::UpdateBasesSettings& source,
                      Settings::UpdateBasesSettings& target) {
    ConvertCommonSettings(source.CommonSettings, target.CommonSettings);
    return kMigrationOk;
}

int ConvertSettingsV6(const V6::UpdateComponentsSettings& source,
                      Settings::UpdateComponentsSettings& target) {
    ConvertCommonSettings(source.CommonSettings, target.CommonSettings);
    // The task's own settings keep their policy value and flag, while those of the shared part
    // arrive as effective values only.
    CopyWhole(source.Action, target.Action);
    CopyWhole(source.AppRestartAllowed, target.AppRestartAllowed);
    CopyWhole(source.ServerRebootAllowed, target.ServerRebootAllowed);
    CopyWhole(source.DownloadPlannedUpdatesInfo, target.DownloadPlannedUpdatesInfo);
    return kMigrationOk;
}

int ConvertSettingsV6(const V6::RetranslateUpdatesSettings& source,
                      Settings::RetranslateUpdatesSettings& target) {
    ConvertCommonSettings(source.CommonSettings, target.CommonSettings);
    CopyWhole(source.RetranslationMode, target.RetranslationMode);
    // The folder is not taken from source: it is asked for at conversion time, and the new
    // Lockable replaces the whole field in target.
    target.RetranslationFolder = Lockable<std::wstring>(Migration::GetUpdateDistributionFolder());
    return kMigrationOk;
}

}  // namespace Orvex
