// The holders of the scan tasks of both versions (on-access, on-demand, NetApp, ICAP and the
// quarantine rescan): round trips in both forms, every reader's version error with its source and
// lines, the minor gates, the stored shapes, whole-list reads, the connect-as record and the
// policies they accept.
#include "settings_test_support.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/tag.h"
#include "basalt/serialization/version.h"
#include "settings/child_record_copies.h"
#include "settings/settings_holder.h"
#include "settings/task_settings_ser.h"
#include "settings/task_settings_v6_ser.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Orvex::Settings;
using namespace settings_testing;
namespace StlDTree = basalt::Serialization::StlDTree;
using basalt::Serialization::IncompatibleVersionError;
using basalt::Serialization::kVersionInfoTag;
using basalt::Serialization::Tag;
using basalt::Serialization::WriteVersion;
using ContainerPtr = boost::shared_ptr<IContainer>;

// The file names expected in the version errors. They tell the families apart: a version-6 record
// read by a current reader would report kCurrent and fail the comparison.
constexpr const char* kCurrent = "settings\\task_settings_ser";
constexpr const char* kPrevious = "settings\\task_settings_v6_ser";

// A lockable field away from its defaults: own value, policy value and flag.
template <class T>
void Lock(Lockable<T>& field, T value, T policy) {
    // Callers write Lock<LONG>(field, 3, 4) for integer literals: the literals alone would deduce
    // int, which conflicts with the LONG deduced from the field, and the call would not compile.
    field.value = std::move(value);
    field.policyValue = std::move(policy);
    field.locked = true;
}

// Builds one verdict with two certainties. New objects are made on each call, so the lists from
// two calls, such as an own value and a policy value, share no element.
template <class Verdict>
SharedList<Verdict> SampleVerdicts() {
    using Certainty = typename Verdict::ActionsOnCertainty;
    auto certainty = boost::make_shared<Certainty>();
    certainty->DetectCertainty = 2;
    certainty->FirstAction.ActionType = 5;
    certainty->SecondAction.ActionType = 2;
    auto verdict = boost::make_shared<Verdict>();
    verdict->Verdict = 3;
    // The first certainty is changed and the second keeps its defaults, so a read that swaps them
    // or drops one gives other bytes.
    verdict->Actions = {certainty, boost::make_shared<Certainty>()};
    return {verdict};
}

// The version-6 scan settings with every kind of field changed, some of them locked.
template <class Settings>
Settings SampleV6ScanSettings() {
    using Action = Version6::ScanAction;
    Settings s;
    // The requires test runs at compile time. For settings without ScanObjects the statement is
    // discarded, which lets the template build for the on-access kind, whose record has no
    // ScanSubfiles.
    if constexpr (requires { s.ScanObjects; }) s.ScanSubfiles.value = false;
    // PlainFormResetsNestedLockables and StoredShapes both look for the own value 3, and the
    // policy value 4 must differ from it, so a reader that takes the wrong one of the two is
    // noticed.
    Lock<LONG>(s.ScanType, 3, 4);
    // The second mask has Cyrillic letters, so a container that narrows text to ASCII loses it.
    s.ScanExtensionMasks.value = {L"*.exe", L"*.док"};
    s.ScanSectors.value = false;
    Lock(s.InfectedFirstAction, Action(1), Action(2));
    s.SuspiciousSecondAction.value = Action(4);
    s.UseAdvancedActions.value = true;
    s.AdvancedActions.value = SampleVerdicts<typename Settings::ActionsOnVerdict>();
    // The policy list is filled as well, so the service form has nested verdict records to carry
    // on both sides of the field and the plain form has something to clear.
    s.AdvancedActions.policyValue = SampleVerdicts<typename Settings::ActionsOnVerdict>();
    s.AdvancedActions.locked = true;
    s.ExcludeThreats.value = {L"not-a-virus:*"};
    s.TimeLimit.value = 30;
    Lock<LONG>(s.ScanOleMode, 1, 2);
    return s;
}

// Area and ScanSettings are separate parameters because each area type holds the scan settings of
// its own task. The name and the settings are taken by value and moved in, so the caller's sample
// is not shared with the area.
template <class Area, class ScanSettings>
boost::shared_ptr<Area> MakeArea(LONG type, std::wstring name, ScanSettings scan) {
    auto area = boost::make_shared<Area>();
    area->AreaType = type;
    area->AreaName = std::move(name);
    // Cyrillic text again, so each sample area also tests wide characters in the description.
    area->AreaDesc = L"описание";
    area->ScanSettings = std::move(scan);
    return area;
}

// Area must be named by the caller, since it appears only in the return type. An excluded area
// takes just a type and a name and has no scan settings to fill.
template <class Excluded>
boost::shared_ptr<Excluded> MakeExcluded(LONG type, std::wstring name) {
    auto area = boost::make_shared<Excluded>();
    area->AreaType = type;
    area->AreaName = std::move(name);
    return area;
}

// The area at index 0 carries the changed scan settings, and v6_scan goes into its nested action,
// verdict and certainty. Keep a filled area first, or those version cases find no record to spoil.
Version6::OasSettings SampleV6Oas() {
    using Area = Version6::OasSettings::ScanArea;
    using Excluded = Version6::OasSettings::ExcludedFromScanArea;
    Version6::OasSettings s;
    Lock<LONG>(s.ScanByAccessType, 1, 4);
    s.ScanScope.value = {
        MakeArea<Area>(kAreaMyComputer, L"", SampleV6ScanSettings<Version6::OasScanSettings>()),
        MakeArea<Area>(0, L"D:\\", Version6::OasScanSettings())};
    s.ExcludedFromScanScope.value = {MakeExcluded<Excluded>(0, L"C:\\Temp")};
    // The policy list differs from the own list in both type and name, so mixing up the two sides
    // changes the service form's bytes.
    s.ExcludedFromScanScope.policyValue = {MakeExcluded<Excluded>(5, L"")};
    s.ExcludedFromScanScope.locked = true;
    // MinorGates relies on this being the opposite of the default, which is true: a reader that
    // ignores the minor would bring false into the fresh holder.
    s.UseTrustedZoneSettings.value = false;
    return s;
}

// Three areas are needed: the version test for an on-demand area spoils the one at index 2, after
// two readable ones.
Version6::OdsSettings SampleV6Ods() {
    using Area = Version6::OdsSettings::ScanArea;
    using Excluded = Version6::OdsSettings::ExcludedFromScanArea;
    Version6::OdsSettings s;
    s.ScanScope.value = {
        MakeArea<Area>(kAreaHardDrives, L"", SampleV6ScanSettings<Version6::OdsScanSettings>()),
        MakeArea<Area>(0, L"E:\\", Version6::OdsScanSettings()),
        MakeArea<Area>(kAreaSystemMemory, L"", Version6::OdsScanSettings())};
    s.ExcludedFromScanScope.value = {MakeExcluded<Excluded>(0, L"C:\\pagefile.sys")};
    Lock(s.UseLowPriorityProcess, true, false);
    s.FullScanTaskFlag.value = true;
    s.UseTrustedZoneSettings.value = false;
    return s;
}

// The fields of this version-6 record are plain members, not lockable ones, so policy values and
// flags occur only inside ScanSettings.
Version6::ScanQuarantineSettings SampleV6Quarantine() {
    Version6::ScanQuarantineSettings s;
    s.ScanAllObjects = true;
    // A negative number and the largest signed 64-bit value, so a lost sign or a narrowing to 32
    // bits changes the bytes.
    s.ScanObjects = {1, -2, 0x7fffffffffffffffLL};
    s.ScanSettings = SampleV6ScanSettings<Version6::OdsScanSettings>();
    s.UseLowPriorityProcess = true;
    return s;
}

// Settings for the first area of SampleOas. The fields here are plain values without a policy
// side, unlike those of the on-demand layout.
OasScanSettings SampleOasScan() {
    OasScanSettings s;
    s.ScanType = kScanTypeByMasks;
    s.ScanExtensionMasks = {L"*.com"};
    s.InfectedSecondAction.ActionType = kActionDelete;
    s.UseAdvancedActions = true;
    s.AdvancedActions = SampleVerdicts<OasScanSettings::ActionsOnVerdict>();
    return s;
}

OasSettings SampleOas() {
    OasSettings s;
    Lock<LONG>(s.ScanByAccessType, kScanByAccessOnExecute, kScanByAccessSmart);
    // Three areas: the version test spoils index 1, and ListsAreReplacedOnlyWhenWholeRead spoils
    // index 2 so that two areas have been read before the failure.
    s.ScanScope.value = {MakeArea<OasSettings::ScanArea>(kAreaMyComputer, L"", SampleOasScan()),
                         MakeArea<OasSettings::ScanArea>(0, L"D:\\", OasScanSettings()),
                         MakeArea<OasSettings::ScanArea>(0, L"E:\\", OasScanSettings())};
    s.ExcludedFromScanScope.value = {
        MakeExcluded<OasSettings::ExcludedFromScanArea>(0, L"C:\\Temp"),
        MakeExcluded<OasSettings::ExcludedFromScanArea>(kAreaRemovableDrives, L"")};
    // The list is locked while its policy value stays empty, so the flag has to be carried by
    // itself and not inferred from a filled policy list.
    s.ExcludedFromScanScope.locked = true;
    s.UseTrustedZoneSettings.value = false;
    // MinorGates expects the level kHeuristicDeep from minor 2 on and sees UseNubis withheld until
    // minor 3, so both must differ from what its starting record holds.
    Lock<LONG>(s.HeuristicAnalyzerLevel, kHeuristicDeep, kHeuristicLight);
    s.UseNubis.value = true;
    return s;
}

// Mixes a locked field, a verdict list and a changed nested record, and is used both as an area's
// settings and as the quarantine rescan's own.
OdsScanSettings SampleOdsScan() {
    OdsScanSettings s;
    Lock<LONG>(s.ScanType, kScanTypeByFormat, kScanTypeByMasks);
    s.AdvancedActions.value = SampleVerdicts<OdsScanSettings::ActionsOnVerdict>();
    s.ScanHSMOptions.value.TouchedInDays = 3;
    return s;
}

// One area and one exclusion are enough here, since the version cases for the on-demand task use
// index 0 of each list.
OdsSettings SampleOds() {
    OdsSettings s;
    s.ScanScope.value = {MakeArea<OdsSettings::ScanArea>(kAreaHardDrives, L"", SampleOdsScan())};
    s.ExcludedFromScanScope.value = {MakeExcluded<OdsSettings::ExcludedFromScanArea>(0, L"X:\\")};
    Lock(s.UseLowPriorityProcess, true, false);
    s.ScanCriticalAreasTaskFlag.value = true;
    s.UseNubis.value = true;
    return s;
}

// In the current family the whole ScanSettings record is lockable and its fields are lockable too,
// so this sample has policy values at two levels.
ScanQuarantineSettings SampleQuarantine() {
    ScanQuarantineSettings s;
    s.ScanAllObjects.value = true;
    s.ScanObjects.value = {7, 8};
    s.ScanSettings.value = SampleOdsScan();
    // ScanOle is on by default, so switching it off makes the policy copy of the record differ
    // from a default one.
    s.ScanSettings.policyValue.ScanOle.value = false;
    s.ScanSettings.locked = true;
    s.UseTrustedZoneSettings.value = true;
    s.UseNubis.value = true;
    return s;
}

// The settings of the one NetApp area; the verdict list gives the round trip nested records to
// carry in the short layout.
NetAppScanSettings SampleNetAppScan() {
    NetAppScanSettings s;
    s.ScanType = kScanTypeAllObjects;
    s.SuspiciousFirstAction.ActionType = kActionQuarantine;
    s.AdvancedActions = SampleVerdicts<NetAppScanSettings::ActionsOnVerdict>();
    return s;
}

NetAppMonitorSettings SampleNetApp() {
    NetAppMonitorSettings s;
    s.ScanScope.value = {
        MakeArea<NetAppMonitorSettings::ScanArea>(0, L"\\\\filer\\vol0", SampleNetAppScan())};
    s.ExcludedFromScanScope.value = {
        MakeExcluded<NetAppMonitorSettings::ExcludedFromScanArea>(0, L"\\\\filer\\tmp")};
    // MinorGates looks for 60 after a read at minor 3, as proof that the earlier keys were read
    // while key 10 was skipped.
    s.CheckFilerStatusPeriod.value = 60;
    s.NetAppConnectAsInfo.value.EnableNetAppImpersonation = true;
    s.NetAppConnectAsInfo.value.NetAppImpersonationLogin = L"DOMAIN\\сканер";
    // A zero byte in the middle and a byte above 0x7f: code that treats the password as
    // zero-terminated text would keep only the first byte.
    s.NetAppConnectAsInfo.value.NetAppImpersonationPassword = {0x01, 0x00, 0xfe};
    // ConnectAs expects this login to survive a failed read, so it differs from the own login and
    // from an empty one.
    s.NetAppConnectAsInfo.policyValue.NetAppImpersonationLogin = L"policy";
    s.NetAppConnectAsInfo.locked = true;
    s.UseNubis.value = true;
    return s;
}

// The version cases for ICAP go through these settings to the second infected action and to the
// first verdict, so AdvancedActions must hold at least one item.
IcapScanSettings SampleIcapScan() {
    IcapScanSettings s;
    s.ScanType = kScanTypeByExtensionList;
    s.InfectedFirstAction.ActionType = kActionDelete;
    s.UseAdvancedActions = true;
    s.AdvancedActions = SampleVerdicts<IcapScanSettings::ActionsOnVerdict>();
    s.ExcludeMasks = {L"*.iso"};
    return s;
}

ICAPScannerSettings SampleIcap() {
    ICAPScannerSettings s;
    s.ScanScope.value = {MakeArea<ICAPScannerSettings::ScanArea>(0, L"/ifs", SampleIcapScan())};
    // Own port and policy port differ by one, which is enough to expose a reader that swaps the
    // two sides.
    Lock<ULONG>(s.ServerPort, 1345, 1344);
    s.RespModeUri.value = L"resp";
    s.ReqModeUri.value = L"req";
    s.UseNubis.value = true;
    return s;
}

// The record's bytes in the service form: equal bytes, equal values, policy values and flags.
template <class Record>
std::vector<char> ServiceBytes(const Record& record) {
    // The service form is used for comparing because it holds both sides of a lockable field and
    // the flag; the plain form would make a locked and an unlocked record look alike.
    const auto tree = StlDTree::CreateContainer();
    WriteRecord(record, *tree, SettingsForm::kService);
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    return bytes;
}

// What reading the plain form gives: the values, every policy value and flag cleared.
template <class Record>
Record PlainOf(const Record& record) {
    // Goes through the real writer and reader and into a default record, so the result has the
    // sample's own values and nothing left over from the sample object itself.
    const auto tree = StlDTree::CreateContainer();
    WriteRecord(record, *tree, SettingsForm::kPlain);
    Record read;
    ReadRecord(read, *tree, SettingsForm::kPlain);
    return read;
}

// Through every container, by the holder's slots: the service form keeps every policy value and
// flag, the plain form resets them whatever the target held.
template <class Holder>
void ExpectHolderRoundTrips(const typename Holder::RecordType& sample) {
    using Record = typename Holder::RecordType;
    // A sample equal to a default record would let a reader that does nothing pass the comparisons
    // below, so the helper stops here in that case.
    ASSERT_FALSE(ServiceBytes(sample) == ServiceBytes(Record()));
    const Holder written(sample);
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        // Starts from defaults, so what matches the sample afterwards must have come out of the
        // container.
        Holder service;
        Read(service, *kind.carry([&](IContainer& c) { written.WriteSettings(c); }),
             SettingsForm::kService);
        EXPECT_EQ(ServiceBytes(service.record()), ServiceBytes(sample));

        // The target already holds the sample's policy values and flags. A plain read that left
        // them alone would match the sample instead of PlainOf(sample).
        Holder plain(sample);
        Read(plain, *kind.carry([&](IContainer& c) { written.WritePlainSettings(c); }),
             SettingsForm::kPlain);
        EXPECT_EQ(ServiceBytes(plain.record()), ServiceBytes(PlainOf(sample)));
        // The same record is read into a default holder. Both targets must end up with the same
        // bytes, so the result does not depend on what the target held before.
        Holder into_default;
        Read(into_default, *kind.carry([&](IContainer& c) { written.WritePlainSettings(c); }),
             SettingsForm::kPlain);
        EXPECT_EQ(ServiceBytes(into_default.record()), ServiceBytes(plain.record()));
    }
}

// The plain form clears what a policy set: no flag anywhere stays set.
template <class Record>
void ExpectPlainClearsPolicies(const Record& sample) {
    // Two comparisons work together. Equal plain forms of the sample and of its plain read show
    // that the own values survived; different service forms show that policy data was dropped. A
    // sample without a policy value or flag would fail the second one.
    const Record plain = PlainOf(sample);
    Record unlocked = sample;
    const auto tree = StlDTree::CreateContainer();
    WriteRecord(unlocked, *tree, SettingsForm::kPlain);
    const auto again = StlDTree::CreateContainer();
    WriteRecord(plain, *again, SettingsForm::kPlain);
    std::vector<char> a, b;
    EXPECT_TRUE(tree->GetBinary(a, false));
    EXPECT_TRUE(again->GetBinary(b, false));
    EXPECT_EQ(a, b) << "the plain form keeps every value";
    EXPECT_NE(ServiceBytes(plain), ServiceBytes(sample)) << "policy values and flags cleared";
}

// Each holder comes with a sample that has to differ from the defaults, or ExpectHolderRoundTrips
// stops at its first check.
TEST(ScanTaskHolders, RoundTripsOfBothFamiliesInBothForms) {
    ExpectHolderRoundTrips<TaskSettingsHolder<OasSettings>>(SampleOas());
    ExpectHolderRoundTrips<TaskSettingsHolder<OdsSettings>>(SampleOds());
    ExpectHolderRoundTrips<TaskSettingsHolder<ScanQuarantineSettings>>(SampleQuarantine());
    ExpectHolderRoundTrips<TaskSettingsHolder<NetAppMonitorSettings>>(SampleNetApp());
    ExpectHolderRoundTrips<TaskSettingsHolder<ICAPScannerSettings>>(SampleIcap());
    ExpectHolderRoundTrips<Version6::TaskSettingsHolder<Version6::OasSettings>>(SampleV6Oas());
    ExpectHolderRoundTrips<Version6::TaskSettingsHolder<Version6::OdsSettings>>(SampleV6Ods());
    ExpectHolderRoundTrips<Version6::TaskSettingsHolder<Version6::ScanQuarantineSettings>>(
        SampleV6Quarantine());
    ExpectPlainClearsPolicies(SampleOas());
    ExpectPlainClearsPolicies(SampleQuarantine());
    ExpectPlainClearsPolicies(SampleNetApp());
    ExpectPlainClearsPolicies(SampleIcap());
    ExpectPlainClearsPolicies(SampleV6Oas());
    ExpectPlainClearsPolicies(SampleV6Ods());
}

// The version-6 plain form resets the nested policy values too: the scan settings of an area.
TEST(ScanTaskHolders, PlainFormResetsNestedLockables) {
    // The sample locks ScanType at 3 under policy value 4, inside an area, inside a lockable list.
    // Reading the plain form must keep the 3, bring the policy value to 0 and clear the flag at
    // that depth as well.
    const Version6::OasSettings plain = PlainOf(SampleV6Oas());
    const auto& scan = plain.ScanScope.value.at(0)->ScanSettings;
    EXPECT_EQ(scan.ScanType.value, 3);
    EXPECT_EQ(scan.ScanType.policyValue, 0);
    EXPECT_FALSE(scan.ScanType.locked);
    EXPECT_EQ(scan.InfectedFirstAction.value.ActionType, 1);
    EXPECT_FALSE(scan.InfectedFirstAction.locked);
    EXPECT_TRUE(scan.AdvancedActions.policyValue.empty());
    // The sample put one verdict on each side of the field; the own one stays while the policy one
    // is gone.
    EXPECT_EQ(scan.AdvancedActions.value.size(), 1u);
    EXPECT_TRUE(plain.ExcludedFromScanScope.policyValue.empty());
    EXPECT_FALSE(plain.ExcludedFromScanScope.locked);
    // The same rule at the top level: 1 under policy value 4 becomes 1 with policy value 0.
    EXPECT_EQ(plain.ScanByAccessType.value, 1);
    EXPECT_EQ(plain.ScanByAccessType.policyValue, 0);
}

// Where to find a nested record in a written form: a lockable field's value, or an item of a
// lockable list, in the form's shape.
ContainerPtr Value(IContainer& c, const wchar_t* name, std::uint32_t id, SettingsForm form) {
    // In the plain form the record lies directly under the tag. In the service form the tag holds
    // an array with the field's own value as item 0, so the record is one step deeper.
    if (form == SettingsForm::kPlain) return c.GetContainer(Tag{id, name});
    return c.GetArray(Tag{id, name})->GetContainer(0);
}

// A list item is tag, array, index in the plain form. The service form puts the own list into item
// 0 of an outer array, so area 2 is found at tag, array, 0, 2.
ContainerPtr Item(IContainer& c, const wchar_t* name, std::uint32_t id, std::size_t index,
                  SettingsForm form) {
    if (form == SettingsForm::kPlain) return c.GetArray(Tag{id, name})->GetContainer(index);
    return c.GetArray(Tag{id, name})->GetArray(0)->GetContainer(index);
}

// For lists that are not lockable, such as a verdict's Actions. Their shape is the same in both
// forms, so no form is passed.
ContainerPtr PlainItem(IContainer& c, const wchar_t* name, std::uint32_t id, std::size_t index) {
    return c.GetArray(Tag{id, name})->GetContainer(index);
}

using Locate = std::function<ContainerPtr(IContainer&, SettingsForm)>;

struct VersionOutcome {
    bool failed = false;
    std::string file;
    std::int32_t line = 0;
    bool unchanged = false;
};

// The holder's sample written in the form, the located record's version replaced, read by a
// holder whose record is away from the defaults.
template <class Holder>
VersionOutcome ReadWithVersion(const typename Holder::RecordType& sample, SettingsForm form,
                               const Locate& locate, std::uint16_t major) {
    // The sample is written unspoiled and the version is changed afterwards in the stored tree, so
    // the located record differs from a good one in its version alone.
    const Holder written(sample);
    const auto tree = StlDTree::CreateContainer();
    Write(written, *tree, form);
    // The locator has to return a container that belongs to the tree. With a copy the new version
    // would not reach the reader and the read would succeed.
    WriteVersion(*locate(*tree, form), kVersionInfoTag, major, 0);
    // The target has no policy values or flags, so in the service form those that are copied in
    // before a failure show up as changed bytes.
    Holder target(PlainOf(sample));
    const std::vector<char> before = ServiceBytes(target.record());
    VersionOutcome outcome;
    try {
        Read(target, *tree, form);
    } catch (const IncompatibleVersionError& e) {
        // Only a version error is turned into an outcome. Another exception type leaves the
        // function and fails the test, so it cannot be mistaken for the expected refusal.
        outcome.failed = true;
        outcome.file = e.context()->file();
        outcome.line = e.context()->line();
    }
    outcome.unchanged = ServiceBytes(target.record()) == before;
    return outcome;
}

// Wraps the caller's container so that it fits Locate. The empty deleter keeps the pointer from
// destroying a container the tree still owns, so the result must not be used after the tree is
// gone.
ContainerPtr Top(IContainer& c, SettingsForm) {
    return ContainerPtr(&c, [](IContainer*) {});
}

// Catches a reader that accepts another major, names another source, swaps its lines or shares
// another record's, or changes the holder's record before it fails.
TEST(ScanTaskHolders, EveryReaderRejectsOtherMajorsWithItsLines) {
    using Oas = TaskSettingsHolder<OasSettings>;
    using Ods = TaskSettingsHolder<OdsSettings>;
    using Quarantine = TaskSettingsHolder<ScanQuarantineSettings>;
    using NetApp = TaskSettingsHolder<NetAppMonitorSettings>;
    using Icap = TaskSettingsHolder<ICAPScannerSettings>;
    using V6Oas = Version6::TaskSettingsHolder<Version6::OasSettings>;
    using V6Ods = Version6::TaskSettingsHolder<Version6::OdsSettings>;
    using V6Quarantine = Version6::TaskSettingsHolder<Version6::ScanQuarantineSettings>;
    // A row holds a reader bound to its sample and record, the forms it is run in, and the
    // expected source: too_new for a major above accepted, too_old for one below.
    struct Case {
        const char* label;
        std::function<VersionOutcome(SettingsForm, std::uint16_t)> read;
        std::vector<SettingsForm> forms;
        const char* file;
        std::int32_t too_new;
        std::int32_t too_old;
        std::uint16_t accepted;
    };
    // The holder type is passed as a std::type_identity value, because a generic lambda deduces
    // types from its arguments. Its nested type gives the holder back.
    const auto of = [](auto holder_tag, auto sample, Locate locate) {
        using Holder = typename decltype(holder_tag)::type;
        // Sample and locator are captured by value: the closure is stored in a Case and runs long
        // after the arguments of this call are gone.
        return [sample, locate](SettingsForm form, std::uint16_t major) {
            return ReadWithVersion<Holder>(sample, form, locate, major);
        };
    };
    const std::vector<SettingsForm> plain{SettingsForm::kPlain};
    const std::vector<SettingsForm> both{SettingsForm::kPlain, SettingsForm::kService};
    // The id is a parameter because ScanScope is key 2 in the on-access, NetApp and ICAP records
    // but key 1 in the on-demand ones.
    const auto area = [](std::uint32_t id, std::size_t index) {
        return [id, index](IContainer& c, SettingsForm form) {
            return Item(c, L"ScanScope", id, index, form);
        };
    };
    // Always takes the first exclusion, so a sample used with it needs at least one entry in the
    // own list.
    const auto excluded = [](std::uint32_t id) {
        return [id](IContainer& c, SettingsForm form) {
            return Item(c, L"ExcludedFromScanScope", id, 0, form);
        };
    };
    // Within the first area's scan settings, at the version-6 ids of each kind.
    const auto v6_scan = [](std::uint32_t area_id, std::uint32_t action_id,
                            std::uint32_t verdicts_id, int depth) {
        // Depth selects the record: 0 the scan settings, 1 the first action for infected objects,
        // 2 the first verdict, 3 its first certainty, 4 that certainty's first action. The ids are
        // 2, 15 and 20 for on-access and 1, 18 and 23 for on-demand.
        return [=](IContainer& c, SettingsForm form) -> ContainerPtr {
            // An area's ScanSettings is not lockable itself, so it is fetched the same way in both
            // forms; only the list around it depends on the form.
            const auto scan =
                Item(c, L"ScanScope", area_id, 0, form)->GetContainer(Tag{4, L"ScanSettings"});
            if (depth == 0) return scan;
            if (depth == 1) return Value(*scan, L"InfectedFirstAction", action_id, form);
            // AdvancedActions is lockable in version 6 and goes through Item, while Actions inside
            // a verdict is a plain list and goes through PlainItem.
            const auto verdict = Item(*scan, L"AdvancedActions", verdicts_id, 0, form);
            if (depth == 2) return verdict;
            const auto certainty = PlainItem(*verdict, L"Actions", 2, 0);
            if (depth == 3) return certainty;
            return certainty->GetContainer(Tag{2, L"FirstAction"});
        };
    };
    const auto icap_scan = [](int depth) {
        // Uses the same depths as v6_scan, but the form matters only for the area list: the fields
        // of the ICAP scan settings are plain, so the action and the verdicts lie directly under
        // their tags. Depth 1 and depth 4 take the second action.
        return [=](IContainer& c, SettingsForm form) -> ContainerPtr {
            const auto scan =
                Item(c, L"ScanScope", 2, 0, form)->GetContainer(Tag{4, L"ScanSettings"});
            if (depth == 0) return scan;
            if (depth == 1) return scan->GetContainer(Tag{16, L"InfectedSecondAction"});
            const auto verdict = PlainItem(*scan, L"AdvancedActions", 20, 0);
            if (depth == 2) return verdict;
            const auto certainty = PlainItem(*verdict, L"Actions", 2, 0);
            if (depth == 3) return certainty;
            return certainty->GetContainer(Tag{3, L"SecondAction"});
        };
    };
    // After the forms and the file come the too-new line, the too-old line and the accepted major.
    // The second line is six above the first in each row, so a mistyped or swapped pair stands
    // out. Rows that reach the same reader repeat its numbers, as the ICAP action and the
    // certainty's action do with 4347 and 4353.
    const Case cases[] = {
        {"on-access", of(std::type_identity<Oas>(), SampleOas(), Top), plain, kCurrent, 742, 748,
         1},
        {"on-access area", of(std::type_identity<Oas>(), SampleOas(), area(2, 1)), plain, kCurrent,
         584, 590, 1},
        {"on-access exclusion", of(std::type_identity<Oas>(), SampleOas(), excluded(3)), both,
         kCurrent, 657, 663, 1},
        {"on-demand", of(std::type_identity<Ods>(), SampleOds(), Top), plain, kCurrent, 1648, 1654,
         1},
        {"on-demand area", of(std::type_identity<Ods>(), SampleOds(), area(1, 0)), plain, kCurrent,
         1482, 1488, 1},
        {"on-demand exclusion", of(std::type_identity<Ods>(), SampleOds(), excluded(2)), both,
         kCurrent, 1555, 1561, 1},
        {"quarantine scan", of(std::type_identity<Quarantine>(), SampleQuarantine(), Top), plain,
         kCurrent, 1774, 1780, 1},
        {"NetApp", of(std::type_identity<NetApp>(), SampleNetApp(), Top), plain, kCurrent, 4029,
         4035, 1},
        {"NetApp area", of(std::type_identity<NetApp>(), SampleNetApp(), area(2, 0)), plain,
         kCurrent, 3786, 3792, 1},
        {"NetApp exclusion", of(std::type_identity<NetApp>(), SampleNetApp(), excluded(3)), both,
         kCurrent, 3859, 3865, 1},
        {"NetApp connect-as",
         of(std::type_identity<NetApp>(), SampleNetApp(),
            [](IContainer& c, SettingsForm form) {
                // The connect-as record is the value of a lockable field, so Value finds it for
                // the given form.
                return Value(c, L"NetAppConnectAsInfo", 10, form);
            }),
         plain, kCurrent, 3928, 3934, 1},
        {"ICAP", of(std::type_identity<Icap>(), SampleIcap(), Top), plain, kCurrent, 4876, 4882, 1},
        {"ICAP area", of(std::type_identity<Icap>(), SampleIcap(), area(2, 0)), plain, kCurrent,
         4779, 4785, 1},
        {"ICAP scan settings", of(std::type_identity<Icap>(), SampleIcap(), icap_scan(0)), plain,
         kCurrent, 4626, 4632, 2},
        {"ICAP action", of(std::type_identity<Icap>(), SampleIcap(), icap_scan(1)), both, kCurrent,
         4347, 4353, 1},
        {"ICAP verdict", of(std::type_identity<Icap>(), SampleIcap(), icap_scan(2)), both, kCurrent,
         4481, 4487, 1},
        {"ICAP certainty", of(std::type_identity<Icap>(), SampleIcap(), icap_scan(3)), both,
         kCurrent, 4412, 4418, 1},
        {"ICAP certainty's action", of(std::type_identity<Icap>(), SampleIcap(), icap_scan(4)),
         both, kCurrent, 4347, 4353, 1},
        {"version-6 on-access", of(std::type_identity<V6Oas>(), SampleV6Oas(), Top), both,
         kPrevious, 726, 732, 1},
        {"version-6 on-access area", of(std::type_identity<V6Oas>(), SampleV6Oas(), area(2, 1)),
         both, kPrevious, 580, 586, 1},
        {"version-6 on-access exclusion",
         of(std::type_identity<V6Oas>(), SampleV6Oas(), excluded(3)), both, kPrevious, 653, 659, 1},
        {"version-6 on-access scan settings",
         of(std::type_identity<V6Oas>(), SampleV6Oas(), v6_scan(2, 15, 20, 0)), both, kPrevious,
         380, 386, 1},
        {"version-6 on-access action",
         of(std::type_identity<V6Oas>(), SampleV6Oas(), v6_scan(2, 15, 20, 1)), both, kPrevious, 57,
         63, 1},
        {"version-6 on-access verdict",
         of(std::type_identity<V6Oas>(), SampleV6Oas(), v6_scan(2, 15, 20, 2)), both, kPrevious,
         191, 197, 1},
        {"version-6 on-access certainty",
         of(std::type_identity<V6Oas>(), SampleV6Oas(), v6_scan(2, 15, 20, 3)), both, kPrevious,
         122, 128, 1},
        {"version-6 on-access certainty's action",
         of(std::type_identity<V6Oas>(), SampleV6Oas(), v6_scan(2, 15, 20, 4)), both, kPrevious, 57,
         63, 1},
        {"version-6 on-demand", of(std::type_identity<V6Ods>(), SampleV6Ods(), Top), both,
         kPrevious, 1495, 1501, 1},
        {"version-6 on-demand area", of(std::type_identity<V6Ods>(), SampleV6Ods(), area(1, 2)),
         both, kPrevious, 1345, 1351, 1},
        {"version-6 on-demand exclusion",
         of(std::type_identity<V6Ods>(), SampleV6Ods(), excluded(2)), both, kPrevious, 1418, 1424,
         1},
        {"version-6 on-demand scan settings",
         of(std::type_identity<V6Ods>(), SampleV6Ods(), v6_scan(1, 18, 23, 0)), both, kPrevious,
         1133, 1139, 1},
        {"version-6 on-demand action",
         of(std::type_identity<V6Ods>(), SampleV6Ods(), v6_scan(1, 18, 23, 1)), both, kPrevious,
         798, 804, 1},
        {"version-6 on-demand verdict",
         of(std::type_identity<V6Ods>(), SampleV6Ods(), v6_scan(1, 18, 23, 2)), both, kPrevious,
         932, 938, 1},
        {"version-6 on-demand certainty",
         of(std::type_identity<V6Ods>(), SampleV6Ods(), v6_scan(1, 18, 23, 3)), both, kPrevious,
         863, 869, 1},
        {"version-6 quarantine scan",
         of(std::type_identity<V6Quarantine>(), SampleV6Quarantine(), Top), both, kPrevious, 1583,
         1589, 1},
        {"version-6 quarantine scan settings",
         of(std::type_identity<V6Quarantine>(), SampleV6Quarantine(),
            [](IContainer& c, SettingsForm) {
                // The form is ignored because ScanSettings is a plain member of the version-6
                // quarantine record, with the same place in both forms.
                return c.GetContainer(Tag{3, L"ScanSettings"});
            }),
         both, kPrevious, 1133, 1139, 1},
    };
    for (const Case& c : cases) {
        for (const SettingsForm form : c.forms) {
            SCOPED_TRACE(testing::Message() << c.label << ", " << FormLabel(form));
            // One above the accepted major: 2 for most rows, but 3 for the ICAP scan settings,
            // whose accepted major is 2.
            const VersionOutcome newer = c.read(form, c.accepted + 1);
            EXPECT_TRUE(newer.failed);
            EXPECT_EQ(newer.file, c.file);
            EXPECT_EQ(newer.line, c.too_new);
            EXPECT_TRUE(newer.unchanged);
            // Goes through each lower major: only 0 where 1 is accepted, and both 0 and 1 for the
            // ICAP scan settings.
            for (std::uint16_t older = 0; older < c.accepted; ++older) {
                const VersionOutcome outcome = c.read(form, older);
                EXPECT_TRUE(outcome.failed) << older;
                EXPECT_EQ(outcome.file, c.file);
                EXPECT_EQ(outcome.line, c.too_old) << older;
                EXPECT_TRUE(outcome.unchanged);
            }
            // The control case: the version is rewritten in the same way but with the accepted
            // major, and the read works. The failures above therefore come from the major and not
            // from rewriting the version.
            EXPECT_FALSE(c.read(form, c.accepted).failed);
        }
    }
}

// The task types of both families, and the family of a clone.
TEST(ScanTaskHolders, TaskTypesAndClones) {
    struct Case {
        const char* label;
        std::function<int()> type;
        std::function<int()> clone_type;
        int expected;
    };
    // Returns two closures for one holder type: the first asks a fresh holder for its task type,
    // the second asks a clone. Both are wrapped as std::function so that different holder types
    // fit into one list.
    const auto current = [](auto holder_tag) {
        using Holder = typename decltype(holder_tag)::type;
        return std::pair<std::function<int()>, std::function<int()>>{
            [] { return Holder().GetTaskType(); },
            [] {
                const Holder holder;
                // The type is read through the base pointer, as code that knows only the base
                // class would do it, after the cast has shown that the clone is of the same holder
                // class.
                const std::shared_ptr<TaskSettingsHolderBase> clone = holder.Clone();
                EXPECT_NE(dynamic_cast<const Holder*>(clone.get()), nullptr);
                return clone->GetTaskType();
            }};
    };
    // A separate lambda because version-6 holders clone to a base class of their own.
    const auto previous = [](auto holder_tag) {
        using Holder = typename decltype(holder_tag)::type;
        return std::pair<std::function<int()>, std::function<int()>>{
            [] { return Holder().GetTaskType(); },
            [] {
                const Holder holder;
                const std::shared_ptr<Version6::TaskSettingsHolderBase> clone = holder.Clone();
                EXPECT_NE(dynamic_cast<const Holder*>(clone.get()), nullptr);
                // The task types cannot tell the families apart, since on-access is 4097 and
                // on-demand 8193 in both. The class of the clone is what separates them.
                EXPECT_EQ(dynamic_cast<const TaskSettingsHolderBase*>(clone.get()), nullptr)
                    << "a version-6 clone is no current holder";
                return clone->GetTaskType();
            }};
    };
    const std::vector<std::pair<const char*, std::pair<std::function<int()>, std::function<int()>>>>
        holders = {
            {"on-access", current(std::type_identity<TaskSettingsHolder<OasSettings>>())},
            {"on-demand", current(std::type_identity<TaskSettingsHolder<OdsSettings>>())},
            {"NetApp", current(std::type_identity<TaskSettingsHolder<NetAppMonitorSettings>>())},
            {"ICAP", current(std::type_identity<TaskSettingsHolder<ICAPScannerSettings>>())},
            {"version-6 on-access",
             previous(std::type_identity<Version6::TaskSettingsHolder<Version6::OasSettings>>())},
            {"version-6 on-demand",
             previous(std::type_identity<Version6::TaskSettingsHolder<Version6::OdsSettings>>())},
        };
    // Matched to holders by position, so the two lists must grow together and in the same order:
    // the loop runs over holders and uses the same index here.
    const int expected[] = {4097, 8193, 513, 514, 4097, 8193};
    for (std::size_t i = 0; i < holders.size(); ++i) {
        SCOPED_TRACE(holders[i].first);
        EXPECT_EQ(holders[i].second.first(), expected[i]);
        EXPECT_EQ(holders[i].second.second(), expected[i]);
    }
}

// A clone carries the record and shares nothing with it.
TEST(ScanTaskHolders, CloneCopiesTheRecord) {
    Version6::TaskSettingsHolder<Version6::OasSettings> holder(SampleV6Oas());
    const auto clone = holder.Clone();
    // The change is made after cloning and inside an area held by pointer. A clone that had copied
    // only the pointer would show the new name too.
    holder.record().ScanScope.value.at(0)->AreaName = L"changed";
    // Clone returns the base type, so the record can be reached only after a cast; the assertion
    // below guards the dereference.
    const auto* typed =
        dynamic_cast<const Version6::TaskSettingsHolder<Version6::OasSettings>*>(clone.get());
    ASSERT_NE(typed, nullptr);
    // Compared with a newly built sample, because the original holder no longer matches it.
    EXPECT_EQ(ServiceBytes(typed->record()), ServiceBytes(SampleV6Oas()));
}

// A policy of another task or family is refused with its family's line and changes nothing; the
// task's own policy is laid over the record.
TEST(ScanTaskHolders, PoliciesOfAnotherKindAreRefused) {
    // Policy holders of both families share PolicyHolderBase, so handing over the wrong one
    // compiles and has to be refused at run time.
    const PolicyHolder<OasPolicy> oas;
    const PolicyHolder<OdsPolicy> ods;
    const PolicyHolder<NetAppMonitorPolicy> netapp;
    const PolicyHolder<ICAPScannerPolicy> icap;
    const Version6::PolicyHolder<Version6::OasPolicy> v6_oas;
    const Version6::PolicyHolder<Version6::OdsPolicy> v6_ods;
    // The policy is kept as a pointer to one of the constants above, which live until the end of
    // the test.
    struct Case {
        const char* label;
        std::function<void(const PolicyHolderBase&)> apply;
        std::function<std::vector<char>()> bytes;
        const PolicyHolderBase* policy;
        int line;
    };
    TaskSettingsHolder<OasSettings> oas_holder(SampleOas());
    TaskSettingsHolder<OdsSettings> ods_holder(SampleOds());
    TaskSettingsHolder<NetAppMonitorSettings> netapp_holder(SampleNetApp());
    TaskSettingsHolder<ICAPScannerSettings> icap_holder(SampleIcap());
    Version6::TaskSettingsHolder<Version6::OasSettings> v6_oas_holder(SampleV6Oas());
    Version6::TaskSettingsHolder<Version6::OdsSettings> v6_ods_holder(SampleV6Ods());
    // Both closures hold the same holder by reference, so bytes sees whatever apply did to it. The
    // holder must outlive them.
    const auto entry = [](auto& holder) {
        return std::pair<std::function<void(const PolicyHolderBase&)>,
                         std::function<std::vector<char>()>>{
            [&holder](const PolicyHolderBase& p) { holder.ApplyPolicy(p); },
            [&holder] { return ServiceBytes(holder.record()); }};
    };
    // The address of policy is stored, so callers must pass a named object and not a temporary.
    const auto on = [&](const char* label, auto& holder, const PolicyHolderBase& policy, int line) {
        const auto [apply, bytes] = entry(holder);
        return Case{label, apply, bytes, &policy, line};
    };
    // The expected line depends on the family of the task holder and not on that of the policy: 38
    // for current holders and 74 for version-6 ones.
    const Case cases[] = {
        on("on-access given the version-6 on-access policy", oas_holder, v6_oas, 38),
        on("on-access given the on-demand policy", oas_holder, ods, 38),
        on("on-demand given the on-access policy", ods_holder, oas, 38),
        on("on-demand given the version-6 on-demand policy", ods_holder, v6_ods, 38),
        on("NetApp given the ICAP policy", netapp_holder, icap, 38),
        on("ICAP given the NetApp policy", icap_holder, netapp, 38),
        on("version-6 on-access given the on-access policy", v6_oas_holder, oas, 74),
        on("version-6 on-access given the version-6 on-demand policy", v6_oas_holder, v6_ods, 74),
        on("version-6 on-demand given the on-demand policy", v6_ods_holder, ods, 74),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Taken anew for each case, since several cases use the same holder one after the other.
        const std::vector<char> before = c.bytes();
        try {
            c.apply(*c.policy);
            ADD_FAILURE() << "applied";
        } catch (const Orvex::ProductError& e) {
            // Asserted, because the checks that follow dereference the context.
            ASSERT_TRUE(e.context());
            EXPECT_EQ(e.context()->code(), 503);
            // No cause is expected: the refusal is the original error and does not wrap another
            // one.
            EXPECT_FALSE(e.context()->cause());
            EXPECT_STREQ(e.context()->file(), "settings\\PolicyApplier");
            EXPECT_EQ(e.context()->line(), c.line);
        }
        // Stands after the try block, so a policy that was wrongly applied is also checked for
        // what it changed.
        EXPECT_EQ(c.bytes(), before);
    }

    // The own policy: a mandatory entry locks the field, at the policy's value.
    const auto trusted_zone_off = [](auto policy) {
        // The policy arrives by value, so each call changes and returns its own copy; the lambda
        // is generic because four policy types share this field.
        policy.UseTrustedZoneSettings.value = false;
        policy.UseTrustedZoneSettings.mandatory = true;
        return policy;
    };
    TaskSettingsHolder<NetAppMonitorSettings> fresh_netapp;
    fresh_netapp.ApplyPolicy(
        PolicyHolder<NetAppMonitorPolicy>(trusted_zone_off(NetAppMonitorPolicy())));
    EXPECT_TRUE(fresh_netapp.record().UseTrustedZoneSettings.locked);
    // Effective gives the policy's false because the field is now locked.
    EXPECT_FALSE(fresh_netapp.record().UseTrustedZoneSettings.Effective());
    Version6::TaskSettingsHolder<Version6::OdsSettings> fresh_v6_ods;
    fresh_v6_ods.ApplyPolicy(
        Version6::PolicyHolder<Version6::OdsPolicy>(trusted_zone_off(Version6::OdsPolicy())));
    EXPECT_TRUE(fresh_v6_ods.record().UseTrustedZoneSettings.locked);
    // The field's own value is still the default true: a policy is laid beside it and does not
    // overwrite it, so the own setting is not lost.
    EXPECT_TRUE(fresh_v6_ods.record().UseTrustedZoneSettings.value);
    Version6::TaskSettingsHolder<Version6::OasSettings> fresh_v6_oas;
    fresh_v6_oas.ApplyPolicy(
        Version6::PolicyHolder<Version6::OasPolicy>(trusted_zone_off(Version6::OasPolicy())));
    EXPECT_TRUE(fresh_v6_oas.record().UseTrustedZoneSettings.locked);
    TaskSettingsHolder<ICAPScannerSettings> fresh_icap;
    fresh_icap.ApplyPolicy(PolicyHolder<ICAPScannerPolicy>(trusted_zone_off(ICAPScannerPolicy())));
    EXPECT_TRUE(fresh_icap.record().UseTrustedZoneSettings.locked);
}

// The record written in the plain form with its version's minor lowered, read into start.
template <class Holder>
typename Holder::RecordType ReadPlainAtMinor(const typename Holder::RecordType& written,
                                             std::uint16_t minor,
                                             const typename Holder::RecordType& start) {
    // The complete record is written and only its minor is lowered afterwards, so a reader can
    // pass only by looking at the version. For a key that must be skipped, written and start have
    // to differ, or the test proves nothing.
    const Holder holder(written);
    const auto tree = StlDTree::CreateContainer();
    holder.WritePlainSettings(*tree);
    WriteVersion(*tree, kVersionInfoTag, 1, minor);
    Holder target(start);
    target.ReadPlainSettings(*tree);
    return target.record();
}

// The keys a stored minor lacks are not read, though present: they keep the target's values.
TEST(ScanTaskHolders, MinorGates) {
    {
        // The start values are the opposite of the written ones: the trusted zone is on here and
        // off in the sample, while the heuristic analyzer is off here and switched on in written.
        OasSettings start;
        start.UseTrustedZoneSettings.value = true;
        start.UseHeuristicAnalyzer.value = false;
        start.UseNubis.value = false;
        OasSettings written = SampleOas();
        written.UseHeuristicAnalyzer.value = true;
        // At minor 0 the access type and the three areas are read, but the trusted zone stays on
        // and the analyzer stays off.
        const auto v0 = ReadPlainAtMinor<TaskSettingsHolder<OasSettings>>(written, 0, start);
        EXPECT_EQ(v0.ScanByAccessType.value, kScanByAccessOnExecute);
        EXPECT_EQ(v0.ScanScope.value.size(), 3u);
        EXPECT_TRUE(v0.UseTrustedZoneSettings.value) << "key 4 from minor 1";
        EXPECT_FALSE(v0.UseHeuristicAnalyzer.value);
        // At minor 2 both switches take the written values, while UseNubis is written as true and
        // still stays false.
        const auto v2 = ReadPlainAtMinor<TaskSettingsHolder<OasSettings>>(written, 2, start);
        EXPECT_FALSE(v2.UseTrustedZoneSettings.value);
        EXPECT_TRUE(v2.UseHeuristicAnalyzer.value);
        EXPECT_EQ(v2.HeuristicAnalyzerLevel.value, kHeuristicDeep);
        EXPECT_FALSE(v2.UseNubis.value) << "key 7 from minor 3";
    }
    {
        // A default record is enough as the start, since the sample's connect-as record and
        // UseNubis differ from the defaults.
        NetAppMonitorSettings start;
        const auto v3 =
            ReadPlainAtMinor<TaskSettingsHolder<NetAppMonitorSettings>>(SampleNetApp(), 3, start);
        EXPECT_EQ(v3.CheckFilerStatusPeriod.value, 60u);
        EXPECT_TRUE(v3.NetAppConnectAsInfo.value == NetAppConnectAsInfo()) << "key 10 from 4";
        EXPECT_FALSE(v3.UseNubis.value);
        // One minor later the connect-as record is read, but UseNubis is still withheld, so the
        // two keys have separate gates.
        const auto v4 =
            ReadPlainAtMinor<TaskSettingsHolder<NetAppMonitorSettings>>(SampleNetApp(), 4, start);
        EXPECT_EQ(v4.NetAppConnectAsInfo.value.NetAppImpersonationLogin, L"DOMAIN\\сканер");
        EXPECT_FALSE(v4.UseNubis.value);
    }
    {
        ScanQuarantineSettings start;
        start.UseTrustedZoneSettings.value = false;
        start.UseHeuristicAnalyzer.value = false;
        ScanQuarantineSettings written = SampleQuarantine();
        // ScanAllObjects shows that the record was read at all; without it, a reader that does
        // nothing would also leave the trusted zone off.
        const auto v1 =
            ReadPlainAtMinor<TaskSettingsHolder<ScanQuarantineSettings>>(written, 1, start);
        EXPECT_FALSE(v1.UseTrustedZoneSettings.value) << "key 5 from minor 2";
        EXPECT_FALSE(v1.UseHeuristicAnalyzer.value);
        EXPECT_TRUE(v1.ScanAllObjects.value);
        // The same written record at minor 2 now switches the trusted zone on, which places the
        // gate between 1 and 2.
        const auto v2 =
            ReadPlainAtMinor<TaskSettingsHolder<ScanQuarantineSettings>>(written, 2, start);
        EXPECT_TRUE(v2.UseTrustedZoneSettings.value);
    }
    // Version-6 records are checked in both forms through Write and Read. The sample switches the
    // trusted zone off and the fresh target has it on, so true afterwards means that the key was
    // skipped.
    for (const SettingsForm form : kForms) {
        SCOPED_TRACE(FormLabel(form));
        Version6::TaskSettingsHolder<Version6::OasSettings> written(SampleV6Oas());
        const auto tree = StlDTree::CreateContainer();
        Write(written, *tree, form);
        WriteVersion(*tree, kVersionInfoTag, 1, 0);
        Version6::TaskSettingsHolder<Version6::OasSettings> target;
        Read(target, *tree, form);
        EXPECT_TRUE(target.record().UseTrustedZoneSettings.value) << "key 4 from minor 1";
        EXPECT_EQ(target.record().ScanByAccessType.value, 1);
    }
}

// The version-6 scan settings of version 1.0 lack the only-new switch and the modes: on-demand
// keys 30 to 36, on-access keys 27 to 33 keep the target's values.
TEST(ScanTaskHolders, Version6ScanSettingsMinorGate) {
    // Generic over the two scan-settings kinds, whose gated fields have the same names but
    // different ids. Written and start must be of the same kind.
    const auto check = [](auto written, auto start, SettingsForm form) {
        using Settings = decltype(written);
        const auto tree = StlDTree::CreateContainer();
        WriteRecord(written, *tree, form);
        WriteVersion(*tree, kVersionInfoTag, 1, 0);
        // A copy, so that start stays available as the expected value of the skipped fields.
        Settings read = start;
        ReadRecord(read, *tree, form);
        EXPECT_EQ(read.ScanType.value, written.ScanType.value);
        EXPECT_EQ(read.UseSkimline.value, written.UseSkimline.value);
        EXPECT_EQ(read.ScanOnlyNewAndChangedFiles.value, start.ScanOnlyNewAndChangedFiles.value);
        EXPECT_EQ(read.ScanArchivedMode.value, start.ScanArchivedMode.value);
        EXPECT_EQ(read.ScanOleMode.value, start.ScanOleMode.value);
        // The sample locks ScanOleMode, so in the service form this also shows that the flag is
        // skipped together with the value.
        EXPECT_EQ(read.ScanOleMode.locked, start.ScanOleMode.locked);
        // The same tree is raised to 1.1 and read again into the same record. The fields now take
        // the written values, which shows that the keys were stored all along and that only the
        // minor held them back.
        WriteVersion(*tree, kVersionInfoTag, 1, 1);
        ReadRecord(read, *tree, form);
        EXPECT_EQ(read.ScanOnlyNewAndChangedFiles.value, written.ScanOnlyNewAndChangedFiles.value);
        EXPECT_EQ(read.ScanArchivedMode.value, written.ScanArchivedMode.value);
        EXPECT_EQ(read.ScanOleMode.value, written.ScanOleMode.value);
    };
    for (const SettingsForm form : kForms) {
        SCOPED_TRACE(FormLabel(form));
        auto ods = SampleV6ScanSettings<Version6::OdsScanSettings>();
        ods.ScanOnlyNewAndChangedFiles.value = true;
        ods.ScanArchivedMode.value = 2;
        ods.ScanOleMode.value = 2;
        Version6::OdsScanSettings ods_start;
        // 7 and 8 occur in neither written record, where the modes are 2 or 1, so a kept value
        // cannot be confused with one that was read.
        ods_start.ScanArchivedMode.value = 7;
        ods_start.ScanOleMode.value = 8;
        check(ods, ods_start, form);
        // The on-access kind is run separately because its mode keys lie three ids lower; a reader
        // using the on-demand ids would fail here.
        auto oas = SampleV6ScanSettings<Version6::OasScanSettings>();
        oas.ScanOnlyNewAndChangedFiles.value = false;
        oas.ScanArchivedMode.value = 1;
        oas.ScanOleMode.value = 1;
        Version6::OasScanSettings oas_start;
        oas_start.ScanArchivedMode.value = 7;
        oas_start.ScanOleMode.value = 8;
        check(oas, oas_start, form);
    }
}

// Catches a record that writes a key it does not have or names one wrongly: ids through the
// in-memory tree, names through the XML container.
TEST(ScanTaskHolders, StoredShapes) {
    // Takes a holder of either kind and returns its plain form, in which a lockable field is a
    // single value and a record can be reached directly by its tag.
    const auto tree_of = [](const auto& holder) {
        const auto tree = StlDTree::CreateContainer();
        holder.WritePlainSettings(*tree);
        return tree;
    };
    const auto netapp = tree_of(TaskSettingsHolder<NetAppMonitorSettings>(SampleNetApp()));
    // The NetApp record has no key 1: its stored ids start at 2 with the area list and go up to
    // 11.
    EXPECT_FALSE(netapp->HasElement(Tag{1, L""}));
    EXPECT_TRUE(netapp->HasElement(Tag{2, L""}));
    EXPECT_TRUE(netapp->HasElement(Tag{11, L""}));
    const auto icap = tree_of(TaskSettingsHolder<ICAPScannerSettings>(SampleIcap()));
    // The ICAP record leaves out keys 1 and 3, so its ids have gaps and must not be renumbered to
    // close them.
    EXPECT_FALSE(icap->HasElement(Tag{1, L""}));
    EXPECT_FALSE(icap->HasElement(Tag{3, L""}));
    EXPECT_TRUE(icap->HasElement(Tag{10, L""}));
    const auto icap_scan = icap->GetArray(Tag{2, L"ScanScope"})
                               ->GetContainer(0)
                               ->GetContainer(Tag{4, L"ScanSettings"});
    // The short scan-settings layout leaves out ids 3 and 4 and ends at 24. Its version is 2.0, as
    // checked below, unlike the major 1 of the area around it.
    EXPECT_FALSE(icap_scan->HasElement(Tag{3, L""}));
    EXPECT_FALSE(icap_scan->HasElement(Tag{4, L""}));
    EXPECT_TRUE(icap_scan->HasElement(Tag{24, L""}));
    EXPECT_FALSE(icap_scan->HasElement(Tag{25, L""}));
    basalt::Serialization::VersionInfo version{};
    icap_scan->GetVersion(kVersionInfoTag, version);
    EXPECT_EQ(version.major, 2);
    EXPECT_EQ(version.minor, 0);

    for (const SettingsForm form : kForms) {
        SCOPED_TRACE(FormLabel(form));
        // Written through XML, where the name decides. The loop below asks for three different
        // names with the same id 1, and none may be found in the on-access kind.
        const auto v6_oas = ThroughXml([&](IContainer& c) {
            WriteRecord(SampleV6ScanSettings<Version6::OasScanSettings>(), c, form);
        });
        for (const wchar_t* missing : {L"ScanObjects", L"ScanSubfolders", L"ScanSubfiles"}) {
            EXPECT_FALSE(v6_oas->HasElement(Tag{1, missing}));
        }
        EXPECT_TRUE(v6_oas->HasElement(Tag{1, L"ScanType"}));
        EXPECT_TRUE(v6_oas->HasElement(Tag{33, L"ScanOleMode"}));
        // The on-demand kind stores three more fields in front, which moves ScanType from id 1 to
        // 4 and ScanOleMode from 33 to 36.
        const auto v6_ods = ThroughXml([&](IContainer& c) {
            WriteRecord(SampleV6ScanSettings<Version6::OdsScanSettings>(), c, form);
        });
        EXPECT_TRUE(v6_ods->HasElement(Tag{4, L"ScanType"}));
        EXPECT_TRUE(v6_ods->HasElement(Tag{36, L"ScanOleMode"}));
        // Ids: the on-access kind's key 1 holds the scan type.
        const auto tree = StlDTree::CreateContainer();
        WriteRecord(SampleV6ScanSettings<Version6::OasScanSettings>(), *tree, form);
        LONG scan_type = 0;
        // The plain form stores the number itself under the tag, the service form an array with
        // the own value as item 0. Both must give 3, the sample's own value, and not its policy
        // value 4.
        if (form == SettingsForm::kPlain) {
            tree->Get(Tag{1, L"ScanType"}, scan_type);
        } else {
            tree->GetArray(Tag{1, L"ScanType"})->Get(0, scan_type);
        }
        EXPECT_EQ(scan_type, 3);
        // The on-access kind ends at key 33, so an id of 34 would mean that the on-demand
        // numbering was used.
        EXPECT_FALSE(tree->HasElement(Tag{34, L""}));
    }
}

// A list is replaced whole: a third area of another major leaves the earlier list, an empty
// array replaces a list that had items.
TEST(ScanTaskHolders, ListsAreReplacedOnlyWhenWholeRead) {
    for (const auto& kind : kContainerKinds) {
        for (const SettingsForm form : kForms) {
            SCOPED_TRACE(testing::Message() << kind.label << ", " << FormLabel(form));
            const TaskSettingsHolder<OasSettings> written(SampleOas());
            // Only the third of three areas gets major 2, so the reader has already built two good
            // areas when it fails.
            const auto spoiled = kind.carry([&](IContainer& c) {
                Write(written, c, form);
                WriteVersion(*Item(c, L"ScanScope", 2, 2, form), kVersionInfoTag, 2, 0);
            });
            TaskSettingsHolder<OasSettings> target;
            // One area of a type that the written sample does not use. Its count and type together
            // show whether the old list is still in place.
            target.record().ScanScope.value = {
                MakeArea<OasSettings::ScanArea>(kAreaSystemMemory, L"", OasScanSettings())};
            EXPECT_THROW(Read(target, *spoiled, form), IncompatibleVersionError);
            ASSERT_EQ(target.record().ScanScope.value.size(), 1u);
            EXPECT_EQ(target.record().ScanScope.value[0]->AreaType, kAreaSystemMemory);

            // A default holder is written so that the stored lists are empty, then read into one
            // with three areas and an exclusion. A reader that appends, or skips an empty array,
            // would leave items behind.
            Version6::TaskSettingsHolder<Version6::OdsSettings> empty;
            const auto emptied = kind.carry([&](IContainer& c) { Write(empty, c, form); });
            Version6::TaskSettingsHolder<Version6::OdsSettings> full(SampleV6Ods());
            Read(full, *emptied, form);
            EXPECT_TRUE(full.record().ScanScope.value.empty());
            EXPECT_TRUE(full.record().ExcludedFromScanScope.value.empty());

            // The same check for the current family, on the exclusions, of which the target holds
            // two before the read.
            TaskSettingsHolder<OasSettings> no_exclusions;
            const auto none = kind.carry([&](IContainer& c) { Write(no_exclusions, c, form); });
            TaskSettingsHolder<OasSettings> with(SampleOas());
            Read(with, *none, form);
            EXPECT_TRUE(with.record().ExcludedFromScanScope.value.empty());
        }
    }
}

// The connect-as record: an empty password is a zero-length byte string in every container; a
// record of another major leaves the field whole, its policy value and flag included.
TEST(ScanTaskHolders, ConnectAs) {
    NetAppMonitorSettings sample = SampleNetApp();
    // Only the own password is emptied; the login stays, so the record as a whole still differs
    // from a default one.
    sample.NetAppConnectAsInfo.value.NetAppImpersonationPassword.clear();
    const TaskSettingsHolder<NetAppMonitorSettings> written(sample);
    const auto tree = StlDTree::CreateContainer();
    written.WritePlainSettings(*tree);
    // Starts with one byte, so an empty vector afterwards means that Get really replaced it with
    // the stored empty value.
    std::vector<unsigned char> password{1};
    tree->GetContainer(Tag{10, L"NetAppConnectAsInfo"})
        ->Get(Tag{3, L"NetAppImpersonationPassword"}, password);
    EXPECT_TRUE(password.empty());
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        // The target starts with a three-byte password, a policy login and the flag set. The read
        // has to replace the password with the empty one and clear the other two.
        TaskSettingsHolder<NetAppMonitorSettings> read(SampleNetApp());
        Read(read, *kind.carry([&](IContainer& c) { written.WritePlainSettings(c); }),
             SettingsForm::kPlain);
        const auto& field = read.record().NetAppConnectAsInfo;
        EXPECT_TRUE(field.value.NetAppImpersonationPassword.empty());
        EXPECT_EQ(field.value.NetAppImpersonationLogin, L"DOMAIN\\сканер");
        EXPECT_TRUE(field.policyValue == NetAppConnectAsInfo());
        EXPECT_FALSE(field.locked);
    }
    const auto newer = StlDTree::CreateContainer();
    TaskSettingsHolder<NetAppMonitorSettings>(SampleNetApp()).WritePlainSettings(*newer);
    // Only the nested connect-as record gets major 2; the record around it keeps its good version,
    // so the failure comes from within the read.
    WriteVersion(*newer->GetContainer(Tag{10, L"NetAppConnectAsInfo"}), kVersionInfoTag, 2, 0);
    TaskSettingsHolder<NetAppMonitorSettings> target(SampleNetApp());
    try {
        target.ReadPlainSettings(*newer);
        ADD_FAILURE() << "read";
    } catch (const IncompatibleVersionError& e) {
        // The same too-new line that the connect-as row in
        // EveryReaderRejectsOtherMajorsWithItsLines expects.
        EXPECT_EQ(e.context()->line(), 3928);
    }
    // A plain read that succeeds clears the policy value and the flag, as the loop above shows.
    // Both are still here, so the field must not be reset before its record has been read.
    EXPECT_EQ(target.record().NetAppConnectAsInfo.policyValue.NetAppImpersonationLogin, L"policy");
    EXPECT_TRUE(target.record().NetAppConnectAsInfo.locked);
}

}  // namespace
