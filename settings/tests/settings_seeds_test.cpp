// The settings readers' fuzz target is seeded with the binary form of every task settings record,
// scan-settings layout and application settings section (of the previous version too, where it
// has a reader), and with settings files' XML text of the task forms it also reads through the
// XML container: this rebuilds the seeds and compares.
// Run with SETTINGS_UPDATE_SEEDS=1 to write them anew.
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/xml_container.h"
#include "settings/app_settings_ser.h"
#include "settings/app_settings_v6_ser.h"
#include "settings/application_control_settings_ser.h"
#include "settings/child_record_copies.h"
#include "settings/nubis_settings_ser.h"
#include "settings/script_checker_settings_ser.h"
#include "settings/task_settings_ser.h"
#include "settings/task_settings_v6_ser.h"
#include "settings/traffic_settings_ser.h"
#include "settings/update_settings_ser.h"

#include "com/owners.h"
#include "xml/msxml.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace Orvex::Settings;
using basalt::Serialization::IContainer;

// The path climbs three levels from MODULE_TEST_DATA: with a/b/c/d it gives
// a/fuzz/settings/corpus/readers_fuzz. The ".." parts are folded as text only, so the disk is not
// touched and symbolic links are not resolved. The folder is not created here; it has to exist
// before seeds can be written.
std::filesystem::path SeedFolder() {
    return (std::filesystem::path(MODULE_TEST_DATA) / "../../../fuzz/settings/corpus" /
            "readers_fuzz")
        .lexically_normal();
}

// Settings must have ScanArea, ScanScope and UseNubis. At least one item goes into each list set
// here, because an empty list would leave the form of its items out of the seed.
template <class Settings>
Settings WithAreas() {
    Settings s;
    auto area = boost::make_shared<typename Settings::ScanArea>();
    area->AreaType = kAreaMyComputer;
    area->AreaName = L"C:\\";
    // The same area object goes into both lists, so a change made to it here would show in the
    // value and in the policy value alike.
    s.ScanScope.value.push_back(area);
    s.ScanScope.policyValue.push_back(area);
    s.UseNubis.locked = true;
    // A record type without ExcludedFromScanScope skips this block. The discarded branch is not
    // instantiated, so such a type needs no ExcludedFromScanArea either.
    if constexpr (requires { s.ExcludedFromScanScope; }) {
        auto excluded = boost::make_shared<typename Settings::ExcludedFromScanArea>();
        excluded->AreaName = L"C:\\Temp";
        s.ExcludedFromScanScope.value.push_back(excluded);
    }
    return s;
}

// One verdict holding one certainty is the smallest record that reaches both levels of the nested
// action lists. AdvancedActions is a plain list here, while the web and mail records below keep
// theirs behind a value.
OasScanSettings WithActions() {
    OasScanSettings s;
    auto verdict = boost::make_shared<OasScanSettings::ActionsOnVerdict>();
    verdict->Actions.push_back(
        boost::make_shared<OasScanSettings::ActionsOnVerdict::ActionsOnCertainty>());
    s.AdvancedActions.push_back(verdict);
    s.ExcludeMasks = {L"*.log"};
    return s;
}

// Fills only the part that update_bases and update_components have in common; each of them assigns
// it to its own CommonSettings. A change here therefore alters both seeds.
UpdateCommonSettings WithSources() {
    UpdateCommonSettings common;
    common.SourceOptions.value.CustomSources.push_back(
        boost::make_shared<UpdateSourceOptions::CustomSource>(L"http://updates.local/"));
    common.ConnectionOptions.locked = true;
    return common;
}

ApplicationControlSettings WithRules() {
    ApplicationControlSettings s;
    auto rule = boost::make_shared<ApplicationControlRule>();
    // The excludes of a rule are rules themselves. The inner one is left with its default
    // contents, so the nesting built here is one level deep.
    rule->RuleExcludes.push_back(boost::make_shared<ApplicationControlRule>());
    s.RuleCollection.value.push_back(rule);
    // S-1-1-0 is the well-known SID of the Everyone group, which exists on any Windows machine, so
    // the seed does not depend on a local account.
    s.AllowUserOrGroups.value = {L"S-1-1-0"};
    return s;
}

WebTrafficMonitorSettings WithWebActions() {
    WebTrafficMonitorSettings s;
    auto verdict = boost::make_shared<WebActionsOnVerdict>();
    verdict->Actions.push_back(boost::make_shared<WebActionsOnCertainty>());
    s.AdvancedActions.value.push_back(verdict);
    return s;
}

MailTrafficMonitorSettings WithMailActions() {
    MailTrafficMonitorSettings s;
    // The verdict and certainty types are nested in the mail record, unlike the web ones above,
    // which stand on their own, so the two builders cannot share their code as it is.
    auto verdict = boost::make_shared<MailTrafficMonitorSettings::ActionsOnVerdict>();
    verdict->Actions.push_back(
        boost::make_shared<MailTrafficMonitorSettings::ActionsOnVerdict::ActionsOnCertainty>());
    s.AdvancedActions.value.push_back(verdict);
    s.ScanExtensionMasks.value = {L"*.eml"};
    return s;
}

// The previous version's areas with advanced actions, exclusions locked by a policy.
template <class Settings>
Settings V6WithAreas() {
    Settings s;
    auto area = boost::make_shared<typename Settings::ScanArea>(kAreaMyComputer, L"C:\\");
    auto verdict = boost::make_shared<typename Settings::ActionsOnVerdict>();
    verdict->Actions.push_back(
        boost::make_shared<typename Settings::ActionsOnVerdict::ActionsOnCertainty>());
    // In this version AdvancedActions has a value and a policy value of its own within each area's
    // ScanSettings, so the verdict is pushed into value rather than straight into the list.
    area->ScanSettings.AdvancedActions.value.push_back(verdict);
    area->ScanSettings.InfectedFirstAction.locked = true;
    s.ScanScope.value.push_back(area);
    // Only the policy side of the exclusions gets an item and the field is then locked, while
    // ScanScope above is filled on its own side. One record thus covers a list filled on either
    // side.
    s.ExcludedFromScanScope.policyValue.push_back(
        boost::make_shared<typename Settings::ExcludedFromScanArea>(0, L"C:\\Temp"));
    s.ExcludedFromScanScope.locked = true;
    return s;
}

ICAPScannerSettings IcapWithActions() {
    ICAPScannerSettings s = WithAreas<ICAPScannerSettings>();
    auto verdict = boost::make_shared<ICAPScannerSettings::ActionsOnVerdict>();
    verdict->Actions.push_back(
        boost::make_shared<ICAPScannerSettings::ActionsOnVerdict::ActionsOnCertainty>());
    // Index 0 is valid because WithAreas has just put one area into ScanScope.value. If that
    // builder stopped adding an area, this line would read past the end of an empty list.
    s.ScanScope.value[0]->ScanSettings.AdvancedActions.push_back(verdict);
    return s;
}

NetAppMonitorSettings NetAppWithAccount() {
    NetAppMonitorSettings s = WithAreas<NetAppMonitorSettings>();
    s.NetAppConnectAsInfo.value.EnableNetAppImpersonation = true;
    s.NetAppConnectAsInfo.value.NetAppImpersonationLogin = L"scanner";
    // The password is given as raw bytes, not as text like the login, and the numbers are
    // arbitrary filler.
    s.NetAppConnectAsInfo.value.NetAppImpersonationPassword = {1, 2, 3};
    return s;
}

// The name is both the file name inside SeedFolder and the label in failure messages, so it must
// be unique across both tables: two entries with one name would overwrite each other on update,
// and one would then fail to compare. Renaming or removing an entry leaves its old file in the
// folder, as nothing here deletes files.
struct Seed {
    const char* name;
    std::function<void(IContainer&)> fill;
};

// The lambdas capture nothing and build their record only when called, so static initialisation
// creates no settings records. Every entry must give the same output on each run, since the result
// is compared byte for byte with a stored file; nothing taken from the clock, the machine or a
// random source may go in.
const Seed kSeeds[] = {
    {"oas", [](IContainer& c) { WriteRecord(WithAreas<OasSettings>(), c); }},
    {"oas_plain",
     [](IContainer& c) { WriteRecord(WithAreas<OasSettings>(), c, SettingsForm::kPlain); }},
    {"ods", [](IContainer& c) { WriteRecord(WithAreas<OdsSettings>(), c); }},
    {"ods_plain",
     [](IContainer& c) { WriteRecord(WithAreas<OdsSettings>(), c, SettingsForm::kPlain); }},
    {"scan_quarantine",
     [](IContainer& c) {
         ScanQuarantineSettings s;
         s.ScanObjects.value = {1, 2};
         WriteRecord(s, c);
     }},
    {"netapp", [](IContainer& c) { WriteRecord(WithAreas<NetAppMonitorSettings>(), c); }},
    {"icap", [](IContainer& c) { WriteRecord(WithAreas<ICAPScannerSettings>(), c); }},
    {"oas_scan", [](IContainer& c) { WriteRecord(WithActions(), c); }},
    {"ods_scan", [](IContainer& c) { WriteRecord(OdsScanSettings(), c); }},
    {"short_scan", [](IContainer& c) { WriteRecord(NetAppScanSettings(), c); }},
    {"icap_plain", [](IContainer& c) { WriteRecord(IcapWithActions(), c, SettingsForm::kPlain); }},
    {"netapp_plain",
     [](IContainer& c) { WriteRecord(NetAppWithAccount(), c, SettingsForm::kPlain); }},
    {"oas_v6", [](IContainer& c) { WriteRecord(V6WithAreas<Version6::OasSettings>(), c); }},
    {"oas_v6_plain",
     [](IContainer& c) {
         WriteRecord(V6WithAreas<Version6::OasSettings>(), c, SettingsForm::kPlain);
     }},
    {"ods_v6", [](IContainer& c) { WriteRecord(V6WithAreas<Version6::OdsSettings>(), c); }},
    {"ods_v6_plain",
     [](IContainer& c) {
         WriteRecord(V6WithAreas<Version6::OdsSettings>(), c, SettingsForm::kPlain);
     }},
    {"icap_verdict",
     [](IContainer& c) {
         // This seed holds a single child record written by its codec, without a settings record
         // around it, so a reader of that child can start from it directly. The certainty inside
         // keeps its nested list from being empty.
         ICAPScannerSettings::ActionsOnVerdict verdict;
         verdict.Actions.push_back(
             boost::make_shared<ICAPScannerSettings::ActionsOnVerdict::ActionsOnCertainty>());
         ChildCodec<IcapActionsOnVerdictCopy>::Write(verdict, c, SettingsForm::kPlain);
     }},
    {"web_certainty",
     [](IContainer& c) {
         // The innermost record of the web actions, written alone with its defaults.
         ChildCodec<WebActionsOnCertaintyCopy>::Write(WebActionsOnCertainty(), c,
                                                      SettingsForm::kPlain);
     }},
    {"scan_quarantine_v6",
     [](IContainer& c) {
         Version6::ScanQuarantineSettings s;
         // ScanObjects is assigned directly in this version, while the current record above keeps
         // the list in a value.
         s.ScanObjects = {1, 2};
         WriteRecord(s, c, SettingsForm::kPlain);
     }},
    {"bl", [](IContainer& c) { WriteRecord(BLSettings(), c); }},
    {"quarantine", [](IContainer& c) { WriteRecord(QuarantineSettings(), c); }},
    {"backup", [](IContainer& c) { WriteRecord(BackupSettings(), c, SettingsForm::kPlain); }},
    {"hsm", [](IContainer& c) { WriteRecord(HSMSettings(), c); }},
    {"predefined_tasks", [](IContainer& c) { WriteRecord(PredefinedTasksSettings(), c); }},
    {"notification",
     [](IContainer& c) {
         NotificationSettings s;
         auto alert = boost::make_shared<NotificationSettings::EventAlertOptions>();
         alert->EmailSettings.Recipients = {L"admin@example.com"};
         alert->CmdExecSettings.ImpersonationPassword = {1, 2};
         s.EventsAlertOptions.value.push_back(alert);
         WriteRecord(s, c);
     }},
    {"reporting",
     [](IContainer& c) {
         ReportingSettings s;
         // The two flags differ, so a writer that swapped them would change the bytes. The seed of
         // the previous version below uses them the other way round.
         s.BLEventsStoreSettings.value.CustomEvents.push_back(
             boost::make_shared<ReportingSettings::EventStoreSettings::EventParams>(1, true,
                                                                                    false));
         WriteRecord(s, c);
     }},
    {"trusted_zone",
     [](IContainer& c) {
         TrustedZoneSettings s;
         s.TrustedProcesses.value.push_back(boost::make_shared<TrustedZoneSettings::TrustedProcess>(
             L"a.exe", L"C:\\", std::vector<unsigned char>{1}, 2));
         auto rule = boost::make_shared<TrustedZoneSettings::ExclusionRule>();
         // A rule has lists of its own, so an object and a threat mask are added; with an empty
         // rule the seed would show nothing of their items.
         rule->Objects.push_back(
             boost::make_shared<TrustedZoneSettings::ExclusionRule::Object>(1, L"C:\\Temp"));
         rule->ThreatNameMasks = {L"*"};
         s.ExclutionRules.value.push_back(rule);
         WriteRecord(s, c);
     }},
    {"host_blocking",
     [](IContainer& c) {
         HostBlockingSettings s;
         auto filter = boost::make_shared<HostBlockingSettings::HostFilter>();
         filter->StartIPAddress = "10.0.0.1";
         s.ExcludeHostsList.value.push_back(filter);
         WriteRecord(s, c);
     }},
    {"bl_v6_plain",
     [](IContainer& c) { WriteRecord(Version6::BLSettings(), c, SettingsForm::kPlain); }},
    {"predefined_tasks_v6",
     [](IContainer& c) { WriteRecord(Version6::PredefinedTasksSettings(), c); }},
    {"predefined_tasks_plain",
     [](IContainer& c) { WriteRecord(PredefinedTasksSettings(), c, SettingsForm::kPlain); }},
    {"notification_v6_plain",
     [](IContainer& c) {
         Version6::NotificationSettings s;
         auto alert = boost::make_shared<Version6::NotificationSettings::EventAlertOptions>();
         alert->AdminNetsendSettings.Recipients = {L"HOST"};
         // The first byte is zero on purpose for the seed's coverage: the password is binary data,
         // and a zero must not be taken for its end.
         alert->EmailSettings.SmtpServerAuthPassword = {0, 1};
         s.EventsAlertOptions.value.push_back(alert);
         WriteRecord(s, c, SettingsForm::kPlain);
     }},
    {"reporting_v6",
     [](IContainer& c) {
         Version6::ReportingSettings s;
         s.UpdateEventsStoreSettings.value.CustomEvents.push_back(
             boost::make_shared<Version6::ReportingSettings::EventStoreSettings::EventParams>(
                 2, false, true));
         WriteRecord(s, c);
     }},
    {"trusted_zone_v6_plain",
     [](IContainer& c) {
         Version6::TrustedZoneSettings s;
         auto rule = boost::make_shared<Version6::TrustedZoneSettings::ExclusionRule>();
         rule->Objects.push_back(
             boost::make_shared<Version6::TrustedZoneSettings::ExclusionRule::Object>(1, L"D:\\"));
         rule->RuleDescription = L"rule";
         s.ExclutionRules.value.push_back(rule);
         WriteRecord(s, c, SettingsForm::kPlain);
     }},
    {"update_bases",
     [](IContainer& c) {
         UpdateBasesSettings s;
         s.CommonSettings = WithSources();
         WriteRecord(s, c);
     }},
    {"update_components",
     [](IContainer& c) {
         UpdateComponentsSettings s;
         s.CommonSettings = WithSources();
         WriteRecord(s, c, SettingsForm::kPlain);
     }},
    {"retranslate_updates", [](IContainer& c) { WriteRecord(RetranslateUpdatesSettings(), c); }},
    {"rollback_bases", [](IContainer& c) { WriteRecord(RollbackBasesSettings(), c); }},
    {"test_bases",
     [](IContainer& c) {
         // Three different strings, so that a writer exchanging two of the fields yields other
         // bytes and fails the comparison.
         WriteRecord(TestBasesSettings{L"a", L"b", L"c"}, c);
     }},
    {"check_app_integrity", [](IContainer& c) { WriteRecord(CheckAppIntegritySettings(), c); }},
    {"nubis", [](IContainer& c) { WriteRecord(NubisServiceSettings(), c); }},
    {"application_control", [](IContainer& c) { WriteRecord(WithRules(), c); }},
    {"application_control_plain",
     [](IContainer& c) { WriteRecord(WithRules(), c, SettingsForm::kPlain); }},
    {"rule_generator", [](IContainer& c) { WriteRecord(RuleGeneratorSettings(), c); }},
    {"script_checker", [](IContainer& c) { WriteRecord(SCSettings(), c); }},
    {"web_traffic", [](IContainer& c) { WriteRecord(WithWebActions(), c); }},
    {"mail_traffic", [](IContainer& c) { WriteRecord(WithMailActions(), c); }},
    {"script_checker_v6",
     [](IContainer& c) { WriteRecord(Version6::SCSettings(), c, SettingsForm::kPlain); }},
    {"check_app_integrity_v6",
     [](IContainer& c) {
         WriteRecord(Version6::CheckAppIntegritySettings{L"a", L"z"}, c);
     }},
    {"test_bases_v6", [](IContainer& c) { WriteRecord(Version6::TestBasesSettings(), c); }},
    {"rollback_bases_v6", [](IContainer& c) { WriteRecord(Version6::RollbackBasesSettings(), c); }},
};

// Serves the XML rule generator seed only; the binary one is written from a default record.
RuleGeneratorSettings WithSecondFlag() {
    RuleGeneratorSettings s;
    s.PathesToScan.value = {L"C:\\"};
    s.AddResultToZedIzadoruRules2.value = true;
    return s;
}

// Settings files, as text of their XML (ASCII only, so that each byte is one character).
const Seed kXmlSeeds[] = {
    {"application_control_plain.xml",
     [](IContainer& c) { WriteRecord(WithRules(), c, SettingsForm::kPlain); }},
    {"rule_generator_plain.xml",
     [](IContainer& c) { WriteRecord(WithSecondFlag(), c, SettingsForm::kPlain); }},
    {"script_checker_plain.xml",
     [](IContainer& c) { WriteRecord(SCSettings(), c, SettingsForm::kPlain); }},
    {"script_checker_v6_plain.xml",
     [](IContainer& c) { WriteRecord(Version6::SCSettings(), c, SettingsForm::kPlain); }},
    {"check_app_integrity.xml",
     [](IContainer& c) {
         WriteRecord(CheckAppIntegritySettings{L"a", L"z"}, c, SettingsForm::kPlain);
     }},
    {"test_bases.xml",
     [](IContainer& c) {
         WriteRecord(TestBasesSettings{L"a", L"b", L"c"}, c, SettingsForm::kPlain);
     }},
    {"web_traffic_plain.xml",
     [](IContainer& c) { WriteRecord(WithWebActions(), c, SettingsForm::kPlain); }},
    {"mail_traffic_plain.xml",
     [](IContainer& c) { WriteRecord(WithMailActions(), c, SettingsForm::kPlain); }},
    {"nubis_plain.xml",
     [](IContainer& c) { WriteRecord(NubisServiceSettings(), c, SettingsForm::kPlain); }},
};

// The text of the XML document that fill writes into an empty "Settings" element.
std::string XmlText(const std::function<void(IContainer&)>& fill) {
    platform::com_ptr<IXMLDOMDocument> document;
    // The checks in this function are EXPECT and not ASSERT, because ASSERT returns without a
    // value and so does not compile in a function that returns a string.
    EXPECT_EQ(platform::CreateDomDocument(document.put()), S_OK);
    platform::com_ptr<IXMLDOMElement> root;
    const platform::unique_bstr name(SysAllocString(L"Settings"));
    EXPECT_EQ(document->createElement(name.get(), root.put()), S_OK);
    EXPECT_EQ(document->appendChild(root.get(), nullptr), S_OK);
    // The temporary container lives until the end of this full expression, which covers the whole
    // run of fill. The text may be taken only afterwards, once the record is under the root.
    fill(*basalt::Serialization::Xml::CreateContainer(root));
    BSTR xml = nullptr;
    EXPECT_EQ(root->get_xml(&xml), S_OK);
    // The caller owns the string that get_xml hands out, so it is put under an owner at once. If
    // the call failed, xml is still null, SysStringLen gives 0 for it and the loop below runs over
    // nothing.
    const platform::unique_bstr owner(xml);
    std::string text;
    for (const wchar_t ch : std::wstring_view(xml, SysStringLen(xml))) {
        // The check must come with the narrowing below, which keeps just the low byte: the letter
        // 0x0434 would otherwise end up in the seed as 0x34, the digit 4.
        EXPECT_LT(static_cast<unsigned>(ch), 0x80u);
        text.push_back(static_cast<char>(ch));
    }
    return text;
}

// Catches seeds that drifted from what the writers produce.
TEST(SettingsSeeds, SeedsAreWriterOutput) {
    // Only the presence of the variable counts, so setting it to 0 also rewrites the seeds.
    const bool update = std::getenv("SETTINGS_UPDATE_SEEDS") != nullptr;
    for (const Seed& seed : kSeeds) {
        // Each seed gets a new tree; with a shared one, the records of earlier seeds would pile up
        // in the later ones.
        const auto tree = basalt::Serialization::StlDTree::CreateContainer();
        seed.fill(*tree);
        std::vector<char> bytes;
        ASSERT_TRUE(tree->GetBinary(bytes, false)) << seed.name;
        const std::filesystem::path path = SeedFolder() / seed.name;
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the read below sees the complete file. Binary mode keeps Windows from turning a 0x0A
        // byte into two.
        if (update) std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
        std::ifstream file(path, std::ios::binary);
        // An update run reads back what it wrote, so a failed write, for example into a folder
        // that does not exist, is reported here. ASSERT ends the whole test: after one absent file
        // the remaining seeds, XML ones included, are not processed.
        ASSERT_TRUE(file) << path;
        // Stream buffer iterators deliver every byte, whitespace included, and the empty braces
        // stand for the end of the stream.
        const std::vector<char> stored{std::istreambuf_iterator<char>(file), {}};
        // A mismatch does not stop the loop, so one run names all the seeds that drifted, as long
        // as their files can be opened.
        EXPECT_EQ(stored, bytes) << seed.name;
    }
    for (const Seed& seed : kXmlSeeds) {
        const std::string text = XmlText(seed.fill);
        const std::filesystem::path path = SeedFolder() / seed.name;
        if (update) std::ofstream(path, std::ios::binary) << text;
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file) << path;
        const std::string stored{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(stored, text) << seed.name;
    }
}

}  // namespace
