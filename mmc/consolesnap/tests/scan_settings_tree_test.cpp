// The scan-settings summary tree: golden dumps of the three writers, the lines that depend on
// the area type, the compound-object and action values, the effective values of the on-demand
// layout, the offline-file lines, refused items and a null tree.
#include "snapcore_test_support.h"
#include "summary_test_support.h"

#include "localizer/general_localizer.h"
#include "settings/scan_security_level.h"
#include "settings/scan_settings.h"

#include "kernel/module_loader.h"
#include "testing/temp_folder.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;
using summary_test::SummaryTree;
using summary_test::Utf8;

// One writer is built on first use and shared by the tests in this process. That works because the
// three Write methods can be called on a const writer, and each call gets its tree and settings as
// arguments.
const ScanSettingsTreeWriter& Writer() {
    static const ScanSettingsTreeWriter writer(summary_test::ListpaneFolder().c_str(), 4096);
    return writer;
}

// Builds one threat-type entry. Each action is copied into a shared object of its own, so a test
// can change one entry without touching another, and the order of the list passed in is kept for
// the writer to search.
template <class Family>
boost::shared_ptr<S::BasicActionsOnVerdict<Family>> Verdict(
    LONG verdict, std::vector<S::BasicActionsOnCertainty<Family>> actions) {
    auto entry = boost::make_shared<S::BasicActionsOnVerdict<Family>>();
    entry->Verdict = verdict;
    for (const auto& action : actions) {
        entry->Actions.push_back(boost::make_shared<S::BasicActionsOnCertainty<Family>>(action));
    }
    return entry;
}

// The arguments are three plain LONGs in a row, so the compiler won't catch a swap:
// Certainty<F>(0, 3, 4) means certainty 0, first action 3, second action 4.
template <class Family>
S::BasicActionsOnCertainty<Family> Certainty(LONG certainty, LONG first, LONG second) {
    S::BasicActionsOnCertainty<Family> actions;
    actions.DetectCertainty = certainty;
    actions.FirstAction.ActionType = first;
    actions.SecondAction.ActionType = second;
    return actions;
}

// On-access settings with every list in use: masks, exclusions, advanced actions (the second
// entry has no certainty 0 or 1), and a size limit just under 5 MB.
S::OasScanSettings FullOas() {
    using F = S::OasScanFamily;
    S::OasScanSettings s;
    // The masks below matter only with this scan type: the objects line then reads "by the given
    // masks" and the masks become its children.
    s.ScanType = S::kScanTypeByMasks;
    s.ScanExtensionMasks = {L"*.exe", L"*.dll"};
    s.ScanOnlyNewAndChangedFiles = false;
    s.ScanArchived = true;
    s.ScanArchivedMode = S::kScanModeAll;
    s.ScanMailBases = true;
    s.ScanMailBasesMode = S::kScanModeNewAndChanged;
    s.UseAdvancedActions = true;
    // The entry with certainty 2 comes first on purpose. Certainties 0 and 1 are the ones the
    // summary shows, so a writer that simply took the first element would print action 2 twice and
    // the golden dump would differ.
    s.AdvancedActions.push_back(
        Verdict<F>(1, {Certainty<F>(2, 2, 2), Certainty<F>(1, 5, 2), Certainty<F>(0, 3, 4)}));
    s.AdvancedActions.push_back(Verdict<F>(3, {Certainty<F>(2, 1, 1)}));
    s.UseExcludeMasks = true;
    s.ExcludeMasks = {L"C:\\temp\\*", L"*.log"};
    // The list is filled while its switch is off, which shows that the switch decides: the line
    // must read "Исключать угрозы: нет" although a threat mask is present.
    s.UseExcludeThreats = false;
    s.ExcludeThreats = {L"not shown"};
    s.UseTimeLimit = false;
    // 5242879 is 5 * 1024 * 1024 - 1, one byte short of a whole number of megabytes, so the dump
    // pins how the writer rounds the limit.
    s.SizeLimit = 5242879;
    s.UseSkimline = true;
    s.UseMicrosoftSignChecking = true;
    return s;
}

// Runs one writer call on a fresh tree and returns its text. The tree lives only for this call, so
// dumps can't mix and a search in the result sees nothing but the lines of this call.
std::string Written(const std::function<void(HWND)>& write) {
    SummaryTree tree;
    write(tree.get());
    return tree.Dump();
}

}  // namespace

// The three writers over default and fully used settings, each against its golden dump.
TEST(ScanSettingsTree, GoldenDumps) {
    struct Case {
        const char* golden;
        // Run only in the loop at the end of the test. The lambdas hold the settings by reference,
        // so those have to be declared in the test body, outside any inner block.
        std::function<void(HWND)> write;
    };
    const auto& writer = Writer();
    // Lockable takes the local value first and the policy value second, and the policy value
    // counts once locked is set. The pairs differ on purpose: with a local time limit of 60 and a
    // policy one of 120, the dump tells which of the two was read.
    S::OdsScanSettings lockedOds;
    lockedOds.ScanType = S::Lockable<LONG>(S::kScanTypeAllObjects, S::kScanTypeByMasks);
    lockedOds.ScanType.locked = true;
    // Only the policy side gets a mask. If the local list were read in spite of the lock, the
    // masks line would have no "*.doc" below it.
    lockedOds.ScanExtensionMasks.policyValue = {L"*.doc"};
    lockedOds.ScanExtensionMasks.locked = true;
    lockedOds.UseTimeLimit = S::Lockable<bool>(false, true);
    lockedOds.UseTimeLimit.locked = true;
    lockedOds.TimeLimit = S::Lockable<ULONG>(60, 120);
    lockedOds.TimeLimit.locked = true;
    lockedOds.UseSkimline = S::Lockable<bool>(true, false);
    lockedOds.UseSkimline.locked = true;
    // Left unlocked, unlike the fields above, so that one dump covers both sources: these lines
    // must come from value.
    lockedOds.ScanHSMOptions.value.ActionType = S::kHsmScanWholeFile;
    lockedOds.ScanHSMOptions.value.TouchedInDays = 30;
    {
        using F = S::OdsScanFamily;
        lockedOds.UseAdvancedActions = S::Lockable<bool>(true);
        // Certainty 1 is shown with its own actions: 8 reads "отложить обработку объекта" and 7
        // "не считать угрозой". The next entry has only certainty 3, so its actions of 1 are
        // passed over and it shows action 7 twice.
        lockedOds.AdvancedActions.value.push_back(Verdict<F>(2, {Certainty<F>(1, 8, 7)}));
        lockedOds.AdvancedActions.value.push_back(Verdict<F>(4, {Certainty<F>(3, 1, 1)}));
    }
    S::NetAppScanSettings netApp;
    netApp.ScanType = S::kScanTypeByExtensionList;
    netApp.UseExcludeThreats = true;
    netApp.ExcludeThreats = {L"Adware.*"};
    netApp.InfectedFirstAction.ActionType = 5;  // no text for the pair
    netApp.SuspiciousSecondAction.ActionType = 4;
    // The area type and the two switches choose the optional lines. Area 1 brings the boot-sector
    // line and area 3 does not. For on-demand settings the first switch allows the file lines and
    // the second the offline-file lines, so ods_locked.tree, with area 2 and both switches on, has
    // all of them.
    const Case cases[] = {
        {"oas_default.tree",
         [&](HWND tree) { writer.WriteOasSummary(tree, nullptr, S::OasScanSettings{}, 1); }},
        {"oas_full.tree", [&](HWND tree) { writer.WriteOasSummary(tree, nullptr, FullOas(), 3); }},
        {"netapp_default.tree",
         [&](HWND tree) { writer.WriteNetAppSummary(tree, nullptr, S::NetAppScanSettings{}); }},
        {"netapp_custom.tree",
         [&](HWND tree) { writer.WriteNetAppSummary(tree, nullptr, netApp); }},
        {"ods_default.tree",
         [&](HWND tree) {
             writer.WriteOdsSummary(tree, nullptr, S::OdsScanSettings{}, 2, false, true);
         }},
        {"ods_locked.tree",
         [&](HWND tree) { writer.WriteOdsSummary(tree, nullptr, lockedOds, 2, true, true); }},
    };
    for (const Case& c : cases) {
        const std::string dump = Written(c.write);
        EXPECT_EQ(dump, snapcore_test::Golden(c.golden, dump)) << c.golden;
    }
}

// The boot-sector line goes with area types 1, 2, 5, 6 and 7 only; the file lines with file
// options and area types 2 and 3 only.
TEST(ScanSettingsTree, LinesByAreaType) {
    const std::string sectors = "Загрузочные секторы дисков и MBR: проверять\n";
    // Both file lines are searched for as one string, so they must stand next to each other and in
    // this order, not merely both be present.
    const std::string files = "Проверять файлы: да\nПроверять вложенные папки: да\n";
    // The range runs past the listed types at both ends, so 0 and 8 to 11 prove that an unlisted
    // type adds nothing. Area 2 can have both groups, 6 only the sectors, 3 only the files and 4
    // neither.
    for (LONG area = 0; area <= 11; ++area) {
        const bool wanted = area == 1 || area == 2 || (area >= 5 && area <= 7);
        const std::string oas = Written([&](HWND tree) {
            Writer().WriteOasSummary(tree, nullptr, S::OasScanSettings{}, area);
        });
        EXPECT_EQ(oas.find(sectors) != std::string::npos, wanted) << "on access, area " << area;
        for (const bool fileOptions : {false, true}) {
            const std::string ods = Written([&](HWND tree) {
                Writer().WriteOdsSummary(tree, nullptr, S::OdsScanSettings{}, area, fileOptions,
                                         false);
            });
            EXPECT_EQ(ods.find(sectors) != std::string::npos, wanted) << "on demand, area " << area;
            // Both conditions are needed: area 3 without file options has no file lines, and
            // neither has area 1 with them.
            EXPECT_EQ(ods.find(files) != std::string::npos, fileOptions && (area == 2 || area == 3))
                << "area " << area << " file options " << fileOptions;
        }
    }
}

// A compound kind reads 414 whenever only new files are scanned, else by its mode; the network
// storage reads 413 for every scanned kind.
TEST(ScanSettingsTree, CompoundValues) {
    struct Case {
        bool onlyNew;
        bool scanned;
        LONG mode;
        // The same text is expected from the on-demand writer as well, since the two layouts agree
        // on this line.
        const char* oas;
    };
    // The order of the decisions shows in the rows: not scanned wins over everything, then "only
    // new files" overrides even the mode for all, and only after that does the mode count. Mode 7
    // stands for an unknown one and reads like "only new", so just kScanModeAll gives "проверять
    // все".
    const Case cases[] = {
        {true, true, S::kScanModeAll, "Архивы: проверять только новые"},
        {true, true, S::kScanModeNewAndChanged, "Архивы: проверять только новые"},
        {true, false, S::kScanModeAll, "Архивы: не проверять"},
        {false, true, S::kScanModeAll, "Архивы: проверять все"},
        {false, true, S::kScanModeNewAndChanged, "Архивы: проверять только новые"},
        {false, true, 7, "Архивы: проверять только новые"},
        {false, false, S::kScanModeAll, "Архивы: не проверять"},
    };
    for (const Case& c : cases) {
        S::OasScanSettings oas;
        oas.ScanOnlyNewAndChangedFiles = c.onlyNew;
        oas.ScanArchived = c.scanned;
        oas.ScanArchivedMode = c.mode;
        // The line break added to the wanted text pins the end of the line. The capital letter
        // keeps the search from being satisfied by the "SFX-архивы:" line, which spells the word
        // in lower case.
        EXPECT_NE(Written([&](HWND tree) {
                      Writer().WriteOasSummary(tree, nullptr, oas, 1);
                  }).find(std::string(c.oas) + "\n"),
                  std::string::npos)
            << c.oas << " only new " << c.onlyNew << " mode " << c.mode;
        S::OdsScanSettings ods;
        ods.ScanOnlyNewAndChangedFiles = S::Lockable<bool>(c.onlyNew);
        ods.ScanArchived = S::Lockable<bool>(c.scanned);
        ods.ScanArchivedMode = S::Lockable<LONG>(c.mode);
        EXPECT_NE(Written([&](HWND tree) {
                      Writer().WriteOdsSummary(tree, nullptr, ods, 1, false, false);
                  }).find(std::string(c.oas) + "\n"),
                  std::string::npos)
            << "on demand: " << c.oas;
        // Only the scanned flag is set here, as neither the "only new" switch nor the mode affects
        // this layout. The first row therefore expects "проверять все" where the other two writers
        // say "проверять только новые".
        S::NetAppScanSettings netApp;
        netApp.ScanArchived = c.scanned;
        EXPECT_NE(Written([&](HWND tree) {
                      Writer().WriteNetAppSummary(tree, nullptr, netApp);
                  }).find(c.scanned ? "Архивы: проверять все\n" : "Архивы: не проверять\n"),
                  std::string::npos);
    }
}

// The two action lines of on-access and on-demand settings for each pair of actions; a pair
// without a text ends the line after the blank.
TEST(ScanSettingsTree, ActionPairs) {
    // An empty string here is a real expectation and not a skipped check: with the line break
    // appended, the search demands that the line end right after the colon and the blank.
    struct Case {
        LONG first;
        LONG second;
        const char* oasInfected;
        const char* oasSuspicious;
        const char* odsInfected;
        const char* odsSuspicious;
    };
    // The rows show where the layouts part. Disinfecting (first action 1) has a text for infected
    // objects only, and quarantine (5 with 7) for suspicious ones only. On access both actions
    // must fit: 4 with 4 has a text and 4 with 1 has none. On demand, 4 reads "пропускать" in both
    // rows, whatever the second action is.
    const Case cases[] = {
        {1, 4, "блокировать доступ + лечить", "", "лечить", ""},
        {1, 7, "блокировать доступ + лечить", "", "лечить", ""},
        {1, 2, "блокировать доступ + лечить, удалять, если лечение невозможно", "",
         "лечить, удалять, если лечение невозможно", ""},
        {1, 3, "", "", "", ""},
        {2, 4, "блокировать доступ + удалять", "блокировать доступ + удалять", "удалять",
         "удалять"},
        {2, 2, "", "", "", ""},
        {3, 3, "блокировать доступ + выполнять рекомендуемое действие",
         "блокировать доступ + выполнять рекомендуемое действие",
         "выполнять рекомендуемое действие", "выполнять рекомендуемое действие"},
        {3, 7, "блокировать доступ + выполнять рекомендуемое действие",
         "блокировать доступ + выполнять рекомендуемое действие",
         "выполнять рекомендуемое действие", "выполнять рекомендуемое действие"},
        {3, 1, "", "", "", ""},
        {4, 4, "блокировать доступ", "блокировать доступ", "пропускать", "пропускать"},
        {4, 1, "", "", "пропускать", "пропускать"},
        {5, 7, "", "блокировать доступ + помещать на карантин", "", "помещать на карантин"},
        {5, 2, "", "", "", ""},
        {7, 1, "", "", "не считать угрозой", "не считать угрозой"},
        {0, 0, "", "", "", ""},
    };
    for (const Case& c : cases) {
        S::OasScanSettings oas;
        // Infected and suspicious objects get the same pair, so a single dump checks two columns
        // of the table. The line labels differ, so a text found under the wrong label does not
        // count.
        oas.InfectedFirstAction.ActionType = c.first;
        oas.InfectedSecondAction.ActionType = c.second;
        oas.SuspiciousFirstAction.ActionType = c.first;
        oas.SuspiciousSecondAction.ActionType = c.second;
        const std::string oasDump =
            Written([&](HWND tree) { Writer().WriteOasSummary(tree, nullptr, oas, 1); });
        EXPECT_NE(oasDump.find("Действия над зараженными объектами: " + std::string(c.oasInfected) +
                               "\n"),
                  std::string::npos)
            << c.first << "," << c.second << "\n"
            << oasDump;
        EXPECT_NE(oasDump.find("Действия над подозрительными объектами: " +
                               std::string(c.oasSuspicious) + "\n"),
                  std::string::npos)
            << c.first << "," << c.second;
        S::OdsScanSettings ods;
        ods.InfectedFirstAction.value.ActionType = c.first;
        ods.InfectedSecondAction.value.ActionType = c.second;
        ods.SuspiciousFirstAction.value.ActionType = c.first;
        ods.SuspiciousSecondAction.value.ActionType = c.second;
        const std::string odsDump = Written(
            [&](HWND tree) { Writer().WriteOdsSummary(tree, nullptr, ods, 1, false, false); });
        EXPECT_NE(odsDump.find("Действия над зараженными объектами: " + std::string(c.odsInfected) +
                               "\n"),
                  std::string::npos)
            << c.first << "," << c.second;
        EXPECT_NE(odsDump.find("Действия над подозрительными объектами: " +
                               std::string(c.odsSuspicious) + "\n"),
                  std::string::npos)
            << c.first << "," << c.second;
    }
}

// Each action code in the per-threat-type list, for the on-access and on-demand texts; an entry
// without certainty 0 or 1 shows action 7 twice.
TEST(ScanSettingsTree, ThreatListActions) {
    struct Case {
        LONG action;
        const char* onAccess;
        const char* onDemand;
    };
    // The two layouts differ in codes 7 and 8 only. Code 8 falls back to "лечить" on access but
    // has a text of its own on demand, and code 6 reads "лечить" in both.
    const Case cases[] = {
        {1, "лечить", "лечить"},
        {2, "удалять", "удалять"},
        {3, "выполнять рекомендуемое действие", "выполнять рекомендуемое действие"},
        {4, "пропускать", "пропускать"},
        {5, "помещать на карантин", "помещать на карантин"},
        {6, "лечить", "лечить"},
        {7, "блокировать доступ", "не считать угрозой"},
        {8, "лечить", "отложить обработку объекта"},
    };
    for (const Case& c : cases) {
        S::OasScanSettings oas;
        oas.UseAdvancedActions = true;
        // The on-access entry uses certainty 0 and the on-demand one below uses 1, so the loop
        // also shows that either certainty is enough for an entry to be displayed.
        oas.AdvancedActions.push_back(
            Verdict<S::OasScanFamily>(1, {Certainty<S::OasScanFamily>(0, c.action, c.action)}));
        S::OdsScanSettings ods;
        ods.UseAdvancedActions = S::Lockable<bool>(true);
        ods.AdvancedActions.value.push_back(
            Verdict<S::OdsScanFamily>(1, {Certainty<S::OdsScanFamily>(1, c.action, c.action)}));
        const std::string oasDump =
            Written([&](HWND tree) { Writer().WriteOasSummary(tree, nullptr, oas, 1); });
        const std::string odsDump = Written(
            [&](HWND tree) { Writer().WriteOdsSummary(tree, nullptr, ods, 1, false, false); });
        // The four blanks are two levels of the dump: the action lines sit under the threat type,
        // which sits under the list's heading. Searching for both lines as one string also fixes
        // their order.
        const std::string oasPair = "    Первое действие: " + std::string(c.onAccess) +
                                    "\n    Второе действие: " + c.onAccess + "\n";
        const std::string odsPair = "    Первое действие: " + std::string(c.onDemand) +
                                    "\n    Второе действие: " + c.onDemand + "\n";
        EXPECT_NE(oasDump.find(oasPair), std::string::npos) << c.action << "\n" << oasDump;
        EXPECT_NE(odsDump.find(odsPair), std::string::npos) << c.action << "\n" << odsDump;
    }
    // The stored action is 1, which would read "лечить" if it were used. The texts expected below
    // are those of action 7 instead, and they differ by layout: access is blocked on access, and
    // on demand the object is not considered a threat.
    S::OasScanSettings oas;
    oas.UseAdvancedActions = true;
    oas.AdvancedActions.push_back(
        Verdict<S::OasScanFamily>(2, {Certainty<S::OasScanFamily>(2, 1, 1)}));
    S::OdsScanSettings ods;
    ods.UseAdvancedActions = S::Lockable<bool>(true);
    ods.AdvancedActions.value.push_back(
        Verdict<S::OdsScanFamily>(2, {Certainty<S::OdsScanFamily>(3, 1, 1)}));
    EXPECT_NE(Written([&](HWND tree) { Writer().WriteOasSummary(tree, nullptr, oas, 1); })
                  .find("    Первое действие: блокировать доступ\n"
                        "    Второе действие: блокировать доступ\n"),
              std::string::npos);
    EXPECT_NE(
        Written([&](HWND tree) { Writer().WriteOdsSummary(tree, nullptr, ods, 1, false, false); })
            .find("    Первое действие: не считать угрозой\n"
                  "    Второе действие: не считать угрозой\n"),
        std::string::npos);
}

// On-demand settings with ScanObjects cleared read "нет" on the objects line and have no
// compound lines; a lock on ScanObjects decides by its policy value.
TEST(ScanSettingsTree, OnDemandWithoutObjects) {
    struct Case {
        const char* label;
        S::Lockable<bool> scanObjects;
        bool shown;
    };
    // In both locked cases the local value says the opposite of the policy value, so a writer that
    // ignored the lock would fail both rows.
    S::Lockable<bool> lockedOff(true, false);
    lockedOff.locked = true;
    S::Lockable<bool> lockedOn(false, true);
    lockedOn.locked = true;
    const Case cases[] = {
        {"cleared", S::Lockable<bool>(false), false},
        {"set", S::Lockable<bool>(true), true},
        {"locked off", lockedOff, false},
        {"locked on", lockedOn, true},
    };
    for (const Case& c : cases) {
        S::OdsScanSettings ods;
        ods.ScanObjects = c.scanObjects;
        const std::string dump = Written(
            [&](HWND tree) { Writer().WriteOdsSummary(tree, nullptr, ods, 2, false, false); });
        EXPECT_EQ(dump.find("Проверять объекты: нет\n") != std::string::npos, !c.shown) << c.label;
        EXPECT_EQ(dump.find("Проверять объекты: все объекты\n") != std::string::npos, c.shown)
            << c.label;
        // The labels are matched with their capital letters, so "Архивы:" cannot be found inside
        // "SFX-архивы:" and each kind is checked on its own.
        for (const char* compound :
             {"Архивы:", "SFX-архивы:", "Почтовые базы:", "Упакованные объекты:",
              "Файлы почтовых форматов:", "Вложенные OLE-объекты:"}) {
            EXPECT_EQ(dump.find(compound) != std::string::npos, c.shown) << c.label << compound;
        }
    }
}

// The offline-file line by mode; mode 1 lists the period (or "always") and the no-copy flag.
TEST(ScanSettingsTree, OfflineFiles) {
    struct Case {
        LONG mode;
        bool recent;
        bool noRecall;
        const char* lines;
    };
    // In mode 1 the day count 21 appears only when the recent flag is set; otherwise "проверять
    // всегда" takes its place. The rows for modes 2, 3 and 9 keep both flags on to prove that the
    // child lines belong to mode 1 alone. Mode 9 is unknown, so its line stays but ends after the
    // blank.
    const Case cases[] = {
        {1, true, false,
         "Действия над автономными файлами: проверять файл полностью [expanded]\n"
         "  Только если файл был изменен в указанный период (дни): 21\n"
         "  Не копировать файл на жесткий диск, если возможно: нет\n"},
        {1, false, true,
         "Действия над автономными файлами: проверять файл полностью [expanded]\n"
         "  Только если файл был изменен в указанный период (дни): проверять всегда\n"
         "  Не копировать файл на жесткий диск, если возможно: да\n"},
        {2, true, true,
         "Действия над автономными файлами: проверять только резидентную часть файла\n"},
        {3, true, true, "Действия над автономными файлами: не проверять\n"},
        {9, true, true, "Действия над автономными файлами: \n"},
    };
    for (const Case& c : cases) {
        S::OdsScanSettings ods;
        ods.ScanHSMOptions.value.ActionType = c.mode;
        ods.ScanHSMOptions.value.ScanRecentlyTouched = c.recent;
        ods.ScanHSMOptions.value.ScanNoRecall = c.noRecall;
        ods.ScanHSMOptions.value.TouchedInDays = 21;
        const std::string dump = Written(
            [&](HWND tree) { Writer().WriteOdsSummary(tree, nullptr, ods, 2, false, true); });
        const std::string::size_type at = dump.find("Действия над автономными файлами:");
        // Has to stop the test here: substr below throws when given npos.
        ASSERT_NE(at, std::string::npos) << c.mode;
        // The comparison runs to the end of the dump, so the offline-file lines must also be the
        // last ones written. A new line after them in the writer would break these rows.
        EXPECT_EQ(dump.substr(at), c.lines) << c.mode;
        const std::string hidden = Written(
            [&](HWND tree) { Writer().WriteOdsSummary(tree, nullptr, ods, 2, false, false); });
        EXPECT_EQ(hidden.find("автономными"), std::string::npos) << c.mode;
    }
}

// Lines go under the given parent; a refused line drops the children that would go under it and
// the other lines still follow; a null tree is left alone.
TEST(ScanSettingsTree, ParentRefusalsAndNullTree) {
    SummaryTree tree;
    const HTREEITEM parent = tree.Insert(TVI_ROOT, L"Шаблон");
    // Must be set before the writer runs. These two lines are the parents of the scan masks and of
    // the exclusion masks, hence the later checks for "*.exe" and "*.log". If a child were still
    // inserted after its parent was refused, its mask would turn up somewhere in the walk.
    tree.refused = {L"Исключать объекты:",
                    L"Проверять объекты: объекты, проверяемые по указанным "
                    L"маскам расширений"};
    Writer().WriteOasSummary(tree.get(), parent, FullOas(), 1);
    const std::string walk = tree.Walk();
    EXPECT_EQ(walk.find("*.exe"), std::string::npos) << walk;
    EXPECT_EQ(walk.find("*.log"), std::string::npos) << walk;
    EXPECT_EQ(walk.rfind("Шаблон\n", 0), 0u) << walk;
    // Two blanks put this line directly under the given parent, one level deeper than in the other
    // tests, which pass no parent. It also comes after a refused line, so the writer did not stop
    // there.
    EXPECT_NE(walk.find("\n  Исключать угрозы: нет\n"), std::string::npos) << walk;
    EXPECT_NE(walk.find("\n    Проверять подпись Microsoft у файлов: да\n"), std::string::npos)
        << walk;

    SummaryTree actions;
    // Refusing the list's heading must take two levels with it, the threat types and their
    // actions, so no action line may be left anywhere in the tree.
    actions.refused = {L"Действия в зависимости от типа угрозы"};
    Writer().WriteOasSummary(actions.get(), nullptr, FullOas(), 1);
    EXPECT_EQ(actions.Walk().find("Первое действие"), std::string::npos) << actions.Walk();
    EXPECT_NE(actions.Walk().find("Исключать угрозы: нет\n"), std::string::npos);

    // There is nothing to compare with a null tree; the test passes if the three calls return
    // without a crash or an exception.
    Writer().WriteOasSummary(nullptr, nullptr, FullOas(), 1);
    Writer().WriteNetAppSummary(nullptr, nullptr, S::NetAppScanSettings{});
    Writer().WriteOdsSummary(nullptr, nullptr, S::OdsScanSettings{}, 2, true, true);
}

// The security level line names the preset the settings match.
TEST(ScanSettingsTree, SecurityLevels) {
    // The first element only fills index 0, so that a level from 1 to 3 can be used as the index
    // directly.
    const char* names[] = {"", "максимальная защита", "рекомендуемый", "максимальная скорость",
                           "другой"};
    for (LONG level = 1; level <= 3; ++level) {
        S::OasScanSettings oas;
        S::ApplyScanSettingsSecurityLevel(oas, level);
        // Checks first that the preset is recognized as the same level. Otherwise a wrong name in
        // the dump could come from the settings and not from the writer.
        ASSERT_EQ(S::ScanSettingsSecurityLevel(oas), level);
        // rfind with position 0 is a prefix test: the level must be the very first line of the
        // summary, not just present in it.
        EXPECT_EQ(Written([&](HWND tree) {
                      Writer().WriteOasSummary(tree, nullptr, oas, 1);
                  }).rfind(std::string("Уровень безопасности: ") + names[level] + "\n", 0),
                  0u)
            << level;
    }
    S::OasScanSettings custom;
    // One changed field is enough to leave the presets: the defaults with a time limit of 61 match
    // none of them and read "другой".
    custom.TimeLimit = 61;
    EXPECT_EQ(Written([&](HWND tree) {
                  Writer().WriteOasSummary(tree, nullptr, custom, 1);
              }).rfind("Уровень безопасности: другой\n", 0),
              0u);
}

namespace {

namespace fs = std::filesystem;

// In a process of its own, where neither library is loaded yet: the settings with a
// per-threat-type list written by a writer on another text library (the snap-in's own texts),
// after loading the snap-in when one is given. Exits with 0 when the outcome (the error's text or
// the dump) holds what is wanted.
[[noreturn]] void WriteThreatList(const fs::path& snapin, const std::string& wanted) {
    // A library already loaded would supply the names and make the outcome meaningless, so this is
    // checked before anything else. The exit codes tell the failures apart: 2 for this check, 3
    // for the snap-in, 4 for the text library and 5 for an unexpected outcome.
    if (GetModuleHandleW(L"listpane.dll") != nullptr ||
        GetModuleHandleW(L"consolesnap.dll") != nullptr) {
        std::_Exit(2);
    }
    if (!snapin.empty() && LoadLibraryW(snapin.wstring().c_str()) == nullptr) std::_Exit(3);
    const std::string texts = SNAPTEXT_LIBRARY;
    const HMODULE module = LoadLibraryW(std::wstring(texts.begin(), texts.end()).c_str());
    if (module == nullptr) std::_Exit(4);
    const ScanSettingsTreeWriter writer(module, 4096);
    S::OasScanSettings settings = FullOas();
    // No threat type has the number 99, so the expected name is the general "Неизвестно" and does
    // not depend on the wording of a particular type.
    settings.AdvancedActions.front()->Verdict = 99;
    SummaryTree tree;
    std::string outcome;
    try {
        writer.WriteOasSummary(tree.get(), nullptr, settings, 1);
        outcome = tree.Dump();
    } catch (const std::runtime_error& error) {
        // The number of items in the tree is added to the error text, so one string proves both
        // that the writer threw and how far it had got.
        outcome = std::string(error.what()) + " after " + std::to_string(tree.Count());
    }
    if (outcome.find(wanted) == std::string::npos) {
        // The child's stderr is what googletest prints when a death test fails, so the real
        // outcome can be read there.
        std::fprintf(stderr, "%s", outcome.c_str());
        std::_Exit(5);
    }
    // _Exit ends the child at once, without running static destructors or exit handlers that could
    // change the exit code.
    std::_Exit(0);
}

class ThreatNamesLibrary : public platform::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // In this style the child starts the test program anew instead of only forking, so
        // libraries that earlier tests loaded into the parent, for example through Writer(), are
        // not inherited. Without it the first check in WriteThreatList could end the child with
        // code 2. Googletest restores its flags after each test, so other tests keep their style.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

}  // namespace

// Without the list control's library or the snap-in in the process the names cannot be loaded:
// the writer throws the loader's error, and the 12 lines and 2 masks written before, the list's
// item last, stay.
TEST_F(ThreatNamesLibrary, NeitherLoadedThrows) {
    // The count of 14 depends on FullOas() and on area 1: one more scan mask, or a new line
    // written ahead of the threat list, changes it. The empty path means that no snap-in is
    // loaded.
    EXPECT_EXIT(WriteThreatList({}, "Failed to load localization library after 14"),
                ::testing::ExitedWithCode(0), "");
}

// With only the snap-in loaded, the names come from the text library beside it (without it the
// writer would throw as above).
TEST_F(ThreatNamesLibrary, SnapinFolderServes) {
    // copy_file does not create folders, so this has to come first. The child repeats the whole
    // test body up to EXPECT_EXIT and so makes its own copies. As copy_file fails on an existing
    // target, root() must not still hold the parent's files there.
    fs::create_directories(root() / "snapin");
    fs::copy_file(SNAPIN_MODULE_COPY, root() / "snapin" / "libconsolesnap.so");
    fs::copy_file(LISTPANE_LIBRARY, root() / "snapin" / "liblistpane.so");
    // The wanted text ends with the indent of the next level, so the named type must also have
    // child lines, which means that the writer went on after loading the names.
    EXPECT_EXIT(
        WriteThreatList(root() / "snapin" / "libconsolesnap.so", "\n  Неизвестно [expanded]\n    "),
        ::testing::ExitedWithCode(0), "");
}

// With the list control's library loaded its own texts name the types.
TEST(ScanSettingsTree, ThreatNamesFromListControl) {
    S::OasScanSettings settings = FullOas();
    // Changes only this test's data, since FullOas() builds new entries on each call.
    settings.AdvancedActions.front()->Verdict = 99;
    const std::string dump =
        Written([&](HWND tree) { Writer().WriteOasSummary(tree, nullptr, settings, 1); });
    EXPECT_NE(dump.find("\n  Неизвестно [expanded]\n"), std::string::npos) << dump;
}
