// The task settings summaries: the text forms byte for byte, the tree forms against golden
// dumps, the exclusion rules by task type, the entry by task type over the service's bytes, and
// empty results for other types, other VARIANTs and unreadable bytes.
#include "snapcore_test_support.h"
#include "summary_test_support.h"

#include "datastruct/record_io.h"
#include "localizer/general_localizer.h"
#include "localizer/task_settings_readers.h"
#include "settings/application_control_settings_ser.h"
#include "settings/nubis_settings_ser.h"
#include "settings/task_settings_ser.h"

#include "com/safearray.h"
#include "com/variant.h"
#include "kernel/module_loader.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;
using summary_test::SummaryTree;
using summary_test::Utf8;

// The list control's library, loaded for the tests' life.
HMODULE Texts() {
    // The handle is a function-local static, so the library loads on the first call and the same
    // handle serves later ones. Nothing here frees it, since the builder below is made with it and
    // is itself static. A failed load would give a null handle, and a builder on a null handle
    // writes nothing, as NullTreeAndModule shows.
    static const HMODULE module =
        LoadLibraryW(std::wstring(summary_test::ListpaneFolder() + L"/liblistpane.so").c_str());
    return module;
}

const SettingsTextBuilder& Builder() {
    // One builder is shared by the tests and is made on first use, which also triggers the library
    // load. It is const, so a test cannot leave state in it for the next one.
    static const SettingsTextBuilder builder(Texts());
    return builder;
}

// Gives a field both a local value and a policy value and switches the lock on, which makes the
// policy value the effective one. Argument order matters: Locked<ULONG>(1344, 11344) must print
// 11344, so a form that reads the local value by mistake shows up as 1344.
template <class T>
S::Lockable<T> Locked(T own, T policy) {
    S::Lockable<T> field(std::move(own), std::move(policy));
    field.locked = true;
    return field;
}

// Builds one threat type's entry, copying each action pair into its own shared object in the order
// given. The order is part of the test data, because the summary depends on which certainty 0 pair
// comes first.
boost::shared_ptr<S::ICAPScannerSettings::ActionsOnVerdict> Verdict(
    LONG verdict,
    std::vector<S::ICAPScannerSettings::ActionsOnVerdict::ActionsOnCertainty> actions) {
    auto entry = boost::make_shared<S::ICAPScannerSettings::ActionsOnVerdict>();
    entry->Verdict = verdict;
    for (const auto& action : actions) {
        entry->Actions.push_back(
            boost::make_shared<S::ICAPScannerSettings::ActionsOnVerdict::ActionsOnCertainty>(
                action));
    }
    return entry;
}

// Makes the pair of actions for one certainty. The numbers are the codes that ThreatActionText
// turns into words, so Certainty(0, 1, 5) stands for disinfect or delete first, then quarantine.
S::ICAPScannerSettings::ActionsOnVerdict::ActionsOnCertainty Certainty(LONG certainty, LONG first,
                                                                       LONG second) {
    S::ICAPScannerSettings::ActionsOnVerdict::ActionsOnCertainty actions;
    actions.DetectCertainty = certainty;
    actions.FirstAction.ActionType = first;
    actions.SecondAction.ActionType = second;
    return actions;
}

// An ICAP record with one area that uses masks, exclusions, limits and advanced actions (the
// second entry has no certainty 0 and the first a certainty 1 before its certainty 0).
S::ICAPScannerSettings FullIcap() {
    // Every call builds new areas. Areas are held by shared pointers, so copies of one record
    // would share them; a test that edits an area must start from its own FullIcap() call.
    S::ICAPScannerSettings s;
    s.ServerPort = Locked<ULONG>(1344, 11344);
    s.RespModeUri = S::Lockable<std::wstring>(L"avscan");
    // Two steps above the light level is what the text calls "Глубокий". UseHeuristicAnalyzer is
    // not set here, so the "да" in the expected text rests on the record's default.
    s.HeuristicAnalyzerLevel = S::Lockable<LONG>(S::kHeuristicLight + 2);
    auto area = boost::make_shared<S::ICAPScannerSettings::ScanArea>();
    area->AreaType = 11;
    S::IcapScanSettings& scan = area->ScanSettings;
    scan.ScanType = S::kScanTypeByMasks;
    scan.ScanExtensionMasks = {L"*.exe", L"*.com"};
    // The switches for mail bases, packed objects and mail formats are left as the record
    // constructs them. Their lines in IcapExact therefore follow those defaults, and a changed
    // default changes that text.
    scan.ScanArchived = true;
    scan.ScanOle = false;
    scan.UseAdvancedActions = true;
    // The summary takes the first certainty 0 pair: the certainty 1 pair (2, 2) is passed over,
    // (1, 5) is printed, and the later (3, 3) is ignored. Taking the first or the last pair
    // whatever its certainty would print other words.
    scan.AdvancedActions.push_back(
        Verdict(2, {Certainty(1, 2, 2), Certainty(0, 1, 5), Certainty(0, 3, 3)}));
    // With no certainty 0 pair, both actions print as "пропускать". Code 1 from the certainty 1
    // pair must not appear, which tells this fallback from a plain "use what is there".
    scan.AdvancedActions.push_back(Verdict(5, {Certainty(1, 1, 1)}));
    scan.UseExcludeMasks = true;
    scan.ExcludeMasks = {L"*.tmp", L"D:\\cache\\*"};
    scan.UseExcludeThreats = true;
    scan.ExcludeThreats = {L"Adware.*"};
    scan.UseTimeLimit = true;
    scan.TimeLimit = 90;
    // One byte under 5 MB: 5 * 1048576 - 1 = 5242879. The text gives "4 МБ", so the size is cut
    // down to whole megabytes and not rounded.
    scan.SizeLimit = 5242879;
    s.ScanScope.value.push_back(area);
    // A second area with a different scan type. The text form must not show it, so text taken from
    // the last area, or from both, fails the exact comparison.
    auto second = boost::make_shared<S::ICAPScannerSettings::ScanArea>();
    second->ScanSettings.ScanType = S::kScanTypeAllObjects;
    s.ScanScope.value.push_back(second);
    return s;
}

// The accounts list is filled whatever allowTrusted says, so that a test can tell whether a form
// looks at the flag or just at the list.
S::ApplicationControlSettings AppControl(bool allowTrusted) {
    S::ApplicationControlSettings s;
    s.EnforsmentMode =
        S::Lockable<S::EnforcementModeTypeEnumeration>(S::EnforcementModeTypeEnumeration{2});
    s.MonitorDllLoading = S::Lockable<bool>(true);
    s.AllowTrustedApplication = S::Lockable<bool>(allowTrusted);
    // Two entries are SIDs of well-known accounts and print as Everyone and NT AUTHORITY\SYSTEM.
    // The third is not a SID and must come through unchanged.
    s.AllowUserOrGroups =
        S::Lockable<std::vector<std::wstring>>({L"S-1-1-0", L"S-1-5-18", L"builders"});
    // Four rules, two of them with target 1, give the total of 4 and the count of 2 for executable
    // modules. All four share one rule type, so counting by type could not produce these figures.
    for (const LONG target : {1, 2, 1, 3}) {
        auto rule = boost::make_shared<S::ApplicationControlRule>();
        rule->TargetTypeOfRule = S::TargetTypeEnumeration{target};
        rule->TypeOfRule = S::RuleTypeEnumeration{2};  // not what the counts go by
        s.RuleCollection.value.push_back(rule);
    }
    return s;
}

// The flag drives AddResultToZedIzadoruRules2 alone. The file path is set either way, so a missing
// file line proves that the flag decides it and not an empty path.
S::RuleGeneratorSettings RuleGenerator(bool exported) {
    S::RuleGeneratorSettings s;
    s.RuleNamePrefix = S::Lockable<std::wstring>(L"Сервер-");
    s.RuleForRunningApplication = S::Lockable<bool>(true);
    s.PathesToScan = S::Lockable<std::vector<std::wstring>>({L"C:\\Program Files", L"D:\\apps"});
    s.PrimaryCondition = S::Lockable<S::RuleTypeEnumeration>(S::RuleTypeEnumeration{3});
    // Code 3 above prints as "путь к файлу", while code 4 here has no text: its line ends right
    // after the colon and blank. RuleGeneratorLayout relies on this pair.
    s.SecondaryCondition = S::Lockable<S::RuleTypeEnumeration>(S::RuleTypeEnumeration{4});
    s.UserOrGroup = S::Lockable<std::wstring>(L"S-1-5-18");
    s.AddResultToZedIzadoruRules = S::Lockable<bool>(true);
    s.AddResultToZedIzadoruRules2 = S::Lockable<bool>(exported);
    s.ExportGeneratedRulesToFile = S::Lockable<std::wstring>(L"C:\\rules.xml");
    return s;
}

// Packs a record into a VARIANT in the form the service sends, so that the entry by task type can
// be tested on real bytes. The caller owns the result and must call VariantClear on it.
template <class Record>
VARIANT ServiceBytes(const Record& record) {
    VARIANT v;
    VariantInit(&v);
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a VARIANT. After a failure the VARIANT is still handed back and the caller's own
    // checks go on.
    EXPECT_TRUE(Orvex::detail::RecordToBytes(
        record, &v, [](const Record& r, basalt::Serialization::IContainer& container) {
            S::WriteRecord(r, container, S::SettingsForm::kService);
        }));
    return v;
}

}  // namespace

// The ICAP text: heuristic lines, the first area's lines with an empty line before and after the
// actions, each threat type's two actions indented by two blanks; effective values throughout.
TEST(SettingsTextForms, IcapExact) {
    const std::wstring expected =
        L"Номер сетевого порта для ICAP-сервера: 11344\r\n"
        L"Идентификатор сервиса ICAP: avscan\r\n"
        L"Использовать эвристический анализатор: да\r\n"
        L"Уровень анализа: Глубокий\r\n"
        L"Проверять объекты: объекты, проверяемые по указанным маскам расширений (*.exe; *.com)\r\n"
        L"Архивы: проверять\r\n"
        L"SFX-архивы: проверять\r\n"
        L"Почтовые базы: не проверять\r\n"
        L"Упакованные объекты: проверять\r\n"
        L"Файлы почтовых форматов: не проверять\r\n"
        L"Вложенные OLE-объекты: не проверять\r\n"
        L"\r\n"
        L"Действия в зависимости от типа угрозы\r\n"
        L"Вирус:\r\n"
        L"  Первое действие: лечить, удалять, если лечение невозможно\r\n"
        L"  Второе действие: помещать на карантин\r\n"
        L"Рекламная программа:\r\n"
        L"  Первое действие: пропускать\r\n"
        L"  Второе действие: пропускать\r\n"
        L"\r\n"
        L"Исключать объекты: *.tmp; D:\\cache\\*\r\n"
        L"Исключать угрозы: Adware.*\r\n"
        L"Ограничение времени проверки: останавливать проверку, если она длится более 90 сек.\r\n"
        L"Ограничение размера проверяемых объектов: не проверять составные объекты размером более "
        L"4 МБ\r\n";
    // The whole string is compared, so line order, blank lines and the closing line break count as
    // much as the words. The UTF-8 copy makes the Cyrillic text readable in the failure output.
    const std::wstring actual = Builder().IcapSummaryText(FullIcap());
    EXPECT_EQ(actual, expected) << Utf8(actual);
}

// The other text forms, each byte for byte against its golden file; an ICAP record without
// areas has only the port, service id and heuristic lines.
TEST(SettingsTextForms, Golden) {
    // With advanced actions off, the summary falls back to the area's plain infected and
    // suspicious actions. Code 7 has a text and code 6 has none, so both cases of ThreatActionText
    // reach the output.
    S::ICAPScannerSettings plain = FullIcap();
    plain.ScanScope.value.front()->ScanSettings.UseAdvancedActions = false;
    plain.ScanScope.value.front()->ScanSettings.InfectedFirstAction.ActionType = 7;
    plain.ScanScope.value.front()->ScanSettings.SuspiciousFirstAction.ActionType = 6;
    plain.ScanScope.value.front()->ScanSettings.UseExcludeThreats = false;
    plain.ScanScope.value.front()->ScanSettings.ScanType = 9;
    S::ICAPScannerSettings noAreas = FullIcap();
    noAreas.ScanScope.value.clear();
    // The local value says on and the locked policy says off. The effective value is off, so the
    // line reads "нет" and the level line disappears although a level is still set in the record.
    noAreas.UseHeuristicAnalyzer = Locked(true, false);
    S::NubisServiceSettings nubis;
    nubis.ActionOnDetect = Locked(S::ActionTypeEnumeration{3}, S::ActionTypeEnumeration{4});
    nubis.UseNubisProxy = S::Lockable<bool>(true);
    nubis.NubisProxyServer = S::Lockable<std::wstring>(L"proxy.example");
    // The texts are made while the array is filled, so each record must be fully edited before
    // this point; later changes would not reach the comparison.
    struct Case {
        const char* golden;
        std::wstring text;
    };
    const Case cases[] = {
        {"icap_plain.txt", Builder().IcapSummaryText(plain)},
        {"icap_no_areas.txt", Builder().IcapSummaryText(noAreas)},
        {"nubis_default.txt", Builder().NubisSummaryText(S::NubisServiceSettings{})},
        {"nubis_proxy.txt", Builder().NubisSummaryText(nubis)},
        {"app_control.txt", Builder().AppControlSummaryText(AppControl(false))},
        {"rule_generator.txt", Builder().RuleGeneratorSummaryText(RuleGenerator(true))},
        {"rule_generator_default.txt",
         Builder().RuleGeneratorSummaryText(S::RuleGeneratorSettings{})},
    };
    for (const Case& c : cases) {
        const std::string bytes = Utf8(c.text);
        EXPECT_EQ(bytes, snapcore_test::Golden(c.golden, bytes)) << c.golden;
    }
    // Spells out one golden case in the code, so the rule for a record without areas is checked
    // without relying on the contents of a golden file.
    EXPECT_EQ(Builder().IcapSummaryText(noAreas),
              L"Номер сетевого порта для ICAP-сервера: 11344\r\n"
              L"Идентификатор сервиса ICAP: avscan\r\n"
              L"Использовать эвристический анализатор: нет\r\n");
}

// The rule generator's folders follow their line indented by two blanks; the file line only
// with the export flag; the account line through the account name.
TEST(SettingsTextForms, RuleGeneratorLayout) {
    const std::wstring text = Builder().RuleGeneratorSummaryText(RuleGenerator(false));
    // The search string starts with the line break before the heading and runs into the line after
    // the last folder. It thus proves that both folders stand directly under their heading, in
    // list order, with nothing between them and the next line.
    EXPECT_NE(text.find(L"\r\nОбрабатывать файлы из следующих папок:\r\n  C:\\Program Files\r\n"
                        L"  D:\\apps\r\nФормировать правило"),
              std::wstring::npos)
        << Utf8(text);
    EXPECT_NE(
        text.find(L"Формировать правило на основе этих свойств: путь к файлу\r\n"
                  L"Если такие свойства отсутствуют, использовать: \r\n"
                  L"Генерировать правила для пользователя или группы: NT AUTHORITY\\SYSTEM\r\n"),
        std::wstring::npos)
        << Utf8(text);
    // The path C:\rules.xml is set in this record too, so the line is left out because of the
    // flag.
    EXPECT_EQ(text.find(L"Сгенерированные"), std::wstring::npos);
    // With the file line left out, the settings line must be the last one. The same check with the
    // flag on, just below, expects the file line to follow it.
    EXPECT_TRUE(text.ends_with(L"настройки ZedIzadoru: да\r\n")) << Utf8(text);
    EXPECT_TRUE(
        Builder()
            .RuleGeneratorSummaryText(RuleGenerator(true))
            .ends_with(L"\r\nСгенерированные правила сохранить в файле: C:\\rules.xml\r\n"));
}

// The accounts' line is in the text form whatever AllowTrustedApplication says, and in the tree
// form only when it is set; rules are counted by their target type.
TEST(SettingsTextForms, AppControlAccounts) {
    const std::wstring accounts =
        L"Разрешать доверенные в Nubis программы для следующих пользователей: Everyone; "
        L"NT AUTHORITY\\SYSTEM; builders\r\n";
    for (const bool allowed : {false, true}) {
        const std::wstring text = Builder().AppControlSummaryText(AppControl(allowed));
        EXPECT_NE(text.find(accounts), std::wstring::npos) << allowed << Utf8(text);
        EXPECT_NE(text.find(L"Всего правил: 4\r\nПравил для исполняемых модулей: 2\r\n"
                            L"Правил для скриптов и MSI-пакетов: 1\r\n"),
                  std::wstring::npos)
            << Utf8(text);
        // A new tree for each pass keeps the items of the first pass from satisfying the search in
        // the second.
        SummaryTree tree;
        Builder().WriteAppControlSummary(tree.get(), nullptr, AppControl(allowed));
        // Whether the line was found is compared with the flag, so one check covers both presence
        // and absence. The line breaks on both sides make it match a whole unindented line, not
        // part of another one.
        EXPECT_EQ(tree.Dump().find("\nРазрешать доверенные в Nubis программы для следующих "
                                   "пользователей: Everyone; NT AUTHORITY\\SYSTEM; builders\n") !=
                      std::string::npos,
                  allowed)
            << tree.Dump();
    }
}

// The tree forms against their golden dumps, with every item walked where lists stay closed.
TEST(SettingsTreeForms, Golden) {
    // Holds the write as a function, because the tree it fills does not exist until the loop below
    // makes a new one for the case.
    struct Case {
        const char* golden;
        std::function<void(HWND)> write;
    };
    S::ICAPScannerSettings noAreas = FullIcap();
    noAreas.ScanScope.value.clear();
    const Case cases[] = {
        {"icap_full.tree",
         [](HWND tree) { Builder().WriteIcapSummary(tree, nullptr, FullIcap()); }},
        {"icap_no_areas.tree",
         [&](HWND tree) { Builder().WriteIcapSummary(tree, nullptr, noAreas); }},
        {"nubis_default.tree",
         [](HWND tree) { Builder().WriteNubisSummary(tree, nullptr, S::NubisServiceSettings{}); }},
        {"app_control_allowed.tree",
         [](HWND tree) { Builder().WriteAppControlSummary(tree, nullptr, AppControl(true)); }},
        {"rule_generator.tree",
         [](HWND tree) {
             Builder().WriteRuleGeneratorSummary(tree, nullptr, RuleGenerator(true));
         }},
    };
    for (const Case& c : cases) {
        SummaryTree tree;
        c.write(tree.get());
        // The dump shows the tree as it is displayed, where closed items hide their children; the
        // walk visits those children too. Joining them puts both the open or closed state and the
        // hidden content into one golden file.
        const std::string dump = tree.Dump() + "--- every item\n" + tree.Walk();
        EXPECT_EQ(dump, snapcore_test::Golden(c.golden, dump)) << c.golden;
    }
}

// Exclusion rules: the enabled rules that apply to the task type, numbered from 1; objects by
// their area names, "any" for an empty or unused list, threat masks likewise.
TEST(SettingsTreeForms, ExclusionRules) {
    using Rule = S::TrustedZoneSettings::ExclusionRule;
    S::SharedList<Rule> rules;
    auto first = boost::make_shared<Rule>();
    // Area type 5 has a name of its own, so its empty path does not matter. Type 3 in the next
    // object has none and is shown by its path, giving "Жесткие диски; C:\data\*.db".
    first->Objects.push_back(boost::make_shared<Rule::Object>(5, L""));
    first->Objects.push_back(boost::make_shared<Rule::Object>(3, L"C:\\data\\*.db"));
    first->UseThreatNameMasks = true;
    first->ThreatNameMasks = {L"Trojan.*", L"*.Test"};
    first->ApplyForICAPScanner = true;
    auto second = boost::make_shared<Rule>();  // not for file monitoring, objects list empty
    // Leaves this rule out for 4097, while the flag below brings it in for 513. The on-demand flag
    // keeps its default, and the rule does appear for 8193.
    second->ApplyForFileMonitor = false;
    second->ApplyForNetAppMonitor = true;
    second->UseThreatNameMasks = true;  // with no masks
    auto third = boost::make_shared<Rule>();
    // The object stays in the list but the list is switched off, so the text must be "любой" and
    // not the name of area type 9.
    third->UseObjects = false;
    third->Objects.push_back(boost::make_shared<Rule::Object>(9, L""));
    third->ApplyForOnDemandScan = false;
    auto disabled = boost::make_shared<Rule>();
    // The flags below would let this rule in for 513 and 514, so its absence there is due to
    // Enabled alone.
    disabled->Enabled = false;
    disabled->ApplyForNetAppMonitor = true;
    disabled->ApplyForICAPScanner = true;
    // The disabled rule sits between two enabled ones to show that numbers go to written rules,
    // not to list positions: for 8193 the second rule is third in the list yet becomes "Правило
    // 2".
    rules = {first, disabled, second, third};

    const std::string firstRule =
        "Объект: Жесткие диски; C:\\data\\*.db\n"
        "    Угрозы: Trojan.*; *.Test\n";
    // Reached by an empty object list and by masks switched on with none given. The third rule
    // reaches the same words by having both lists switched off.
    const std::string secondRule = "Объект: любой\n    Угрозы: любые\n";
    const std::string thirdRule = "Объект: любой\n    Угрозы: любые\n";
    struct Case {
        LONG taskType;
        std::string dump;
    };
    // Working through the flags: 4097 takes the first and third rules, 8193 the first and second,
    // 513 the second, 514 the first, and 4102 all the enabled ones. The dump stops at the rule
    // numbers because each rule is written closed.
    const Case cases[] = {
        {4097, "Правила исключений [expanded]\n  Правило 1 [collapsed]\n  Правило 2 [collapsed]\n"},
        {8193, "Правила исключений [expanded]\n  Правило 1 [collapsed]\n  Правило 2 [collapsed]\n"},
        {513, "Правила исключений [expanded]\n  Правило 1 [collapsed]\n"},
        {514, "Правила исключений [expanded]\n  Правило 1 [collapsed]\n"},
        {4102,
         "Правила исключений [expanded]\n  Правило 1 [collapsed]\n  Правило 2 [collapsed]\n"
         "  Правило 3 [collapsed]\n"},
    };
    // Matched to the cases by index, so the two arrays must keep the same order and length. The
    // walk gives the contents that tell the rules apart behind equal numbers.
    const std::string walks[] = {
        "Правила исключений\n  Правило 1\n    " + firstRule + "  Правило 2\n    " + thirdRule,
        "Правила исключений\n  Правило 1\n    " + firstRule + "  Правило 2\n    " + secondRule,
        "Правила исключений\n  Правило 1\n    " + secondRule,
        "Правила исключений\n  Правило 1\n    " + firstRule,
        "Правила исключений\n  Правило 1\n    " + firstRule + "  Правило 2\n    " + secondRule +
            "  Правило 3\n    " + thirdRule,
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SummaryTree tree;
        Builder().WriteExclusionRules(cases[i].taskType, tree.get(), nullptr, rules);
        EXPECT_EQ(tree.Dump(), cases[i].dump) << cases[i].taskType;
        EXPECT_EQ(tree.Walk(), walks[i]) << cases[i].taskType;
    }

    SummaryTree refused;
    // Items with a listed text cannot be inserted. Without the heading there is no parent for the
    // rules, and they must not land at the top level instead.
    refused.refused = {L"Правила исключений"};
    Builder().WriteExclusionRules(4097, refused.get(), nullptr, rules);
    EXPECT_EQ(refused.Count(), 0);
    // The tree is still empty after the refused heading, so it can be used again. For 4097 the
    // first rule is now refused and the third keeps the number 2 it would have had anyway.
    refused.refused = {L"Правило 1"};
    Builder().WriteExclusionRules(4097, refused.get(), nullptr, rules);
    EXPECT_EQ(refused.Walk(), "Правила исключений\n  Правило 2\n    " + thirdRule)
        << "the number goes on past a refused rule";
}

// The two value texts of the builder.
TEST(SettingsTextBuilderTexts, ActionsAndAreas) {
    // Codes without a text give an empty string, seen here for 0, 6 and 8. Codes 4 and 7 share one
    // text, so the words cannot be turned back into a code.
    const std::pair<LONG, const wchar_t*> actions[] = {
        {0, L""},           {1, L"лечить, удалять, если лечение невозможно"},
        {2, L"удалять"},    {3, L"выполнять рекомендуемое действие"},
        {4, L"пропускать"}, {5, L"помещать на карантин"},
        {6, L""},           {7, L"пропускать"},
        {8, L""},
    };
    for (const auto& [code, text] : actions) {
        EXPECT_EQ(Builder().ThreatActionText(code), text) << code;
    }
    // Types with a name ignore the path. The last two rows, 2 and 0, have no name and return the
    // path as given.
    const std::pair<LONG, const wchar_t*> areas[] = {
        {1, L"Мой компьютер"},
        {5, L"Жесткие диски"},
        {6, L"Съемные диски"},
        {7, L"Сетевое окружение"},
        {8, L"Объекты автозапуска"},
        {9, L"Системная память"},
        {10, L"Папки общего допуска"},
        {2, L"C:\\path"},
        {0, L"C:\\path"},
    };
    for (const auto& [type, text] : areas) {
        EXPECT_EQ(Builder().ScanAreaText(type, L"C:\\path"), text) << type;
    }
    // A null path must give an empty string where the path would be shown, and must not matter
    // where the type has a name.
    EXPECT_EQ(Builder().ScanAreaText(3, nullptr), L"");
    EXPECT_EQ(Builder().ScanAreaText(1, nullptr), L"Мой компьютер");
}

// Without a tree or a module handle nothing is written; the text forms are then empty.
TEST(SettingsTextBuilderTexts, NullTreeAndModule) {
    SummaryTree tree;
    // The writers get a valid tree here, so the null module handle is the one thing that can keep
    // them from writing.
    const SettingsTextBuilder none(nullptr);
    none.WriteIcapSummary(tree.get(), nullptr, FullIcap());
    none.WriteNubisSummary(tree.get(), nullptr, S::NubisServiceSettings{});
    none.WriteAppControlSummary(tree.get(), nullptr, AppControl(true));
    none.WriteRuleGeneratorSummary(tree.get(), nullptr, RuleGenerator(true));
    none.WriteExclusionRules(4097, tree.get(), nullptr,
                             {boost::make_shared<S::TrustedZoneSettings::ExclusionRule>()});
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_EQ(none.IcapSummaryText(FullIcap()), L"");
    EXPECT_EQ(none.NubisSummaryText(S::NubisServiceSettings{}), L"");
    EXPECT_EQ(none.AppControlSummaryText(AppControl(true)), L"");
    EXPECT_EQ(none.RuleGeneratorSummaryText(RuleGenerator(true)), L"");
    // There is no tree to inspect in these calls; the check is that they return without a crash
    // while the builder itself is usable.
    Builder().WriteIcapSummary(nullptr, nullptr, FullIcap());
    Builder().WriteNubisSummary(nullptr, nullptr, S::NubisServiceSettings{});
    Builder().WriteAppControlSummary(nullptr, nullptr, AppControl(true));
    Builder().WriteRuleGeneratorSummary(nullptr, nullptr, RuleGenerator(true));
    Builder().WriteExclusionRules(4097, nullptr, nullptr, {});
}

// Items that cannot be inserted drop their children: the heuristic line its level, the group
// its scan lines, a threat type its actions, the folders' line its folders.
TEST(SettingsTreeForms, RefusedItems) {
    SummaryTree icap;
    // The refused text is the whole item with its value, so the heuristic item needs ": да" to
    // match, and a changed value would let it through.
    icap.refused = {L"Использовать эвристический анализатор: да", L"Вирус"};
    Builder().WriteIcapSummary(icap.get(), nullptr, FullIcap());
    std::string walk = icap.Walk();
    EXPECT_EQ(walk.find("Уровень анализа"), std::string::npos) << walk;
    // These words belong to the first action under "Вирус"; the other threat type prints
    // "пропускать" twice. Finding them would mean the children were attached somewhere else.
    EXPECT_EQ(walk.find("лечить, удалять"), std::string::npos) << walk;
    EXPECT_NE(walk.find("    Рекламная программа\n      Первое действие: пропускать\n"),
              std::string::npos)
        << walk;

    SummaryTree group;
    group.refused = {L"Настройки защиты"};
    Builder().WriteIcapSummary(group.get(), nullptr, FullIcap());
    // The four items left match the port, service id, heuristic and level lines. A higher count
    // would mean that scan lines slipped out of the refused group.
    EXPECT_EQ(group.Count(), 4) << group.Walk();

    SummaryTree folders;
    folders.refused = {L"Обрабатывать файлы из следующих папок:"};
    Builder().WriteRuleGeneratorSummary(folders.get(), nullptr, RuleGenerator(false));
    walk = folders.Walk();
    EXPECT_EQ(walk.find("D:\\apps"), std::string::npos) << walk;
    // Refusing the folders' heading must cost its folders and nothing more: the items after it are
    // still written.
    EXPECT_NE(walk.find("Формировать правило"), std::string::npos) << walk;
}

// The entry by task type reads the service's bytes with the task kind's reader and gives the
// same text as the builder; 4097, other VARIANTs and unreadable bytes give the empty text.
TEST(SettingsSummaryText, ByTaskType) {
    // The localizer is made with 4096, while the calls below pass their own task type; the text
    // follows the type passed in the call.
    const CGeneralLocalizer localizer(Texts(), 4096);
    VARIANT icap = ServiceBytes(FullIcap());
    VARIANT nubis = ServiceBytes(S::NubisServiceSettings{});
    VARIANT control = ServiceBytes(AppControl(false));
    VARIANT generator = ServiceBytes(RuleGenerator(true));
    EXPECT_EQ(localizer.SettingsSummaryText(514, icap), Builder().IcapSummaryText(FullIcap()));
    EXPECT_EQ(localizer.SettingsSummaryText(4102, nubis),
              Builder().NubisSummaryText(S::NubisServiceSettings{}));
    EXPECT_EQ(localizer.SettingsSummaryText(4103, control),
              Builder().AppControlSummaryText(AppControl(false)));
    EXPECT_EQ(localizer.SettingsSummaryText(8196, generator),
              Builder().RuleGeneratorSummaryText(RuleGenerator(true)));
    // The comparisons above would also hold if both sides were empty, so this one makes sure that
    // real text was compared.
    EXPECT_FALSE(localizer.SettingsSummaryText(514, icap).empty());

    // The bytes are the ones that just gave a full text for 514, so an empty result here can come
    // from the task type alone.
    for (const LONG other : {4097, 513, 8193, 0, -1}) {
        EXPECT_EQ(localizer.SettingsSummaryText(other, icap), L"") << other;
    }
    // Another kind's bytes do not read as this kind's record.
    EXPECT_EQ(localizer.SettingsSummaryText(514, nubis), L"");
    EXPECT_EQ(localizer.SettingsSummaryText(4103, generator), L"");

    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    // The value equals a task type that is handled, yet the VARIANT holds a plain number and no
    // bytes, so it must be refused by its kind.
    number.lVal = 514;
    VARIANT empty;
    VariantInit(&empty);
    VARIANT garbage;
    VariantInit(&garbage);
    ASSERT_TRUE(
        BinaryToVariant(std::vector<unsigned char>{0x01, 0x02, 0x03, 0xFF, 0x00, 0x7F}, &garbage));
    VARIANT cut;
    VariantInit(&cut);
    {
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(VariantToBinary(icap, bytes));
        // Half of a valid record begins correctly and ends too early, which tests a failure in the
        // middle of reading, unlike the garbage bytes above.
        bytes.resize(bytes.size() / 2);
        ASSERT_TRUE(BinaryToVariant(bytes, &cut));
    }
    for (const LONG type : {514, 4102, 4103, 8196}) {
        for (const VARIANT* unreadable : {&number, &empty, &garbage, &cut}) {
            EXPECT_EQ(localizer.SettingsSummaryText(type, *unreadable), L"") << type;
        }
    }
    S::ICAPScannerSettings untouched;
    // The port is set to 7 because the bytes carry another one. If the reader filled the caller's
    // record as it went along, the early part of the cut bytes could overwrite it before the
    // failure.
    untouched.ServerPort = S::Lockable<ULONG>(7);
    EXPECT_FALSE(Orvex::ReadICAPScannerSettings(cut, untouched));
    EXPECT_EQ(untouched.ServerPort.value, 7u) << "a failed read leaves the record";
    // The number and the empty VARIANT are left out because they own no memory. The six listed
    // here were filled with bytes and must be released.
    for (VARIANT* v : {&icap, &nubis, &control, &generator, &garbage, &cut}) {
        EXPECT_EQ(VariantClear(v), S_OK);
    }
}

namespace {

// Groups thousands with a comma, as some user locales do.
struct GroupingWide : std::numpunct<wchar_t> {
    // The string holds the byte value 3, not the digit: groups of three, repeated to the left, so
    // 1234567 would print as 1,234,567.
    std::string do_grouping() const override { return "\3"; }
    wchar_t do_thousands_sep() const override { return L','; }
};
// The narrow facet is needed as well, since a wide one has no effect on numbers formatted through
// char streams.
struct GroupingNarrow : std::numpunct<char> {
    std::string do_grouping() const override { return "\3"; }
    char do_thousands_sep() const override { return ','; }
};

}  // namespace

// Numbers stay plain digits under a global locale that groups thousands.
TEST(SettingsTextForms, NumbersIgnoreGrouping) {
    // Each locale owns the facet passed to it and deletes it with its last reference, so the two
    // new expressions need no delete. The previous global locale is kept so that it can be put
    // back.
    const std::locale before = std::locale::global(
        std::locale(std::locale(std::locale::classic(), new GroupingWide), new GroupingNarrow));
    S::NubisServiceSettings nubis;
    nubis.MaxBatchSizeTcp = S::Lockable<ULONG>(1234567);
    const std::wstring nubisText = Builder().NubisSummaryText(nubis);
    const std::wstring icapText = Builder().IcapSummaryText(FullIcap());
    // Both texts are finished by now. Restoring the locale before the checks keeps the grouping
    // out of the failure messages and out of later tests.
    std::locale::global(before);
    EXPECT_NE(nubisText.find(L"Максимальный размер пакета TCP, байт: 1234567\r\n"),
              std::wstring::npos)
        << Utf8(nubisText);
    // The port is checked too because five digits are enough to be grouped: it would read 11,344
    // if the global locale were followed.
    EXPECT_NE(icapText.find(L"Номер сетевого порта для ICAP-сервера: 11344\r\n"),
              std::wstring::npos)
        << Utf8(icapText);
}
