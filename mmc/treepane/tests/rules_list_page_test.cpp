// The rule list page as a person uses it: rows made from the settings it is given, their cells'
// texts, links, keys and double clicks opening the rule dialog, rows deleted after the question,
// no context menu, and settings given again by a refresh that keep the edits made since.
#include "rules_list_page.h"

#include "golden.h"
#include "list_texts.h"
#include "module.h"
#include "recording_taskpad.h"
#include "ui_utils.h"

#include "localizer/task_settings_readers.h"

#include "com/owners.h"
#include "com/ref_counted.h"
#include "controls/list_view.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/input_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message.h"
#include "user/window.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;
using namespace Orvex::TreePane;
using pane_test::CellText;
using platform::com_ptr;
using platform::unique_variant;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::InputDriver;
using platform::testing::ui::UiScript;

// Origin 2 shows as "Добавленное пользователем" and 1 as "По умолчанию"; the fields not set here
// keep the defaults of the rule type.
boost::shared_ptr<S::ApplicationControlRule> Rule(const std::wstring& name, LONG origin = 2) {
    auto rule = boost::make_shared<S::ApplicationControlRule>();
    rule->NameOfRule = name;
    rule->OriginTypeOfRule = S::OriginTypeEnumeration{origin};
    return rule;
}

// Each name gets a rule object of its own, in the order given, so a test can change one by its
// index before giving the settings to the page.
S::ApplicationControlSettings Rules(std::initializer_list<const wchar_t*> names, LONG origin = 2) {
    S::ApplicationControlSettings settings;
    for (const wchar_t* name : names) settings.RuleCollection.value.push_back(Rule(name, origin));
    return settings;
}

// Turns settings into the variant form that SetData reads. The check is an EXPECT because an
// ASSERT cannot be used in a function that returns a value.
unique_variant Written(const S::ApplicationControlSettings& settings) {
    unique_variant v;
    EXPECT_TRUE(Orvex::WriteApplicationControlSettings(settings, v.get()));
    return v;
}

// The text must come from SysAllocString, since clearing a VT_BSTR variant frees it as a BSTR.
unique_variant Text(const wchar_t* text) {
    unique_variant v;
    v.get()->vt = VT_BSTR;
    v.get()->bstrVal = SysAllocString(text);
    return v;
}

std::vector<std::wstring> Names(const S::ApplicationControlSettings& settings) {
    std::vector<std::wstring> names;
    for (const auto& rule : settings.RuleCollection.Effective()) names.push_back(rule->NameOfRule);
    return names;
}

// Replaces the selection: row -1 addresses all rows, so the first message clears selection and
// focus everywhere, and then the given rows are selected one by one. An empty list of rows
// therefore just clears the selection.
void Select(HWND list, std::initializer_list<int> rows) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    state.state = LVIS_SELECTED;
    // The mask names the bits a message may change; with the focus bit left out, selecting rows
    // gives none of them the focus.
    state.stateMask = LVIS_SELECTED;
    for (int row : rows) {
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&state));
    }
}

// The search begins after the row passed in, so starting at -1 includes row 0, and each row found
// is the start of the next search. The message gives -1 when no selected row is left.
std::vector<int> Selected(HWND list) {
    std::vector<int> rows;
    for (int row = -1;;) {
        row = static_cast<int>(
            SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED));
        if (row < 0) return rows;
        rows.push_back(row);
    }
}

POINT RowPoint(HWND list, int row) {
    RECT rect{};
    // The message reads from rect.left which part of the row is wanted, then overwrites the whole
    // rectangle with the answer in client coordinates.
    rect.left = LVIR_LABEL;
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect));
    // Four pixels into the label and halfway down the row, so the point lies inside the row and
    // not on its edge. It is then turned into screen coordinates, the same kind that ClickLink
    // passes to the input driver.
    POINT point{rect.left + 4, (rect.top + rect.bottom) / 2};
    ClientToScreen(list, &point);
    return point;
}

// Holds a real page inside a visible parent window. Tests hand it settings with Give, act on it
// with Select, ClickLink and Key, and then compare two views: Current for the rules the page
// holds, Column for what the list shows. Input helpers empty the message queue before returning,
// so the checks after them see the finished result.
class RulesListPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000,
                                  800, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
        taskpad_ = platform::MakeRefCounted<pane_test::RecordingTaskpad>();
        // Init gives the page its task type and taskpad before the window is made. 4103 is the
        // type whose settings this page reads; SetDataKeepsEditsAcrossRefreshes shows 4102 reading
        // nothing.
        ASSERT_EQ(page_.Init(4103, taskpad_.get()), S_OK);
        ASSERT_NE(page_.CreatePage(parent_), nullptr);
        ::ShowWindow(page_.m_hWnd, SW_SHOW);
        // The list is a child control of the page, so it can be looked up only after CreatePage.
        list_ = GetDlgItem(page_.m_hWnd, 407);
        ASSERT_NE(list_, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when the page may have no window
        // yet. The page goes before its parent, which would otherwise destroy it as a child.
        if (page_.m_hWnd != nullptr) DestroyWindow(page_.m_hWnd);
        DestroyWindow(parent_);
    }
    // Only the second argument carries settings; the other variants are empty. The result of
    // SetData is kept while the queue is emptied, so a test can check both the result and the
    // settled list.
    HRESULT Give(const VARIANT& settings) {
        const unique_variant none;
        const HRESULT hr = page_.SetData(*none.get(), settings, *none.get(), *none.get(), L"", L"");
        pane_test::PumpMessages();
        return hr;
    }
    HRESULT Give(const S::ApplicationControlSettings& settings) {
        // The temporary variant lives until the end of the full expression, so it is still valid
        // while SetData reads it.
        return Give(*Written(settings).get());
    }
    int Count() const { return static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)); }
    std::vector<std::wstring> Column(int column) const {
        return pane_test::ColumnTexts(list_, column);
    }
    // Asks the page for its rules instead of reading the rows, so a difference between the held
    // rules and the list shows up.
    S::ApplicationControlSettings Current() const {
        S::ApplicationControlSettings settings;
        page_.GetSettings(settings);
        return settings;
    }
    // Clicks three pixels inside the link's top left corner, in screen coordinates. A dialog or
    // question opened by the click is modal and is answered by the script set up beforehand, so it
    // is closed again when this returns.
    void ClickLink(int id) {
        RECT rect{};
        GetWindowRect(GetDlgItem(page_.m_hWnd, id), &rect);
        InputDriver(GetCurrentThreadId(), NextTime()).Click(POINT{rect.left + 3, rect.top + 3});
        pane_test::PumpMessages();
    }
    void Key(WORD vk) {
        // Keyboard input goes to the window with the focus, and a link clicked earlier may have
        // taken it from the list.
        SetFocus(list_);
        InputDriver(GetCurrentThreadId(), NextTime()).Key(vk, false).Key(vk, true);
        pane_test::PumpMessages();
    }
    // Each driver starts 5000 ms after the one before, far beyond the usual double-click time of
    // 500 ms, so clicks of two separate calls are not joined into a double click. The first value
    // given is 105000.
    DWORD NextTime() { return time_ += 5000; }

    HWND parent_ = nullptr;
    HWND list_ = nullptr;
    CRulesListPage page_;
    com_ptr<pane_test::RecordingTaskpad> taskpad_;
    DWORD time_ = 100000;
};

// The seven columns with their headers and widths, and every value of a rule's fields as its
// cell's text; a value without a text leaves the cell empty.
TEST_F(RulesListPageTest, ColumnsAndCellTexts) {
    // The position in this table is the column index used throughout the tests: 0 action, 1 user,
    // 2 kind, 3 whether there are exclusions, 4 scope, 5 name, 6 origin.
    const struct {
        UINT header;
        int width;
    } columns[] = {{5231, 100}, {5234, 100}, {5232, 100}, {5236, 100},
                   {5235, 100}, {5230, 300}, {5233, 100}};
    // A list view has no message for its number of columns; its header control has.
    const HWND header = reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETHEADER, 0, 0));
    ASSERT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 7);
    for (int i = 0; i < 7; ++i) {
        wchar_t text[64] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = text;
        column.cchTextMax = 64;
        SendMessageW(list_, LVM_GETCOLUMNW, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&column));
        EXPECT_EQ(std::wstring(text), LoadText(columns[i].header)) << i;
        EXPECT_EQ(column.cx, columns[i].width) << i;
    }
    const DWORD style = static_cast<DWORD>(SendMessageW(list_, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    // Only these two bits are compared, so other extended styles may be set without failing the
    // test.
    EXPECT_EQ(style & (LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP),
              static_cast<DWORD>(LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP));

    // The values run through each known text and one step beyond: 3 has no text as action or
    // scope, 4 none as kind, and 0 none as action, scope or origin. The users cover a SID with an
    // account name, a SID shown as it stands, a text that is no SID, and an empty one.
    const struct Case {
        LONG action, type, target, origin;
        const wchar_t* user;
        bool excludes;
        std::vector<std::wstring> cells;
    } cases[] = {
        {1,
         1,
         1,
         1,
         L"S-1-5-18",
         false,
         {L"Разрешить", L"NT AUTHORITY\\SYSTEM", L"По цифровому сертификату", L"Нет",
          L"Исполняемые файлы", L"r", L"По умолчанию"}},
        {2,
         2,
         2,
         2,
         L"S-1-5-21-1-2-3-4242",
         true,
         {L"Запретить", L"S-1-5-21-1-2-3-4242", L"По хэшу SHA256", L"Да", L"Скрипты или пакеты MSI",
          L"r", L"Добавленное пользователем"}},
        {3,
         3,
         3,
         3,
         L"no sid",
         false,
         {L"", L"no sid", L"По пути", L"Нет", L"", L"r", L"Автоматически сгенерированное"}},
        {0, 4, 0, 0, L"", false, {L"", L"", L"", L"Нет", L"", L"r", L""}},
    };
    S::ApplicationControlSettings settings;
    for (const Case& c : cases) {
        auto rule = Rule(L"r");
        rule->ActionOfRule = S::ActionTypeEnumeration{c.action};
        rule->TypeOfRule = S::RuleTypeEnumeration{c.type};
        rule->TargetTypeOfRule = S::TargetTypeEnumeration{c.target};
        rule->OriginTypeOfRule = S::OriginTypeEnumeration{c.origin};
        rule->UserOrGroupOfRule = c.user;
        // One exclusion is enough to turn the cell from "Нет" to "Да"; its own content does not
        // appear in the row.
        if (c.excludes) rule->RuleExcludes.push_back(Rule(L"x"));
        settings.RuleCollection.value.push_back(rule);
    }
    ASSERT_EQ(Give(settings), S_OK);
    ASSERT_EQ(Count(), 4);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 7; ++column) {
            EXPECT_EQ(CellText(list_, row, column), cases[row].cells[column])
                << row << "," << column;
        }
    }
}

// A cut cell ends in "..." where the buffer has room for the dots and one character; shorter
// buffers get the cut text alone, and a text that fits is copied whole.
TEST(CopyCellText, CutsWithDotsWhereTheyFit) {
    // Sizes count the NUL. The 8 letters need size 9; size 8 leaves 7 characters, 4 letters and 3
    // dots; size 4 holds just the dots. At size 3 the dots no longer fit, so two letters are
    // given, and size 1 holds only the NUL.
    const struct {
        const wchar_t* text;
        int size;
        const wchar_t* expected;
    } cases[] = {
        {L"abcdefgh", 9, L"abcdefgh"}, {L"abcdefgh", 8, L"abcd..."},
        {L"abcdefgh", 5, L"a..."},     {L"abcdefgh", 4, L"..."},
        {L"abcdefgh", 3, L"ab"},       {L"abcdefgh", 2, L"a"},
        {L"abcdefgh", 1, L""},         {L"", 4, L""},
    };
    for (const auto& c : cases) {
        wchar_t buffer[16];
        // The filler makes an overrun visible: buffer[c.size] is the first character past the size
        // passed in, and with sizes up to 9 it stays inside the 16.
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        CopyCellText(c.text, buffer, c.size);
        EXPECT_EQ(std::wstring(buffer), c.expected) << c.size;
        EXPECT_EQ(buffer[c.size], L'#') << "nothing written past the buffer, " << c.size;
    }
    // With size 0 there is no room even for the NUL, so nothing may be written; a null buffer must
    // be accepted whatever the size says.
    wchar_t untouched = L'#';
    CopyCellText(L"abc", &untouched, 0);
    EXPECT_EQ(untouched, L'#');
    CopyCellText(L"abc", nullptr, 5);
}

// A name longer than the list's buffer ends in "..." in its cell.
TEST_F(RulesListPageTest, LongNameEndsInDots) {
    const std::wstring name(300, L'я');
    ASSERT_EQ(Give(Rules({name.c_str()})), S_OK);
    const std::wstring cell = CellText(list_, 0, 5, 1000);
    ASSERT_LT(cell.size(), name.size());
    // The length of the cut is left open: a cell of n characters must be the first n - 3 of the
    // name and then the dots.
    EXPECT_EQ(cell, name.substr(0, cell.size() - 3) + L"...");
}

// SetData: readable settings replace the rules; a text, another task type and unreadable
// settings leave them (the last with E_INVALIDARG); the same settings again keep edits made
// since, while a change of the service's settings replaces them.
TEST_F(RulesListPageTest, SetDataKeepsEditsAcrossRefreshes) {
    ASSERT_EQ(Give(Rules({L"a", L"b", L"c"})), S_OK);
    EXPECT_EQ(Column(5), (std::vector<std::wstring>{L"a", L"b", L"c"}));

    // The selection serves as a marker: it is gone if the list was reset and still there if the
    // list was left alone.
    Select(list_, {1});
    ASSERT_EQ(Give(*Text(L"Не удалось получить параметры").get()), S_OK);
    EXPECT_EQ(Names(Current()), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_EQ(Count(), 3);
    EXPECT_TRUE(Selected(list_).empty()) << "a text resets the list";

    unique_variant bad;
    bad.get()->vt = VT_I4;
    bad.get()->lVal = 7;
    EXPECT_EQ(Give(*bad.get()), E_INVALIDARG);
    EXPECT_EQ(Names(Current()), (std::vector<std::wstring>{L"a", L"b", L"c"}));

    // The user deletes "b"; the node's timer gives the settings it holds again.
    Select(list_, {1});
    UiScript script;
    // The answer has to be waiting before the key is pressed, because the question is modal and
    // opens inside Key.
    script.AnswerMessageBox(IDYES);
    Key(VK_DELETE);
    EXPECT_EQ(Names(Current()), (std::vector<std::wstring>{L"a", L"c"}));
    Select(list_, {0});
    // These equal the settings given last, not the rules now held (a and c). The page must
    // therefore compare with what it was given, or each refresh would bring "b" back.
    ASSERT_EQ(Give(Rules({L"a", L"b", L"c"})), S_OK);
    EXPECT_EQ(Names(Current()), (std::vector<std::wstring>{L"a", L"c"})) << "the edit stays";
    EXPECT_EQ(Selected(list_), (std::vector<int>{0})) << "the list is not reset";

    // The fourth rule makes these differ from the settings given last, so they replace everything,
    // and the deletion of "b" is lost with them.
    ASSERT_EQ(Give(Rules({L"a", L"b", L"c", L"d"})), S_OK);
    EXPECT_EQ(Names(Current()), (std::vector<std::wstring>{L"a", L"b", L"c", L"d"}))
        << "the service's settings changed";
    EXPECT_EQ(Count(), 4);

    // This page never gets a window: SetData and settings() are used on the object alone.
    CRulesListPage other;
    ASSERT_EQ(other.Init(4102, nullptr), S_OK);
    const unique_variant none;
    EXPECT_EQ(other.SetData(*none.get(), *Written(Rules({L"x"})).get(), *none.get(), *none.get(),
                            L"", L""),
              S_OK);
    EXPECT_TRUE(Names(other.settings()).empty()) << "another task type reads nothing";
}

// Editing: OK without a change keeps the origin "По умолчанию", a change makes it "Добавленное
// пользователем"; the dialog opens by link, Enter and a double click on the row, for the row
// selected, and only for exactly one row.
TEST_F(RulesListPageTest, EditKeepsOriginUntilChanged) {
    // Origin 1 for all three, so that a change to 2 can only come from an edit.
    ASSERT_EQ(Give(Rules({L"первое", L"второе", L"третье"}, 1)), S_OK);
    std::vector<std::wstring> opened;
    UiScript script;
    // The handlers are used up in order, one for each dialog opened: OK with nothing changed, OK
    // with a new name, and Cancel.
    script
        .WhenDialog(270,
                    [&](DialogDriver& d) {
                        opened.push_back(d.Text(342));
                        d.Click(IDOK);
                    })
        .WhenDialog(270,
                    [&](DialogDriver& d) {
                        opened.push_back(d.Text(342));
                        SetDlgItemTextW(d.dialog(), 342, L"второе изменённое");
                        d.Click(IDOK);
                    })
        .WhenDialog(270, [&](DialogDriver& d) {
            opened.push_back(d.Text(342));
            d.Click(IDCANCEL);
        });
    Select(list_, {0});
    ClickLink(324);
    EXPECT_EQ(Column(6)[0], L"По умолчанию") << "unchanged";
    Select(list_, {1});
    Key(VK_RETURN);
    EXPECT_EQ(Column(5)[1], L"второе изменённое");
    EXPECT_EQ(Column(6)[1], L"Добавленное пользователем");
    Select(list_, {0, 2});
    ClickLink(324);
    // A dialog opened here by mistake would use up the third handler and make the size 3.
    EXPECT_EQ(opened.size(), 2u) << "two rows selected: no dialog";
    Select(list_, {2});
    InputDriver input(GetCurrentThreadId(), NextTime());
    // Both clicks come from one driver with one start time, so they count as a double click on the
    // row; two ClickLink calls would not.
    input.Click(RowPoint(list_, 2)).Click(RowPoint(list_, 2));
    pane_test::PumpMessages();
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"первое", L"второе", L"третье"}));
    EXPECT_EQ(Column(6), (std::vector<std::wstring>{L"По умолчанию", L"Добавленное пользователем",
                                                    L"По умолчанию"}));
}

// Deleting rows 1 and 3 of five after the question removes exactly those; No removes nothing,
// and nothing is asked without a selection.
TEST_F(RulesListPageTest, DeletesSelectedRowsAfterQuestion) {
    ASSERT_EQ(Give(Rules({L"r0", L"r1", L"r2", L"r3", L"r4"})), S_OK);
    UiScript script;
    // In order: No for the link, Yes for the Delete key.
    script.AnswerMessageBox(IDNO).AnswerMessageBox(IDYES);
    Select(list_, {1, 3});
    ClickLink(325);
    EXPECT_EQ(Count(), 5) << "No";
    // Selected anew, so that this step does not depend on what No leaves selected.
    Select(list_, {1, 3});
    Key(VK_DELETE);
    // Removing from the front without allowing for the shift would fail here: with r1 gone, index
    // 3 is r4, and r0, r2, r3 would remain.
    EXPECT_EQ(Names(Current()), (std::vector<std::wstring>{L"r0", L"r2", L"r4"}));
    EXPECT_EQ(Column(5), (std::vector<std::wstring>{L"r0", L"r2", L"r4"}));
    EXPECT_TRUE(Selected(list_).empty());
    // The script notes each question with its texts; the link and the key must ask the same one.
    const std::wstring question = L"message box: " + LoadText(5051) + L" | " + LoadText(5248);
    EXPECT_EQ(script.asked(), (std::vector<std::wstring>{question, question}));
    Select(list_, {});
    ClickLink(325);
    EXPECT_EQ(script.asked().size(), 2u) << "nothing selected: no question";
}

// Adding: the dialog opens on a default rule (allow, executables, by certificate, everyone),
// and its rule comes back as the last row, "Добавленное пользователем", selected and focused.
TEST_F(RulesListPageTest, AddsRuleAsLastSelectedRow) {
    ASSERT_EQ(Give(Rules({L"r0", L"r1"})), S_OK);
    // A row is selected beforehand so that the check for exactly row 2 also proves the old
    // selection was cleared.
    Select(list_, {0});
    UiScript script;
    script.WhenDialog(270, [&](DialogDriver& d) {
        EXPECT_EQ(d.Text(476), L"Разрешить");
        EXPECT_EQ(d.Text(271), L"Исполняемые файлы");
        EXPECT_EQ(SendMessageW(d.Item(470), BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(d.Text(471), SidToAccountName(L"S-1-1-0"));
        // The text is typed without choosing a control, so this also relies on the name field
        // having the focus when the dialog opens.
        d.Type(L"новое");
        d.Click(IDOK);
    });
    ClickLink(410);
    ASSERT_EQ(Count(), 3);
    EXPECT_EQ(CellText(list_, 2, 5), L"новое");
    EXPECT_EQ(CellText(list_, 2, 6), L"Добавленное пользователем");
    EXPECT_EQ(CellText(list_, 2, 0), L"Разрешить");
    EXPECT_EQ(Selected(list_), (std::vector<int>{2}));
    EXPECT_EQ(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 2);
    // The dialog shows the account's name, but the rule must keep the SID.
    EXPECT_EQ(Current().RuleCollection.value.back()->UserOrGroupOfRule, L"S-1-1-0");
}

// Without a taskpad the links do nothing; the links 408 and 326 never do; a right click shows
// no menu (the page never hears of it).
TEST_F(RulesListPageTest, LinksNeedTaskpadAndNoContextMenu) {
    ASSERT_EQ(Give(Rules({L"r0"})), S_OK);
    int dialogs = 0;
    UiScript script;
    // This one handler stays unused through the clicks that must do nothing and serves the last
    // click on 410, so the count tells when a dialog really opened.
    script.WhenDialog(270, [&](DialogDriver& d) {
        ++dialogs;
        d.Click(IDCANCEL);
    });
    // Init is called again on a page that already has its window; here it only takes the taskpad
    // away, and the rule given before stays in the list.
    ASSERT_EQ(page_.Init(4103, nullptr), S_OK);
    ClickLink(410);
    Select(list_, {0});
    ClickLink(325);
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(script.asked().empty());
    ASSERT_EQ(page_.Init(4103, taskpad_.get()), S_OK);
    ClickLink(408);
    ClickLink(326);
    EXPECT_EQ(dialogs, 0);
    ClickLink(410);
    EXPECT_EQ(dialogs, 1) << "with the taskpad back";
    EXPECT_TRUE(taskpad_->calls.empty()) << "the page calls nothing on the taskpad";

    // Static, because a lambda used as a window procedure cannot capture anything.
    static int menus = 0;
    static WNDPROC original = nullptr;
    // Counts at the page, since an unhandled WM_CONTEXTMENU is passed up from a child window to
    // its parent. All messages still go on to the former procedure, so the page behaves as before.
    original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        page_.m_hWnd, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_CONTEXTMENU) ++menus;
            return CallWindowProcW(original, w, m, wp, lp);
        })));
    InputDriver(GetCurrentThreadId(), NextTime()).Click(RowPoint(list_, 0), MOUSEEVENTF_RIGHTDOWN);
    pane_test::PumpMessages();
    // Put back before the checks, so the page is later destroyed with its own procedure.
    SetWindowLongPtrW(page_.m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    EXPECT_EQ(menus, 0);
}

}  // namespace

namespace {

RECT RectIn(HWND window, HWND parent) {
    RECT rect{};
    GetWindowRect(window, &rect);
    // A null source window means screen coordinates, and the count of 2 maps the rectangle as its
    // two corner points.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// A page larger than its template grows the list to 10 pixels from the right and 90 from the
// bottom, and the links below it follow its bottom edge; a smaller one keeps the list's size.
TEST_F(RulesListPageTest, ListGrowsAndLinksFollow) {
    const RECT list = RectIn(list_, page_.m_hWnd);
    const HWND add = GetDlgItem(page_.m_hWnd, 410);
    const RECT link = RectIn(add, page_.m_hWnd);
    // The new size is measured from the list's old edges: with the list ending at right R and
    // bottom B, the page becomes R + 300 by B + 400, so the list must end at R + 290 and B + 310.
    SetWindowPos(page_.m_hWnd, nullptr, 0, 0, list.right + 300, list.bottom + 400,
                 SWP_NOMOVE | SWP_NOZORDER);
    const RECT grown = RectIn(list_, page_.m_hWnd);
    EXPECT_EQ(grown.right, list.right + 300 - 10);
    EXPECT_EQ(grown.bottom, list.bottom + 400 - 90);
    const RECT moved = RectIn(add, page_.m_hWnd);
    EXPECT_EQ(moved.left, link.left);
    // The link keeps its distance from the list: it moves down by as much as the list's bottom
    // edge did, and not sideways.
    EXPECT_EQ(moved.top - link.top, grown.bottom - list.bottom);
    // Now the page is 5 pixels smaller than the list's first edges. The list must keep the size it
    // had grown to, not go back to the one it began with.
    SetWindowPos(page_.m_hWnd, nullptr, 0, 0, list.right - 5, list.bottom - 5,
                 SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(RectIn(list_, page_.m_hWnd).bottom, grown.bottom) << "kept below the template";
}

}  // namespace

namespace {

// The page with two rules and the rule dialog on the second, as their accessible trees.
TEST_F(RulesListPageTest, GoldenTrees) {
    auto settings = Rules({L"Программы Windows", L"Запрещённый архиватор"});
    // A reference to the rule that the settings share, so the changes below reach them; they must
    // be made before Give writes the settings out.
    auto& second = *settings.RuleCollection.value[1];
    second.ActionOfRule = S::ActionTypeEnumeration{2};
    second.TypeOfRule = S::RuleTypeEnumeration{2};
    // The same form as the hashes of real files: "0x" and 64 hex digits, two for each of the 32
    // bytes of a SHA-256.
    second.Sha256Hash = L"0x" + std::wstring(64, L'A');
    second.RuleExcludes.push_back(Rule(L"Исключение"));
    ASSERT_EQ(Give(settings), S_OK);
    const std::string pageTree = pane_test::TreeOf(page_.m_hWnd);
    EXPECT_EQ(pageTree, pane_test::Golden("rules_list_page.tree", pageTree));
    std::string dialogTree;
    UiScript script;
    script.WhenDialog(270, [&](DialogDriver& d) {
        // The tree must be taken inside the handler, while the dialog exists; it is compared after
        // the dialog has closed.
        dialogTree = pane_test::TreeOf(d.dialog());
        d.Click(IDCANCEL);
    });
    Select(list_, {1});
    // Called directly instead of through the link, so the dialog's tree does not depend on mouse
    // input. It returns once the handler has cancelled the dialog.
    page_.EditSelectedRule();
    EXPECT_EQ(dialogTree, pane_test::Golden("rule_properties_dialog.tree", dialogTree));
}

}  // namespace
