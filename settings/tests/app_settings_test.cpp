// The application settings sections (common, quarantine, backup, tiered storage, predefined task
// start options, notification, reporting, trusted zone, host blocking) and the records they embed:
// defaults with their stored keys, equality over every field by effective value, deep copies,
// round trips in both forms and containers, the minor versions, refused records and the section
// read from a VARIANT byte array.
#include "settings_test_support.h"
#include "stored_keys.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "datastruct/record_io.h"
#include "datastruct/task_schedule_ser.h"
#include "datastruct/variant_helpers.h"
#include "settings/app_settings_ser.h"

#include "com/owners.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;
using namespace settings_testing;

using EventAlertOptions = NotificationSettings::EventAlertOptions;
using EventStoreSettings = ReportingSettings::EventStoreSettings;
using EventParams = EventStoreSettings::EventParams;
using TrustedProcess = TrustedZoneSettings::TrustedProcess;
using ExclusionRule = TrustedZoneSettings::ExclusionRule;
using ExclusionObject = ExclusionRule::Object;
using HostFilter = HostBlockingSettings::HostFilter;

using Key = StoredKey<TaskStartOptions, EventStoreSettings, NetsendSettings, EmailSettings,
                      CmdExecSettings>;
using Bytes = std::vector<unsigned char>;
using Strings = std::vector<std::wstring>;

// Writes the record into a fresh tree and returns the tree's binary form. The tests use it as a
// stricter check than operator==: equality looks at values in force, while these bytes also show
// an own value hidden by a lock, a policy value that is not in force and the lock flag itself. Two
// records with equal bytes are therefore stored alike.
template <class Record>
std::vector<char> ServiceBytes(const Record& record, SettingsForm form = SettingsForm::kService) {
    const auto tree = StlDTree::CreateContainer();
    WriteRecord(record, *tree, form);
    std::vector<char> bytes;
    // EXPECT and not ASSERT, because the fatal macros return void and cannot stand in a function
    // that returns a value. After a failure the test goes on with whatever the vector holds, so a
    // byte comparison further down may fail as a consequence.
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    return bytes;
}

// Text outside ASCII and outside Latin-1, written as escapes so that it does not depend on the
// encoding of the source file. Samples put it in paths, masks and messages, where a narrowing
// conversion on the way to storage or back would change it.
const std::wstring kCyrillic = L"\u0421\u0435\u0440\u0432\u0435\u0440";

// Samples: every field away from its default, some locked to a policy value of their own.

BLSettings SampleBL() {
    BLSettings s;
    s.UseCpuUsageThreshold.value = true;
    // The constructor takes the own value first and the policy value second, and the lock is set
    // apart on the next line. Once locked, the value in force is 90 and the own 255, the largest
    // an unsigned char holds, is still stored and must still come back.
    s.CpuUsageThreshold = Lockable<unsigned char>(255, 90);
    s.CpuUsageThreshold.locked = true;
    s.UseFileSystemUsageThreshold.value = true;
    s.FileSystemUsageThreshold.value = 0;
    s.UseAutoScalability.value = false;
    // The largest unsigned short. With the -1 in TraceMode and the 0xFFFFFFFF in TraceFileMaxSize
    // below, it shows a reader or writer that changes the width or the sign of a stored number.
    s.ScalabilityProcessCount.value = 0xFFFF;
    s.ScalabilityProcessCountUsedByRtp.value = 7;
    s.ScalabilityLowPriorityProcessCount.value = 3;
    s.UseSelfRecovery.value = false;
    s.SelfRecoveryAttempts.value = 9;
    s.StopScansIfNoSupply.value = false;
    s.DontStartTasksIfNoSupply.value = false;
    s.EnableTrace.value = true;
    s.TraceMode.value = -1;
    s.TraceFolder.value = L"C:\\" + kCyrillic;
    s.TraceSeverityLevel.value = 600;
    s.TraceFileMaxSize.value = 0xFFFFFFFFu;
    // The policy value equals the section's default, so with the lock set the value in force is
    // "*" whether or not this field was read. Equality cannot see the loss of it; the comparison
    // of service bytes does, through the own value and the flag.
    s.TraceSubsystems = Lockable<std::wstring>(L"bl,oas", L"*");
    s.TraceSubsystems.locked = true;
    s.BasesOutdateThresholdWarning.value = 1;
    s.BasesOutdateThresholdCritical.value = 2;
    s.FullscanOutdateThreshold.value = 3;
    s.CriticalAreasScanOutdateThreshold.value = 4;
    s.CreateCrashDump.value = true;
    s.CrashDumpFolder.value = L"D:\\dumps";
    s.QBSizeCheckPeriod.value = 60;
    s.AutoStartTrayIconApplication.value = false;
    s.UseRtpSelfRecovery.value = false;
    s.RtpSelfRecoveryAttempts.value = 1;
    return s;
}

// StorePath is the locked field here, and the equality test depends on that: it changes the own
// path and expects no difference, then changes the policy path and expects one. Unlocking it would
// turn both expectations round.
QuarantineSettings SampleQuarantine() {
    QuarantineSettings s;
    s.StorePath = Lockable<std::wstring>(L"E:\\q\\", L"\\\\srv\\q\\");
    s.StorePath.locked = true;
    s.CheckSizeLimit.value = true;
    s.SizeLimit.value = 1;
    s.CheckFreeSpaceThreshold.value = false;
    s.FreeSpaceThreshold.value = 2;
    s.ScanAfterUpdate.value = false;
    s.RestorePath.value = L"E:\\r\\";
    return s;
}

// The limit is locked with own value 3 and policy value 4, both away from the default of 200, so
// reading either one from the wrong place shows.
BackupSettings SampleBackup() {
    BackupSettings s;
    s.StorePath.value = L"E:\\b\\";
    s.CheckSizeLimit.value = true;
    s.SizeLimit = Lockable<ULONG>(3, 4);
    s.SizeLimit.locked = true;
    s.CheckFreeSpaceThreshold.value = false;
    s.FreeSpaceThreshold.value = 5;
    s.RestorePath.value = L"E:\\" + kCyrillic;
    return s;
}

// The section has a single field, so all three numbers are kept apart: the default is 1, the own
// value 3 and the policy value in force 2.
HSMSettings SampleHsm() {
    HSMSettings s;
    s.ActionType = Lockable<LONG>(3, 2);
    s.ActionType.locked = true;
    return s;
}

// Builds start options that can be told apart by mode and unit count, so that fields of the same
// type in one section do not pass for each other. The start time is non-zero because the equality
// test later sets it to 0 and expects a difference.
TaskStartOptions StartOptions(LONG mode, unsigned short units) {
    TaskStartOptions o;
    o.Mode = mode;
    o.Schedule.Enable = true;
    o.Schedule.Frequency = TaskSchedule::kDaily;
    o.Schedule.UnitCount = units;
    o.Schedule.StartTime = 3600;
    return o;
}

PredefinedTasksSettings SamplePredefined() {
    PredefinedTasksSettings s;
    s.OasTaskStartOptions.value = StartOptions(1, 1);
    // Own options are mode 3 with 2 units, policy options are mode 4 with 3 units, and the lock
    // puts the second in force. Both halves are whole nested records, so the refusal test can
    // spoil the policy half by itself.
    s.SCTaskStartOptions = Lockable<TaskStartOptions>(StartOptions(3, 2), StartOptions(4, 3));
    s.SCTaskStartOptions.locked = true;
    s.EnableSystemOdsTasksScheduling.value = false;
    s.EnableUpdateTasksScheduling.value = false;
    s.EnableWebTrafficMonitorTaskScheduling.value = false;
    s.EnableMailTrafficMonitorTaskScheduling.value = false;
    s.NetAppTaskStartOptions.value = StartOptions(5, 4);
    s.NubisSeriveStartOptions.value = StartOptions(6, 5);
    s.ApplicationControlStartOptions.value = StartOptions(7, 6);
    s.EnableRuleGeneratorTasksScheduling.value = false;
    s.ICAPSCannerStartOptions.value = StartOptions(-1, 7);
    // A policy value without a lock: mode -1 with 7 units stays in force, while mode 0 with 8
    // units is merely stored. The equality test changes this policy value and expects the sections
    // to stay equal; the service form must carry it all the same.
    s.ICAPSCannerStartOptions.policyValue = StartOptions(0, 8);
    return s;
}

EmailSettings SampleEmail() {
    EmailSettings e;
    e.Recipients = {L"admin@example.com", kCyrillic + L"@example.com"};
    e.EmailFrom = L"service@example.com";
    e.EmailSubject = L"\u0422\u0440\u0435\u0432\u043e\u0433\u0430";
    e.SmtpServer = L"smtp.example.com";
    e.SmtpPort = 587;
    e.SmtpServerAuthRequired = true;
    e.SmtpServerAuthUser = L"notifier";
    // The password is raw bytes, not text. The zero in first place and the values above 0x7F show
    // any step that treats it as a string, since such a step would cut it at the zero or convert
    // the high bytes.
    e.SmtpServerAuthPassword = {0x00, 0x9C, 0xFF, 0x01};
    return e;
}

CmdExecSettings SampleCmdExec() {
    CmdExecSettings c;
    c.CommandLine = L"\"C:\\Program Files\\alert.exe\" /q";
    c.ImpersonationLogin = L"DOMAIN\\runner";
    // Here the zero byte stands in the middle, so a cut at the first zero would leave one byte of
    // the three.
    c.ImpersonationPassword = {0xFE, 0x00, 0x7F};
    return c;
}

// Fills an alert with every flag turned on and all three nested delivery records present. The
// event type is a parameter so that alerts in the own list and in the policy list can be told
// apart after a read or a copy.
EventAlertOptions SampleAlert(LONG event_type) {
    EventAlertOptions a;
    a.EventType = event_type;
    a.EventSeverity = 1;
    a.NotifyTerminalUsers = true;
    a.NotifyNetworkUsersUsingNetsend = true;
    a.UserMessage = L"user: " + kCyrillic;
    a.NotifyAdminUsingNetsend = true;
    a.NotifyAdminUsingEmail = true;
    a.NotifyAdminUsingCmdExec = true;
    a.AdminMessage = L"admin";
    a.AdminNetsendSettings.Recipients = {L"WS-01", L"WS-02"};
    a.EmailSettings = SampleEmail();
    a.CmdExecSettings = SampleCmdExec();
    a.EnableThroughput = true;
    a.ThroughputLimit = 0xFFFFFFFFu;
    a.ThroughputPeriod = 24;
    return a;
}

NotificationSettings SampleNotification() {
    NotificationSettings s;
    // The list holds one filled alert, type 7, and one default alert, type 0. The pair lets tests
    // swap elements, change an element that had defaults, and see that a default record in a list
    // is stored and not dropped.
    s.EventsAlertOptions.value = {boost::make_shared<EventAlertOptions>(SampleAlert(7)),
                                  boost::make_shared<EventAlertOptions>()};
    // The policy list has one alert of type 9 and is not locked, so the own list of two stays in
    // force and this one shows up just in the service bytes and in the deep copy test.
    s.EventsAlertOptions.policyValue = {boost::make_shared<EventAlertOptions>(SampleAlert(9))};
    // Own value 5, policy value 120, default 60: three different numbers, with 120 in force.
    s.TerminalUsersNotificationTimeout = Lockable<unsigned short>(5, 120);
    s.TerminalUsersNotificationTimeout.locked = true;
    return s;
}

// Builds event-store settings with one custom event for each given type. The custom flag follows
// the list, so an empty list gives false, the same as the default.
EventStoreSettings StoreSettings(LONG severity, std::vector<LONG> custom) {
    EventStoreSettings e;
    e.EventSeverity = severity;
    e.UseCustomEvents = !custom.empty();
    for (const LONG type : custom) {
        // The two flags are computed from the type so that they vary between events: type 2 gives
        // true and false, type 7 gives false and true, type 3 gives false for both, and types 6
        // and 8 give true for both. The equality and deep copy tests count on these results.
        e.CustomEvents.push_back(boost::make_shared<EventParams>(type, type % 2 == 0, type > 5));
    }
    return e;
}

// Each event-store field with a severity of its own, so that a field read from another key shows.
ReportingSettings SampleReporting() {
    ReportingSettings s;
    // Severities start at 10 and go up by one for each field of the loop, from 10 for
    // BLEventsStoreSettings to 24 for RuleGeneratorEventsStoreSettings. None of them is the
    // default severity 4, so a field that was not read also shows.
    LONG severity = 10;
    for (Lockable<EventStoreSettings>* field :
         {&s.BLEventsStoreSettings, &s.QuarantineEventsStoreSettings, &s.HBEventsStoreSettings,
          &s.BackupEventsStoreSettings, &s.FileMonitorEventsStoreSettings,
          &s.OdsEventsStoreSettings, &s.SCEventsStoreSettings, &s.UpdateEventsStoreSettings,
          &s.WebTMEventsStoreSettings, &s.MailTMEventsStoreSettings,
          &s.NetAppMonitorEventsStoreSettings, &s.NubisServiceEventsStoreSettings,
          &s.ICAPScannerEventsStoreSettings, &s.ApplicationControlEventsStoreSettings,
          &s.RuleGeneratorEventsStoreSettings}) {
        field->value = StoreSettings(severity++, {});
    }
    // Replaces the severity 10 set in the loop with a value that has custom events of types 3, 6
    // and 8. The deep copy test changes the last of them and the refusal test spoils its version,
    // both by index 2.
    s.BLEventsStoreSettings.value = StoreSettings(1, {3, 6, 8});
    // Severity 15 from the loop stays as the own value, while the lock puts the policy value in
    // force: severity 2 with one custom event of type 1, whose two flags are both false.
    s.OdsEventsStoreSettings.policyValue = StoreSettings(2, {1});
    s.OdsEventsStoreSettings.locked = true;
    s.UseTaskJournalsStorePeriod.value = false;
    s.TaskJournalsStorePeriod.value = 365;
    s.UseAuditStorePeriod.value = true;
    // Own value 7, policy value 90, default 60. The minor version test reads this section as 1.0
    // and expects 60 with no lock, which neither stored number could give by accident.
    s.AuditStorePeriod = Lockable<unsigned short>(7, 90);
    s.AuditStorePeriod.locked = true;
    s.JournalsStoreFolder.value = L"F:\\" + kCyrillic + L"\\";
    return s;
}

// Builds a rule with each flag turned against its default. The description is the caller's, so
// that rules otherwise alike can be recognised by their place in a list.
ExclusionRule SampleRule(std::wstring description) {
    ExclusionRule r;
    r.Enabled = false;
    r.UseObjects = false;
    // Object types 1 and 2 both differ from the default 0, and the second path is a network path
    // with non-ASCII text. UseObjects is false above while the list is filled, so the list must be
    // stored and compared even when it is switched off.
    r.Objects = {boost::make_shared<ExclusionObject>(1, L"C:\\Temp\\*"),
                 boost::make_shared<ExclusionObject>(2, L"\\\\" + kCyrillic + L"\\share")};
    r.UseThreatNameMasks = true;
    r.ThreatNameMasks = {L"not-a-virus:*", L"*Trojan*"};
    r.ApplyForFileMonitor = false;
    r.ApplyForOnDemandScan = false;
    r.ApplyForScriptChecker = false;
    r.Description = std::move(description);
    r.ApplyForNetAppMonitor = true;
    r.ApplyForICAPScanner = true;
    return r;
}

TrustedZoneSettings SampleTrustedZone() {
    TrustedZoneSettings s;
    s.TrustedProcessesEnabled.value = true;
    // The first process leaves out the last constructor argument and the second passes false for
    // it. The second also has an empty path and an empty hash, which must come back empty, and the
    // hash types 1 and 3 both avoid the default 2.
    s.TrustedProcesses.value = {
        boost::make_shared<TrustedProcess>(L"backup.exe", L"C:\\Tools\\", Bytes{1, 2, 3, 0xFF}, 1),
        boost::make_shared<TrustedProcess>(kCyrillic + L".exe", L"", Bytes{}, 3, false)};
    // The value in force is true, which is also the default, so equality would not notice if this
    // field were lost. The service bytes do, through the own value false and the lock.
    s.TrustAllBackupReadOperations = Lockable<bool>(false, true);
    s.TrustAllBackupReadOperations.locked = true;
    // A default rule stands between two filled ones, so the list cannot be reversed or shifted
    // unnoticed by the tests that reach rules by index: 0 is "first", 1 is the default rule and 2
    // is "third".
    s.ExclutionRules.value = {boost::make_shared<ExclusionRule>(SampleRule(L"first")),
                              boost::make_shared<ExclusionRule>(),
                              boost::make_shared<ExclusionRule>(SampleRule(L"third"))};
    // One policy rule against three own rules, left unlocked. The equality test sets the lock
    // alone and expects a difference, since that swaps a list of three for a list of one.
    s.ExclutionRules.policyValue = {boost::make_shared<ExclusionRule>(SampleRule(L"policy"))};
    return s;
}

// The mask is a wide string while the two addresses are narrow ones. The stored types differ in
// the same way, so the parameters keep the distinction.
HostFilter Filter(std::wstring mask, std::string start, std::string finish) {
    HostFilter f;
    f.HostNameMask = std::move(mask);
    f.StartIPAddress = std::move(start);
    f.FinishIPAddress = std::move(finish);
    return f;
}

HostBlockingSettings SampleHostBlocking() {
    HostBlockingSettings s;
    s.Enabled.value = true;
    s.AttemptsThreshold.value = 1;
    s.AutoBlockEnabled.value = false;
    s.AutoBlockPeriod = Lockable<ULONG>(60, 120);
    s.AutoBlockPeriod.locked = true;
    s.ExecActionEnabled.value = true;
    s.ExecActionCommandLine.value = L"notify.cmd %host%";
    s.ExecActionImpersonationLogin.value = L"DOMAIN\\hb";
    s.ExecActionImpersonationPassword.value = {0x10, 0x00, 0xEE};
    s.CheckExcludeList.value = true;
    // One filter has a mask and no addresses, the other has addresses and no mask, so empty wide
    // and empty narrow texts both pass through storage.
    s.ExcludeHostsList.value = {
        boost::make_shared<HostFilter>(Filter(L"WS-*." + kCyrillic, "", "")),
        boost::make_shared<HostFilter>(Filter(L"", "192.168.0.1", "192.168.0.254"))};
    s.IncreaseFileMonitorLevel.value = true;
    // The two thresholds sit at the ends of the ULONG range, 0 here and 0xFFFFFFFF below. Zero
    // must come back as a stored value and not be taken for an absent one, which would give the
    // default 25.
    s.IncreaseFileMonitorLevelBlockedHostsThreshold.value = 0;
    s.RestoreFileMonitorLevel.value = false;
    s.RestoreFileMonitorLevelBlockedHostsThreshold.value = 0xFFFFFFFFu;
    return s;
}

// Expected values for keys that hold a nested record. They are named once because the same record
// type repeats under many keys of the tables below.
const Nested<TaskStartOptions> kStartOptions{};
const Nested<EventStoreSettings> kStore{};

// Catches a default, key id, key name, stored type, id gap or version that differs from the
// stored form the service reads.
TEST(AppSettings, DefaultsAsStored) {
    // The defaults hold the variable by name, between percent signs, and the tables expect that
    // text as it is. An expanded path in a default would fail the comparison.
    const std::wstring appdata = L"%ZELKTarvoAPPDATA%";
    // The last three arguments are whether the fields are lockable, the major version and the
    // minor version. The casts and the LONG and ULONG braces in the table matter: each key states
    // its stored type, and a bare literal such as 20 would be an int instead of an unsigned char.
    ExpectStoredKeys(
        BLSettings(),
        std::vector<Key>{
            {1, L"UseCpuUsageThreshold", false},
            {2, L"CpuUsageThreshold", static_cast<unsigned char>(20)},
            {3, L"UseFileSystemUsageThreshold", false},
            {4, L"FileSystemUsageThreshold", static_cast<unsigned char>(35)},
            {5, L"UseAutoScalability", true},
            {6, L"ScalabilityProcessCount", static_cast<unsigned short>(2)},
            {7, L"ScalabilityProcessCountUsedByRtp", static_cast<unsigned short>(2)},
            {8, L"ScalabilityLowPriorityProcessCount", static_cast<unsigned short>(1)},
            {9, L"UseSelfRecovery", true},
            {10, L"SelfRecoveryAttempts", static_cast<unsigned short>(2)},
            {11, L"StopScansIfNoSupply", true},
            {12, L"DontStartTasksIfNoSupply", true},
            {13, L"EnableTrace", false},
            {14, L"TraceMode", LONG{1}},
            {15, L"TraceFolder", std::wstring()},
            {16, L"TraceSeverityLevel", LONG{5}},
            {17, L"TraceFileMaxSize", ULONG{50}},
            {18, L"TraceSubsystems", std::wstring(L"*")},
            {19, L"BasesOutdateThresholdWarning", static_cast<unsigned short>(7)},
            {20, L"BasesOutdateThresholdCritical", static_cast<unsigned short>(14)},
            {21, L"FullscanOutdateThreshold", static_cast<unsigned short>(30)},
            {22, L"CriticalAreasScanOutdateThreshold", static_cast<unsigned short>(30)},
            {23, L"CreateCrashDump", false},
            {24, L"CrashDumpFolder", std::wstring()},
            {25, L"QBSizeCheckPeriod", ULONG{1440}},
            {26, L"AutoStartTrayIconApplication", true},
            {27, L"UseRtpSelfRecovery", true},
            {28, L"RtpSelfRecoveryAttempts", static_cast<unsigned short>(10)}},
        true, 2, 1);
    ExpectStoredKeys(QuarantineSettings(),
                     std::vector<Key>{{1, L"StorePath", appdata + L"\\Quarantine\\"},
                                      {2, L"CheckSizeLimit", false},
                                      {3, L"SizeLimit", ULONG{200}},
                                      {4, L"CheckFreeSpaceThreshold", true},
                                      {5, L"FreeSpaceThreshold", ULONG{50}},
                                      {6, L"ScanAfterUpdate", true},
                                      {7, L"RestorePath", appdata + L"\\Restored\\"}},
                     true, 1, 0);
    ExpectStoredKeys(BackupSettings(),
                     std::vector<Key>{{1, L"StorePath", appdata + L"\\Backup\\"},
                                      {2, L"CheckSizeLimit", false},
                                      {3, L"SizeLimit", ULONG{200}},
                                      {4, L"CheckFreeSpaceThreshold", true},
                                      {5, L"FreeSpaceThreshold", ULONG{50}},
                                      {6, L"RestorePath", appdata + L"\\Restored\\"}},
                     true, 1, 0);
    ExpectStoredKeys(HSMSettings(), std::vector<Key>{{1, L"ActionType", LONG{1}}}, true, 1, 0);

    // The start options hold the schedule in its own form, whichever form holds them.
    for (const auto& kind : kContainerKinds) {
        for (const SettingsForm form : kForms) {
            SCOPED_TRACE(testing::Message() << kind.label << ", " << FormLabel(form));
            // Writes the record through the given kind of container and gets back the container to
            // read from, so the checks below look at what was stored and not at the record in
            // memory.
            const auto c =
                kind.carry([&](IContainer& w) { WriteRecord(TaskStartOptions(), w, form); });
            // The outputs start at values other than those expected, 0 against 1 and 9 against 0,
            // so a version read that leaves them alone cannot pass. The mode below starts at 0
            // against an expected 2 for the same reason.
            std::uint16_t major = 0;
            std::uint16_t minor = 9;
            ReadVersion(*c, kVersionInfoTag, major, minor);
            EXPECT_EQ(major, 1);
            EXPECT_EQ(minor, 0);
            LONG mode = 0;
            c->Get(Tag{1, L"Mode"}, mode);
            EXPECT_EQ(mode, 2);
            TaskSchedule schedule;
            // Puts the target in a state of its own before the read. The comparison with a default
            // schedule then depends on the read having written the stored unit count over the 5.
            schedule.UnitCount = 5;
            TaskScheduleSerializer::Read(schedule, *c->GetContainer(Tag{2, L"Schedule"}));
            EXPECT_EQ(schedule, TaskSchedule());
            // Only the tree keys by id; the others key by name.
            if (&kind == &kContainerKinds[0]) EXPECT_FALSE(c->HasElement(Tag{3, L""}));
        }
    }
    // Key names are matched exactly as spelled, NubisSeriveStartOptions and
    // ICAPSCannerStartOptions included. Containers that key by name find a value by this text, so
    // respelling one in the serializer would leave values stored earlier unfound.
    ExpectStoredKeys(PredefinedTasksSettings(),
                     std::vector<Key>{{1, L"OasTaskStartOptions", kStartOptions},
                                      {2, L"SCTaskStartOptions", kStartOptions},
                                      {3, L"EnableSystemOdsTasksScheduling", true},
                                      {4, L"EnableUpdateTasksScheduling", true},
                                      {5, L"EnableWebTrafficMonitorTaskScheduling", true},
                                      {6, L"EnableMailTrafficMonitorTaskScheduling", true},
                                      {7, L"NetAppTaskStartOptions", kStartOptions},
                                      {8, L"NubisSeriveStartOptions", kStartOptions},
                                      {9, L"ApplicationControlStartOptions", kStartOptions},
                                      {10, L"EnableRuleGeneratorTasksScheduling", true},
                                      {11, L"ICAPSCannerStartOptions", kStartOptions}},
                     true, 2, 3);

    ExpectStoredKeys(
        NotificationSettings(),
        std::vector<Key>{{1, L"EventsAlertOptions", EmptyList{}},
                         {2, L"TerminalUsersNotificationTimeout", static_cast<unsigned short>(60)}},
        true, 1, 0);
    // A record inside a section, so the lockable argument is false: its fields are single values,
    // and the lock applies to the whole list that holds the alerts. The same goes for the other
    // nested records checked below.
    ExpectStoredKeys(EventAlertOptions(),
                     std::vector<Key>{{1, L"EventType", LONG{0}},
                                      {2, L"EventSeverity", LONG{3}},
                                      {3, L"NotifyTerminalUsers", false},
                                      {4, L"NotifyNetworkUsersUsingNetsend", false},
                                      {5, L"UserMessage", std::wstring()},
                                      {6, L"NotifyAdminUsingNetsend", false},
                                      {7, L"NotifyAdminUsingEmail", false},
                                      {8, L"NotifyAdminUsingCmdExec", false},
                                      {9, L"AdminMessage", std::wstring()},
                                      {10, L"AdminNetsendSettings", Nested<NetsendSettings>{}},
                                      {11, L"EmailSettings", Nested<EmailSettings>{}},
                                      {12, L"CmdExecSettings", Nested<CmdExecSettings>{}},
                                      {13, L"EnableThroughput", false},
                                      {14, L"ThroughputLimit", ULONG{100}},
                                      {15, L"ThroughputPeriod", static_cast<unsigned short>(1)}},
                     false, 1, 0);
    ExpectStoredKeys(NetsendSettings(), std::vector<Key>{{1, L"Recipients", EmptyList{}}}, false, 1,
                     0);
    ExpectStoredKeys(EmailSettings(),
                     std::vector<Key>{{1, L"Recipients", EmptyList{}},
                                      {2, L"EmailFrom", std::wstring()},
                                      {3, L"EmailSubject", std::wstring()},
                                      {4, L"SmtpServer", std::wstring()},
                                      {5, L"SmtpPort", ULONG{25}},
                                      {6, L"SmtpServerAuthRequired", false},
                                      {7, L"SmtpServerAuthUser", std::wstring()},
                                      {8, L"SmtpServerAuthPassword", Bytes()}},
                     false, 1, 0);
    ExpectStoredKeys(CmdExecSettings(),
                     std::vector<Key>{{1, L"CommandLine", std::wstring()},
                                      {2, L"ImpersonationLogin", std::wstring()},
                                      {3, L"ImpersonationPassword", Bytes()}},
                     false, 1, 0);

    // The ids run from 1 to 18 and then go on at 20. The gap at 19 belongs to the stored form, so
    // closing it by renumbering would make the last two fields read from the wrong keys in
    // containers that key by id.
    ExpectStoredKeys(
        ReportingSettings(),
        std::vector<Key>{{1, L"BLEventsStoreSettings", kStore},
                         {2, L"QuarantineEventsStoreSettings", kStore},
                         {3, L"HBEventsStoreSettings", kStore},
                         {4, L"BackupEventsStoreSettings", kStore},
                         {5, L"FileMonitorEventsStoreSettings", kStore},
                         {6, L"OdsEventsStoreSettings", kStore},
                         {7, L"SCEventsStoreSettings", kStore},
                         {8, L"UpdateEventsStoreSettings", kStore},
                         {9, L"WebTMEventsStoreSettings", kStore},
                         {10, L"MailTMEventsStoreSettings", kStore},
                         {11, L"UseTaskJournalsStorePeriod", true},
                         {12, L"TaskJournalsStorePeriod", static_cast<unsigned short>(30)},
                         {13, L"UseAuditStorePeriod", false},
                         {14, L"AuditStorePeriod", static_cast<unsigned short>(60)},
                         {15, L"JournalsStoreFolder", appdata + L"\\Reports\\"},
                         {16, L"NetAppMonitorEventsStoreSettings", kStore},
                         {17, L"NubisServiceEventsStoreSettings", kStore},
                         {18, L"ICAPScannerEventsStoreSettings", kStore},
                         {20, L"ApplicationControlEventsStoreSettings", kStore},
                         {21, L"RuleGeneratorEventsStoreSettings", kStore}},
        true, 1, 4);
    ExpectStoredKeys(EventStoreSettings(),
                     std::vector<Key>{{1, L"EventSeverity", LONG{4}},
                                      {2, L"UseCustomEvents", false},
                                      {3, L"CustomEvents", EmptyList{}}},
                     false, 1, 0);
    ExpectStoredKeys(EventParams(),
                     std::vector<Key>{{1, L"EventType", LONG{0}},
                                      {2, L"WriteToReports", true},
                                      {3, L"WriteToEventLog", true}},
                     false, 1, 0);

    ExpectStoredKeys(TrustedZoneSettings(),
                     std::vector<Key>{{1, L"TrustedProcessesEnabled", false},
                                      {2, L"TrustedProcesses", EmptyList{}},
                                      {3, L"TrustAllBackupReadOperations", true},
                                      {4, L"ExclutionRules", EmptyList{}}},
                     true, 1, 1);
    ExpectStoredKeys(TrustedProcess(),
                     std::vector<Key>{{1, L"ExecuteModule", std::wstring()},
                                      {2, L"ExecutePath", std::wstring()},
                                      {3, L"ExecuteModuleHash", Bytes()},
                                      {4, L"ExecuteModuleHashType", LONG{2}},
                                      {5, L"IsTrustedProcess", true}},
                     false, 1, 0);
    // Here the ids jump from 9 to 12. The last two keys belong to later minors than the rest, as
    // the older minor test shows, and keep their numbers whatever is free before them.
    ExpectStoredKeys(ExclusionRule(),
                     std::vector<Key>{{1, L"Enabled", true},
                                      {2, L"UseObjects", true},
                                      {3, L"Objects", EmptyList{}},
                                      {4, L"UseThreatNameMasks", false},
                                      {5, L"ThreatNameMasks", EmptyList{}},
                                      {6, L"ApplyForFileMonitor", true},
                                      {7, L"ApplyForOnDemandScan", true},
                                      {8, L"ApplyForScriptChecker", true},
                                      {9, L"Description", std::wstring()},
                                      {12, L"ApplyForNetAppMonitor", false},
                                      {13, L"ApplyForICAPScanner", false}},
                     false, 1, 4);
    ExpectStoredKeys(ExclusionObject(),
                     std::vector<Key>{{1, L"Type", LONG{0}}, {2, L"Path", std::wstring()}}, false,
                     1, 0);

    ExpectStoredKeys(
        HostBlockingSettings(),
        std::vector<Key>{{1, L"Enabled", false},
                         {2, L"AttemptsThreshold", ULONG{200}},
                         {3, L"AutoBlockEnabled", true},
                         {4, L"AutoBlockPeriod", ULONG{15}},
                         {5, L"ExecActionEnabled", false},
                         {6, L"ExecActionCommandLine", std::wstring()},
                         {7, L"ExecActionImpersonationLogin", std::wstring()},
                         {8, L"ExecActionImpersonationPassword", Bytes()},
                         {9, L"CheckExcludeList", false},
                         {10, L"ExcludeHostsList", EmptyList{}},
                         {11, L"IncreaseFileMonitorLevel", false},
                         {12, L"IncreaseFileMonitorLevelBlockedHostsThreshold", ULONG{25}},
                         {13, L"RestoreFileMonitorLevel", true},
                         {14, L"RestoreFileMonitorLevelBlockedHostsThreshold", ULONG{15}}},
        true, 1, 0);
    // The mask is expected as wide text and the addresses as narrow text. An address stored as
    // std::wstring would hold the same characters and still fail here.
    ExpectStoredKeys(HostFilter(),
                     std::vector<Key>{{1, L"HostNameMask", std::wstring()},
                                      {2, L"StartIPAddress", std::string()},
                                      {3, L"FinishIPAddress", std::string()}},
                     false, 1, 0);
}

// A change of a value whatever its type.
void Bump(bool& v) { v = !v; }
// The sum is an int, so the cast brings it back to the field's type. At 255 it wraps to 0, which
// still differs from the old value, and a difference is all that a change needs to make.
void Bump(unsigned char& v) { v = static_cast<unsigned char>(v + 1); }
void Bump(unsigned short& v) { v = static_cast<unsigned short>(v + 1); }
void Bump(LONG& v) { v += 1; }
void Bump(ULONG& v) { v += 1; }
// Appends a Cyrillic letter, so the old text stays as a prefix and a comparison that stops at the
// shorter length fails.
void Bump(std::wstring& v) { v += L"\u044f"; }
void Bump(std::string& v) { v += "1"; }
// Adds an empty string. Nothing in the list differs except its length, so an equality that joins
// the texts or stops at the shorter list is caught.
void Bump(Strings& v) { v.push_back(L""); }
// Adds a zero byte, which a comparison as zero-terminated text would not see.
void Bump(Bytes& v) { v.push_back(0); }
// The change is inside the nested schedule and the mode stays the same, so the equality of the
// start options has to reach into the schedule.
void Bump(TaskStartOptions& v) { v.Schedule.RunMissedTasks = !v.Schedule.RunMissedTasks; }
// Adds an event without touching UseCustomEvents. Starting from a default record the flag is
// false, so equality must compare the list even when it is not in use.
void Bump(EventStoreSettings& v) { v.CustomEvents.push_back(boost::make_shared<EventParams>()); }
// This overload and the two below pass the change on to a field of the nested record. They stand
// after the overloads for Strings and Bytes because an ordinary function sees just the overloads
// declared above it.
void Bump(NetsendSettings& v) { Bump(v.Recipients); }
void Bump(EmailSettings& v) { Bump(v.SmtpServerAuthPassword); }
void Bump(CmdExecSettings& v) { Bump(v.ImpersonationPassword); }
// Takes any list of shared records and adds a default one, so each list type in the sections needs
// no overload of its own.
template <class Record>
void Bump(SharedList<Record>& v) {
    v.push_back(boost::make_shared<Record>());
}

// A label for the failure message and the change to make. The changes are written as generic
// lambdas and become functions of one settings type here, which is why the same macros serve every
// section.
template <class Settings>
using Change = std::pair<const char*, std::function<void(Settings&)>>;

// Changes the own value of a lockable field, or a plain field.
#define BUMP(member)                                   \
    {                                                  \
#member, [](auto& s) { Bump(s.member.value); } \
    }
// For records whose fields are not lockable. Using the other macro on such a field does not
// compile, as there is no value member to reach.
#define BUMP_PLAIN(member)                       \
    {                                            \
#member, [](auto& s) { Bump(s.member); } \
    }

// Applies each change to a fresh copy of the base, so one change cannot hide another, and checks
// both operators since they could disagree. It needs copies to be deep: if a list element were
// shared, changing it would change the base as well and the two would compare equal.
template <class Settings>
void ExpectEveryFieldCompared(const Settings& base, const std::vector<Change<Settings>>& changes) {
    for (const auto& [label, change] : changes) {
        Settings changed = base;
        change(changed);
        EXPECT_FALSE(changed == base) << label;
        EXPECT_TRUE(changed != base) << label;
    }
}

// Catches an equality that skips a field, a nested record's field or a list element.
TEST(AppSettings, EqualityComparesEveryField) {
    // The base is a default section, where nothing is locked. The macro changes own values, and
    // those count in equality only while the field is unlocked, so a sample with locked fields
    // would not do here.
    ExpectEveryFieldCompared<BLSettings>(BLSettings(), {BUMP(UseCpuUsageThreshold),
                                                        BUMP(CpuUsageThreshold),
                                                        BUMP(UseFileSystemUsageThreshold),
                                                        BUMP(FileSystemUsageThreshold),
                                                        BUMP(UseAutoScalability),
                                                        BUMP(ScalabilityProcessCount),
                                                        BUMP(ScalabilityProcessCountUsedByRtp),
                                                        BUMP(ScalabilityLowPriorityProcessCount),
                                                        BUMP(UseSelfRecovery),
                                                        BUMP(SelfRecoveryAttempts),
                                                        BUMP(StopScansIfNoSupply),
                                                        BUMP(DontStartTasksIfNoSupply),
                                                        BUMP(EnableTrace),
                                                        BUMP(TraceMode),
                                                        BUMP(TraceFolder),
                                                        BUMP(TraceSeverityLevel),
                                                        BUMP(TraceFileMaxSize),
                                                        BUMP(TraceSubsystems),
                                                        BUMP(BasesOutdateThresholdWarning),
                                                        BUMP(BasesOutdateThresholdCritical),
                                                        BUMP(FullscanOutdateThreshold),
                                                        BUMP(CriticalAreasScanOutdateThreshold),
                                                        BUMP(CreateCrashDump),
                                                        BUMP(CrashDumpFolder),
                                                        BUMP(QBSizeCheckPeriod),
                                                        BUMP(AutoStartTrayIconApplication),
                                                        BUMP(UseRtpSelfRecovery),
                                                        BUMP(RtpSelfRecoveryAttempts)});
    ExpectEveryFieldCompared<QuarantineSettings>(
        QuarantineSettings(),
        {BUMP(StorePath), BUMP(CheckSizeLimit), BUMP(SizeLimit), BUMP(CheckFreeSpaceThreshold),
         BUMP(FreeSpaceThreshold), BUMP(ScanAfterUpdate), BUMP(RestorePath)});
    ExpectEveryFieldCompared<BackupSettings>(
        BackupSettings(),
        {BUMP(StorePath), BUMP(CheckSizeLimit), BUMP(SizeLimit), BUMP(CheckFreeSpaceThreshold),
         BUMP(FreeSpaceThreshold), BUMP(RestorePath)});
    ExpectEveryFieldCompared<HSMSettings>(HSMSettings(), {BUMP(ActionType)});
    // The unit count goes from 1 to 9 and the mode stays, so the two entries separate a skipped
    // mode from a skipped schedule.
    ExpectEveryFieldCompared<TaskStartOptions>(
        StartOptions(1, 1),
        {BUMP_PLAIN(Mode), {"schedule", [](auto& s) { s.Schedule.UnitCount = 9; }}});
    ExpectEveryFieldCompared<PredefinedTasksSettings>(
        PredefinedTasksSettings(),
        {BUMP(OasTaskStartOptions),
         BUMP(SCTaskStartOptions),
         BUMP(EnableSystemOdsTasksScheduling),
         BUMP(EnableUpdateTasksScheduling),
         BUMP(EnableWebTrafficMonitorTaskScheduling),
         BUMP(EnableMailTrafficMonitorTaskScheduling),
         BUMP(NetAppTaskStartOptions),
         BUMP(NubisSeriveStartOptions),
         BUMP(ApplicationControlStartOptions),
         BUMP(EnableRuleGeneratorTasksScheduling),
         BUMP(ICAPSCannerStartOptions),
         {"start mode", [](auto& s) { s.OasTaskStartOptions.value.Mode = 3; }}});

    // The sample is needed here because a default section has no alerts to change. The second
    // alert's type goes from 0 to 7, the swap leaves the same alerts in another order, and the
    // policy timeout drops from 120 to 5. That 5 equals the own value, so an equality that looked
    // at the own timeouts would miss it.
    ExpectEveryFieldCompared<NotificationSettings>(
        SampleNotification(),
        {{"alert list",
          [](auto& s) {
              s.TerminalUsersNotificationTimeout.locked = false;
              s.EventsAlertOptions.value.pop_back();
          }},
         {"alert in the list", [](auto& s) { s.EventsAlertOptions.value[1]->EventType = 7; }},
         {"alert order",
          [](auto& s) { std::swap(s.EventsAlertOptions.value[0], s.EventsAlertOptions.value[1]); }},
         {"timeout in force",
          [](auto& s) { s.TerminalUsersNotificationTimeout.policyValue = 5; }}});
    // The throughput limit of the sample is 0xFFFFFFFF, so adding one wraps it to 0. That is
    // defined for an unsigned type and still gives a different value.
    ExpectEveryFieldCompared<EventAlertOptions>(
        SampleAlert(1),
        {BUMP_PLAIN(EventType), BUMP_PLAIN(EventSeverity), BUMP_PLAIN(NotifyTerminalUsers),
         BUMP_PLAIN(NotifyNetworkUsersUsingNetsend), BUMP_PLAIN(UserMessage),
         BUMP_PLAIN(NotifyAdminUsingNetsend), BUMP_PLAIN(NotifyAdminUsingEmail),
         BUMP_PLAIN(NotifyAdminUsingCmdExec), BUMP_PLAIN(AdminMessage),
         BUMP_PLAIN(AdminNetsendSettings), BUMP_PLAIN(EmailSettings), BUMP_PLAIN(CmdExecSettings),
         BUMP_PLAIN(EnableThroughput), BUMP_PLAIN(ThroughputLimit), BUMP_PLAIN(ThroughputPeriod)});
    // The two named changes keep the sizes as they were: one byte of the password goes from 0x9C
    // to 0x9D, and the two recipients change places. An equality that compares lengths, or
    // recipients as a set, passes the appended cases and fails these.
    ExpectEveryFieldCompared<EmailSettings>(
        SampleEmail(),
        {BUMP_PLAIN(Recipients),
         BUMP_PLAIN(EmailFrom),
         BUMP_PLAIN(EmailSubject),
         BUMP_PLAIN(SmtpServer),
         BUMP_PLAIN(SmtpPort),
         BUMP_PLAIN(SmtpServerAuthRequired),
         BUMP_PLAIN(SmtpServerAuthUser),
         BUMP_PLAIN(SmtpServerAuthPassword),
         {"password bytes", [](auto& s) { s.SmtpServerAuthPassword[1] = 0x9D; }},
         {"recipient order", [](auto& s) { std::swap(s.Recipients[0], s.Recipients[1]); }}});
    ExpectEveryFieldCompared<CmdExecSettings>(
        SampleCmdExec(), {BUMP_PLAIN(CommandLine),
                          BUMP_PLAIN(ImpersonationLogin),
                          BUMP_PLAIN(ImpersonationPassword),
                          {"password bytes", [](auto& s) { s.ImpersonationPassword[0] = 0; }}});

    ExpectEveryFieldCompared<ReportingSettings>(ReportingSettings(),
                                                {BUMP(BLEventsStoreSettings),
                                                 BUMP(QuarantineEventsStoreSettings),
                                                 BUMP(HBEventsStoreSettings),
                                                 BUMP(BackupEventsStoreSettings),
                                                 BUMP(FileMonitorEventsStoreSettings),
                                                 BUMP(OdsEventsStoreSettings),
                                                 BUMP(SCEventsStoreSettings),
                                                 BUMP(UpdateEventsStoreSettings),
                                                 BUMP(WebTMEventsStoreSettings),
                                                 BUMP(MailTMEventsStoreSettings),
                                                 BUMP(UseTaskJournalsStorePeriod),
                                                 BUMP(TaskJournalsStorePeriod),
                                                 BUMP(UseAuditStorePeriod),
                                                 BUMP(AuditStorePeriod),
                                                 BUMP(JournalsStoreFolder),
                                                 BUMP(NetAppMonitorEventsStoreSettings),
                                                 BUMP(NubisServiceEventsStoreSettings),
                                                 BUMP(ICAPScannerEventsStoreSettings),
                                                 BUMP(ApplicationControlEventsStoreSettings),
                                                 BUMP(RuleGeneratorEventsStoreSettings)});
    // The sample has events of types 2 and 7. The last three entries change one member of one
    // event each, leaving the count alone, so the elements have to be compared by content.
    ExpectEveryFieldCompared<EventStoreSettings>(
        StoreSettings(1, {2, 7}),
        {BUMP_PLAIN(EventSeverity),
         BUMP_PLAIN(UseCustomEvents),
         BUMP_PLAIN(CustomEvents),
         {"custom event type", [](auto& s) { s.CustomEvents[1]->EventType = 2; }},
         {"to reports", [](auto& s) { Bump(s.CustomEvents[0]->WriteToReports); }},
         {"to event log", [](auto& s) { Bump(s.CustomEvents[1]->WriteToEventLog); }}});

    // Locked fields cannot be tested through their own value, so the backup flag is changed
    // through its policy value, true to false. The entry after it sets the lock of the rules and
    // nothing else, which puts the single policy rule in force in place of the three own rules.
    // The remaining entries change one member deep in a list, at different indexes, so a
    // comparison of the first element alone is not enough.
    ExpectEveryFieldCompared<TrustedZoneSettings>(
        SampleTrustedZone(),
        {BUMP(TrustedProcessesEnabled),
         BUMP(TrustedProcesses),
         {"backup reads in force",
          [](auto& s) { s.TrustAllBackupReadOperations.policyValue = false; }},
         {"rules in force", [](auto& s) { s.ExclutionRules.locked = true; }},
         {"process module", [](auto& s) { Bump(s.TrustedProcesses.value[0]->ExecuteModule); }},
         {"process path", [](auto& s) { Bump(s.TrustedProcesses.value[0]->ExecutePath); }},
         {"process hash", [](auto& s) { s.TrustedProcesses.value[0]->ExecuteModuleHash[3] = 0; }},
         {"process hash type",
          [](auto& s) { Bump(s.TrustedProcesses.value[1]->ExecuteModuleHashType); }},
         {"process trusted", [](auto& s) { Bump(s.TrustedProcesses.value[1]->IsTrustedProcess); }},
         {"rule", [](auto& s) { Bump(s.ExclutionRules.value[1]->ApplyForICAPScanner); }},
         {"rule object path", [](auto& s) { Bump(s.ExclutionRules.value[2]->Objects[1]->Path); }},
         {"rule object type", [](auto& s) { Bump(s.ExclutionRules.value[0]->Objects[0]->Type); }}});
    // UseObjects is false in this sample, so the object list and its order must count in equality
    // although the rule does not use them.
    ExpectEveryFieldCompared<ExclusionRule>(
        SampleRule(L"rule"),
        {BUMP_PLAIN(Enabled),
         BUMP_PLAIN(UseObjects),
         BUMP_PLAIN(Objects),
         BUMP_PLAIN(UseThreatNameMasks),
         BUMP_PLAIN(ThreatNameMasks),
         BUMP_PLAIN(ApplyForFileMonitor),
         BUMP_PLAIN(ApplyForOnDemandScan),
         BUMP_PLAIN(ApplyForScriptChecker),
         BUMP_PLAIN(Description),
         BUMP_PLAIN(ApplyForNetAppMonitor),
         BUMP_PLAIN(ApplyForICAPScanner),
         {"object order", [](auto& s) { std::swap(s.Objects[0], s.Objects[1]); }}});

    ExpectEveryFieldCompared<HostBlockingSettings>(
        HostBlockingSettings(),
        {BUMP(Enabled), BUMP(AttemptsThreshold), BUMP(AutoBlockEnabled), BUMP(AutoBlockPeriod),
         BUMP(ExecActionEnabled), BUMP(ExecActionCommandLine), BUMP(ExecActionImpersonationLogin),
         BUMP(ExecActionImpersonationPassword), BUMP(CheckExcludeList), BUMP(ExcludeHostsList),
         BUMP(IncreaseFileMonitorLevel), BUMP(IncreaseFileMonitorLevelBlockedHostsThreshold),
         BUMP(RestoreFileMonitorLevel), BUMP(RestoreFileMonitorLevelBlockedHostsThreshold)});
    ExpectEveryFieldCompared<HostFilter>(
        Filter(L"a", "10.0.0.1", "10.0.0.2"),
        {BUMP_PLAIN(HostNameMask), BUMP_PLAIN(StartIPAddress), BUMP_PLAIN(FinishIPAddress)});
}

// Catches equality of values not in force, and lock flags compared.
TEST(AppSettings, EqualityByEffectiveValue) {
    // Both sections are locked to the same policy path. Changing the own path therefore changes
    // nothing that is in force, while a policy path that differs by one capital letter does count,
    // because paths are compared as plain text.
    QuarantineSettings a = SampleQuarantine();
    QuarantineSettings b = SampleQuarantine();
    b.StorePath.value = L"Z:\\other\\";
    EXPECT_TRUE(a == b) << "own paths differ under one policy path";
    b.StorePath.policyValue = L"\\\\srv\\Q\\";
    EXPECT_FALSE(a == b) << "policy paths differ in letter case";

    PredefinedTasksSettings p = SamplePredefined();
    PredefinedTasksSettings q = SamplePredefined();
    // The field is locked in both, so mode 0 against mode 3 in the own options is not in force and
    // does not matter.
    q.SCTaskStartOptions.value = StartOptions(0, 0);
    EXPECT_TRUE(p == q) << "own start options differ under equal policy values";
    q.ICAPSCannerStartOptions.policyValue = StartOptions(1, 1);
    EXPECT_TRUE(p == q) << "policy start options not in force";
    // The locked policy options are in force, and the start time goes from 3600 to 0. The earlier
    // changes to q remain, but they were just shown to make no difference, so this one is the
    // cause of the inequality.
    q.SCTaskStartOptions.policyValue.Schedule.StartTime = 0;
    EXPECT_FALSE(p == q) << "schedule in force";

    HostBlockingSettings h;
    HostBlockingSettings i;
    // The own value is true and the policy value false, with the lock set, so false is in force.
    // The other section holds false as an unlocked default; the two are equal although own value
    // and flag both differ.
    i.Enabled = Lockable<bool>(true, false);
    i.Enabled.locked = true;
    EXPECT_TRUE(h == i) << "locked at the value the other holds";

    EmailSettings e = SampleEmail();
    EmailSettings f = SampleEmail();
    // Flips the lowest bit of the last byte, 0x01 to 0x00, leaving the length and every other
    // field as they were.
    f.SmtpServerAuthPassword.back() ^= 1;
    EXPECT_FALSE(e == f) << "only the encrypted password differs";
}

// Catches a copy or assignment that shares a list element (or an element's list) with its source.
TEST(AppSettings, CopiesAreDeep) {
    // The source is const, yet that would not protect its elements: the list holds pointers, and a
    // pointer in a const list still gives write access to the record it points to. A member-wise
    // copy would therefore let the changes below reach the source. Both the own list and the
    // policy list are checked.
    const NotificationSettings notification = SampleNotification();
    NotificationSettings copy = notification;
    copy.EventsAlertOptions.value[0]->EmailSettings.Recipients.clear();
    copy.EventsAlertOptions.policyValue[0]->EventType = 1;
    EXPECT_EQ(notification.EventsAlertOptions.value[0]->EmailSettings.Recipients.size(), 2u);
    EXPECT_EQ(notification.EventsAlertOptions.policyValue[0]->EventType, 9);

    const ReportingSettings reporting = SampleReporting();
    // A default object that is assigned to afterwards, so that the assignment operator is tested
    // and not the copy constructor. Each of the two has to clone the lists.
    ReportingSettings assigned;
    assigned = reporting;
    assigned.BLEventsStoreSettings.value.CustomEvents[2]->EventType = 0;
    // Event type 1 has WriteToReports false in the sample, so setting it to true in the copy would
    // show in the source if the policy list were shared.
    assigned.OdsEventsStoreSettings.policyValue.CustomEvents[0]->WriteToReports = true;
    EXPECT_EQ(reporting.BLEventsStoreSettings.value.CustomEvents[2]->EventType, 8);
    EXPECT_FALSE(reporting.OdsEventsStoreSettings.policyValue.CustomEvents[0]->WriteToReports);

    const TrustedZoneSettings zone = SampleTrustedZone();
    TrustedZoneSettings zone_copy(zone);
    // Two levels down: the rule is an element of one list and the object an element of a list
    // inside that rule. Cloning the rules while sharing their objects would fail here.
    zone_copy.ExclutionRules.value[0]->Objects[1]->Path.clear();
    zone_copy.TrustedProcesses.value[0]->ExecuteModuleHash.clear();
    EXPECT_EQ(zone.ExclutionRules.value[0]->Objects[1]->Path, L"\\\\" + kCyrillic + L"\\share");
    EXPECT_EQ(zone.TrustedProcesses.value[0]->ExecuteModuleHash.size(), 4u);

    const HostBlockingSettings hosts = SampleHostBlocking();
    HostBlockingSettings hosts_copy = hosts;
    hosts_copy.ExcludeHostsList.value[1]->StartIPAddress = "10.0.0.1";
    EXPECT_EQ(hosts.ExcludeHostsList.value[1]->StartIPAddress, "192.168.0.1");
    // Shows that the change did reach the copy, so the check of the source above it means
    // something.
    EXPECT_FALSE(hosts_copy == hosts);
}

// Catches a field, list element, policy value or flag lost on the way through either container in
// the service form, and a plain form that carries or keeps policy values or flags.
template <class Settings>
void ExpectRoundTrips(const Settings& sample) {
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        // Equality checks the values in force, and the bytes then check the rest: hidden own
        // values, policy values not in force and lock flags.
        const Settings service = Carry(kind, sample, SettingsForm::kService);
        EXPECT_TRUE(service == sample);
        EXPECT_EQ(ServiceBytes(service), ServiceBytes(sample));
        const Settings into_default = Carry(kind, sample, SettingsForm::kPlain);
        // The same plain data is read twice, once into a default record and once over a full
        // sample. If the reader left the target's own policy values or lock flags in place, the
        // second result would keep those of the sample and the service bytes would differ.
        const Settings into_sample = Carry(kind, sample, SettingsForm::kPlain, sample);
        EXPECT_EQ(ServiceBytes(into_sample), ServiceBytes(into_default));
        EXPECT_EQ(ServiceBytes(into_default, SettingsForm::kPlain),
                  ServiceBytes(sample, SettingsForm::kPlain));
    }
}

TEST(AppSettings, RoundTrips) {
    ExpectRoundTrips(SampleBL());
    ExpectRoundTrips(SampleQuarantine());
    ExpectRoundTrips(SampleBackup());
    ExpectRoundTrips(SampleHsm());
    ExpectRoundTrips(SamplePredefined());
    ExpectRoundTrips(SampleNotification());
    ExpectRoundTrips(SampleReporting());
    ExpectRoundTrips(SampleTrustedZone());
    ExpectRoundTrips(SampleHostBlocking());

    // The non-ASCII host mask comes back unchanged, the addresses as narrow texts.
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        const auto c = kind.carry([](IContainer& w) { WriteRecord(SampleHostBlocking(), w); });
        // A lockable value is stored as an array of three: the own value at 0, the policy value at
        // 1 and the lock flag at 2. The value is itself a list here, so the first GetArray opens
        // the lockable value and the second one its own list of hosts.
        const auto hosts = c->GetArray(Tag{10, L"ExcludeHostsList"})->GetArray(0);
        std::wstring mask;
        hosts->GetContainer(0)->Get(Tag{1, L"HostNameMask"}, mask);
        EXPECT_EQ(mask, L"WS-*." + kCyrillic);
        std::string finish;
        hosts->GetContainer(1)->Get(Tag{3, L"FinishIPAddress"}, finish);
        EXPECT_EQ(finish, "192.168.0.254");
    }
}

// The record written with its version replaced by (major, minor), read into a default record.
template <class Settings>
Settings ReadAtMinor(const ContainerKind& kind, const Settings& written, std::uint16_t major,
                     std::uint16_t minor) {
    // The full current record is written and the version is overwritten after it, so keys of later
    // minors are still in the container. A field that keeps its default thus proves that the
    // reader goes by the version and not by whether a key is present. Writing the version first
    // would not work, since writing the record would put its own version back.
    const auto container = kind.carry([&](IContainer& c) {
        WriteRecord(written, c);
        WriteVersion(c, kVersionInfoTag, major, minor);
    });
    Settings read;
    ReadRecord(read, *container);
    return read;
}

// Catches keys of later minors read from older records, and fields they lack reset instead of kept.
TEST(AppSettings, OlderMinorsKeepWhatTheyLack) {
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        // In 2.0 the keys run up to 26, and the two Rtp recovery fields come with 2.1. The sample
        // stores false and 1 for them, so true and 10 below are the defaults of the target and not
        // values that were read.
        const BLSettings bl = ReadAtMinor(kind, SampleBL(), 2, 0);
        EXPECT_TRUE(bl.AutoStartTrayIconApplication == SampleBL().AutoStartTrayIconApplication);
        EXPECT_TRUE(bl.CpuUsageThreshold.locked) << "key 2 read";
        EXPECT_TRUE(bl.UseRtpSelfRecovery.value);
        EXPECT_EQ(bl.RtpSelfRecoveryAttempts.value, 10);
        EXPECT_TRUE(ReadAtMinor(kind, SampleBL(), 2, 1) == SampleBL());

        // For one minor, the fields that must come from the record and the fields that must keep
        // their defaults. Members are named by pointer so that one loop can check any of them.
        struct ReportingCase {
            std::uint16_t minor;
            std::vector<Lockable<EventStoreSettings> ReportingSettings::*> read, kept;
        };
        using R = ReportingSettings;
        // Each step lists the fields a minor adds under read and the next ones still under kept,
        // so both sides of every boundary are tested: NetAppMonitor is kept at 1 and read at 2,
        // NubisService is kept at 2 and read at 3. At 4 nothing is left to keep.
        const ReportingCase reporting_cases[] = {
            {0,
             {&R::BLEventsStoreSettings, &R::UpdateEventsStoreSettings},
             {&R::WebTMEventsStoreSettings, &R::MailTMEventsStoreSettings}},
            {1, {&R::MailTMEventsStoreSettings}, {&R::NetAppMonitorEventsStoreSettings}},
            {2, {&R::NetAppMonitorEventsStoreSettings}, {&R::NubisServiceEventsStoreSettings}},
            {3,
             {&R::NubisServiceEventsStoreSettings},
             {&R::ICAPScannerEventsStoreSettings, &R::ApplicationControlEventsStoreSettings,
              &R::RuleGeneratorEventsStoreSettings}},
            {4,
             {&R::ICAPScannerEventsStoreSettings, &R::ApplicationControlEventsStoreSettings,
              &R::RuleGeneratorEventsStoreSettings},
             {}},
        };
        const ReportingSettings sample = SampleReporting();
        for (const ReportingCase& c : reporting_cases) {
            SCOPED_TRACE(testing::Message() << "reporting 1." << c.minor);
            const ReportingSettings r = ReadAtMinor(kind, sample, 1, c.minor);
            // The sample's severities differ from field to field and from the default 4. Equality
            // with the sample therefore shows the right key was read, and equality with a default
            // section shows that nothing was.
            for (const auto field : c.read) EXPECT_TRUE(r.*field == sample.*field);
            for (const auto field : c.kept) EXPECT_TRUE(r.*field == R().*field);
            EXPECT_EQ(r.TaskJournalsStorePeriod.value, c.minor >= 1 ? 365 : 30);
        }
        const ReportingSettings r0 = ReadAtMinor(kind, sample, 1, 0);
        EXPECT_TRUE(r0.UseTaskJournalsStorePeriod.value);
        // The record holds own value 7, policy value 90 and a lock. At 1.0 none of the three may
        // come through, so the own value is still 60 and the flag still off.
        EXPECT_EQ(r0.AuditStorePeriod.value, 60);
        EXPECT_FALSE(r0.AuditStorePeriod.locked || r0.UseAuditStorePeriod.value);
        EXPECT_EQ(r0.JournalsStoreFolder.value, L"%ZELKTarvoAPPDATA%\\Reports\\");
        EXPECT_TRUE(ReadAtMinor(kind, sample, 1, 1).JournalsStoreFolder ==
                    sample.JournalsStoreFolder);

        const PredefinedTasksSettings predefined = SamplePredefined();
        const PredefinedTasksSettings p0 = ReadAtMinor(kind, predefined, 2, 0);
        EXPECT_TRUE(p0.SCTaskStartOptions == predefined.SCTaskStartOptions) << "key 2 read";
        EXPECT_FALSE(p0.EnableMailTrafficMonitorTaskScheduling.value) << "key 6 read";
        // These fields belong to minors after 2.0. The policy values are checked too because the
        // sample stores a policy value of its own for ICAPSCannerStartOptions, which a reader that
        // skipped just the own value would let in.
        for (const auto* field :
             {&p0.NetAppTaskStartOptions, &p0.NubisSeriveStartOptions,
              &p0.ApplicationControlStartOptions, &p0.ICAPSCannerStartOptions}) {
            EXPECT_EQ(field->value, TaskStartOptions());
            EXPECT_EQ(field->policyValue, TaskStartOptions());
        }
        EXPECT_TRUE(p0.EnableRuleGeneratorTasksScheduling.value);
        // The modes in the sample tell the steps apart: minor 1 adds NetApp with mode 5, minor 2
        // adds NubisSerive with mode 6, and the other start options, with the rule generator flag,
        // wait for minor 3.
        const PredefinedTasksSettings p1 = ReadAtMinor(kind, predefined, 2, 1);
        EXPECT_EQ(p1.NetAppTaskStartOptions.value.Mode, 5);
        EXPECT_EQ(p1.NubisSeriveStartOptions.value, TaskStartOptions());
        const PredefinedTasksSettings p2 = ReadAtMinor(kind, predefined, 2, 2);
        EXPECT_EQ(p2.NubisSeriveStartOptions.value.Mode, 6);
        EXPECT_EQ(p2.ApplicationControlStartOptions.value, TaskStartOptions());
        EXPECT_TRUE(p2.EnableRuleGeneratorTasksScheduling.value);
        EXPECT_EQ(p2.ICAPSCannerStartOptions.value, TaskStartOptions());
        // A newer minor under the accepted major is not refused. The reader takes all the keys it
        // knows, so records may gain keys in later minors without losing their readers.
        EXPECT_TRUE(ReadAtMinor(kind, predefined, 2, 7) == predefined) << "a newer minor";

        // The stored rule has every flag turned against its default, so each check tells a read
        // from a kept value: on-demand scan is false because key 7 was read, while script checker
        // is true because key 8 is not part of 1.0. Minor 2 has the script checker and the
        // description, 3 adds NetAppMonitor and 4 ICAPScanner.
        const ExclusionRule rule = SampleRule(L"d");
        const ExclusionRule e0 = ReadAtMinor(kind, rule, 1, 0);
        EXPECT_FALSE(e0.ApplyForOnDemandScan) << "key 7 read";
        EXPECT_EQ(e0.Objects, rule.Objects);
        EXPECT_TRUE(e0.ApplyForScriptChecker);
        EXPECT_TRUE(e0.Description.empty());
        EXPECT_FALSE(e0.ApplyForNetAppMonitor || e0.ApplyForICAPScanner);
        const ExclusionRule e2 = ReadAtMinor(kind, rule, 1, 2);
        EXPECT_FALSE(e2.ApplyForScriptChecker);
        EXPECT_EQ(e2.Description, L"d");
        EXPECT_FALSE(e2.ApplyForNetAppMonitor || e2.ApplyForICAPScanner);
        const ExclusionRule e3 = ReadAtMinor(kind, rule, 1, 3);
        EXPECT_TRUE(e3.ApplyForNetAppMonitor);
        EXPECT_FALSE(e3.ApplyForICAPScanner);

        // Rules inside the list follow their own version.
        const TrustedZoneSettings zone = SampleTrustedZone();
        const auto old_rules = kind.carry([&](IContainer& c) {
            WriteRecord(zone, c);
            // Goes through the lockable array to its own list and lowers the version of the first
            // rule alone. The section and the other rules keep theirs, so rule 0 must lose
            // NetAppMonitor while rule 2 keeps it. Passing the section's version down to its rules
            // would break this.
            WriteVersion(*c.GetArray(Tag{4, L"ExclutionRules"})->GetArray(0)->GetContainer(0),
                         kVersionInfoTag, 1, 2);
        });
        TrustedZoneSettings z;
        ReadRecord(z, *old_rules);
        EXPECT_EQ(z.ExclutionRules.value[0]->Description, L"first");
        EXPECT_FALSE(z.ExclutionRules.value[0]->ApplyForNetAppMonitor);
        EXPECT_TRUE(z.ExclutionRules.value[2]->ApplyForNetAppMonitor);

        TrustedZoneSettings kept;
        // Until here the targets were default records, where a kept field and a field reset to its
        // default look the same. This target has a rule and a lock of its own, so a reader that
        // clears what the older record lacks is caught.
        kept.ExclutionRules.value = {boost::make_shared<ExclusionRule>(SampleRule(L"kept"))};
        kept.ExclutionRules.locked = true;
        const TrustedZoneSettings before = kept;
        // The container is a temporary that lives until the end of this statement, which is long
        // enough for the read.
        ReadRecord(kept, *kind.carry([&](IContainer& c) {
            WriteRecord(zone, c);
            WriteVersion(c, kVersionInfoTag, 1, 0);
        }));
        EXPECT_TRUE(kept.ExclutionRules.value == before.ExclutionRules.value);
        EXPECT_TRUE(kept.ExclutionRules.locked);
        EXPECT_TRUE(kept.TrustedProcesses == zone.TrustedProcesses) << "key 2 read";
    }
}

// A way to spoil a written record: the reader must refuse it and leave its target unchanged.
struct Spoil {
    // The change runs on the container after a full valid record was written, so the spoiled part
    // is the one reason to refuse it. The flag tells which error is due: a version error when
    // true, an invalid data error when false.
    const char* label;
    std::function<void(IContainer&)> spoil;
    bool version_error;
};

template <class Settings>
void ExpectRefused(const Settings& sample, const std::vector<Spoil>& spoils) {
    for (const auto& kind : kContainerKinds) {
        for (const Spoil& c : spoils) {
            SCOPED_TRACE(testing::Message() << kind.label << ": " << c.label);
            const auto container = kind.carry([&](IContainer& w) {
                WriteRecord(sample, w);
                c.spoil(w);
            });
            // The target starts as a filled sample with its locks and policy values, so a reader
            // that first resets the record and then fails leaves a trace in the bytes.
            Settings read = sample;
            const std::vector<char> before = ServiceBytes(read);
            try {
                ReadRecord(read, *container);
                // Reports an accepted record without ending the test, so the remaining containers
                // and ways to spoil are still tried. An error of a third type is not caught here
                // and fails the whole test.
                ADD_FAILURE() << "read";
            } catch (const IncompatibleVersionError&) {
                EXPECT_TRUE(c.version_error);
            } catch (const InvalidDataError&) {
                EXPECT_FALSE(c.version_error);
            }
            EXPECT_EQ(ServiceBytes(read), before);
        }
    }
}

// The record's own major versions but the accepted one: 0, one below, one above.
std::vector<Spoil> OtherMajors(std::uint16_t accepted) {
    std::vector<Spoil> spoils;
    // The casts are needed because arithmetic on the 16-bit type gives an int, and the braced list
    // must have one type throughout. The accepted major must be at least 1; from 0 the value below
    // would wrap to 65535.
    for (const std::uint16_t major : {std::uint16_t{0}, static_cast<std::uint16_t>(accepted - 1),
                                      static_cast<std::uint16_t>(accepted + 1)}) {
        // With accepted major 1 the list is 0, 0, 2 and the second zero is dropped, leaving two
        // cases. With accepted major 2 it is 0, 1, 3 and all three stay.
        if (major == 0 && !spoils.empty()) continue;
        spoils.push_back({major == 0         ? "major 0"
                          : major < accepted ? "older major"
                                             : "newer major",
                          [major](IContainer& c) { WriteVersion(c, kVersionInfoTag, major, 0); },
                          true});
    }
    return spoils;
}

// Catches a reader that accepts another major, names another source, misses a refused nested
// record, or changes the record before it fails.
TEST(AppSettings, RefusedRecordsStayUnchanged) {
    // The number is the major each record accepts, 2 for BLSettings and PredefinedTasksSettings
    // and 1 for the others. Nested records are also read here by themselves, so each one's own
    // version check is tested and not just that of the section around it.
    ExpectRefused(SampleBL(), OtherMajors(2));
    ExpectRefused(SampleQuarantine(), OtherMajors(1));
    ExpectRefused(SampleBackup(), OtherMajors(1));
    ExpectRefused(SampleHsm(), OtherMajors(1));
    ExpectRefused(StartOptions(3, 3), OtherMajors(1));
    ExpectRefused(SamplePredefined(), OtherMajors(2));
    ExpectRefused(SampleNotification(), OtherMajors(1));
    ExpectRefused(SampleAlert(1), OtherMajors(1));
    ExpectRefused(SampleEmail(), OtherMajors(1));
    ExpectRefused(SampleCmdExec(), OtherMajors(1));
    ExpectRefused(NetsendSettings(), OtherMajors(1));
    ExpectRefused(SampleReporting(), OtherMajors(1));
    ExpectRefused(StoreSettings(1, {1}), OtherMajors(1));
    ExpectRefused(EventParams(1, false, false), OtherMajors(1));
    ExpectRefused(SampleTrustedZone(), OtherMajors(1));
    ExpectRefused(TrustedProcess(L"m", L"p", {1}, 1), OtherMajors(1));
    ExpectRefused(SampleRule(L"r"), OtherMajors(1));
    ExpectRefused(ExclusionObject(1, L"p"), OtherMajors(1));
    ExpectRefused(SampleHostBlocking(), OtherMajors(1));
    ExpectRefused(Filter(L"m", "1", "2"), OtherMajors(1));

    // The next cases leave the section's own version valid and spoil something inside it. The
    // error has to come out of the nested read, and the section must stay as it was although other
    // keys were good.
    ExpectRefused(
        SamplePredefined(),
        {{"policy start options of major 2",
          [](IContainer& c) {
              // Item 1 of the lockable array is the policy value, which is read and checked like
              // the own value at item 0.
              WriteVersion(*c.GetArray(Tag{2, L"SCTaskStartOptions"})->GetContainer(1),
                           kVersionInfoTag, 2, 0);
          },
          true},
         {"a schedule of major 2",
          [](IContainer& c) {
              const auto options = c.GetArray(Tag{11, L"ICAPSCannerStartOptions"})->GetContainer(0);
              WriteVersion(*options->GetContainer(Tag{2, L"Schedule"}), kVersionInfoTag, 2, 0);
          },
          true},
         {"a flag as a plain value",
          [](IContainer& c) {
              // Replaces the three-item array of a lockable flag with a single bool. The type of
              // the value itself is right, yet it is invalid data because a lockable field must be
              // an array.
              c.Put(Tag{10, L"EnableRuleGeneratorTasksScheduling"}, true);
          },
          false}});
    ExpectRefused(
        SampleNotification(),
        {{"an alert's e-mail settings of major 0",
          [](IContainer& c) {
              const auto alert =
                  c.GetArray(Tag{1, L"EventsAlertOptions"})->GetArray(0)->GetContainer(0);
              WriteVersion(*alert->GetContainer(Tag{11, L"EmailSettings"}), kVersionInfoTag, 0, 0);
          },
          true},
         {"a mistyped timeout",
          [](IContainer& c) {
              // Writes a new array over the stored one. It has the right length, and items 1 and 2
              // have the right types, so the text in place of the number at item 0 is the one
              // fault in it.
              const auto items = c.CreateArray(Tag{2, L"TerminalUsersNotificationTimeout"}, 3);
              items->Set(0, std::wstring(L"sixty"));
              items->Set(1, static_cast<unsigned short>(60));
              items->Set(2, false);
          },
          false}});
    ExpectRefused(
        SampleReporting(),
        {{"a custom event of major 2",
          [](IContainer& c) {
              // Spoils the last of three custom events, so the two before it have been read well
              // by the time the error comes.
              const auto store = c.GetArray(Tag{1, L"BLEventsStoreSettings"})->GetContainer(0);
              WriteVersion(*store->GetArray(Tag{3, L"CustomEvents"})->GetContainer(2),
                           kVersionInfoTag, 2, 0);
          },
          true},
         {"a short lockable array",
          [](IContainer& c) {
              // Two well-typed items, with the lock flag left out. The reader must refuse the
              // array and not take the missing flag for false.
              const auto items = c.CreateArray(Tag{12, L"TaskJournalsStorePeriod"}, 2);
              items->Set(0, static_cast<unsigned short>(1));
              items->Set(1, static_cast<unsigned short>(2));
          },
          false}});
    ExpectRefused(
        SampleTrustedZone(),
        {{"a rule object of major 2",
          [](IContainer& c) {
              // Item 1 is the policy list, which is not locked and so not in force. It must be
              // refused all the same, since the service form stores it and would otherwise lose it
              // on the next write.
              const auto rule = c.GetArray(Tag{4, L"ExclutionRules"})->GetArray(1)->GetContainer(0);
              WriteVersion(*rule->GetArray(Tag{3, L"Objects"})->GetContainer(1), kVersionInfoTag, 2,
                           0);
          },
          true}});
    ExpectRefused(SampleHostBlocking(),
                  {{"a host filter of major 0",
                    [](IContainer& c) {
                        WriteVersion(
                            *c.GetArray(Tag{10, L"ExcludeHostsList"})->GetArray(0)->GetContainer(1),
                            kVersionInfoTag, 0, 1);
                    },
                    true}});

    // The version error names this serializer.
    const auto c = ThroughTree([](IContainer& w) {
        WriteRecord(ReportingSettings(), w);
        WriteVersion(w, kVersionInfoTag, 2, 0);
    });
    ReportingSettings r;
    try {
        ReadRecord(r, *c);
        ADD_FAILURE() << "read";
    } catch (const IncompatibleVersionError& e) {
        EXPECT_STREQ(e.context()->file(), "settings/app_settings_ser");
        EXPECT_GT(e.context()->line(), 0);
    }
}

// Catches a transport that reads anything but the byte array of the binary form, lets an error
// escape, or changes the record when it fails.
TEST(AppSettings, PredefinedTasksFromVariant) {
    const PredefinedTasksSettings sample = SamplePredefined();
    // Builds a tree with the given writer, takes its binary form and puts the bytes in a VARIANT,
    // the one form the reader under test accepts. The writer is a parameter so that a case can
    // spoil the record before it becomes bytes.
    const auto bytes_of = [](const auto& fill) {
        const auto tree = StlDTree::CreateContainer();
        fill(*tree);
        std::vector<char> bytes;
        EXPECT_TRUE(tree->GetBinary(bytes, false));
        platform::unique_variant v;
        EXPECT_TRUE(::BinaryToVariant(bytes, v.get()));
        return v;
    };
    struct Case {
        // The read member is the result expected from the reader, true when the section should be
        // taken.
        const char* label;
        platform::unique_variant variant;
        bool read;
    };
    Case cases[4];
    cases[0] = {"the section's bytes", bytes_of([&](IContainer& c) { WriteRecord(sample, c); }),
                true};
    cases[1] = {"empty", platform::unique_variant(), false};
    // The bytes are well formed and just the major is wrong, 3 against the accepted 2. The reader
    // has to turn the version error into a false result and not let it out.
    cases[2] = {"a section of major 3", bytes_of([&](IContainer& c) {
                    WriteRecord(sample, c);
                    WriteVersion(c, kVersionInfoTag, 3, 0);
                }),
                false};
    // Fills the last case in place with the same section as a container inside a VARIANT and not
    // as bytes, which the reader must turn down. The check is fatal because without a filled
    // VARIANT this case would only repeat the empty one.
    ASSERT_TRUE(Orvex::detail::RecordToVariant(
        sample, cases[3].variant.get(), [](const auto& r, IContainer& c) { WriteRecord(r, c); }));
    cases[3].label = "a VARIANT container";
    cases[3].read = false;
    for (Case& c : cases) {
        PredefinedTasksSettings read;
        // Sets a lock that neither a default section nor the sample has. On failure the flag must
        // still be there, which tells an untouched record from one reset to its defaults; on
        // success it must be gone, because the bytes are then compared with the sample's.
        read.EnableUpdateTasksScheduling.locked = true;
        const PredefinedTasksSettings before = read;
        EXPECT_EQ(ReadPredefinedTasksSettingsFromVariant(*c.variant.get(), read), c.read)
            << c.label;
        EXPECT_EQ(ServiceBytes(read), ServiceBytes(c.read ? sample : before)) << c.label;
    }

    platform::unique_variant number;
    // A VARIANT that holds a number and no array at all. The reader must look at the type before
    // it uses the contents, since lVal shares its storage with the array pointer.
    number->vt = VT_I4;
    number->lVal = 7;
    PredefinedTasksSettings untouched;
    EXPECT_FALSE(ReadPredefinedTasksSettingsFromVariant(*number.get(), untouched));
    EXPECT_EQ(ServiceBytes(untouched), ServiceBytes(PredefinedTasksSettings()));
}

}  // namespace
