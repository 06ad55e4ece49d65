// The export wizards through real input on their pages, against a connector whose worker answers
// the export and template commands as the test chooses: the page kit's texts and buttons, the
// path page, the result page, the files left on disk, and the requests of every sheet.
#include "export_sheets.h"
#include "path_pages.h"
#include "report_test_support.h"
#include "snapcore_test_support.h"

#include "connector/connector.h"
#include "connector_testing/worker_seams.h"
#include "datastruct/record_io.h"
#include "datastruct/variant_helpers.h"
#include "service/service.h"
#include "settings/app_settings_ser.h"
#include "settings/settings_holder.h"
#include "settings_export/import_export_struct_ser.h"
#include "settings_export/xml_settings_extractor.h"
#include "ui_host/describe.h"

#include "com/owners.h"
#include "com/safearray.h"
#include "controls/tree_view.h"
#include "testing/temp_folder.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/input_driver.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "user/control_messages.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/menu.h"
#include "user/message.h"
#include "user/window.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;
namespace fs = std::filesystem;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;
using report_test::TemplatesVariant;

// Made-up identities, one for each task that SetUp registers, so a request can be checked for
// exactly which tasks it names. The two group ids and kMail are decoys: they sit in the task list
// beside kUpdate, kOds and kWeb, and the sheets are expected to leave them out.
constexpr GUID kUpdate = {0x10000001, 0x1, 0x1, {1, 1, 1, 1, 1, 1, 1, 1}};
constexpr GUID kUpdateGroup = {0x10000002, 0x1, 0x1, {1, 1, 1, 1, 1, 1, 1, 2}};
constexpr GUID kOds = {0x20000001, 0x2, 0x2, {2, 2, 2, 2, 2, 2, 2, 1}};
constexpr GUID kOdsGroup = {0x20000002, 0x2, 0x2, {2, 2, 2, 2, 2, 2, 2, 2}};
constexpr GUID kOas = {0x30000001, 0x3, 0x3, {3, 3, 3, 3, 3, 3, 3, 1}};
constexpr GUID kSc = {0x40000001, 0x4, 0x4, {4, 4, 4, 4, 4, 4, 4, 1}};
constexpr GUID kWeb = {0x50000001, 0x5, 0x5, {5, 5, 5, 5, 5, 5, 5, 1}};
constexpr GUID kMail = {0x50000002, 0x5, 0x5, {5, 5, 5, 5, 5, 5, 5, 2}};
constexpr GUID kNetApp = {0x60000001, 0x6, 0x6, {6, 6, 6, 6, 6, 6, 6, 1}};
constexpr GUID kIcap = {0x70000001, 0x7, 0x7, {7, 7, 7, 7, 7, 7, 7, 1}};

// The state of the Close item of the sheet's window menu.
UINT CloseState(HWND sheet) {
    // FALSE returns the window's own copy of the menu, where TRUE would reset it to the default
    // and lose the state being read. MF_ENABLED is 0, while an inert item reads as MF_DISABLED |
    // MF_GRAYED, which is 3.
    return GetMenuState(GetSystemMenu(sheet, FALSE), static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND);
}

std::wstring Text(HWND window) {
    // The zeroed buffer makes a missing control read as an empty text, and a longer text is cut at
    // 1023 characters.
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

std::string ReadFile(const fs::path& path) {
    // Binary mode keeps the bytes as they were written. A file that cannot be opened also reads as
    // an empty string, so tests that must tell a missing file from an empty one check Files() too.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the service answers and what reached it.
struct Service {
    // Answer holds this for its whole run and Codes takes it to copy the list, because the hook
    // runs on the connector's worker while the test thread drives the sheet.
    std::mutex lock;
    // The command codes in order of arrival. Answer records a code before it looks at it, so
    // commands it does not answer are listed too.
    std::vector<int> codes;
    // The first parameter of each 43 command, which is the task type whose templates were asked
    // for.
    std::vector<int> templateTypes;
    // The last export request that could be read. A request that does not read leaves the earlier
    // value, so tests running several sheets reset it before they assert on it.
    std::optional<S::ImportExportOptions> sent;
    // A failure here is sent with empty variants: neither the document nor the results go along.
    HRESULT exportResult = S_OK;
    std::string document = "<settings/>";
    // Sends the document as a string variant where the wizard expects a byte array.
    bool documentIsText = false;
    // A default value is a readable answer with no entries. No value at all makes Answer send
    // three bytes that do not read as results.
    std::optional<S::ImportExportResults> results = S::ImportExportResults{};
    HRESULT templatesResult = S_OK;
    std::vector<std::wstring> templateNames;
    // Sends an integer variant in place of the list of names; templatesResult still goes with it.
    bool templatesUnreadable = false;
};

class ExportWizardTest : public platform::testing::TempFolderTest {
protected:
    // The connection comes first because the hook, the product information and the task list are
    // all reached through it. The settings file is only named here: a test that needs one to be
    // there already writes it itself.
    void SetUp() override {
        TempFolderTest::SetUp();
        connection_ = snapcore_test::OwnConnection(L"export-wizard");
        // The lambda keeps a pointer to this fixture, so the hook must be taken off before the
        // fixture goes away, which TearDown does first.
        Orvex::testing::SetCommandHook(
            *connection_.operator->(),
            [this](Orvex::BLCommand& command, Orvex::CBLConnectorImpl* impl) {
                Answer(command, *impl);
            });
        Orvex::product_info product;
        // The installed components decide which tasks a sheet may select. SelectionsThatFail cuts
        // this set down to {3}, and the on-access sheet then sends a request without its task.
        product.Components = {1, 3, 10, 12};
        Cache().SetProductInfo(product);
        Tasks().RemoveTasksOfCategory(0);
        AddTask(kUpdate, 16385, 1, L"Обновление баз");
        // Category 3 marks a group task. The update and on-demand sheets pass over such tasks when
        // they collect theirs.
        AddTask(kUpdateGroup, 16386, 3, L"Группа обновлений");
        AddTask(kOds, 8193, 2, L"Проверка");
        AddTask(kOdsGroup, 8194, 3, L"Группа проверок");
        AddTask(kOas, 4097, 1, L"Постоянная защита файлов");
        AddTask(kSc, 4098, 1, L"Проверка скриптов");
        AddTask(kWeb, 4100, 1, L"Веб");
        AddTask(kMail, 4099, 1, L"Почта");
        AddTask(kNetApp, 513, 2, L"NetApp");
        AddTask(kIcap, 514, 2, L"ICAP");
        path_ = root() / "settings.xml";
    }
    void TearDown() override {
        // The order matters: the hook goes first because it points at this fixture, and the task
        // list is cleared while connection_ still holds a connector, since Tasks() goes through
        // it.
        Orvex::testing::SetCommandHook(*connection_.operator->(), nullptr);
        Tasks().RemoveTasksOfCategory(0);
        connection_ = Orvex::ConnectionHolder();
        TempFolderTest::TearDown();
    }

    // Plays the service for two commands. Code 43 asks for the templates of the task type in p1
    // and is answered through the typed data of the state cache. Code 49 is the export: its
    // request is taken from the transfer data, and the document, the results and the HRESULT are
    // put back in the same place. Other codes are just recorded.
    void Answer(Orvex::BLCommand& command, Orvex::CBLConnectorImpl& impl) {
        Orvex::CServiceStateCache& cache = impl.GetServiceStateCache();
        std::scoped_lock lock(service_.lock);
        service_.codes.push_back(command.code);
        if (command.code == 43) {
            service_.templateTypes.push_back(command.p1);
            platform::unique_variant templates;
            if (service_.templatesUnreadable) {
                templates->vt = VT_I4;
            } else {
                templates = TemplatesVariant(service_.templateNames);
            }
            // The answer is filed under the task type from the command, with its HRESULT beside
            // it, so a query can fail even though a readable list was stored.
            cache.SetTypedData(command.p1, *templates.get(), service_.templatesResult);
            return;
        }
        if (command.code != 49) return;
        platform::unique_variant request;
        platform::unique_variant second;
        // The request travels in the first variant; the second is fetched but plays no part in the
        // answer.
        cache.GetTransferData(request.put(), second.put(), nullptr);
        S::ImportExportOptions options;
        if (S::ImportExportOptionsSerializer::FromVariant(*request.get(), options)) {
            service_.sent = options;
        }
        platform::unique_variant document;
        platform::unique_variant results;
        // On failure both variants stay empty and the HRESULT alone tells the wizard what
        // happened.
        if (SUCCEEDED(service_.exportResult)) {
            if (service_.documentIsText) {
                document->vt = VT_BSTR;
                document->bstrVal = SysAllocString(L"text");
            } else {
                BinaryToVariant(
                    std::vector<char>(service_.document.begin(), service_.document.end()),
                    document.put());
            }
            if (service_.results) {
                S::ImportExportResultsSerializer::ToVariant(*service_.results, results.put());
            } else {
                // Three bytes that form a proper byte array but no results record, so the failure
                // shows up when the wizard reads the record and not in the type of the variant.
                BinaryToVariant(std::vector<char>{9, 9, 9}, results.put());
            }
        }
        // Replaces the request with the answer, so the request has to be read before this point.
        cache.SetTransferData(*document.get(), *results.get(), service_.exportResult);
    }

    Orvex::CServiceStateCache& Cache() { return connection_->GetImpl()->GetServiceStateCache(); }
    Orvex::CTaskListCache& Tasks() { return connection_->GetTaskListCache(); }
    // Fills in the four fields the tests depend on and leaves the rest of the record at its
    // defaults. The type is a number such as 8193, which is 0x2001; its high bits are what the
    // later calls to RemoveTasksOfCategory go by.
    void AddTask(const GUID& id, int type, int category, const std::wstring& name) {
        Orvex::TaskInfo info;
        info.PersistentInfo.PersistentTaskId = id;
        info.PersistentInfo.Type = Orvex::TaskType{type};
        info.PersistentInfo.Category = Orvex::TaskCategory{category};
        info.PersistentInfo.Name = name;
        Tasks().AddOrUpdateTask(info);
    }
    // Returns a copy made under the lock, so the caller can compare it while the worker is free to
    // add more.
    std::vector<int> Codes() {
        std::scoped_lock lock(service_.lock);
        return service_.codes;
    }
    // The files in the folder: nothing is left beside the chosen one.
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root())) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no defined order, so the names are sorted to make the comparison
        // with a fixed list stable.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Welcome: Next; path page: the path typed, Next.
    static void WelcomeAndPath(UiScript& script, const std::wstring& path) {
        script.WhenSheetPage(0, [](SheetDriver& s) { s.Next(); })
            .WhenSheetPage(1, [path](SheetDriver& s) {
                s.PageDriver().Click(496).Type(path);
                s.Next();
            });
    }

    // Runs a sheet to the end: welcome, path, then the result page (when reached) and the
    // final page, whose index and title are kept.
    struct Run {
        // Stays -1 when no outcome page came up, so a comparison with an expected page fails
        // instead of passing by chance.
        int finalPage = -1;
        std::wstring finalTitle;
        std::wstring subjects;
        std::wstring announce;
        // The top-level lines of the result tree; empty when the run does not go through the
        // result page.
        std::vector<std::wstring> report;
    };
    // Scripts a sheet from the welcome page to its end and returns what was seen. viaResult says
    // whether the result page, index 3, is expected between the path page and the outcome. boxes
    // holds the answers to message boxes that come up after Next on the path page, in order.
    Run RunThrough(Orvex::ExportSettingsPropSheet& sheet, bool viaResult, int /*finalPage*/,
                   const std::vector<int>& boxes = {}) {
        Run run;
        UiScript script;
        script.WhenSheetPage(0, [&](SheetDriver& s) {
            run.announce = Text(GetDlgItem(s.Page(), 505));
            run.subjects = Text(GetDlgItem(s.Page(), 506));
            s.Next();
        });
        script.WhenSheetPage(1, [&](SheetDriver& s) {
            s.PageDriver().Click(496).Type(path_.wstring());
            s.Next();
        });
        // Queued between the path page and the pages after it, because the script is played in the
        // order it was written.
        for (const int box : boxes) script.AnswerMessageBox(box);
        if (viaResult) {
            script.WhenSheetPage(3, [&](SheetDriver& s) {
                run.report = TreeLines(GetDlgItem(s.Page(), 1000));
                s.Next();
            });
        }
        // Any outcome page ends the run; the test compares which.
        script.WhenSheetPage(
            viaResult ? 4 : 3,
            [&](SheetDriver& s) {
                // The step takes a range of pages, from 3 or 4 up to 7, so an unexpected outcome
                // still closes the sheet and is reported as a wrong index rather than leaving the
                // modal loop waiting.
                run.finalPage = s.PageIndex();
                run.finalTitle = Text(GetDlgItem(s.Page(), 493));
                // The result page has come up although the caller did not expect it. The index 3
                // is already kept for the comparison, and Next moves on to a page that can be
                // finished.
                if (run.finalPage == 3) s.Next();
                s.Finish();
            },
            7);
        sheet.AddPages();
        // Blocks until the sheet closes, and the scripted steps run inside its message loop. The
        // script must therefore be complete before this call, and what its lambdas refer to must
        // outlive it.
        sheet.DoModal(nullptr);
        // Confirms that each scripted step was used, so a page or message box that did not come up
        // fails the test.
        EXPECT_TRUE(script.done());
        return run;
    }

    // Reads the root items and their siblings in display order. Children are not visited, so a
    // group counts as one line however many entries it holds.
    static std::vector<std::wstring> TreeLines(HWND tree) {
        std::vector<std::wstring> lines;
        for (auto item =
                 reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
             item != nullptr;
             item = reinterpret_cast<HTREEITEM>(
                 SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
            wchar_t text[256] = {};
            TVITEMW data{};
            data.mask = TVIF_TEXT;
            data.hItem = item;
            data.pszText = text;
            data.cchTextMax = 256;
            SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
            lines.push_back(text);
        }
        return lines;
    }

    // Results in which each entry carries 0, the value for success: three settings sections, one
    // task, one template and the user permissions. Each call builds new entries, so a test can
    // change one without touching another call's results. The report shows three groups for them,
    // since the sections share one and the permissions add no top-level line.
    static S::ImportExportResults AllGood() {
        S::ImportExportResults results;
        for (const LONG id : {1, 2, 6}) {
            auto r = boost::make_shared<S::ImportExportResults::AppSettingsResult>();
            r->Section = Orvex::AppSettingsSection{id};
            r->Result = 0;
            results.AppSettings.push_back(r);
        }
        auto task = boost::make_shared<S::ImportExportResults::TaskResult>();
        task->TaskId = kOas;
        task->Result = 0;
        results.Tasks.push_back(task);
        auto item = boost::make_shared<S::ImportExportResults::TemplateResult>();
        item->Key.Type = Orvex::TaskType{4097};
        item->Key.Name = L"Шаблон";
        item->Result = 0;
        results.Templates.push_back(item);
        results.UserPermissionsResult = 0;
        return results;
    }

    Orvex::ConnectionHolder connection_;
    Service service_;
    fs::path path_;
};

// The whole application: the welcome page's texts and the sheet's button texts, Next only with
// a path, the request as constructed, the report's groups, the finish page, the file written.
TEST_F(ExportWizardTest, WholeApplication) {
    service_.results = AllGood();
    Orvex::ExportSettingsPropSheet sheet(connection_);
    std::vector<std::wstring> welcome;
    // Both flags start at the opposite of what is expected, so a step that does not run cannot
    // satisfy the checks below.
    bool nextWithoutPath = true;
    bool nextWithPath = false;
    std::vector<std::wstring> report;
    std::wstring finish;
    std::wstring description;
    std::string resultPage;
    UINT closeWhileResult = 0;
    UINT closeAfterResult = 0;
    UiScript script;
    script
        .WhenSheetPage(0,
                       [&](SheetDriver& s) {
                           welcome = {Text(s.sheet()),
                                      Text(GetDlgItem(s.Page(), 493)),
                                      Text(GetDlgItem(s.Page(), 505)),
                                      Text(GetDlgItem(s.Page(), 506)),
                                      Text(GetDlgItem(s.sheet(), ID_WIZNEXT)),
                                      Text(GetDlgItem(s.sheet(), ID_WIZBACK)),
                                      Text(GetDlgItem(s.sheet(), IDCANCEL))};
                           s.Next();
                       })
        .WhenSheetPage(1,
                       [&](SheetDriver& s) {
                           // Read before anything is typed: with an empty path the page must not
                           // let the user go on. Typing and the second reading are separate steps
                           // on the same page, which gives the page its turn to react to the
                           // input.
                           nextWithoutPath = s.Enabled(ID_WIZNEXT);
                           s.PageDriver().Click(496).Type(path_.wstring());
                       })
        .WhenSheetPage(1,
                       [&](SheetDriver& s) {
                           nextWithPath = s.Enabled(ID_WIZNEXT);
                           s.Next();
                       })
        .WhenSheetPage(3,
                       [&](SheetDriver& s) {
                           report = TreeLines(GetDlgItem(s.Page(), 1000));
                           // Selecting a line shows its description below the tree.
                           const HWND tree = GetDlgItem(s.Page(), 1000);
                           // Moving the caret by message makes the tree notify the page just as a
                           // click would. The page answers by filling in the description, control
                           // 1004, which is read after the pump.
                           SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET,
                                        SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
                           s.Pump();
                           description = Text(GetDlgItem(s.Page(), 1004));
                           // Taken after the selection, so the golden file holds the description
                           // as well as the tree. The dump contains the typed path, which is
                           // replaced before the comparison.
                           resultPage = snapcore_test::Utf8(platform::ui_host::Describe(s.sheet()));
                           EXPECT_FALSE(s.Enabled(IDCANCEL));
                           EXPECT_FALSE(s.Enabled(ID_WIZBACK));
                           // The close box and Alt+F4 are inert while the result shows.
                           closeWhileResult = CloseState(s.sheet());
                           // Closing is tried in three ways, because each takes its own route:
                           // WM_CLOSE straight to the sheet, the system command of the close box,
                           // and Alt+F4 as real keys, where true marks the release. The page index
                           // afterwards shows that the sheet survived all three.
                           SendMessageW(s.sheet(), WM_CLOSE, 0, 0);
                           SendMessageW(s.sheet(), WM_SYSCOMMAND, SC_CLOSE, 0);
                           platform::testing::ui::InputDriver()
                               .Key(VK_MENU, false)
                               .Key(VK_F4, false)
                               .Key(VK_F4, true)
                               .Key(VK_MENU, true);
                           s.Pump();
                           EXPECT_EQ(s.PageIndex(), 3);
                           s.Next();
                       })
        .WhenSheetPage(4, [&](SheetDriver& s) {
            // Leaving the result page must give the Close item back, so its state is read again
            // here.
            closeAfterResult = CloseState(s.sheet());
            finish = Text(GetDlgItem(s.Page(), 493));
            EXPECT_EQ(Text(GetDlgItem(s.sheet(), ID_WIZFINISH)), L"Закрыть");
            s.Finish();
        });
    sheet.AddPages();
    sheet.DoModal(nullptr);
    EXPECT_TRUE(script.done());
    const std::wstring kWholeApplication =
        L"В конфигурационный файл будут экспортированы параметры всего приложения.";
    EXPECT_EQ(welcome, (std::vector<std::wstring>{
                           L"Мастер экспорта настроек для Корвейн 6.0Корвейн 6.0",
                           L"Добро пожаловать в мастер экспорта параметров Корвейна.",
                           kWholeApplication, L"", L"Далее >", L"< Назад", L"Отмена"}));
    EXPECT_FALSE(nextWithoutPath);
    EXPECT_TRUE(nextWithPath);
    EXPECT_EQ(report, (std::vector<std::wstring>{L"Параметры приложения", L"Параметры задач",
                                                 L"Шаблоны задач"}));
    EXPECT_EQ(finish, L"Экспорт параметров приложения завершен.");
    EXPECT_EQ(description, L"Операция выполнена успешно.");
    // The typed path stands as <path>, the temporary folder differing from run to run.
    const std::string typed = path_.string();
    if (const auto at = resultPage.find(typed); at != std::string::npos) {
        resultPage.replace(at, typed.size(), "<path>");
    }
    EXPECT_EQ(resultPage, snapcore_test::Golden("export_result_page.tree", resultPage))
        << resultPage;
    EXPECT_EQ(closeWhileResult, MF_DISABLED | MF_GRAYED);
    EXPECT_EQ(closeAfterResult, MF_ENABLED);
    // A single export command and no template query: the whole application is asked for by flags
    // and not by lists of names.
    EXPECT_EQ(Codes(), std::vector<int>{49});
    ASSERT_TRUE(service_.sent);
    // The sheet narrows nothing down, so what arrives must equal options that were just
    // constructed.
    EXPECT_EQ(*service_.sent, S::ImportExportOptions{});
    EXPECT_EQ(ReadFile(path_), "<settings/>");
    EXPECT_EQ(Files(), std::vector<std::string>{"settings.xml"});
}

// The answers that fail or report failures: the page the wizard ends on, and the file that was
// there before kept or replaced; nothing is left beside it.
TEST_F(ExportWizardTest, FailuresKeepTheFileThatWasThere) {
    S::ImportExportResults oneFailed = AllGood();
    // Index 1 is section 2 of the three sections AllGood lists. One failure among successes still
    // writes the file and ends on page 5.
    oneFailed.AppSettings[1]->Result = 4;
    // Holds a single entry, and that one failed, so nothing succeeded. This ends on page 6 and the
    // old file is kept, unlike the partial failure above.
    S::ImportExportResults allFailed;
    auto failed = boost::make_shared<S::ImportExportResults::AppSettingsResult>();
    failed->Section = Orvex::AppSettingsSection{1};
    failed->Result = 4;
    allFailed.AppSettings.push_back(failed);
    struct Case {
        const char* name;
        // Changes the defaults that the loop has just restored, so a case states just what is
        // different about it.
        std::function<void(Service&)> answer;
        bool viaResult;
        int finalPage;
        std::vector<std::wstring> report;
        std::string file;
    };
    // 0x80040009 is a failure code whose low 16 bits are 9. For it the result page shows the text
    // of code 9 as its one line, while E_FAIL, with 0x4005 in the low bits, skips that page.
    const std::wstring code9 = Orvex::ResultCodeText(9);
    const Case cases[] = {
        {"code 9 in the low bits",
         [](Service& s) { s.exportResult = 0x80040009; },
         true,
         6,
         {code9},
         "old"},
        {"another failure", [](Service& s) { s.exportResult = E_FAIL; }, false, 6, {}, "old"},
        {"a document that is no byte array",
         [](Service& s) { s.documentIsText = true; },
         false,
         6,
         {},
         "old"},
        {"results that do not read", [](Service& s) { s.results.reset(); }, true, 6, {}, "old"},
        {"one failed section",
         [&](Service& s) { s.results = oneFailed; },
         true,
         5,
         {L"Параметры приложения", L"Параметры задач", L"Шаблоны задач"},
         "<settings/>"},
        {"every section failed",
         [&](Service& s) { s.results = allFailed; },
         true,
         6,
         {L"Параметры приложения"},
         "old"},
        {"an empty document",
         [&](Service& s) {
             // An empty document is still a valid byte array, so with good results it replaces the
             // old file by one of zero bytes. ReadFile alone could not tell that from a missing
             // file; the Files() check does.
             s.document.clear();
             s.results = AllGood();
         },
         true,
         4,
         {L"Параметры приложения", L"Параметры задач", L"Шаблоны задач"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Restores each field a case may change, so that no case inherits the answer of the
            // one before.
            std::scoped_lock lock(service_.lock);
            service_.exportResult = S_OK;
            service_.documentIsText = false;
            service_.document = "<settings/>";
            service_.results = S::ImportExportResults{};
            service_.codes.clear();
            c.answer(service_);
        }
        // The temporary stream is closed at the end of this statement, so the file is complete and
        // free before the sheet opens it.
        std::ofstream(path_, std::ios::binary) << "old";
        Orvex::ExportSettingsPropSheet sheet(connection_);
        const Run run = RunThrough(sheet, c.viaResult, c.finalPage);
        EXPECT_EQ(run.finalPage, c.finalPage);
        EXPECT_EQ(run.report, c.report);
        EXPECT_EQ(ReadFile(path_), c.file);
        EXPECT_EQ(Files(), std::vector<std::string>{"settings.xml"});
        // One export for each run: a failure does not lead to a second attempt.
        EXPECT_EQ(Codes(), std::vector<int>{49});
    }
}

// Cancel on the path page: answered Cancel the page stays, answered OK the cancel page shows
// with Cancel disabled and Finish closes; nothing is sent or created. On the welcome page the
// same question.
TEST_F(ExportWizardTest, CancelOnThePathPageSendsAndCreatesNothing) {
    std::vector<int> pages;
    bool cancelEnabled = true;
    std::wstring title;
    Orvex::ExportSettingsPropSheet sheet(connection_);
    UiScript script;
    const std::wstring question =
        L"message box: Корвейн | Вы действительно хотите прервать работу мастера экспорта "
        L"параметров приложения?";
    // Cancel is pressed three times. The first two questions are answered with Cancel, and the
    // same page must come back each time: the welcome page, then the path page. The third is
    // answered with OK and leads to page 7.
    script.WhenSheetPage(0, [](SheetDriver& s) { s.Cancel(); })
        .AnswerMessageBox(IDCANCEL)
        .WhenSheetPage(0, [](SheetDriver& s) { s.Next(); })
        .WhenSheetPage(1,
                       [&](SheetDriver& s) {
                           s.PageDriver().Click(496).Type(path_.wstring());
                           s.Cancel();
                       })
        .AnswerMessageBox(IDCANCEL)
        .WhenSheetPage(1,
                       [&](SheetDriver& s) {
                           // Recorded after the question was declined, so the 1 in the list shows
                           // that the wizard stayed on the path page.
                           pages.push_back(s.PageIndex());
                           s.Cancel();
                       })
        .AnswerMessageBox(IDOK)
        .WhenSheetPage(7, [&](SheetDriver& s) {
            cancelEnabled = s.Enabled(IDCANCEL);
            title = Text(GetDlgItem(s.Page(), 493));
            s.Finish();
        });
    sheet.AddPages();
    sheet.DoModal(nullptr);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.asked(), (std::vector<std::wstring>{question, question, question}));
    EXPECT_EQ(pages, std::vector<int>{1});
    EXPECT_FALSE(cancelEnabled);
    EXPECT_EQ(title, L"Экспорт параметров приложения прерван.");
    // A path had been typed by then, so this shows that typing and declining alone neither reach
    // the service nor touch the disk.
    EXPECT_TRUE(Codes().empty());
    EXPECT_TRUE(Files().empty());
}

// A path whose folder does not exist: message 616, the page stays; the next path goes on.
TEST_F(ExportWizardTest, PathThatCannotBeCreated) {
    service_.results = AllGood();
    Orvex::ExportSettingsPropSheet sheet(connection_);
    UiScript script;
    int stayed = -1;
    script.WhenSheetPage(0, [](SheetDriver& s) { s.Next(); })
        .WhenSheetPage(1,
                       [&](SheetDriver& s) {
                           // The folder "missing" is not created anywhere in the test, so creating
                           // the file fails and the wizard must ask for another name instead of
                           // going on.
                           s.PageDriver().Click(496).Type((root() / "missing" / "a.xml").wstring());
                           s.Next();
                       })
        .AnswerMessageBox(IDOK)
        .WhenSheetPage(1,
                       [&](SheetDriver& s) {
                           stayed = s.PageIndex();
                           // Replaces the whole text at once. Typing here would add to the refused
                           // path that is still in the edit.
                           SetDlgItemTextW(s.Page(), 496, path_.wstring().c_str());
                           s.Next();
                       })
        .WhenSheetPage(3, [](SheetDriver& s) { s.Next(); })
        .WhenSheetPage(4, [](SheetDriver& s) { s.Finish(); });
    sheet.AddPages();
    sheet.DoModal(nullptr);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(stayed, 1);
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(script.asked()[0],
              L"message box: Корвейн | Не удалось создать конфигурационный файл по указанному "
              L"пути. Пожалуйста, укажите другое имя файла.");
    EXPECT_EQ(ReadFile(path_), "<settings/>");
}

using SheetFactory =
    std::function<std::unique_ptr<Orvex::ExportSettingsPropSheet>(const Orvex::ConnectionHolder&)>;
template <class Sheet>
SheetFactory Make() {
    // Hides the concrete sheet type behind one function type, so sheets of different classes can
    // stand in one table. The sheet is built when its case runs, against the service state set up
    // for that case.
    return [](const Orvex::ConnectionHolder& c) { return std::make_unique<Sheet>(c); };
}

// The request of each sheet and what its welcome page announces.
TEST_F(ExportWizardTest, RequestsOfTheSheets) {
    struct Case {
        const char* name;
        SheetFactory make;
        std::vector<LONG> sections;
        std::vector<GUID> tasks;
        // The task types whose templates the sheet queries; each row has at most one. Both names
        // given by the service are then expected in the request under that type.
        std::vector<int> templateTypes;
        std::wstring subjects;
    };
    const std::vector<std::wstring> names = {L"Первый", L"Второй"};
    // The rows cover three kinds of request: settings sections alone, one task alone, and a task
    // with its templates, to which on-access and NetApp also add section 6. Since the decoy tasks
    // are registered too, a sheet that selected by too wide a range of types would fail here.
    const Case cases[] = {
        {"backup", Make<Orvex::BackupExportPropertySheet>(), {3}, {}, {}, L"- Резервное хранилище"},
        {"quarantine", Make<Orvex::QuarantineExportPropertySheet>(), {2}, {}, {}, L"- Карантин"},
        {"reports", Make<Orvex::ReportExportPropertySheet>(), {4}, {}, {}, L"- Отчеты"},
        {"trusted zone",
         Make<Orvex::TrustedZoneExportPropertySheet>(),
         {6},
         {},
         {},
         L"- Правила исключений\n- Доверенные процессы"},
        {"update",
         Make<Orvex::UpdateExportPropertySheet>(),
         {},
         {kUpdate},
         {},
         L"- Обновление баз и модулей приложения"},
        {"script checking",
         Make<Orvex::SCExportPropertySheet>(),
         {},
         {kSc},
         {},
         L"- Проверка скриптов"},
        {"traffic",
         Make<Orvex::TrafficMonitorExportPropertySheet>(),
         {},
         {kWeb},
         {},
         L"- Проверка трафика"},
        {"icap",
         Make<Orvex::ICAPExportPropertySheet>(),
         {},
         {kIcap},
         {},
         L"Защита сетевых хранилищ ICAP"},
        {"on-demand",
         Make<Orvex::OdsExportPropertySheet>(),
         {},
         {kOds},
         {8193},
         L"- Проверка по требованию"},
        {"on-access",
         Make<Orvex::OasExportPropertySheet>(),
         {6},
         {kOas},
         {4097},
         L"- Постоянная защита файлов"},
        {"netapp",
         Make<Orvex::NetAppExportPropertySheet>(),
         {6},
         {kNetApp},
         {513},
         L"Монитор хранилищ NetApp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::scoped_lock lock(service_.lock);
            service_.codes.clear();
            service_.templateTypes.clear();
            // Without the reset, a sheet that sends nothing would be judged by the request of the
            // previous case.
            service_.sent.reset();
            service_.templateNames = names;
            service_.results = AllGood();
        }
        auto sheet = c.make(connection_);
        const Run run = RunThrough(*sheet, true, 4);
        EXPECT_EQ(run.subjects, c.subjects);
        EXPECT_EQ(run.announce,
                  L"В конфигурационный файл будут экспортированы параметры следующих подсистем:");
        ASSERT_TRUE(service_.sent);
        const S::ImportExportOptions& sent = *service_.sent;
        // With these flags set the lists would not matter, so a partial export must leave them all
        // off.
        EXPECT_FALSE(sent.AllAppSettings);
        EXPECT_FALSE(sent.AllTasks);
        EXPECT_FALSE(sent.AllTemplates);
        EXPECT_FALSE(sent.UserPermissions);
        EXPECT_EQ(sent.Kind, 0);
        std::vector<LONG> sections;
        for (const auto s : sent.AppSettingsSections) sections.push_back(static_cast<LONG>(s));
        EXPECT_EQ(sections, c.sections);
        EXPECT_EQ(sent.Tasks, c.tasks);
        std::vector<std::wstring> templates;
        for (const auto& t : sent.Templates) {
            // A template that arrives where none is expected is compared with -1 and fails.
            EXPECT_EQ(static_cast<int>(t->Type), c.templateTypes.empty() ? -1 : c.templateTypes[0]);
            templates.push_back(t->Name);
        }
        EXPECT_EQ(templates, c.templateTypes.empty() ? std::vector<std::wstring>{} : names);
        EXPECT_EQ(service_.templateTypes, c.templateTypes);
        // One 43 for each template type, then the 49. The on-demand sheet gives {43, 49} and the
        // backup sheet {49}, so the order shows that the names are fetched before the export is
        // sent.
        std::vector<int> codes(c.templateTypes.size(), 43);
        codes.push_back(49);
        EXPECT_EQ(Codes(), codes);
    }
}

// Without the component the sheet's task is not selected; without any update task, with a failed
// or unreadable template query, nothing is sent and the wizard ends on the error page.
TEST_F(ExportWizardTest, SelectionsThatFail) {
    Orvex::product_info product;
    // Leaves out components 1, 10 and 12 of the set made in SetUp. The on-access sheet still
    // exports, but its task list is empty.
    product.Components = {3};
    Cache().SetProductInfo(product);
    service_.results = AllGood();
    {
        Orvex::OasExportPropertySheet sheet(connection_);
        RunThrough(sheet, true, 4);
        ASSERT_TRUE(service_.sent);
        EXPECT_TRUE(service_.sent->Tasks.empty());
    }
    // The update tasks have the types 16385 and 16386, which are 0x4001 and 0x4002, so 0x4000
    // takes out both. The update sheet then has nothing to select and must stop before it sends a
    // command.
    Tasks().RemoveTasksOfCategory(0x4000);
    {
        service_.codes.clear();
        Orvex::UpdateExportPropertySheet sheet(connection_);
        const Run run = RunThrough(sheet, false, 6);
        EXPECT_EQ(run.finalTitle, L"Ошибка экспорта параметров приложения.");
        EXPECT_TRUE(Codes().empty());
    }
    {
        // Every on-demand task a group task: an empty list still exports.
        Tasks().RemoveTasksOfCategory(0x2000);
        // Clearing 0x2000 also removed this group, so it is put back alone. Unlike the update
        // sheet, the on-demand sheet goes on with an empty list; AllTasks must stay off so that
        // the empty list is not taken for the whole set.
        AddTask(kOdsGroup, 8194, 3, L"Группа");
        service_.codes.clear();
        service_.sent.reset();
        Orvex::OdsExportPropertySheet sheet(connection_);
        RunThrough(sheet, true, 4);
        ASSERT_TRUE(service_.sent);
        EXPECT_TRUE(service_.sent->Tasks.empty());
        EXPECT_FALSE(service_.sent->AllTasks);
    }
    {
        service_.codes.clear();
        // A query that fails brings up a message box, answered with OK through the last argument
        // of RunThrough. The export is not sent, and settings.xml in the folder is the one left by
        // the runs above.
        service_.templatesResult = E_ACCESSDENIED;
        Orvex::NetAppExportPropertySheet sheet(connection_);
        const Run run = RunThrough(sheet, false, 6, {IDOK});
        EXPECT_EQ(Codes(), std::vector<int>{43});
        EXPECT_EQ(Files(), std::vector<std::string>{"settings.xml"});
    }
    {
        service_.codes.clear();
        service_.templatesResult = S_OK;
        service_.templatesUnreadable = true;
        // Removes the file of the earlier runs, so the empty folder at the end proves that this
        // run created nothing. No message box is scripted here, in contrast to the failed query.
        std::filesystem::remove(path_);
        Orvex::NetAppExportPropertySheet sheet(connection_);
        RunThrough(sheet, false, 6);
        EXPECT_EQ(Codes(), std::vector<int>{43});
        EXPECT_TRUE(Files().empty());
    }
}

// The whole application against the stand-in: the file reads back with the settings-file reader
// as the service's sections, tasks and user permissions; with the export failing (code 9) the
// file that was there keeps its bytes.
TEST_F(ExportWizardTest, AgainstTheStandIn) {
    // With the hook gone, the commands reach the service given to SetService below instead of
    // Answer.
    Orvex::testing::SetCommandHook(*connection_.operator->(), nullptr);
    for (const HRESULT answer : {S_OK, static_cast<HRESULT>(0x80040009)}) {
        SCOPED_TRACE(answer);
        // Gives each pass its own data folder: S_OK yields "data0" and 0x80040009 yields "data9".
        const fs::path data = root() / ("data" + std::to_string(answer & 0xFF));
        Orvex::Service::ServiceOptions options;
        options.data_folder = data;
        options.clock = std::make_shared<Orvex::Service::ManualTaskClock>();
        options.export_result = answer;
        std::shared_ptr<Orvex::Service::Service> service;
        ASSERT_EQ(Orvex::Service::Service::Open(options, &service), S_OK);
        platform::com_ptr<BLGate::IController> controller;
        ASSERT_EQ(service->CreateController(BLGate::IID_IController, controller.put_void()), S_OK);
        connection_->GetImpl()->SetService(controller.get(), nullptr);
        std::ofstream(path_, std::ios::binary) << "old";

        Orvex::ExportSettingsPropSheet sheet(connection_);
        // Both passes go through the result page: code 9 is the failure that has a text to show
        // there.
        const Run run = RunThrough(sheet, true, answer == S_OK ? 4 : 6);
        EXPECT_EQ(run.finalPage, answer == S_OK ? 4 : 6);
        if (answer == S_OK) {
            // One group only, although the file also carries tasks or permissions: the report
            // follows the results the service returned and not the content of the document.
            EXPECT_EQ(run.report, (std::vector<std::wstring>{L"Параметры приложения"}));
            const std::string bytes = ReadFile(path_);
            const auto reader = Orvex::CreateXmlSettingsExtractor();
            reader->Load(0, std::vector<unsigned char>(bytes.begin(), bytes.end()));
            std::vector<int> sections;
            reader->GetAppSectionList(sections);
            EXPECT_EQ(sections, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 9}));
            EXPECT_TRUE(reader->HasUserPermissions());
            platform::unique_variant blob;
            // Fetches section 6 from the service itself, to compare it with the same section read
            // back from the file. The two come by different routes, bytes in the service's form
            // and the exported XML, so equality shows that the export lost nothing of this record.
            ASSERT_EQ(controller->GetAppSettings(6, blob.put()), S_OK);
            S::TrustedZoneSettings held;
            ASSERT_TRUE(Orvex::detail::RecordFromBytes(
                *blob.get(), held,
                [](S::TrustedZoneSettings& z, const basalt::Serialization::IContainer& c) {
                    S::ReadRecord(z, c, S::SettingsForm::kService);
                }));
            const auto holder = reader->GetAppSettings(6);
            // The pointer belongs to holder and is valid as long as holder lives. The cast gives
            // null if the reader made a holder for another kind of record, which the assertion
            // catches.
            const auto* zone =
                dynamic_cast<const S::AppSettingsHolder<S::TrustedZoneSettings>*>(holder.get());
            ASSERT_NE(zone, nullptr);
            EXPECT_EQ(zone->record(), held);
        } else {
            EXPECT_EQ(run.report, std::vector<std::wstring>{Orvex::ResultCodeText(9)});
            EXPECT_EQ(ReadFile(path_), "old");
        }
        // The connector lets go first, then the controller, then the service, so nothing still
        // refers to the service when it is closed and the next pass can attach a new one.
        connection_->GetImpl()->ReleaseService();
        controller.reset();
        service.reset();
    }
}

// The path pages' own operations: the dialogs' flags and filters, NormalizePath on short texts.
TEST(PathPages, FlagsFiltersAndNormalizing) {
    // The pages are constructed without a sheet and no window is created; the three operations
    // tested here work on plain values.
    Orvex::ChooseExportPathProppage exportPage(nullptr);
    Orvex::ChooseImportPathProppage importPage(nullptr);
    const DWORD common = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_SHAREAWARE | OFN_EXPLORER |
                         OFN_ENABLESIZING | OFN_FORCESHOWHIDDEN;
    EXPECT_EQ(exportPage.GetFileDialogFlags(), common | OFN_CREATEPROMPT);
    EXPECT_EQ(importPage.GetFileDialogFlags(), common | OFN_FILEMUSTEXIST);
    // The length is given because the filter has embedded nulls, at which a plain literal would be
    // cut. Here it is 7 + 1 + 5 + 1 characters and one more null that ends the list, 15 in all.
    // The import filter adds 9 + 1 + 3 + 1 for its second pair, giving 29.
    EXPECT_EQ(exportPage.BuildFilter(), std::wstring(L"(*.xml)\0*.xml\0\0", 15));
    EXPECT_EQ(importPage.BuildFilter(), std::wstring(L"(*.xml)\0*.xml\0Все файлы\0*.*\0\0", 29));
    for (const auto& [in, out] :
         std::vector<std::pair<std::wstring, std::wstring>>{{L"", L".xml"},
                                                            {L"a", L"a.xml"},
                                                            {L"xml", L"xml.xml"},
                                                            {L".xml", L".xml"},
                                                            {L"a.XML", L"a.XML.xml"},
                                                            {L"c:\\a.xml", L"c:\\a.xml"}}) {
        // The export page appends ".xml" unless the text already ends in exactly that. The
        // comparison is case-sensitive, so "a.XML" becomes "a.XML.xml", and "xml" without the dot
        // becomes "xml.xml". The import page leaves the text alone, since it must name a file that
        // exists.
        EXPECT_EQ(exportPage.NormalizePath(in), out);
        EXPECT_EQ(importPage.NormalizePath(in), in);
    }
    EXPECT_EQ(Orvex::SubjectText({}), L"");
    // One subject can stand for several lines: 8 gives two.
    EXPECT_EQ(Orvex::SubjectText({8}), L"- Правила исключений\n- Доверенные процессы");
    EXPECT_EQ(Orvex::SubjectText({11}), L"Монитор хранилищ NetApp");
    // The texts are joined with line breaks. The unknown subject 99 contributes an empty text but
    // keeps its place, which is why two line breaks stand between the first subject and the last.
    EXPECT_EQ(Orvex::SubjectText({0, 99, 12}),
              L"- Проверка по требованию\n\nЗащита сетевых хранилищ ICAP");
}

}  // namespace
