// The on-access, on-demand, scan-quarantine, NetApp and ICAP task settings: defaults with their
// stored keys, equality over every field by effective value and areas in order, deep copies,
// round trips in both forms and containers, the minor versions, and refused records.
#include "scan_field_flips.h"
#include "settings_test_support.h"
#include "stored_keys.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "settings/task_settings_ser.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;
using namespace settings_testing;

using Key = StoredKey<OasScanSettings, OdsScanSettings, NetAppScanSettings, NetAppConnectAsInfo>;

// Serializes a record in the default form of WriteRecord, the service form, into a fresh tree and
// returns its bytes. The tests compare these bytes where operator== would be blind, because
// equality sees effective values while the bytes also hold values not in force and lock flags.
// EXPECT_TRUE is used since a fatal ASSERT cannot stand in a function that returns a value.
template <class Record>
std::vector<char> ServiceBytes(const Record& record) {
    const auto tree = StlDTree::CreateContainer();
    WriteRecord(record, *tree);
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    return bytes;
}

// Builds a new heap object on each call, so no two lists of a sample share an area. ScanSettings
// is left at its default, and a caller that needs other scan settings changes them afterwards, as
// FillAreas does.
template <class Area>
boost::shared_ptr<Area> MakeArea(LONG type, std::wstring name, std::wstring desc) {
    auto area = boost::make_shared<Area>();
    area->AreaType = type;
    area->AreaName = std::move(name);
    area->AreaDesc = std::move(desc);
    return area;
}

// Exclusions carry a type and a name but no description or scan settings, which is why they need a
// maker of their own.
template <class Excluded>
boost::shared_ptr<Excluded> MakeExcluded(LONG type, std::wstring name) {
    auto area = boost::make_shared<Excluded>();
    area->AreaType = type;
    area->AreaName = std::move(name);
    return area;
}

// Three areas (the last with changed scan settings) and two exclusions, in the own lists.
template <class Settings>
void FillAreas(Settings& s) {
    using Area = typename Settings::ScanArea;
    // The names cover an empty string, Cyrillic letters and a UNC path, so a container that
    // narrows or cuts wide strings shows up in the round trips. Later tests rely on this order and
    // these indexes: area 1 is the data folder, and area 2 is the one with the mask.
    s.ScanScope.value = {MakeArea<Area>(kAreaMyComputer, L"", L""),
                         MakeArea<Area>(0, L"C:\\\u0414\u0430\u043d\u043d\u044b\u0435", L"data"),
                         MakeArea<Area>(kAreaSharedFolders, L"\\\\srv\\share", L"")};
    // Must follow the assignment above, since it reaches into area 2. Own gives the task's own
    // mask list for each of the area types: ExcludeMasks is a plain list in the on-access and
    // NetApp settings but has a separate own value in the on-demand ones.
    Own(s.ScanScope.value[2]->ScanSettings.ExcludeMasks).push_back(L"*.iso");
    // The ICAP settings have no exclusion list, so the branch is dropped at compile time for them
    // and one helper serves all the area-based tasks.
    if constexpr (requires { s.ExcludedFromScanScope; }) {
        using Excluded = typename Settings::ExcludedFromScanArea;
        // One exclusion is given by path with type 0 and one by type with an empty name, so both
        // ways of describing an exclusion are stored and compared.
        s.ExcludedFromScanScope.value = {MakeExcluded<Excluded>(0, L"C:\\Temp"),
                                         MakeExcluded<Excluded>(kAreaRemovableDrives, L"")};
    }
}

// Every field away from its default, some locked to a policy value of their own.
OasSettings SampleOas() {
    OasSettings s;
    FillAreas(s);
    // The policy list is filled while ScanScope stays unlocked, so the three own areas remain in
    // force. This leaves a dormant policy value that the service form must carry and that equality
    // must ignore.
    s.ScanScope.policyValue = {MakeArea<OasSettings::ScanArea>(kAreaHardDrives, L"", L"")};
    // The first argument is the own value and the second the policy value. With the lock set on
    // the next line the effective value is kScanByAccessSmart, so a test that wants to change the
    // effective value must change policyValue.
    s.ScanByAccessType = Lockable<LONG>(kScanByAccessOnExecute, kScanByAccessSmart);
    s.ScanByAccessType.locked = true;
    s.UseTrustedZoneSettings.value = false;
    s.UseHeuristicAnalyzer.value = false;
    s.HeuristicAnalyzerLevel.value = kHeuristicDeep;
    // Own and policy value are both true, so removing the lock alone does not change the effective
    // value. The equality test has to clear the lock and the own value together.
    s.UseNubis = Lockable<bool>(true, true);
    s.UseNubis.locked = true;
    return s;
}

// On-demand sample with the reverse arrangement of the on-access one: here the exclusions are
// locked to a policy list and the scan scope is not.
OdsSettings SampleOds() {
    OdsSettings s;
    FillAreas(s);
    s.ExcludedFromScanScope.policyValue = {
        MakeExcluded<OdsSettings::ExcludedFromScanArea>(0, L"D:\\")};
    s.ExcludedFromScanScope.locked = true;
    s.UseLowPriorityProcess.value = true;
    s.FullScanTaskFlag.value = true;
    s.UseTrustedZoneSettings.value = false;
    s.UseHeuristicAnalyzer.value = false;
    // The policy value differs from the own one but is not locked, so setting the lock is by
    // itself a change of effective value, from light to deep. EqualityComparesEveryField uses
    // exactly that.
    s.HeuristicAnalyzerLevel = Lockable<LONG>(kHeuristicLight, kHeuristicDeep);
    s.ScanCriticalAreasTaskFlag.value = true;
    s.UseNubis.value = true;
    return s;
}

// Several defaults differ from the other tasks: UseTrustedZoneSettings starts false and the
// heuristic level starts at deep. The sample therefore uses true and medium to stay away from
// them.
ScanQuarantineSettings SampleQuarantine() {
    ScanQuarantineSettings s;
    s.ScanAllObjects.value = true;
    // A negative number and the largest signed 64-bit value show whether an identifier is narrowed
    // to 32 bits or loses its sign on the way through a container.
    s.ScanObjects.value = {1, -1, 0x7FFFFFFFFFFFFFFFLL};
    s.ScanObjects.policyValue = {42};
    s.ScanSettings.value = AllFlipped(OdsFieldFlips());
    // Locks are nested here. The outer lock puts the policy scan settings in force, and inside
    // them ScanType is locked as well, so the effective type is the inner policyValue and not
    // kScanTypeByMasks.
    s.ScanSettings.policyValue.ScanType.value = kScanTypeByMasks;
    s.ScanSettings.policyValue.ScanType.locked = true;
    s.ScanSettings.locked = true;
    s.UseLowPriorityProcess.value = true;
    s.UseTrustedZoneSettings.value = true;
    s.UseHeuristicAnalyzer.value = false;
    s.HeuristicAnalyzerLevel.value = kHeuristicMedium;
    s.UseNubis.value = true;
    return s;
}

NetAppMonitorSettings SampleNetApp() {
    NetAppMonitorSettings s;
    FillAreas(s);
    s.UseTrustedZoneSettings.value = false;
    s.UseHeuristicAnalyzer.value = false;
    s.HeuristicAnalyzerLevel.value = kHeuristicDeep;
    s.CheckFilerStatusPeriod.value = 60;
    // The largest 32-bit unsigned value would turn negative if it were stored or read as a signed
    // number.
    s.AttemptFilerReconnectThreshold.value = 0xFFFFFFFFu;
    s.ClearFilerCacheWhenAvBasesUpdated.value = false;
    s.NetAppConnectAsInfo.value.EnableNetAppImpersonation = true;
    s.NetAppConnectAsInfo.value.NetAppImpersonationLogin = L"DOMAIN\\filer";
    // The password is raw bytes, not text. The leading zero would end a C string at once, and 0xFF
    // and 0x80 would change if bytes were widened with a sign.
    s.NetAppConnectAsInfo.value.NetAppImpersonationPassword = {0x00, 0xFF, 0x10, 0x80};
    // The connect-as field is not locked, so this login is not in force. It is there to prove that
    // copies and the service form keep it.
    s.NetAppConnectAsInfo.policyValue.NetAppImpersonationLogin = L"policy";
    s.UseNubis.value = true;
    return s;
}

ICAPScannerSettings SampleIcap() {
    ICAPScannerSettings s;
    FillAreas(s);
    s.UseTrustedZoneSettings.value = false;
    s.UseHeuristicAnalyzer.value = false;
    s.HeuristicAnalyzerLevel.value = kHeuristicLight;
    s.UseNubis.value = true;
    // The own port is 11344 while the locked policy port is 1344, so the effective port equals the
    // default of 1344 even though the own value does not.
    s.ServerPort = Lockable<ULONG>(11344, 1344);
    s.ServerPort.locked = true;
    s.RespModeUri.value = L"respmod";
    s.ReqModeUri.value = L"reqmod";
    return s;
}

// Expected values for the scan settings nested under key 4 of an area. They are named constants
// because the type differs by task while the other area keys are shared.
const Nested<OasScanSettings> kOasScan{};
const Nested<NetAppScanSettings> kNetAppScan{};

// Catches a default, key id, key name, stored type or version that differs from the stored form
// the service reads.
TEST(TaskSettings, DefaultsAsStored) {
    // The task records pass true because their fields are lockable, and the embedded records
    // further down pass false because theirs are plain. The last two arguments are the major and
    // minor version, so a new field that raises the minor must change this call too.
    ExpectStoredKeys(OasSettings(),
                     std::vector<Key>{{1, L"ScanByAccessType", LONG{3}},
                                      {2, L"ScanScope", EmptyList{}},
                                      {3, L"ExcludedFromScanScope", EmptyList{}},
                                      {4, L"UseTrustedZoneSettings", true},
                                      {5, L"UseHeuristicAnalyzer", true},
                                      {6, L"HeuristicAnalyzerLevel", LONG{2}},
                                      {7, L"UseNubis", false}},
                     true, 1, 3);
    // Key ids belong to one record and are not shared between tasks: UseTrustedZoneSettings is key
    // 4 in the on-access settings and key 5 here. Copying a tag from one task to another would
    // break stored data.
    ExpectStoredKeys(OdsSettings(),
                     std::vector<Key>{{1, L"ScanScope", EmptyList{}},
                                      {2, L"ExcludedFromScanScope", EmptyList{}},
                                      {3, L"UseLowPriorityProcess", false},
                                      {4, L"FullScanTaskFlag", false},
                                      {5, L"UseTrustedZoneSettings", true},
                                      {6, L"UseHeuristicAnalyzer", true},
                                      {7, L"HeuristicAnalyzerLevel", LONG{2}},
                                      {8, L"ScanCriticalAreasTaskFlag", false},
                                      {9, L"UseNubis", false}},
                     true, 1, 3);
    // Here UseTrustedZoneSettings starts false and the heuristic level is 3, against true and 2 in
    // the other tasks. ScanObjects is a list of numbers rather than of areas.
    ExpectStoredKeys(ScanQuarantineSettings(),
                     std::vector<Key>{{1, L"ScanAllObjects", false},
                                      {2, L"ScanObjects", EmptyList{}},
                                      {3, L"ScanSettings", Nested<OdsScanSettings>{}},
                                      {4, L"UseLowPriorityProcess", false},
                                      {5, L"UseTrustedZoneSettings", false},
                                      {6, L"UseHeuristicAnalyzer", true},
                                      {7, L"HeuristicAnalyzerLevel", LONG{3}},
                                      {8, L"UseNubis", false}},
                     true, 1, 3);
    // The ids start at 2, with no key 1 in this record. The minor is 5, the highest of the five
    // tasks, because connect-as and UseNubis came in at minors of their own.
    ExpectStoredKeys(NetAppMonitorSettings(),
                     std::vector<Key>{{2, L"ScanScope", EmptyList{}},
                                      {3, L"ExcludedFromScanScope", EmptyList{}},
                                      {4, L"UseTrustedZoneSettings", true},
                                      {5, L"UseHeuristicAnalyzer", true},
                                      {6, L"HeuristicAnalyzerLevel", LONG{2}},
                                      {7, L"CheckFilerStatusPeriod", ULONG{5}},
                                      {8, L"AttemptFilerReconnectThreshold", ULONG{3}},
                                      {9, L"ClearFilerCacheWhenAvBasesUpdated", true},
                                      {10, L"NetAppConnectAsInfo", Nested<NetAppConnectAsInfo>{}},
                                      {11, L"UseNubis", false}},
                     true, 1, 5);
    // Keys 1 and 3 are absent, and the gap at 3 is where the other records with this numbering
    // keep their exclusions. The two URIs have different defaults: RespModeUri is avscan and
    // ReqModeUri is empty.
    ExpectStoredKeys(ICAPScannerSettings(),
                     std::vector<Key>{{2, L"ScanScope", EmptyList{}},
                                      {4, L"UseTrustedZoneSettings", true},
                                      {5, L"UseHeuristicAnalyzer", true},
                                      {6, L"HeuristicAnalyzerLevel", LONG{2}},
                                      {7, L"UseNubis", false},
                                      {8, L"ServerPort", ULONG{1344}},
                                      {9, L"RespModeUri", std::wstring(L"avscan")},
                                      {10, L"ReqModeUri", std::wstring()}},
                     true, 1, 0);

    // The embedded records.
    const std::vector<Key> area_keys = {{1, L"AreaType", LONG{0}},
                                        {2, L"AreaName", std::wstring()},
                                        {3, L"AreaDesc", std::wstring()},
                                        {4, L"ScanSettings", kOasScan}};
    ExpectStoredKeys(OasSettings::ScanArea(), area_keys, false, 1, 0);
    // The first three keys are the same for every area type and are reused from area_keys, so only
    // the nested scan settings under key 4 change with the task.
    ExpectStoredKeys(OdsSettings::ScanArea(),
                     std::vector<Key>{area_keys[0],
                                      area_keys[1],
                                      area_keys[2],
                                      {4, L"ScanSettings", Nested<OdsScanSettings>{}}},
                     false, 1, 0);
    ExpectStoredKeys(
        NetAppMonitorSettings::ScanArea(),
        std::vector<Key>{
            area_keys[0], area_keys[1], area_keys[2], {4, L"ScanSettings", kNetAppScan}},
        false, 1, 0);
    // An exclusion is stored as the first two keys of an area, type and name, with the same ids.
    const std::vector<Key> excluded_keys = {area_keys[0], area_keys[1]};
    ExpectStoredKeys(OasSettings::ExcludedFromScanArea(), excluded_keys, false, 1, 0);
    ExpectStoredKeys(NetAppMonitorSettings::ExcludedFromScanArea(), excluded_keys, false, 1, 0);
    ExpectStoredKeys(
        NetAppConnectAsInfo(),
        std::vector<Key>{{1, L"EnableNetAppImpersonation", false},
                         {2, L"NetAppImpersonationLogin", std::wstring()},
                         {3, L"NetAppImpersonationPassword", std::vector<unsigned char>()}},
        false, 1, 0);
}

// One change of each field's effective value.
template <class Settings>
using Change = std::pair<const char*, std::function<void(Settings&)>>;

// Applies each change to a fresh copy of base, so one change cannot hide another, and checks ==
// and != separately because they are separate operators. It depends on deep copies: if a copy
// shared its areas with base, an area change would alter both sides and they would still compare
// equal.
template <class Settings>
void ExpectEveryFieldCompared(const Settings& base, const std::vector<Change<Settings>>& changes) {
    for (const auto& [label, change] : changes) {
        Settings changed = base;
        change(changed);
        EXPECT_FALSE(changed == base) << label;
        EXPECT_TRUE(changed != base) << label;
    }
}

// Catches an equality that skips a field or compares areas by pointer or without their scan
// settings.
TEST(TaskSettings, EqualityComparesEveryField) {
    // Each change must move the effective value of the sample. ScanByAccessType is locked, so its
    // policyValue is changed, while ScanScope is unlocked, so its own areas are. Locking ScanScope
    // swaps three areas for the single policy area. The exclusion name differs in letter case
    // alone, so names must compare exactly.
    ExpectEveryFieldCompared<OasSettings>(
        SampleOas(),
        {{"ScanByAccessType", [](auto& s) { s.ScanByAccessType.policyValue = 2; }},
         {"area type", [](auto& s) { s.ScanScope.value[0]->AreaType = 2; }},
         {"area name", [](auto& s) { s.ScanScope.value[1]->AreaName = L"C:\\"; }},
         {"area description", [](auto& s) { s.ScanScope.value[1]->AreaDesc = L"DATA"; }},
         {"area scan settings",
          [](auto& s) { s.ScanScope.value[0]->ScanSettings.ScanOle = false; }},
         {"ScanScope locked", [](auto& s) { s.ScanScope.locked = true; }},
         {"exclusion name",
          [](auto& s) { s.ExcludedFromScanScope.value[0]->AreaName = L"c:\\temp"; }},
         {"exclusion type", [](auto& s) { s.ExcludedFromScanScope.value[1]->AreaType = 0; }},
         {"UseTrustedZoneSettings", [](auto& s) { s.UseTrustedZoneSettings.value = true; }},
         {"UseHeuristicAnalyzer", [](auto& s) { s.UseHeuristicAnalyzer.value = true; }},
         {"HeuristicAnalyzerLevel", [](auto& s) { s.HeuristicAnalyzerLevel.value = 1; }},
         {"UseNubis", [](auto& s) {
              // Both steps are needed. Unlocking exposes the own value, which is also true, so the
              // effective value turns false only after the second line.
              s.UseNubis.locked = false;
              s.UseNubis.value = false;
          }}});
    // The exclusions are locked in this sample, so the policy list is cleared rather than the own
    // one. Locking HeuristicAnalyzerLevel moves it from light to the waiting policy value, deep.
    ExpectEveryFieldCompared<OdsSettings>(
        SampleOds(),
        {{"area scan settings",
          [](auto& s) { s.ScanScope.value[2]->ScanSettings.ExcludeMasks.value.clear(); }},
         {"ExcludedFromScanScope policy",
          [](auto& s) { s.ExcludedFromScanScope.policyValue.clear(); }},
         {"UseLowPriorityProcess", [](auto& s) { s.UseLowPriorityProcess.value = false; }},
         {"FullScanTaskFlag", [](auto& s) { s.FullScanTaskFlag.value = false; }},
         {"UseTrustedZoneSettings", [](auto& s) { s.UseTrustedZoneSettings.value = true; }},
         {"UseHeuristicAnalyzer", [](auto& s) { s.UseHeuristicAnalyzer.value = true; }},
         {"HeuristicAnalyzerLevel", [](auto& s) { s.HeuristicAnalyzerLevel.locked = true; }},
         {"ScanCriticalAreasTaskFlag", [](auto& s) { s.ScanCriticalAreasTaskFlag.value = false; }},
         {"UseNubis", [](auto& s) { s.UseNubis.value = false; }}});
    // The two ScanSettings changes test the two lock levels. Dropping the outer lock brings the
    // flipped own settings into force, and dropping the inner lock brings back kScanTypeByMasks
    // within the policy settings.
    ExpectEveryFieldCompared<ScanQuarantineSettings>(
        SampleQuarantine(),
        {{"ScanAllObjects", [](auto& s) { s.ScanAllObjects.value = false; }},
         {"ScanObjects", [](auto& s) { s.ScanObjects.value[1] = -2; }},
         {"ScanSettings lock", [](auto& s) { s.ScanSettings.locked = false; }},
         {"ScanSettings in force",
          [](auto& s) { s.ScanSettings.policyValue.ScanType.locked = false; }},
         {"UseLowPriorityProcess", [](auto& s) { s.UseLowPriorityProcess.value = false; }},
         {"UseTrustedZoneSettings", [](auto& s) { s.UseTrustedZoneSettings.value = false; }},
         {"UseHeuristicAnalyzer", [](auto& s) { s.UseHeuristicAnalyzer.value = true; }},
         {"HeuristicAnalyzerLevel", [](auto& s) { s.HeuristicAnalyzerLevel.value = 3; }},
         {"UseNubis", [](auto& s) { s.UseNubis.value = false; }}});
    // The smallest differences are chosen where a loose comparison could pass: the login differs
    // in letter case, and the password in its last byte, 0x80 against 0x81, after a leading zero
    // byte.
    ExpectEveryFieldCompared<NetAppMonitorSettings>(
        SampleNetApp(),
        {{"area scan settings", [](auto& s) { s.ScanScope.value[1]->ScanSettings.SizeLimit = 1; }},
         {"exclusion", [](auto& s) { s.ExcludedFromScanScope.value.pop_back(); }},
         {"UseTrustedZoneSettings", [](auto& s) { s.UseTrustedZoneSettings.value = true; }},
         {"UseHeuristicAnalyzer", [](auto& s) { s.UseHeuristicAnalyzer.value = true; }},
         {"HeuristicAnalyzerLevel", [](auto& s) { s.HeuristicAnalyzerLevel.value = 2; }},
         {"CheckFilerStatusPeriod", [](auto& s) { s.CheckFilerStatusPeriod.value = 5; }},
         {"AttemptFilerReconnectThreshold",
          [](auto& s) { s.AttemptFilerReconnectThreshold.value = 3; }},
         {"ClearFilerCacheWhenAvBasesUpdated",
          [](auto& s) { s.ClearFilerCacheWhenAvBasesUpdated.value = true; }},
         {"impersonation",
          [](auto& s) { s.NetAppConnectAsInfo.value.EnableNetAppImpersonation = false; }},
         {"login",
          [](auto& s) { s.NetAppConnectAsInfo.value.NetAppImpersonationLogin = L"domain\\filer"; }},
         {"password",
          [](auto& s) { s.NetAppConnectAsInfo.value.NetAppImpersonationPassword.back() = 0x81; }},
         {"UseNubis", [](auto& s) { s.UseNubis.value = false; }}});
    // Swapping the first and last area keeps the same set, so a comparison that ignores order
    // would fail here. ServerPort is locked, so the policy value is changed and the effective port
    // goes from 1344 to 11345.
    ExpectEveryFieldCompared<ICAPScannerSettings>(
        SampleIcap(),
        {{"area order", [](auto& s) { std::swap(s.ScanScope.value[0], s.ScanScope.value[2]); }},
         {"UseTrustedZoneSettings", [](auto& s) { s.UseTrustedZoneSettings.value = true; }},
         {"UseHeuristicAnalyzer", [](auto& s) { s.UseHeuristicAnalyzer.value = true; }},
         {"HeuristicAnalyzerLevel", [](auto& s) { s.HeuristicAnalyzerLevel.value = 2; }},
         {"UseNubis", [](auto& s) { s.UseNubis.value = false; }},
         {"ServerPort in force", [](auto& s) { s.ServerPort.policyValue = 11344 + 1; }},
         {"RespModeUri letter case", [](auto& s) { s.RespModeUri.value = L"RespMod"; }},
         {"ReqModeUri", [](auto& s) { s.ReqModeUri.value.clear(); }}});
}

// Catches order-insensitive list equality and equality of values not in force.
TEST(TaskSettings, EqualityByEffectiveValueAndAreasInOrder) {
    OasSettings a = SampleOas();
    OasSettings b = SampleOas();
    std::swap(b.ScanScope.value[0], b.ScanScope.value[1]);
    EXPECT_FALSE(a == b) << "same areas in another order";
    // Undoes the swap, so that the checks below start from equal records. The changes that follow
    // pile up in b, which works because each is expected to leave the records equal.
    b = a;
    // ScanByAccessType is locked to the same policy value in both records, so the own value plays
    // no part.
    b.ScanByAccessType.value = kScanByAccessOnOpen;
    EXPECT_TRUE(a == b) << "own values differ under one policy value";
    // ScanScope is unlocked, so emptying its policy list must not matter, although the list in a
    // still holds one area.
    b.ScanScope.policyValue.clear();
    EXPECT_TRUE(a == b) << "policy list not in force";
    // Both mask lists are replaced with the same two entries in opposite order. Since a and b were
    // equal just before, the order of the masks is the one thing that can make them differ.
    b.ScanScope.value[2]->ScanSettings.ExcludeMasks = {L"*.iso", L"*.img"};
    a.ScanScope.value[2]->ScanSettings.ExcludeMasks = {L"*.img", L"*.iso"};
    EXPECT_FALSE(a == b) << "masks in another order";

    OdsSettings c = SampleOds();
    OdsSettings d = SampleOds();
    std::swap(d.ScanScope.value[0], d.ScanScope.value[2]);
    EXPECT_TRUE(c != d);

    ScanQuarantineSettings q = SampleQuarantine();
    ScanQuarantineSettings r = SampleQuarantine();
    // The outer lock keeps the policy scan settings in force, so resetting the whole own record
    // must not show.
    r.ScanSettings.value = OdsScanSettings();
    EXPECT_TRUE(q == r) << "own scan settings not in force";
    // ScanType is locked inside the policy settings as well, so its own value is not in force even
    // though the record around it is. Comparison by effective value has to apply at both levels.
    r.ScanSettings.policyValue.ScanType.value = kScanTypeAllObjects;
    EXPECT_TRUE(q == r) << "inner own value not in force";
    r.ScanSettings.policyValue.ScanType.policyValue = kScanTypeByFormat;
    EXPECT_FALSE(q == r) << "inner policy value in force";
}

// Catches a copy or assignment that shares an area, its scan settings or an exclusion with the
// source, in the own list or the policy list.
TEST(TaskSettings, CopiesAreDeep) {
    const OasSettings source = SampleOas();
    OasSettings target;
    // Uses assignment onto an existing record here, while the NetApp part below uses the copy
    // constructor, so both ways of copying are covered.
    target = source;
    ASSERT_TRUE(target == source);
    target.ScanScope.value[1]->AreaName = L"E:\\";
    EXPECT_EQ(source.ScanScope.value[1]->AreaName, L"C:\\\u0414\u0430\u043d\u043d\u044b\u0435");
    EXPECT_FALSE(target == source);
    // Restores target before the next change, so the inequality checked afterwards comes from the
    // scan settings and not from the renamed area.
    target = source;
    target.ScanScope.value[0]->ScanSettings.TimeLimit = 1;
    // FillAreas leaves the scan settings of area 0 alone, so 60 is their default time limit. A
    // different number here would mean that target and source share the settings.
    EXPECT_EQ(source.ScanScope.value[0]->ScanSettings.TimeLimit, 60u);
    EXPECT_FALSE(target == source);
    target = source;
    // The policy list is not in force, so operator== could not reveal a shared area. The source is
    // therefore read directly.
    target.ScanScope.policyValue[0]->AreaType = 0;
    EXPECT_EQ(source.ScanScope.policyValue[0]->AreaType, kAreaHardDrives);
    target.ExcludedFromScanScope.value[0]->AreaName.clear();
    EXPECT_EQ(source.ExcludedFromScanScope.value[0]->AreaName, L"C:\\Temp");

    const NetAppMonitorSettings netapp = SampleNetApp();
    NetAppMonitorSettings copy(netapp);
    copy.ScanScope.value[2]->ScanSettings.ExcludeMasks.clear();
    // The one mask is the *.iso entry added by FillAreas. It would be gone if the copy shared its
    // third area with the source.
    EXPECT_EQ(netapp.ScanScope.value[2]->ScanSettings.ExcludeMasks.size(), 1u);
    // The own and policy parts are compared one by one because connect-as is unlocked, and
    // comparing the whole records would not look at the policy login.
    EXPECT_EQ(copy.NetAppConnectAsInfo.value, netapp.NetAppConnectAsInfo.value);
    EXPECT_EQ(copy.NetAppConnectAsInfo.policyValue, netapp.NetAppConnectAsInfo.policyValue);
}

// Catches a field, area, policy value or flag lost on the way through either container in the
// service form, and a plain form that carries or keeps policy values or flags.
template <class Settings>
void ExpectRoundTrips(const Settings& sample) {
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        // Compares bytes rather than records. With operator==, a lost own value under a lock, or a
        // lost policy value without one, would pass unnoticed.
        EXPECT_EQ(ServiceBytes(Carry(kind, sample, SettingsForm::kService)), ServiceBytes(sample));

        // Read into a default record and into one holding the sample's policy values and flags:
        // both reads give the same record, whose plain form is the one written.
        const Settings into_default = Carry(kind, sample, SettingsForm::kPlain);
        // The last argument is the record to read into, so this read starts with policy values and
        // flags already set. If the reader merely skipped them, they would survive and the service
        // bytes below would differ.
        const Settings into_sample = Carry(kind, sample, SettingsForm::kPlain, sample);
        EXPECT_EQ(ServiceBytes(into_sample), ServiceBytes(into_default));
        // Does what ServiceBytes does but in the plain form, so the comparison leaves out the
        // policy values and flags that the plain form is meant to drop.
        const auto plain_bytes = [](const Settings& record) {
            const auto tree = StlDTree::CreateContainer();
            WriteRecord(record, *tree, SettingsForm::kPlain);
            std::vector<char> bytes;
            EXPECT_TRUE(tree->GetBinary(bytes, false));
            return bytes;
        };
        // Checking into_default is enough, because the line above has shown that into_sample has
        // the same bytes.
        EXPECT_EQ(plain_bytes(into_default), plain_bytes(sample));
    }
}

TEST(TaskSettings, RoundTrips) {
    ExpectRoundTrips(SampleOas());
    ExpectRoundTrips(SampleOds());
    ExpectRoundTrips(SampleQuarantine());
    ExpectRoundTrips(SampleNetApp());
    ExpectRoundTrips(SampleIcap());

    // Reading the plain form clears what the target held in policy values and flags.
    const OasSettings sample = SampleOas();
    // Starts as a full copy of the sample, so ScanByAccessType and UseNubis are locked and a
    // policy area is present before the read.
    OasSettings read = sample;
    ReadRecord(read,
               *ThroughTree([&](IContainer& c) { WriteRecord(sample, c, SettingsForm::kPlain); }),
               SettingsForm::kPlain);
    EXPECT_FALSE(read.ScanByAccessType.locked || read.UseNubis.locked);
    EXPECT_EQ(read.ScanByAccessType.value, kScanByAccessOnExecute);
    // The cleared policy value is zero and not the field's default of 3, so clearing means an
    // empty value rather than a return to defaults.
    EXPECT_EQ(read.ScanByAccessType.policyValue, 0);
    EXPECT_TRUE(read.ScanScope.policyValue.empty());
    EXPECT_EQ(read.ScanScope.value.size(), 3u);
}

// The record written with its version replaced by (1, minor), read into a default record.
template <class Settings>
Settings ReadAtMinor(const ContainerKind& kind, const Settings& written, std::uint16_t minor) {
    // The version must be written after the record, which writes its own. The keys of later minors
    // stay in the container, so the reader has to skip them by version and not because they are
    // missing.
    const auto container = kind.carry([&](IContainer& c) {
        WriteRecord(written, c);
        WriteVersion(c, kVersionInfoTag, 1, minor);
    });
    // A default target makes skipped fields visible: they keep the defaults, while the samples
    // hold other values.
    Settings read;
    ReadRecord(read, *container);
    return read;
}

// Catches keys of later minors read from older records, and fields they lack reset instead of
// kept.
TEST(TaskSettings, OlderMinorsKeepWhatTheyLack) {
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        // Minor 0 of the on-access settings covers keys 1 to 3. Keys 4 to 7 are present in the
        // container with other values, but the record must keep true, true, medium and false.
        const OasSettings oas = ReadAtMinor(kind, SampleOas(), 0);
        EXPECT_EQ(oas.ScanByAccessType.value, kScanByAccessOnExecute) << "key 1 read";
        EXPECT_EQ(oas.ScanScope.value.size(), 3u);
        EXPECT_EQ(oas.ExcludedFromScanScope.value.size(), 2u);
        EXPECT_TRUE(oas.UseTrustedZoneSettings.value && oas.UseHeuristicAnalyzer.value);
        EXPECT_EQ(oas.HeuristicAnalyzerLevel.value, kHeuristicMedium);
        EXPECT_FALSE(oas.UseNubis.value || oas.UseNubis.locked);
        // Minor 2 sits just below the current one. The heuristic level is read as deep, but
        // UseNubis is not read, which places key 7 at minor 3.
        EXPECT_TRUE(ReadAtMinor(kind, SampleOas(), 2).UseNubis == OasSettings().UseNubis);
        EXPECT_EQ(ReadAtMinor(kind, SampleOas(), 2).HeuristicAnalyzerLevel.value, kHeuristicDeep);

        // In the on-demand settings key 5 is already read at minor 1, while keys 6 to 9 are not.
        // The read at minor 0 below returns the default true for key 5, which places that key at
        // minor 1 exactly.
        const OdsSettings ods = ReadAtMinor(kind, SampleOds(), 1);
        EXPECT_FALSE(ods.UseTrustedZoneSettings.value) << "key 5 read";
        EXPECT_TRUE(ods.FullScanTaskFlag.value);
        EXPECT_TRUE(ods.UseHeuristicAnalyzer.value);
        EXPECT_EQ(ods.HeuristicAnalyzerLevel.value, kHeuristicMedium);
        EXPECT_FALSE(ods.ScanCriticalAreasTaskFlag.value || ods.UseNubis.value);
        EXPECT_TRUE(ReadAtMinor(kind, SampleOds(), 0).UseTrustedZoneSettings.value);
        EXPECT_FALSE(ReadAtMinor(kind, SampleOds(), 2).UseNubis.value);

        // Minor 1 of the quarantine settings stops after key 4. The expected false for the trusted
        // zone and deep for the level are this task's own defaults, and the sample holds true and
        // medium.
        const ScanQuarantineSettings quarantine = ReadAtMinor(kind, SampleQuarantine(), 1);
        EXPECT_TRUE(quarantine.UseLowPriorityProcess.value) << "key 4 read";
        EXPECT_FALSE(quarantine.UseTrustedZoneSettings.value);
        EXPECT_TRUE(quarantine.UseHeuristicAnalyzer.value);
        EXPECT_EQ(quarantine.HeuristicAnalyzerLevel.value, kHeuristicDeep);
        EXPECT_FALSE(quarantine.UseNubis.value);
        EXPECT_FALSE(ReadAtMinor(kind, SampleQuarantine(), 2).UseNubis.value);

        // At minor 0 the areas are read, but the filer fields keep their defaults of 5, 3 and true
        // in place of the sample's 60, 0xFFFFFFFF and false.
        const NetAppMonitorSettings netapp0 = ReadAtMinor(kind, SampleNetApp(), 0);
        EXPECT_EQ(netapp0.ScanScope.value.size(), 3u);
        EXPECT_TRUE(netapp0.UseTrustedZoneSettings.value);
        EXPECT_EQ(netapp0.HeuristicAnalyzerLevel.value, kHeuristicMedium);
        EXPECT_EQ(netapp0.CheckFilerStatusPeriod.value, 5u);
        EXPECT_EQ(netapp0.AttemptFilerReconnectThreshold.value, 3u);
        EXPECT_TRUE(netapp0.ClearFilerCacheWhenAvBasesUpdated.value);
        // Minors 3, 4 and 5 are told apart here: at 3 the status period is read but connect-as is
        // not, at 4 connect-as is read, and UseNubis is still skipped at 4, so it belongs to minor
        // 5.
        const NetAppMonitorSettings netapp3 = ReadAtMinor(kind, SampleNetApp(), 3);
        EXPECT_EQ(netapp3.CheckFilerStatusPeriod.value, 60u) << "key 7 read";
        EXPECT_EQ(netapp3.NetAppConnectAsInfo.value, NetAppConnectAsInfo());
        EXPECT_FALSE(netapp3.UseNubis.value);
        EXPECT_EQ(ReadAtMinor(kind, SampleNetApp(), 4).NetAppConnectAsInfo.value,
                  SampleNetApp().NetAppConnectAsInfo.value);
        EXPECT_FALSE(ReadAtMinor(kind, SampleNetApp(), 4).UseNubis.value);
    }
}

// Catches a reader that accepts another major, names another source, fails on a nested record
// without saying so, or changes the record before it fails.
TEST(TaskSettings, RefusedRecordsStayUnchanged) {
    struct Case {
        const char* label;
        // Runs on the container after a valid record has been written, so each case differs from a
        // readable record in just the part it overwrites.
        std::function<void(IContainer&)> spoil;
        // Selects the expected exception: true for IncompatibleVersionError, whose context must
        // also name the given file, and false for InvalidDataError.
        bool version_error;
        // Embedded records of the tasks' own copies name the settings files' source.
        const char* file = "settings/task_settings_ser";
    };
    // Writes the sample, spoils it and reads it for each container kind and case. The sample's
    // type is deduced as a reference to const, so decay_t is needed to get a type that can be
    // declared as a fresh target.
    const auto refuse = [](const auto& sample, const std::vector<Case>& cases) {
        using Settings = std::decay_t<decltype(sample)>;
        for (const auto& kind : kContainerKinds) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << kind.label << ": " << c.label);
                const auto container = kind.carry([&](IContainer& w) {
                    WriteRecord(sample, w);
                    c.spoil(w);
                });
                Settings read;
                // Gives the target something that is neither a default nor in force. A reader that
                // reset the record before failing would lose it, and the byte comparison would
                // show that where operator== would not.
                read.UseNubis.policyValue = true;
                const std::vector<char> before = ServiceBytes(read);
                try {
                    ReadRecord(read, *container);
                    // Reached when ReadRecord returns without throwing, which means that a spoiled
                    // record was accepted.
                    ADD_FAILURE() << "read";
                } catch (const IncompatibleVersionError& e) {
                    EXPECT_TRUE(c.version_error);
                    EXPECT_STREQ(e.context()->file(), c.file);
                } catch (const InvalidDataError&) {
                    EXPECT_FALSE(c.version_error);
                }
                // Placed after the handlers so that it runs for both kinds of refusal. The reader
                // must not leave a partly filled record behind.
                EXPECT_EQ(ServiceBytes(read), before);
            }
        }
    };
    // Overwrites the version of the outer record alone, leaving the embedded records valid. The
    // major is captured by value because the returned function is called after this one has ended.
    const auto major = [](std::uint16_t m) {
        return [m](IContainer& c) { WriteVersion(c, kVersionInfoTag, m, 3); };
    };
    refuse(SampleOas(),
           {{"major 0", major(0), true},
            {"major 2", major(2), true},
            {"area of major 2",
             [](IContainer& c) {
                 // A lockable is stored as an array with the own value at 0 and the policy value
                 // at 1. This path leads to the third own area, so two good areas come before the
                 // bad one and a reader that fills its target as it goes would leave them behind.
                 WriteVersion(*c.GetArray(Tag{2, L"ScanScope"})->GetArray(0)->GetContainer(2),
                              kVersionInfoTag, 2, 0);
             },
             true},
            {"area scan settings of major 1",
             [](IContainer& c) {
                 // Index 1 selects the policy list, whose single area is the hard-drive one from
                 // SampleOas. It is not in force, yet a bad version inside it must still be
                 // refused.
                 const auto area = c.GetArray(Tag{2, L"ScanScope"})->GetArray(1)->GetContainer(0);
                 WriteVersion(*area->GetContainer(Tag{4, L"ScanSettings"}), kVersionInfoTag, 1, 0);
             },
             true},
            {"exclusion of major 0",
             [](IContainer& c) {
                 // Spoils the second own exclusion. Its error names the source with a backslash,
                 // unlike the area cases, so this case overrides the default file.
                 WriteVersion(
                     *c.GetArray(Tag{3, L"ExcludedFromScanScope"})->GetArray(0)->GetContainer(1),
                     kVersionInfoTag, 0, 0);
             },
             true, "settings\\task_settings_ser"},
            {"lockable as a plain value",
             [](IContainer& c) {
                 // Puts a bare bool under the tag where the reader expects the array of a
                 // lockable. The versions are all valid, so the refusal has to come as
                 // InvalidDataError.
                 c.Put(Tag{7, L"UseNubis"}, true);
             },
             false}});
    refuse(SampleOds(), {{"major 0", major(0), true}, {"major 2", major(2), true}});
    refuse(SampleQuarantine(), {{"major 2", major(2), true},
                                {"policy scan settings of major 2",
                                 [](IContainer& c) {
                                     // Element 1 is the policy half of the lockable scan settings.
                                     // The own half at 0 stays readable, so the refusal shows that
                                     // both halves have their version checked.
                                     WriteVersion(
                                         *c.GetArray(Tag{3, L"ScanSettings"})->GetContainer(1),
                                         kVersionInfoTag, 2, 0);
                                 },
                                 true}});
    refuse(SampleNetApp(), {{"major 0", major(0), true},
                            {"connect-as of major 2",
                             [](IContainer& c) {
                                 // Element 0 is the own connect-as record. Its version is separate
                                 // from that of the outer record, which keeps its valid major
                                 // here.
                                 WriteVersion(
                                     *c.GetArray(Tag{10, L"NetAppConnectAsInfo"})->GetContainer(0),
                                     kVersionInfoTag, 2, 0);
                             },
                             true}});
    // The ICAP settings are at minor 0, so they have no case among the older minors, and the major
    // check is what can be tested for their version.
    refuse(SampleIcap(), {{"major 2", major(2), true}, {"major 0", major(0), true}});
}

}  // namespace
