/*
 * Checks how registry values written by a test end up in a trusted zone record. A test builds key
 * paths from GetRegConstant for one layout, stores entries there, runs TrustedZoneSettingsLoader
 * for the same layout and compares the filled record with expected values. Layout 0 carries the
 * exclusion rule cases, layout 1 the choice between two rule keys, and layout 2 the trusted
 * processes. The entries must be stored before Load, and the layout in the key lookup must match
 * the loader's, or the loader would look under other keys.
 */
#include "settings_export/trusted_zone_loader.h"

#include "older_registry_support.h"

#include "basalt/util/md5.h"
#include "settings_export/reg_constants.h"
#include "settings_export/registry_key.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace Orvex::Migration::testing {
namespace {

using TrustedZone = Settings::Version6::TrustedZoneSettings;
using Rule = TrustedZone::ExclusionRule;
using TrustedZoneLoaderTest = OlderRegistryTest;

// Folds the 16-byte MD5 digest to 8 bytes by XOR of its two halves, so result byte 0 is digest[0]
// ^ digest[8] and byte 7 is digest[7] ^ digest[15]. Computing it here keeps the expected hash
// independent of the loader.
std::vector<unsigned char> FoldedMd5(const std::string& bytes) {
    const basalt::Md5Digest digest = basalt::ComputeMd5(bytes.data(), bytes.size());
    std::vector<unsigned char> hash(8);
    for (std::size_t i = 0; i < 8; ++i) hash[i] = digest[i] ^ digest[i + 8];
    return hash;
}

// Builds an expected rule with every compared field given by the caller. Objects arrive as plain
// values and are moved into shared pointers of their own, the form the record stores.
Rule MakeRule(bool enabled, bool use_objects, std::vector<Rule::Object> objects, bool use_masks,
              std::vector<std::wstring> masks, bool monitor, bool on_demand,
              std::wstring description) {
    Rule rule;
    rule.Enabled = enabled;
    rule.UseObjects = use_objects;
    for (Rule::Object& object : objects) {
        rule.Objects.push_back(boost::make_shared<Rule::Object>(std::move(object)));
    }
    rule.UseThreatNameMasks = use_masks;
    rule.ThreatNameMasks = std::move(masks);
    rule.ApplyForFileMonitor = monitor;
    rule.ApplyForOnDemandScan = on_demand;
    rule.RuleDescription = std::move(description);
    return rule;
}

// Catches rules read past a missing value, wrong object types and paths, task lists compared
// loosely, and defaults invented for a rule key that cannot be opened.
TEST_F(TrustedZoneLoaderTest, ExclusionRulesAsStored) {
    const int layout = 0;
    const auto n = [](int entry) { return GetRegConstant(entry, 0); };
    const std::wstring root = n(0x5D);
    // The first three cases each lack one of the values 0x60, 0x61 and 0x64. What was read before
    // the gap is kept and the rest stays at the defaults: with 0x64 missing, Enabled is false as
    // stored, yet the trigger bits 0x07 and the object have no effect.
    struct Case {
        const char* label;
        std::vector<RegistryEntry> entries;  // below root\<case>
        Rule expected;
    };
    // Value 0x61 is a bit set: 0x01 turns on objects, 0x02 threat masks, 0x04 the task list. So
    // 0x05 with only "ods" listed gives objects on, file monitor off and on-demand on. For
    // objects, 0x6B = 1 keeps "C:\Data\" as type 3, 0x6B = 0 turns it into "C:\Data\*" of type 4,
    // and "*.log" is type 4 even with 0x6B = 1. Without 0x6B the object is dropped but the rule
    // stays. Without a task list key both tasks apply, while "OAS" matches neither.
    const Case cases[] = {
        {"no description",
         {DwordEntry(L"", n(0x60), 0), DwordEntry(L"", n(0x61), 0x07),
          StringEntry(L"\\Object", n(0x63), L"C:\\x")},
         MakeRule(false, true, {}, false, {}, true, true, L"")},
        {"no triggers",
         {DwordEntry(L"", n(0x60), 0), StringEntry(L"", n(0x64), L"d")},
         MakeRule(false, true, {}, false, {}, true, true, L"")},
        {"no enable",
         {DwordEntry(L"", n(0x61), 0), StringEntry(L"", n(0x64), L"d")},
         MakeRule(true, true, {}, false, {}, true, true, L"")},
        {"folder with sub-folders",
         {DwordEntry(L"", n(0x60), 1), DwordEntry(L"", n(0x61), 0x01),
          StringEntry(L"", n(0x64), L"folder"), StringEntry(L"\\Object", n(0x63), L"C:\\Data\\"),
          DwordEntry(L"\\Object", n(0x6B), 1)},
         MakeRule(true, true, {{3, L"C:\\Data\\"}}, false, {}, true, true, L"folder")},
        {"folder's files",
         {DwordEntry(L"", n(0x60), 1), DwordEntry(L"", n(0x61), 0x01),
          StringEntry(L"", n(0x64), L"files"), StringEntry(L"\\Object", n(0x63), L"C:\\Data\\"),
          DwordEntry(L"\\Object", n(0x6B), 0)},
         MakeRule(true, true, {{4, L"C:\\Data\\*"}}, false, {}, true, true, L"files")},
        {"file mask",
         {DwordEntry(L"", n(0x60), 1), DwordEntry(L"", n(0x61), 0x01),
          StringEntry(L"", n(0x64), L"mask"), StringEntry(L"\\Object", n(0x63), L"*.log"),
          DwordEntry(L"\\Object", n(0x6B), 1)},
         MakeRule(true, true, {{4, L"*.log"}}, false, {}, true, true, L"mask")},
        {"object without Recurse",
         {DwordEntry(L"", n(0x60), 1), DwordEntry(L"", n(0x61), 0x01),
          StringEntry(L"", n(0x64), L"half"), StringEntry(L"\\Object", n(0x63), L"C:\\Data\\")},
         MakeRule(true, true, {}, false, {}, true, true, L"half")},
        {"on-demand only",
         {DwordEntry(L"", n(0x60), 1), DwordEntry(L"", n(0x61), 0x05),
          StringEntry(L"", n(0x64), L"ods"), StringEntry(L"\\TaskList", n(0x67), L"ods")},
         MakeRule(true, true, {}, false, {}, false, true, L"ods")},
        {"both tasks and a threat mask",
         {DwordEntry(L"", n(0x60), 1), DwordEntry(L"", n(0x61), 0x06),
          StringEntry(L"", n(0x64), L"both"), StringEntry(L"", n(0x65), L"not-a-virus:*"),
          StringEntry(L"\\TaskList", n(0x67), L"ods"), StringEntry(L"\\TaskList", n(0x68), L"oas")},
         MakeRule(true, false, {}, true, {L"not-a-virus:*"}, true, true, L"both")},
        {"task list without its key",
         {DwordEntry(L"", n(0x60), 1), DwordEntry(L"", n(0x61), 0x04),
          StringEntry(L"", n(0x64), L"none")},
         MakeRule(true, false, {}, false, {}, true, true, L"none")},
        {"upper-case task names",
         {DwordEntry(L"", n(0x60), 1), DwordEntry(L"", n(0x61), 0x04),
          StringEntry(L"", n(0x64), L"upper"), StringEntry(L"\\TaskList", n(0x67), L"OAS")},
         MakeRule(true, false, {}, false, {}, false, false, L"upper")},
        {"threat mask missing",
         {DwordEntry(L"", n(0x60), 1), DwordEntry(L"", n(0x61), 0x02),
          StringEntry(L"", n(0x64), L"nomask")},
         MakeRule(true, false, {}, true, {}, true, true, L"nomask")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::vector<RegistryEntry> entries = cases[i].entries;
        // Numbering from 100 gives the twelve cases the keys 100 to 111. With equal length, order
        // by name is also order by number, whereas "10" would sort before "2". The checks below
        // rely on rules coming back in case order.
        const std::wstring key = root + L"\\" + std::to_wstring(100 + i);
        // An entry with an empty key lands on the rule's own key; "\Object" of case 3 becomes
        // root\103\Object.
        for (RegistryEntry& entry : entries) entry.key = key + entry.key;
        ASSERT_EQ(WriteEntries(entries), ERROR_SUCCESS) << cases[i].label;
    }
    TrustedZone zone;
    // A rule is already in the list, so a loader that clears or overwrites the list is noticed:
    // the size must be 13, and case i is found at index i + 1.
    zone.ExclutionRules.value.push_back(boost::make_shared<Rule>());
    ASSERT_TRUE(TrustedZoneSettingsLoader(layout).Load(zone));
    ASSERT_EQ(zone.ExclutionRules.value.size(), std::size(cases) + 1) << "appended";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(*zone.ExclutionRules.value[i + 1], cases[i].expected) << cases[i].label;
    }
    // No trusted process key was written, so the flag must be off.
    EXPECT_FALSE(zone.TrustedProcessesEnabled.value);

    RegKeyHandle rules;
    // The parent key has to open first; otherwise the empty result below could come from a bad
    // handle and not from the missing rule key.
    ASSERT_TRUE(OpenKeyForReading(HKEY_LOCAL_MACHINE, root, rules));
    EXPECT_FALSE(ReadExclusionRule(rules.get(), L"missing", layout)) << "no rule made up";
}

// Catches a fallback key read when the first exists, or not read when it is missing.
TEST_F(TrustedZoneLoaderTest, RulesFallBackToTheDefaultKey) {
    const auto n = [](int entry) { return GetRegConstant(entry, 1); };
    // Only the fallback key exists at this point. Enabled is stored as 0 because a rule's default
    // is true, so false proves that the value was really read.
    ASSERT_EQ(WriteEntries({DwordEntry(n(0x5E) + L"\\0", n(0x60), 0)}), ERROR_SUCCESS);
    TrustedZone zone;
    ASSERT_TRUE(TrustedZoneSettingsLoader(1).Load(zone));
    ASSERT_EQ(zone.ExclutionRules.value.size(), 1u);
    EXPECT_FALSE(zone.ExclutionRules.value[0]->Enabled);

    // The first key now exists without any rule, while the fallback key still holds its rule. An
    // empty list therefore shows that the existence of the first key decides, not its content.
    ASSERT_EQ(WriteEntries({KeyEntry(n(0x5D))}), ERROR_SUCCESS);
    TrustedZone first_key;
    ASSERT_TRUE(TrustedZoneSettingsLoader(1).Load(first_key));
    EXPECT_TRUE(first_key.ExclutionRules.value.empty()) << "an empty first key wins";
}

// Catches a wrong hash, a process kept without its executable, and a stored path that is
// expanded or split at the wrong place.
TEST_F(TrustedZoneLoaderTest, TrustedProcessesHashedFromTheirFiles) {
    const auto n = [](int entry) { return GetRegConstant(entry, 2); };
    const std::wstring root = n(0x5F);
    const std::string content = "MZ executable content";
    WriteDriveFile("Tools/agent.exe", content);
    ::setenv("AGENT_HOME", "C:\\Tools", 1);
    // Only a and b can become processes. The file of c does not exist, d has no folder, e lacks
    // 0x6C, and f stores 0x6C as a string instead of a number.
    ASSERT_EQ(WriteEntries({
                  DwordEntry(root + L"\\a", n(0x6C), 1),
                  StringEntry(root + L"\\a", n(0x6D), L"C:\\Tools\\agent.exe"),
                  DwordEntry(root + L"\\b", n(0x6C), 0),
                  StringEntry(root + L"\\b", n(0x6D), L"%AGENT_HOME%\\agent.exe", REG_EXPAND_SZ),
                  DwordEntry(root + L"\\c", n(0x6C), 1),
                  StringEntry(root + L"\\c", n(0x6D), L"C:\\Tools\\gone.exe"),
                  DwordEntry(root + L"\\d", n(0x6C), 1),
                  StringEntry(root + L"\\d", n(0x6D), L"agent.exe"),
                  StringEntry(root + L"\\e", n(0x6D), L"C:\\Tools\\agent.exe"),
                  StringEntry(root + L"\\f", n(0x6C), L"1"),
                  StringEntry(root + L"\\f", n(0x6D), L"C:\\Tools\\agent.exe"),
              }),
              ERROR_SUCCESS);
    TrustedZone zone;
    // AGENT_HOME has to stay set until Load returns, because the file of b is found, and hashed,
    // through the expanded path.
    ASSERT_TRUE(TrustedZoneSettingsLoader(2).Load(zone));
    ::unsetenv("AGENT_HOME");
    const std::vector<unsigned char> hash = FoldedMd5(content);
    ASSERT_EQ(zone.TrustedProcesses.value.size(), 2u);
    // The path is split after its last backslash, which stays with the folder: "C:\Tools\" and
    // "agent.exe".
    EXPECT_EQ(*zone.TrustedProcesses.value[0],
              TrustedZone::TrustedProcess(L"agent.exe", L"C:\\Tools\\", hash, 2, true));
    // The folder keeps the variable as stored, although the hash comes from the expanded path. A
    // disabled process stays in the list with its flag off.
    EXPECT_EQ(*zone.TrustedProcesses.value[1],
              TrustedZone::TrustedProcess(L"agent.exe", L"%AGENT_HOME%\\", hash, 2, false));
    EXPECT_TRUE(zone.TrustedProcessesEnabled.value);
    EXPECT_TRUE(zone.ExclutionRules.value.empty());

    // Without the executable no process is left, and the flag follows the list.
    std::filesystem::remove(drive_c_ / "Tools" / "agent.exe");
    TrustedZone none;
    // The flag starts as true so that a loader which leaves it alone on an empty list fails the
    // check below.
    none.TrustedProcessesEnabled.value = true;
    ASSERT_TRUE(TrustedZoneSettingsLoader(2).Load(none));
    EXPECT_TRUE(none.TrustedProcesses.value.empty());
    EXPECT_FALSE(none.TrustedProcessesEnabled.value);
}

}  // namespace
}  // namespace Orvex::Migration::testing
