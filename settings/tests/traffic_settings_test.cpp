// The web and mail traffic settings and their base part: defaults with their stored keys,
// equality over every field by effective value, deep copies of the actions per verdict, round
// trips in both forms and containers, refused records, and the security-level presets.
#include "record_checks.h"
#include "scan_field_flips.h"
#include "stored_keys.h"

#include "settings/scan_security_level.h"
#include "settings/traffic_settings_ser.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <vector>

namespace settings_testing {

// Appends one complete verdict record instead of toggling a scalar. Later tests depend on this
// exact shape: verdict 4 holds two certainties, the first with DetectCertainty 1 and the skip
// action, the second left at its defaults. CopiesAreDeep expects a size of 2, and the
// refused-record test spoils the certainty at index 1, so dropping the second one breaks both.
inline void Flip(Orvex::Settings::SharedList<Orvex::Settings::WebActionsOnVerdict>& list) {
    auto verdict = boost::make_shared<Orvex::Settings::WebActionsOnVerdict>();
    verdict->Verdict = 4;
    auto certainty = boost::make_shared<Orvex::Settings::WebActionsOnCertainty>();
    certainty->DetectCertainty = 1;
    certainty->Action.ActionType = Orvex::Settings::kActionSkip;
    verdict->Actions.push_back(certainty);
    verdict->Actions.push_back(boost::make_shared<Orvex::Settings::WebActionsOnCertainty>());
    list.push_back(verdict);
}

}  // namespace settings_testing

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;
using namespace settings_testing;

using Key = StoredKey<TrafficMonitorBaseSettings, ScanAction, WebActionsOnCertainty>;

// Builds one FieldFlip initializer: the member's name as text, a captureless lambda that flips
// that member's own value, and a mask of the levels whose preset names the field. The expansion
// refers to a type called S, so the enclosing function must have S as an alias or template
// parameter.
#define TRAFFIC_FLIP(member, levels)                        \
    {                                                       \
#member, [](S & s) { Flip(Own(s.member)); }, levels \
    }

// The base part's flips for either record.
template <class S>
std::vector<FieldFlip<S>> BaseFlips() {
    // The mask says which presets compare and set the field. ExpectExactlyTheNamedFields checks it
    // in both directions, so a field added to a preset must get its mask changed here too. The
    // members are reached through the derived record S, which lets one list serve web and mail.
    return {
        TRAFFIC_FLIP(UseTrustedZoneSettings, kNone),
        TRAFFIC_FLIP(ScanType, kAll),
        TRAFFIC_FLIP(ScanExtensionMasks, kNone),
        TRAFFIC_FLIP(ScanSfxArchived, kAll),
        TRAFFIC_FLIP(ScanPacked, kAll),
        TRAFFIC_FLIP(ScanOle, kAll),
        TRAFFIC_FLIP(UseTimeLimit, kAll),
        TRAFFIC_FLIP(TimeLimit, kAll),
    };
}

std::vector<FieldFlip<WebTrafficMonitorSettings>> WebFlips() {
    using S = WebTrafficMonitorSettings;
    // Starting from the base part's flips makes every test driven by this list cover inherited
    // fields as well. A field missing from both lists is neither checked for equality nor set in
    // SampleWeb.
    std::vector<FieldFlip<S>> flips = BaseFlips<S>();
    // UseSizeLimit carries kAll but SizeLimit only kLevel3: every preset decides whether the limit
    // is on, while the number itself belongs to level 3. At levels 1 and 2 a changed SizeLimit
    // must still match the preset and must survive an Apply.
    const std::vector<FieldFlip<S>> own = {
        TRAFFIC_FLIP(EnableHttp, kNone),
        TRAFFIC_FLIP(EnableFtp, kNone),
        TRAFFIC_FLIP(EnableAntiPhishing, kNone),
        TRAFFIC_FLIP(ScanArchived, kAll),
        TRAFFIC_FLIP(ScanPlainMail, kAll),
        TRAFFIC_FLIP(InfectedAction, kAll),
        TRAFFIC_FLIP(SuspiciousAction, kAll),
        TRAFFIC_FLIP(UseAdvancedActions, kAll),
        TRAFFIC_FLIP(AdvancedActions, kNone),
        TRAFFIC_FLIP(UseSizeLimit, kAll),
        TRAFFIC_FLIP(SizeLimit, kLevel3),
        TRAFFIC_FLIP(EnableFinalByteScanningMode, kNone),
        TRAFFIC_FLIP(FinalByteScanningModeSizeThreshold, kNone),
    };
    flips.insert(flips.end(), own.begin(), own.end());
    return flips;
}

std::vector<FieldFlip<MailTrafficMonitorSettings>> MailFlips() {
    using S = MailTrafficMonitorSettings;
    std::vector<FieldFlip<S>> flips = BaseFlips<S>();
    // ScanArchived and the advanced-action fields are listed here as well as in the web list
    // because they are members of each record, not of the shared base part. The same split of
    // UseSizeLimit and SizeLimit applies as for web.
    const std::vector<FieldFlip<S>> own = {
        TRAFFIC_FLIP(EnableSmtp, kNone),
        TRAFFIC_FLIP(EnablePop3, kNone),
        TRAFFIC_FLIP(EnableImap, kNone),
        TRAFFIC_FLIP(ScanScope, kNone),
        TRAFFIC_FLIP(ScanArchived, kAll),
        TRAFFIC_FLIP(InfectedFirstAction, kAll),
        TRAFFIC_FLIP(InfectedSecondAction, kAll),
        TRAFFIC_FLIP(SuspiciousFirstAction, kAll),
        TRAFFIC_FLIP(SuspiciousSecondAction, kAll),
        TRAFFIC_FLIP(UseAdvancedActions, kAll),
        TRAFFIC_FLIP(AdvancedActions, kNone),
        TRAFFIC_FLIP(UseSizeLimit, kAll),
        TRAFFIC_FLIP(SizeLimit, kLevel3),
    };
    flips.insert(flips.end(), own.begin(), own.end());
    return flips;
}

#undef TRAFFIC_FLIP

// Every field flipped, a few locked to a policy value of their own.
WebTrafficMonitorSettings SampleWeb() {
    WebTrafficMonitorSettings s = AllFlipped(WebFlips());
    // With the lock on, kScanTypeByMasks is in force and the flipped own value is hidden. The
    // equality test uses this pair to show that changing the policy value matters and changing the
    // own value does not.
    s.ScanType.policyValue = kScanTypeByMasks;
    s.ScanType.locked = true;
    s.InfectedAction.policyValue.ActionType = kActionDelete;
    s.InfectedAction.locked = true;
    // AdvancedActions gets a policy list but no lock, so its own list stays in force. Verdict 9
    // marks the policy list, which lets the copy test notice when a change made through a copy
    // reaches the source.
    s.AdvancedActions.policyValue = s.AdvancedActions.value;
    s.AdvancedActions.policyValue[0]->Verdict = 9;
    return s;
}

// One field of the base part and one of the mail record itself are locked, so the round trips and
// the equality test meet a lock at both levels of nesting.
MailTrafficMonitorSettings SampleMail() {
    MailTrafficMonitorSettings s = AllFlipped(MailFlips());
    s.TimeLimit.policyValue = 30;
    s.TimeLimit.locked = true;
    s.SuspiciousSecondAction.policyValue.ActionType = kActionSkipToo;
    s.SuspiciousSecondAction.locked = true;
    return s;
}

// Catches a default, key id, key name, stored type or version that differs from the stored form
// the service reads.
TEST(TrafficSettings, DefaultsAsStored) {
    // Each expected default is wrapped in its stored type, such as LONG{2} or ULONG{60}, so a
    // field that keeps its number but changes its type is still caught.
    const std::vector<Key> base_keys = {{1, L"UseTrustedZoneSettings", true},
                                        {2, L"ScanType", LONG{2}},
                                        {3, L"ScanExtensionMasks", EmptyList{}},
                                        {4, L"ScanSfxArchived", true},
                                        {5, L"ScanPacked", true},
                                        {6, L"ScanOle", true},
                                        {7, L"UseTimeLimit", true},
                                        {8, L"TimeLimit", ULONG{60}}};
    ExpectStoredKeys(TrafficMonitorBaseSettings(), base_keys, true, 1, 0);
    // Both monitor records nest the base part under id 1, which is why their own fields start at
    // id 2. The base part's ids begin again at 1 inside that nested container and do not clash
    // with the outer ones.
    const Key base{1, L"Base", Nested<TrafficMonitorBaseSettings>{}, std::nullopt, true};
    const Nested<ScanAction> action1{ScanAction{kActionDisinfect}};
    // SuspiciousAction is the one action key here whose two expected values differ: a default
    // ScanAction beside action1. InfectedAction has action1 in both places, so only
    // SuspiciousAction would reveal the two being swapped.
    ExpectStoredKeys(WebTrafficMonitorSettings(),
                     std::vector<Key>{base,
                                      {2, L"EnableHttp", true},
                                      {3, L"EnableFtp", true},
                                      {4, L"EnableAntiPhishing", true},
                                      {5, L"ScanArchived", true},
                                      {6, L"ScanPlainMail", false},
                                      {7, L"InfectedAction", action1, action1},
                                      {8, L"SuspiciousAction", Nested<ScanAction>{}, action1},
                                      {9, L"UseAdvancedActions", false},
                                      {10, L"AdvancedActions", EmptyList{}},
                                      {11, L"UseSizeLimit", true},
                                      {12, L"SizeLimit", ULONG{8388608}},
                                      {13, L"EnableFinalByteScanningMode", true},
                                      {14, L"FinalByteScanningModeSizeThreshold", ULONG{1024}}},
                     true, 1, 0);
    const Nested<ScanAction> action3{};
    ExpectStoredKeys(MailTrafficMonitorSettings(),
                     std::vector<Key>{base,
                                      {2, L"EnableSmtp", true},
                                      {3, L"EnablePop3", true},
                                      {4, L"EnableImap", true},
                                      {5, L"ScanScope", LONG{1}},
                                      {6, L"ScanArchived", false},
                                      {7, L"InfectedFirstAction", action3, action3},
                                      {8, L"InfectedSecondAction", action3, action3},
                                      {9, L"SuspiciousFirstAction", action3, action3},
                                      {10, L"SuspiciousSecondAction", action3, action3},
                                      {11, L"UseAdvancedActions", false},
                                      {12, L"AdvancedActions", EmptyList{}},
                                      {13, L"UseSizeLimit", false},
                                      {14, L"SizeLimit", ULONG{8388608}}},
                     true, 1, 0);
    // The per-verdict and per-certainty records hold bare fields without a policy value or lock,
    // hence false here where the monitor records pass true.
    ExpectStoredKeys(WebActionsOnVerdict(),
                     std::vector<Key>{{1, L"Verdict", LONG{1}}, {2, L"Actions", EmptyList{}}},
                     false, 1, 0);
    ExpectStoredKeys(WebActionsOnCertainty(),
                     std::vector<Key>{{1, L"DetectCertainty", LONG{0}}, {2, L"Action", action1}},
                     false, 1, 0);
}

// Catches an equality that skips a field of the base part or of the record, or compares values
// not in force.
TEST(TrafficSettings, EqualityComparesEveryField) {
    for (const auto& f : WebFlips()) {
        // Only one field differs from a default record and no lock is set, so the flipped own
        // value is in force. If equality forgot that field the two records would compare equal,
        // and the message names the field.
        WebTrafficMonitorSettings changed;
        f.flip(changed);
        EXPECT_FALSE(changed == WebTrafficMonitorSettings()) << f.field;
    }
    for (const auto& f : MailFlips()) {
        MailTrafficMonitorSettings changed;
        f.flip(changed);
        EXPECT_FALSE(changed == MailTrafficMonitorSettings()) << f.field;
    }
    // These edits reach inside the pointed-to records, where the whole-field flips cannot show
    // which member is compared. Each moves a sample value: verdict 4 to 1, the first certainty 1
    // to 0, the second certainty's default action to 3. The last two change what a lock puts in
    // force, once through the policy value and once by removing the lock.
    ExpectEveryFieldCompared<WebTrafficMonitorSettings>(
        SampleWeb(),
        {{"verdict", [](auto& s) { s.AdvancedActions.value[0]->Verdict = 1; }},
         {"certainty",
          [](auto& s) { s.AdvancedActions.value[0]->Actions[0]->DetectCertainty = 0; }},
         {"certainty action",
          [](auto& s) { s.AdvancedActions.value[0]->Actions[1]->Action.ActionType = 3; }},
         {"locked ScanType in force", [](auto& s) { s.ScanType.policyValue = kScanTypeByFormat; }},
         {"InfectedAction lock", [](auto& s) { s.InfectedAction.locked = false; }}});

    WebTrafficMonitorSettings a = SampleWeb();
    // ScanType and InfectedAction are both locked in the sample, so overwriting their own values
    // must leave the records equal. The TimeLimit case below repeats this for a field inherited
    // from the base part.
    a.ScanType.value = kScanTypeAllObjects;
    a.InfectedAction.value.ActionType = kActionSkip;
    EXPECT_TRUE(a == SampleWeb()) << "own values of locked fields not in force";
    MailTrafficMonitorSettings m = SampleMail();
    m.TimeLimit.value = 1;
    EXPECT_TRUE(m == SampleMail()) << "own value of the locked base field not in force";
}

// Catches a copy that shares an actions-per-verdict record or its certainties with the source.
TEST(TrafficSettings, CopiesAreDeep) {
    const WebTrafficMonitorSettings web = SampleWeb();
    // Web goes through copy construction and mail, below, through assignment, because either
    // operation could share the pointers on its own. Edits are made through the copy's pointers:
    // skip becomes delete and policy verdict 9 becomes 2, while the source must still show skip
    // and 9.
    WebTrafficMonitorSettings copy = web;
    copy.AdvancedActions.value[0]->Actions[0]->Action.ActionType = kActionDelete;
    copy.AdvancedActions.policyValue[0]->Verdict = 2;
    EXPECT_EQ(web.AdvancedActions.value[0]->Actions[0]->Action.ActionType, kActionSkip);
    EXPECT_EQ(web.AdvancedActions.policyValue[0]->Verdict, 9);
    const MailTrafficMonitorSettings mail = SampleMail();
    MailTrafficMonitorSettings mail_copy;
    mail_copy = mail;
    // Clearing the inner list tests one level deeper than replacing the outer one: if the verdict
    // record were shared, the source's two certainties would vanish too.
    mail_copy.AdvancedActions.value[0]->Actions.clear();
    EXPECT_EQ(mail.AdvancedActions.value[0]->Actions.size(), 2u);
}

TEST(TrafficSettings, RoundTrips) {
    ExpectRoundTrips(SampleWeb());
    ExpectRoundTrips(SampleMail());
    // The cast makes the template deduce the base type, so the base part is written and read as a
    // record of its own. The temporary lives until the end of the full expression, which keeps the
    // reference valid for the call.
    ExpectRoundTrips(static_cast<const TrafficMonitorBaseSettings&>(SampleMail()));

    // A web record read from a settings file has every flag cleared, the base part's included.
    for (const auto& kind : kContainerKinds) {
        const WebTrafficMonitorSettings read =
            Carry(kind, SampleWeb(), SettingsForm::kPlain, SampleWeb());
        EXPECT_FALSE(read.ScanType.locked || read.InfectedAction.locked) << kind.label;
        EXPECT_EQ(read.ScanType.value, SampleWeb().ScanType.value);
        // The sample locks ScanType to kScanTypeByMasks, but the plain form carries own values
        // only. The policy value therefore comes back as 0 and the policy list as empty, while the
        // flipped own value survives.
        EXPECT_EQ(read.ScanType.policyValue, 0);
        EXPECT_TRUE(read.AdvancedActions.policyValue.empty());
    }
}

// Catches a reader that accepts another major in the record or a nested record, names another
// source, or changes the record before it fails.
TEST(TrafficSettings, RefusedRecordsStayUnchanged) {
    // Only the version inside the nested base container is rewritten, so the outer record still
    // looks acceptable and the refusal has to come from the nested reader. Web and mail can share
    // this entry because both keep the base part at id 1.
    const Spoil base_major{
        "base part of major 2",
        [](IContainer& c) {
            WriteVersion(*c.GetContainer(Tag{1, L"Base"}), kVersionInfoTag, 2, 0);
        },
        true, kSettingsFileSource};
    WebTrafficMonitorSettings web_start;
    // The starting record differs from a default one, so a reader that clears flags or assigns a
    // default record before failing is noticed.
    web_start.TimeLimit.locked = true;
    ExpectRefused(SampleWeb(),
                  {MajorSpoil("major 0", 0, kSettingsFileSource),
                   MajorSpoil("major 2", 2, kSettingsFileSource),
                   base_major,
                   {"certainty of major 2",
                    [](IContainer& c) {
                        // The path follows the service form: element 0 of the AdvancedActions
                        // array is the own list, and its container 0 is the first verdict. The
                        // certainty spoiled next is the second one, so an acceptable certainty
                        // comes before the failure and must not leave a trace in the target.
                        const auto verdict =
                            c.GetArray(Tag{10, L"AdvancedActions"})->GetArray(0)->GetContainer(0);
                        WriteVersion(*verdict->GetArray(Tag{2, L"Actions"})->GetContainer(1),
                                     kVersionInfoTag, 2, 0);
                    },
                    true, kSettingsFileSource},
                   {"action of major 0",
                    [](IContainer& c) {
                        // Index 1 holds the policy value of the lockable action; index 0 would be
                        // the own value. This shows that the policy copy's version is checked as
                        // well, even though SuspiciousAction is not locked in the sample.
                        WriteVersion(*c.GetArray(Tag{8, L"SuspiciousAction"})->GetContainer(1),
                                     kVersionInfoTag, 0, 0);
                    },
                    true, kSettingsFileSource}},
                  web_start);
    ExpectRefused(SampleMail(),
                  {MajorSpoil("major 2", 2, kSettingsFileSource),
                   base_major,
                   {"base field as a plain value",
                    [](IContainer& c) {
                        // The versions stay acceptable here and the shape is wrong: a bare number
                        // stands where the service form keeps own value, policy value and flag
                        // together.
                        c.GetContainer(Tag{1, L"Base"})->Put(Tag{8, L"TimeLimit"}, ULONG{60});
                    },
                    false}});
}

// Catches a default that is not level 2, an Apply that leaves another level, or a classifier that
// stops at the first preset tested.
template <class S>
void ExpectLevels(const std::vector<FieldFlip<S>>& flips) {
    EXPECT_EQ(ScanSettingsSecurityLevel(S()), kSecurityLevelRecommended);
    for (const LONG level : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        // The default start already matches level 2, so by itself it could hide an Apply that does
        // nothing at that level. The flipped start matches no preset, which forces each level to
        // write its fields.
        for (const S& start : {S(), AllFlipped(flips)}) {
            S s = start;
            ApplyScanSettingsSecurityLevel(s, level);
            EXPECT_EQ(ScanSettingsSecurityLevel(s), level);
            // For the full records the presets exclude one another: after applying level 1,
            // Matches must be true for 1 and false for 2 and 3. Without that, the level reported
            // would depend on the order of the tests.
            for (const LONG other : {1, 2, 3}) {
                EXPECT_EQ(ScanSettingsSecurityLevel::Matches(s, other), other == level) << other;
            }
        }
    }
    EXPECT_EQ(ScanSettingsSecurityLevel(AllFlipped(flips)), kSecurityLevelCustom);
    for (const LONG outside : {0, 4, 5, -1}) {
        S s = AllFlipped(flips);
        ApplyScanSettingsSecurityLevel(s, outside);
        // Levels outside 1 to 3 must leave the record alone. The written bytes are compared here
        // rather than the records themselves, whose equality looks only at values in force.
        EXPECT_TRUE(FormBytes(s) == FormBytes(AllFlipped(flips))) << outside;
        EXPECT_FALSE(ScanSettingsSecurityLevel::Matches(S(), outside)) << outside;
    }
}

TEST(TrafficSecurityLevel, DefaultsAndAppliedPresetsClassify) {
    ExpectLevels(WebFlips());
    ExpectLevels(MailFlips());
}

// Catches a preset that tests or sets a field it does not name, or misses one it names.
template <class S>
void ExpectExactlyTheNamedFields(const std::vector<FieldFlip<S>>& flips) {
    for (const LONG level : {1, 2, 3}) {
        S preset;
        ApplyScanSettingsSecurityLevel(preset, level);
        ASSERT_TRUE(ScanSettingsSecurityLevel::Matches(preset, level));
        for (const auto& f : flips) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", " << f.field);
            // Level n uses bit n - 1, so level 3 tests 1u << 2, which is 4. SizeLimit has only
            // that bit: its flip keeps a match at levels 1 and 2 and breaks it at level 3.
            const bool named = (f.levels & (1u << (level - 1))) != 0;
            S changed = preset;
            f.flip(changed);
            EXPECT_EQ(ScanSettingsSecurityLevel::Matches(changed, level), !named);
            S applied = changed;
            ApplyScanSettingsSecurityLevel(applied, level);
            // For a named field, Apply has to undo the flip and give back the preset record. For
            // any other field the flip must survive, so the result equals the changed record.
            // Nothing is locked here, so equality sees the own values.
            EXPECT_TRUE(applied == (named ? preset : changed));
        }
    }
}

TEST(TrafficSecurityLevel, PresetsNameExactlyTheirFields) {
    ExpectExactlyTheNamedFields(WebFlips());
    ExpectExactlyTheNamedFields(MailFlips());
}

// Catches a preset that compares own values of locked fields, or an Apply that touches flags or
// policy values.
TEST(TrafficSecurityLevel, LockedFieldsByEffectiveValue) {
    WebTrafficMonitorSettings web;
    // The own value alone would break level 2, but the lock puts the policy's true in force and
    // the record still classifies as recommended. Turning the policy value to false then makes it
    // custom.
    web.ScanOle.value = false;
    web.ScanOle.policyValue = true;
    web.ScanOle.locked = true;
    EXPECT_EQ(ScanSettingsSecurityLevel(web), kSecurityLevelRecommended);
    web.ScanOle.policyValue = false;
    EXPECT_EQ(ScanSettingsSecurityLevel(web), kSecurityLevelCustom);
    // Apply writes the own value, turning ScanOle.value from false to true, and leaves the lock
    // and the policy value alone. The policy's false stays in force, so the record remains custom
    // even right after the preset was applied.
    ApplyScanSettingsSecurityLevel(web, kSecurityLevelRecommended);
    EXPECT_TRUE(web.ScanOle.value && web.ScanOle.locked && !web.ScanOle.policyValue);
    EXPECT_EQ(ScanSettingsSecurityLevel(web), kSecurityLevelCustom) << "the lock still holds";

    MailTrafficMonitorSettings mail;
    // The own actions stay at their defaults, which classify as recommended. Locking just these
    // four policy actions moves the mail record to maximum protection, so the two presets agree on
    // the other values this record holds.
    mail.InfectedFirstAction.policyValue.ActionType = kActionDisinfect;
    mail.InfectedSecondAction.policyValue.ActionType = kActionDelete;
    mail.SuspiciousFirstAction.policyValue.ActionType = kActionQuarantine;
    mail.SuspiciousSecondAction.policyValue.ActionType = kActionSkip;
    for (auto* field : {&mail.InfectedFirstAction, &mail.InfectedSecondAction,
                        &mail.SuspiciousFirstAction, &mail.SuspiciousSecondAction}) {
        field->locked = true;
    }
    EXPECT_EQ(ScanSettingsSecurityLevel(mail), kSecurityLevelMaxProtection);
}

TEST(TrafficSecurityLevel, PresetEdgeCases) {
    WebTrafficMonitorSettings web;
    ApplyScanSettingsSecurityLevel(web, kSecurityLevelMaxSpeed);
    EXPECT_FALSE(web.ScanArchived.value || web.ScanSfxArchived.value || web.ScanOle.value);
    EXPECT_EQ(web.ScanType.value, kScanTypeByExtensionList);
    // No preset names the protocol and anti-phishing switches, so even the fastest level leaves
    // them at their default of true.
    EXPECT_TRUE(web.EnableHttp.value && web.EnableFtp.value && web.EnableAntiPhishing.value);

    MailTrafficMonitorSettings mail;
    // An unusual number is used so that a preset overwriting SizeLimit would show. Level 2
    // switches the limit off but does not name the number, so 1000 stays.
    mail.SizeLimit.value = 1000;
    ApplyScanSettingsSecurityLevel(mail, kSecurityLevelRecommended);
    EXPECT_FALSE(mail.UseSizeLimit.value);
    EXPECT_EQ(mail.SizeLimit.value, 1000u);

    // The base part alone: levels 1 and 2 name the same values, so 2 wins; Apply has no base form.
    TrafficMonitorBaseSettings base;
    EXPECT_EQ(ScanSettingsSecurityLevel(base), kSecurityLevelRecommended);
    EXPECT_TRUE(ScanSettingsSecurityLevel::Matches(base, kSecurityLevelMaxProtection));
    // One changed field is not enough: with ScanSfxArchived and ScanOle still on, no preset fits
    // and the result is custom. Once both are off as well, the base part matches the fastest
    // level.
    base.ScanType.value = kScanTypeByExtensionList;
    EXPECT_EQ(ScanSettingsSecurityLevel(base), kSecurityLevelCustom);
    base.ScanSfxArchived.value = false;
    base.ScanOle.value = false;
    EXPECT_EQ(ScanSettingsSecurityLevel(base), kSecurityLevelMaxSpeed);
}

}  // namespace
