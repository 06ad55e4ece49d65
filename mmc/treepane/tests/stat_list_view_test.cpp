// The statistics list through real list messages: rows and groups keeping their texts and
// numbers while hidden, highlighted rows red and bold only while not 0 (the custom-draw answers
// read back from the painting), the height fitted to the rows; and the task statistics table:
// the five task types' rows and values, the short and full views, the text mode and back.
#include "stat_list_view.h"

#include "atl/window.h"
#include "datastruct/record_io.h"
#include "ui_host/display_list.h"

#include "com/bstr.h"
#include "com/owners.h"
#include "controls/list_view.h"
#include "testing/variant_builders.h"
#include "user/control_messages.h"
#include "user/geometry.h"
#include "user/message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Orvex::TreePane::CStatListView;
using Orvex::TreePane::TaskStatisticsTable;

// Hands the list's custom drawing to it and records the answers.
class Page : public CDialogImplBase {
public:
    // The map sends WM_NOTIFY to OnNotify. A list reports its painting to its parent window, so
    // the page has to pass the draw requests on.
    BEGIN_MSG_MAP(Page)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    END_MSG_MAP()

    LRESULT OnNotify(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
        auto* header = reinterpret_cast<NMHDR*>(lparam);
        // Notifications from other windows, other codes and those arriving before SetUp has set
        // `list` are declined. Setting handled to FALSE leaves them to default processing.
        if (list == nullptr || header->hwndFrom != list->m_hWnd || header->code != NM_CUSTOMDRAW) {
            handled = FALSE;
            return 0;
        }
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lparam);
        // The answer has to go back to the control. It decides whether the later item and subitem
        // stages are sent at all, so dropping it would leave `answers` empty.
        const LRESULT answer = list->OnCustomDraw(draw);
        // Earlier stages concern the whole list or a whole row and carry no cell, so they are
        // answered but not recorded. The colour is read after the call, as OnCustomDraw left it.
        if (draw->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
            answers.push_back(
                {static_cast<int>(draw->nmcd.dwItemSpec), draw->iSubItem, answer, draw->clrText});
        }
        return answer;
    }

    struct Answer {
        int item;
        int subItem;
        LRESULT result;
        COLORREF color;
    };
    // Not owned. It stays null until the list has been subclassed in SetUp.
    CStatListView* list = nullptr;
    std::vector<Answer> answers;
};

class StatListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The baseline is taken before a window exists. TearDown compares against it while list_
        // and page_ are still alive, so their GDI objects must go with the windows and not wait
        // for the destructors.
        gdiBefore_ = ui_host::GdiObjectCount();
        ASSERT_NE(page_.CreateIn(GetModuleHandleW(nullptr), 9120, nullptr, 0), nullptr);
        // The list is control 288 of dialog 9120, taken over by subclassing. The dialog must
        // therefore exist first, and destroying the page destroys the list window too.
        ASSERT_TRUE(list_.SubclassWindow(GetDlgItem(page_.m_hWnd, 288)));
        page_.list = &list_;
    }
    void TearDown() override {
        page_.DestroyWindow();
        EXPECT_EQ(ui_host::GdiObjectCount(), gdiBefore_);
    }
    // Every item as "name=value".
    std::vector<std::wstring> Items() const {
        std::vector<std::wstring> items;
        CListViewCtrl list = list_.List();
        for (int i = 0; i < list.GetItemCount(); ++i) {
            // Fresh zeroed buffers for each row make a failed read show as empty text instead of
            // the previous row's text.
            wchar_t name[128] = {};
            wchar_t value[128] = {};
            list.GetItemText(i, 0, name, 128);
            list.GetItemText(i, 1, value, 128);
            items.push_back(std::wstring(name) + L"=" + value);
        }
        return items;
    }
    int Columns() const { return list_.List().GetHeader().GetItemCount(); }

    Page page_;
    CStatListView list_;
    int gdiBefore_ = 0;
};

// The columns and their widths; rows of a hidden group keep their texts and numbers and come
// back in row order, texts before numbers; rows out of range are ignored.
TEST_F(StatListViewTest, RowsAndGroups) {
    // No row has been added yet, so both columns come from subclassing alone. The value column has
    // a fixed 80 pixels and the name column takes the rest of the client width.
    ASSERT_EQ(Columns(), 2);
    RECT client{};
    list_.GetClientRect(&client);
    EXPECT_EQ(list_.List().GetColumnWidth(1), 80);
    EXPECT_EQ(list_.List().GetColumnWidth(0), client.right - 80);

    // AddRow returns the row's index, which later calls use. Rows 1 and 2 go to group 1, rows 0
    // and 3 to group 0, so hiding group 1 takes rows out of the middle.
    EXPECT_EQ(list_.AddRow(L"Первая", false, 0, false), 0);
    EXPECT_EQ(list_.AddRow(L"Вторая", true, 1, false), 1);
    EXPECT_EQ(list_.AddRow(L"Третья", false, 1, false), 2);
    EXPECT_EQ(list_.AddRow(L"Четвёртая", false, 0, false), 3);
    EXPECT_EQ(Items(),
              (std::vector<std::wstring>{L"Первая=0", L"Вторая=0", L"Третья=0", L"Четвёртая=0"}));
    list_.SetNumber(1, 7);
    list_.SetText(2, L"текст");
    // Rows 9 and -1 do not exist. Both calls must leave the four rows as they are.
    list_.SetNumber(9, 1);
    list_.SetText(-1, L"нет");
    list_.SetGroupVisible(1, false, false);
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"Первая=0", L"Четвёртая=0"}));
    // Indexes mean rows as added, not positions in the list. With group 1 hidden, row 3 stands at
    // list position 1, yet SetNumber(3, -5) must reach it and SetText(1) must reach the hidden
    // row.
    list_.SetText(1, L"скрытый текст");
    list_.SetNumber(3, -5);
    // Hiding a group that is already hidden must not disturb what its rows keep. Row 1 held the
    // number 7 and then got a text while hidden, and the text is what comes back.
    list_.SetGroupVisible(1, false, false);
    list_.SetGroupVisible(1, true, false);
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"Первая=0", L"Вторая=скрытый текст",
                                                  L"Третья=текст", L"Четвёртая=-5"}));
    list_.SetNumber(1, 3);
    EXPECT_EQ(Items()[1], L"Вторая=3") << "a number replaces the text";
    // A row added to a hidden group is kept but not listed.
    list_.SetGroupVisible(2, false, false);
    // Group 2 had no rows when it was hidden, so the hidden state belongs to the group number and
    // applies to rows added later.
    list_.AddRow(L"Пятая", false, 2, false);
    EXPECT_EQ(Items().size(), 4u);
    // Clear drops the hidden groups along with the rows. Otherwise new rows using group 2 would
    // stay unlisted.
    list_.Clear();
    EXPECT_TRUE(Items().empty());
    EXPECT_TRUE(list_.hiddenGroups().empty());
}

// A highlighted row is red and bold while its number is not 0; others keep the default.
TEST_F(StatListViewTest, HighlightedRowsOnlyWhenNotZero) {
    // The three rows cover the cases: row 0 is highlighted with 1, row 1 is plain with 5, and row
    // 2 is highlighted but still 0. Only row 0 may turn red.
    list_.AddRow(L"Угрозы", true, 0, false);
    list_.AddRow(L"Проверено", false, 0, false);
    list_.AddRow(L"Ошибки", true, 0, false);
    list_.SetNumber(0, 1);
    list_.SetNumber(1, 5);
    InvalidateRect(list_.m_hWnd, nullptr, TRUE);
    // UpdateWindow paints before it returns, so the recorded answers and the drawn operations can
    // be read straight away.
    UpdateWindow(list_.m_hWnd);
    ASSERT_FALSE(page_.answers.empty());
    for (const auto& answer : page_.answers) {
        SCOPED_TRACE(answer.item);
        // The name cell comes first and switches the font, so its answer must be CDRF_NEWFONT. The
        // value cell that follows is checked for colour alone.
        if (answer.item == 0 && answer.subItem == 0) {
            EXPECT_EQ(answer.result, CDRF_NEWFONT);
            EXPECT_EQ(answer.color, RGB(255, 0, 0));
        } else if (answer.item == 0) {
            EXPECT_EQ(answer.color, RGB(255, 0, 0)) << "the bold font is selected once per item";
        } else {
            EXPECT_EQ(answer.result, CDRF_DODEFAULT);
            EXPECT_NE(answer.color, RGB(255, 0, 0));
        }
    }
    int red = 0;
    bool boldName = false;
    for (const auto& op : ui_host::WindowOps(list_.m_hWnd)) {
        if (op.kind != ui_host::OpKind::kText) continue;
        const bool isRed = op.text_color == RGB(255, 0, 0);
        // The comparison works both ways: the name and the "1" of row 0 must be red, and other
        // text such as "5" or "0" must not be.
        EXPECT_EQ(isRed, op.text == L"Угрозы" || op.text == L"1") << op.text;
        if (op.font.weight == 700) {
            EXPECT_TRUE(isRed) << op.text;
        }
        boldName = boldName || (op.text == L"Угрозы" && op.font.weight == 700);
        red += isRed ? 1 : 0;
    }
    // Two red texts are expected, the name and the value of row 0. The count also proves that the
    // loop above met them.
    EXPECT_EQ(red, 2);
    EXPECT_TRUE(boldName);
}

// The height is fitted to the rows listed.
TEST_F(StatListViewTest, FitHeight) {
    // The last argument is true just for the third row, so the fit is asked for once, when all the
    // rows are in.
    for (int i = 0; i < 3; ++i) list_.AddRow(L"Строка", false, 0, i == 2);
    RECT item{};
    // LVM_GETITEMRECT reads the wanted part of the item from `left` before it overwrites the
    // rectangle.
    item.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageW(list_.m_hWnd, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item)));
    RECT window{};
    RECT client{};
    list_.GetWindowRect(&window);
    list_.GetClientRect(&client);
    // The frame is the window height less the client height. If the last row ended at 60, the
    // client area would have to be 62 high, with the frame added on top.
    const int frame = (window.bottom - window.top) - client.bottom;
    EXPECT_EQ(window.bottom - window.top, frame + item.bottom + 2);
    EXPECT_EQ(list_.List().GetColumnWidth(1), 80);
}

// The statistics record of a task type in its byte-array form.
template <class Record, class Write>
platform::unique_variant Blob(const Record& record, Write write) {
    platform::unique_variant v;
    // A failed write is reported here, but the variant is still returned so that the caller's own
    // checks run as well.
    EXPECT_TRUE(Orvex::detail::RecordToBytes(record, v.get(), write));
    return v;
}

// Each task type's rows in the full and the short view, and its values, written by the call
// that builds the rows.
TEST_F(StatListViewTest, TaskTypesRowsAndValues) {
    Orvex::IcapTaskStatistics icap;
    // The non-zero values include the first and last rows, 17 and 1, so a shifted or cut list of
    // rows shows up.
    icap.Scan.ThreatsDetected = 17;
    icap.Scan.InfectedDetected = 3;
    icap.Scan.ObjectsScanned = 1;
    Orvex::NubisTaskStatistics nubis;
    nubis.FileRequestsSent = 1;
    nubis.UntrustedVerdicts = 2;
    nubis.NotBackedUp = 10;
    Orvex::AppControlTaskStatistics control;
    // Four different values tell the fields apart. The rows do not follow this order: the blocked
    // count 2 is listed before the allowed count 1.
    control.StartsAllowed = 1;
    control.ProcessesBlocked = 2;
    control.AverageRequestTime = 3;
    control.ProcessingErrors = 4;
    Orvex::CheckAppIntegrityTaskStatistics integrity{5, 6, 7};
    Orvex::RuleGeneratorTaskStatistics rules;
    rules.FilesProcessed = 1;
    rules.RuleErrors = 5;
    struct Case {
        ULONG type;
        platform::unique_variant blob;
        std::vector<std::wstring> full;
        // How many leading rows of `full` remain in the short view. Types 514 and 4102 shrink from
        // 16 and 9 rows to 3, while the other three types keep all their rows.
        std::size_t shortRows;
    };
    std::vector<Case> cases;
    cases.push_back(
        {514,
         Blob(icap, Orvex::SerializeIcapStatistics),
         {L"Обнаружено угроз=17", L"Обнаружено зараженных объектов=3",
          L"Обнаружено подозрительных объектов=0", L"Не вылечено объектов=0",
          L"Объектов, не помещенных на карантин=0", L"Не удалено объектов=0",
          L"Не проверено объектов=0", L"Объектов, не помещенных в резервное хранилище=0",
          L"Ошибок проверки=0", L"Вылечено объектов=0", L"Помещено на карантин=0",
          L"Помещено в резервное хранилище=0", L"Удалено объектов=0",
          L"Защищенных паролем объектов=0", L"Поврежденных объектов=0", L"Проверено объектов=1"},
         3});
    cases.push_back(
        {4102,
         Blob(nubis, Orvex::SerializeNubisStatistics),
         {L"Отправлено файловых запросов=1", L"Получено недоверенных вердиктов=2",
          L"Ошибки отправки запросов=0", L"Вылечено объектов=0", L"Удалено объектов=0",
          L"Помещено в резервное хранилище=0", L"Не вылечено объектов=0", L"Не удалено объектов=0",
          L"Объектов, не помещенных в резервное хранилище=10"},
         3});
    cases.push_back({4103,
                     Blob(control, Orvex::SerializeAppControlStatistics),
                     {L"Заблокировано=2", L"Разрешено=1", L"Ошибок проверки=4",
                      L"Среднее время обработки (мс)=3"},
                     4});
    cases.push_back({8195,
                     Blob(integrity, Orvex::SerializeCheckAppIntegrityStatistics),
                     {L"Проверено файлов=5", L"Целостность модуля проверена=6",
                      L"Целостность модуля нарушена=7"},
                     3});
    cases.push_back(
        {8196,
         Blob(rules, Orvex::SerializeRuleGeneratorStatistics),
         {L"Обработано файлов=1", L"Правил по цифровому сертификату=0", L"Правил по хэшу SHA256=0",
          L"Правил по пути к файлу=0", L"Ошибок генерации правил=5"},
         5});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Each case puts a new table on the same list, so building the rows must also replace
        // those left by the previous type.
        TaskStatisticsTable table(&list_);
        // The result tells whether rows were built, not whether the record was accepted. The
        // second call with the same record returns false because the rows already stand.
        EXPECT_TRUE(table.SetStatistics(c.type, *c.blob.get())) << "the rows are built";
        EXPECT_EQ(Items(), c.full) << "with this call's values";
        EXPECT_FALSE(table.SetStatistics(c.type, *c.blob.get()));
        // Toggling rebuilds the rows without values, since the table does not refill them from the
        // last record. The next SetStatistics must write even an identical record.
        table.ToggleFullView();
        EXPECT_FALSE(table.fullView());
        const std::vector<std::wstring> shown = Items();
        ASSERT_EQ(shown.size(), c.shortRows);
        for (const auto& item : shown)
            EXPECT_EQ(item.back(), L'0') << "zeros until the next record";
        EXPECT_FALSE(table.SetStatistics(c.type, *c.blob.get()));
        EXPECT_EQ(Items(), std::vector<std::wstring>(c.full.begin(), c.full.begin() + c.shortRows))
            << "the same record is written again after the rows were rebuilt";
        table.ToggleFullView();
        EXPECT_EQ(Items().size(), c.full.size());
    }
}

// A text in place of the records: one row with the text and no value column; the next record
// brings the columns, rows and values back. Unknown task types and unreadable records write
// nothing.
TEST_F(StatListViewTest, TextModeAndBack) {
    TaskStatisticsTable table(&list_);
    platform::unique_variant empty;
    // An empty variant is neither a text nor a record, so no rows are built for the type.
    EXPECT_FALSE(table.SetStatistics(4103, *empty.get()));
    EXPECT_TRUE(Items().empty());

    platform::unique_variant text;
    text.get()->vt = VT_BSTR;
    // The variant takes ownership of the string. With vt set to VT_BSTR, clearing the variant
    // frees it.
    text.get()->bstrVal = SysAllocString(L"Статистика недоступна");
    EXPECT_FALSE(table.SetStatistics(4103, *text.get()));
    EXPECT_TRUE(table.textMode());
    EXPECT_EQ(Columns(), 1);
    ASSERT_EQ(list_.List().GetItemCount(), 1);
    wchar_t shown[128] = {};
    list_.List().GetItemText(0, 0, shown, 128);
    EXPECT_STREQ(shown, L"Статистика недоступна");
    RECT client{};
    list_.GetClientRect(&client);
    // The single column is 218 wide unless the client area is too narrow: a client width of 200
    // would give 198.
    EXPECT_EQ(list_.List().GetColumnWidth(0), std::min(218, static_cast<int>(client.right) - 2))
        << "at most the client's width";

    Orvex::AppControlTaskStatistics control;
    control.ProcessesBlocked = 9;
    const auto blob = Blob(control, Orvex::SerializeAppControlStatistics);
    // True again, because leaving the text mode means building the columns and rows anew.
    EXPECT_TRUE(table.SetStatistics(4103, *blob.get()));
    EXPECT_FALSE(table.textMode());
    EXPECT_EQ(Columns(), 2);
    EXPECT_EQ(Items(),
              (std::vector<std::wstring>{L"Заблокировано=9", L"Разрешено=0", L"Ошибок проверки=0",
                                         L"Среднее время обработки (мс)=0"}));

    const auto garbage = platform::testing::Bytes({1, 2, 3});
    EXPECT_FALSE(table.SetStatistics(4103, *garbage.get()));
    EXPECT_EQ(Items()[0], L"Заблокировано=9") << "an unreadable record changes nothing";
    // Changing the type works without a record. The blob sent next is valid for type 4103, but
    // type 1 has no rows to write it to.
    table.SetTaskType(1);
    EXPECT_TRUE(Items().empty()) << "a task type not in the table shows an empty list";
    EXPECT_FALSE(table.SetStatistics(1, *blob.get()));
    EXPECT_TRUE(Items().empty());
}

}  // namespace
