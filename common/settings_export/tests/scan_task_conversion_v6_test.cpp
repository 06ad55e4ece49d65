// The previous version's scan settings, scan tasks and update tasks turned into current records:
// presets recognised whatever the lock flags, custom settings by value in force or copied whole,
// areas rebuilt with their scan settings, and the fields without a counterpart at their defaults.
#include "conversion_support.h"

#include "settings/scan_security_level.h"
#include "settings/scan_settings_ser.h"
#include "settings/task_settings_ser.h"
#include "settings/update_settings_ser.h"
#include "settings_export/reg_constants.h"
#include "settings_export/settings_v6_conversion.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace V6 = Orvex::Settings::Version6;
namespace S = Orvex::Settings;
using settings_export_test::ExpectWhole;
using settings_export_test::Locked;
using settings_export_test::ServiceBytes;
using settings_export_test::Unlocked;

using Masks = std::vector<std::wstring>;

// Builds a list of one verdict with one certainty entry. It is a template so that the same four
// numbers can make both the Version6 source and the expected current list, whose types differ.
template <class Verdict>
S::SharedList<Verdict> OneVerdict(LONG verdict, LONG certainty, LONG first, LONG second) {
    auto actions = boost::make_shared<typename Verdict::ActionsOnCertainty>();
    actions->DetectCertainty = certainty;
    actions->FirstAction.ActionType = first;
    actions->SecondAction.ActionType = second;
    auto item = boost::make_shared<Verdict>();
    item->Verdict = verdict;
    item->Actions.push_back(actions);
    return S::SharedList<Verdict>{item};
}

// Custom on-access settings: locked fields whose policy value differs, unlocked fields whose
// policy value must be ignored.
V6::OasScanSettings CustomOasSource() {
    V6::OasScanSettings s;
    // The first argument is the field's own value and the second the policy value. A locked field
    // has the policy value in force, so 4 counts here; an unlocked one such as ScanSectors below
    // keeps its own false.
    s.ScanType = Locked<LONG>(1, 4);
    s.ScanExtensionMasks = Locked<Masks>({L"*.own"}, {L"*.exe", L"*.dll"});
    s.ScanSectors = Unlocked(false, true);
    s.ScanArchived = Locked(false, true);
    s.UseTimeLimit = Unlocked(false, true);
    s.TimeLimit = Locked<ULONG>(10, 77);
    s.SizeLimit = Unlocked<ULONG>(1234, 999);
    s.InfectedFirstAction = Locked(V6::ScanAction(3), V6::ScanAction(5));
    s.SuspiciousSecondAction = Unlocked(V6::ScanAction(4), V6::ScanAction(2));
    s.UseAdvancedActions = Locked(false, true);
    // The two lists differ in all four numbers, so a mix of both halves would be noticed.
    s.AdvancedActions = Locked(OneVerdict<V6::OasScanSettings::ActionsOnVerdict>(1, 1, 1, 2),
                               OneVerdict<V6::OasScanSettings::ActionsOnVerdict>(7, 2, 5, 4));
    s.ExcludeMasks = Unlocked<Masks>({L"own.tmp"}, {L"policy.tmp"});
    // The own list is empty and the policy list is not, which catches code that takes the policy
    // list only when there is something to replace.
    s.ExcludeThreats = Locked<Masks>({}, {L"not-a-virus:*"});
    s.UseFastmark = Locked(true, false);
    s.UseSkimline = Unlocked(false, true);
    s.ScanOleMode = Locked<LONG>(2, 1);
    return s;
}

// Catches a preset applied to a custom record, a value taken from the wrong half of a locked
// field, and a field that is skipped.
TEST(ScanSettingsConversionV6, CustomOnAccessTakesValuesInForce) {
    const V6::OasScanSettings source = CustomOasSource();
    // Makes sure the custom path is tested. If the source matched a preset, the conversion would
    // take the preset and ignore these values.
    ASSERT_EQ(S::ScanSettingsSecurityLevel(source), S::kSecurityLevelCustom);

    S::OasScanSettings target;
    EXPECT_EQ(Orvex::ConvertScanSettingsV6(source, target), 0);

    // Starts from the current defaults and lists what the source changes, so fields that
    // CustomOasSource leaves alone are expected at their current defaults. On-access targets hold
    // plain values, with no lock to compare.
    S::OasScanSettings want;
    want.ScanType = 4;
    want.ScanExtensionMasks = {L"*.exe", L"*.dll"};
    want.ScanSectors = false;
    want.ScanArchived = true;
    want.UseTimeLimit = false;
    want.TimeLimit = 77;
    want.SizeLimit = 1234;
    // Only the action's number is taken over; the rest of the current action type stays at its
    // default.
    want.InfectedFirstAction.ActionType = 5;
    want.SuspiciousSecondAction.ActionType = 4;
    want.UseAdvancedActions = true;
    want.AdvancedActions = OneVerdict<S::OasScanSettings::ActionsOnVerdict>(7, 2, 5, 4);
    want.ExcludeMasks = {L"own.tmp"};
    want.ExcludeThreats = {L"not-a-virus:*"};
    want.UseFastmark = false;
    want.UseSkimline = false;
    want.ScanOleMode = 1;
    // Compares the serialized form of the whole record, so a field that the conversion skips fails
    // the test without being named here.
    EXPECT_EQ(ServiceBytes(target), ServiceBytes(want));
    // The want record holds this field's default as well, so the comparison above could not tell
    // which value that is.
    EXPECT_FALSE(target.UseMicrosoftSignChecking);
}

// Catches a preset that is not recognised because of lock flags, and fields read from the source
// beside the preset.
TEST(ScanSettingsConversionV6, PresetSourcesGiveThePresetOnDefaults) {
    // The named levels, in contrast to kSecurityLevelCustom, which takes the other path through
    // the conversion.
    for (const LONG level : {1, 2, 3}) {
        SCOPED_TRACE(level);
        V6::OasScanSettings oas;
        S::ApplyScanSettingsSecurityLevel(oas, level);
        // Locks with the same value in force do not change the level; a field outside the
        // preset is not read.
        oas.ScanType.policyValue = oas.ScanType.value;
        oas.ScanType.locked = true;
        // Both fields differ from what the target should hold. If they were read beside the
        // preset, the bytes below would differ.
        oas.ExcludeMasks = Unlocked<Masks>({L"skip.me"}, {});
        oas.UseFastmark = Locked(true, false);
        // Guards the set-up: a change above that altered the level would turn this into a test of
        // custom settings.
        ASSERT_EQ(S::ScanSettingsSecurityLevel(oas), level);
        S::OasScanSettings oas_target;
        EXPECT_EQ(Orvex::ConvertScanSettingsV6(oas, oas_target), 0);
        // The expected record never sees the source, just the level applied to current defaults.
        S::OasScanSettings oas_want;
        S::ApplyScanSettingsSecurityLevel(oas_want, level);
        EXPECT_EQ(ServiceBytes(oas_target), ServiceBytes(oas_want));

        V6::OdsScanSettings ods;
        S::ApplyScanSettingsSecurityLevel(ods, level);
        ods.ScanType.policyValue = ods.ScanType.value;
        ods.ScanType.locked = true;
        // Own value false and unlocked, so false is in force. The target must still have the
        // default, as this field is not part of the preset.
        ods.ScanSubfolders = Unlocked(false, true);
        ASSERT_EQ(S::ScanSettingsSecurityLevel(ods), level);
        S::OdsScanSettings ods_target;
        // On-demand targets keep lockable fields, so they have a conversion of their own beside
        // the one for on-access settings.
        EXPECT_EQ(Orvex::ConvertLockableScanSettingsV6(ods, ods_target), 0);
        S::OdsScanSettings ods_want;
        S::ApplyScanSettingsSecurityLevel(ods_want, level);
        EXPECT_EQ(ServiceBytes(ods_target), ServiceBytes(ods_want));
        // The source field was locked, but a recognised preset is rebuilt from its level and does
        // not bring the lock along.
        EXPECT_FALSE(ods_target.ScanType.locked);
    }
}

// Catches lock flags dropped from the copied fields, and locks kept on the actions, which the
// current version takes unlocked with their values in force.
TEST(ScanSettingsConversionV6, CustomOnDemandCopiesWholeButActions) {
    V6::OdsScanSettings source;
    // Both halves differ and the field is locked, so the target can match only if value, policy
    // value and flag are all copied.
    source.ScanObjects = Locked(true, false);
    source.ScanType = Locked<LONG>(1, 3);
    source.ScanExtensionMasks = Locked<Masks>({L"a"}, {L"b"});
    source.SizeLimit = Unlocked<ULONG>(5, 6);
    source.ScanPackedMode = Locked<LONG>(1, 2);
    source.InfectedFirstAction = Locked(V6::ScanAction(1), V6::ScanAction(2));
    // Unlocked, so the own action 5 must arrive and not the 4 of the policy. Together with the
    // locked one above, both ways of choosing are covered.
    source.SuspiciousFirstAction = Unlocked(V6::ScanAction(5), V6::ScanAction(4));
    source.AdvancedActions = Locked(OneVerdict<V6::OdsScanSettings::ActionsOnVerdict>(1, 0, 1, 1),
                                    OneVerdict<V6::OdsScanSettings::ActionsOnVerdict>(3, 1, 2, 5));
    // Lock flags are copied only on the custom path, so the source must not match a preset.
    ASSERT_EQ(S::ScanSettingsSecurityLevel(source), S::kSecurityLevelCustom);

    S::OdsScanSettings target;
    EXPECT_EQ(Orvex::ConvertLockableScanSettingsV6(source, target), 0);

    ExpectWhole(target.ScanObjects, Locked(true, false), "ScanObjects");
    ExpectWhole(target.ScanType, Locked<LONG>(1, 3), "ScanType");
    ExpectWhole(target.ScanExtensionMasks, Locked<Masks>({L"a"}, {L"b"}), "ScanExtensionMasks");
    ExpectWhole(target.SizeLimit, Unlocked<ULONG>(5, 6), "SizeLimit");
    ExpectWhole(target.ScanPackedMode, Locked<LONG>(1, 2), "ScanPackedMode");
    const S::OdsScanSettings defaults;
    // Starts from the default field and changes just the action number, which says that the policy
    // half and the lock stay at their defaults. The locked source (1, 2) gives 2.
    S::Lockable<S::ScanAction> infected = defaults.InfectedFirstAction;
    infected.value.ActionType = 2;
    ExpectWhole(target.InfectedFirstAction, infected, "InfectedFirstAction");
    S::Lockable<S::ScanAction> suspicious = defaults.SuspiciousFirstAction;
    suspicious.value.ActionType = 5;
    ExpectWhole(target.SuspiciousFirstAction, suspicious, "SuspiciousFirstAction");
    // The locked list (3, 1, 2, 5) becomes the plain value of an unlocked field. Its own list and
    // its lock are dropped, as for the single actions.
    ExpectWhole(target.AdvancedActions,
                S::Lockable<S::SharedList<S::OdsScanSettings::ActionsOnVerdict>>(
                    OneVerdict<S::OdsScanSettings::ActionsOnVerdict>(3, 1, 2, 5)),
                "AdvancedActions");
    // The source is not given this setting or the next one, so the target must keep the current
    // defaults.
    ExpectWhole(target.UseMicrosoftSignChecking, defaults.UseMicrosoftSignChecking,
                "UseMicrosoftSignChecking");
    ExpectWhole(target.ScanHSMOptions, defaults.ScanHSMOptions, "ScanHSMOptions");
}

// Catches the first list taken from a locked scope, a lock flag dropped, areas whose scan settings
// are not converted, and the fields the previous version lacks not at their defaults.
TEST(ScanTaskConversionV6, OnAccessTaskRebuildsTheListsInForce) {
    V6::OasSettings source;
    source.ScanByAccessType = Locked<LONG>(3, 1);
    // The two areas differ in type and name, so the checks below can tell which list was used.
    V6::OasSettings::ScanArea own(1, L"own area");
    V6::OasSettings::ScanArea policy(5, L"C:\\Data", L"data drive");
    // Gives the policy area custom settings, so that the conversion has to go down into the area
    // and not just copy its type and names.
    policy.ScanSettings = CustomOasSource();
    source.ScanScope.value.push_back(boost::make_shared<V6::OasSettings::ScanArea>(own));
    source.ScanScope.policyValue.push_back(boost::make_shared<V6::OasSettings::ScanArea>(policy));
    // Puts the policy list in force; the own area must not reach the target.
    source.ScanScope.locked = true;
    // This scope stays unlocked with an empty policy list, the opposite of the scope above, so its
    // own list must be taken.
    source.ExcludedFromScanScope.value.push_back(
        boost::make_shared<V6::OasSettings::ExcludedFromScanArea>(9, L"memory"));
    source.UseTrustedZoneSettings = Unlocked(false, true);

    S::OasSettings target;
    EXPECT_EQ(Orvex::ConvertSettingsV6(source, target), 0);

    // Simple fields are copied whole, with both halves and the lock, unlike the lists below.
    ExpectWhole(target.ScanByAccessType, Locked<LONG>(3, 1), "ScanByAccessType");
    ASSERT_EQ(target.ScanScope.value.size(), 1u);
    // The list in force moves into the value half while the lock is kept, and the policy half is
    // left empty. An area count of 1 also rules out that the two lists were joined.
    EXPECT_TRUE(target.ScanScope.locked);
    EXPECT_TRUE(target.ScanScope.policyValue.empty());
    const S::OasSettings::ScanArea& area = *target.ScanScope.value[0];
    EXPECT_EQ(area.AreaType, 5);
    EXPECT_EQ(area.AreaName, L"C:\\Data");
    EXPECT_EQ(area.AreaDesc, L"data drive");
    // Built with the function that the tests above check by itself. What is tested here is that
    // the area's settings go through it.
    S::OasScanSettings want_scan;
    Orvex::ConvertScanSettingsV6(CustomOasSource(), want_scan);
    EXPECT_EQ(ServiceBytes(area.ScanSettings), ServiceBytes(want_scan));

    ASSERT_EQ(target.ExcludedFromScanScope.value.size(), 1u);
    EXPECT_EQ(target.ExcludedFromScanScope.value[0]->AreaType, 9);
    EXPECT_EQ(target.ExcludedFromScanScope.value[0]->AreaName, L"memory");
    EXPECT_FALSE(target.ExcludedFromScanScope.locked);
    ExpectWhole(target.UseTrustedZoneSettings, Unlocked(false, true), "UseTrustedZoneSettings");

    // The source has no such settings, so the target is compared with a fresh record and not with
    // fixed values.
    const S::OasSettings defaults;
    ExpectWhole(target.UseHeuristicAnalyzer, defaults.UseHeuristicAnalyzer, "UseHeuristicAnalyzer");
    ExpectWhole(target.HeuristicAnalyzerLevel, defaults.HeuristicAnalyzerLevel,
                "HeuristicAnalyzerLevel");
    ExpectWhole(target.UseNubis, defaults.UseNubis, "UseNubis");
}

// Catches the full-scan flag carried under its old name, and a custom area whose scan settings
// lose their locks.
TEST(ScanTaskConversionV6, OnDemandFullScanBecomesCriticalAreasScan) {
    V6::OdsSettings source;
    source.FullScanTaskFlag = Locked(false, true);
    V6::OdsSettings::ScanArea area(1, L"My Computer");
    // Makes the area's settings custom, which the assertion below confirms. With a preset the lock
    // would be dropped and the check on it would mean nothing.
    area.ScanSettings.ScanType = Locked<LONG>(1, 3);
    area.ScanSettings.InfectedSecondAction = Locked(V6::ScanAction(2), V6::ScanAction(4));
    ASSERT_EQ(S::ScanSettingsSecurityLevel(area.ScanSettings), S::kSecurityLevelCustom);
    source.ScanScope.value.push_back(boost::make_shared<V6::OdsSettings::ScanArea>(area));
    // Here the locked list replaces a non-empty own list, while the scan scope above stays
    // unlocked. The two lists of one record are thus decided separately.
    source.ExcludedFromScanScope = Locked<S::SharedList<V6::OdsSettings::ExcludedFromScanArea>>(
        {boost::make_shared<V6::OdsSettings::ExcludedFromScanArea>(1, L"own")},
        {boost::make_shared<V6::OdsSettings::ExcludedFromScanArea>(2, L"policy")});
    source.UseLowPriorityProcess = Locked(false, true);
    source.UseTrustedZoneSettings = Unlocked(true, false);

    S::OdsSettings target;
    EXPECT_EQ(Orvex::ConvertSettingsV6(source, target), 0);

    const S::OdsSettings defaults;
    // The old full-scan flag arrives whole under this name, with its own false, its policy true
    // and its lock.
    ExpectWhole(target.ScanCriticalAreasTaskFlag, Locked(false, true), "ScanCriticalAreasTaskFlag");
    // Both versions have a field of this name, but they must not be connected: the current one
    // stays at its default.
    ExpectWhole(target.FullScanTaskFlag, defaults.FullScanTaskFlag, "FullScanTaskFlag");
    ExpectWhole(target.UseLowPriorityProcess, Locked(false, true), "UseLowPriorityProcess");
    ExpectWhole(target.UseTrustedZoneSettings, Unlocked(true, false), "UseTrustedZoneSettings");
    ExpectWhole(target.UseHeuristicAnalyzer, defaults.UseHeuristicAnalyzer, "UseHeuristicAnalyzer");
    ExpectWhole(target.UseNubis, defaults.UseNubis, "UseNubis");

    ASSERT_EQ(target.ScanScope.value.size(), 1u);
    EXPECT_FALSE(target.ScanScope.locked);
    const S::OdsScanSettings& scan = target.ScanScope.value[0]->ScanSettings;
    // On-demand area settings keep both halves and the lock. Actions are the exception: the locked
    // (2, 4) below arrives as an unlocked 4.
    ExpectWhole(scan.ScanType, Locked<LONG>(1, 3), "area ScanType");
    EXPECT_EQ(scan.InfectedSecondAction.value.ActionType, 4);
    EXPECT_FALSE(scan.InfectedSecondAction.locked);

    ASSERT_EQ(target.ExcludedFromScanScope.value.size(), 1u);
    // The policy list is in force and lands in the value half, with the lock kept and the policy
    // half empty, as for the on-access scope.
    EXPECT_EQ(target.ExcludedFromScanScope.value[0]->AreaName, L"policy");
    EXPECT_TRUE(target.ExcludedFromScanScope.locked);
    EXPECT_TRUE(target.ExcludedFromScanScope.policyValue.empty());
}

// Catches plain fields left unset in their lockable targets, and scan settings not converted.
TEST(ScanTaskConversionV6, QuarantineScanWrapsPlainFields) {
    V6::ScanQuarantineSettings source;
    source.ScanAllObjects = true;
    // The last number needs 47 bits, so identifiers cut to 32 bits would be noticed.
    source.ScanObjects = {7, 42, 0x7FFFFFFFFFFFLL};
    source.UseLowPriorityProcess = true;
    source.ScanSettings.ScanType = Unlocked<LONG>(3, 1);
    source.ScanSettings.ScanOle = Locked(true, false);
    ASSERT_EQ(S::ScanSettingsSecurityLevel(source.ScanSettings), S::kSecurityLevelCustom);

    S::ScanQuarantineSettings target;
    EXPECT_EQ(Orvex::ConvertSettingsV6(source, target), 0);

    // A plain source field has no policy half, so it becomes the value of an unlocked field.
    ExpectWhole(target.ScanAllObjects, S::Lockable<bool>(true), "ScanAllObjects");
    EXPECT_EQ(target.ScanObjects.value, source.ScanObjects);
    EXPECT_FALSE(target.ScanObjects.locked);
    ExpectWhole(target.UseLowPriorityProcess, S::Lockable<bool>(true), "UseLowPriorityProcess");
    // Here the settings as a whole are one lockable field. The converted record goes into its
    // value half, and the policy half remains a default record.
    S::OdsScanSettings want_scan;
    Orvex::ConvertLockableScanSettingsV6(source.ScanSettings, want_scan);
    EXPECT_EQ(ServiceBytes(target.ScanSettings.value), ServiceBytes(want_scan));
    EXPECT_EQ(ServiceBytes(target.ScanSettings.policyValue), ServiceBytes(S::OdsScanSettings{}));
    EXPECT_FALSE(target.ScanSettings.locked);
    const S::ScanQuarantineSettings defaults;
    ExpectWhole(target.UseTrustedZoneSettings, defaults.UseTrustedZoneSettings,
                "UseTrustedZoneSettings");
    ExpectWhole(target.HeuristicAnalyzerLevel, defaults.HeuristicAnalyzerLevel,
                "HeuristicAnalyzerLevel");
}

// Feeds the three update conversions. Most fields differ between own and policy value and locked
// and unlocked ones are mixed, so a conversion that used one half throughout would fail.
V6::UpdateCommonSettings CommonSource() {
    V6::UpdateCommonSettings c;
    c.SourceType = Unlocked<LONG>(1, 2);
    // The policy list is locked and empty, so no source at all is in force. The own entry must not
    // come back as a fallback.
    c.CustomSources = Locked<S::SharedList<V6::UpdateCommonSettings::UpdateCustomSource>>(
        {boost::make_shared<V6::UpdateCommonSettings::UpdateCustomSource>(L"http://own", true)},
        {});
    c.UseVLServersWhenUnavailable = Locked(true, false);
    c.UseProxyForVLServers = Unlocked(false, true);
    c.UseProxyForCustomSources = Locked(false, true);
    c.PreferredCountry = Locked<std::wstring>(L"ru", L"de");
    c.ProxyUsage = Unlocked<LONG>(2, 1);
    c.ProxyServer = Locked<std::wstring>(L"own.proxy", L"policy.proxy");
    c.ProxyPort = Locked<ULONG>(3128, 8081);
    c.ProxyBypassLocalAddresses = Unlocked(false, true);
    c.ProxyAuthType = Locked<LONG>(0, 2);
    c.ProxyAuthUser = Unlocked<std::wstring>(L"user", L"admin");
    c.ProxyAuthPassword = Locked<std::vector<unsigned char>>({1, 2}, {0xC0, 0xDE});
    c.UseFtpPassiveMode = Unlocked(false, true);
    c.FtpConnectionTimeout = Locked<ULONG>(10, 45);
    return c;
}

// CommonSource() after conversion. The flat list of old fields is split into source options and
// connection options, and just the value in force is written, without locks. For example ProxyPort
// locked as (3128, 8081) gives 8081, and ProxyUsage unlocked as (2, 1) gives 2. CustomSources is
// not set, because the list in force is empty.
S::UpdateCommonSettings CommonWant() {
    S::UpdateCommonSettings c;
    c.SourceOptions.value.SourceType = 1;
    c.SourceOptions.value.UseVLServersWhenUnavailable = false;
    // A reference, so the assignments below reach c; a copy would leave the connection options at
    // their defaults.
    S::ProxySettings& p = c.ConnectionOptions.value;
    p.UseProxyForVLServers = false;
    p.UseProxyForCustomSources = true;
    p.PreferredCountry = L"de";
    p.ProxyUsage = 2;
    p.ProxyServer = L"policy.proxy";
    p.ProxyPort = 8081;
    p.ProxyBypassLocalAddresses = false;
    p.ProxyAuthType = 2;
    p.ProxyAuthUser = L"user";
    p.ProxyAuthPassword = {0xC0, 0xDE};
    p.UseFtpPassiveMode = false;
    p.FtpConnectionTimeout = 45;
    return c;
}

// Catches a locked proxy server read from its own value, an empty source list in force that
// falls back to the other list, and an update copy folder carried over from the old product.
TEST(UpdateTaskConversionV6, CommonPartTakesValuesInForce) {
    V6::UpdateBasesSettings bases;
    bases.CommonSettings = CommonSource();
    S::UpdateBasesSettings bases_target;
    EXPECT_EQ(Orvex::ConvertSettingsV6(bases, bases_target), 0);
    S::UpdateBasesSettings bases_want;
    bases_want.CommonSettings = CommonWant();
    EXPECT_EQ(ServiceBytes(bases_target), ServiceBytes(bases_want));
    // Says by name what the byte comparison covers already, so that a fallback to the own list is
    // easy to recognise.
    EXPECT_TRUE(bases_target.CommonSettings.SourceOptions.value.CustomSources.empty());

    V6::UpdateComponentsSettings components;
    components.CommonSettings = CommonSource();
    // Replaces the locked empty list with an unlocked one of two entries. This covers a list that
    // does arrive, with its order and the flag of each entry.
    components.CommonSettings.CustomSources =
        Unlocked<S::SharedList<V6::UpdateCommonSettings::UpdateCustomSource>>(
            {boost::make_shared<V6::UpdateCommonSettings::UpdateCustomSource>(L"ftp://one", false),
             boost::make_shared<V6::UpdateCommonSettings::UpdateCustomSource>(L"http://two", true)},
            {});
    // Unlike the common part, these four fields keep both halves and their locks, so the expected
    // record below repeats them unchanged.
    components.Action = Locked<LONG>(1, 2);
    components.AppRestartAllowed = Unlocked(true, false);
    components.ServerRebootAllowed = Locked(false, true);
    components.DownloadPlannedUpdatesInfo = Locked(true, false);
    S::UpdateComponentsSettings components_target;
    EXPECT_EQ(Orvex::ConvertSettingsV6(components, components_target), 0);
    S::UpdateComponentsSettings components_want;
    components_want.CommonSettings = CommonWant();
    // Added to CommonWant(), whose list is empty, because this source has its own list in force.
    components_want.CommonSettings.SourceOptions.value.CustomSources = {
        boost::make_shared<S::UpdateSourceOptions::CustomSource>(L"ftp://one", false),
        boost::make_shared<S::UpdateSourceOptions::CustomSource>(L"http://two", true)};
    components_want.Action = Locked<LONG>(1, 2);
    components_want.AppRestartAllowed = Unlocked(true, false);
    components_want.ServerRebootAllowed = Locked(false, true);
    components_want.DownloadPlannedUpdatesInfo = Locked(true, false);
    EXPECT_EQ(ServiceBytes(components_target), ServiceBytes(components_want));

    V6::RetranslateUpdatesSettings copy;
    copy.CommonSettings = CommonSource();
    // Neither folder may reach the target, not even the locked policy one.
    copy.RetranslationFolder = Locked<std::wstring>(L"D:\\old", L"E:\\policy");
    copy.RetranslationMode = Locked<LONG>(1, 2);
    S::RetranslateUpdatesSettings copy_target;
    EXPECT_EQ(Orvex::ConvertSettingsV6(copy, copy_target), 0);
    // Built from the product data folder of the running system, so the expected path is not tied
    // to one machine.
    const std::wstring folder =
        Orvex::Migration::GetProductDataFolder() + L"Update\\Distribution\\";
    ExpectWhole(copy_target.RetranslationFolder, S::Lockable<std::wstring>(folder),
                "RetranslationFolder");
    // The mode is copied whole even though the folder beside it is replaced.
    ExpectWhole(copy_target.RetranslationMode, Locked<LONG>(1, 2), "RetranslationMode");
    EXPECT_EQ(ServiceBytes(copy_target.CommonSettings), ServiceBytes(CommonWant()));
}

}  // namespace
