// The Isilon task's scan settings sheet and its actions-by-threat-type sheet, run modally as a
// person uses them: the scan-type rule and its placeholder, the masks, the limits, the actions
// written back, the locks, and the default table with the other certainties left alone.
#include "behaviour_test_support.h"
#include "isilon_behaviour.h"
#include "isilon_settings_sheet.h"
#include "snapcore_test_support.h"

#include "controls/up_down.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/window.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;
namespace IA = Orvex::IsilonActions;
using Orvex::CIsilonAdvancedBehaviourSheet;
using Orvex::CIsilonProtSettingsSheet;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;
using snapcore_test::Choose;
using snapcore_test::ComboDump;
using snapcore_test::RowText;
using snapcore_test::Utf8;
using Verdict = S::ICAPScannerSettings::ActionsOnVerdict;

boost::shared_ptr<Verdict> Entry(LONG type, std::vector<std::array<LONG, 3>> actions) {
    auto verdict = boost::make_shared<Verdict>();
    verdict->Verdict = type;
    for (const auto& [certainty, first, second] : actions) {
        auto entry = boost::make_shared<Verdict::ActionsOnCertainty>();
        entry->DetectCertainty = certainty;
        entry->FirstAction.ActionType = first;
        entry->SecondAction.ActionType = second;
        verdict->Actions.push_back(entry);
    }
    return verdict;
}

std::wstring Text(HWND page, int id) {
    wchar_t text[2048] = {};
    GetDlgItemTextW(page, id, text, 2048);
    return text;
}

bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }

// The sheet over the record, its pages driven by the steps, then OK; the record read back.
S::IcapScanSettings RunSheet(const S::IcapScanSettings& record, bool locked, UiScript& script) {
    CIsilonProtSettingsSheet sheet({}, L"Настройки защиты ICAP-хранилищ");
    sheet.SetData(record, locked);
    EXPECT_EQ(sheet.DoModal(nullptr), IDOK);
    EXPECT_TRUE(script.done());
    S::IcapScanSettings out = record;
    sheet.GetData(out);
    return out;
}

// Catches a page never shown that returns other than it was given: delete written back as
// disinfect, a size limit rounded to megabytes, the placeholder read as a mask.
TEST(IsilonSettingsSheet, PagesNeverShownReturnWhatTheyWereGiven) {
    S::IcapScanSettings record;
    record.ScanType = 4;
    record.InfectedFirstAction.ActionType = S::kActionDelete;
    record.InfectedSecondAction.ActionType = S::kActionQuarantine;
    record.SuspiciousFirstAction.ActionType = S::kActionQuarantine;
    record.SuspiciousSecondAction.ActionType = S::kActionDisinfect;
    record.SizeLimit = 8388609;
    record.ExcludeMasks = {L"*.tmp", L"*.log"};
    record.AdvancedActions = {Entry(3, {{0, 5, 4}})};
    CIsilonProtSettingsSheet sheet({}, L"x");
    sheet.SetData(record, false);
    S::IcapScanSettings out;
    sheet.GetData(out);
    EXPECT_EQ(out, record);
}

// Catches the mask button enabled for another scan type, text 882 missing for type 4 without
// masks or returned as a mask, the compound boxes mixed up, and Cancel of the mask dialog
// changing the text.
TEST(IsilonSettingsSheet, ScanTypeRuleAndTheMaskDialog) {
    S::IcapScanSettings record;
    record.ScanType = 4;
    record.ScanMailBases = true;
    record.ScanOle = false;
    UiScript script;
    script
        .WhenSheet([](SheetDriver& s) {
            const HWND page = s.Page();
            EXPECT_EQ(IsDlgButtonChecked(page, 609), BST_CHECKED);
            EXPECT_EQ(Utf8(Text(page, 610)), "Список расширений пуст");
            EXPECT_TRUE(Enabled(page, 611));
            EXPECT_EQ(IsDlgButtonChecked(page, 612), BST_CHECKED);
            EXPECT_EQ(IsDlgButtonChecked(page, 532), BST_UNCHECKED);
            s.PageDriver().Click(607);
        })
        .WhenSheet([](SheetDriver& s) {
            EXPECT_FALSE(Enabled(s.Page(), 611));
            EXPECT_EQ(Text(s.Page(), 610), L"");
            s.PageDriver().Click(609);
        })
        .WhenSheet([](SheetDriver& s) {
            EXPECT_EQ(Utf8(Text(s.Page(), 610)), "Список расширений пуст");
            s.PageDriver().Click(611);
        })
        .WhenDialog(123,
                    [](DialogDriver& d) {
                        SetDlgItemTextW(d.dialog(), 1049, L"b");
                        d.Click(208);
                    })
        .WhenDialog(123, [](DialogDriver& d) { d.Click(IDOK); })
        .WhenSheet([](SheetDriver& s) {
            EXPECT_EQ(Utf8(Text(s.Page(), 610)), "*.b");
            s.Ok();
        });
    const S::IcapScanSettings out = RunSheet(record, false, script);
    EXPECT_EQ(out.ScanType, 4);
    EXPECT_EQ(out.ScanExtensionMasks, (std::vector<std::wstring>{L"*.b"}));
    EXPECT_TRUE(out.ScanMailBases);
    EXPECT_FALSE(out.ScanOle);
}

// Catches ScanType 4 without masks coming back with the placeholder as a mask, and masks held
// as one entry with a blank between them kept as one.
TEST(IsilonSettingsSheet, MasksAreSplitAndThePlaceholderIsNoMask) {
    const struct {
        std::vector<std::wstring> masks;
        std::vector<std::wstring> stored;
    } cases[] = {{{}, {}}, {{L"*.a *.b", L"*.c,*.d"}, {L"*.a", L"*.b", L"*.c", L"*.d"}}};
    for (const auto& c : cases) {
        S::IcapScanSettings record;
        record.ScanType = 4;
        record.ScanExtensionMasks = c.masks;
        UiScript script;
        script.WhenSheet([](SheetDriver& s) { s.Ok(); });
        const S::IcapScanSettings out = RunSheet(record, false, script);
        EXPECT_EQ(out.ScanType, 4);
        EXPECT_EQ(out.ScanExtensionMasks, c.stored);
    }
}

// Catches an untouched radio group rewritten with the pair of its choice, a changed group not
// rewritten, and the actions by threat type unreachable or filled with other than the table.
TEST(IsilonSettingsSheet, ActionsWrittenBackAndTheDefaultTable) {
    S::IcapScanSettings record;
    record.InfectedFirstAction.ActionType = S::kActionDelete;
    record.InfectedSecondAction.ActionType = S::kActionDelete;
    record.SuspiciousFirstAction.ActionType = S::kActionQuarantine;
    record.SuspiciousSecondAction.ActionType = S::kActionQuarantine;
    UiScript script;
    script.WhenSheet([](SheetDriver& s) { s.SelectTab(1); })
        .WhenSheet([](SheetDriver& s) {
            const HWND page = s.Page();
            EXPECT_EQ(IsDlgButtonChecked(page, 533), BST_CHECKED) << "delete shows as disinfect";
            EXPECT_EQ(IsDlgButtonChecked(page, 535), BST_CHECKED);
            EXPECT_FALSE(Enabled(page, 208));
            s.PageDriver().Click(206).Click(614);
        })
        .WhenSheet([](SheetDriver& s) {
            EXPECT_TRUE(Enabled(s.Page(), 208));
            EXPECT_FALSE(Enabled(s.Page(), 533));
            s.PageDriver().Click(208);
        })
        .WhenSheet([](SheetDriver& s) {
            // The actions-by-threat-type sheet over the default table.
            EXPECT_EQ(Utf8(RowText(GetDlgItem(s.Page(), 556), 0, 1)), "Лечить");
            EXPECT_EQ(Utf8(RowText(GetDlgItem(s.Page(), 556), 2, 1)), "Помещать на карантин");
            s.Ok();
        })
        .WhenSheet([](SheetDriver& s) { s.Ok(); });
    const S::IcapScanSettings out = RunSheet(record, false, script);
    EXPECT_EQ(out.InfectedFirstAction.ActionType, S::kActionDelete) << "left as it was given";
    EXPECT_EQ(out.InfectedSecondAction.ActionType, S::kActionDelete);
    EXPECT_EQ(out.SuspiciousFirstAction.ActionType, S::kActionSkip);
    EXPECT_EQ(out.SuspiciousSecondAction.ActionType, S::kActionSkip);
    EXPECT_TRUE(out.UseAdvancedActions);
    EXPECT_EQ(snapcore_test::ActionListDump(out.AdvancedActions),
              "1: {0,1,4}\n2: {0,1,4}\n3: {0,5,4}\n4: {0,5,4}\n5: {0,5,4}\n6: {0,5,4}\n"
              "7: {0,5,4}\n");
}

// Catches 8 MB not shown for 8388608 bytes or not stored as 8388608, numbers outside 1 to 999
// left as typed, and the two list dialogs' lists not reaching the exclusions.
TEST(IsilonSettingsSheet, LimitsAndExclusions) {
    S::IcapScanSettings record;
    record.SizeLimit = 8388608;
    record.UseExcludeMasks = true;
    record.ExcludeMasks = {L"*.tmp"};
    UiScript script;
    script.WhenSheet([](SheetDriver& s) { s.SelectTab(2); })
        .WhenSheet([](SheetDriver& s) {
            const HWND page = s.Page();
            EXPECT_EQ(Text(page, 623), L"8");
            EXPECT_EQ(Text(page, 616), L"*.tmp");
            EXPECT_TRUE(Enabled(page, 611));
            EXPECT_FALSE(Enabled(page, 625));
            SetDlgItemTextW(page, 620, L"5000");
            EXPECT_EQ(Text(page, 620), L"999");
            SetDlgItemTextW(page, 620, L"0");
            EXPECT_EQ(Text(page, 620), L"1");
            SetDlgItemTextW(page, 623, L"9");
            SetDlgItemTextW(page, 623, L"8");
            s.PageDriver().Click(611);
        })
        .WhenDialog(123,
                    [](DialogDriver& d) {
                        SetDlgItemTextW(d.dialog(), 1049, L"bak");
                        d.Click(208);
                    })
        .WhenDialog(123, [](DialogDriver& d) { d.Click(IDOK); })
        .WhenSheet([](SheetDriver& s) {
            EXPECT_EQ(Text(s.Page(), 616), L"*.tmp; *.bak");
            s.PageDriver().Click(617).Click(625);
        })
        .WhenDialog(158,
                    [](DialogDriver& d) {
                        SetDlgItemTextW(d.dialog(), 1049, L"Worm.Generic");
                        d.Click(208);
                    })
        .WhenDialog(158, [](DialogDriver& d) { d.Click(IDOK); })
        .WhenSheet([](SheetDriver& s) {
            EXPECT_EQ(Text(s.Page(), 618), L"Worm.Generic");
            s.Ok();
        });
    const S::IcapScanSettings out = RunSheet(record, false, script);
    EXPECT_TRUE(out.UseExcludeThreats);
    EXPECT_EQ(out.ExcludeThreats, (std::vector<std::wstring>{L"Worm.Generic"}));
    EXPECT_EQ(out.SizeLimit, 8388608u);
    EXPECT_EQ(out.TimeLimit, 1u);
    EXPECT_EQ(out.ExcludeMasks, (std::vector<std::wstring>{L"*.tmp", L"*.bak"}));
}

// Catches a locked sheet whose controls can be edited, and a locked list written back.
TEST(IsilonSettingsSheet, LockedSheetEditsNothing) {
    S::IcapScanSettings record;
    record.UseAdvancedActions = true;
    UiScript script;
    for (int tab = 0; tab < 3; ++tab) {
        script.WhenSheet([tab](SheetDriver& s) { s.SelectTab(tab); })
            .WhenSheet([tab](SheetDriver& s) {
                const HWND page = s.Page();
                for (int id : {606, 611, 532, 533, 206, 614, 615, 618, 623}) {
                    if (GetDlgItem(page, id) != nullptr) {
                        EXPECT_FALSE(Enabled(page, id)) << tab << " " << id;
                    }
                }
                if (tab == 2) s.Ok();
            });
    }
    const S::IcapScanSettings out = RunSheet(record, true, script);
    EXPECT_TRUE(out.AdvancedActions.empty()) << "the locked list comes back as given";
}

// Catches the defaults of the table, a second action offered equal to the first, "Пропускать"
// first leaving the second enabled, and the entries of other certainties touched.
TEST(IsilonBehaviourSheet, SecondActionRulesAndOtherCertainties) {
    CIsilonAdvancedBehaviourSheet sheet({}, L"Выбор действий в зависимости от типа угроз");
    sheet.SetData({Entry(1, {{1, 2, 2}, {0, 1, 5}})}, false);
    UiScript script;
    script.WhenSheet([](SheetDriver& s) {
        const HWND page = s.Page();
        EXPECT_EQ(ComboDump(page, 553), "[1] 5 4");
        EXPECT_EQ(ComboDump(page, 554), "[5] 4");
        Choose(page, 553, 5);
        EXPECT_EQ(ComboDump(page, 554), "1 [4]") << "the second equal to the first is skipped";
        Choose(page, 553, 4);
        EXPECT_EQ(ComboDump(page, 554), "1 5 [4] (disabled)");
        Choose(page, 553, 1);
        EXPECT_EQ(ComboDump(page, 554), "5 [4]");
        s.Ok();
    });
    ASSERT_EQ(sheet.DoModal(nullptr), IDOK);
    IA::List out;
    sheet.GetData(out);
    EXPECT_EQ(snapcore_test::ActionListDump(out),
              "1: {1,2,2} {0,1,4}\n2: {0,1,4}\n3: {0,5,4}\n4: {0,5,4}\n5: {0,5,4}\n6: {0,5,4}\n"
              "7: {0,5,4}\n");
}

// Catches "По умолчанию" acting on No, not restoring the table on Yes, and a locked page whose
// actions can be changed.
TEST(IsilonBehaviourSheet, DefaultsAskAndLocksHold) {
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        CIsilonAdvancedBehaviourSheet sheet({}, L"x");
        sheet.SetData({Entry(3, {{0, 4, 4}})}, locked);
        UiScript script;
        if (locked) {
            script.WhenSheet([](SheetDriver& s) {
                const HWND page = s.Page();
                EXPECT_FALSE(Enabled(page, 553));
                EXPECT_FALSE(Enabled(page, 554));
                EXPECT_FALSE(Enabled(page, 557));
                EXPECT_TRUE(Enabled(page, 555)) << "the types are still browsed";
                s.Ok();
            });
        } else {
            script.WhenSheet([](SheetDriver& s) { DialogDriver(s.Page()).Click(557); })
                .AnswerMessageBox(IDNO)
                .WhenSheet([](SheetDriver& s) {
                    EXPECT_EQ(Utf8(RowText(GetDlgItem(s.Page(), 556), 2, 1)), "Пропускать");
                    DialogDriver(s.Page()).Click(557);
                })
                .AnswerMessageBox(IDYES)
                .WhenSheet([](SheetDriver& s) { s.Ok(); });
        }
        ASSERT_EQ(sheet.DoModal(nullptr), IDOK);
        EXPECT_TRUE(script.done());
        IA::List out;
        sheet.GetData(out);
        EXPECT_EQ(snapcore_test::ActionListDump(out).substr(0, 11),
                  locked ? "3: {0,4,4}\n" : "3: {0,5,4}\n");
        if (!locked) {
            ASSERT_EQ(script.asked().size(), 2u);
            EXPECT_NE(Utf8(script.asked()[0]).find("Вы действительно хотите восстановить"),
                      std::string::npos);
        }
    }
}

}  // namespace
