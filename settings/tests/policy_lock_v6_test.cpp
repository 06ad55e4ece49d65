// The previous version's lock rule over whole settings records: each mandatory entry locks only
// the field it governs, entries that are not mandatory unlock, the one set of scan-settings
// entries goes to every own area, and fields no entry governs are left alone.
#include "settings/policy_lock_v6.h"

#include "policy_pairs_v6.h"
#include "policy_samples.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace Orvex::Settings::Version6;
using Orvex::Settings::Lockable;
using Orvex::Settings::PolicyEntry;
using Orvex::Settings::PolicyValue;
using Orvex::Settings::SharedList;
using settings_testing::Bump;
using settings_testing::BumpEntry;
using settings_testing::VisitPairs;

// A record whose scan areas the pair visitor can reach.
template <class Settings>
Settings WithOneArea() {
    Settings settings;
    if constexpr (requires { settings.ScanScope.value; }) {
        settings.ScanScope.value.push_back(
            boost::make_shared<typename Settings::ScanArea>(1, L"\u041c\u043e\u0439"));
    }
    return settings;
}

template <class Policy, class Settings>
std::size_t PairCount() {
    Policy p;
    Settings s = WithOneArea<Settings>();
    std::size_t count = 0;
    VisitPairs(p, s, [&](const char*, auto&, auto) { ++count; });
    return count;
}

// Applies the policy with only entry `index` mandatory; then that field must be locked at the
// policy's value (or its own), and every other field of the pairs must be as in a record the
// policy never saw, the own values of all untouched.
template <class Policy, class Settings>
void ExpectEachEntryLocksOnlyItsField(std::size_t expected_count) {
    const std::size_t count = PairCount<Policy, Settings>();
    EXPECT_EQ(expected_count, count);
    for (std::size_t index = 0; index < count; ++index) {
        for (const bool keep_own : {false, true}) {
            Policy policy;
            Settings settings = WithOneArea<Settings>();
            const char* label = "";
            std::size_t at = 0;
            VisitPairs(policy, settings, [&](const char* name, auto& entry, auto) {
                if (at++ != index) return;
                label = name;
                BumpEntry(entry, keep_own);
            });
            ApplyPolicy(policy, settings);
            SCOPED_TRACE(testing::Message() << label << (keep_own ? ", keeping own value" : ""));

            Policy unused;
            Settings reference = WithOneArea<Settings>();
            std::vector<const void*> reference_fields;
            VisitPairs(unused, reference,
                       [&](const char*, auto&, auto field) { reference_fields.push_back(field); });
            at = 0;
            VisitPairs(policy, settings, [&](const char* name, auto& entry, auto field) {
                const std::size_t here = at++;
                if constexpr (!std::is_null_pointer_v<decltype(field)>) {
                    const auto& before =
                        *static_cast<const std::remove_pointer_t<decltype(field)>*>(
                            reference_fields[here]);
                    EXPECT_TRUE(field->value == before.value) << name << ": own value changed";
                    if (here == index) {
                        EXPECT_TRUE(field->locked) << name;
                        EXPECT_TRUE(field->policyValue == (keep_own ? before.value : entry.value))
                            << name;
                    } else {
                        EXPECT_FALSE(field->locked) << name;
                        EXPECT_TRUE(field->policyValue == before.policyValue) << name;
                    }
                }
            });
        }
    }
}

// Each entry starts at the version-6 default of the field it governs, not mandatory, keeping no
// own value and without lock marks. Catches a default copied from the current policies.
template <class Policy, class Settings>
void ExpectEntriesStartAtTheFieldDefaults() {
    Policy policy;
    Settings settings = WithOneArea<Settings>();
    VisitPairs(policy, settings, [&](const char* name, auto& entry, auto field) {
        if constexpr (!std::is_null_pointer_v<decltype(field)>) {
            EXPECT_TRUE(entry.value == field->value) << name;
        }
        EXPECT_FALSE(entry.mandatory || entry.keepOwnValue || entry.valueLocked) << name;
        EXPECT_TRUE(entry.lockPolicy.empty() && entry.lockGroup.empty()) << name;
    });
}

TEST(Version6PolicyLock, EntriesStartAtTheFieldDefaults) {
    ExpectEntriesStartAtTheFieldDefaults<BLPolicy, BLSettings>();
    ExpectEntriesStartAtTheFieldDefaults<QuarantinePolicy, QuarantineSettings>();
    ExpectEntriesStartAtTheFieldDefaults<BackupPolicy, BackupSettings>();
    ExpectEntriesStartAtTheFieldDefaults<ReportingPolicy, ReportingSettings>();
    ExpectEntriesStartAtTheFieldDefaults<PredefinedTasksPolicy, PredefinedTasksSettings>();
    ExpectEntriesStartAtTheFieldDefaults<NotificationPolicy, NotificationSettings>();
    ExpectEntriesStartAtTheFieldDefaults<HostBlockingPolicy, HostBlockingSettings>();
    ExpectEntriesStartAtTheFieldDefaults<TrustedZonePolicy, TrustedZoneSettings>();
    ExpectEntriesStartAtTheFieldDefaults<SCPolicy, SCSettings>();
    ExpectEntriesStartAtTheFieldDefaults<OasPolicy, OasSettings>();
    ExpectEntriesStartAtTheFieldDefaults<OdsPolicy, OdsSettings>();
    ExpectEntriesStartAtTheFieldDefaults<UpdatePolicy, UpdateComponentsSettings>();
    ExpectEntriesStartAtTheFieldDefaults<RetranslateUpdatesPolicy, RetranslateUpdatesSettings>();
}

struct LockCase {
    const char* label;
    void (*check)(std::size_t);
    std::size_t pairs;
};

// Catches an entry applied to another field (by position, where the policy's order differs from
// the record's), an entry applied to two fields, an entry left out and an own value changed.
TEST(Version6PolicyLock, EachMandatoryEntryLocksOnlyTheFieldItGoverns) {
    const LockCase cases[] = {
        {"common", ExpectEachEntryLocksOnlyItsField<BLPolicy, BLSettings>, 29},
        {"quarantine", ExpectEachEntryLocksOnlyItsField<QuarantinePolicy, QuarantineSettings>, 7},
        {"backup", ExpectEachEntryLocksOnlyItsField<BackupPolicy, BackupSettings>, 6},
        {"reporting", ExpectEachEntryLocksOnlyItsField<ReportingPolicy, ReportingSettings>, 8},
        {"predefined tasks",
         ExpectEachEntryLocksOnlyItsField<PredefinedTasksPolicy, PredefinedTasksSettings>, 4},
        {"notification", ExpectEachEntryLocksOnlyItsField<NotificationPolicy, NotificationSettings>,
         2},
        {"host blocking",
         ExpectEachEntryLocksOnlyItsField<HostBlockingPolicy, HostBlockingSettings>, 14},
        {"trusted zone", ExpectEachEntryLocksOnlyItsField<TrustedZonePolicy, TrustedZoneSettings>,
         4},
        {"script checker", ExpectEachEntryLocksOnlyItsField<SCPolicy, SCSettings>, 2},
        {"on-access", ExpectEachEntryLocksOnlyItsField<OasPolicy, OasSettings>, 35},
        {"on-demand", ExpectEachEntryLocksOnlyItsField<OdsPolicy, OdsSettings>, 37},
        {"database update", ExpectEachEntryLocksOnlyItsField<UpdatePolicy, UpdateBasesSettings>,
         19},
        {"module update", ExpectEachEntryLocksOnlyItsField<UpdatePolicy, UpdateComponentsSettings>,
         19},
        {"update copy",
         ExpectEachEntryLocksOnlyItsField<RetranslateUpdatesPolicy, RetranslateUpdatesSettings>,
         17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.check(c.pairs);
    }
}

// Every entry mandatory, with lock marks or without, applied once or twice: the same record.
// Catches a rule that reads the policy's lock mark or names, and one that builds on its own
// earlier result.
template <class Policy, class Settings>
void ExpectMarksIgnoredAndApplyIdempotent() {
    Policy marked;
    Policy plain;
    Settings first = WithOneArea<Settings>();
    Settings other = WithOneArea<Settings>();
    VisitPairs(marked, first, [&](const char*, auto& entry, auto) { BumpEntry(entry, false); });
    VisitPairs(plain, other, [&](const char*, auto& entry, auto) {
        BumpEntry(entry, false);
        entry.valueLocked = false;
        entry.lockPolicy.clear();
        entry.lockGroup.clear();
    });
    ApplyPolicy(marked, first);
    ApplyPolicy(plain, other);
    ApplyPolicy(plain, other);
    EXPECT_TRUE(first == other);
    std::vector<bool> first_locks;
    std::vector<bool> other_locks;
    VisitPairs(marked, first, [&](const char*, auto&, auto field) {
        if constexpr (!std::is_null_pointer_v<decltype(field)>)
            first_locks.push_back(field->locked);
    });
    VisitPairs(plain, other, [&](const char*, auto&, auto field) {
        if constexpr (!std::is_null_pointer_v<decltype(field)>)
            other_locks.push_back(field->locked);
    });
    EXPECT_EQ(first_locks, other_locks);
    EXPECT_EQ(std::vector<bool>(first_locks.size(), true), first_locks);
}

TEST(Version6PolicyLock, LockMarksHaveNoEffectAndApplyingTwiceEqualsOnce) {
    ExpectMarksIgnoredAndApplyIdempotent<BLPolicy, BLSettings>();
    ExpectMarksIgnoredAndApplyIdempotent<TrustedZonePolicy, TrustedZoneSettings>();
    ExpectMarksIgnoredAndApplyIdempotent<OasPolicy, OasSettings>();
    ExpectMarksIgnoredAndApplyIdempotent<OdsPolicy, OdsSettings>();
    ExpectMarksIgnoredAndApplyIdempotent<UpdatePolicy, UpdateComponentsSettings>();
    ExpectMarksIgnoredAndApplyIdempotent<RetranslateUpdatesPolicy, RetranslateUpdatesSettings>();
}

// The field rule over an earlier lock: an entry that is not mandatory unlocks and keeps the old
// policy value, whatever its own value, keep-own flag and lock mark say; a mandatory one
// replaces the earlier lock.
TEST(Version6PolicyLock, FieldRuleOverAnEarlierLock) {
    struct Case {
        const char* label;
        bool mandatory;
        bool keep_own;
        bool locked;
        ULONG effective;
        ULONG policy_value;
    } const cases[] = {
        {"not mandatory", false, false, false, 300, 900},
        {"not mandatory, keep own", false, true, false, 300, 900},
        {"mandatory", true, false, true, 50, 50},
        {"mandatory, keep own", true, true, true, 300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QuarantineSettings settings;
        settings.SizeLimit = Lockable<ULONG>(300, 900);
        settings.SizeLimit.locked = true;
        QuarantinePolicy policy;
        policy.SizeLimit = PolicyValue<ULONG>(50, c.keep_own, c.mandatory, true, L"p", L"g");
        ApplyPolicy(policy, settings);
        EXPECT_EQ(c.locked, settings.SizeLimit.locked);
        EXPECT_EQ(c.effective, settings.SizeLimit.Effective());
        EXPECT_EQ(c.policy_value, settings.SizeLimit.policyValue);
        EXPECT_EQ(300u, settings.SizeLimit.value);
    }
}

// One set of scan-settings entries for every own area, in three areas alike and with none; the
// area list itself, the policy's list of areas, the excluded areas and the task fields without an
// entry are left as they were.
TEST(Version6PolicyLock, OnDemandSetGoesToEveryOwnArea) {
    for (const std::size_t areas : {std::size_t{3}, std::size_t{0}}) {
        SCOPED_TRACE(testing::Message() << areas << " areas");
        OdsSettings settings;
        for (std::size_t i = 0; i < areas; ++i) {
            settings.ScanScope.value.push_back(boost::make_shared<OdsSettings::ScanArea>(
                static_cast<LONG>(i + 1), L"area " + std::to_wstring(i)));
        }
        settings.ScanScope.policyValue.push_back(boost::make_shared<OdsSettings::ScanArea>());
        settings.ScanScope.locked = true;
        settings.ExcludedFromScanScope.locked = true;
        settings.UseLowPriorityProcess = Lockable<bool>(false, true);
        settings.UseLowPriorityProcess.locked = true;
        settings.FullScanTaskFlag.locked = true;
        OdsPolicy policy;
        BumpEntry(policy.ScanSubfolders, false);
        BumpEntry(policy.ScanType, false);
        BumpEntry(policy.TimeLimit, true);
        BumpEntry(policy.UseTrustedZoneSettings, false);
        const OdsSettings before = settings;

        ApplyPolicy(policy, settings);
        for (const auto& area : settings.ScanScope.value) {
            const auto& s = area->ScanSettings;
            EXPECT_TRUE(s.ScanSubfolders.locked);
            EXPECT_FALSE(s.ScanSubfolders.Effective());
            EXPECT_EQ(policy.ScanType.value, s.ScanType.Effective());
            EXPECT_TRUE(s.TimeLimit.locked);
            EXPECT_EQ(60u, s.TimeLimit.Effective()) << "own value kept";
            EXPECT_FALSE(s.ScanObjects.locked);
        }
        EXPECT_EQ(*before.ScanScope.policyValue[0], *settings.ScanScope.policyValue[0]);
        EXPECT_FALSE(settings.ScanScope.policyValue[0]->ScanSettings.ScanType.locked);
        EXPECT_TRUE(settings.ScanScope.locked);
        EXPECT_TRUE(settings.ExcludedFromScanScope.locked);
        EXPECT_TRUE(settings.UseLowPriorityProcess.locked);
        EXPECT_TRUE(settings.UseLowPriorityProcess.policyValue);
        EXPECT_TRUE(settings.FullScanTaskFlag.locked);
        EXPECT_TRUE(settings.UseTrustedZoneSettings.locked);
        EXPECT_FALSE(settings.UseTrustedZoneSettings.Effective());
    }
}

// The on-access task: the access type first, the set in every own area, the trusted-zone switch
// last; the area lists are never locked by it.
TEST(Version6PolicyLock, OnAccessSetGoesToEveryOwnArea) {
    OasSettings settings;
    settings.ScanScope.value.push_back(boost::make_shared<OasSettings::ScanArea>());
    settings.ScanScope.value.push_back(boost::make_shared<OasSettings::ScanArea>(2, L"D:\\"));
    settings.ExcludedFromScanScope.locked = true;
    OasPolicy policy;
    BumpEntry(policy.ScanByAccessType, false);
    BumpEntry(policy.AdvancedActions, false);
    BumpEntry(policy.ScanOleMode, true);
    BumpEntry(policy.UseTrustedZoneSettings, false);
    ApplyPolicy(policy, settings);
    EXPECT_EQ(policy.ScanByAccessType.value, settings.ScanByAccessType.Effective());
    for (const auto& area : settings.ScanScope.value) {
        EXPECT_EQ(policy.AdvancedActions.value, area->ScanSettings.AdvancedActions.Effective());
        EXPECT_TRUE(area->ScanSettings.ScanOleMode.locked);
        EXPECT_EQ(2, area->ScanSettings.ScanOleMode.Effective());
    }
    EXPECT_FALSE(settings.ScanScope.locked);
    EXPECT_TRUE(settings.ExcludedFromScanScope.locked);
    EXPECT_FALSE(settings.UseTrustedZoneSettings.Effective());
}

// After a keep-own apply to a list of records the two lists hold their own items, and so do the
// policy's list and the imposed one: editing an item of one leaves the others as they were.
TEST(Version6PolicyLock, AppliedListsShareNoItem) {
    using Rule = TrustedZoneSettings::ExclusionRule;
    for (const bool keep_own : {true, false}) {
        SCOPED_TRACE(keep_own ? "keep own value" : "policy value");
        TrustedZoneSettings settings;
        auto own = boost::make_shared<Rule>();
        own->RuleDescription = L"own";
        settings.ExclutionRules.value.push_back(own);
        TrustedZonePolicy policy;
        auto imposed = boost::make_shared<Rule>();
        imposed->RuleDescription = L"imposed";
        policy.ExclutionRules = PolicyValue<SharedList<Rule>>(SharedList<Rule>{imposed}, keep_own,
                                                              true, false, L"", L"");
        ApplyPolicy(policy, settings);

        auto& field = settings.ExclutionRules;
        ASSERT_TRUE(field.locked);
        ASSERT_EQ(1u, field.policyValue.size());
        EXPECT_EQ(keep_own ? L"own" : L"imposed", field.Effective()[0]->RuleDescription);
        field.policyValue[0]->RuleDescription = L"edited";
        EXPECT_EQ(L"own", field.value[0]->RuleDescription);
        EXPECT_EQ(L"imposed", policy.ExclutionRules.value[0]->RuleDescription);
        field.value[0]->RuleDescription = L"own edited";
        policy.ExclutionRules.value[0]->RuleDescription = L"imposed edited";
        EXPECT_EQ(L"edited", field.policyValue[0]->RuleDescription);
    }
}

}  // namespace
