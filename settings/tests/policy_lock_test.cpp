// The lock rule over whole settings records: each mandatory entry locks exactly the field it
// governs (paired by the field, also where the policy's order differs from the settings'), entries
// that are not mandatory unlock, and no own value changes.
#include "settings/policy_lock.h"

#include "policy_form_writer.h"
#include "policy_keys.h"
#include "policy_pairs.h"
#include "policy_samples.h"
#include "record_checks.h"
#include "settings_test_support.h"

#include "basalt/serialization/container.h"
#include "basalt/serialization/tag.h"
#include "settings/policy_ser.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <type_traits>
#include <vector>

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;
using namespace settings_testing;

template <class Policy, class Settings>
std::size_t PairCount() {
    Policy p;
    Settings s;
    std::size_t count = 0;
    VisitPairs(p, s, [&](const char*, auto&, auto) { ++count; });
    return count;
}

// The settings record after the policy with only entry `index` mandatory was applied to it, with
// that entry's field then put back as a default record has it: it must equal a default record
// in every value, policy value and flag.
template <class Policy, class Settings>
void ExpectEachEntryLocksOnlyItsField() {
    const std::size_t count = PairCount<Policy, Settings>();
    for (std::size_t index = 0; index < count; ++index) {
        for (const bool keep_own : {false, true}) {
            Policy policy;
            Settings settings;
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
            Settings reference;
            at = 0;
            VisitPairs(policy, settings, [&](const char*, auto& entry, auto field) {
                if (at++ != index) return;
                if constexpr (!std::is_null_pointer_v<decltype(field)>) {
                    EXPECT_TRUE(field->locked);
                    EXPECT_TRUE(field->policyValue == (keep_own ? field->value : entry.value));
                    std::size_t again = 0;
                    VisitPairs(unused, reference, [&](const char*, auto&, auto reference_field) {
                        if (again++ != index) return;
                        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(reference_field)>,
                                                     std::remove_cvref_t<decltype(field)>>) {
                            *field = *reference_field;
                        }
                    });
                }
            });
            EXPECT_EQ(FormBytes(settings), FormBytes(Settings()));
        }
    }
}

struct LockCase {
    const char* label;
    void (*check)();
};

// Catches an entry applied to another field (by position, where the policy's order differs), an
// entry applied to two fields, and one that changes an own value.
TEST(PolicyLock, EachMandatoryEntryLocksOnlyTheFieldItGoverns) {
    const LockCase cases[] = {
        {"on-access", ExpectEachEntryLocksOnlyItsField<OasPolicy, OasSettings>},
        {"script checker", ExpectEachEntryLocksOnlyItsField<SCPolicy, SCSettings>},
        {"common", ExpectEachEntryLocksOnlyItsField<BLPolicy, BLSettings>},
        {"quarantine", ExpectEachEntryLocksOnlyItsField<QuarantinePolicy, QuarantineSettings>},
        {"backup", ExpectEachEntryLocksOnlyItsField<BackupPolicy, BackupSettings>},
        {"tiered storage", ExpectEachEntryLocksOnlyItsField<HSMPolicy, HSMSettings>},
        {"predefined tasks",
         ExpectEachEntryLocksOnlyItsField<PredefinedTasksPolicy, PredefinedTasksSettings>},
        {"notification",
         ExpectEachEntryLocksOnlyItsField<NotificationPolicy, NotificationSettings>},
        {"reporting", ExpectEachEntryLocksOnlyItsField<ReportingPolicy, ReportingSettings>},
        {"trusted zone", ExpectEachEntryLocksOnlyItsField<TrustedZonePolicy, TrustedZoneSettings>},
        {"cloud service",
         ExpectEachEntryLocksOnlyItsField<NubisServicePolicy, NubisServiceSettings>},
        {"filer monitor",
         ExpectEachEntryLocksOnlyItsField<NetAppMonitorPolicy, NetAppMonitorSettings>},
        {"ICAP scanner", ExpectEachEntryLocksOnlyItsField<ICAPScannerPolicy, ICAPScannerSettings>},
        {"web traffic",
         ExpectEachEntryLocksOnlyItsField<WebTrafficMonitorPolicy, WebTrafficMonitorSettings>},
        {"mail traffic",
         ExpectEachEntryLocksOnlyItsField<MailTrafficMonitorPolicy, MailTrafficMonitorSettings>},
        {"host blocking",
         ExpectEachEntryLocksOnlyItsField<HostBlockingPolicy, HostBlockingSettings>},
        {"application control",
         ExpectEachEntryLocksOnlyItsField<ApplicationControlPolicy, ApplicationControlSettings>},
        {"rule generator",
         ExpectEachEntryLocksOnlyItsField<RuleGeneratorPolicy, RuleGeneratorSettings>},
        {"module update", ExpectEachEntryLocksOnlyItsField<UpdatePolicy, UpdateComponentsSettings>},
        {"database update", ExpectEachEntryLocksOnlyItsField<UpdatePolicy, UpdateBasesSettings>},
        {"update copy",
         ExpectEachEntryLocksOnlyItsField<RetranslateUpdatesPolicy, RetranslateUpdatesSettings>},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.check();
    }
}

// The reporting policy read from the service's form: its entries 2 and 3 govern the settings'
// fields 3 and 2, its entry 19 the settings' field 20, and the rule generator's store has no
// entry. Catches entries paired with fields by position or by tag id.
TEST(PolicyLock, ReportingPolicyLocksTheStoresItNames) {
    auto keys = ReportingPolicyKeys();
    ReportingPolicy written;
    BumpEntry(written.QuarantineEventsStoreSettings, false);
    BumpEntry(written.ApplicationControlEventsStoreSettings, false);
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        const auto container =
            kind.carry([&](IContainer& c) { PutPolicy(c, written, keys, 1, 4); });
        ReportingPolicy policy;
        ReadPolicy(policy, *container);
        ReportingSettings settings;
        settings.RuleGeneratorEventsStoreSettings.locked = true;
        ApplyPolicy(policy, settings);
        EXPECT_TRUE(settings.QuarantineEventsStoreSettings.locked);
        EXPECT_EQ(settings.QuarantineEventsStoreSettings.Effective(),
                  written.QuarantineEventsStoreSettings.value);
        EXPECT_FALSE(settings.HBEventsStoreSettings.locked);
        EXPECT_TRUE(settings.ApplicationControlEventsStoreSettings.locked);
        EXPECT_FALSE(settings.ICAPScannerEventsStoreSettings.locked);
        EXPECT_TRUE(settings.RuleGeneratorEventsStoreSettings.locked) << "no entry governs it";
    }
}

// Catches a lock removed by leaving the field locked, a policy value reset on unlocking, and
// the own value changed.
TEST(PolicyLock, EntriesNotMandatoryUnlockAndKeepThePolicyValue) {
    QuarantineSettings settings;
    settings.SizeLimit = Lockable<ULONG>(300, 900);
    settings.SizeLimit.locked = true;
    QuarantinePolicy policy;
    policy.SizeLimit.valueLocked = true;  // a lock mark alone does not lock
    ApplyPolicy(policy, settings);
    EXPECT_FALSE(settings.SizeLimit.locked);
    EXPECT_EQ(settings.SizeLimit.policyValue, 900u);
    EXPECT_EQ(settings.SizeLimit.Effective(), 300u);
}

// One set of entries governs the scan settings of every own area, with three areas and with
// none; then the task's trusted-zone, heuristic and cloud switches. Catches areas left out, the
// policy's list of areas changed, task-wide entries dropped and fields without an entry locked.
TEST(PolicyLock, OnDemandPolicyGovernsEveryArea) {
    for (const int areas : {3, 0}) {
        SCOPED_TRACE(testing::Message() << areas << " areas");
        OdsSettings settings;
        for (int i = 0; i < areas; ++i) Bump(settings.ScanScope.value);
        if (areas > 0) settings.ScanScope.value[1] = nullptr;
        Bump(settings.ScanScope.policyValue);
        const OdsSettings::ScanArea policy_area = *settings.ScanScope.policyValue[0];
        settings.ScanCriticalAreasTaskFlag.locked = true;
        OdsPolicy policy;
        BumpEntry(policy.ScanType, false);
        BumpEntry(policy.UseFastmark, true);
        BumpEntry(policy.UseTrustedZoneSettings, false);
        BumpEntry(policy.UseHeuristicAnalyzer, false);
        BumpEntry(policy.HeuristicAnalyzerLevel, true);
        BumpEntry(policy.UseNubis, false);
        ApplyPolicy(policy, settings);
        int applied = 0;
        for (const auto& area : settings.ScanScope.value) {
            if (!area) continue;
            ++applied;
            EXPECT_TRUE(area->ScanSettings.ScanType.locked);
            EXPECT_EQ(area->ScanSettings.ScanType.Effective(), policy.ScanType.value);
            EXPECT_EQ(area->ScanSettings.ScanType.value, 4) << "own value kept";
            EXPECT_TRUE(area->ScanSettings.UseFastmark.locked);
            EXPECT_TRUE(area->ScanSettings.UseFastmark.Effective());
            EXPECT_FALSE(area->ScanSettings.ScanHSMOptions.locked);
        }
        EXPECT_EQ(areas > 0 ? areas - 1 : 0, applied);
        EXPECT_FALSE(settings.ScanScope.policyValue[0]->ScanSettings.ScanType.locked);
        EXPECT_EQ(policy_area, *settings.ScanScope.policyValue[0]);
        EXPECT_FALSE(settings.ScanScope.locked);
        EXPECT_TRUE(settings.UseTrustedZoneSettings.locked);
        EXPECT_FALSE(settings.UseTrustedZoneSettings.Effective());
        EXPECT_TRUE(settings.UseHeuristicAnalyzer.locked);
        EXPECT_FALSE(settings.UseHeuristicAnalyzer.Effective());
        EXPECT_TRUE(settings.HeuristicAnalyzerLevel.locked);
        EXPECT_EQ(kHeuristicMedium, settings.HeuristicAnalyzerLevel.Effective()) << "own kept";
        EXPECT_TRUE(settings.UseNubis.locked);
        EXPECT_TRUE(settings.UseNubis.Effective());
        EXPECT_TRUE(settings.ScanCriticalAreasTaskFlag.locked) << "no entry governs it";
        EXPECT_FALSE(settings.UseLowPriorityProcess.locked);
    }
}

}  // namespace
