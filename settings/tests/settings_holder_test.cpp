// The settings holders of both families: their numbers, Clone, the policy check and the reading
// of a whole record.
#include "settings/settings_holder.h"

#include "settings_test_support.h"

#include "basalt/serialization/tag.h"
#include "settings/app_settings_ser.h"
#include "settings/application_control_settings_ser.h"
#include "settings/nubis_settings_ser.h"
#include "settings/script_checker_settings_ser.h"
#include "settings/task_settings_ser.h"
#include "settings/traffic_settings_ser.h"
#include "settings/update_settings_ser.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace holder_testing {

// A record read field by field in place, so that a failure after the first field shows whether
// the holder kept the record whole.
struct SmallRecord {
    // The defaulted operator compares First and then Second with the comparison of the field type.
    bool operator==(const SmallRecord&) const = default;

    // The two defaults differ from each other and from the numbers used in the tests, so a
    // leftover default can be told from a value that was read or applied.
    Orvex::Settings::Lockable<LONG> First{1};
    Orvex::Settings::Lockable<LONG> Second{2};
};

// One entry for each record field, under the same name, so the function below can pair them.
struct SmallPolicy {
    Orvex::Settings::PolicyEntry<LONG> First;
    Orvex::Settings::PolicyEntry<LONG> Second;
};

// Stands in the namespace of its arguments, so an unqualified call from a template finds it by
// argument-dependent lookup even though it is declared after the holder's header.
void ApplyPolicy(const SmallPolicy& policy, SmallRecord& record) {
    Orvex::Settings::ApplyPolicyEntry(policy.First, record.First);
    Orvex::Settings::ApplyPolicyEntry(policy.Second, record.Second);
}

}  // namespace holder_testing

namespace Orvex::Settings {

// The specialisations have to be visible before a holder of this record is first instantiated, and
// they must stand in the namespace of the primary template.
template <>
struct RecordCodec<holder_testing::SmallRecord> {
    // The form is passed on to both fields: it decides whether a field carries its policy value
    // and flag or the own value alone.
    static void Write(const holder_testing::SmallRecord& record,
                      basalt::Serialization::IContainer& container, SettingsForm form) {
        PutField(container, basalt::Serialization::Tag{1, L"First"}, record.First, form);
        PutField(container, basalt::Serialization::Tag{2, L"Second"}, record.Second, form);
    }
    // Reads straight into the record and in this order. If Second is missing, the exception leaves
    // with First already changed, which is the half-read state that the holder must keep away from
    // its own record.
    static void Read(holder_testing::SmallRecord& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form) {
        GetField(container, basalt::Serialization::Tag{1, L"First"}, record.First, form);
        GetField(container, basalt::Serialization::Tag{2, L"Second"}, record.Second, form);
    }
};

// Borrows the numbers of the common section and names the policy type that the holder accepts.
template <>
struct AppSectionTraits<holder_testing::SmallRecord>
    : SectionConstants<1, 1, holder_testing::SmallPolicy> {};
// The task number is that of the on-access task. The version-6 holders of this record use the same
// traits, as the clone test checks.
template <>
struct TaskTypeTraits<holder_testing::SmallRecord>
    : TaskTypeConstants<0x1001, holder_testing::SmallPolicy> {};

}  // namespace Orvex::Settings

namespace {

using namespace Orvex::Settings;
using holder_testing::SmallPolicy;
using holder_testing::SmallRecord;
using settings_testing::kContainerKinds;
using settings_testing::kForms;

// Creates a holder and returns it as its family's base class. Having one signature, the instances
// for different records fit into one table.
template <class Holder>
std::shared_ptr<typename Holder::Base> Make() {
    return std::make_shared<Holder>();
}

// The section numbers of both families; a wrong number or a swapped pair.
TEST(SettingsHolder, SectionConstantsOfBothFamilies) {
    // The literal section number is the reference. The remaining members hold the constants of the
    // current and version-6 traits, which must agree with it.
    struct Case {
        const char* label;
        std::function<std::shared_ptr<AppSettingsHolderBase>()> make;
        int section, current_section, current_service, v6_section, v6_service;
    } const cases[] = {
        {"common", Make<AppSettingsHolder<BLSettings>>, 1, AppSettingsHolder<BLSettings>::kSection,
         AppSettingsHolder<BLSettings>::kServiceSection,
         AppSectionTraits<Version6::BLSettings>::kSection,
         AppSectionTraits<Version6::BLSettings>::kServiceSection},
#define SECTION_CASE(Label, Record, Number)        \
    {Label,                                        \
     Make<AppSettingsHolder<Record>>,              \
     Number,                                       \
     AppSettingsHolder<Record>::kSection,          \
     AppSettingsHolder<Record>::kServiceSection,   \
     AppSectionTraits<Version6::Record>::kSection, \
     AppSectionTraits<Version6::Record>::kServiceSection}
        SECTION_CASE("quarantine", QuarantineSettings, 2),
        SECTION_CASE("backup", BackupSettings, 3),
        SECTION_CASE("reporting", ReportingSettings, 4),
        SECTION_CASE("host blocking", HostBlockingSettings, 5),
        SECTION_CASE("trusted zone", TrustedZoneSettings, 6),
        SECTION_CASE("notifications", NotificationSettings, 7),
        SECTION_CASE("predefined tasks", PredefinedTasksSettings, 8),
#undef SECTION_CASE
    };
    for (const Case& c : cases) {
        // Service ids equal the section number except for two: section 7 has 14 and section 8 has
        // 13. A swapped pair would show here.
        const int expected_service = c.section == 7 ? 14 : c.section == 8 ? 13 : c.section;
        const auto holder = c.make();
        // Asks the object through its base class first; the constants are compared afterwards,
        // since either could be wrong alone.
        EXPECT_EQ(c.section, holder->GetSection()) << c.label;
        EXPECT_EQ(expected_service, holder->GetServiceSectionId()) << c.label;
        EXPECT_EQ(c.section, c.current_section) << c.label;
        EXPECT_EQ(expected_service, c.current_service) << c.label;
        EXPECT_EQ(c.section, c.v6_section) << c.label;
        EXPECT_EQ(expected_service, c.v6_service) << c.label;
    }
    // Checked apart from the table because its service id, 18, does not follow the rule used
    // there.
    const AppSettingsHolder<HSMSettings> hsm;
    EXPECT_EQ(9, hsm.GetSection());
    EXPECT_EQ(18, hsm.GetServiceSectionId());
}

// The task types of both families; a wrong number, or a policy given to a type that has none.
TEST(SettingsHolder, TaskTypeConstantsOfBothFamilies) {
    // The type number stands in the table as a literal and is compared with the holder's answer
    // and with its constant. A type has a policy when its traits name something other than void.
    struct Case {
        const char* label;
        std::function<std::shared_ptr<TaskSettingsHolderBase>()> make;
        int task_type, constant;
        bool has_policy;
    } const cases[] = {
#define TASK_CASE(Label, Record, Type)                                                     \
    {Label, Make<TaskSettingsHolder<Record>>, Type, TaskSettingsHolder<Record>::kTaskType, \
     !std::is_void_v<TaskTypeTraits<Record>::Policy>}
        TASK_CASE("NetApp", NetAppMonitorSettings, 0x201),
        TASK_CASE("ICAP", ICAPScannerSettings, 0x202),
        TASK_CASE("on-access", OasSettings, 0x1001),
        TASK_CASE("script checker", SCSettings, 0x1002),
        TASK_CASE("web traffic", WebTrafficMonitorSettings, 0x1004),
        TASK_CASE("mail traffic", MailTrafficMonitorSettings, 0x1005),
        TASK_CASE("cloud reputation", NubisServiceSettings, 0x1006),
        TASK_CASE("application control", ApplicationControlSettings, 0x1007),
        TASK_CASE("on-demand", OdsSettings, 0x2001),
        TASK_CASE("quarantine scan", ScanQuarantineSettings, 0x2002),
        TASK_CASE("integrity check", CheckAppIntegritySettings, 0x2003),
        TASK_CASE("rule generator", RuleGeneratorSettings, 0x2004),
        TASK_CASE("database update", UpdateBasesSettings, 0x4001),
        TASK_CASE("module update", UpdateComponentsSettings, 0x4002),
        TASK_CASE("update retranslation", RetranslateUpdatesSettings, 0x4003),
        TASK_CASE("rollback", RollbackBasesSettings, 0x4004),
        TASK_CASE("database test", TestBasesSettings, 0x4005),
#undef TASK_CASE
    };
    for (const Case& c : cases) {
        const auto holder = c.make();
        EXPECT_EQ(c.task_type, holder->GetTaskType()) << c.label;
        EXPECT_EQ(c.task_type, c.constant) << c.label;
        // The clone is asked through the base class, so a Clone that builds a holder of another
        // type would give another number.
        EXPECT_EQ(c.task_type, holder->Clone()->GetTaskType()) << c.label;
        // Quarantine scan, integrity check, rollback and database test are the four types without
        // a policy. The list is written out so that the expectation does not come from the traits
        // being tested.
        const bool none = c.task_type == 0x2002 || c.task_type == 0x2003 || c.task_type == 0x4004 ||
                          c.task_type == 0x4005;
        EXPECT_EQ(!none, c.has_policy) << c.label;
    }
    // For version 6 the traits are checked without making holders, and the table has ten types.
    struct V6Case {
        const char* label;
        int task_type, constant;
        bool has_policy;
    } const v6_cases[] = {
#define V6_CASE(Label, Record, Type)                           \
    {Label, Type, TaskTypeTraits<Version6::Record>::kTaskType, \
     !std::is_void_v<TaskTypeTraits<Version6::Record>::Policy>}
        V6_CASE("on-access", OasSettings, 0x1001),
        V6_CASE("script checker", SCSettings, 0x1002),
        V6_CASE("on-demand", OdsSettings, 0x2001),
        V6_CASE("quarantine scan", ScanQuarantineSettings, 0x2002),
        V6_CASE("integrity check", CheckAppIntegritySettings, 0x2003),
        V6_CASE("database update", UpdateBasesSettings, 0x4001),
        V6_CASE("module update", UpdateComponentsSettings, 0x4002),
        V6_CASE("update retranslation", RetranslateUpdatesSettings, 0x4003),
        V6_CASE("rollback", RollbackBasesSettings, 0x4004),
        V6_CASE("database test", TestBasesSettings, 0x4005),
#undef V6_CASE
    };
    for (const V6Case& c : v6_cases) {
        EXPECT_EQ(c.task_type, c.constant) << c.label;
        // The same four types lack a policy in version 6.
        const bool none = c.task_type == 0x2002 || c.task_type == 0x2003 || c.task_type == 0x4004 ||
                          c.task_type == 0x4005;
        EXPECT_EQ(!none, c.has_policy) << c.label;
    }
}

// A clone that shares its record with the original, or loses a change made before cloning.
TEST(SettingsHolder, CloneIsIndependentAndOfTheSameFamily) {
    AppSettingsHolder<BackupSettings> backup;
    // Changed before cloning, so a Clone that merely builds a new holder would show the default
    // size.
    backup.record().SizeLimit.value = 700;
    const auto clone = backup.Clone();
    // The cast fails unless the clone is a holder of exactly this record. The pointer owns nothing
    // and is valid as long as the clone lives.
    auto* typed = dynamic_cast<AppSettingsHolder<BackupSettings>*>(clone.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->record(), backup.record());
    // Written through the clone; the original must still show 700.
    typed->record().SizeLimit.value = 5;
    EXPECT_EQ(700u, backup.record().SizeLimit.value);

    Version6::TaskSettingsHolder<SmallRecord> v6;
    v6.record().First.value = 9;
    // The type is spelled out so that the test compiles only if Clone of a version-6 holder
    // returns the version-6 base.
    const std::shared_ptr<Version6::TaskSettingsHolderBase> v6_clone = v6.Clone();
    auto* v6_typed = dynamic_cast<Version6::TaskSettingsHolder<SmallRecord>*>(v6_clone.get());
    ASSERT_NE(v6_typed, nullptr);
    v6_typed->record().First.value = 3;
    EXPECT_EQ(9, v6.record().First.value);
    EXPECT_EQ(0x1001, v6_clone->GetTaskType());
}

// Both entries lock their field. The second argument says whether the own value is kept: First is
// forced to 40, while Second stays at its own 2 although the policy carries 50.
SmallPolicy LockingPolicy() {
    SmallPolicy policy;
    policy.First = PolicyEntry<LONG>(40, false, true, false, L"", L"");
    policy.Second = PolicyEntry<LONG>(50, true, true, false, L"", L"");
    return policy;
}

// Expects the holder to refuse the policy with code 503 at the given line and to leave its record
// unchanged. The message label is passed in because several cases share this code.
template <class Holder>
void ExpectApplyThrows(Holder& holder, const PolicyHolderBase& policy, int line,
                       const char* label) {
    const auto before = holder.record();
    // The flag is remembered by itself, so the check does not depend on whether the record
    // comparison includes it.
    const bool locked_before = holder.record().First.locked;
    try {
        holder.ApplyPolicy(policy);
        // Records the failure without throwing, so the record is still compared below.
        ADD_FAILURE() << label << ": no error";
    } catch (const Orvex::ProductError& error) {
        // Stops this helper alone when the context is missing, since the checks after it read from
        // it; the other cases still run.
        ASSERT_TRUE(error.context()) << label;
        EXPECT_EQ(503, error.context()->code()) << label;
        EXPECT_EQ(line, error.context()->line()) << label;
        EXPECT_STREQ("settings\\PolicyApplier", error.context()->file()) << label;
        // The refusal is the first error and must not wrap another one.
        EXPECT_FALSE(error.context()->cause()) << label;
    }
    EXPECT_EQ(before, holder.record()) << label;
    EXPECT_EQ(locked_before, holder.record().First.locked) << label;
}

// A policy of another kind or family that is applied, or raised with the wrong line.
TEST(SettingsHolder, ApplyPolicyChecksTheKindAndFamily) {
    // Both policies have the same content and differ only in the holder around them, so what is
    // refused in the mixed cases is the family and not a value.
    const PolicyHolder<SmallPolicy> current(LockingPolicy());
    const Version6::PolicyHolder<SmallPolicy> v6(LockingPolicy());
    const PolicyHolder<BackupPolicy> other_kind;
    struct Case {
        const char* label;
        std::function<void()> run;
    } const cases[] = {
        {"current section, other kind",
         [&] {
             AppSettingsHolder<SmallRecord> h;
             ExpectApplyThrows(h, other_kind, 38, "current section, other kind");
         }},
        {"current section, version-6 policy",
         [&] {
             AppSettingsHolder<SmallRecord> h;
             ExpectApplyThrows(h, v6, 38, "current section, version-6 policy");
         }},
        {"version-6 section, current policy",
         [&] {
             Version6::AppSettingsHolder<SmallRecord> h;
             ExpectApplyThrows(h, current, 74, "version-6 section, current policy");
         }},
        {"current task, version-6 policy",
         [&] {
             TaskSettingsHolder<SmallRecord> h;
             ExpectApplyThrows(h, v6, 38, "current task, version-6 policy");
         }},
        {"version-6 task, other kind",
         [&] {
             Version6::TaskSettingsHolder<SmallRecord> h;
             ExpectApplyThrows(h, other_kind, 74, "version-6 task, other kind");
         }},
    };
    for (const Case& c : cases) {
        // Adds the case to the messages of failures inside the helper.
        SCOPED_TRACE(c.label);
        c.run();
    }

    // Own policy: the field rule runs, own values stay.
    AppSettingsHolder<SmallRecord> section;
    // The right policy for each family, one through a section holder and one through a task
    // holder, so both paths to the field rule are used.
    section.ApplyPolicy(current);
    Version6::TaskSettingsHolder<SmallRecord> task;
    task.ApplyPolicy(v6);
    // Both holders keep the same record type, so one loop can check them.
    for (const SmallRecord* r : {&section.record(), &task.record()}) {
        EXPECT_TRUE(r->First.locked);
        EXPECT_EQ(40, r->First.Effective());
        // The policy's 40 is in force, yet the own value is still the default 1 and can return
        // once the lock is gone.
        EXPECT_EQ(1, r->First.value);
        EXPECT_TRUE(r->Second.locked);
        // Locked, but with the own 2 in force in place of the policy's 50, because that entry
        // keeps the own value.
        EXPECT_EQ(2, r->Second.Effective());
    }
}

// The task types without a policy raise line 53 for any policy, their own family's included.
TEST(SettingsHolder, TaskTypesWithoutPolicyRejectEveryPolicy) {
    // Two current policies of different kinds and one of version 6, so the refusal cannot depend
    // on which policy comes in.
    const PolicyHolder<UpdatePolicy> update;
    const PolicyHolder<OdsPolicy> ods;
    const Version6::PolicyHolder<SmallPolicy> v6;
    const PolicyHolderBase* policies[] = {&update, &ods, &v6};
    // Takes the holder by value as a generic parameter, since the four holders have no type in
    // common that would give their record. The same holder then meets the three policies in turn.
    auto check = [&](auto holder, const char* label) {
        for (const PolicyHolderBase* p : policies) {
            try {
                holder.ApplyPolicy(*p);
                ADD_FAILURE() << label << ": no error";
            } catch (const Orvex::ProductError& error) {
                EXPECT_EQ(503, error.context()->code()) << label;
                // A line of its own: these types refuse before any question of kind or family,
                // which would give 38.
                EXPECT_EQ(53, error.context()->line()) << label;
                EXPECT_STREQ("settings\\PolicyApplier", error.context()->file()) << label;
            }
        }
    };
    check(TaskSettingsHolder<ScanQuarantineSettings>(), "quarantine scan");
    check(TaskSettingsHolder<CheckAppIntegritySettings>(), "integrity check");
    check(TaskSettingsHolder<RollbackBasesSettings>(), "rollback");
    check(TaskSettingsHolder<TestBasesSettings>(), "database test");
}

// A real section given its own policy and a policy of a neighbouring section.
TEST(SettingsHolder, ApplyPolicyOnRealSections) {
    AppSettingsHolder<QuarantineSettings> quarantine;
    // Empty is enough, because the kind is checked before any entry is used.
    const PolicyHolder<BackupPolicy> backup_policy;
    try {
        quarantine.ApplyPolicy(backup_policy);
        ADD_FAILURE() << "no error";
    } catch (const Orvex::ProductError& error) {
        EXPECT_EQ(38, error.context()->line());
    }
    // The refused policy must have left the record equal to a new one.
    EXPECT_EQ(QuarantineSettings(), quarantine.record());

    AppSettingsHolder<BackupSettings> backup;
    PolicyHolder<BackupPolicy> policy;
    // Does not keep the own value and sets the lock, so 900 goes into force.
    policy.policy().SizeLimit = PolicyEntry<ULONG>(900, false, true, false, L"", L"");
    backup.ApplyPolicy(policy);
    EXPECT_TRUE(backup.record().SizeLimit.locked);
    EXPECT_EQ(900u, backup.record().SizeLimit.Effective());
    // 200 is the default size limit; applying the policy must not overwrite it.
    EXPECT_EQ(200u, backup.record().SizeLimit.value);
}

// A list of records taken over by pointer, so that editing one list changes the other; and an
// apply that is not idempotent.
TEST(SettingsHolder, AppliedListsShareNoItem) {
    using Alert = NotificationSettings::EventAlertOptions;
    // The two modes fill the policy list from different sources, the own list or the policy, and
    // either source could end up sharing its items.
    for (const bool keep_own : {true, false}) {
        SCOPED_TRACE(keep_own ? "keep own value" : "policy value");
        AppSettingsHolder<NotificationSettings> holder;
        // Event type 4 marks the own item and 8 the imposed one, so the number tells where an item
        // came from.
        auto own = boost::make_shared<Alert>();
        own->EventType = 4;
        holder.record().EventsAlertOptions.value.push_back(own);
        PolicyHolder<NotificationPolicy> policy;
        auto imposed = boost::make_shared<Alert>();
        imposed->EventType = 8;
        policy.policy().EventsAlertOptions = PolicyEntry<SharedList<Alert>>(
            SharedList<Alert>{imposed}, keep_own, true, false, L"", L"");

        holder.ApplyPolicy(policy);
        // A copy of the state after the first application, against which the second is measured.
        const NotificationSettings once = holder.record();
        // With the own value kept, the second run has to copy the own list again. One that
        // appended would leave two items in the policy list.
        holder.ApplyPolicy(policy);
        EXPECT_EQ(once, holder.record());
        // Compared separately so that a difference in the policy list shows whatever the record
        // comparison covers.
        EXPECT_EQ(once.EventsAlertOptions.policyValue,
                  holder.record().EventsAlertOptions.policyValue);

        auto& field = holder.record().EventsAlertOptions;
        ASSERT_TRUE(field.locked);
        // Stops the test if the list has another length, as the lines below use its first item.
        ASSERT_EQ(1u, field.policyValue.size());
        // The field is locked, so the list in force is the policy list: a copy of the own item (4)
        // when the own value is kept, otherwise a copy of the imposed one (8).
        EXPECT_EQ(keep_own ? 4 : 8, field.Effective()[0]->EventType);
        // Changes the item in the policy list. The own item must still be 4 and the policy's 8; a
        // shared pointer would show 100 in one of them.
        field.policyValue[0]->EventType = 100;
        EXPECT_EQ(4, field.value[0]->EventType);
        EXPECT_EQ(8, policy.policy().EventsAlertOptions.value[0]->EventType);
        // Now the other way round: both sources change, and the field's policy item must still
        // show the 100 set above.
        field.value[0]->EventType = 200;
        policy.policy().EventsAlertOptions.value[0]->EventType = 300;
        EXPECT_EQ(100, field.policyValue[0]->EventType);
    }
}

// A read that fails after its first field leaves a record that is neither the old one nor the
// file's; the holder keeps the old one whole and passes the error on.
TEST(SettingsHolder, FailedReadKeepsTheWholeRecord) {
    for (const auto& kind : kContainerKinds) {
        for (const SettingsForm form : kForms) {
            SCOPED_TRACE(std::string(kind.label) + ", " + settings_testing::FormLabel(form));
            // Writes the first field alone. The read takes over 77 and then fails on the missing
            // second field.
            const auto partial = kind.carry([&](basalt::Serialization::IContainer& c) {
                SmallRecord file;
                file.First.value = 77;
                PutField(c, basalt::Serialization::Tag{1, L"First"}, file.First, form);
            });
            AppSettingsHolder<SmallRecord> section;
            // 5 is neither the default 1 nor the file's 77, so finding it afterwards proves that
            // the old record was kept, not reset or half replaced.
            section.record().First.value = 5;
            Version6::TaskSettingsHolder<SmallRecord> task;
            task.record().First.value = 5;
            // Generic over the holder, because the section and the version-6 task have no common
            // base to call through. The form must be the one used for writing.
            const auto read = [&](auto& holder, const basalt::Serialization::IContainer& from) {
                if (form == SettingsForm::kPlain) {
                    holder.ReadPlainSettings(from);
                } else {
                    holder.ReadSettings(from);
                }
            };
            // The error has to reach the caller; a holder that swallowed it would make a damaged
            // file look like a good read.
            EXPECT_THROW(read(section, *partial), basalt::Error);
            EXPECT_THROW(read(task, *partial), basalt::Error);
            EXPECT_EQ(5, section.record().First.value);
            EXPECT_EQ(5, task.record().First.value);

            // A complete read replaces the record; the plain form clears policy value and flag.
            AppSettingsHolder<SmallRecord> source;
            // Own and policy values differ and the flag is set, so what the form carries can be
            // told from what it drops.
            source.record().First = Lockable<LONG>(11, 12);
            source.record().First.locked = true;
            source.record().Second.value = 13;
            const auto whole = kind.carry([&](basalt::Serialization::IContainer& c) {
                if (form == SettingsForm::kPlain) {
                    source.WritePlainSettings(c);
                } else {
                    source.WriteSettings(c);
                }
            });
            // Reads into the holder whose read has just failed, which also shows that a failure
            // leaves it usable.
            read(section, *whole);
            EXPECT_EQ(11, section.record().First.value);
            EXPECT_EQ(13, section.record().Second.value);
            EXPECT_EQ(form == SettingsForm::kService, section.record().First.locked);
            // The service form brings back the 12, while the plain form leaves the policy value at
            // 0 and the flag clear.
            EXPECT_EQ(form == SettingsForm::kService ? 12 : 0, section.record().First.policyValue);
        }
    }
}

}  // namespace
