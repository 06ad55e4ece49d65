// The previous version's sections and small tasks turned into current records, and the two entry
// points over holders: every section and task type, the result codes of their type checks with the
// target left as it was, and the rules of each section.
#include "conversion_support.h"

#include "settings/app_settings_ser.h"
#include "settings/app_settings_v6_ser.h"
#include "settings/script_checker_settings_ser.h"
#include "settings/settings_holder_factory.h"
#include "settings/task_settings_ser.h"
#include "settings/task_settings_v6_ser.h"
#include "settings/update_settings_ser.h"
#include "settings_export/reg_constants.h"
#include "settings_export/settings_v6_conversion.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace V6 = Orvex::Settings::Version6;
namespace S = Orvex::Settings;
using basalt::Serialization::IContainer;
using settings_export_test::ExpectWhole;
using settings_export_test::Locked;
using settings_export_test::ServiceBytes;
using settings_export_test::Unlocked;

// A previous-version holder that announces any section or task type but holds no record.
class ClaimingAppHolder final : public V6::AppSettingsHolderBase {
public:
    explicit ClaimingAppHolder(int section) : section_(section) {}
    // The copy is made through the implicit copy constructor, so a clone announces the same
    // section as its source.
    std::shared_ptr<V6::AppSettingsHolderBase> Clone() const override {
        return std::make_shared<ClaimingAppHolder>(*this);
    }
    int GetSection() const override { return section_; }
    // These overrides stay empty because there is no record to write or read; the class exists to
    // pass the section check and then fail the check for the record itself.
    void WriteSettings(IContainer&) const override {}
    void ReadSettings(const IContainer&) override {}
    void WritePlainSettings(IContainer&) const override {}
    void ReadPlainSettings(const IContainer&) override {}
    void ApplyPolicy(const S::PolicyHolderBase&) override {}
    // Both id getters return the same member, so a case cannot be refused merely because the two
    // ids disagree.
    int GetServiceSectionId() const override { return section_; }

private:
    // Any int is accepted, which is what lets the tests announce 0 and 9, just outside the
    // sections 1 to 8 that convert.
    int section_;
};

// Task counterpart of the holder above. It derives from the base directly and not from
// TaskSettingsHolder, so even a known type such as 0x1001 comes without the record that type calls
// for.
class ClaimingTaskHolder final : public V6::TaskSettingsHolderBase {
public:
    explicit ClaimingTaskHolder(int type) : type_(type) {}
    std::shared_ptr<V6::TaskSettingsHolderBase> Clone() const override {
        return std::make_shared<ClaimingTaskHolder>(*this);
    }
    int GetTaskType() const override { return type_; }
    void WriteSettings(IContainer&) const override {}
    void ReadSettings(const IContainer&) override {}
    void WritePlainSettings(IContainer&) const override {}
    void ReadPlainSettings(const IContainer&) override {}
    void ApplyPolicy(const S::PolicyHolderBase&) override {}

private:
    int type_;
};

// The holder's record in the service form, through the holder's own writer.
template <class Holder>
std::vector<char> HolderBytes(const Holder& holder) {
    // A new container for each call keeps the bytes free of earlier writes, so two results can be
    // compared directly.
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    holder.WriteSettings(*tree);
    std::vector<char> bytes;
    // A fatal ASSERT only compiles in functions returning void, so this one uses EXPECT: a failed
    // write marks the test as failed and the function still returns whatever bytes it has.
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    return bytes;
}

// Catches a section or task type that no converter serves, and a holder made for the wrong id.
TEST(SettingsConversionV6, EverySectionAndTaskTypeConverts) {
    // The section ids run without gaps, so a plain range covers them; the next test feeds 0 and 9,
    // the neighbours on both sides.
    for (int section = 1; section <= 8; ++section) {
        SCOPED_TRACE(section);
        const auto source = S::CreateAppSettingsHolderV6(section);
        // The target starts empty, so the entry point has to make the holder itself, and the id
        // check below then tells whether it chose the right kind.
        std::shared_ptr<S::AppSettingsHolderBase> target;
        // ASSERT stops the whole test here, because the lines below dereference the target. One
        // failing section therefore also hides the later sections and all task types.
        ASSERT_EQ(Orvex::ConvertAppSettingsV6(source, target), 0);
        ASSERT_TRUE(target);
        EXPECT_EQ(target->GetSection(), section);
    }
    // Task types have gaps between their groups, so they are listed one by one. A type added to
    // the conversion has to be added here by hand, or nothing in this test covers it.
    for (const int type :
         {0x1001, 0x1002, 0x2001, 0x2002, 0x2003, 0x4001, 0x4002, 0x4003, 0x4004, 0x4005}) {
        SCOPED_TRACE(type);
        const auto source = S::CreateTaskSettingsHolderV6(type);
        std::shared_ptr<S::TaskSettingsHolderBase> target;
        ASSERT_EQ(Orvex::ConvertTaskSettingsV6(source, target), 0);
        ASSERT_TRUE(target);
        EXPECT_EQ(target->GetTaskType(), type);
    }
}

// Catches a converter that replaces a target it was given, or writes into a target of another
// record, and codes other than 10 and 3 for the refused inputs.
TEST(SettingsConversionV6, RefusedInputsLeaveTheTargetAsItWas) {
    const auto backup = std::make_shared<S::AppSettingsHolder<S::BackupSettings>>();
    // A value is set in the record so that the snapshot below holds something recognisable that a
    // stray write or reset would disturb.
    backup->record().SizeLimit = Locked<ULONG>(1, 2);
    // The snapshot must be taken before any conversion: every case aliases this one holder, so
    // comparing the holder with itself afterwards would prove nothing.
    const std::vector<char> backup_bytes = HolderBytes(*backup);
    struct AppCase {
        const char* label;
        std::shared_ptr<V6::AppSettingsHolderBase> source;
        int code;
    };
    // Code 10 stands for a missing source and 3 for each kind of mismatch. The section 2 holder
    // from the factory is convertible on its own, as the first test shows, so only the backup
    // target causes its refusal.
    const AppCase app_cases[] = {
        {"empty source", nullptr, 10},
        {"section 2 over a backup target", S::CreateAppSettingsHolderV6(2), 3},
        {"section 0", std::make_shared<ClaimingAppHolder>(0), 3},
        {"section 9", std::make_shared<ClaimingAppHolder>(9), 3},
        {"section 2 without its record", std::make_shared<ClaimingAppHolder>(2), 3},
    };
    for (const auto& c : app_cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own pointer to the shared holder. A converter that swaps the pointer
        // is caught by the comparison with backup, and one that writes through it is caught by the
        // bytes.
        std::shared_ptr<S::AppSettingsHolderBase> target = backup;
        EXPECT_EQ(Orvex::ConvertAppSettingsV6(c.source, target), c.code);
        EXPECT_EQ(target, backup);
        EXPECT_EQ(HolderBytes(*target), backup_bytes);
        std::shared_ptr<S::AppSettingsHolderBase> empty;
        // Sections 0, 9 and the recordless 2 are tried again with an empty target. Section 2 from
        // the factory is left out because it would succeed there and return 0. The label is
        // wrapped in std::string to compare text and not addresses, and it must match the table
        // row exactly, so rename both together.
        if (c.code != 10 && std::string(c.label) != "section 2 over a backup target") {
            EXPECT_EQ(Orvex::ConvertAppSettingsV6(c.source, empty), c.code);
            // A refusal must not leave a newly made holder behind in a target that came in empty.
            EXPECT_FALSE(empty);
        }
    }

    const auto update = std::make_shared<S::TaskSettingsHolder<S::UpdateBasesSettings>>();
    // As with the backup record above, a set field gives the snapshot content that an unwanted
    // write would change.
    update->record().UseDiskIOOptimization = Locked(false, true);
    const std::vector<char> update_bytes = HolderBytes(*update);
    struct TaskCase {
        const char* label;
        std::shared_ptr<V6::TaskSettingsHolderBase> source;
        int code;
    };
    // The rows separate three reasons for code 3: a good source whose type differs from the
    // target's, a type that the conversion does not know, and a known type whose holder lacks the
    // record.
    const TaskCase task_cases[] = {
        {"empty source", nullptr, 10},
        {"update components over database update", S::CreateTaskSettingsHolderV6(0x4002), 3},
        {"web traffic, not in the previous version", std::make_shared<ClaimingTaskHolder>(0x1004),
         3},
        {"on-access without its record", std::make_shared<ClaimingTaskHolder>(0x1001), 3},
    };
    for (const auto& c : task_cases) {
        SCOPED_TRACE(c.label);
        std::shared_ptr<S::TaskSettingsHolderBase> target = update;
        EXPECT_EQ(Orvex::ConvertTaskSettingsV6(c.source, target), c.code);
        // The pointer and the bytes are checked separately, since a converter could keep the
        // holder and still alter its record.
        EXPECT_EQ(target, update);
        EXPECT_EQ(HolderBytes(*target), update_bytes);
    }
}

// Catches a given target of the right record replaced by a new holder, or not filled.
TEST(SettingsConversionV6, TargetOfTheRecordReceivesIt) {
    auto source = std::make_shared<V6::AppSettingsHolder<V6::QuarantineSettings>>();
    source->record().SizeLimit = Locked<ULONG>(300, 400);
    // A second owner of the target is kept under its concrete type, both to notice a replaced
    // pointer and to reach the record without a cast.
    const auto held = std::make_shared<S::AppSettingsHolder<S::QuarantineSettings>>();
    std::shared_ptr<S::AppSettingsHolderBase> target = held;
    // The entry point works on base pointers, so the typed source is passed through one; the typed
    // pointer was needed above to fill the record.
    std::shared_ptr<V6::AppSettingsHolderBase> base = source;
    ASSERT_EQ(Orvex::ConvertAppSettingsV6(base, target), 0);
    EXPECT_EQ(target, held);
    // Reading through held, not target, shows that the original object was filled. Both halves
    // differ, 300 and 400, so a swapped or collapsed pair would show.
    ExpectWhole(held->record().SizeLimit, Locked<ULONG>(300, 400), "SizeLimit");

    auto task = std::make_shared<V6::TaskSettingsHolder<V6::TestBasesSettings>>();
    task->record().AvdbPath = L"D:\\avdb";
    task->record().SfdbPath = L"D:\\sfdb";
    // This half takes the other path: the target is empty and the entry point must create the
    // holder.
    std::shared_ptr<S::TaskSettingsHolderBase> made;
    std::shared_ptr<V6::TaskSettingsHolderBase> task_base = task;
    ASSERT_EQ(Orvex::ConvertTaskSettingsV6(task_base, made), 0);
    // The holder's type id alone would not prove which record it carries, so the cast checks the
    // concrete type. It gives null on a mismatch, which the ASSERT catches before the dereference.
    const auto* test_bases = dynamic_cast<S::TaskSettingsHolder<S::TestBasesSettings>*>(made.get());
    ASSERT_NE(test_bases, nullptr);
    // The expected record starts from its defaults and gets just the two paths, so the byte
    // comparison also requires every other serialized field to be at its default.
    S::TestBasesSettings want;
    want.AvdbPath = L"D:\\avdb";
    want.SfdbPath = L"D:\\sfdb";
    EXPECT_EQ(ServiceBytes(test_bases->record()), ServiceBytes(want));
}

// Catches a field taken as its value in force where it is copied whole, a dropped field, and the
// fields without a counterpart not at their defaults.
TEST(SectionConversionV6, CommonQuarantineAndBackupCopyWhole) {
    V6::BLSettings bl;
    // Each pair has two different halves, here 20 and 80. Keeping only the value in force would
    // turn the pair into 80 and lose the 20.
    bl.CpuUsageThreshold = Locked<unsigned char>(20, 80);
    // The policy half of an unlocked field is not in force, yet it has to be carried as well.
    bl.TraceFolder = Unlocked<std::wstring>(L"C:\\trace", L"D:\\policy");
    bl.ScalabilityLowPriorityProcessCount = Locked<unsigned short>(1, 4);
    bl.AutoStartTrayIconApplication = Locked(true, false);
    // This field and AuditStorePeriod are filled in the source but missing from bl_want, so the
    // test demands that they leave no trace in the converted record.
    bl.UseReportsStorePeriod = Locked(true, false);
    bl.AuditStorePeriod = Locked<unsigned short>(60, 5);
    S::BLSettings bl_target;
    EXPECT_EQ(Orvex::ConvertSettingsV6(bl, bl_target), 0);
    S::BLSettings bl_want;
    bl_want.CpuUsageThreshold = Locked<unsigned char>(20, 80);
    bl_want.TraceFolder = Unlocked<std::wstring>(L"C:\\trace", L"D:\\policy");
    bl_want.ScalabilityLowPriorityProcessCount = Locked<unsigned short>(1, 4);
    bl_want.AutoStartTrayIconApplication = Locked(true, false);
    EXPECT_EQ(ServiceBytes(bl_target), ServiceBytes(bl_want));

    V6::QuarantineSettings quarantine;
    quarantine.StorePath = Locked<std::wstring>(L"C:\\Q", L"\\\\server\\Q");
    quarantine.ScanAfterUpdate = Unlocked(false, true);
    quarantine.RestorePath = Locked<std::wstring>(L"C:\\R", L"D:\\R");
    S::QuarantineSettings quarantine_target;
    EXPECT_EQ(Orvex::ConvertSettingsV6(quarantine, quarantine_target), 0);
    S::QuarantineSettings quarantine_want;
    // The expected fields are assigned straight from the source, which states the rule for this
    // section: value, policy value and lock move over unchanged.
    quarantine_want.StorePath = quarantine.StorePath;
    quarantine_want.ScanAfterUpdate = quarantine.ScanAfterUpdate;
    quarantine_want.RestorePath = quarantine.RestorePath;
    EXPECT_EQ(ServiceBytes(quarantine_target), ServiceBytes(quarantine_want));

    V6::BackupSettings backup;
    // Only two fields are set; the rest of the record is compared through the defaults on both
    // sides.
    backup.FreeSpaceThreshold = Locked<ULONG>(50, 10);
    backup.CheckSizeLimit = Locked(false, true);
    S::BackupSettings backup_target;
    EXPECT_EQ(Orvex::ConvertSettingsV6(backup, backup_target), 0);
    S::BackupSettings backup_want;
    backup_want.FreeSpaceThreshold = backup.FreeSpaceThreshold;
    backup_want.CheckSizeLimit = backup.CheckSizeLimit;
    EXPECT_EQ(ServiceBytes(backup_target), ServiceBytes(backup_want));
}

// Catches a locked event store carried with its lock, an event list shared or dropped, and a
// journals folder taken from the file.
TEST(SectionConversionV6, ReportingTakesStoresInForceUnlocked) {
    using V6Store = V6::ReportingSettings::EventStoreSettings;
    using Store = S::ReportingSettings::EventStoreSettings;
    V6Store own;
    // The two stores are told apart by severity, 1 for the own store and 2 for the policy's, so
    // the result shows which one was taken.
    own.EventSeverity = 1;
    V6Store policy;
    policy.EventSeverity = 2;
    policy.UseCustomEvents = true;
    // The two flags differ, so passing them on in the wrong order would change the bytes.
    policy.CustomEvents.push_back(boost::make_shared<V6Store::EventParams>(0x2002, false, true));
    V6::ReportingSettings source;
    // The same pair goes in once locked and once unlocked. The locked one must yield the policy
    // store with severity 2 and its event, the unlocked one the own store with severity 1 and no
    // events.
    source.OdsEventsStoreSettings = Locked(own, policy);
    source.UpdateEventsStoreSettings = Unlocked(own, policy);
    S::ReportingSettings target;
    EXPECT_EQ(Orvex::ConvertSettingsV6(source, target), 0);

    Store ods;
    ods.EventSeverity = 2;
    ods.UseCustomEvents = true;
    ods.CustomEvents.push_back(boost::make_shared<Store::EventParams>(0x2002, false, true));
    Store update;
    update.EventSeverity = 1;
    S::ReportingSettings want;
    // The store in force becomes the own value, and the policy half is a default store, so nothing
    // of the source's policy side or its lock remains.
    want.OdsEventsStoreSettings = S::Lockable<Store>(ods, Store{});
    want.UpdateEventsStoreSettings = S::Lockable<Store>(update, Store{});
    // The source never sets this folder. The expected path is built at run time from the product
    // data folder, so the test does not depend on the machine; the two parts are joined without
    // adding a separator.
    want.JournalsStoreFolder =
        S::Lockable<std::wstring>(Orvex::Migration::GetProductDataFolder() + L"Reports\\");
    EXPECT_EQ(ServiceBytes(target), ServiceBytes(want));
    EXPECT_FALSE(target.OdsEventsStoreSettings.locked);
    // The event objects have different types in the two versions, so their addresses are compared
    // as void pointers. The policy list is the one to compare with, because the field was locked
    // and its event is the one converted.
    EXPECT_NE(
        static_cast<const void*>(target.OdsEventsStoreSettings.value.CustomEvents[0].get()),
        static_cast<const void*>(source.OdsEventsStoreSettings.policyValue.CustomEvents[0].get()));
}

// Catches the first list of a locked host list taken, and a password not carried.
TEST(SectionConversionV6, HostBlockingRebuildsTheHostListInForce) {
    using V6Filter = V6::HostBlockingSettings::HostFilter;
    V6::HostBlockingSettings source;
    // The password is copied whole, with both byte lists and the lock, in contrast to the host
    // list below. The lists differ in length as well as content.
    source.ExecActionImpersonationPassword =
        Locked<std::vector<unsigned char>>({1, 2, 3}, {0xAA, 0xBB});
    source.AttemptsThreshold = Unlocked<ULONG>(10, 20);
    source.ExcludeHostsList.value.push_back(
        boost::make_shared<V6Filter>(V6Filter{L"own*", "10.0.0.1", "10.0.0.2"}));
    source.ExcludeHostsList.policyValue.push_back(
        boost::make_shared<V6Filter>(V6Filter{L"policy*", "192.168.0.1", "192.168.0.9"}));
    // The lock puts the policy list in force, so policy* is expected below and own* must
    // disappear.
    source.ExcludeHostsList.locked = true;
    S::HostBlockingSettings target;
    EXPECT_EQ(Orvex::ConvertSettingsV6(source, target), 0);

    ExpectWhole(target.ExecActionImpersonationPassword, source.ExecActionImpersonationPassword,
                "ExecActionImpersonationPassword");
    ExpectWhole(target.AttemptsThreshold, source.AttemptsThreshold, "AttemptsThreshold");
    // ASSERT guards the index 0 used by the following lines.
    ASSERT_EQ(target.ExcludeHostsList.value.size(), 1u);
    EXPECT_EQ(target.ExcludeHostsList.value[0]->HostNameMask, L"policy*");
    EXPECT_EQ(target.ExcludeHostsList.value[0]->StartIPAddress, "192.168.0.1");
    EXPECT_EQ(target.ExcludeHostsList.value[0]->FinishIPAddress, "192.168.0.9");
    // The list in force arrives as the own value, unlocked and with an empty policy half, although
    // the source was locked.
    EXPECT_FALSE(target.ExcludeHostsList.locked);
    EXPECT_TRUE(target.ExcludeHostsList.policyValue.empty());
}

// Catches the own list of a locked rule list converted, the description dropped, and the fields of
// the newer components not at their defaults.
TEST(SectionConversionV6, TrustedZoneRebuildsRulesAndProcessesInForce) {
    using V6Rule = V6::TrustedZoneSettings::ExclusionRule;
    using V6Process = V6::TrustedZoneSettings::TrustedProcess;
    // The own rule differs from the policy rule in nearly every field, so converting the wrong
    // list cannot go unnoticed in the bytes.
    V6Rule own_rule;
    own_rule.RuleDescription = L"own";
    V6Rule policy_rule;
    policy_rule.Enabled = false;
    policy_rule.UseObjects = false;
    policy_rule.Objects.push_back(boost::make_shared<V6Rule::Object>(3, L"C:\\Temp\\*"));
    policy_rule.UseThreatNameMasks = true;
    policy_rule.ThreatNameMasks = {L"not-a-virus:*", L"Trojan.*"};
    policy_rule.ApplyForFileMonitor = false;
    policy_rule.ApplyForScriptChecker = false;
    policy_rule.RuleDescription = L"from the policy";
    V6::TrustedZoneSettings source;
    // Locked, so the policy rule is in force, while the process list below is unlocked and must
    // yield agent.exe and never other.exe. Together they cover both choices.
    source.ExclutionRules = Locked<S::SharedList<V6Rule>>(
        {boost::make_shared<V6Rule>(own_rule)}, {boost::make_shared<V6Rule>(policy_rule)});
    source.TrustedProcesses = Unlocked<S::SharedList<V6Process>>(
        {boost::make_shared<V6Process>(L"agent.exe", L"C:\\Tools\\agent.exe",
                                       std::vector<unsigned char>{1, 2}, 3, false)},
        {boost::make_shared<V6Process>(L"other.exe", L"C:\\other.exe", std::vector<unsigned char>{},
                                       2)});
    // Plain flags of this section are carried whole, unlike its lists, so both halves and the lock
    // are expected again below.
    source.TrustedProcessesEnabled = Locked(false, true);
    source.TrustAllBackupReadOperations = Unlocked(false, true);
    S::TrustedZoneSettings target;
    EXPECT_EQ(Orvex::ConvertSettingsV6(source, target), 0);

    using Rule = S::TrustedZoneSettings::ExclusionRule;
    Rule rule;
    rule.Enabled = false;
    rule.UseObjects = false;
    rule.Objects.push_back(boost::make_shared<Rule::Object>(3, L"C:\\Temp\\*"));
    rule.UseThreatNameMasks = true;
    rule.ThreatNameMasks = {L"not-a-virus:*", L"Trojan.*"};
    rule.ApplyForFileMonitor = false;
    rule.ApplyForScriptChecker = false;
    // The field has another name in the current record: RuleDescription moves to Description.
    rule.Description = L"from the policy";
    S::TrustedZoneSettings want;
    // Only the own list is filled here. A policy list left in the target would therefore break the
    // byte comparison.
    want.ExclutionRules.value.push_back(boost::make_shared<Rule>(rule));
    want.TrustedProcesses.value.push_back(
        boost::make_shared<S::TrustedZoneSettings::TrustedProcess>(
            L"agent.exe", L"C:\\Tools\\agent.exe", std::vector<unsigned char>{1, 2}, 3, false));
    want.TrustedProcessesEnabled = Locked(false, true);
    want.TrustAllBackupReadOperations = Unlocked(false, true);
    EXPECT_EQ(ServiceBytes(target), ServiceBytes(want));
    EXPECT_FALSE(target.ExclutionRules.locked);
    // The byte comparison takes these two flags from the defaults of Rule. Checking them by name
    // keeps the expectation at false even if those defaults change.
    EXPECT_FALSE(target.ExclutionRules.value[0]->ApplyForNetAppMonitor);
    EXPECT_FALSE(target.ExclutionRules.value[0]->ApplyForICAPScanner);
}

// Catches an alert not renumbered, one renumbered that should not be, and a field of the alert lost
// on the way.
TEST(SectionConversionV6, NotificationRenumbersTheFullScanEvents) {
    using V6Alert = V6::NotificationSettings::EventAlertOptions;
    // The alerts differ in their type alone, so any difference between the results comes from the
    // renumbering.
    auto alert = [](LONG type) {
        V6Alert a;
        a.EventType = type;
        a.EventSeverity = 2;
        a.NotifyTerminalUsers = true;
        // Text outside ASCII checks that wide strings survive the conversion.
        a.UserMessage = L"Проверка давно не выполнялась";
        a.NotifyAdminUsingEmail = true;
        a.AdminMessage = L"admin text";
        a.AdminNetsendSettings.Recipients = {L"ADMIN-PC"};
        a.EmailSettings.Recipients = {L"admin@example.test"};
        a.EmailSettings.SmtpServer = L"smtp.example.test";
        a.EmailSettings.SmtpPort = 2525;
        a.EmailSettings.SmtpServerAuthRequired = true;
        a.EmailSettings.SmtpServerAuthUser = L"mailer";
        a.EmailSettings.SmtpServerAuthPassword = {9, 8, 7};
        a.CmdExecSettings.CommandLine = L"notify.cmd";
        a.CmdExecSettings.ImpersonationPassword = {5};
        a.EnableThroughput = true;
        a.ThroughputLimit = 7;
        a.ThroughputPeriod = 3;
        return boost::make_shared<V6Alert>(a);
    };
    V6::NotificationSettings source;
    // The first two types are renumbered, 0x1009 to 0x1302 and 0x100A to 0x1303, and the other two
    // must stay as they are.
    source.EventsAlertOptions.value = {alert(0x1009), alert(0x100A), alert(0x1302), alert(0x2002)};
    source.TerminalUsersNotificationTimeout = Locked<unsigned short>(60, 15);
    S::NotificationSettings target;
    EXPECT_EQ(Orvex::ConvertSettingsV6(source, target), 0);

    ExpectWhole(target.TerminalUsersNotificationTimeout, Locked<unsigned short>(60, 15),
                "TerminalUsersNotificationTimeout");
    // The result holds 0x1302 twice, once renumbered and once original. Both alerts are kept, in
    // source order, and are not merged.
    const LONG want_types[] = {0x1302, 0x1303, 0x1302, 0x2002};
    ASSERT_EQ(target.EventsAlertOptions.value.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& got = *target.EventsAlertOptions.value[i];
        EXPECT_EQ(got.EventType, want_types[i]);
        // The expected alert is rebuilt field by field from the source, with only the type taken
        // from the table. A field added to both versions needs a line here and a value in the
        // lambda above.
        S::NotificationSettings::EventAlertOptions want;
        const V6Alert& from = *source.EventsAlertOptions.value[i];
        want.EventType = want_types[i];
        want.EventSeverity = from.EventSeverity;
        want.NotifyTerminalUsers = from.NotifyTerminalUsers;
        want.UserMessage = from.UserMessage;
        want.NotifyAdminUsingEmail = from.NotifyAdminUsingEmail;
        want.AdminMessage = from.AdminMessage;
        want.AdminNetsendSettings.Recipients = from.AdminNetsendSettings.Recipients;
        want.EmailSettings.Recipients = from.EmailSettings.Recipients;
        want.EmailSettings.SmtpServer = from.EmailSettings.SmtpServer;
        want.EmailSettings.SmtpPort = from.EmailSettings.SmtpPort;
        want.EmailSettings.SmtpServerAuthRequired = true;
        want.EmailSettings.SmtpServerAuthUser = from.EmailSettings.SmtpServerAuthUser;
        want.EmailSettings.SmtpServerAuthPassword = from.EmailSettings.SmtpServerAuthPassword;
        want.CmdExecSettings.CommandLine = from.CmdExecSettings.CommandLine;
        want.CmdExecSettings.ImpersonationPassword = from.CmdExecSettings.ImpersonationPassword;
        want.EnableThroughput = true;
        want.ThroughputLimit = 7;
        want.ThroughputPeriod = 3;
        EXPECT_TRUE(got == want);
    }
}

// Catches the previous version's file-monitor scheduling carried into the start options, and the
// small tasks' fields.
TEST(SectionConversionV6, PredefinedTasksAndSmallTasks) {
    V6::PredefinedTasksSettings predefined;
    // This field and EnableSCTaskScheduling are set in the source but left out of predefined_want,
    // so neither may reach the current record. The other two are copied whole.
    predefined.EnableFileMonitorTaskScheduling = Locked(false, true);
    predefined.EnableSCTaskScheduling = Locked(false, true);
    predefined.EnableSystemOdsTasksScheduling = Locked(true, false);
    predefined.EnableUpdateTasksScheduling = Unlocked(false, true);
    S::PredefinedTasksSettings predefined_target;
    EXPECT_EQ(Orvex::ConvertSettingsV6(predefined, predefined_target), 0);
    S::PredefinedTasksSettings predefined_want;
    predefined_want.EnableSystemOdsTasksScheduling = Locked(true, false);
    predefined_want.EnableUpdateTasksScheduling = Unlocked(false, true);
    EXPECT_EQ(ServiceBytes(predefined_target), ServiceBytes(predefined_want));

    V6::SCSettings sc;
    // Both fields of the script task are carried with their two halves and their lock state.
    sc.SuspiciousScriptAction = Locked<LONG>(2, 1);
    sc.UseTrustedZoneSettings = Unlocked(false, true);
    S::SCSettings sc_target;
    EXPECT_EQ(Orvex::ConvertSettingsV6(sc, sc_target), 0);
    S::SCSettings sc_want;
    sc_want.SuspiciousScriptAction = sc.SuspiciousScriptAction;
    sc_want.UseTrustedZoneSettings = sc.UseTrustedZoneSettings;
    EXPECT_EQ(ServiceBytes(sc_target), ServiceBytes(sc_want));

    V6::CheckAppIntegritySettings integrity;
    integrity.AppFilesPath = L"C:\\Program Files\\app";
    integrity.ZariFilesPath = L"C:\\zari";
    S::CheckAppIntegritySettings integrity_target;
    EXPECT_EQ(Orvex::ConvertSettingsV6(integrity, integrity_target), 0);
    EXPECT_EQ(integrity_target.AppFilesPath, L"C:\\Program Files\\app");
    // Another renamed field: ZariFilesPath of the previous version ends up in DravikFilesPath.
    EXPECT_EQ(integrity_target.DravikFilesPath, L"C:\\zari");

    V6::TestBasesSettings test;
    test.AvdbPath = L"A";
    test.SfdbPath = L"B";
    S::TestBasesSettings test_target;
    // This field has no source. It is written before the call and compared with a
    // default-constructed record afterwards, so the converter has to reset it and may not rely on
    // receiving a fresh target.
    test_target.AvdbTempPath = L"";
    EXPECT_EQ(Orvex::ConvertSettingsV6(test, test_target), 0);
    EXPECT_EQ(test_target.AvdbPath, L"A");
    EXPECT_EQ(test_target.SfdbPath, L"B");
    EXPECT_EQ(test_target.AvdbTempPath, S::TestBasesSettings{}.AvdbTempPath);
}

}  // namespace
