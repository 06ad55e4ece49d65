// The scan-settings layouts: defaults with their stored keys, equality over every field and by
// effective value, deep copies, round trips in both forms and containers, the minor versions of
// the lockable layout, and readers that refuse a version or a key.
#include "settings/scan_settings.h"

#include "scan_field_flips.h"
#include "settings_test_support.h"
#include "stored_keys.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "settings/scan_settings_ser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;
using namespace settings_testing;

using Key = StoredKey<ScanAction, HSMOptions>;
using Action = Nested<ScanAction>;

const Action kRecommended{ScanAction{}};

// The on-access keys from 1 to 34; the short layouts keep 1, 2 and 5 to 24.
std::vector<Key> PlainKeys(bool full) {
    std::vector<Key> keys = {
        {1, L"ScanType", LONG{2}},
        {2, L"ScanExtensionMasks", EmptyList{}},
        {3, L"ScanSectors", true},
        {4, L"ScanStreams", true},
        {5, L"ScanArchived", false},
        {6, L"ScanSfxArchived", true},
        {7, L"ScanMailBases", false},
        {8, L"ScanPlainMail", false},
        {9, L"ScanPacked", true},
        {10, L"ScanOle", true},
        {11, L"UseTimeLimit", true},
        {12, L"TimeLimit", ULONG{60}},
        {13, L"UseSizeLimit", true},
        {14, L"SizeLimit", ULONG{8388608}},
        {15, L"InfectedFirstAction", kRecommended},
        {16, L"InfectedSecondAction", kRecommended},
        {17, L"SuspiciousFirstAction", kRecommended},
        {18, L"SuspiciousSecondAction", kRecommended},
        {19, L"UseAdvancedActions", false},
        {20, L"AdvancedActions", EmptyList{}},
        {21, L"UseExcludeMasks", false},
        {22, L"ExcludeMasks", EmptyList{}},
        {23, L"UseExcludeThreats", false},
        {24, L"ExcludeThreats", EmptyList{}},
        {25, L"UseFastmark", true},
        {26, L"UseSkimline", true},
        {27, L"ScanOnlyNewAndChangedFiles", true},
        {28, L"ScanArchivedMode", LONG{2}},
        {29, L"ScanSfxArchivedMode", LONG{2}},
        {30, L"ScanMailBasesMode", LONG{2}},
        {31, L"ScanPlainMailMode", LONG{2}},
        {32, L"ScanPackedMode", LONG{2}},
        {33, L"ScanOleMode", LONG{2}},
        {34, L"UseMicrosoftSignChecking", false},
    };
    if (full) return keys;
    std::vector<Key> short_keys;
    for (const Key& key : keys) {
        if (key.id <= 2 || (key.id >= 5 && key.id <= 24)) short_keys.push_back(key);
    }
    return short_keys;
}

const std::vector<Key> kOdsKeys = {
    {1, L"ScanObjects", true},
    {2, L"ScanSubfolders", true},
    {3, L"ScanSubfiles", true},
    {4, L"ScanType", LONG{1}},
    {5, L"ScanExtensionMasks", EmptyList{}},
    {6, L"ScanSectors", true},
    {7, L"ScanStreams", true},
    {8, L"ScanArchived", true},
    {9, L"ScanSfxArchived", true},
    {10, L"ScanMailBases", false},
    {11, L"ScanPlainMail", false},
    {12, L"ScanPacked", true},
    {13, L"ScanOle", true},
    {14, L"UseTimeLimit", false},
    {15, L"TimeLimit", ULONG{60}},
    {16, L"UseSizeLimit", false},
    {17, L"SizeLimit", ULONG{8388608}},
    {18, L"InfectedFirstAction", kRecommended},
    {19, L"InfectedSecondAction", kRecommended},
    {20, L"SuspiciousFirstAction", kRecommended},
    {21, L"SuspiciousSecondAction", kRecommended},
    {22, L"UseAdvancedActions", false},
    {23, L"AdvancedActions", EmptyList{}},
    {24, L"UseExcludeMasks", false},
    {25, L"ExcludeMasks", EmptyList{}},
    {26, L"UseExcludeThreats", false},
    {27, L"ExcludeThreats", EmptyList{}},
    {28, L"UseFastmark", true},
    {29, L"UseSkimline", true},
    {30, L"ScanOnlyNewAndChangedFiles", false},
    {31, L"ScanArchivedMode", LONG{1}},
    {32, L"ScanSfxArchivedMode", LONG{1}},
    {33, L"ScanMailBasesMode", LONG{1}},
    {34, L"ScanPlainMailMode", LONG{1}},
    {35, L"ScanPackedMode", LONG{1}},
    {36, L"ScanOleMode", LONG{1}},
    {37, L"UseMicrosoftSignChecking", true},
    {38, L"ScanHSMOptions", Nested<HSMOptions>{HSMOptions{}}},
};

// The service form's bytes in the in-memory tree: equal bytes mean equal values, policy values
// and flags, field by field.
template <class Record>
std::vector<char> ServiceBytes(const Record& record) {
    const auto tree = StlDTree::CreateContainer();
    WriteRecord(record, *tree);
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    return bytes;
}

// Catches a default, key id, key name, stored type or version that differs from the stored form
// the service reads, in any layout and either form.
TEST(ScanSettings, DefaultsAsStored) {
    ExpectStoredKeys(OasScanSettings(), PlainKeys(true), false, 2, 0);
    ExpectStoredKeys(NetAppScanSettings(), PlainKeys(false), false, 2, 0);
    ExpectStoredKeys(IcapScanSettings(), PlainKeys(false), false, 2, 0);
    ExpectStoredKeys(OdsScanSettings(), kOdsKeys, true, 1, 3);

    // The embedded records' defaults.
    const OasScanSettings::ActionsOnVerdict verdict;
    EXPECT_EQ(verdict.Verdict, 1);
    EXPECT_TRUE(verdict.Actions.empty());
    const OasScanSettings::ActionsOnVerdict::ActionsOnCertainty certainty;
    EXPECT_EQ(certainty.DetectCertainty, 0);
    EXPECT_EQ(certainty.FirstAction.ActionType, kActionRecommended);
    EXPECT_EQ(certainty.SecondAction.ActionType, kActionRecommended);
    const HSMOptions hsm;
    EXPECT_EQ(hsm.ActionType, kHsmScanResidentPart);
    EXPECT_TRUE(hsm.ScanRecentlyTouched);
    EXPECT_FALSE(hsm.ScanNoRecall);
    EXPECT_EQ(hsm.TouchedInDays, 15u);
}

// Catches an equality that skips a field, or a layout whose fields interfere.
template <class S>
void ExpectEveryFieldCompared(const std::vector<FieldFlip<S>>& flips) {
    const S base;
    EXPECT_TRUE(base == S());
    for (const auto& f : flips) {
        S changed;
        f.flip(changed);
        EXPECT_FALSE(changed == base) << f.field;
    }
}

TEST(ScanSettings, EqualityComparesEveryField) {
    ExpectEveryFieldCompared(PlainFieldFlips<OasScanSettings>());
    ExpectEveryFieldCompared(PlainFieldFlips<NetAppScanSettings>());
    ExpectEveryFieldCompared(PlainFieldFlips<IcapScanSettings>());
    ExpectEveryFieldCompared(OdsFieldFlips());

    // Masks and nested actions compare in order and exactly.
    OasScanSettings a;
    OasScanSettings b;
    a.ExcludeMasks = {L"*.log", L"*.tmp"};
    b.ExcludeMasks = {L"*.tmp", L"*.log"};
    EXPECT_FALSE(a == b);
    b.ExcludeMasks = {L"*.LOG", L"*.tmp"};
    EXPECT_FALSE(a == b);
    Flip(a.AdvancedActions);
    b = a;
    b.AdvancedActions[0]->Actions[0]->SecondAction.ActionType = kActionDelete;
    EXPECT_FALSE(a == b);
}

// Catches a lockable layout that compares own values, flags or policy values not in force.
TEST(ScanSettings, LockableLayoutComparesEffectiveValues) {
    OdsScanSettings a;
    OdsScanSettings b;
    a.TimeLimit = Lockable<ULONG>(10, 99);
    a.TimeLimit.locked = true;
    b.TimeLimit = Lockable<ULONG>(20, 99);
    b.TimeLimit.locked = true;
    EXPECT_TRUE(a == b) << "both locked to 99";
    b.TimeLimit = Lockable<ULONG>(99, 5);
    EXPECT_TRUE(a == b) << "one locked to 99, one with its own 99";
    b.TimeLimit.locked = true;
    EXPECT_FALSE(a == b);

    a = OdsScanSettings();
    b = OdsScanSettings();
    a.ScanHSMOptions.policyValue.TouchedInDays = 1;
    EXPECT_TRUE(a == b) << "policy value not in force";
    a.ScanHSMOptions.locked = true;
    EXPECT_FALSE(a == b);
}

// Catches a copy that shares an advanced-actions element, or its actions, with the source.
TEST(ScanSettings, CopiesAreDeep) {
    OdsScanSettings source;
    Flip(source.AdvancedActions.value);
    Flip(source.AdvancedActions.policyValue);
    OdsScanSettings copy;
    copy = source;
    EXPECT_TRUE(copy == source);
    for (auto* list : {&copy.AdvancedActions.value, &copy.AdvancedActions.policyValue}) {
        (*list)[0]->Verdict = 9;
        (*list)[0]->Actions[1]->FirstAction.ActionType = kActionDelete;
    }
    EXPECT_EQ(source.AdvancedActions.value[0]->Verdict, 4);
    EXPECT_EQ(source.AdvancedActions.policyValue[0]->Actions[1]->FirstAction.ActionType,
              kActionRecommended);
    EXPECT_FALSE(copy == source);

    const OasScanSettings plain_source = AllFlipped(PlainFieldFlips<OasScanSettings>());
    OasScanSettings plain_copy(plain_source);
    plain_copy.AdvancedActions[0]->Actions[0]->DetectCertainty = 3;
    EXPECT_EQ(plain_source.AdvancedActions[0]->Actions[0]->DetectCertainty, 1);
}

// Catches a field lost, swapped or narrowed on the way through either container in either form,
// and, in the service form, a lost policy value or flag.
TEST(ScanSettings, RoundTrips) {
    OdsScanSettings ods = AllFlipped(OdsFieldFlips());
    ods.ScanType.policyValue = kScanTypeByMasks;
    ods.ScanType.locked = true;
    ods.ExcludeThreats.policyValue = {L"Trojan.Win32.*"};
    ods.InfectedFirstAction.policyValue.ActionType = kActionDelete;
    ods.ScanHSMOptions.policyValue.TouchedInDays = 2;
    ods.ScanHSMOptions.locked = true;
    for (const auto& kind : kContainerKinds) {
        for (const SettingsForm form : kForms) {
            SCOPED_TRACE(testing::Message() << kind.label << ", " << FormLabel(form));
            const auto oas = AllFlipped(PlainFieldFlips<OasScanSettings>());
            EXPECT_TRUE(Carry(kind, oas, form) == oas);
            const auto netapp = AllFlipped(PlainFieldFlips<NetAppScanSettings>());
            EXPECT_TRUE(Carry(kind, netapp, form) == netapp);
            const auto icap = AllFlipped(PlainFieldFlips<IcapScanSettings>());
            EXPECT_TRUE(Carry(kind, icap, form) == icap);

            const OdsScanSettings read = Carry(kind, ods, form);
            if (form == SettingsForm::kService) {
                EXPECT_EQ(ServiceBytes(read), ServiceBytes(ods));
                continue;
            }
            // The plain form carries the own values; the read clears policy values and flags.
            OdsScanSettings own = ods;
            own.ScanType.locked = false;
            own.ScanHSMOptions.locked = false;
            EXPECT_TRUE(read == own);
            EXPECT_FALSE(read.ScanType.locked || read.ScanHSMOptions.locked);
            EXPECT_TRUE(read.ExcludeThreats.policyValue.empty());
            EXPECT_EQ(read.InfectedFirstAction.policyValue.ActionType, kActionRecommended);
            EXPECT_EQ(read.ScanHSMOptions.policyValue, HSMOptions());
        }
    }
}

// Catches keys of later minors read from an older record, or fields it lacks reset instead of
// kept.
TEST(ScanSettings, LockableLayoutReadsWhatTheMinorHas) {
    const OdsScanSettings all = AllFlipped(OdsFieldFlips());
    struct Case {
        std::uint16_t minor;
        std::uint32_t last_read;  // the last key id read
    } const cases[] = {{0, 29}, {1, 36}, {2, 37}, {3, 38}, {9, 38}};
    for (const auto& kind : kContainerKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << kind.label << ", minor " << c.minor);
            const auto container = kind.carry([&](IContainer& w) {
                WriteRecord(all, w);
                WriteVersion(w, kVersionInfoTag, 1, c.minor);
            });
            OdsScanSettings read;
            ReadRecord(read, *container);
            const OdsScanSettings defaults;
            EXPECT_EQ(read.UseSkimline.value, all.UseSkimline.value) << "key 29";
            EXPECT_EQ(read.ScanOnlyNewAndChangedFiles.value,
                      (c.last_read >= 30 ? all : defaults).ScanOnlyNewAndChangedFiles.value);
            EXPECT_EQ(read.ScanOleMode.value,
                      (c.last_read >= 36 ? all : defaults).ScanOleMode.value);
            EXPECT_EQ(read.UseMicrosoftSignChecking.value,
                      (c.last_read >= 37 ? all : defaults).UseMicrosoftSignChecking.value);
            EXPECT_EQ(read.ScanHSMOptions.value,
                      (c.last_read >= 38 ? all : defaults).ScanHSMOptions.value);
        }
    }
    // The on-access and short readers read all their keys whatever the minor.
    const auto oas = AllFlipped(PlainFieldFlips<OasScanSettings>());
    const auto container = ThroughTree([&](IContainer& w) {
        WriteRecord(oas, w);
        WriteVersion(w, kVersionInfoTag, 2, 0xFFFF);
    });
    OasScanSettings read;
    ReadRecord(read, *container);
    EXPECT_TRUE(read == oas);
}

// Catches a reader that accepts another major, names another source, or changes the record
// before it fails; the same for the embedded records and for a missing or mistyped key.
TEST(ScanSettings, RefusedRecordsStayUnchanged) {
    struct Case {
        const char* label;
        void (*spoil)(IContainer&);
        bool version_error;
        bool tree_only = false;  // the VARIANT container reads one value as a list of one
    } const cases[] = {
        {"major 0", [](IContainer& c) { WriteVersion(c, kVersionInfoTag, 0, 3); }, true},
        {"major 2", [](IContainer& c) { WriteVersion(c, kVersionInfoTag, 2, 0); }, true},
        {"nested action of major 2",
         [](IContainer& c) {
             const auto action = c.GetArray(Tag{21, L"SuspiciousSecondAction"})->GetContainer(0);
             WriteVersion(*action, kVersionInfoTag, 2, 0);
         },
         true},
        {"nested verdict of major 0",
         [](IContainer& c) {
             const auto verdict =
                 c.GetArray(Tag{23, L"AdvancedActions"})->GetArray(0)->GetContainer(0);
             WriteVersion(*verdict, kVersionInfoTag, 0, 0);
         },
         true},
        {"HSM options of major 2",
         [](IContainer& c) {
             WriteVersion(*c.GetArray(Tag{38, L"ScanHSMOptions"})->GetContainer(1), kVersionInfoTag,
                          2, 0);
         },
         true},
        {"lockable as a plain value",
         [](IContainer& c) {
             c.Put(Tag{37, L"UseMicrosoftSignChecking"}, true);
         },
         false},
        {"masks as text",
         [](IContainer& c) {
             c.GetArray(Tag{5, L"ScanExtensionMasks"})->Set(0, std::wstring(L"*.exe"));
         },
         false, true},
    };
    OdsScanSettings written = AllFlipped(OdsFieldFlips());
    written.ScanExtensionMasks.value = {L"*.exe"};
    for (const auto& kind : kContainerKinds) {
        for (const Case& c : cases) {
            if (c.tree_only && &kind != &kContainerKinds[0]) continue;
            SCOPED_TRACE(testing::Message() << kind.label << ": " << c.label);
            const auto container = kind.carry([&](IContainer& w) {
                WriteRecord(written, w);
                c.spoil(w);
            });
            OdsScanSettings read;
            read.TimeLimit.value = 5;
            const std::vector<char> before = ServiceBytes(read);
            try {
                ReadRecord(read, *container);
                ADD_FAILURE() << "read";
            } catch (const IncompatibleVersionError& e) {
                EXPECT_TRUE(c.version_error);
                EXPECT_STREQ(e.context()->file(), "settings/task_settings_ser");
            } catch (const InvalidDataError&) {
                EXPECT_FALSE(c.version_error);
            }
            EXPECT_EQ(ServiceBytes(read), before);
        }
    }

    // A short-layout record missing a key.
    const auto partial = ThroughTree([](IContainer& w) {
        WriteVersion(w, kVersionInfoTag, 2, 0);
        w.Put(Tag{1, L"ScanType"}, LONG{3});
    });
    NetAppScanSettings netapp;
    EXPECT_THROW(ReadRecord(netapp, *partial), ContainerElementAccessError);
    EXPECT_EQ(netapp.ScanType, kScanTypeByFormat);
}

}  // namespace
