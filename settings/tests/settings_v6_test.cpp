// The previous version's settings records: their defaults, copies that share no list item with
// their source, and equality on the values in force with lists compared in order.
#include "settings/app_settings_v6.h"
#include "settings/task_settings_v6.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Orvex::Settings::Version6;
using Orvex::Settings::Lockable;

// The member test sits in a concept because a requires expression outside a template is an error,
// not false, when the member does not exist.
template <class T>
concept HasScanAfterUpdate = requires(T t) {
    t.ScanAfterUpdate;
};
// Asserted both ways below, true for the on-demand settings and false for the on-access ones, so a
// misspelt member name here could not pass unnoticed.
template <class T>
concept HasScanObjects = requires(T t) {
    t.ScanObjects;
};

// Callers name T themselves: it cannot be deduced from a literal such as L"*", and 1440 would be
// deduced as int against a ULONG field. For QBSizeCheckPeriod the three checks are value 1440,
// policy value 0 and not locked. The label matters, since a failure is reported at these lines
// whichever field was passed.
template <class T>
void ExpectDefault(const Lockable<T>& field, const T& value, const char* label) {
    EXPECT_TRUE(field.value == value) << label;
    EXPECT_TRUE(field.policyValue == T{}) << label << ": policy value";
    EXPECT_FALSE(field.locked) << label;
}

// Catches a default taken from the current version's records (which differ in places) and a
// policy value that starts at the field's default rather than empty.
TEST(Version6Records, ApplicationSectionDefaults) {
    const BLSettings bl;
    ExpectDefault<std::wstring>(bl.TraceSubsystems, L"*", "TraceSubsystems");
    ExpectDefault<ULONG>(bl.QBSizeCheckPeriod, 1440, "QBSizeCheckPeriod");
    ExpectDefault<unsigned char>(bl.FileSystemUsageThreshold, 35, "FileSystemUsageThreshold");
    ExpectDefault<bool>(bl.UseReportsStorePeriod, true, "UseReportsStorePeriod");
    ExpectDefault<unsigned short>(bl.ReportsStorePeriod, 30, "ReportsStorePeriod");
    ExpectDefault<unsigned short>(bl.AuditStorePeriod, 60, "AuditStorePeriod");

    const QuarantineSettings quarantine;
    const BackupSettings backup;
    static_assert(!HasScanAfterUpdate<BackupSettings>, "backup has no rescan after update");
    ExpectDefault<bool>(quarantine.ScanAfterUpdate, true, "ScanAfterUpdate");
    // The backup path is compared first with the quarantine's and then with the literal, which
    // pins both records to the same text. The variable between the percent signs must still be
    // there, as the default is stored unexpanded.
    ExpectDefault<std::wstring>(backup.RestorePath, quarantine.RestorePath.value, "RestorePath");
    ExpectDefault<std::wstring>(backup.RestorePath, L"%ZELKTarvoAPPDATA%\\Restored\\",
                                "RestorePath unexpanded");
    ExpectDefault<std::wstring>(backup.StorePath, L"%ZELKTarvoAPPDATA%\\Backup\\", "StorePath");

    const ReportingSettings reporting;
    EXPECT_EQ(4, reporting.UpdateEventsStoreSettings.value.EventSeverity);
    // For a record type, an empty policy value means a default-constructed one, so the severity is
    // 4 on this side too and not 0.
    EXPECT_EQ(4, reporting.UpdateEventsStoreSettings.policyValue.EventSeverity);

    const NotificationSettings::EventAlertOptions alert;
    EXPECT_EQ(3, alert.EventSeverity);
    EXPECT_EQ(25u, alert.EmailSettings.SmtpPort);
    EXPECT_EQ(100u, alert.ThroughputLimit);
    EXPECT_EQ(1, alert.ThroughputPeriod);
    // Checks a member of a temporary, which is fine because the temporary lives until the end of
    // the full expression, after the helper has returned.
    ExpectDefault<unsigned short>(NotificationSettings().TerminalUsersNotificationTimeout, 60,
                                  "TerminalUsersNotificationTimeout");

    const HostBlockingSettings hosts;
    ExpectDefault<ULONG>(hosts.AttemptsThreshold, 200, "AttemptsThreshold");
    ExpectDefault<bool>(hosts.RestoreFileMonitorLevel, true, "RestoreFileMonitorLevel");

    const TrustedZoneSettings zone;
    ExpectDefault<bool>(zone.TrustAllBackupReadOperations, true, "TrustAllBackupReadOperations");
    // The constructor takes no argument for IsTrustedProcess, which must come out true. The
    // default object below shows a hash type of 2, while this one passes 1.
    const TrustedZoneSettings::TrustedProcess process(L"a.exe", L"C:\\", {1}, 1);
    EXPECT_TRUE(process.IsTrustedProcess);
    EXPECT_EQ(2, TrustedZoneSettings::TrustedProcess().ExecuteModuleHashType);
    const TrustedZoneSettings::ExclusionRule rule;
    EXPECT_TRUE(rule.ApplyForScriptChecker);
    EXPECT_FALSE(rule.UseThreatNameMasks);

    const PredefinedTasksSettings tasks;
    ExpectDefault<bool>(tasks.EnableFileMonitorTaskScheduling, true, "EnableFileMonitor...");
    ExpectDefault<bool>(tasks.EnableUpdateTasksScheduling, true, "EnableUpdateTasksScheduling");
}

// Catches the on-access kind given the on-demand defaults (or the reverse) and action fields
// whose policy value is not the recommended action.
TEST(Version6Records, TaskDefaults) {
    // Both kinds are checked side by side on fields whose defaults differ, such as ScanType 1
    // against 2 and ScanArchived true against false, so exchanging the two sets of defaults fails.
    const OdsSettings::ScanSettings ods;
    const OasSettings::ScanSettings oas;
    static_assert(!HasScanObjects<OasSettings::ScanSettings>, "no object switches on access");
    static_assert(HasScanObjects<OdsSettings::ScanSettings>);
    ExpectDefault<LONG>(ods.ScanType, 1, "on-demand ScanType");
    ExpectDefault<LONG>(oas.ScanType, 2, "on-access ScanType");
    ExpectDefault<bool>(ods.ScanArchived, true, "on-demand ScanArchived");
    ExpectDefault<bool>(oas.ScanArchived, false, "on-access ScanArchived");
    ExpectDefault<bool>(ods.UseTimeLimit, false, "on-demand UseTimeLimit");
    ExpectDefault<bool>(oas.UseSizeLimit, true, "on-access UseSizeLimit");
    ExpectDefault<bool>(oas.ScanOnlyNewAndChangedFiles, true, "on-access only new");
    ExpectDefault<LONG>(ods.ScanOleMode, 1, "on-demand ScanOleMode");
    ExpectDefault<LONG>(oas.ScanOleMode, 2, "on-access ScanOleMode");
    // 8388608 is 8 * 1024 * 1024, that is 8 MiB if the limit is counted in bytes.
    ExpectDefault<ULONG>(oas.SizeLimit, 8388608, "SizeLimit");
    // Two fields from each record cover the four action names once each. The policy value is 3 as
    // well, because it is a default-constructed ScanAction, whose type is 3 and not 0.
    for (const auto* action : {&ods.InfectedFirstAction, &ods.SuspiciousSecondAction,
                               &oas.InfectedSecondAction, &oas.SuspiciousFirstAction}) {
        EXPECT_EQ(3, action->value.ActionType);
        EXPECT_EQ(3, action->policyValue.ActionType);
    }
    EXPECT_EQ(5, ScanAction(5).ActionType);

    ExpectDefault<LONG>(OasSettings().ScanByAccessType, 3, "ScanByAccessType");
    ExpectDefault<bool>(OdsSettings().UseTrustedZoneSettings, true, "UseTrustedZoneSettings");
    ExpectDefault<LONG>(SCSettings().SuspiciousScriptAction, 2, "SuspiciousScriptAction");
    const ScanQuarantineSettings rescan;
    EXPECT_FALSE(rescan.ScanAllObjects);
    // The rescan takes the on-demand defaults; the on-access ones would differ, for instance in
    // ScanArchived.
    EXPECT_TRUE(rescan.ScanSettings == OdsSettings::ScanSettings());

    // The description is outside ASCII to show that the constructor keeps wide text as it is; the
    // escapes make the test independent of the encoding of the source.
    const OdsSettings::ScanArea area(5, L"C:\\", L"\u0434\u0438\u0441\u043a");
    EXPECT_EQ(L"\u0434\u0438\u0441\u043a", area.AreaDesc);
    EXPECT_TRUE(area.ScanSettings == OdsSettings::ScanSettings());
    const OasSettings::ExcludedFromScanArea excluded(8, L"D:\\");
    EXPECT_EQ(8, excluded.AreaType);
    EXPECT_EQ(1, OdsSettings::ActionsOnVerdict().Verdict);
    EXPECT_EQ(3, OasSettings::ActionsOnVerdict::ActionsOnCertainty().SecondAction.ActionType);

    const UpdateCommonSettings common;
    ExpectDefault<std::wstring>(common.PreferredCountry, L"default", "PreferredCountry");
    ExpectDefault<ULONG>(common.ProxyPort, 3128, "ProxyPort");
    ExpectDefault<ULONG>(common.FtpConnectionTimeout, 10, "FtpConnectionTimeout");
    ExpectDefault<LONG>(common.SourceType, 2, "SourceType");
    EXPECT_TRUE(UpdateCommonSettings::UpdateCustomSource(L"ftp://u").Enabled);
    // The first check relies on the default argument, this one proves that an explicit false is
    // not overridden by it.
    EXPECT_FALSE(UpdateCommonSettings::UpdateCustomSource(L"ftp://u", false).Enabled);
    ExpectDefault<LONG>(UpdateComponentsSettings().Action, 1, "Action");
    ExpectDefault<bool>(UpdateComponentsSettings().DownloadPlannedUpdatesInfo, true,
                        "DownloadPlannedUpdatesInfo");
    ExpectDefault<LONG>(RetranslateUpdatesSettings().RetranslationMode, 1, "RetranslationMode");
}

// A copy, by construction or assignment, that shares an item (or a nested item) with its source
// lets an edit of one change the other.
TEST(Version6Records, CopiesShareNoItem) {
    using Rule = TrustedZoneSettings::ExclusionRule;
    TrustedZoneSettings zone;
    auto rule = boost::make_shared<Rule>();
    rule->Objects.push_back(boost::make_shared<Rule::Object>(1, L"C:\\a"));
    rule->Objects.push_back(boost::make_shared<Rule::Object>(2, L"C:\\b"));
    zone.ExclutionRules.value.push_back(rule);
    // The policy side gets a copy of the rule, so this line already needs a deep copy: if the
    // objects were shared, the Type edit below would reach the rule on the other side too.
    zone.ExclutionRules.policyValue.push_back(boost::make_shared<Rule>(*rule));

    // Declared first and assigned on the next line, since an initialiser with = would call the
    // copy constructor and not the assignment operator.
    TrustedZoneSettings assigned;
    assigned = zone;
    // The elements of an initialiser list are const, so each is copied into the loop variable,
    // which can then be edited. The second pass also relies on the edits of the first not having
    // reached zone.
    for (TrustedZoneSettings copy : {TrustedZoneSettings(zone), assigned}) {
        ASSERT_EQ(1u, copy.ExclutionRules.value.size());
        EXPECT_NE(rule.get(), copy.ExclutionRules.value[0].get());
        ASSERT_EQ(2u, copy.ExclutionRules.value[0]->Objects.size());
        EXPECT_NE(rule->Objects[1].get(), copy.ExclutionRules.value[0]->Objects[1].get());
        copy.ExclutionRules.value[0]->Objects[1]->Path = L"C:\\changed";
        copy.ExclutionRules.policyValue[0]->Objects[0]->Type = 9;
        // The test still holds the source rule by its own pointer, so it reads the original object
        // directly and not by way of a copy.
        EXPECT_EQ(L"C:\\b", rule->Objects[1]->Path);
        EXPECT_EQ(1, zone.ExclutionRules.policyValue[0]->Objects[0]->Type);
    }

    OasSettings oas;
    oas.ScanScope.value.push_back(boost::make_shared<OasSettings::ScanArea>(1, L"C:\\"));
    oas.ScanScope.value.push_back(boost::make_shared<OasSettings::ScanArea>(2, L"D:\\"));
    auto verdict = boost::make_shared<OasSettings::ActionsOnVerdict>();
    verdict->Actions.push_back(
        boost::make_shared<OasSettings::ActionsOnVerdict::ActionsOnCertainty>());
    oas.ScanScope.value[0]->ScanSettings.AdvancedActions.value.push_back(verdict);
    OasSettings copy(oas);
    ASSERT_EQ(2u, copy.ScanScope.value.size());
    copy.ScanScope.value[0]->AreaName = L"E:\\";
    // Goes down from area to verdict to certainty and changes DetectCertainty from 0 to 2. The
    // source must still give 0 through verdict, so a copy that is deep only for the areas fails.
    copy.ScanScope.value[0]->ScanSettings.AdvancedActions.value[0]->Actions[0]->DetectCertainty = 2;
    EXPECT_EQ(L"C:\\", oas.ScanScope.value[0]->AreaName);
    EXPECT_EQ(0, verdict->Actions[0]->DetectCertainty);
    EXPECT_NE(copy.ScanScope.value[0].get(), oas.ScanScope.value[0].get());
    // The second area is not edited, so its pointer is compared instead, showing that copying does
    // not stop after the first item.
    EXPECT_NE(copy.ScanScope.value[1].get(), oas.ScanScope.value[1].get());

    UpdateBasesSettings update;
    update.CommonSettings.CustomSources.value.push_back(
        boost::make_shared<UpdateCommonSettings::UpdateCustomSource>(L"http://a"));
    UpdateBasesSettings update_copy;
    update_copy = update;
    // Here the assigned record itself is edited, so it is the assignment operator's copy of the
    // source list that is put to the test.
    update_copy.CommonSettings.CustomSources.value[0]->Url = L"http://b";
    EXPECT_EQ(L"http://a", update.CommonSettings.CustomSources.value[0]->Url);
}

// Equality compares what is in force: a locked field by its policy value, an unlocked one by its
// own; lists by length and then item by item in order, through the pointers.
TEST(Version6Records, EqualityOnValuesInForce) {
    using Alert = NotificationSettings::EventAlertOptions;
    // Every call creates new alerts, so two lists with equal types never share a pointer. A
    // comparison of pointers instead of items would make the cases expected to be equal fail.
    const auto alerts = [](std::vector<LONG> types) {
        Orvex::Settings::SharedList<Alert> list;
        for (const LONG type : types) {
            auto alert = boost::make_shared<Alert>();
            alert->EventType = type;
            list.push_back(alert);
        }
        return list;
    };
    const auto notification = [&](std::vector<LONG> own, std::vector<LONG> imposed, bool locked) {
        NotificationSettings settings;
        settings.EventsAlertOptions.value = alerts(std::move(own));
        settings.EventsAlertOptions.policyValue = alerts(std::move(imposed));
        settings.EventsAlertOptions.locked = locked;
        return settings;
    };
    // In the first case both sides are locked, so {5, 6} is compared with {5, 6}, and the own
    // lists {1} and {2, 3} do not count. In the fourth, a policy value {1} meets an unlocked own
    // value {1}: equal, which shows that the lock flag itself is not compared. The last pair, {1}
    // and {1, 1}, would pass if only the common length were compared.
    struct Case {
        const char* label;
        bool equal;
        NotificationSettings a;
        NotificationSettings b;
    } const cases[] = {
        {"own values differ, both locked at equal policy values", true,
         notification({1}, {5, 6}, true), notification({2, 3}, {5, 6}, true)},
        {"own values differ, unlocked", false, notification({1}, {5}, false),
         notification({2}, {5}, false)},
        {"equal items in another order", false, notification({1, 2}, {}, false),
         notification({2, 1}, {}, false)},
        {"one side locked at its own value", true, notification({1}, {1}, true),
         notification({1}, {}, false)},
        {"lengths differ", false, notification({1}, {}, false), notification({1, 1}, {}, false)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.equal, c.a == c.b) << c.label;
    }

    OdsSettings first;
    OdsSettings second;
    first.FullScanTaskFlag = Lockable<bool>(false, true);
    second.FullScanTaskFlag = Lockable<bool>(true, true);
    // Has to follow the two assignments above, which replace the whole field together with its
    // lock flag. With both locked, the policy values true and true are compared, and the own
    // values false and true are ignored.
    first.FullScanTaskFlag.locked = second.FullScanTaskFlag.locked = true;
    EXPECT_TRUE(first == second);
    second.FullScanTaskFlag.locked = false;
    EXPECT_TRUE(first == second) << "in force: true on both sides";
    // Now the unlocked side has false in force against the policy value true of the locked side,
    // so this time the own value decides.
    second.FullScanTaskFlag.value = false;
    EXPECT_FALSE(first == second);

    HostBlockingSettings::HostFilter narrow;
    narrow.StartIPAddress = "10.0.0.1";
    // Copied first and then changed in one field, so the inequality can come only from
    // StartIPAddress.
    HostBlockingSettings::HostFilter other = narrow;
    other.StartIPAddress = "10.0.0.2";
    EXPECT_FALSE(narrow == other);
    // The two processes differ only in the last byte of the third argument, so equality has to
    // look at the bytes and not just at their number.
    TrustedZoneSettings::TrustedProcess hashed(L"a.exe", L"C:\\", {1, 2}, 1);
    TrustedZoneSettings::TrustedProcess rehashed(L"a.exe", L"C:\\", {1, 3}, 1);
    EXPECT_FALSE(hashed == rehashed);
}

}  // namespace
