// The holders of the common, predefined-task, HSM, notification, trusted-zone and reporting
// sections, current and previous version: both stored forms written and read back through every
// container, the fields a stored minor version leaves alone, and the version checks of the
// readers.
#include "settings_test_support.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/tag.h"
#include "basalt/serialization/version.h"
#include "settings/app_settings_ser.h"
#include "settings/app_settings_v6_ser.h"
#include "settings/settings_holder.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;
using settings_testing::kContainerKinds;
using settings_testing::kForms;
using settings_testing::Read;
using settings_testing::Write;

// The test's own list of each section's fields: f(name, field, minor from which it is read).
template <class Record>
struct Fields;

// These lists are written out by hand and not taken from the codecs, so a field or gate that is
// wrong there shows up as a difference. The position in the list matters as well, because
// EachField pairs fields by it. Here 26 fields are read from minor 0 and the last two only from
// minor 1.
template <>
struct Fields<BLSettings> {
    static constexpr auto kEach = [](auto& r, auto&& f) {
        f("UseCpuUsageThreshold", r.UseCpuUsageThreshold, 0);
        f("CpuUsageThreshold", r.CpuUsageThreshold, 0);
        f("UseFileSystemUsageThreshold", r.UseFileSystemUsageThreshold, 0);
        f("FileSystemUsageThreshold", r.FileSystemUsageThreshold, 0);
        f("UseAutoScalability", r.UseAutoScalability, 0);
        f("ScalabilityProcessCount", r.ScalabilityProcessCount, 0);
        f("ScalabilityProcessCountUsedByRtp", r.ScalabilityProcessCountUsedByRtp, 0);
        f("ScalabilityLowPriorityProcessCount", r.ScalabilityLowPriorityProcessCount, 0);
        f("UseSelfRecovery", r.UseSelfRecovery, 0);
        f("SelfRecoveryAttempts", r.SelfRecoveryAttempts, 0);
        f("StopScansIfNoSupply", r.StopScansIfNoSupply, 0);
        f("DontStartTasksIfNoSupply", r.DontStartTasksIfNoSupply, 0);
        f("EnableTrace", r.EnableTrace, 0);
        f("TraceMode", r.TraceMode, 0);
        f("TraceFolder", r.TraceFolder, 0);
        f("TraceSeverityLevel", r.TraceSeverityLevel, 0);
        f("TraceFileMaxSize", r.TraceFileMaxSize, 0);
        f("TraceSubsystems", r.TraceSubsystems, 0);
        f("BasesOutdateThresholdWarning", r.BasesOutdateThresholdWarning, 0);
        f("BasesOutdateThresholdCritical", r.BasesOutdateThresholdCritical, 0);
        f("FullscanOutdateThreshold", r.FullscanOutdateThreshold, 0);
        f("CriticalAreasScanOutdateThreshold", r.CriticalAreasScanOutdateThreshold, 0);
        f("CreateCrashDump", r.CreateCrashDump, 0);
        f("CrashDumpFolder", r.CrashDumpFolder, 0);
        f("QBSizeCheckPeriod", r.QBSizeCheckPeriod, 0);
        f("AutoStartTrayIconApplication", r.AutoStartTrayIconApplication, 0);
        f("UseRtpSelfRecovery", r.UseRtpSelfRecovery, 1);
        f("RtpSelfRecoveryAttempts", r.RtpSelfRecoveryAttempts, 1);
    };
};

// The previous version needs its own list and not a shortened copy of the current one. It has the
// report and audit store periods that the current record lacks, it has no critical areas
// threshold, and AutoStartTrayIconApplication is gated at minor 1 here while the current record
// reads it from minor 0.
template <>
struct Fields<Version6::BLSettings> {
    static constexpr auto kEach = [](auto& r, auto&& f) {
        f("UseCpuUsageThreshold", r.UseCpuUsageThreshold, 0);
        f("CpuUsageThreshold", r.CpuUsageThreshold, 0);
        f("UseFileSystemUsageThreshold", r.UseFileSystemUsageThreshold, 0);
        f("FileSystemUsageThreshold", r.FileSystemUsageThreshold, 0);
        f("UseAutoScalability", r.UseAutoScalability, 0);
        f("ScalabilityProcessCount", r.ScalabilityProcessCount, 0);
        f("ScalabilityProcessCountUsedByRtp", r.ScalabilityProcessCountUsedByRtp, 0);
        f("ScalabilityLowPriorityProcessCount", r.ScalabilityLowPriorityProcessCount, 0);
        f("UseSelfRecovery", r.UseSelfRecovery, 0);
        f("SelfRecoveryAttempts", r.SelfRecoveryAttempts, 0);
        f("StopScansIfNoSupply", r.StopScansIfNoSupply, 0);
        f("DontStartTasksIfNoSupply", r.DontStartTasksIfNoSupply, 0);
        f("UseReportsStorePeriod", r.UseReportsStorePeriod, 0);
        f("ReportsStorePeriod", r.ReportsStorePeriod, 0);
        f("EnableTrace", r.EnableTrace, 0);
        f("TraceMode", r.TraceMode, 0);
        f("TraceFolder", r.TraceFolder, 0);
        f("TraceSeverityLevel", r.TraceSeverityLevel, 0);
        f("TraceFileMaxSize", r.TraceFileMaxSize, 0);
        f("TraceSubsystems", r.TraceSubsystems, 0);
        f("BasesOutdateThresholdWarning", r.BasesOutdateThresholdWarning, 0);
        f("BasesOutdateThresholdCritical", r.BasesOutdateThresholdCritical, 0);
        f("FullscanOutdateThreshold", r.FullscanOutdateThreshold, 0);
        f("CreateCrashDump", r.CreateCrashDump, 0);
        f("CrashDumpFolder", r.CrashDumpFolder, 0);
        f("QBSizeCheckPeriod", r.QBSizeCheckPeriod, 0);
        f("UseAuditStorePeriod", r.UseAuditStorePeriod, 0);
        f("AuditStorePeriod", r.AuditStorePeriod, 0);
        f("AutoStartTrayIconApplication", r.AutoStartTrayIconApplication, 1);
    };
};

// The gates climb in three steps. A record stored with minor 0 supplies 6 fields, minor 1 supplies
// 7, minor 2 supplies 8 and minor 3 all 11, which is why the gate test runs through each minor
// from 0 to 3.
template <>
struct Fields<PredefinedTasksSettings> {
    static constexpr auto kEach = [](auto& r, auto&& f) {
        f("OasTaskStartOptions", r.OasTaskStartOptions, 0);
        f("SCTaskStartOptions", r.SCTaskStartOptions, 0);
        f("EnableSystemOdsTasksScheduling", r.EnableSystemOdsTasksScheduling, 0);
        f("EnableUpdateTasksScheduling", r.EnableUpdateTasksScheduling, 0);
        f("EnableWebTrafficMonitorTaskScheduling", r.EnableWebTrafficMonitorTaskScheduling, 0);
        f("EnableMailTrafficMonitorTaskScheduling", r.EnableMailTrafficMonitorTaskScheduling, 0);
        f("NetAppTaskStartOptions", r.NetAppTaskStartOptions, 1);
        f("NubisSeriveStartOptions", r.NubisSeriveStartOptions, 2);
        f("ApplicationControlStartOptions", r.ApplicationControlStartOptions, 3);
        f("EnableRuleGeneratorTasksScheduling", r.EnableRuleGeneratorTasksScheduling, 3);
        f("ICAPSCannerStartOptions", r.ICAPSCannerStartOptions, 3);
    };
};

template <>
struct Fields<Version6::PredefinedTasksSettings> {
    static constexpr auto kEach = [](auto& r, auto&& f) {
        f("EnableFileMonitorTaskScheduling", r.EnableFileMonitorTaskScheduling, 0);
        f("EnableSCTaskScheduling", r.EnableSCTaskScheduling, 0);
        f("EnableSystemOdsTasksScheduling", r.EnableSystemOdsTasksScheduling, 0);
        f("EnableUpdateTasksScheduling", r.EnableUpdateTasksScheduling, 0);
    };
};

template <>
struct Fields<HSMSettings> {
    static constexpr auto kEach = [](auto& r, auto&& f) { f("ActionType", r.ActionType, 0); };
};

template <>
struct Fields<NotificationSettings> {
    static constexpr auto kEach = [](auto& r, auto&& f) {
        f("EventsAlertOptions", r.EventsAlertOptions, 0);
        f("TerminalUsersNotificationTimeout", r.TerminalUsersNotificationTimeout, 0);
    };
};
// Deriving reuses the list although the record type differs: kEach is a generic lambda and needs
// only members of the same names. A field added to one version alone would call for a separate
// list.
template <>
struct Fields<Version6::NotificationSettings> : Fields<NotificationSettings> {};

template <>
struct Fields<TrustedZoneSettings> {
    static constexpr auto kEach = [](auto& r, auto&& f) {
        f("TrustedProcessesEnabled", r.TrustedProcessesEnabled, 0);
        f("TrustedProcesses", r.TrustedProcesses, 0);
        f("TrustAllBackupReadOperations", r.TrustAllBackupReadOperations, 0);
        // The rules came with minor 1, so a section stored as 1.0 leaves the list at its default.
        // Each rule also has a version of its own, which ExpectRuleGate tests separately.
        f("ExclutionRules", r.ExclutionRules, 1);
    };
};
template <>
struct Fields<Version6::TrustedZoneSettings> : Fields<TrustedZoneSettings> {};

// The Entry overloads have the same parameters and are told apart by a member that the requested
// type must have. The module name here is partly non-Latin, and the hash contains the bytes 0 and
// 0xFF, so text conversion or bytes cut off at a zero would show.
template <class Process>
requires requires(Process p) { p.ExecuteModuleHash; }
boost::shared_ptr<Process> Entry(int n) {
    return boost::make_shared<Process>(L"\u043c\u043e\u0434" + std::to_wstring(n) + L".exe",
                                       L"%ProgramFiles%\\x", std::vector<unsigned char>{0, 0xFF, 7},
                                       n, false);
}

// A rule with every field away from the defaults; the fields of one version only where it has
// them.
template <class Rule>
requires requires(Rule r) { r.ThreatNameMasks; }
boost::shared_ptr<Rule> Entry(int n) {
    using Object = typename Rule::Object;
    auto r = boost::make_shared<Rule>();
    r->Enabled = false;
    r->UseObjects = false;
    // Two objects with different contents make a lost or swapped entry visible. The first takes
    // its number from n, so rules built with different n also differ in their objects.
    r->Objects = {boost::make_shared<Object>(n, L"%TEMP%\\\u0444\u0430\u0439\u043b"),
                  boost::make_shared<Object>(2, L"D:\\")};
    r->UseThreatNameMasks = true;
    r->ThreatNameMasks = {L"EICAR*", L"\u0432\u0438\u0440\u0443\u0441*"};
    r->ApplyForFileMonitor = false;
    r->ApplyForOnDemandScan = false;
    r->ApplyForScriptChecker = false;
    // Only the current rule has Description and the two later switches; the previous one names its
    // text RuleDescription. The test must stay an if constexpr in a template, since the branch not
    // taken names members the type does not have.
    if constexpr (requires { r->Description; }) {
        r->Description = L"rule " + std::to_wstring(n);
        r->ApplyForNetAppMonitor = true;
        r->ApplyForICAPScanner = true;
    } else {
        r->RuleDescription = L"rule " + std::to_wstring(n);
    }
    return r;
}

template <>
struct Fields<Version6::ReportingSettings> {
    static constexpr auto kEach = [](auto& r, auto&& f) {
        f("BLEventsStoreSettings", r.BLEventsStoreSettings, 0);
        f("QuarantineEventsStoreSettings", r.QuarantineEventsStoreSettings, 0);
        f("HBEventsStoreSettings", r.HBEventsStoreSettings, 0);
        f("BackupEventsStoreSettings", r.BackupEventsStoreSettings, 0);
        f("FileMonitorEventsStoreSettings", r.FileMonitorEventsStoreSettings, 0);
        f("OdsEventsStoreSettings", r.OdsEventsStoreSettings, 0);
        f("SCEventsStoreSettings", r.SCEventsStoreSettings, 0);
        f("UpdateEventsStoreSettings", r.UpdateEventsStoreSettings, 0);
    };
};

template <>
struct Fields<ReportingSettings> {
    static constexpr auto kEach = [](auto& r, auto&& f) {
        // The eight stores shared with the previous version come first and in the same order, all
        // from minor 0. With the gates below, minor 0 supplies 8 fields, minor 1 supplies 15,
        // minor 2 supplies 16, minor 3 supplies 17 and minor 4 all 20.
        Fields<Version6::ReportingSettings>::kEach(r, f);
        f("WebTMEventsStoreSettings", r.WebTMEventsStoreSettings, 1);
        f("MailTMEventsStoreSettings", r.MailTMEventsStoreSettings, 1);
        f("UseTaskJournalsStorePeriod", r.UseTaskJournalsStorePeriod, 1);
        f("TaskJournalsStorePeriod", r.TaskJournalsStorePeriod, 1);
        f("UseAuditStorePeriod", r.UseAuditStorePeriod, 1);
        f("AuditStorePeriod", r.AuditStorePeriod, 1);
        f("JournalsStoreFolder", r.JournalsStoreFolder, 1);
        f("NetAppMonitorEventsStoreSettings", r.NetAppMonitorEventsStoreSettings, 2);
        f("NubisServiceEventsStoreSettings", r.NubisServiceEventsStoreSettings, 3);
        f("ICAPScannerEventsStoreSettings", r.ICAPScannerEventsStoreSettings, 4);
        f("ApplicationControlEventsStoreSettings", r.ApplicationControlEventsStoreSettings, 4);
        f("RuleGeneratorEventsStoreSettings", r.RuleGeneratorEventsStoreSettings, 4);
    };
};

// An alert with every field and nested record away from the defaults.
template <class Alert>
requires requires(Alert a) { a.AdminNetsendSettings; }
boost::shared_ptr<Alert> Entry(int n) {
    auto a = boost::make_shared<Alert>();
    a->EventType = n;
    a->EventSeverity = 1;
    a->NotifyTerminalUsers = true;
    a->NotifyNetworkUsersUsingNetsend = true;
    a->UserMessage = L"\u0412\u0438\u0440\u0443\u0441 %VIRUS_NAME%";
    a->NotifyAdminUsingNetsend = true;
    a->NotifyAdminUsingEmail = true;
    a->NotifyAdminUsingCmdExec = true;
    a->AdminMessage = L"admin";
    a->AdminNetsendSettings.Recipients = {L"HOST1", L"\u0445\u043e\u0441\u0442"};
    a->EmailSettings.Recipients = {L"a@example.org"};
    a->EmailSettings.EmailFrom = L"av@example.org";
    a->EmailSettings.EmailSubject = L"subject";
    a->EmailSettings.SmtpServer = L"smtp.example.org";
    a->EmailSettings.SmtpPort = 587;
    a->EmailSettings.SmtpServerAuthRequired = true;
    a->EmailSettings.SmtpServerAuthUser = L"user";
    // The value starts and ends with a zero byte and has bytes above 0x7F, so a codec that treats
    // it as text or stops at a zero would not return it whole.
    a->EmailSettings.SmtpServerAuthPassword = {0, 0x80, 0xFF, 0};
    a->CmdExecSettings.CommandLine = L"%SystemRoot%\\notify.cmd";
    a->CmdExecSettings.ImpersonationLogin = L"DOMAIN\\svc";
    a->CmdExecSettings.ImpersonationPassword = {1, 0, 2};
    a->EnableThroughput = true;
    // This is above 2147483647, the largest signed 32-bit value, so a container that passes the
    // number through a signed type of that size would be caught.
    a->ThroughputLimit = 4000000000u;
    a->ThroughputPeriod = 7;
    return a;
}

// A value away from the given one, of the same type.
template <class T>
T Bumped(const T& v) {
    // bool has to be tested before the integral branch because it is an integral type itself.
    // Adding 3 to true and casting back gives true again, so the value would not change.
    if constexpr (std::is_same_v<T, bool>) {
        return !v;
    } else if constexpr (std::is_integral_v<T>) {
        // Narrow types are widened to int by the addition, so the cast brings the result back to
        // T. An unsigned 16-bit 65535 wraps to 2, which is still different from the input.
        return static_cast<T>(v + 3);
    } else if constexpr (std::is_same_v<T, std::wstring>) {
        return v + L"%TEMP%\\\u0436";
    } else if constexpr (requires { v.CustomEvents; }) {
        using Params = typename decltype(v.CustomEvents)::value_type::element_type;
        T store = v;
        store.EventSeverity = Bumped(store.EventSeverity);
        store.UseCustomEvents = !store.UseCustomEvents;
        // Two events with different flags are added so that the list is not empty and its order
        // can be checked. SetEventStoreMajor also depends on the first of them being there to
        // patch.
        store.CustomEvents.push_back(boost::make_shared<Params>(store.EventSeverity, false, true));
        store.CustomEvents.push_back(boost::make_shared<Params>(7, true, false));
        return store;
    } else if constexpr (std::is_same_v<T, TaskStartOptions>) {
        TaskStartOptions o = v;
        o.Mode = Bumped(o.Mode);
        o.Schedule.Frequency = TaskSchedule::kWeekly;
        o.Schedule.DaysOfWeek = Bumped(o.Schedule.DaysOfWeek);
        o.Schedule.StartTime = Bumped(o.Schedule.StartTime);
        return o;
    } else {
        // A list of records: one more entry, and one before the old ones.
        T list = v;
        using Entries = typename T::value_type::element_type;
        // An empty list gets Entry(1) at the end and then, at size 1, Entry(8) at the front. A
        // second bump adds Entry(3) at the end and Entry(10) at the front, so the entries differ
        // and their order matters. An overload of Entry for another list type has to be declared
        // above this function, since a call with an int argument finds only what is visible here.
        list.push_back(Entry<Entries>(static_cast<int>(list.size()) + 1));
        list.insert(list.begin(), Entry<Entries>(static_cast<int>(list.size()) + 7));
        return list;
    }
}

// Every field with own value, policy value and flag away from the defaults.
template <class Record>
Record Sample() {
    Record r;
    Fields<Record>::kEach(r, [](const char*, auto& field, int) {
        field.value = Bumped(field.value);
        // The policy value is derived from the own value that was just changed and not from the
        // default. A number that starts at 0 ends with own value 3 and policy value 6, so a reader
        // that mixes up the two is noticed.
        field.policyValue = Bumped(field.value);
        field.locked = true;
    });
    return r;
}

// Calls check(name, field of a, field of b, minor from which it is read) for every field.
template <class Record, class Check>
void EachField(const Record& a, const Record& b, Check check) {
    // Fields have different types, so two records cannot be walked side by side in one loop. The
    // list of b is run again for each field of a, and the field at the same position is picked.
    // For the 28 fields of BLSettings that makes 784 inner calls, of which 28 reach the check.
    int at = 0;
    int checked = 0;
    Fields<Record>::kEach(a, [&](const char* name, const auto& x, int since) {
        int seen = 0;
        Fields<Record>::kEach(b, [&](const char*, const auto& y, int) {
            // The inner lambda is compiled for each pair of field types, and the check may not
            // compile for two different ones. The constexpr test removes those pairs, while the
            // count below still goes on so that positions stay right.
            if constexpr (std::is_same_v<decltype(x), decltype(y)>) {
                if (seen == at) {
                    check(name, x, y, since);
                    ++checked;
                }
            }
            ++seen;
        });
        ++at;
    });
    // A field whose counterpart was not found would otherwise go unchecked without a sign. Equal
    // counts show that each listed field reached the check once.
    EXPECT_EQ(at, checked);
}

template <class T>
bool Same(const Lockable<T>& a, const Lockable<T>& b) {
    // All three parts must agree. This is stricter than comparing effective values, under which a
    // changed policy value could go unnoticed while the field is not locked.
    return a.value == b.value && a.policyValue == b.policyValue && a.locked == b.locked;
}

// The plain form keeps the own values and clears policy values and flags; the service form keeps
// all three. Catches a field left out or under another key and a policy value kept by the plain
// reader.
template <class Holder>
void ExpectRoundTrip(const char* label) {
    using Record = typename Holder::RecordType;
    SCOPED_TRACE(label);
    const Holder source(Sample<Record>());
    // Each container kind is combined with each form, and carry hands back what was written as a
    // container to read from. The holder being read starts from defaults, so a field that the
    // codec leaves out stays different from the sample.
    for (const auto& kind : kContainerKinds) {
        for (const SettingsForm form : kForms) {
            SCOPED_TRACE(std::string(kind.label) + ", " + settings_testing::FormLabel(form));
            const auto c = kind.carry([&](IContainer& w) { Write(source, w, form); });
            Holder read;
            Read(read, *c, form);
            EachField(read.record(), source.record(),
                      [&](const char* name, const auto& got, const auto& put, int) {
                          EXPECT_TRUE(got.value == put.value) << name;
                          if (form == SettingsForm::kService) {
                              EXPECT_TRUE(got.policyValue == put.policyValue) << name;
                              EXPECT_EQ(put.locked, got.locked) << name;
                          } else {
                              // The plain form is expected to give a value-initialised policy
                              // value, such as 0 or an empty list. This is a fixed expectation
                              // taken from the type and not from the defaults of the record.
                              EXPECT_TRUE(got.policyValue == decltype(got.policyValue){}) << name;
                              EXPECT_FALSE(got.locked) << name;
                          }
                      });
        }
    }
}

// Current and previous versions go through the same check, since only the holder type differs. A
// new section needs a Fields specialization before it can be added here.
TEST(AppSectionHolders, BothFormsRoundTripThroughEveryContainer) {
    ExpectRoundTrip<AppSettingsHolder<BLSettings>>("common");
    ExpectRoundTrip<Version6::AppSettingsHolder<Version6::BLSettings>>("version-6 common");
    ExpectRoundTrip<AppSettingsHolder<PredefinedTasksSettings>>("predefined tasks");
    ExpectRoundTrip<Version6::AppSettingsHolder<Version6::PredefinedTasksSettings>>(
        "version-6 predefined tasks");
    ExpectRoundTrip<AppSettingsHolder<HSMSettings>>("HSM");
    ExpectRoundTrip<AppSettingsHolder<NotificationSettings>>("notifications");
    ExpectRoundTrip<Version6::AppSettingsHolder<Version6::NotificationSettings>>(
        "version-6 notifications");
    ExpectRoundTrip<AppSettingsHolder<TrustedZoneSettings>>("trusted zone");
    ExpectRoundTrip<Version6::AppSettingsHolder<Version6::TrustedZoneSettings>>(
        "version-6 trusted zone");
    ExpectRoundTrip<AppSettingsHolder<ReportingSettings>>("reporting");
    ExpectRoundTrip<Version6::AppSettingsHolder<Version6::ReportingSettings>>(
        "version-6 reporting");
}

// Writes the sample in the form with the stored minor replaced and reads it into a holder of
// defaults: the fields of a later minor keep their defaults (value, policy value and flag).
template <class Holder>
void ExpectMinorGate(SettingsForm form, std::uint16_t major, std::uint16_t minor) {
    using Record = typename Holder::RecordType;
    SCOPED_TRACE(testing::Message()
                 << settings_testing::FormLabel(form) << ", " << major << "." << minor);
    const Holder source(Sample<Record>());
    const auto c = settings_testing::ThroughTree([&](IContainer& w) {
        Write(source, w, form);
        // The version is overwritten after the full record has been written, because Write stamps
        // its own. The later fields are thus still in the container, and a reader that ignores the
        // minor would pick them up and fail the second pass below.
        WriteVersion(w, kVersionInfoTag, major, minor);
    });
    Holder read;
    Read(read, *c, form);
    // Only own values are compared here, since the plain form does not keep the policy values and
    // flags. For common settings stored as 2.0, this covers 26 fields, and the second pass expects
    // the other two to equal a new record.
    EachField(read.record(), source.record(),
              [&](const char* name, const auto& got, const auto& put, int since) {
                  if (since <= minor) {
                      EXPECT_TRUE(got.value == put.value) << name;
                  }
              });
    EachField(read.record(), Record(),
              [&](const char* name, const auto& got, const auto& fresh, int since) {
                  if (since > minor) {
                      EXPECT_TRUE(Same(got, fresh)) << name;
                  }
              });
}

// Catches a gated field read from an older file (or an ungated one skipped) and a gate on the
// wrong minor.
TEST(AppSectionHolders, FieldsOfALaterMinorKeepTheirValues) {
    for (const SettingsForm form : kForms) {
        ExpectMinorGate<AppSettingsHolder<BLSettings>>(form, 2, 0);
        ExpectMinorGate<Version6::AppSettingsHolder<Version6::BLSettings>>(form, 1, 0);
    }
    ExpectMinorGate<AppSettingsHolder<BLSettings>>(SettingsForm::kPlain, 2, 1);
    for (const SettingsForm form : kForms) {
        for (const std::uint16_t minor : {0, 1, 2, 3}) {
            ExpectMinorGate<AppSettingsHolder<PredefinedTasksSettings>>(form, 2, minor);
        }
        ExpectMinorGate<AppSettingsHolder<TrustedZoneSettings>>(form, 1, 0);
        ExpectMinorGate<Version6::AppSettingsHolder<Version6::TrustedZoneSettings>>(form, 1, 0);
        // Minor 4 is left out because it is the one the writer stamps, so the round trip already
        // covers it. The four older minors cover each step of the gates in the reporting list.
        for (const std::uint16_t minor : {0, 1, 2, 3}) {
            ExpectMinorGate<AppSettingsHolder<ReportingSettings>>(form, 1, minor);
        }
    }
}

// One row of the table of refused versions. The function behind run writes, patches and reads one
// record, and reports through its reference parameters, so that rows for different holder types
// can share one loop.
struct VersionCase {
    const char* label;
    void (*run)(SettingsForm, std::uint16_t major, std::string& file, std::int32_t& line,
                bool& unchanged);
    SettingsForm form;
    const char* file;
    // The line expected when the stored major is above the accepted one; older_line is for a major
    // below it. Two separate values show that the reader tells the two cases apart.
    std::int32_t newer_line;
    std::int32_t older_line;
    std::uint16_t accepted;
};

// Replaces the major of the section itself.
void SetSectionMajor(IContainer& section, SettingsForm, std::uint16_t major) {
    WriteVersion(section, kVersionInfoTag, major, 0);
}

// Replaces the major of the first start options: the own value's container in either form.
void SetStartOptionsMajor(IContainer& section, SettingsForm form, std::uint16_t major) {
    const Tag tag{1, L"OasTaskStartOptions"};
    // The plain form stores the field's container directly under its key. The service form stores
    // an array there, with the own value as item 0, so reaching the same record takes one step
    // more.
    WriteVersion(form == SettingsForm::kPlain ? *section.GetContainer(tag)
                                              : *section.GetArray(tag)->GetContainer(0),
                 kVersionInfoTag, major, 0);
}

// Writes the sample's form with the major replaced, reads it into a holder of defaults, and
// reports the error's source and line and whether the record stayed.
template <class Holder,
          void (*SetMajor)(IContainer&, SettingsForm, std::uint16_t) = SetSectionMajor>
void ReadWithMajor(SettingsForm form, std::uint16_t major, std::string& file, std::int32_t& line,
                   bool& unchanged);

// Fixes the patch function as a template argument, which leaves an ordinary function with the
// signature that VersionCase::run can point to. The wrappers for alerts, zone entries and event
// stores do the same.
template <class Holder>
void ReadStartOptionsWithMajor(SettingsForm form, std::uint16_t major, std::string& file,
                               std::int32_t& line, bool& unchanged) {
    ReadWithMajor<Holder, SetStartOptionsMajor>(form, major, file, line, unchanged);
}

// Replaces the major of the first alert (Child 0) or of one of its nested records.
template <int Child>
void SetAlertMajor(IContainer& section, SettingsForm form, std::uint16_t major) {
    const auto list = section.GetArray(Tag{1, L"EventsAlertOptions"});
    // A list in the plain form is the array of entries itself. In the service form the outer array
    // holds the parts of the lockable field, and item 0 is the array of the own entries. Both ways
    // end at the first alert, which exists because the sample fills the list.
    const auto alert = (form == SettingsForm::kPlain ? list : list->GetArray(0))->GetContainer(0);
    // Child doubles as the ordinal of the nested record, so 10 and 11 choose their names here and
    // 12 takes the last one. For 0 the name is not used, because the alert itself is patched.
    const wchar_t* name = Child == 10   ? L"AdminNetsendSettings"
                          : Child == 11 ? L"EmailSettings"
                                        : L"CmdExecSettings";
    WriteVersion(Child == 0 ? *alert : *alert->GetContainer(Tag{Child, name}), kVersionInfoTag,
                 major, 0);
}

template <class Holder, int Child>
void ReadAlertWithMajor(SettingsForm form, std::uint16_t major, std::string& file,
                        std::int32_t& line, bool& unchanged) {
    ReadWithMajor<Holder, SetAlertMajor<Child>>(form, major, file, line, unchanged);
}

// The first entry of a list field of the section, in either form.
template <class Container>
auto FirstEntry(Container& section, const Tag& tag, SettingsForm form) {
    const auto list = section.GetArray(tag);
    return (form == SettingsForm::kPlain ? list : list->GetArray(0))->GetContainer(0);
}

// Replaces the major of the first trusted process (Entry 0), the first rule (1) or its first
// object (2).
template <int Entry>
void SetTrustedZoneMajor(IContainer& section, SettingsForm form, std::uint16_t major) {
    const auto entry = Entry == 0 ? FirstEntry(section, Tag{2, L"TrustedProcesses"}, form)
                                  : FirstEntry(section, Tag{4, L"ExclutionRules"}, form);
    // Entry 2 goes one level deeper, from the first rule to the first of its objects. Nested
    // records carry their own versions, so the rule and the section around the object keep the
    // accepted major and only the object can cause the refusal.
    WriteVersion(Entry == 2 ? *entry->GetArray(Tag{3, L"Objects"})->GetContainer(0) : *entry,
                 kVersionInfoTag, major, 0);
}

template <class Holder, int Entry>
void ReadZoneEntryWithMajor(SettingsForm form, std::uint16_t major, std::string& file,
                            std::int32_t& line, bool& unchanged) {
    ReadWithMajor<Holder, SetTrustedZoneMajor<Entry>>(form, major, file, line, unchanged);
}

// Replaces the major of the first component's events (Params false) or of its first event.
template <bool Params>
void SetEventStoreMajor(IContainer& section, SettingsForm form, std::uint16_t major) {
    const Tag tag{1, L"BLEventsStoreSettings"};
    // A store is a single record and not a list, so the plain form has its container directly
    // under the key, and the service form has it as item 0 of the field's array.
    const auto store = form == SettingsForm::kPlain ? section.GetContainer(tag)
                                                    : section.GetArray(tag)->GetContainer(0);
    WriteVersion(Params ? *store->GetArray(Tag{3, L"CustomEvents"})->GetContainer(0) : *store,
                 kVersionInfoTag, major, 0);
}

template <class Holder, bool Params>
void ReadEventStoreWithMajor(SettingsForm form, std::uint16_t major, std::string& file,
                             std::int32_t& line, bool& unchanged) {
    ReadWithMajor<Holder, SetEventStoreMajor<Params>>(form, major, file, line, unchanged);
}

template <class Holder, void (*SetMajor)(IContainer&, SettingsForm, std::uint16_t)>
void ReadWithMajor(SettingsForm form, std::uint16_t major, std::string& file, std::int32_t& line,
                   bool& unchanged) {
    using Record = typename Holder::RecordType;
    const auto c = settings_testing::ThroughTree([&](IContainer& w) {
        Write(Holder(Sample<Record>()), w, form);
        // The patch comes after Write for the same reason as in the gate test: writing stamps the
        // accepted version and would undo an earlier change.
        SetMajor(w, form, major);
    });
    Holder holder;
    try {
        Read(holder, *c, form);
        // Reached only when the read did not throw. The file and line then keep what the caller
        // passed in, so its comparisons fail as well. An exception of another type is not caught
        // here and fails the test by itself.
        ADD_FAILURE() << "read major " << major;
    } catch (const IncompatibleVersionError& e) {
        file = e.context()->file();
        line = e.context()->line();
    }
    unchanged = true;
    // The holder was created with defaults, so it must still equal a new record after the refusal.
    // This also covers errors raised deep inside a nested entry, after other fields had already
    // been read.
    EachField(holder.record(), Record(), [&](const char*, const auto& got, const auto& fresh, int) {
        unchanged = unchanged && Same(got, fresh);
    });
}

// These are the source names expected in the error, compared by content with the string taken from
// its context. Line numbers alone would not do: 986 is the too-new line of the current alert mail
// settings and the too-old line of the previous version's alert command.
constexpr const char* kCurrent = "settings\\app_settings_ser";
constexpr const char* kPrevious = "settings\\app_settings_v6_ser";

// Every major but the accepted one is refused: one above, 0, and one below where there is one.
// Catches a reader that accepts another major, names another source, or gives the cases one
// line; and a failed read that changes the record.
TEST(AppSectionHolders, ReadersRejectOtherMajorsWithTheirLines) {
    // In each row the line for a major that is too new comes first, followed by the one for too
    // old, six higher. Rows for nested records name the lines of that record and not of the
    // section around it, which shows that the refusal came from the patched level.
    const VersionCase cases[] = {
        {"common, plain", ReadWithMajor<AppSettingsHolder<BLSettings>>, SettingsForm::kPlain,
         kCurrent, 164, 170, 2},
        {"version-6 common, plain",
         ReadWithMajor<Version6::AppSettingsHolder<Version6::BLSettings>>, SettingsForm::kPlain,
         kPrevious, 169, 175, 1},
        {"version-6 common, service",
         ReadWithMajor<Version6::AppSettingsHolder<Version6::BLSettings>>, SettingsForm::kService,
         kPrevious, 169, 175, 1},
        {"predefined tasks, plain", ReadWithMajor<AppSettingsHolder<PredefinedTasksSettings>>,
         SettingsForm::kPlain, kCurrent, 2158, 2164, 2},
        {"start options, plain",
         ReadStartOptionsWithMajor<AppSettingsHolder<PredefinedTasksSettings>>,
         SettingsForm::kPlain, kCurrent, 2057, 2063, 1},
        {"start options, service",
         ReadStartOptionsWithMajor<AppSettingsHolder<PredefinedTasksSettings>>,
         SettingsForm::kService, kCurrent, 2057, 2063, 1},
        {"version-6 predefined tasks, plain",
         ReadWithMajor<Version6::AppSettingsHolder<Version6::PredefinedTasksSettings>>,
         SettingsForm::kPlain, kPrevious, 1887, 1893, 1},
        {"version-6 predefined tasks, service",
         ReadWithMajor<Version6::AppSettingsHolder<Version6::PredefinedTasksSettings>>,
         SettingsForm::kService, kPrevious, 1887, 1893, 1},
        {"HSM, plain", ReadWithMajor<AppSettingsHolder<HSMSettings>>, SettingsForm::kPlain,
         kCurrent, 1996, 2002, 1},
        {"notifications, plain", ReadWithMajor<AppSettingsHolder<NotificationSettings>>,
         SettingsForm::kPlain, kCurrent, 1317, 1323, 1},
        {"alert, plain", ReadAlertWithMajor<AppSettingsHolder<NotificationSettings>, 0>,
         SettingsForm::kPlain, kCurrent, 1200, 1206, 1},
        {"alert, service", ReadAlertWithMajor<AppSettingsHolder<NotificationSettings>, 0>,
         SettingsForm::kService, kCurrent, 1200, 1206, 1},
        {"alert recipients, plain", ReadAlertWithMajor<AppSettingsHolder<NotificationSettings>, 10>,
         SettingsForm::kPlain, kCurrent, 901, 907, 1},
        {"alert mail, plain", ReadAlertWithMajor<AppSettingsHolder<NotificationSettings>, 11>,
         SettingsForm::kPlain, kCurrent, 986, 992, 1},
        {"alert mail, service", ReadAlertWithMajor<AppSettingsHolder<NotificationSettings>, 11>,
         SettingsForm::kService, kCurrent, 986, 992, 1},
        {"alert command, plain", ReadAlertWithMajor<AppSettingsHolder<NotificationSettings>, 12>,
         SettingsForm::kPlain, kCurrent, 1079, 1085, 1},
        {"version-6 notifications, plain",
         ReadWithMajor<Version6::AppSettingsHolder<Version6::NotificationSettings>>,
         SettingsForm::kPlain, kPrevious, 1218, 1224, 1},
        {"version-6 notifications, service",
         ReadWithMajor<Version6::AppSettingsHolder<Version6::NotificationSettings>>,
         SettingsForm::kService, kPrevious, 1218, 1224, 1},
        {"version-6 alert, service",
         ReadAlertWithMajor<Version6::AppSettingsHolder<Version6::NotificationSettings>, 0>,
         SettingsForm::kService, kPrevious, 1101, 1107, 1},
        {"version-6 alert recipients, plain",
         ReadAlertWithMajor<Version6::AppSettingsHolder<Version6::NotificationSettings>, 10>,
         SettingsForm::kPlain, kPrevious, 802, 808, 1},
        {"version-6 alert mail, plain",
         ReadAlertWithMajor<Version6::AppSettingsHolder<Version6::NotificationSettings>, 11>,
         SettingsForm::kPlain, kPrevious, 887, 893, 1},
        {"version-6 alert command, service",
         ReadAlertWithMajor<Version6::AppSettingsHolder<Version6::NotificationSettings>, 12>,
         SettingsForm::kService, kPrevious, 980, 986, 1},
        {"trusted zone, plain", ReadWithMajor<AppSettingsHolder<TrustedZoneSettings>>,
         SettingsForm::kPlain, kCurrent, 1924, 1930, 1},
        {"trusted process, plain",
         ReadZoneEntryWithMajor<AppSettingsHolder<TrustedZoneSettings>, 0>, SettingsForm::kPlain,
         kCurrent, 1628, 1634, 1},
        {"rule, plain", ReadZoneEntryWithMajor<AppSettingsHolder<TrustedZoneSettings>, 1>,
         SettingsForm::kPlain, kCurrent, 1806, 1812, 1},
        {"rule, service", ReadZoneEntryWithMajor<AppSettingsHolder<TrustedZoneSettings>, 1>,
         SettingsForm::kService, kCurrent, 1806, 1812, 1},
        {"rule object, service", ReadZoneEntryWithMajor<AppSettingsHolder<TrustedZoneSettings>, 2>,
         SettingsForm::kService, kCurrent, 1705, 1711, 1},
        {"version-6 trusted zone, plain",
         ReadWithMajor<Version6::AppSettingsHolder<Version6::TrustedZoneSettings>>,
         SettingsForm::kPlain, kPrevious, 1803, 1809, 1},
        {"version-6 trusted zone, service",
         ReadWithMajor<Version6::AppSettingsHolder<Version6::TrustedZoneSettings>>,
         SettingsForm::kService, kPrevious, 1803, 1809, 1},
        {"version-6 trusted process, service",
         ReadZoneEntryWithMajor<Version6::AppSettingsHolder<Version6::TrustedZoneSettings>, 0>,
         SettingsForm::kService, kPrevious, 1529, 1535, 1},
        {"version-6 rule, plain",
         ReadZoneEntryWithMajor<Version6::AppSettingsHolder<Version6::TrustedZoneSettings>, 1>,
         SettingsForm::kPlain, kPrevious, 1699, 1705, 1},
        {"version-6 rule object, plain",
         ReadZoneEntryWithMajor<Version6::AppSettingsHolder<Version6::TrustedZoneSettings>, 2>,
         SettingsForm::kPlain, kPrevious, 1606, 1612, 1},
        {"reporting, plain", ReadWithMajor<AppSettingsHolder<ReportingSettings>>,
         SettingsForm::kPlain, kCurrent, 756, 762, 1},
        {"component events, plain",
         ReadEventStoreWithMajor<AppSettingsHolder<ReportingSettings>, false>, SettingsForm::kPlain,
         kCurrent, 615, 621, 1},
        {"component events, service",
         ReadEventStoreWithMajor<AppSettingsHolder<ReportingSettings>, false>,
         SettingsForm::kService, kCurrent, 615, 621, 1},
        {"event params, plain", ReadEventStoreWithMajor<AppSettingsHolder<ReportingSettings>, true>,
         SettingsForm::kPlain, kCurrent, 542, 548, 1},
        {"version-6 reporting, plain",
         ReadWithMajor<Version6::AppSettingsHolder<Version6::ReportingSettings>>,
         SettingsForm::kPlain, kPrevious, 717, 723, 1},
        {"version-6 reporting, service",
         ReadWithMajor<Version6::AppSettingsHolder<Version6::ReportingSettings>>,
         SettingsForm::kService, kPrevious, 717, 723, 1},
        {"version-6 component events, service",
         ReadEventStoreWithMajor<Version6::AppSettingsHolder<Version6::ReportingSettings>, false>,
         SettingsForm::kService, kPrevious, 624, 630, 1},
        {"version-6 event params, plain",
         ReadEventStoreWithMajor<Version6::AppSettingsHolder<Version6::ReportingSettings>, true>,
         SettingsForm::kPlain, kPrevious, 551, 557, 1},
    };
    for (const VersionCase& c : cases) {
        // The loop goes one past the accepted major and skips the major itself. For accepted 2 it
        // tries 0, 1 and 3; for accepted 1 it tries 0 and 2.
        for (std::uint16_t major = 0; major <= c.accepted + 1; ++major) {
            if (major == c.accepted) continue;
            SCOPED_TRACE(testing::Message() << c.label << ", major " << major);
            std::string file;
            std::int32_t line = 0;
            bool unchanged = false;
            c.run(c.form, major, file, line, unchanged);
            EXPECT_EQ(c.file, file);
            EXPECT_EQ(major > c.accepted ? c.newer_line : c.older_line, line);
            EXPECT_TRUE(unchanged);
        }
    }
}

// An alert without its mail settings: the read fails with the element access error and the
// holder keeps its record. Empty recipient lists go as zero-item arrays and read back empty.
// Catches a nested record read as defaults when missing.
TEST(NotificationHolders, MissingMailSettingsAndEmptyRecipients) {
    using Alert = NotificationSettings::EventAlertOptions;
    const auto alert = Entry<Alert>(3);
    const auto c = settings_testing::ThroughTree([&](IContainer& w) {
        // The section is put together by hand because the regular writer would include the mail
        // settings. Everything else follows the plain form with matching keys and versions, so the
        // absence of field 11 is the one thing that can make the read fail.
        WriteVersion(w, kVersionInfoTag, 1, 0);
        const auto list = w.CreateArray(Tag{1, L"EventsAlertOptions"}, 1);
        // The handle is kept in a variable so that the container behind the reference lives until
        // the last field has been put.
        const auto kept = list->CreateContainer(0);
        IContainer& a = *kept;
        WriteVersion(a, kVersionInfoTag, 1, 0);
        a.Put(Tag{1, L"EventType"}, alert->EventType);
        a.Put(Tag{2, L"EventSeverity"}, alert->EventSeverity);
        a.Put(Tag{3, L"NotifyTerminalUsers"}, alert->NotifyTerminalUsers);
        a.Put(Tag{4, L"NotifyNetworkUsersUsingNetsend"}, alert->NotifyNetworkUsersUsingNetsend);
        a.Put(Tag{5, L"UserMessage"}, alert->UserMessage);
        a.Put(Tag{6, L"NotifyAdminUsingNetsend"}, alert->NotifyAdminUsingNetsend);
        a.Put(Tag{7, L"NotifyAdminUsingEmail"}, alert->NotifyAdminUsingEmail);
        a.Put(Tag{8, L"NotifyAdminUsingCmdExec"}, alert->NotifyAdminUsingCmdExec);
        a.Put(Tag{9, L"AdminMessage"}, alert->AdminMessage);
        WriteRecord(alert->AdminNetsendSettings,
                    *a.CreateContainer(Tag{10, L"AdminNetsendSettings"}), SettingsForm::kPlain);
        WriteRecord(alert->CmdExecSettings, *a.CreateContainer(Tag{12, L"CmdExecSettings"}),
                    SettingsForm::kPlain);
        a.Put(Tag{13, L"EnableThroughput"}, alert->EnableThroughput);
        a.Put(Tag{14, L"ThroughputLimit"}, alert->ThroughputLimit);
        a.Put(Tag{15, L"ThroughputPeriod"}, alert->ThroughputPeriod);
        // A bare 5 would be an int; the cast gives the element the 16-bit unsigned type.
        w.Put(Tag{2, L"TerminalUsersNotificationTimeout"}, static_cast<unsigned short>(5));
    });
    // The holder starts from the sample and not from defaults, so that a failed read which cleared
    // or partly replaced the record would show. Sample gives the same contents on each call, which
    // allows the comparison with a second one below.
    AppSettingsHolder<NotificationSettings> holder(Sample<NotificationSettings>());
    EXPECT_THROW(holder.ReadPlainSettings(*c), ContainerElementAccessError);
    EachField(holder.record(), Sample<NotificationSettings>(),
              [](const char* name, const auto& got, const auto& put, int) {
                  EXPECT_TRUE(Same(got, put)) << name;
              });

    NotificationSettings empty;
    // One alert with default contents gives an entry whose recipient lists are empty, while the
    // alert list itself is not.
    empty.EventsAlertOptions.value = {boost::make_shared<Alert>()};
    for (const SettingsForm form : kForms) {
        SCOPED_TRACE(settings_testing::FormLabel(form));
        const AppSettingsHolder<NotificationSettings> source(empty);
        const auto w =
            settings_testing::ThroughTree([&](IContainer& out) { Write(source, out, form); });
        const auto list = w->GetArray(Tag{1, L"EventsAlertOptions"});
        const auto entry =
            (form == SettingsForm::kPlain ? list : list->GetArray(0))->GetContainer(0);
        // The array has to be present with no items. Leaving it out would be a different stored
        // form, since a missing element is an error when it is read.
        EXPECT_EQ(0u, entry->GetContainer(Tag{11, L"EmailSettings"})
                          ->GetArray(Tag{1, L"Recipients"})
                          ->Size());
        // The target already holds two alerts with recipients. Exactly one alert with empty lists
        // after the read shows that the reader replaces lists and does not add to them.
        AppSettingsHolder<NotificationSettings> read(Sample<NotificationSettings>());
        Read(read, *w, form);
        ASSERT_EQ(1u, read.record().EventsAlertOptions.value.size());
        EXPECT_TRUE(read.record().EventsAlertOptions.value[0]->EmailSettings.Recipients.empty());
        EXPECT_TRUE(
            read.record().EventsAlertOptions.value[0]->AdminNetsendSettings.Recipients.empty());
    }
    // These numbers identify the section to code outside the record, so they are pinned as plain
    // values here. A change to either one should be deliberate.
    EXPECT_EQ(7, (AppSettingsHolder<NotificationSettings>().GetSection()));
    EXPECT_EQ(
        14, (Version6::AppSettingsHolder<Version6::NotificationSettings>().GetServiceSectionId()));
}

// A rule of an older minor is read with the fields that minor has; the others keep the defaults
// of a new entry. Catches a gate on the wrong minor and the current layout used for the previous
// version's rule.
template <class Holder>
void ExpectRuleGate(SettingsForm form, std::uint16_t minor) {
    using Record = typename Holder::RecordType;
    using Rule = typename decltype(Record().ExclutionRules.value)::value_type::element_type;
    SCOPED_TRACE(testing::Message() << settings_testing::FormLabel(form) << ", rule 1." << minor);
    Record sample;
    sample.ExclutionRules.value = {Entry<Rule>(5)};
    const auto c = settings_testing::ThroughTree([&](IContainer& w) {
        Write(Holder(sample), w, form);
        // Only the version of the rule is lowered; the section keeps the one it was written with.
        // The rule is therefore still found in the container, and its own gates alone decide what
        // is read.
        WriteVersion(*FirstEntry(w, Tag{4, L"ExclutionRules"}, form), kVersionInfoTag, 1, minor);
    });
    Holder read;
    Read(read, *c, form);
    ASSERT_EQ(1u, read.record().ExclutionRules.value.size());
    const Rule& got = *read.record().ExclutionRules.value[0];
    const Rule& put = *sample.ExclutionRules.value[0];
    // The expectation starts as the full written rule, and each field that the stored minor does
    // not have yet is then put back to its default. For minor 2 that resets the two later
    // switches, for minor 3 only ApplyForICAPScanner, and for minor 4 nothing.
    Rule expected = put;
    const Rule fresh;
    if (minor < 1) {
        expected.ApplyForScriptChecker = fresh.ApplyForScriptChecker;
        if constexpr (requires { expected.Description; }) {
            expected.Description = fresh.Description;
        } else {
            expected.RuleDescription = fresh.RuleDescription;
        }
    }
    // The previous version's rule has neither of these switches, so the block is compiled for the
    // current rule only.
    if constexpr (requires { expected.Description; }) {
        if (minor < 3) expected.ApplyForNetAppMonitor = fresh.ApplyForNetAppMonitor;
        if (minor < 4) expected.ApplyForICAPScanner = fresh.ApplyForICAPScanner;
    }
    EXPECT_TRUE(got == expected);
}

TEST(TrustedZoneHolders, RulesOfAnOlderMinorAndTheWrittenShape) {
    for (const SettingsForm form : kForms) {
        // There is no gate at minor 2, so it must read the same as minor 1; it is included to
        // catch a gate set one too low or too high. The previous version's rule is written as 1.1,
        // so for it 0 and 1 are enough.
        for (const std::uint16_t minor : {0, 1, 2, 3, 4}) {
            ExpectRuleGate<AppSettingsHolder<TrustedZoneSettings>>(form, minor);
        }
        ExpectRuleGate<Version6::AppSettingsHolder<Version6::TrustedZoneSettings>>(form, 0);
        ExpectRuleGate<Version6::AppSettingsHolder<Version6::TrustedZoneSettings>>(form, 1);
    }

    // The previous version's rule has its description at 9 and no keys 12 and 13 (the tree finds an
    // element by its ordinal).
    const Version6::AppSettingsHolder<Version6::TrustedZoneSettings> v6(
        Sample<Version6::TrustedZoneSettings>());
    const auto c = settings_testing::ThroughTree([&](IContainer& w) { v6.WritePlainSettings(w); });
    // The sample holds rules, so there is a first entry to look at. Its version is read back
    // further down because the rule is stamped separately from the section.
    const auto rule = FirstEntry(*c, Tag{4, L"ExclutionRules"}, SettingsForm::kPlain);
    EXPECT_TRUE(rule->HasElement(Tag{9, L"RuleDescription"}));
    EXPECT_FALSE(rule->HasElement(Tag{12, L"ApplyForNetAppMonitor"}));
    EXPECT_FALSE(rule->HasElement(Tag{13, L"ApplyForICAPScanner"}));
    VersionInfo version;
    ReadVersion(*rule, kVersionInfoTag, version.major, version.minor);
    EXPECT_EQ(1, version.major);
    EXPECT_EQ(1, version.minor);
}

// The current record always goes as 1.4 with twenty fields, never one at 19 (the tree finds an
// element by its ordinal); an empty custom list is a zero-item array.
TEST(ReportingHolders, WrittenShape) {
    const auto c = settings_testing::ThroughTree(
        [](IContainer& w) { AppSettingsHolder<ReportingSettings>().WritePlainSettings(w); });
    // The range runs one past the last used ordinal, 21, so that an extra field at 22 would be
    // noticed too. Leaving out 19 and 22 from these 22 ordinals gives the twenty expected fields.
    for (std::uint32_t ordinal = 1; ordinal <= 22; ++ordinal) {
        SCOPED_TRACE(ordinal);
        EXPECT_EQ(ordinal != 19 && ordinal != 22, c->HasElement(Tag{ordinal, L""}));
    }
    VersionInfo version;
    ReadVersion(*c, kVersionInfoTag, version.major, version.minor);
    EXPECT_EQ(1, version.major);
    EXPECT_EQ(4, version.minor);
    // A default record has no custom events, yet the array must still be there with no items, as a
    // reader asks for it in any case.
    EXPECT_EQ(0u, c->GetContainer(Tag{1, L"BLEventsStoreSettings"})
                      ->GetArray(Tag{3, L"CustomEvents"})
                      ->Size());
    const auto v6 = settings_testing::ThroughTree([](IContainer& w) {
        Version6::AppSettingsHolder<Version6::ReportingSettings>().WritePlainSettings(w);
    });
    // Ordinal 8 is the last field of the previous version and 9 is the first one that the current
    // version added, so these two checks mark where the older layout ends.
    EXPECT_TRUE(v6->HasElement(Tag{8, L"UpdateEventsStoreSettings"}));
    EXPECT_FALSE(v6->HasElement(Tag{9, L"WebTMEventsStoreSettings"}));
}

}  // namespace
