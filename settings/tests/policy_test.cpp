// The policy records as values: their defaults, the mandatory-field test over every entry, copies
// that copy every entry whole and share no list element, and the equality of what the entries
// would impose.
#include "policy_form_writer.h"
#include "policy_keys.h"

#include "settings/control_task_policy.h"
#include "settings/protection_policy.h"
#include "settings/scan_task_policy.h"
#include "settings/section_policy.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Orvex::Settings;
using namespace settings_testing;

// Each pass marks one entry on a fresh default record, so an entry that HasMandatoryField skips
// cannot hide behind another that is already marked.
template <class Policy>
void ExpectMandatoryTest(const std::vector<PolicyKey<Policy>>& keys) {
    EXPECT_FALSE(Policy().HasMandatoryField());
    for (const auto& key : keys) {
        Policy policy;
        key.make_mandatory(policy);
        EXPECT_TRUE(policy.HasMandatoryField()) << "entry " << key.id;
    }
}

// Copies are compared entry by entry through key.same and not with the record's own equality,
// which ignores marks and names, as ExpectEquality shows: a copy that lost them would still
// compare equal.
template <class Policy>
void ExpectCopies(const std::vector<PolicyKey<Policy>>& keys) {
    const Policy sample = PolicySample(keys);
    const Policy constructed(sample);
    Policy assigned;
    // The target starts away from its defaults in its first entry, so the assignment has to
    // overwrite something and not just fill an untouched record.
    keys.front().bump(assigned, true);
    assigned = sample;
    for (const auto& key : keys) {
        EXPECT_TRUE(key.same(constructed, sample)) << "entry " << key.id;
        EXPECT_TRUE(key.same(assigned, sample)) << "entry " << key.id;
    }
}

// Two entries count as equal when both have keepOwnValue set, whatever their values, or when
// neither has it and the values agree. Each entry is put through these cases alone, on records
// that are otherwise at their defaults, so that a failure points at one entry.
template <class Policy>
void ExpectEquality(const std::vector<PolicyKey<Policy>>& keys) {
    const Policy sample = PolicySample(keys);
    Policy remarked = sample;
    // All entries are remarked before a single comparison: if any one of them let its marks or
    // names count, the records would differ.
    for (const auto& key : keys) key.remark(remarked);
    EXPECT_TRUE(remarked == sample) << "marks and names are not compared";
    for (const auto& key : keys) {
        SCOPED_TRACE(testing::Message() << "entry " << key.id);
        Policy value_changed;
        // The second argument of bump sets keepOwnValue. With false the new value would be
        // imposed, so it has to tell the record from a default one.
        key.bump(value_changed, false);
        EXPECT_FALSE(value_changed == Policy());

        Policy keeps_own;
        key.bump(keeps_own, true);
        Policy keeps_own_other = keeps_own;
        // The copy is bumped once more than the original, and equality must hold whatever that
        // does to its value, because both sides keep their own.
        key.bump(keeps_own_other, true);
        EXPECT_TRUE(keeps_own == keeps_own_other) << "both keep the own value";

        Policy same_value_not_kept;
        key.bump(same_value_not_kept, false);
        Policy same_value_kept;
        // Both records get one bump from the defaults and differ only in the flag passed, so an
        // equality that looked at values alone would wrongly call them equal here.
        key.bump(same_value_kept, true);
        EXPECT_FALSE(same_value_kept == same_value_not_kept) << "only one keeps the own value";
    }
}

// The checks are held as closures without parameters, so that policies of unrelated types fit into
// one table and the tests can loop over it without knowing the types.
struct RecordCase {
    const char* label;
    std::function<void()> mandatory_test;
    std::function<void()> copies;
    std::function<void()> equality;
};

// Policy is deduced from the key function's type, so a table row needs only the label and the
// function. The closures keep the function pointer, and the key list is built anew whenever a
// check runs.
template <class Policy>
RecordCase Case(const char* label, std::vector<PolicyKey<Policy>> (*keys)()) {
    return {label, [keys] { ExpectMandatoryTest(keys()); }, [keys] { ExpectCopies(keys()); },
            [keys] { ExpectEquality(keys()); }};
}

// One table serves the three tests that loop over it, so a row added here puts a policy through
// the mandatory, copy and equality checks together. It is built on the first call and lives until
// the program ends, which keeps the returned reference valid.
const std::vector<RecordCase>& Cases() {
    static const std::vector<RecordCase> cases = {
        Case("OasPolicy", OasPolicyKeys),
        Case("SCPolicy", SCPolicyKeys),
        Case("BLPolicy", BLPolicyKeys),
        Case("QuarantinePolicy", QuarantinePolicyKeys),
        Case("BackupPolicy", BackupPolicyKeys),
        Case("HSMPolicy", HSMPolicyKeys),
        Case("PredefinedTasksPolicy", PredefinedTasksPolicyKeys),
        Case("NotificationPolicy", NotificationPolicyKeys),
        Case("ReportingPolicy", ReportingPolicyKeys),
        Case("TrustedZonePolicy", TrustedZonePolicyKeys),
        Case("NubisServicePolicy", NubisServicePolicyKeys),
        Case("OdsPolicy", OdsPolicyKeys),
        Case("NetAppMonitorPolicy", NetAppMonitorPolicyKeys),
        Case("ICAPScannerPolicy", ICAPScannerPolicyKeys),
        Case("WebTrafficMonitorPolicy", WebTrafficMonitorPolicyKeys),
        Case("MailTrafficMonitorPolicy", MailTrafficMonitorPolicyKeys),
        Case("HostBlockingPolicy", HostBlockingPolicyKeys),
        Case("ApplicationControlPolicy", ApplicationControlPolicyKeys),
        Case("RuleGeneratorPolicy", RuleGeneratorPolicyKeys),
        Case("UpdatePolicy", UpdatePolicyKeys),
        Case("RetranslateUpdatesPolicy", RetranslateUpdatesPolicyKeys),
    };
    return cases;
}

// Catches an entry that the test leaves out, the base or common part's entries included, and a
// default record that is already mandatory.
TEST(PolicyRecord, HasMandatoryFieldLooksAtEveryEntry) {
    for (const auto& c : Cases()) {
        // The checks report only an entry id, and ids are unique within one record at most; the
        // trace adds which record failed.
        SCOPED_TRACE(c.label);
        c.mandatory_test();
    }
}

// Catches a copy that drops marks or names of an entry.
TEST(PolicyRecord, CopiesEveryEntryWhole) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.label);
        c.copies();
    }
}

// Catches an equality that compares the marks, ignores a value or keepOwnValue, or compares
// values that both entries would not impose.
TEST(PolicyRecord, EqualityComparesWhatWouldBeImposed) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.label);
        c.equality();
    }
}

// The defaults where they differ from the settings they govern, or are easy to get wrong.
TEST(PolicyRecord, Defaults) {
    // Each condition is evaluated while the array is initialised, so a failure shows the label but
    // not the value found. Rows that join several defaults with && do not tell which one is off.
    const struct {
        const char* label;
        bool holds;
    } cases[] = {
        {"on-access access type", OasPolicy().ScanByAccessType.value == 3},
        {"on-access heuristics",
         !OasPolicy().UseHeuristicAnalyzer.value && OasPolicy().HeuristicAnalyzerLevel.value == 1},
        {"script action", SCPolicy().SuspiciousScriptAction.value == 2},
        {"trace subsystems", BLPolicy().TraceSubsystems.value == L"*"},
        {"quarantine folder",
         QuarantinePolicy().StorePath.value == L"%ZELKTarvoAPPDATA%\\Quarantine\\"},
        {"backup restore folder",
         BackupPolicy().RESTORE_PATH.value == L"%ZELKTarvoAPPDATA%\\Restored\\"},
        {"start options",
         PredefinedTasksPolicy().ICAPSCannerStartOptions.value == TaskStartOptions{}},
        {"event store",
         ReportingPolicy().ApplicationControlEventsStoreSettings.value.EventSeverity == 4},
        {"cloud action", NubisServicePolicy().ActionOnDetect.value.code == 3},
        {"on-demand signature check", !OdsPolicy().UseMicrosoftSignChecking.value},
        {"on-demand heuristics",
         OdsPolicy().UseHeuristicAnalyzer.value && OdsPolicy().HeuristicAnalyzerLevel.value == 2},
        {"filer heuristics", NetAppMonitorPolicy().HeuristicAnalyzerLevel.value == 1},
        {"ICAP URI", ICAPScannerPolicy().RespModeUri.value == L"avscan" &&
                         ICAPScannerPolicy().ServerPort.value == 1344},
        {"web suspicious action", WebTrafficMonitorPolicy().SuspiciousAction.value.ActionType == 3},
        {"mail actions", MailTrafficMonitorPolicy().InfectedSecondAction.value.ActionType == 3},
        {"host blocking threshold", HostBlockingPolicy().AttemptsThreshold.value == 200},
        {"enforcement mode", ApplicationControlPolicy().EnforsmentMode.value.code == 0},
        {"rule generator", !RuleGeneratorPolicy().RulesForBinary.value &&
                               RuleGeneratorPolicy().SecondaryCondition.value.code == 1 &&
                               RuleGeneratorPolicy().UserOrGroup.value.empty()},
        {"update source", UpdatePolicy().SourceOptions.value.SourceType == 2 &&
                              UpdatePolicy().ConnectionOptions.value.ProxyPort == 8080},
        {"update copy mode", RetranslateUpdatesPolicy().RetranslationMode.value == 1},
    };
    // EXPECT and not ASSERT, so that one run lists every default that is off.
    for (const auto& c : cases) EXPECT_TRUE(c.holds) << c.label;
}

// Catches a copy whose areas share records with the source.
TEST(PolicyRecord, CopiedAreaListSharesNothing) {
    NetAppMonitorPolicy source;
    // Gives the list the area that the index 0 accesses below rely on. List elements are held by
    // pointer, so a copy of the list alone would leave both records pointing at the same area.
    Bump(source.ScanScope.value);
    NetAppMonitorPolicy copy = source;
    copy.ScanScope.value[0]->ScanSettings.ScanType = 1;
    copy.ScanScope.value[0]->AreaName = L"changed";
    // The sample area has scan type 4 and the copy was just set to 1; reading 1 here would mean
    // that the write went through to the source.
    EXPECT_EQ(source.ScanScope.value[0]->ScanSettings.ScanType, 4);
    EXPECT_EQ(source.ScanScope.value[0]->AreaName,
              ListSample<NetAppMonitorSettings::ScanArea>().AreaName);
    EXPECT_FALSE(copy == source);
}

// Catches the two flags stored under one name merged into one entry.
TEST(PolicyRecord, RuleGeneratorKeepsItsTwoResultFlagsApart) {
    RuleGeneratorPolicy source;
    source.AddResultToZedIzadoruRules.mandatory = true;
    source.AddResultToZedIzadoruRules.value = true;
    RuleGeneratorPolicy assigned;
    // The target has the other flag marked beforehand, so the assignment must also clear it:
    // afterwards only the first flag may be mandatory, as in the source.
    assigned.AddResultToZedIzadoruRules2.mandatory = true;
    assigned = source;
    // The same expectations cover both ways of copying: the first element comes from the copy
    // constructor, the second from the assignment above.
    for (const RuleGeneratorPolicy& p : {RuleGeneratorPolicy(source), assigned}) {
        EXPECT_TRUE(p.AddResultToZedIzadoruRules.mandatory && p.AddResultToZedIzadoruRules.value);
        EXPECT_FALSE(p.AddResultToZedIzadoruRules2.mandatory ||
                     p.AddResultToZedIzadoruRules2.value);
    }
}

// Catches lists compared as sets, and lock names compared.
TEST(PolicyRecord, HostListsCompareInOrder) {
    HostBlockingPolicy a;
    Bump(a.ExcludeHostsList.value);
    auto second = boost::make_shared<HostBlockingSettings::HostFilter>();
    second->HostNameMask = L"db-*";
    // With two elements the order can matter: the list is now the sample host followed by db-*.
    a.ExcludeHostsList.value.push_back(second);
    HostBlockingPolicy b = a;
    // Only lock names differ at this point, so the records must still be equal; this also gives
    // the swap below an equal pair to start from.
    b.ExcludeHostsList.lockPolicy = L"other";
    b.ExcludeHostsList.lockGroup = L"other";
    EXPECT_TRUE(a == b);
    // Swapping the pointers leaves both filters untouched and changes only their order, so the
    // inequality that follows can come from nothing else.
    std::swap(b.ExcludeHostsList.value[0], b.ExcludeHostsList.value[1]);
    EXPECT_FALSE(a == b);
}

}  // namespace
