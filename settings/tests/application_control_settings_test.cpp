// The application control settings, their rules and the rule generator settings: defaults with
// their stored keys, equality over every field by effective value and rules recursively, deep
// copies of nested rules, round trips in both forms and containers, the depth bound of nested
// rules, both rule generator flags in every form, and refused records.
#include "record_checks.h"
#include "stored_keys.h"

#include "settings/application_control_settings_ser.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;
using namespace settings_testing;

using Key = StoredKey<RuleTypeEnumeration, OriginTypeEnumeration, TargetTypeEnumeration,
                      ActionTypeEnumeration, EnforcementModeTypeEnumeration>;
using Rule = ApplicationControlRule;

// Fields other than the name and exclusions keep the defaults of a new rule, so rules built here
// differ only by name and nesting. The exclusions go in by pointer, in the order given; an empty
// list makes a leaf.
boost::shared_ptr<Rule> MakeRule(std::wstring name, std::vector<boost::shared_ptr<Rule>> excludes) {
    auto rule = boost::make_shared<Rule>();
    rule->NameOfRule = std::move(name);
    for (auto& exclude : excludes) rule->RuleExcludes.push_back(exclude);
    return rule;
}

// Every field away from its default, with exclusions three levels deep.
Rule SampleRule() {
    // The enumeration codes must differ from those a new rule starts with, which are type 1,
    // origin 2, target 1 and action 1. A code equal to its default would let a reader that drops
    // the field pass the round trip.
    Rule r;
    r.TypeOfRule.code = 2;
    r.OriginTypeOfRule.code = 1;
    r.TargetTypeOfRule.code = 3;
    // Cyrillic text makes the round trips cover characters outside ASCII. The escapes keep the
    // value independent of the encoding the source file is compiled with.
    r.NameOfRule = L"\u041f\u0440\u0430\u0432\u0438\u043b\u043e";
    r.DescriptionOfRule = L"allow the tools";
    r.UserOrGroupOfRule = L"S-1-5-32-544";
    r.ActionOfRule.code = 2;
    // Other tests index into this shape. The first exclusion leads through level 2 to level 3, and
    // the second is a leaf. Two differently named entries are needed so that dropping the last or
    // swapping them changes the rule.
    r.RuleExcludes = {MakeRule(L"level 1", {MakeRule(L"level 2", {MakeRule(L"level 3", {})})}),
                      MakeRule(L"level 1b", {})};
    r.UseCertificateSubject = true;
    r.CertificateSubject = L"CN=Maker";
    r.UseCertificateThumbprint = true;
    r.CertificateThumbprint = L"00FF";
    r.Sha256Hash = L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    r.Path = L"C:\\Tools\\*";
    return r;
}

// Mixes locked and unlocked fields, so tests can tell the own value from the one in force. Tests
// that spoil or change a field rely on which fields are locked here.
ApplicationControlSettings SampleApplicationControl() {
    ApplicationControlSettings s;
    s.MonitorDllLoading.value = true;
    // The first argument is the own value and the second the policy value. With the lock set
    // below, mode 2 is in force and mode 1 is stored but ignored by equality.
    s.EnforsmentMode = Lockable<EnforcementModeTypeEnumeration>(EnforcementModeTypeEnumeration{1},
                                                                EnforcementModeTypeEnumeration{2});
    s.EnforsmentMode.locked = true;
    s.BlockUntrustedApplication.value = true;
    s.AllowTrustedApplication.value = true;
    s.AllowUserOrGroups.value = {L"S-1-5-32-544", L"S-1-1-0"};
    // The second rule is left at its defaults, so a full rule and an empty one travel in the same
    // list.
    s.RuleCollection.value = {boost::make_shared<Rule>(SampleRule()), boost::make_shared<Rule>()};
    // The collection stays unlocked, so this policy list is not in force. It must still be copied,
    // stored and checked on reading, and setting the lock swaps two own rules for this single one.
    s.RuleCollection.policyValue = {MakeRule(L"policy", {MakeRule(L"policy exclude", {})})};
    return s;
}

RuleGeneratorSettings SampleRuleGenerator() {
    RuleGeneratorSettings s;
    s.RuleForRunningApplication.value = true;
    // This flag defaults to true, so false is the value that departs from the default.
    s.RulesForBinary.value = false;
    s.RulesForScriptOrMsi.value = true;
    s.PathesToScan.value = {L"C:\\Program Files", L"%ZELKTarvoAPPDATA%"};
    s.PrimaryCondition.value.code = 3;
    // Only the lock changes here. The own code stays 2 and the policy code 1, so locking moves the
    // effective code from 2 to 1.
    s.SecondaryCondition.locked = true;
    s.UserOrGroup.value = L"S-1-5-32-545";
    // Fields 8 and 9 get opposite values on purpose: if one were stored or read in place of the
    // other, equal flags would hide it.
    s.AddResultToZedIzadoruRules.value = false;
    s.AddResultToZedIzadoruRules2.value = true;
    s.ExportGeneratedRulesToFile.value = L"C:\\rules.xml";
    // Locked with two different texts, so "policy-" is in force while "gen-" must still survive
    // storage as the own value.
    s.RuleNamePrefix = Lockable<std::wstring>(L"gen-", L"policy-");
    s.RuleNamePrefix.locked = true;
    return s;
}

// Catches a default, key id, key name, stored type or version that differs from the stored form
// the service reads; field 9 of the rule generator has a name of its own.
TEST(ApplicationControlSettings, DefaultsAsStored) {
    // Each key lists id, name and own default. The flag after the list is true for the two records
    // built of lockable fields and false for rules and enumerations, whose fields are plain; the
    // last two numbers are major and minor version.
    ExpectStoredKeys(
        ApplicationControlSettings(),
        std::vector<Key>{{1, L"MonitorDllLoading", false},
                         {2, L"EnforsmentMode", Nested<EnforcementModeTypeEnumeration>{}},
                         {3, L"BlockUntrustedApplication", false},
                         {4, L"AllowTrustedApplication", false},
                         {5, L"AllowUserOrGroups", EmptyList{}},
                         {6, L"RuleCollection", EmptyList{}}},
        true, 1, 0);
    // A new rule applies to everyone.
    ExpectStoredKeys(
        Rule(),
        std::vector<Key>{
            {1, L"TypeOfRule", Nested<RuleTypeEnumeration>{RuleTypeEnumeration{1}}},
            {2, L"OriginTypeOfRule", Nested<OriginTypeEnumeration>{OriginTypeEnumeration{2}}},
            {3, L"TargetTypeOfRule", Nested<TargetTypeEnumeration>{TargetTypeEnumeration{1}}},
            {4, L"NameOfRule", std::wstring()},
            {5, L"DescriptionOfRule", std::wstring()},
            {6, L"UserOrGroupOfRule", std::wstring(L"S-1-1-0")},
            {7, L"ActionOfRule", Nested<ActionTypeEnumeration>{ActionTypeEnumeration{1}}},
            {8, L"RuleExcludes", EmptyList{}},
            {9, L"UseCertificateSubject", false},
            {10, L"CertificateSubject", std::wstring()},
            {11, L"UseCertificateThumbprint", false},
            {12, L"CertificateThumbprint", std::wstring()},
            {13, L"Sha256Hash", std::wstring()},
            {14, L"Path", std::wstring()}},
        false, 1, 0);
    // The two conditions name a policy default as a fourth entry because it is not the zero code a
    // bare enumeration starts with. The secondary condition has own code 2 but policy code 1, so
    // its halves cannot be swapped unnoticed.
    const Nested<RuleTypeEnumeration> rule_type_1{RuleTypeEnumeration{1}};
    ExpectStoredKeys(
        RuleGeneratorSettings(),
        std::vector<Key>{{1, L"RuleForRunningApplication", false},
                         {2, L"RulesForBinary", true},
                         {3, L"RulesForScriptOrMsi", false},
                         {4, L"PathesToScan", EmptyList{}},
                         {5, L"PrimaryCondition", rule_type_1, rule_type_1},
                         {6, L"SecondaryCondition",
                          Nested<RuleTypeEnumeration>{RuleTypeEnumeration{2}}, rule_type_1},
                         {7, L"UserOrGroup", std::wstring(L"S-1-1-0")},
                         {8, L"AddResultToZedIzadoruRules", false},
                         {9, L"AddResultToZedIzadoruRules", false},
                         {10, L"ExportGeneratedRulesToFile", std::wstring()},
                         {11, L"RuleNamePrefix", std::wstring()}},
        true, 1, 0);
    // A bare enumeration starts at code 0, while the rule and both conditions above start at 1 or
    // 2. Those starting codes therefore belong to the enclosing record, and changing the
    // enumeration's default is a separate change to the stored form.
    ExpectStoredKeys(RuleTypeEnumeration(), std::vector<Key>{{1, L"RuleType", LONG{0}}}, false, 1,
                     0);
    ExpectStoredKeys(OriginTypeEnumeration(), std::vector<Key>{{1, L"OriginType", LONG{0}}}, false,
                     1, 0);
    ExpectStoredKeys(TargetTypeEnumeration(), std::vector<Key>{{1, L"TargetType", LONG{0}}}, false,
                     1, 0);
    ExpectStoredKeys(EnforcementModeTypeEnumeration(),
                     std::vector<Key>{{1, L"EnforcementModeType", LONG{0}}}, false, 1, 0);

    // With own code 2 and policy code 1, this default shows which half applies when nothing is
    // locked.
    const RuleGeneratorSettings defaults;
    EXPECT_EQ(defaults.SecondaryCondition.Effective().code, 2) << "unlocked: the own value";
}

// Catches an equality that skips a field, compares rules by pointer or without their nested
// exclusions, or compares values not in force.
TEST(ApplicationControlSettings, EqualityComparesEveryField) {
    // Each change must move its field off the sample's value, so edit the sample and this table
    // together. Several texts change only in letter case, such as "CN=Maker" to "CN=maker", which
    // requires a case-sensitive comparison. A new field of the rule needs its own entry here.
    ExpectEveryFieldCompared<Rule>(
        SampleRule(),
        {{"TypeOfRule", [](auto& r) { r.TypeOfRule.code = 1; }},
         {"OriginTypeOfRule", [](auto& r) { r.OriginTypeOfRule.code = 2; }},
         {"TargetTypeOfRule", [](auto& r) { r.TargetTypeOfRule.code = 1; }},
         {"NameOfRule", [](auto& r) { r.NameOfRule.clear(); }},
         {"DescriptionOfRule", [](auto& r) { r.DescriptionOfRule = L"Allow the tools"; }},
         {"UserOrGroupOfRule", [](auto& r) { r.UserOrGroupOfRule = L"S-1-1-0"; }},
         {"ActionOfRule", [](auto& r) { r.ActionOfRule.code = 1; }},
         {"exclusion count", [](auto& r) { r.RuleExcludes.pop_back(); }},
         {"exclusion order", [](auto& r) { std::swap(r.RuleExcludes[0], r.RuleExcludes[1]); }},
         {"third-level exclusion",
          [](auto& r) { r.RuleExcludes[0]->RuleExcludes[0]->RuleExcludes[0]->Path = L"x"; }},
         {"UseCertificateSubject", [](auto& r) { r.UseCertificateSubject = false; }},
         {"CertificateSubject", [](auto& r) { r.CertificateSubject = L"CN=maker"; }},
         {"UseCertificateThumbprint", [](auto& r) { r.UseCertificateThumbprint = false; }},
         {"CertificateThumbprint", [](auto& r) { r.CertificateThumbprint = L"00ff"; }},
         {"Sha256Hash", [](auto& r) { r.Sha256Hash.clear(); }},
         {"Path", [](auto& r) { r.Path = L"C:\\Tools\\"; }}});
    // A change counts only if it alters the value in force. The mode is locked, so its policy half
    // is changed from 2 to 1; the other fields are unlocked, so their own half is changed. Setting
    // the collection's lock brings the different policy list into force.
    ExpectEveryFieldCompared<ApplicationControlSettings>(
        SampleApplicationControl(),
        {{"MonitorDllLoading", [](auto& s) { s.MonitorDllLoading.value = false; }},
         {"EnforsmentMode in force", [](auto& s) { s.EnforsmentMode.policyValue.code = 1; }},
         {"BlockUntrustedApplication", [](auto& s) { s.BlockUntrustedApplication.value = false; }},
         {"AllowTrustedApplication", [](auto& s) { s.AllowTrustedApplication.value = false; }},
         {"AllowUserOrGroups order",
          [](auto& s) { std::swap(s.AllowUserOrGroups.value[0], s.AllowUserOrGroups.value[1]); }},
         {"rule", [](auto& s) { s.RuleCollection.value[1]->NameOfRule = L"new"; }},
         {"RuleCollection lock", [](auto& s) { s.RuleCollection.locked = true; }}});
    // The secondary condition is locked, so its policy code moves from 1 to 2. Clearing the prefix
    // lock changes the text in force from "policy-" to "gen-", although neither stored text
    // changes.
    ExpectEveryFieldCompared<RuleGeneratorSettings>(
        SampleRuleGenerator(),
        {{"RuleForRunningApplication", [](auto& s) { s.RuleForRunningApplication.value = false; }},
         {"RulesForBinary", [](auto& s) { s.RulesForBinary.value = true; }},
         {"RulesForScriptOrMsi", [](auto& s) { s.RulesForScriptOrMsi.value = false; }},
         {"PathesToScan", [](auto& s) { s.PathesToScan.value.pop_back(); }},
         {"PrimaryCondition", [](auto& s) { s.PrimaryCondition.value.code = 1; }},
         {"SecondaryCondition in force",
          [](auto& s) { s.SecondaryCondition.policyValue.code = 2; }},
         {"UserOrGroup", [](auto& s) { s.UserOrGroup.value = L"S-1-1-0"; }},
         {"field 8", [](auto& s) { s.AddResultToZedIzadoruRules.value = true; }},
         {"field 9", [](auto& s) { s.AddResultToZedIzadoruRules2.value = false; }},
         {"ExportGeneratedRulesToFile",
          [](auto& s) { s.ExportGeneratedRulesToFile.value.clear(); }},
         {"RuleNamePrefix in force", [](auto& s) { s.RuleNamePrefix.locked = false; }}});

    // The opposite check to the tables above: the mode is locked, so moving its own code from 1 to
    // 0 leaves policy code 2 in force and the records must stay equal.
    ApplicationControlSettings a = SampleApplicationControl();
    a.EnforsmentMode.value.code = 0;
    EXPECT_TRUE(a == SampleApplicationControl()) << "own mode not in force";
}

// Catches a copy that shares a rule or a nested exclusion with its source.
TEST(ApplicationControlSettings, CopiesAreDeep) {
    const ApplicationControlSettings source = SampleApplicationControl();
    // Assigning to an existing object exercises the assignment operator; an initialization in one
    // statement would run the copy constructor instead.
    ApplicationControlSettings copy;
    copy = source;
    // The changed rule is "level 2", two exclusions below the collection, so a copy that clones
    // only the outer rules is caught too.
    copy.RuleCollection.value[0]->RuleExcludes[0]->RuleExcludes[0]->NameOfRule = L"changed";
    copy.RuleCollection.policyValue[0]->RuleExcludes[0]->Path = L"changed";
    EXPECT_EQ(source.RuleCollection.value[0]->RuleExcludes[0]->RuleExcludes[0]->NameOfRule,
              L"level 2");
    // The policy list is not in force, so equality cannot see a change in it. Only this direct
    // look shows whether it was shared.
    EXPECT_TRUE(source.RuleCollection.policyValue[0]->RuleExcludes[0]->Path.empty());
    EXPECT_FALSE(copy == source);
}

// Catches a level of nested exclusions lost in either form or container.
TEST(ApplicationControlSettings, RoundTrips) {
    ExpectRoundTrips(SampleRule());
    ExpectRoundTrips(SampleApplicationControl());
    ExpectRoundTrips(SampleRuleGenerator());
    // Walks the nesting by hand, so the result does not depend on rule equality being right. The
    // sizes are asserted before indexing, because an index into an empty list would be undefined
    // behaviour instead of a test failure.
    for (const auto& kind : kContainerKinds) {
        const Rule read = Carry(kind, SampleRule(), SettingsForm::kService);
        ASSERT_EQ(read.RuleExcludes.size(), 2u) << kind.label;
        ASSERT_EQ(read.RuleExcludes[0]->RuleExcludes.size(), 1u) << kind.label;
        ASSERT_EQ(read.RuleExcludes[0]->RuleExcludes[0]->RuleExcludes.size(), 1u) << kind.label;
        EXPECT_EQ(read.RuleExcludes[0]->RuleExcludes[0]->RuleExcludes[0]->NameOfRule, L"level 3");
    }
}

// A rule with depth - 1 levels of exclusions below it.
Rule Chain(int depth) {
    // Builds from the innermost rule outwards. Chain(3) wraps a bare rule at level 1 and wraps the
    // result at level 2, giving three rules in all; Chain(1) is a bare rule. Each wrap stores a
    // fresh copy, so assigning the outer rule back cannot make a rule contain itself.
    Rule rule;
    for (int level = 1; level < depth; ++level) {
        Rule outer;
        outer.RuleExcludes.push_back(boost::make_shared<Rule>(rule));
        rule = outer;
    }
    return rule;
}

// Catches a reader that follows nesting without bound, or refuses the deepest nesting allowed.
TEST(ApplicationControlSettings, NestedRulesAreBounded) {
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        EXPECT_TRUE(Carry(kind, Chain(kMaxDepth), SettingsForm::kService) == Chain(kMaxDepth));
        // The spoiling step does nothing: the extra level alone must cause the refusal. Together
        // with the line above, this pins the limit from both sides, counting the outermost rule as
        // the first level.
        ExpectRefused(Chain(kMaxDepth + 1), {{"one level too deep", [](IContainer&) {}, false}});
    }
    // Inside the settings record, through both containers.
    ApplicationControlSettings deepest;
    // The settings record and its list must not use up any of the depth: a chain of the full
    // kMaxDepth is still allowed inside them.
    deepest.RuleCollection.value.push_back(boost::make_shared<Rule>(Chain(kMaxDepth)));
    ExpectRoundTrips(deepest);
    // A refused read leaves the depth count as it was: a shallow rule still reads.
    EXPECT_TRUE(Carry(kContainerKinds[0], Chain(kMaxDepth), SettingsForm::kService) ==
                Chain(kMaxDepth));
}

// The rule generator with field 8 as flag8 and field 9 as flag9 written as writers did before
// field 9 had a name of its own: both under the shared name.
Fill SharedNameForm(bool flag8, bool flag9, SettingsForm form) {
    // Captures by value, since the returned function runs after the parameters are gone.
    return [=](IContainer& c) {
        RuleGeneratorSettings s = SampleRuleGenerator();
        s.AddResultToZedIzadoruRules.value = flag8;
        s.AddResultToZedIzadoruRules2.value = flag9;
        WriteVersion(c, kVersionInfoTag, 1, 0);
        PutField(c, Tag{1, L"RuleForRunningApplication"}, s.RuleForRunningApplication, form);
        PutField(c, Tag{2, L"RulesForBinary"}, s.RulesForBinary, form);
        PutField(c, Tag{3, L"RulesForScriptOrMsi"}, s.RulesForScriptOrMsi, form);
        PutField(c, Tag{4, L"PathesToScan"}, s.PathesToScan, form);
        PutField(c, Tag{5, L"PrimaryCondition"}, s.PrimaryCondition, form);
        PutField(c, Tag{6, L"SecondaryCondition"}, s.SecondaryCondition, form);
        PutField(c, Tag{7, L"UserOrGroup"}, s.UserOrGroup, form);
        // Fields 8 and 9 differ here only by id. Field 9 must be written last, because the test
        // expects its value to win where the name is the key.
        PutField(c, Tag{8, L"AddResultToZedIzadoruRules"}, s.AddResultToZedIzadoruRules, form);
        PutField(c, Tag{9, L"AddResultToZedIzadoruRules"}, s.AddResultToZedIzadoruRules2, form);
        PutField(c, Tag{10, L"ExportGeneratedRulesToFile"}, s.ExportGeneratedRulesToFile, form);
        PutField(c, Tag{11, L"RuleNamePrefix"}, s.RuleNamePrefix, form);
    };
}

// Catches the second flag overwriting the first in a container keyed by name, and forms written
// under the shared name read otherwise than before.
TEST(ApplicationControlSettings, BothRuleGeneratorFlagsSurvive) {
    struct Flags {
        bool field8;
        bool field9;
    };
    // The mixed pairs do the real work: with {true, false}, a second flag that overwrites the
    // first turns field 8 false, while equal pairs would look right even then.
    const Flags cases[] = {{false, true}, {true, false}, {true, true}, {false, false}};
    for (const auto& kind : kContainerKinds) {
        for (const SettingsForm form : kForms) {
            for (const Flags& f : cases) {
                SCOPED_TRACE(testing::Message() << kind.label << ", " << FormLabel(form) << ", "
                                                << f.field8 << f.field9);
                RuleGeneratorSettings written;
                written.AddResultToZedIzadoruRules.value = f.field8;
                written.AddResultToZedIzadoruRules2.value = f.field9;
                const RuleGeneratorSettings read = Carry(kind, written, form);
                EXPECT_EQ(read.AddResultToZedIzadoruRules.value, f.field8);
                EXPECT_EQ(read.AddResultToZedIzadoruRules2.value, f.field9);

                // Forms of the shared name: the tree keeps both by id, a container keyed by name
                // holds the last one written for both.
                RuleGeneratorSettings old;
                // What carry returns is a temporary that lives until the end of this statement, so
                // the read must stay in the same expression.
                ReadRecord(old, *kind.carry(SharedNameForm(f.field8, f.field9, form)), form);
                // Compares addresses, so the loop must bind kind by reference; a copy would never
                // match. It also relies on the tree being the first entry. For {true, false}, the
                // tree gives field 8 as true and the other container gives false.
                const bool by_id = &kind == &kContainerKinds[0];
                EXPECT_EQ(old.AddResultToZedIzadoruRules.value, by_id ? f.field8 : f.field9);
                EXPECT_EQ(old.AddResultToZedIzadoruRules2.value, f.field9);
                // Field 11 follows the clashing pair, so this shows that the fields after it are
                // still read. It checks the own text, although the lock puts "policy-" in force.
                EXPECT_EQ(old.RuleNamePrefix.value, L"gen-");
            }
        }
    }
}

// Catches a reader that accepts another major in the record, a rule or an enumeration, or changes
// the record before it fails.
TEST(ApplicationControlSettings, RefusedRecordsStayUnchanged) {
    ApplicationControlSettings start;
    // Makes the target differ from a new record, so a reader that resets it before failing is
    // noticed. The sample has this field's own value true and the target has false, so a partly
    // applied read would show as well.
    start.MonitorDllLoading.locked = true;
    ExpectRefused(
        SampleApplicationControl(),
        {MajorSpoil("major 0", 0),
         MajorSpoil("major 2", 2),
         {"mode of major 2",
          [](IContainer& c) {
              // Element 0 of a lockable field is the own value and element 1 the policy value. The
              // mode is locked, so the record must be refused even for a bad version in the half
              // that is not in force.
              WriteVersion(*c.GetArray(Tag{2, L"EnforsmentMode"})->GetContainer(0), kVersionInfoTag,
                           2, 0);
          },
          true, kSettingsFileSource},
         {"policy rule of major 0",
          [](IContainer& c) {
              // The collection is unlocked, so this policy rule is not in force either, yet its
              // version must still be checked.
              WriteVersion(*c.GetArray(Tag{6, L"RuleCollection"})->GetArray(1)->GetContainer(0),
                           kVersionInfoTag, 0, 0);
          },
          true, kSettingsFileSource},
         {"nested exclusion path mistyped",
          [](IContainer& c) {
              // Goes to the first own rule and its "level 1" exclusion, then puts a boolean where
              // the path text belongs. This case expects false, as the depth case does, while the
              // version cases written out here expect true with kSettingsFileSource.
              const auto rule = c.GetArray(Tag{6, L"RuleCollection"})->GetArray(0)->GetContainer(0);
              const auto exclude = rule->GetArray(Tag{8, L"RuleExcludes"})->GetContainer(0);
              exclude->CreateArray(Tag{14, L"Path"}, 1)->Set(0, true);
          },
          false}},
        start);
    ExpectRefused(SampleRuleGenerator(),
                  {MajorSpoil("major 2", 2),
                   {"condition of major 0",
                    [](IContainer& c) {
                        // Here the spoiled half is the policy value, which the sample's lock puts
                        // in force.
                        WriteVersion(*c.GetArray(Tag{6, L"SecondaryCondition"})->GetContainer(1),
                                     kVersionInfoTag, 0, 0);
                    },
                    true, kSettingsFileSource}});
}

}  // namespace
