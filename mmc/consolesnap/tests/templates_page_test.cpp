// The settings templates page and the template sheet: the buttons by selection, the column fit,
// refresh and delete through the connector's commands (No sends nothing, the failures' texts,
// the selection after a delete), the sheet's pages by task type, the help topics, and the sheet
// without a localization library.
#include "templates_page.h"

#include "list_test_support.h"
#include "log_test_support.h"
#include "report_test_support.h"
#include "snapcore_test_support.h"
#include "statistics_list.h"
#include "summary_test_support.h"

#include "connector/connector.h"
#include "connector_testing/worker_seams.h"
#include "datastruct/record_io.h"
#include "datastruct/variant_helpers.h"
#include "settings/field_ser.h"
#include "settings/scan_settings_ser.h"

#include "com/owners.h"
#include "com/safearray.h"
#include "controls/list_view.h"
#include "controls/tab_control.h"
#include "controls/tree_view.h"
#include "testing/ui/ui_script.h"
#include "user/system_metrics.h"
#include "user/window.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

using platform::testing::ui::DialogDriver;
using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;
using snapcore_test::ModelessSheet;
using snapcore_test::Utf8;
namespace S = Orvex::Settings;

// The task type most tests here pass; PagesByType pairs it with OdsScanSettings bytes.
constexpr int kOnDemand = 8193;

template <class Record>
std::vector<unsigned char> Bytes(const Record& record) {
    // RecordToBytes fills an owned variant, and the bytes are then copied out of it. The checks
    // are EXPECT because a gtest ASSERT cannot be used in a function that returns a value, so
    // after a failure the caller still gets whatever was read.
    platform::unique_variant blob;
    EXPECT_TRUE(Orvex::detail::RecordToBytes(
        record, blob.get(),
        [](const Record& r, basalt::Serialization::IContainer& c) { S::WriteRecord(r, c); }));
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(VariantToBinary(*blob.get(), bytes));
    return bytes;
}

platform::unique_variant TemplateList(const std::vector<std::wstring>& names) {
    // The result owns its variant. Callers pass *TemplateList(...).get() inside one expression,
    // which keeps the temporary alive until that call returns.
    return report_test::TemplatesVariant(names);
}

std::vector<std::wstring> Names(HWND list) { return snapcore_test::ColumnTexts(list, 0); }

int Selected(HWND list) {
    // Starting from -1 makes the search begin at the first row; the answer is -1 when no row is
    // selected.
    return static_cast<int>(
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void Select(HWND list, int row) {
    LVITEMW state{};
    // Only the bits in stateMask of this one row are written. RefreshAndDelete clears the previous
    // row itself before it selects another.
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&state));
}

// Clicks the page's button and runs what follows (the wait dialogs, the boxes) to idle.
void Click(HWND page, int id) {
    DialogDriver driver(page);
    driver.Click(id);
    driver.Pump();
    snapcore_test::Pump();
}

// The connector's template commands in place of the service: fetch (43) answers the names, or
// fetchResult when it failed; delete (44) removes the named template, or answers deleteResult.
class TemplateCommands {
public:
    explicit TemplateCommands(const Orvex::ConnectionHolder& connection) : connection_(connection) {
        // The hook captures this, so it must be taken off the connector before this object dies;
        // the destructor does that.
        Orvex::testing::SetCommandHook(
            *connection_.Connector(),
            [this](Orvex::BLCommand& command, Orvex::CBLConnectorImpl* impl) {
                // Keeps one hook call from changing names and deleted while another reads them.
                std::scoped_lock guard(lock);
                if (command.code == 43) {
                    ++fetches;
                    if (FAILED(fetchResult)) {
                        // The answer goes into the connector's state cache under command.p1
                        // together with its HRESULT; a failed fetch carries an empty variant and
                        // returns before the names are used.
                        impl->GetServiceStateCache().SetTypedData(command.p1, VARIANT{},
                                                                  fetchResult);
                        return;
                    }
                    impl->GetServiceStateCache().SetTypedData(command.p1,
                                                              *TemplateList(names).get(), S_OK);
                } else if (command.code == 44) {
                    // Recorded before the result is looked at, so a delete that is answered with
                    // an error is still listed as sent.
                    deleted.push_back(command.s1);
                    if (SUCCEEDED(deleteResult)) {
                        // Later fetches no longer return the name, as names is also what command
                        // 43 answers. A name that is not there changes nothing.
                        std::erase(names, command.s1);
                    }
                    impl->GetServiceStateCache().SetTypedData(command.p1, VARIANT{}, deleteResult);
                }
            });
    }
    ~TemplateCommands() { Orvex::testing::SetCommandHook(*connection_.Connector(), nullptr); }
    // A copy would share the hook that points at the first object, and its destructor would remove
    // that hook too early.
    TemplateCommands(const TemplateCommands&) = delete;
    TemplateCommands& operator=(const TemplateCommands&) = delete;

    std::mutex lock;
    std::vector<std::wstring> names;
    std::vector<std::wstring> deleted;
    HRESULT fetchResult = S_OK;
    HRESULT deleteResult = S_OK;
    int fetches = 0;

private:
    // Kept so that the destructor reaches the same connector the hook was set on.
    Orvex::ConnectionHolder connection_;
};

// An empty list leaves "Просмотреть" and "Удалить" disabled and Cancel hidden; a selection
// enables both; a name longer than the column widens it to the name + 10; the help topics by
// task type.
TEST(TemplatesPage, ButtonsColumnAndTopics) {
    // Declared before the sheet, so it is destroyed after the sheet that shows it.
    Orvex::CTemplatesPage page({}, kOnDemand);
    // The page is a local variable and must not delete itself when its window goes away.
    page.SetAutoDelete(false);
    page.SetTemplates(*TemplateList({}).get());
    ModelessSheet sheet({&page});
    const HWND list = page.GetDlgItem(472);
    EXPECT_FALSE(IsWindowEnabled(page.GetDlgItem(473)));
    EXPECT_FALSE(IsWindowEnabled(page.GetDlgItem(208)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet.get(), IDCANCEL)));
    const int initial = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
    RECT rect{};
    GetWindowRect(list, &rect);
    // The column fills the list's outer width less two frames and a scroll bar: with a list 300
    // wide, a frame of 4 and a scroll bar of 17 it would be 300 - 8 - 17 = 275.
    EXPECT_EQ(initial, rect.right - rect.left - 2 * GetSystemMetrics(SM_CXFRAME) -
                           GetSystemMetrics(SM_CXHSCROLL));

    const std::wstring longName(90, L'Ш');
    page.SetTemplates(*TemplateList({L"Короткий", longName}).get());
    EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"Короткий", longName}));
    // The expected width has to be measured with the page's own font, otherwise the sum below
    // would not match the column.
    const auto font = reinterpret_cast<HFONT>(SendMessageW(page.m_hWnd, WM_GETFONT, 0, 0));
    const int wide = Orvex::detail::TextWidth(list, font, longName) + 10;
    // Guards the case itself: if the long name fitted the initial column, the next check would say
    // nothing about widening.
    ASSERT_GT(wide, initial);
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), wide);
    // Filling the list selects no row, so the button stays disabled until Select below.
    EXPECT_FALSE(IsWindowEnabled(page.GetDlgItem(473)));
    Select(list, 0);
    EXPECT_TRUE(IsWindowEnabled(page.GetDlgItem(473)));
    EXPECT_TRUE(IsWindowEnabled(page.GetDlgItem(208)));
    // Selecting a row is not an edit and must leave the page unmodified.
    EXPECT_FALSE(page.IsDirty());

    // The last row is a type without topics of its own: 7 gets the same three numbers as 8193.
    const struct {
        int type;
        int page, general, param;
    } topics[] = {{4097, 11068, 11194, 11195},
                  {513, 82103, 82105, 82106},
                  {8193, 14423, 14439, 14437},
                  {7, 14423, 14439, 14437}};
    const auto templ = boost::make_shared<S::TaskSettingsTemplate>();
    for (const auto& t : topics) {
        // The topic depends on the type given to the constructor alone; none of these pages gets a
        // window.
        EXPECT_EQ(Orvex::CTemplatesPage({}, t.type).GetHelpTopic(), t.page) << t.type;
        EXPECT_EQ(Orvex::CTemplGeneralPage({}, templ, t.type).GetHelpTopic(), t.general) << t.type;
        EXPECT_EQ(Orvex::CTemplParamPage({}, templ, t.type, summary_test::ListpaneFolder())
                      .GetHelpTopic(),
                  t.param)
            << t.type;
    }
}

// Refresh that fails says text 165 with the error and keeps the list; No to the question sends
// nothing; a failed delete says text 472; deleting the last row selects the new last row, and
// deleting the only one leaves nothing selected.
TEST(TemplatesPage, RefreshAndDelete) {
    const Orvex::ConnectionHolder connection = snapcore_test::OwnConnection(L"");
    // Must be in place before the page can send a command, since every fetch and delete below is
    // answered by it.
    TemplateCommands commands(connection);
    commands.names = {L"Первый", L"Второй", L"Третий"};
    Orvex::CTemplatesPage page(connection, kOnDemand);
    page.SetAutoDelete(false);
    page.SetTemplates(*TemplateList(commands.names).get());
    ModelessSheet sheet({&page});
    const HWND list = page.GetDlgItem(472);

    // Answers are used up in the order the boxes appear, so this list must follow the clicks below
    // one for one.
    UiScript script;
    script.AnswerMessageBox(IDOK);   // the failed refresh
    script.AnswerMessageBox(IDNO);   // delete "Третий"? No
    script.AnswerMessageBox(IDYES);  // delete "Третий"? Yes, and it fails
    script.AnswerMessageBox(IDOK);   // text 472
    script.AnswerMessageBox(IDYES);  // delete "Третий"? Yes
    script.AnswerMessageBox(IDYES);  // delete "Первый"? Yes
    script.AnswerMessageBox(IDYES);  // delete "Второй"? Yes

    commands.fetchResult = E_ACCESSDENIED;
    Click(page.m_hWnd, 474);
    EXPECT_EQ(Names(list).size(), 3u) << "a failed refresh keeps the list";
    commands.fetchResult = S_OK;

    // Row 2 is "Третий". The next three clicks on 208 all rely on this one selection: the refused
    // and the failed delete must both leave it in place.
    Select(list, 2);
    Click(page.m_hWnd, 208);
    EXPECT_TRUE(commands.deleted.empty()) << "No sends nothing";

    commands.deleteResult = E_ACCESSDENIED;
    Click(page.m_hWnd, 208);
    // The command was sent and recorded, but the error leaves the row in the list.
    EXPECT_EQ(commands.deleted, std::vector<std::wstring>{L"Третий"});
    EXPECT_EQ(Names(list).size(), 3u);
    commands.deleteResult = S_OK;

    Click(page.m_hWnd, 208);
    EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"Первый", L"Второй"}));
    // Row 2 was deleted and two rows remain, so index 2 is past the end and the selection moves to
    // 1.
    EXPECT_EQ(Selected(list), 1) << "the new last row";
    EXPECT_EQ(GetFocus(), list);

    // A zero state under this mask clears both bits of row 1, leaving row 0 as the only selection.
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&none));
    Select(list, 0);
    Click(page.m_hWnd, 208);
    EXPECT_EQ(Names(list), std::vector<std::wstring>{L"Второй"});
    // "Второй" has moved up from row 1 to row 0, so the former index is still valid and is kept.
    EXPECT_EQ(Selected(list), 0) << "the row at the former index";

    // No Select here: the click works on the row the page selected itself after the previous
    // delete.
    Click(page.m_hWnd, 208);
    EXPECT_TRUE(Names(list).empty());
    EXPECT_EQ(Selected(list), -1);
    EXPECT_FALSE(IsWindowEnabled(page.GetDlgItem(208)));

    // "Третий" appears twice, for the failed and the successful delete; the question answered No
    // added nothing.
    EXPECT_EQ(commands.deleted,
              (std::vector<std::wstring>{L"Третий", L"Третий", L"Первый", L"Второй"}));
    // One entry for each scripted answer. ASSERT, because the checks below index into the list.
    ASSERT_EQ(script.asked().size(), 7u);
    // rfind at position 0 tests for a prefix, so the error text after the bracket is not compared.
    EXPECT_EQ(
        script.asked()[0].rfind(L"message box: Корвейн | Не удалось загрузить параметры. (", 0), 0u)
        << Utf8(script.asked()[0]);
    EXPECT_EQ(script.asked()[1],
              L"message box: Корвейн | Вы действительно хотите удалить выбранный шаблон?");
    EXPECT_EQ(script.asked()[3].rfind(L"message box: Корвейн | Ошибка удаления объекта (", 0), 0u)
        << Utf8(script.asked()[3]);
}

// Joins the texts of the top-level items, one per line, without going into their children; an
// empty tree gives an empty string.
std::string TreeText(HWND tree) {
    std::string out;
    const auto next = [tree](HTREEITEM item, WPARAM how) {
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
    };
    for (HTREEITEM item = next(nullptr, TVGN_ROOT); item != nullptr; item = next(item, TVGN_NEXT)) {
        wchar_t buffer[512] = {};
        TVITEMW tv{};
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = buffer;
        tv.cchTextMax = 512;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        out += Utf8(buffer) + "\n";
    }
    return out;
}

// The sheet's two pages: name and description, and the settings tree of the template's type;
// a template of another type, or settings that do not read, show an empty tree; without a
// localization library the sheet holds the general page alone.
TEST(TemplateSheet, PagesByType) {
    struct Case {
        int type;
        std::vector<unsigned char> settings;
        bool filled;
    };
    S::OdsScanSettings ods;
    S::OasScanSettings oas;
    S::NetAppScanSettings netApp;
    // The fourth case has readable bytes but a type that does not match them; the fifth has the
    // right type and bytes that are no valid record.
    const Case cases[] = {
        {8193, Bytes(ods), true},  {4097, Bytes(oas), true}, {513, Bytes(netApp), true},
        {8194, Bytes(ods), false}, {8193, {1, 2, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto templ = boost::make_shared<S::TaskSettingsTemplate>();
        templ->Key = 1;
        templ->Name = L"Шаблон";
        templ->Description = L"Строка 1\r\nСтрока 2";
        templ->Settings = c.settings;
        Orvex::CTemplPropSheet sheet({}, templ, c.type, summary_test::ListpaneFolder());
        ASSERT_EQ(sheet.pageCount(), 2);
        UiScript script;
        std::string tree;
        // Both callbacks run inside DoModal below. This one checks the first page and then selects
        // tab 1, which brings up the page the second callback waits for.
        script.WhenSheet([&](SheetDriver& s) {
            wchar_t caption[128] = {};
            GetWindowTextW(s.sheet(), caption, 128);
            // Zero means that the caption begins with the template's name; what follows it is not
            // checked.
            EXPECT_EQ(std::wstring(caption).find(L"Шаблон"), 0u);
            EXPECT_FALSE(s.Shown(ID_APPLY_NOW));
            EXPECT_FALSE(s.Shown(IDHELP));
            EXPECT_FALSE(s.Shown(IDCANCEL));
            DialogDriver general = s.PageDriver();
            EXPECT_EQ(general.Text(225), L"Шаблон");
            EXPECT_EQ(general.Text(226), L"Строка 1\r\nСтрока 2");
            s.SelectTab(1);
        });
        script.WhenSheetPage(1, [&](SheetDriver& s) {
            // The text is copied out before Ok, because the tree window is gone once DoModal
            // returns.
            tree = TreeText(GetDlgItem(s.Page(), 476));
            s.Ok();
        });
        sheet.DoModal(nullptr);
        EXPECT_EQ(!tree.empty(), c.filled) << tree;
    }
    auto templ = boost::make_shared<S::TaskSettingsTemplate>();
    templ->Name = L"Без текстов";
    // The process id keeps test processes running at the same time out of each other's log folder.
    const std::filesystem::path logs =
        std::filesystem::temp_directory_path() / ("template-sheet-log-" + std::to_string(getpid()));
    // Has to exist before the sheet is built: the expected line is logged during construction, not
    // when the sheet is shown.
    snapcore_test::LogLines log(logs);
    Orvex::CTemplPropSheet sheet({}, templ, kOnDemand, L"/no/such/folder");
    EXPECT_EQ(sheet.pageCount(), 1);
    EXPECT_EQ(log.lines("template parameters page not built"),
              std::vector<std::string>{
                  "template parameters page not built: Failed to load localization library"});
    std::filesystem::remove_all(logs);
    UiScript script;
    script.WhenSheet([](SheetDriver& s) {
        // Checks the real tab control too, so that the missing page leaves no empty tab behind.
        EXPECT_EQ(SendMessageW(PropSheet_GetTabControl(s.sheet()), TCM_GETITEMCOUNT, 0, 0), 1);
        s.Ok();
    });
    // Runs the callback above, whose Ok ends the modal loop; without it the test would not return.
    sheet.DoModal(nullptr);
}

}  // namespace
