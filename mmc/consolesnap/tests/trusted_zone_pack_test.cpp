// Packing and unpacking the trusted-zone section: round trips, older minors and refused blobs.
#include "trusted_zone_pack.h"

#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "consolesnap_testing/trusted_zone_compare.h"
#include "datastruct/variant_helpers.h"

#include "com/bstr.h"
#include "com/owners.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

namespace S = Orvex::Settings;
using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;
using Rule = S::TrustedZoneSettings::ExclusionRule;
using Process = S::TrustedZoneSettings::TrustedProcess;

// The number reaches the path, the second mask and the description, so rules of different numbers
// compare unequal. Each call builds a new object, which is why the tests compare the pointed-to
// rules and not the pointers.
boost::shared_ptr<Rule> MakeRule(int n) {
    auto rule = boost::make_shared<Rule>();
    // Odd numbers give a disabled rule and even ones an enabled rule: MakeRule(1) is off,
    // MakeRule(2) is on, so a list of both carries the two states.
    rule->Enabled = n % 2 == 0;
    rule->UseObjects = true;
    rule->Objects = {boost::make_shared<Rule::Object>(3, L"C:\\dir" + std::to_wstring(n) + L"\\")};
    rule->UseThreatNameMasks = true;
    rule->ThreatNameMasks = {L"EICAR*", L"Trojan." + std::to_wstring(n)};
    rule->ApplyForFileMonitor = false;
    // Written as false because OlderMinors expects true for a rule of minor 0; only a default can
    // give that true, not the stored key.
    rule->ApplyForScriptChecker = false;
    rule->Description = L"правило " + std::to_wstring(n);
    // This flag and the next are written as true, so a reader that skips their keys for an older
    // minor is seen by the false it leaves.
    rule->ApplyForNetAppMonitor = true;
    rule->ApplyForICAPScanner = true;
    return rule;
}

// The value and the policy value differ in every field, so a reader that swaps or drops one of
// them fails the comparison. The second argument of Lockable is the policy value, as the last
// check on the sample in RoundTrip shows.
S::TrustedZoneSettings Sample() {
    S::TrustedZoneSettings settings;
    settings.TrustedProcessesEnabled = S::Lockable<bool>(true, false);
    settings.TrustedProcessesEnabled.locked = true;
    settings.TrustAllBackupReadOperations = S::Lockable<bool>(false, true);
    settings.TrustedProcesses.value = {boost::make_shared<Process>(
        L"a.exe", L"C:\\a\\", std::vector<unsigned char>{1, 2, 3}, 7, false)};
    settings.TrustedProcesses.policyValue = {
        boost::make_shared<Process>(L"b.exe", L"D:\\b\\", std::vector<unsigned char>{9}, 2)};
    settings.TrustedProcesses.locked = true;
    // Two rules against one: exchanged lists show by their sizes alone, before any rule is
    // compared.
    settings.ExclutionRules.value = {MakeRule(1), MakeRule(2)};
    settings.ExclutionRules.policyValue = {MakeRule(3)};
    settings.ExclutionRules.locked = true;
    return settings;
}

// The packed blob with its tree changed by edit.
platform::unique_variant Repacked(const S::TrustedZoneSettings& settings,
                                  const std::function<void(IContainer&)>& edit) {
    // The steps are pack, take the bytes out, parse them to a tree, edit the tree, write it back
    // and wrap it again. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    platform::unique_variant blob;
    EXPECT_TRUE(Orvex::PackTrustedZoneSettings(settings, blob.get()));
    std::vector<char> bytes;
    EXPECT_TRUE(VariantToBinary(*blob.get(), bytes));
    const auto tree = basalt::Serialization::StlDTree::CreateContainerFromRange(
        bytes.data(), bytes.data() + bytes.size());
    edit(*tree);
    // The vector still holds the unedited blob; it is emptied so that only the edited tree's bytes
    // reach the result.
    bytes.clear();
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    platform::unique_variant out;
    EXPECT_TRUE(BinaryToVariant(bytes, out.get()));
    return out;
}

// The rules sit two arrays deep: the first inner array is the list of own values, and its first
// container is rule 1 of the sample. An edit made through the returned pointer therefore shows up
// as value[0] after unpacking.
boost::shared_ptr<IContainer> FirstRule(IContainer& section) {
    return section.GetArray(Tag{4, L"ExclutionRules"})->GetArray(0)->GetContainer(0);
}

}  // namespace

// Locks and second values of every field survive; a lost second list or flag shows here.
TEST(TrustedZonePack, RoundTrip) {
    const S::TrustedZoneSettings sample = Sample();
    platform::unique_variant blob;
    ASSERT_TRUE(Orvex::PackTrustedZoneSettings(sample, blob.get()));
    EXPECT_EQ(blob->vt, VT_ARRAY | VT_UI1);
    S::TrustedZoneSettings read;
    ASSERT_TRUE(Orvex::UnpackTrustedZoneSettings(*blob.get(), read));
    EXPECT_TRUE(Orvex::testing::SameInEveryField(read, sample));
    // These checks name single fields beside the whole comparison, so they still catch a loss if
    // SameInEveryField itself misses a field.
    EXPECT_TRUE(read.ExclutionRules.locked);
    ASSERT_EQ(read.ExclutionRules.policyValue.size(), 1u);
    EXPECT_TRUE(*read.ExclutionRules.policyValue[0] == *MakeRule(3));
    ASSERT_EQ(read.ExclutionRules.value.size(), 2u);
    EXPECT_TRUE(*read.ExclutionRules.value[1] == *MakeRule(2));
    ASSERT_EQ(read.TrustedProcesses.value.size(), 1u);
    EXPECT_TRUE(*read.TrustedProcesses.value[0] == *sample.TrustedProcesses.value[0]);
    EXPECT_EQ(read.TrustedProcesses.value[0]->ExecuteModuleHashType, 7);
    EXPECT_TRUE(read.TrustAllBackupReadOperations.policyValue);

    S::TrustedZoneSettings defaults;
    ASSERT_TRUE(Orvex::PackTrustedZoneSettings(defaults, blob.get()));
    // Starting from the full sample proves that unpacking defaults also clears: a list or lock
    // left over from the sample would make the comparison fail.
    S::TrustedZoneSettings readDefaults = sample;
    ASSERT_TRUE(Orvex::VariantToTrustedZoneSettings(*blob.get(), readDefaults));
    EXPECT_TRUE(Orvex::testing::SameInEveryField(readDefaults, defaults));
}

// Blobs that do not unpack leave the record as it was.
TEST(TrustedZonePack, RefusedBlobs) {
    const S::TrustedZoneSettings sample = Sample();
    platform::unique_variant empty;
    platform::unique_variant text;
    text->vt = VT_BSTR;
    text->bstrVal = SysAllocString(L"settings");
    platform::unique_variant major2 = Repacked(sample, [](IContainer& section) {
        basalt::Serialization::WriteVersion(section, basalt::Serialization::kVersionInfoTag, 2, 1);
    });
    // Here the section's own version stays readable and only one rule has major 2. That single
    // rule must refuse the whole section, not just drop out of the list.
    platform::unique_variant rule2 = Repacked(sample, [](IContainer& section) {
        basalt::Serialization::WriteVersion(*FirstRule(section),
                                            basalt::Serialization::kVersionInfoTag, 2, 0);
    });
    platform::unique_variant garbage;
    ASSERT_TRUE(BinaryToVariant(std::vector<unsigned char>{1, 2, 3, 4, 5}, garbage.get()));
    // An array of no bytes is a different case from the empty variant above: it has the right type
    // and fails only on its content.
    platform::unique_variant noBytes;
    ASSERT_TRUE(BinaryToVariant(std::vector<unsigned char>{}, noBytes.get()));
    // The table holds plain pointers into the variants above, so those owners have to outlive the
    // loop.
    const struct {
        const char* label;
        const VARIANT* blob;
    } cases[] = {{"empty", empty.get()},     {"text", text.get()},
                 {"major 2", major2.get()},  {"rule major 2", rule2.get()},
                 {"garbage", garbage.get()}, {"no bytes", noBytes.get()}};
    for (const auto& c : cases) {
        // The record starts as the sample, so a reader that fills some fields before it fails is
        // caught by the comparison below.
        S::TrustedZoneSettings read = sample;
        EXPECT_FALSE(Orvex::UnpackTrustedZoneSettings(*c.blob, read)) << c.label;
        EXPECT_TRUE(Orvex::testing::SameInEveryField(read, sample)) << c.label;
    }
}

// A section of 1.0 has no rules; rules of older minors read the keys they have.
TEST(TrustedZonePack, OlderMinors) {
    const S::TrustedZoneSettings sample = Sample();
    // Only the version number changes and the rules' keys remain in the tree. The empty lists
    // checked below thus come from the version, not from absent data.
    platform::unique_variant section10 = Repacked(sample, [](IContainer& section) {
        basalt::Serialization::WriteVersion(section, basalt::Serialization::kVersionInfoTag, 1, 0);
    });
    S::TrustedZoneSettings read;
    ASSERT_TRUE(Orvex::UnpackTrustedZoneSettings(*section10.get(), read));
    EXPECT_TRUE(read.ExclutionRules.value.empty());
    EXPECT_TRUE(read.ExclutionRules.policyValue.empty());
    EXPECT_FALSE(read.ExclutionRules.locked);
    EXPECT_TRUE(read.TrustedProcesses.locked);

    // The minors fall on both sides of the limits: the description and script flag are read at 2
    // and 3 but not at 0, the NetApp flag only at 3, and the ICAP flag at none of them.
    for (const std::uint16_t minor : {0, 2, 3}) {
        SCOPED_TRACE(minor);
        platform::unique_variant blob = Repacked(sample, [&](IContainer& section) {
            basalt::Serialization::WriteVersion(*FirstRule(section),
                                                basalt::Serialization::kVersionInfoTag, 1, minor);
        });
        S::TrustedZoneSettings older;
        ASSERT_TRUE(Orvex::UnpackTrustedZoneSettings(*blob.get(), older));
        // The second rule keeps its own version, and both must still be read: rules of different
        // minors can stand in one list.
        ASSERT_EQ(older.ExclutionRules.value.size(), 2u);
        const Rule& rule = *older.ExclutionRules.value[0];
        EXPECT_EQ(rule.ApplyForScriptChecker, minor < 1 ? true : false);
        EXPECT_EQ(rule.Description, minor < 1 ? L"" : L"правило 1");
        EXPECT_EQ(rule.ApplyForNetAppMonitor, minor >= 3);
        EXPECT_FALSE(rule.ApplyForICAPScanner);
        EXPECT_EQ(rule.ThreatNameMasks, MakeRule(1)->ThreatNameMasks);
    }
}
