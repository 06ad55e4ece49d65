// The script checker settings: defaults with their stored keys, equality by effective value,
// round trips in both forms and containers, the minor versions, and refused records.
#include "record_checks.h"
#include "stored_keys.h"

#include "settings/script_checker_settings_ser.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;
using namespace settings_testing;

using Key = StoredKey<>;

SCSettings SampleScriptChecker() {
    SCSettings s;
    s.SuspiciousScriptAction = Lockable<LONG>(kScriptActionAllow, kScriptActionBlock);
    s.SuspiciousScriptAction.locked = true;
    s.UseTrustedZoneSettings.value = false;
    s.UseHeuristicAnalyzer.value = false;
    s.HeuristicAnalyzerLevel.value = 3;
    return s;
}

// Catches a default, key id, key name, stored type or version that differs from the stored form
// the service reads.
TEST(ScriptCheckerSettings, DefaultsAsStored) {
    ExpectStoredKeys(SCSettings(),
                     std::vector<Key>{{1, L"SuspiciousScriptAction", LONG{2}},
                                      {2, L"UseTrustedZoneSettings", true},
                                      {3, L"UseHeuristicAnalyzer", true},
                                      {4, L"HeuristicAnalyzerLevel", LONG{2}}},
                     true, 1, 2);
}

// Catches an equality that skips a field or compares values not in force.
TEST(ScriptCheckerSettings, EqualityByEffectiveValue) {
    ExpectEveryFieldCompared<SCSettings>(
        SampleScriptChecker(),
        {{"SuspiciousScriptAction in force",
          [](auto& s) { s.SuspiciousScriptAction.policyValue = kScriptActionAllow; }},
         {"UseTrustedZoneSettings", [](auto& s) { s.UseTrustedZoneSettings.value = true; }},
         {"UseHeuristicAnalyzer", [](auto& s) { s.UseHeuristicAnalyzer.value = true; }},
         {"HeuristicAnalyzerLevel", [](auto& s) { s.HeuristicAnalyzerLevel.value = 2; }}});
    SCSettings a;
    SCSettings b;
    a.SuspiciousScriptAction = Lockable<LONG>(kScriptActionAllow, kScriptActionBlock);
    b.SuspiciousScriptAction = Lockable<LONG>(kScriptActionBlock, kScriptActionBlock);
    a.SuspiciousScriptAction.locked = b.SuspiciousScriptAction.locked = true;
    EXPECT_TRUE(a == b) << "own values differ under one policy value";
}

TEST(ScriptCheckerSettings, RoundTrips) { ExpectRoundTrips(SampleScriptChecker()); }

// Catches keys of later minors read from older records, and fields they lack reset instead of
// kept.
TEST(ScriptCheckerSettings, OlderMinorsKeepWhatTheyLack) {
    SCSettings kept;
    kept.UseTrustedZoneSettings.policyValue = true;
    kept.HeuristicAnalyzerLevel.value = 1;
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        const SCSettings minor0 = ReadAtVersion(kind, SampleScriptChecker(), 1, 0);
        EXPECT_TRUE(minor0.SuspiciousScriptAction == SampleScriptChecker().SuspiciousScriptAction);
        EXPECT_TRUE(minor0.SuspiciousScriptAction.locked) << "key 1 read";
        EXPECT_TRUE(minor0.UseTrustedZoneSettings.value);
        EXPECT_TRUE(minor0.UseHeuristicAnalyzer.value);
        EXPECT_EQ(minor0.HeuristicAnalyzerLevel.value, 2);

        const SCSettings minor1 = ReadAtVersion(kind, SampleScriptChecker(), 1, 1, kept);
        EXPECT_FALSE(minor1.UseTrustedZoneSettings.value) << "key 2 read";
        EXPECT_FALSE(minor1.UseTrustedZoneSettings.policyValue);
        EXPECT_TRUE(minor1.UseHeuristicAnalyzer.value);
        EXPECT_EQ(minor1.HeuristicAnalyzerLevel.value, 1) << "kept";
    }
}

TEST(ScriptCheckerSettings, RefusedRecordsStayUnchanged) {
    ExpectRefused(SampleScriptChecker(),
                  {MajorSpoil("major 0", 0),
                   MajorSpoil("major 2", 2),
                   {"action as a plain value",
                    [](IContainer& c) {
                        c.Put(Tag{1, L"SuspiciousScriptAction"}, LONG{1});
                    },
                    false}},
                  SampleScriptChecker());
}

}  // namespace
