// The report pairs of settings and environment: equality by both parts, element-wise lists,
// copies that share no element, and the conversion of the older plain form.
#include "settings/task_settings_for_report.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

using namespace Orvex::Settings;

boost::shared_ptr<TrustedZoneSettings::TrustedProcess> Process(const wchar_t* module) {
    return boost::make_shared<TrustedZoneSettings::TrustedProcess>(
        module, L"C:\\bin", std::vector<unsigned char>{1, 2}, 2);
}

boost::shared_ptr<TrustedZoneSettings::ExclusionRule> Rule(const wchar_t* description) {
    auto rule = boost::make_shared<TrustedZoneSettings::ExclusionRule>();
    rule->Description = description;
    return rule;
}

OdsSettings PlainOds() {
    OdsSettings plain;
    plain.UseLowPriorityProcess.value = true;
    auto area = boost::make_shared<OdsSettings::ScanArea>();
    area->AreaType = 2;
    area->AreaName = L"C:";
    plain.ScanScope.value.push_back(area);
    return plain;
}

}  // namespace

// An older on-demand report becomes a pair with its settings and a new default environment.
TEST(ReportPair, OnDemandFromVersion1) {
    OdsSettingsForReport pair;
    pair.Environment.ExclusionRules.push_back(Rule(L"old"));
    pair.Environment.HSMSettings.ActionType.value = 7;
    pair.FromVersion1(PlainOds());
    EXPECT_EQ(pair.Settings, PlainOds());
    EXPECT_TRUE(pair.Environment.ExclusionRules.empty());
    EXPECT_EQ(pair.Environment.HSMSettings, HSMSettings{});
    EXPECT_EQ(pair.Environment.HSMSettings.ActionType.value, 1);
}

// The real-time form gets a default environment too; script checking keeps the one it had.
TEST(ReportPair, EnvironmentAfterVersion1ByKind) {
    OasSettingsForReport oas;
    oas.Environment.TrustedProcesses.push_back(Process(L"a.exe"));
    oas.Environment.TrustAllBackupReadOperations = false;
    oas.FromVersion1(OasSettings{});
    EXPECT_EQ(oas.Environment, OasEnvironmentSettings{});
    EXPECT_TRUE(oas.Environment.TrustAllBackupReadOperations);

    SCSettingsForReport sc;
    sc.Environment.ExclusionRules.push_back(Rule(L"kept"));
    SCSettings plain;
    plain.UseHeuristicAnalyzer.value = !plain.UseHeuristicAnalyzer.value;
    sc.FromVersion1(plain);
    EXPECT_EQ(sc.Settings, plain);
    ASSERT_EQ(sc.Environment.ExclusionRules.size(), 1u);
    EXPECT_EQ(sc.Environment.ExclusionRules[0]->Description, L"kept");

    UpdateBasesSettingsForReport update;
    update.FromVersion1(UpdateBasesSettings{});
    EXPECT_EQ(update, UpdateBasesSettingsForReport{});
}

// Lists compare element by element in order, not as sets and not by pointer.
TEST(ReportPair, EqualityOfEnvironments) {
    OasSettingsForReport first;
    first.Environment.TrustedProcesses = {Process(L"a.exe"), Process(L"b.exe")};
    OasSettingsForReport same;
    same.Environment.TrustedProcesses = {Process(L"a.exe"), Process(L"b.exe")};
    OasSettingsForReport swapped;
    swapped.Environment.TrustedProcesses = {Process(L"b.exe"), Process(L"a.exe")};
    EXPECT_EQ(first, same) << "equal elements in other allocations";
    EXPECT_NE(first, swapped) << "the order of trusted processes counts";

    OasSettingsForReport flag = first;
    flag.Environment.TrustedProcessesEnabled = !flag.Environment.TrustedProcessesEnabled;
    EXPECT_NE(first, flag);
    OasSettingsForReport settings = first;
    settings.Settings.UseNubis.value = !settings.Settings.UseNubis.value;
    EXPECT_NE(first, settings);

    OdsSettingsForReport ods;
    OdsSettingsForReport hsm;
    hsm.Environment.HSMSettings.ActionType.value = 3;
    EXPECT_NE(ods, hsm);

    ApplicationControlSettingsForReport control;
    ApplicationControlSettingsForReport other_control;
    EXPECT_EQ(control, other_control);
    other_control.Settings.MonitorDllLoading.value = true;
    EXPECT_NE(control, other_control);
    RuleGeneratorSettingsForReport generator;
    EXPECT_EQ(generator, RuleGeneratorSettingsForReport{});
}

// A copy owns new elements: changing a rule of the copy leaves the source as it was.
TEST(ReportPair, CopySharesNoElement) {
    OdsSettingsForReport source;
    source.Settings = PlainOds();
    source.Environment.ExclusionRules.push_back(Rule(L"source"));
    OdsSettingsForReport copy(source);
    copy.Environment.ExclusionRules[0]->Description = L"copy";
    copy.Settings.ScanScope.value[0]->AreaName = L"D:";
    EXPECT_EQ(source.Environment.ExclusionRules[0]->Description, L"source");
    EXPECT_EQ(source.Settings.ScanScope.value[0]->AreaName, L"C:");

    OdsSettingsForReport assigned;
    assigned = source;
    assigned.Environment.ExclusionRules[0]->Description = L"assigned";
    EXPECT_EQ(source.Environment.ExclusionRules[0]->Description, L"source");
    EXPECT_NE(assigned.Environment.ExclusionRules[0], source.Environment.ExclusionRules[0]);
}
