// The import wizards through real input on their pages: settings files written by the settings
// file writer into a temporary folder, a connector whose worker answers the import and policy
// commands as the test chooses, and the protection-service stand-in itself.
#include "exclusions_page.h"
#include "import_sheets.h"
#include "log_test_support.h"
#include "policy_keys.h"
#include "report_test_support.h"
#include "settings_loader.h"
#include "snapcore_test_support.h"
#include "trusted_zone_import.h"

#include "basalt/serialization/stldt_container.h"
#include "connector/connector.h"
#include "connector_testing/worker_seams.h"
#include "datastruct/record_io.h"
#include "datastruct/task_runas_info.h"
#include "datastruct/task_schedule.h"
#include "datastruct/task_settings_template_ser.h"
#include "datastruct/variant_helpers.h"
#include "service/service.h"
#include "settings/app_settings_ser.h"
#include "settings/scan_settings_ser.h"
#include "settings/settings_holder.h"
#include "settings/settings_holder_factory.h"
#include "settings_export/import_export_struct_ser.h"
#include "settings_export/xml_settings_builder.h"
#include "settings_export/xml_settings_extractor.h"

#include "com/owners.h"
#include "com/safearray.h"
#include "testing/temp_folder.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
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
using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;

// Made-up ids that tell the tasks of the test files apart. PerObjectFileChecks looks for kUpdate
// in the file by its printed form, so changing this value means changing that string too.
constexpr GUID kUpdate = {0x10000001, 0x1, 0x1, {1, 1, 1, 1, 1, 1, 1, 1}};
constexpr GUID kOds = {0x20000001, 0x2, 0x2, {2, 2, 2, 2, 2, 2, 2, 1}};
constexpr GUID kOas = {0x30000001, 0x3, 0x3, {3, 3, 3, 3, 3, 3, 3, 1}};
constexpr GUID kSc = {0x40000001, 0x4, 0x4, {4, 4, 4, 4, 4, 4, 4, 1}};
constexpr GUID kWeb = {0x50000001, 0x5, 0x5, {5, 5, 5, 5, 5, 5, 5, 1}};
constexpr GUID kMail = {0x50000002, 0x5, 0x5, {5, 5, 5, 5, 5, 5, 5, 2}};
constexpr GUID kNetApp = {0x60000001, 0x6, 0x6, {6, 6, 6, 6, 6, 6, 6, 1}};
constexpr GUID kIcap = {0x70000001, 0x7, 0x7, {7, 7, 7, 7, 7, 7, 7, 1}};

// The form in which UiScript records a message box: a prefix, the title, a bar and the text. The
// tests compare it whole with script.asked().
const std::wstring kDamaged =
    L"message box: Корвейн | Выбранный вами файл поврежден или не существует";
const std::wstring kNothing = L"message box: Корвейн | Файл не содержит данных для импорта";

// The zeroed buffer turns a missing control or a failed read into an empty string; text is cut at
// 1023 characters.
std::wstring Text(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

// Gives the caller's function an empty container to fill and returns its binary form. EXPECT is
// used because ASSERT cannot return from a function that yields a value. The copy only changes the
// element type from the one GetBinary fills.
template <class Write>
std::vector<unsigned char> TreeBytes(Write write) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    write(static_cast<basalt::Serialization::IContainer&>(*tree));
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// The scan settings of a template of the type (on-access, on-demand or NetApp).
std::vector<unsigned char> TemplateSettings(int type) {
    return TreeBytes([&](basalt::Serialization::IContainer& c) {
        const auto form = S::SettingsForm::kPlain;
        // 4097 writes an on-access record and 8193 an on-demand one; any other number falls
        // through to NetApp, which the files use as 513. The records hold default values, since
        // the tests look at type and name.
        if (type == 4097) {
            S::RecordCodec<S::OasScanSettings>::Write(S::OasScanSettings{}, c, form);
        } else if (type == 8193) {
            S::RecordCodec<S::OdsScanSettings>::Write(S::OdsScanSettings{}, c, form);
        } else {
            S::RecordCodec<S::NetAppScanSettings>::Write(S::NetAppScanSettings{}, c, form);
        }
    });
}

// What a settings file holds.
struct FileParts {
    // Section 6 is the trusted zone. `zone` is written only when 6 is listed here, so setting the
    // zone alone has no effect on the file.
    std::vector<int> sections;
    std::vector<std::pair<GUID, int>> tasks;
    std::vector<std::pair<int, int>> templates;  // type, how many
    bool userPermissions = false;
    S::TrustedZoneSettings zone;
};

// Builds the bytes of a settings file with the product's own writer, so the wizards read what an
// export would give them. Nothing goes to disk here; the tests pass the result to Write, or alter
// it first.
std::vector<unsigned char> SettingsFile(const FileParts& parts) {
    const auto builder = Orvex::CreateXmlSettingsBuilder();
    builder->Create("8.0.2.77");
    builder->SetProductInfo(L"Антивирус Велтроны");
    for (const int id : parts.sections) {
        // The trusted zone comes from the caller because tests compare it after the import. Other
        // sections take whatever the factory creates for their number.
        if (id == 6) {
            builder->AddAppSettings(
                std::make_shared<S::AppSettingsHolder<S::TrustedZoneSettings>>(parts.zone));
        } else {
            builder->AddAppSettings(S::CreateAppSettingsHolder(static_cast<std::uint32_t>(id)));
        }
    }
    for (const auto& [id, type] : parts.tasks) {
        // All tasks share one name, category and default schedule and differ in id and type alone,
        // which is what the sheets are expected to select by.
        const Orvex::TaskPersistentInfo info(id, Orvex::TaskType{type}, Orvex::TaskCategory{2},
                                             L"задача", L"", L"");
        builder->AddTask(info, S::CreateTaskSettingsHolder(static_cast<std::uint32_t>(type)),
                         S::TaskSchedule{}, S::TaskRunAsInfo{});
    }
    for (const auto& [type, count] : parts.templates) {
        for (int i = 0; i < count; ++i) {
            S::TaskSettingsTemplate item;
            item.Key = type;
            // The name joins type and index, so the first of two on-access templates is t4097-0
            // and the second t4097-1. Tests use it to check which templates were picked and in
            // what order.
            item.Name = L"t" + std::to_wstring(type) + L"-" + std::to_wstring(i);
            item.Settings = TemplateSettings(type);
            builder->AddTemplate(item);
        }
    }
    // The bytes are a placeholder blob. Without the flag the call is left out, and the file then
    // holds no permissions at all.
    if (parts.userPermissions) builder->SetUserPermissions({1, 0, 4, 0x80});
    std::vector<unsigned char> bytes;
    builder->Save(0, bytes);
    return bytes;
}

// Has something for each sheet in SelectionsOfTheSheets, and extra items that none of those sheets
// may take: kMail, for instance, must not appear beside kWeb in the traffic sheet's request. The
// template counts 2, 1 and 1 are expected there too.
FileParts WholeApplication() {
    FileParts parts;
    parts.sections = {1, 2, 3, 4, 6, 7};
    parts.tasks = {{kUpdate, 16385}, {kOds, 8193},  {kOas, 4097},   {kSc, 4098},
                   {kWeb, 4100},     {kMail, 4101}, {kNetApp, 513}, {kIcap, 514}};
    parts.templates = {{4097, 2}, {8193, 1}, {513, 1}};
    parts.userPermissions = true;
    return parts;
}

// The template list a service holds: count templates.
platform::unique_variant TemplateList(int count) {
    // The names held0, held1 and so on cannot collide with the t-names of the files, so the number
    // of templates is what matters, not a clash of names.
    std::vector<std::wstring> names;
    for (int i = 0; i < count; ++i) names.push_back(L"held" + std::to_wstring(i));
    return report_test::TemplatesVariant(names);
}

// What the service answers and what reached it.
struct Service {
    // Taken by Answer, Codes and Reset, because the commands are answered on the connector's
    // worker while the test drives the pages.
    std::mutex lock;
    // Every command in order of arrival, including those that get no answer here; the tests use it
    // to prove that nothing was sent.
    std::vector<int> codes;
    // The first parameter of each command 53, that is, the policy key asked for.
    std::vector<int> keys;
    std::vector<std::size_t> queued;  // commands in the connector's queue at each policy query
    // Stays empty until an import request arrives that can be read back, so the tests assert on it
    // before looking inside.
    std::optional<S::ImportExportOptions> sent;
    std::vector<unsigned char> file;
    // The result for the import command 50; keyedResult below is the one for the policy queries
    // 53. Keeping them apart lets a test fail one stage and not the other.
    HRESULT importResult = S_OK;
    HRESULT keyedResult = S_OK;
    std::map<int, std::vector<unsigned char>> policies;
    S::ImportExportResults results;
};

class ImportWizardTest : public platform::testing::TempFolderTest {
protected:
    // The temporary folder comes first because path_ lies in it. The hook then takes the place of
    // a real service, and the task list is emptied so that a task left there cannot affect the
    // sheet.
    void SetUp() override {
        TempFolderTest::SetUp();
        connection_ = snapcore_test::OwnConnection(L"import-wizard");
        Orvex::testing::SetCommandHook(
            *connection_.operator->(),
            [this](Orvex::BLCommand& command, Orvex::CBLConnectorImpl* impl) {
                Answer(command, *impl);
            });
        Tasks().RemoveTasksOfCategory(0);
        path_ = root() / "settings.xml";
    }
    // The hook captures `this`, so it is removed before anything else and before the fixture goes
    // away. The connection is dropped next, and the folder last.
    void TearDown() override {
        Orvex::testing::SetCommandHook(*connection_.operator->(), nullptr);
        Tasks().RemoveTasksOfCategory(0);
        connection_ = Orvex::ConnectionHolder();
        TempFolderTest::TearDown();
    }

    // Plays the service: it notes every command, answers the policy query 53 and the import 50
    // through the connector's state cache, and leaves other commands recorded but unanswered. The
    // lock is held throughout, so a test that calls Codes sees whole entries.
    void Answer(Orvex::BLCommand& command, Orvex::CBLConnectorImpl& impl) {
        Orvex::CServiceStateCache& cache = impl.GetServiceStateCache();
        std::scoped_lock lock(service_.lock);
        service_.codes.push_back(command.code);
        if (command.code == 53) {
            service_.keys.push_back(command.p1);
            // Counted while the query is being answered, so the command itself is still in the
            // queue. A value of 1 means that no further query had been lined up behind it.
            service_.queued.push_back(Orvex::testing::QueuedCommands(*connection_.operator->()));
            platform::unique_variant value;
            const auto found = service_.policies.find(command.p1);
            // Without a policy for the key the value remains an empty variant. It is stored all
            // the same, together with keyedResult, so the wizard gets a reply to every query and
            // can go on to the next.
            if (found != service_.policies.end()) BinaryToVariant(found->second, value.put());
            cache.SetKeyedData(command.p1, *value.get(), service_.keyedResult);
            return;
        }
        if (command.code != 50) return;
        platform::unique_variant request;
        platform::unique_variant data;
        // The cache works as a mailbox in both directions: the sheet leaves its request and the
        // file bytes there, and the results are put in the same place at the end of this method.
        cache.GetTransferData(request.put(), data.put(), nullptr);
        S::ImportExportOptions options;
        if (S::ImportExportOptionsSerializer::FromVariant(*request.get(), options)) {
            service_.sent = options;
        }
        VariantToBinary(*data.get(), service_.file);
        platform::unique_variant results;
        platform::unique_variant empty;
        // On a failure the results stay empty, so the wizard has nothing but the HRESULT to build
        // its error page from.
        if (SUCCEEDED(service_.importResult)) {
            S::ImportExportResultsSerializer::ToVariant(service_.results, results.put());
        }
        cache.SetTransferData(*results.get(), *empty.get(), service_.importResult);
    }

    Orvex::CServiceStateCache& Cache() { return connection_->GetImpl()->GetServiceStateCache(); }
    Orvex::CTaskListCache& Tasks() { return connection_->GetTaskListCache(); }
    // Returns a copy made under the lock, so the comparison can run after the lock is released.
    std::vector<int> Codes() {
        std::scoped_lock lock(service_.lock);
        return service_.codes;
    }
    // The stream is a temporary and closes at the end of the statement, so the wizard can open the
    // file straight away. Binary mode keeps the bytes exact, which the comparison with
    // service_.file relies on. An earlier file is overwritten.
    void Write(const std::vector<unsigned char>& bytes) {
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // Puts the recorded traffic back to nothing and the answers back to success. Tests with a
    // table call it at the start of a case and set their own answers afterwards, as the call would
    // wipe them.
    void Reset() {
        std::scoped_lock lock(service_.lock);
        service_.codes.clear();
        service_.keys.clear();
        service_.queued.clear();
        service_.sent.reset();
        service_.file.clear();
        service_.importResult = S_OK;
        service_.keyedResult = S_OK;
        // One quarantine section imported.
        service_.results = S::ImportExportResults{};
        // A fixed reply: section 2, the quarantine, and the permissions, both with code 0. It does
        // not depend on the request, so a sheet that imports tasks alone gets the same successful
        // results.
        auto section = boost::make_shared<S::ImportExportResults::AppSettingsResult>();
        section->Section = Orvex::AppSettingsSection{2};
        section->Result = 0;
        service_.results.AppSettings.push_back(section);
        service_.results.UserPermissionsResult = 0;
    }

    // Runs a sheet to its end: welcome, the path typed (each of paths in turn while the page
    // stays), the pages between, the result page when reached and the final page.
    struct Run {
        // Window title, then the texts of controls 493, 505 and 506. The tests use index 2 for the
        // introduction and index 3 for the list of subjects.
        std::vector<std::wstring> welcome;
        std::vector<int> pages;
        // Stays -1 when the final page was not reached.
        int finalPage = -1;
        std::wstring finalTitle;
        std::string report;
        std::vector<std::wstring> asked;
    };
    // A resultPage of -1 means the wizard should go from the path page to the end without a
    // report. `between` handles page 2, which the trusted-zone wizard uses for its mode choice,
    // and `boxes` are the answers to message boxes in the order they appear.
    Run RunThrough(Orvex::ImportSettingsPropSheet& sheet, int resultPage, int finalPage,
                   std::function<void(SheetDriver&)> between = nullptr,
                   const std::vector<int>& boxes = {}) {
        Run run;
        // All steps are registered before DoModal, since that call does not return until the sheet
        // closes.
        UiScript script;
        script.WhenSheetPage(0, [&](SheetDriver& s) {
            run.welcome = {Text(s.sheet()), Text(GetDlgItem(s.Page(), 493)),
                           Text(GetDlgItem(s.Page(), 505)), Text(GetDlgItem(s.Page(), 506))};
            s.Next();
        });
        script.WhenSheetPage(1, [&](SheetDriver& s) {
            s.PageDriver().Click(496).Type(path_.wstring());
            s.Next();
        });
        for (const int box : boxes) script.AnswerMessageBox(box);
        if (between) script.WhenSheetPage(2, between);
        if (resultPage >= 0) {
            script.WhenSheetPage(resultPage, [&](SheetDriver& s) {
                run.pages.push_back(s.PageIndex());
                // Read while the result page is on screen, from the items of the sheet's own page
                // object, and kept as text because the pages are gone once DoModal returns.
                run.report = report_test::Inserted(sheet.resultPage().items());
                s.Next();
            });
        }
        script.WhenSheetPage(
            finalPage,
            [&](SheetDriver& s) {
                run.finalPage = s.PageIndex();
                run.finalTitle = Text(GetDlgItem(s.Page(), 493));
                s.Finish();
            },
            9);
        sheet.AddPages();
        sheet.DoModal(nullptr);
        // A step still waiting, such as a page that did not appear, fails here instead of passing
        // unnoticed.
        EXPECT_TRUE(script.done());
        run.asked = script.asked();
        return run;
    }

    Orvex::ConnectionHolder connection_;
    Service service_;
    fs::path path_;
};

// The whole application: the welcome page, the request sent with the whole file, the ten policy
// queries in ascending order one at a time, the report and the finish page; outcome and cancelled
// read after.
TEST_F(ImportWizardTest, WholeApplication) {
    const auto bytes = SettingsFile(WholeApplication());
    Write(bytes);
    Reset();
    Orvex::ImportSettingsPropSheet sheet(connection_);
    // Page 3 is the result page and page 4 the ending after a success. Where the mode page is
    // added, in the trusted-zone wizard, these become 4 and 5.
    const Run run = RunThrough(sheet, 3, 4);
    EXPECT_EQ(run.welcome, (std::vector<std::wstring>{
                               L"Мастер импорта настроек для Корвейн 6.0Корвейн 6.0",
                               L"Добро пожаловать в мастер импорта параметров Корвейна.",
                               L"Из конфигурационного файла будут загружены параметры всего "
                               L"приложения.",
                               L""}));
    EXPECT_EQ(run.finalTitle, L"Импорт параметров приложения завершен.");
    EXPECT_EQ(run.report,
              "[115] **Параметры приложения | Операция выполнена успешно.\n"
              "  [115] Карантин | Операция выполнена успешно.\n"
              "  [115] Права пользователей | Операция выполнена успешно.\n");
    ASSERT_TRUE(service_.sent);
    // A default-constructed request stands for the whole application. The sheets for single
    // objects send all four flags false and fill the lists instead.
    EXPECT_EQ(*service_.sent, S::ImportExportOptions{});
    EXPECT_EQ(service_.file, bytes);
    // The keys are not consecutive, so the order is checked against the full list and not just for
    // rising values.
    EXPECT_EQ(service_.keys, (std::vector<int>{1, 2, 3, 4, 6, 7, 9, 13, 14, 18}));
    // Each query alone in the queue: the next is asked only after the reply to this one.
    EXPECT_EQ(service_.queued, std::vector<std::size_t>(10, 1));
    // Eleven commands: the import 50 first, then ten queries 53. Policies are therefore asked for
    // after the import reply, not before it.
    std::vector<int> codes(10, 53);
    codes.insert(codes.begin(), 50);
    EXPECT_EQ(Codes(), codes);
    // 0 means a plain success. Further down, 1 stands for an import with remarks and 2 for a
    // failed or cancelled one.
    EXPECT_EQ(sheet.outcome(), 0);
    EXPECT_FALSE(sheet.cancelled());
}

// The answers of the service and the files of the path page: the page the wizard ends on, what
// was asked and sent.
TEST_F(ImportWizardTest, EdgeCases) {
    // Another product's document: the same settings under another namespace.
    const auto whole = SettingsFile(WholeApplication());
    std::string other(whole.begin(), whole.end());
    const std::string ns = "xmlns=\"";
    // Finds the first namespace declaration and swaps the text between its quotes. If it were
    // found at 20, the value would begin at 27, as the search string is 7 characters long, and a
    // closing quote at 50 would give a length of 23.
    const std::size_t at = other.find(ns);
    ASSERT_NE(at, std::string::npos);
    other.replace(at + ns.size(), other.find('"', at + ns.size()) - at - ns.size(),
                  "urn:another-product:settings");
    FileParts quarantine;
    quarantine.sections = {2};
    const std::wstring code9 = Orvex::ResultCodeText(9);
    // `answer` may be null, which keeps the successful replies of Reset. A resultPage of -1 means
    // that the wizard skips the report.
    struct Case {
        const char* name;
        std::vector<unsigned char> file;
        std::function<void(Service&)> answer;
        int resultPage;
        int finalPage;
        std::vector<std::wstring> asked;
        std::vector<int> codes;
    };
    // The import and the ten policy queries. A file with the quarantine alone expects the same
    // list, so the queries do not depend on what the file holds.
    std::vector<int> all = {50, 53, 53, 53, 53, 53, 53, 53, 53, 53, 53};
    std::vector<unsigned char> text = {'<', 'x', '/', '>'};
    // 0x80040009 has 9 in its low word and is shown on the result page before the error page,
    // while E_FAIL ends in 0x4005 and leads straight to the error page. In both cases no policy is
    // queried. Failing policy queries, on the other hand, do not spoil an import that went
    // through.
    const Case cases[] = {
        {"a quarantine-only file", SettingsFile(quarantine), nullptr, 3, 4, {}, all},
        {"code 9 in the low bits",
         SettingsFile(WholeApplication()),
         [](Service& s) { s.importResult = static_cast<HRESULT>(0x80040009); },
         3,
         6,
         {},
         {50}},
        {"another failure",
         SettingsFile(WholeApplication()),
         [](Service& s) { s.importResult = E_FAIL; },
         -1,
         6,
         {},
         {50}},
        {"every policy query failing",
         SettingsFile(WholeApplication()),
         [](Service& s) { s.keyedResult = E_ACCESSDENIED; },
         3,
         4,
         {},
         all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // Runs after Reset, which would otherwise put the results back to S_OK.
        if (c.answer) c.answer(service_);
        Write(c.file);
        Orvex::ImportSettingsPropSheet sheet(connection_);
        const Run run = RunThrough(sheet, c.resultPage, c.finalPage);
        EXPECT_EQ(run.finalPage, c.finalPage);
        EXPECT_EQ(run.asked, c.asked);
        EXPECT_EQ(Codes(), c.codes);
        // Of the four cases only the one with code 9 has both a report and the error page. The
        // text of the code appears twice in its line, as the title and as the reason.
        if (c.finalPage == 6 && c.resultPage == 3) {
            EXPECT_EQ(run.report, "[108] " + snapcore_test::Utf8(code9) +
                                      " | Не удалось выполнить операцию. Причина: " +
                                      snapcore_test::Utf8(code9) + "\n");
            EXPECT_EQ(sheet.outcome(), 2);
        }
    }
    // Files the path page refuses: the page stays with the message, nothing is sent.
    const struct {
        const char* name;
        std::vector<unsigned char> file;
        std::wstring asked;
    } refused[] = {
        {"another product's file", std::vector<unsigned char>(other.begin(), other.end()),
         kDamaged},
        {"no settings document", text, kDamaged},
        {"an empty file", {}, kDamaged},
        {"a file without sections, tasks or templates", SettingsFile(FileParts{}), kNothing},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        Reset();
        Write(c.file);
        Orvex::ImportSettingsPropSheet sheet(connection_);
        int stayed = -1;
        // Page 1 is scripted twice: the first visit types the path and is refused with a message,
        // the second shows that the wizard has not moved on and cancels. Cancelling brings a
        // confirmation box, and the wizard ends on page 7.
        UiScript script;
        script.WhenSheetPage(0, [](SheetDriver& s) { s.Next(); })
            .WhenSheetPage(1,
                           [&](SheetDriver& s) {
                               s.PageDriver().Click(496).Type(path_.wstring());
                               s.Next();
                           })
            .AnswerMessageBox(IDOK)
            .WhenSheetPage(1,
                           [&](SheetDriver& s) {
                               // Starts at -1 and is set on the second visit, so the value 1
                               // proves that the page was shown again after the message.
                               stayed = s.PageIndex();
                               s.Cancel();
                           })
            .AnswerMessageBox(IDOK)
            .WhenSheetPage(7, [](SheetDriver& s) { s.Finish(); });
        sheet.AddPages();
        sheet.DoModal(nullptr);
        EXPECT_TRUE(script.done());
        EXPECT_EQ(stayed, 1);
        ASSERT_FALSE(script.asked().empty());
        // The first box is the refusal. The later one is the confirmation of the cancel and is not
        // compared.
        EXPECT_EQ(script.asked()[0], c.asked);
        EXPECT_TRUE(Codes().empty());
        EXPECT_TRUE(sheet.cancelled());
        // Cancelling and failing share outcome 2, so a caller needs cancelled() to tell them
        // apart.
        EXPECT_EQ(sheet.outcome(), 2);
    }
}

// A file above the limit is refused with message 562 before it is read; one at the limit reads.
TEST_F(ImportWizardTest, FileAboveTheLimitIsRefused) {
    { std::ofstream(path_, std::ios::binary) << "x"; }
    // The size is set without writing the content. The file had to exist for that, and the braces
    // above close its stream first.
    fs::resize_file(path_, Orvex::kMaxImportFileBytes + 1);
    // A marker value: after the refused read the vector must still hold it, so a caller's buffer
    // is left alone on failure.
    std::vector<unsigned char> bytes = {7};
    EXPECT_FALSE(Orvex::ReadImportFile(path_.wstring(), bytes));
    EXPECT_EQ(bytes, std::vector<unsigned char>{7});
    Orvex::ImportSettingsPropSheet sheet(connection_);
    UiScript script;
    // Queued before the call below, because CheckImportFile shows its message box modally and
    // would otherwise wait for an answer.
    script.AnswerMessageBox(IDOK);
    EXPECT_FALSE(sheet.CheckImportFile(path_.wstring()));
    EXPECT_EQ(script.asked(), std::vector<std::wstring>{kDamaged});
    EXPECT_TRUE(sheet.fileContent().empty());
    // Exactly the limit must still be accepted, so the bound is inclusive. The same vector is now
    // replaced by the full content.
    fs::resize_file(path_, Orvex::kMaxImportFileBytes);
    EXPECT_TRUE(Orvex::ReadImportFile(path_.wstring(), bytes));
    EXPECT_EQ(bytes.size(), Orvex::kMaxImportFileBytes);
    EXPECT_FALSE(Orvex::ReadImportFile((root() / "missing.xml").wstring(), bytes));
}

// A request that cannot be serialized: the error page, the service receives nothing.
TEST_F(ImportWizardTest, UnserializableRequestSendsNothing) {
    // Overrides the one step that packs the request, so the rest of the wizard runs as usual up to
    // that point and the failure comes from there.
    class Unserializable : public Orvex::ImportSettingsPropSheet {
    public:
        using ImportSettingsPropSheet::ImportSettingsPropSheet;
        bool BuildImportRequest(VARIANT*) override { return false; }
    };
    Write(SettingsFile(WholeApplication()));
    Unserializable sheet(connection_);
    // No report is expected: the wizard goes from the path page to the error page 6 without
    // waiting for a service reply.
    const Run run = RunThrough(sheet, -1, 6);
    EXPECT_EQ(run.finalTitle, L"Ошибка импорта параметров приложения.");
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(sheet.outcome(), 2);
}

// Of 120 on-access templates of a file with 30 on the service, the first 70 are offered.
TEST_F(ImportWizardTest, TemplatesBeyondTheFreePlaces) {
    FileParts parts;
    parts.templates = {{4097, 120}, {8193, 3}};
    Write(SettingsFile(parts));
    // The lists are placed in the cache directly, so the sheet finds out what the service holds
    // without a command being answered.
    Cache().SetTypedData(4097, *TemplateList(30).get(), S_OK);
    Cache().SetTypedData(8193, *TemplateList(99).get(), S_OK);
    Orvex::OasImportPropertySheet sheet(connection_);
    ASSERT_TRUE(sheet.CheckImportFile(path_.wstring()));
    std::vector<std::wstring> names;
    for (const auto& key : sheet.selection().Templates) names.push_back(key->Name);
    // 30 held plus 70 offered make 100 places for the type. The first and last names show that the
    // cut follows the order of the file and drops t4097-70 to t4097-119.
    ASSERT_EQ(names.size(), 70u);
    EXPECT_EQ(names.front(), L"t4097-0");
    EXPECT_EQ(names.back(), L"t4097-69");
    Orvex::ImportSettingsPropSheet whole(connection_);
    ASSERT_TRUE(whole.CheckImportFile(path_.wstring()));
    Orvex::TemplateKeys offered;
    whole.getAvailableTemplatesForImportOptions(offered);
    // Places are counted per type. On-demand has 99 held, so one of its three templates fits, and
    // it follows the 70 on-access ones.
    ASSERT_EQ(offered.size(), 71u) << "70 on-access, 1 on-demand";
    EXPECT_EQ(offered.back()->Name, L"t8193-0");
}

// HasDataToImport: each rule of the sheet's selection against the file's request.
TEST_F(ImportWizardTest, HasDataToImport) {
    // Opens up the protected selection_, so a case can set any combination without going through a
    // file.
    class Chosen : public Orvex::ImportSettingsPropSheet {
    public:
        explicit Chosen(const Orvex::ConnectionHolder& c) : ImportSettingsPropSheet(c) {}
        void Choose(const S::ImportExportOptions& own) { selection_ = own; }
    };
    const auto key = boost::make_shared<S::TaskSettingsTemplateKey>();
    key->Type = Orvex::TaskType{4097};
    key->Name = L"a";
    // Equal in type and name but a separate object. The table expects it not to match, so a
    // selection has to hold the very key objects of the file's request, not copies of them.
    const auto same = boost::make_shared<S::TaskSettingsTemplateKey>(*key);
    S::ImportExportOptions none;
    // The starting point for every case. A default request means everything, so the four flags
    // must be cleared before one rule can be tried alone.
    none.AllAppSettings = none.AllTasks = none.AllTemplates = none.UserPermissions = false;
    // Returns a changed copy, which leaves `none` as it is for the other rows.
    const auto with = [&](std::function<void(S::ImportExportOptions&)> change) {
        S::ImportExportOptions r = none;
        change(r);
        return r;
    };
    struct Case {
        const char* name;
        S::ImportExportOptions own;
        S::ImportExportOptions file;
        bool expected;
    };
    const Case cases[] = {
        {"nothing either side", none, none, false},
        {"all sections, a section", with([](auto& r) { r.AllAppSettings = true; }),
         with([](auto& r) { r.AppSettingsSections = {Orvex::AppSettingsSection{2}}; }), true},
        {"all sections, none in the file", with([](auto& r) { r.AllAppSettings = true; }),
         with([](auto& r) { r.Tasks = {kOds}; }), false},
        {"a listed section in the file",
         with([](auto& r) { r.AppSettingsSections = {Orvex::AppSettingsSection{2}}; }),
         with([](auto& r) {
             r.AppSettingsSections = {Orvex::AppSettingsSection{1}, Orvex::AppSettingsSection{2}};
         }),
         true},
        {"a listed section not in the file",
         with([](auto& r) { r.AppSettingsSections = {Orvex::AppSettingsSection{3}}; }),
         with([](auto& r) { r.AppSettingsSections = {Orvex::AppSettingsSection{2}}; }), false},
        {"all tasks, a task", with([](auto& r) { r.AllTasks = true; }),
         with([](auto& r) { r.Tasks = {kOds}; }), true},
        {"a listed task in the file", with([](auto& r) { r.Tasks = {kOas}; }), with([](auto& r) {
             r.Tasks = {kOds, kOas};
         }),
         true},
        {"a listed task not in the file", with([](auto& r) { r.Tasks = {kSc}; }),
         with([](auto& r) { r.Tasks = {kOds}; }), false},
        {"all templates, a template", with([](auto& r) { r.AllTemplates = true; }),
         with([&](auto& r) { r.Templates = {key}; }), true},
        {"the same key object", with([&](auto& r) { r.Templates = {key}; }),
         with([&](auto& r) { r.Templates = {key}; }), true},
        {"an equal key of another object", with([&](auto& r) { r.Templates = {same}; }),
         with([&](auto& r) { r.Templates = {key}; }), false},
        {"user permissions in the file", with([](auto& r) { r.UserPermissions = true; }),
         with([](auto& r) { r.UserPermissions = true; }), true},
        {"user permissions not in the file", with([](auto& r) { r.UserPermissions = true; }), none,
         false},
    };
    // One sheet serves all rows, since Choose replaces the whole selection and nothing carries
    // over from the row before.
    Chosen sheet(connection_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sheet.Choose(c.own);
        EXPECT_EQ(sheet.HasDataToImport(c.file), c.expected);
    }
}

using SheetFactory =
    std::function<std::unique_ptr<Orvex::ImportSettingsPropSheet>(const Orvex::ConnectionHolder&)>;
// Turns a sheet type into a value that a table can hold. The sheet is built when the factory is
// called, so every case gets a new one, owned by the caller.
template <class Sheet>
SheetFactory Make() {
    return [](const Orvex::ConnectionHolder& c) { return std::make_unique<Sheet>(c); };
}

// Each sheet's selection of one whole-application file, its welcome subjects and its path page.
TEST_F(ImportWizardTest, SelectionsOfTheSheets) {
    // One file for all sheets: the differences found below come from the sheets' own choices, not
    // from the input.
    Write(SettingsFile(WholeApplication()));
    struct Case {
        const char* name;
        SheetFactory make;
        std::vector<LONG> sections;
        std::vector<GUID> tasks;
        int templateType;
        std::size_t templates;
        std::wstring subjects;
        bool warning;
    };
    // The on-access sheet is the one that combines a section, the trusted zone 6, with its task
    // and templates. On-demand and NetApp take a task with templates, and the others a section or
    // a task by itself. A template type of 0 goes with rows that expect no templates.
    const Case cases[] = {
        {"backup",
         Make<Orvex::BackupImportPropertySheet>(),
         {3},
         {},
         0,
         0,
         L"- Резервное хранилище",
         false},
        {"quarantine",
         Make<Orvex::QuarantineImportPropertySheet>(),
         {2},
         {},
         0,
         0,
         L"- Карантин",
         false},
        {"reports", Make<Orvex::ReportImportPropertySheet>(), {4}, {}, 0, 0, L"- Отчеты", false},
        {"on-demand",
         Make<Orvex::OdsImportPropertySheet>(),
         {},
         {kOds},
         8193,
         1,
         L"- Проверка по требованию",
         true},
        {"update",
         Make<Orvex::UpdateImportPropertySheet>(),
         {},
         {kUpdate},
         0,
         0,
         L"- Обновление баз и модулей приложения",
         true},
        {"on-access",
         Make<Orvex::OasImportPropertySheet>(),
         {6},
         {kOas},
         4097,
         2,
         L"- Постоянная защита файлов",
         false},
        {"script checking",
         Make<Orvex::SCImportPropertySheet>(),
         {},
         {kSc},
         0,
         0,
         L"- Проверка скриптов",
         false},
        {"traffic",
         Make<Orvex::TrafficMonitorImportPropertySheet>(),
         {},
         {kWeb},
         0,
         0,
         L"- Проверка трафика",
         false},
        {"netapp",
         Make<Orvex::NetAppImportPropertySheet>(),
         {},
         {kNetApp},
         513,
         1,
         L"Монитор хранилищ NetApp",
         false},
        {"icap",
         Make<Orvex::ICAPImportPropertySheet>(),
         {},
         {kIcap},
         0,
         0,
         L"Защита сетевых хранилищ ICAP",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the request of the previous sheet; without this a sheet that sent nothing could
        // be judged by what the one before it had sent.
        Reset();
        auto sheet = c.make(connection_);
        const Run run = RunThrough(*sheet, 3, 4);
        EXPECT_EQ(run.welcome[3], c.subjects);
        EXPECT_EQ(run.welcome[2],
                  L"Из конфигурационного файла будут загружены параметры следующих подсистем:");
        // Asserted first, because the next line reads through the optional.
        ASSERT_TRUE(service_.sent);
        const S::ImportExportOptions& sent = *service_.sent;
        // With the flags off, what is imported is given by the lists alone, so an unwanted flag
        // would widen the import beyond the sheet's own objects.
        EXPECT_FALSE(sent.AllAppSettings);
        EXPECT_FALSE(sent.AllTasks);
        EXPECT_FALSE(sent.AllTemplates);
        EXPECT_FALSE(sent.UserPermissions);
        std::vector<LONG> sections;
        for (const auto s : sent.AppSettingsSections) sections.push_back(static_cast<LONG>(s));
        EXPECT_EQ(sections, c.sections);
        EXPECT_EQ(sent.Tasks, c.tasks);
        EXPECT_EQ(sent.Templates.size(), c.templates);
        for (const auto& t : sent.Templates) EXPECT_EQ(static_cast<int>(t->Type), c.templateType);
    }
}

// The path page kinds: the full page shows the running-task warning; without it, flag 1 keeps the
// prompt and flag 0 shows text 830.
TEST_F(ImportWizardTest, PathPageKinds) {
    Write(SettingsFile(WholeApplication()));
    // prompt830 decides two things: whether the closing text is the one expected below, and
    // whether the cancelled wizard ends on page 8 or on page 7.
    const struct {
        const char* name;
        SheetFactory make;
        bool warning;
        bool prompt830;
    } cases[] = {
        {"whole application", Make<Orvex::ImportSettingsPropSheet>(), true, false},
        {"update", Make<Orvex::UpdateImportPropertySheet>(), true, false},
        {"quarantine", Make<Orvex::QuarantineImportPropertySheet>(), false, false},
        {"exclusion rules", Make<Orvex::ExclusionRulesImportPropertySheet>(), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = c.make(connection_);
        bool warning = false;
        std::wstring closing;
        UiScript script;
        script.WhenSheetPage(0, [](SheetDriver& s) { s.Next(); })
            .WhenSheetPage(1,
                           [&](SheetDriver& s) {
                               // Asked while the page is on screen, because IsWindowVisible also
                               // reports false for a child of a hidden parent.
                               warning = IsWindowVisible(GetDlgItem(s.Page(), 495)) != FALSE;
                               closing = Text(GetDlgItem(s.Page(), 571));
                               // The texts are all that is needed, so the wizard is cancelled here
                               // without a path being typed; a confirmation box and the final page
                               // follow.
                               s.Cancel();
                           })
            .AnswerMessageBox(IDOK)
            .WhenSheetPage(c.prompt830 ? 8 : 7, [](SheetDriver& s) { s.Finish(); });
        sheet->AddPages();
        sheet->DoModal(nullptr);
        EXPECT_TRUE(script.done());
        EXPECT_EQ(warning, c.warning);
        // Compares the match itself with the flag, so the rows with false also prove that the text
        // is a different one there.
        EXPECT_EQ(closing == L"Для продолжения нажмите на кнопку \"Далее\"", c.prompt830);
        EXPECT_TRUE(sheet->cancelled());
    }
}

// The per-object edge cases: an update-only file from the on-demand sheet gives 91; a task the
// reader cannot read gives 562 from both sheets, one log line from the update sheet only.
TEST_F(ImportWizardTest, PerObjectFileChecks) {
    FileParts updates;
    updates.tasks = {{kUpdate, 16385}};
    Write(SettingsFile(updates));
    {
        // The file is valid and holds a task, but none that this sheet imports, so the answer is
        // the message about nothing to import and not the one about damage.
        Orvex::OdsImportPropertySheet sheet(connection_);
        UiScript script;
        script.AnswerMessageBox(IDOK);
        EXPECT_FALSE(sheet.CheckImportFile(path_.wstring()));
        EXPECT_EQ(script.asked(), std::vector<std::wstring>{kNothing});
    }
    // The update task's run-as record of another major version.
    FileParts both;
    // The on-demand task is intact and only the update task is spoiled, yet the on-demand sheet is
    // expected to refuse the file as well.
    both.tasks = {{kOds, 8193}, {kUpdate, 16385}};
    const auto bytes = SettingsFile(both);
    std::string text(bytes.begin(), bytes.end());
    // kUpdate as the file prints it; both have to be changed together.
    const std::string id = "10000001-0001-0001-0101-010101010101";
    std::size_t at = text.find(id);
    ASSERT_NE(at, std::string::npos);
    // Each search starts from the previous hit: the task's id, then its run-as block, then the
    // first element in that block. Starting from the beginning could change the record of the
    // on-demand task instead.
    at = text.find("<RunAs>", at);
    ASSERT_NE(at, std::string::npos);
    const std::size_t version = text.find("<element>1</element>", at);
    ASSERT_NE(version, std::string::npos);
    // The search string is 20 characters long and so is its replacement, which leaves the rest of
    // the document where it was.
    text.replace(version, 20, "<element>2</element>");
    Write(std::vector<unsigned char>(text.begin(), text.end()));
    std::string reason;
    {
        const auto reader = Orvex::CreateXmlSettingsExtractor();
        reader->Load(0, std::vector<unsigned char>(text.begin(), text.end()));
        Orvex::TaskPersistentInfo info;
        S::TaskSchedule schedule;
        S::TaskRunAsInfo runAs;
        // The reader's own message is captured here and used in the expected log line, so the test
        // does not depend on its wording. An empty reason would mean that the change above had not
        // broken the task.
        try {
            reader->GetTask(kUpdate, info, schedule, runAs);
        } catch (const std::exception& error) {
            reason = error.what();
        }
        ASSERT_FALSE(reason.empty());
    }
    const struct {
        const char* name;
        SheetFactory make;
        std::vector<std::string> lines;
    } cases[] = {
        {"on-demand", Make<Orvex::OdsImportPropertySheet>(), {}},
        {"update",
         Make<Orvex::UpdateImportPropertySheet>(),
         {"Cant get options for import: " + reason + " UpdateImportPropertySheet::fillTasksList"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created before the sheet, in a file named after the case, so lines of the other case
        // cannot be counted.
        snapcore_test::LogLines log(root() / c.name);
        auto sheet = c.make(connection_);
        UiScript script;
        script.AnswerMessageBox(IDOK);
        EXPECT_FALSE(sheet->CheckImportFile(path_.wstring()));
        EXPECT_EQ(script.asked(), std::vector<std::wstring>{kDamaged});
        // Both sheets show the same message; the log is where they differ. The on-demand row
        // expects no such line and the update row exactly one.
        EXPECT_EQ(log.lines("Cant get options"), c.lines);
    }
}

// ---- the trusted zone

S::TrustedZoneSettings Zone(const std::wstring& folder) {
    // A zone with a single rule that has a single object, which is enough to tell two zones apart
    // by their folder.
    S::TrustedZoneSettings zone;
    auto rule = boost::make_shared<S::TrustedZoneSettings::ExclusionRule>();
    rule->Objects = {boost::make_shared<S::TrustedZoneSettings::ExclusionRule::Object>(3, folder)};
    zone.ExclutionRules.value = {rule};
    return zone;
}

// The mode page: its texts, the default and both choices; the record the sheet loaded, with no
// service call; a file deleted between the pages gives code 21 and the error page.
TEST_F(ImportWizardTest, TrustedZone) {
    FileParts parts;
    parts.sections = {6};
    parts.zone = Zone(L"C:\\Imported\\");
    const auto bytes = SettingsFile(parts);
    // `add` is the mode the sheet must report afterwards, 0 for replacing and 1 for adding.
    // Leaving the buttons alone has to give the same as clicking 566.
    struct Case {
        const char* name;
        int choose;  // 0 default, else the radio button clicked
        bool deleteFile;
        int add;
        int outcome;
        int finalPage;
        std::string report;
    };
    const std::string good =
        "[115] **Параметры приложения | Операция выполнена успешно.\n"
        "  [115] Доверенная зона | Операция выполнена успешно.\n";
    const Case cases[] = {
        {"default", 0, false, 0, 0, 5, good},
        {"add", 567, false, 1, 0, 5, good},
        {"replace", 566, false, 0, 0, 5, good},
        {"the file deleted between the pages", 0, true, 0, 2, 7,
         "[108] **Параметры приложения | Не удалось выполнить операцию.\n"
         "  [108] Доверенная зона | Не удалось выполнить операцию.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Write(bytes);
        Orvex::TrustedProcessesImportPropertySheet sheet(connection_);
        std::vector<std::wstring> mode;
        bool replaceChecked = false;
        // The callback runs on page 2, the mode page, which pushes the result page to 4 and the
        // ending to 5, or to 7 after a failure.
        const Run run = RunThrough(sheet, 4, c.finalPage, [&](SheetDriver& s) {
            mode = {Text(GetDlgItem(s.Page(), 566)), Text(GetDlgItem(s.Page(), 567))};
            // Read before any click, so it shows the default choice in every case.
            replaceChecked = IsDlgButtonChecked(s.Page(), 566) == BST_CHECKED;
            if (c.choose != 0) s.PageDriver().Click(c.choose);
            // The path page has already accepted the file by now. Removing it here shows that the
            // record is read again later on, and that a failure at that moment still leads through
            // the report.
            if (c.deleteFile) fs::remove(path_);
            s.Next();
        });
        EXPECT_EQ(run.welcome[3], L"- Доверенные процессы");
        EXPECT_EQ(mode, (std::vector<std::wstring>{L"Заменить текущие параметры",
                                                   L"Добавить к текущим параметрам"}));
        EXPECT_TRUE(replaceChecked);
        EXPECT_EQ(run.finalPage, c.finalPage);
        EXPECT_EQ(run.report, c.report);
        EXPECT_EQ(sheet.add(), c.add);
        EXPECT_EQ(sheet.outcome(), c.outcome);
        EXPECT_FALSE(sheet.cancelled());
        // The zone is read from the file and handed to the caller through settings(), so no
        // command may reach the service, whether the load works or not.
        EXPECT_TRUE(Codes().empty());
        if (c.outcome == 0) {
            EXPECT_EQ(sheet.settings(), parts.zone);
        } else {
            // After a failure the sheet must return a default record, not a half-filled one.
            EXPECT_EQ(sheet.settings(), S::TrustedZoneSettings{});
        }
    }
}

// The exclusion rules page takes the imported rules only when the wizard was not cancelled and did
// not fail: replaced or added to by the mode chosen; added rules equal to the page's but for
// Enabled are dropped, and the page is still modified.
TEST_F(ImportWizardTest, ExclusionRulesPageTakesTheRecordOnlyOnSuccess) {
    FileParts parts;
    parts.sections = {6};
    parts.zone = Zone(L"C:\\Imported\\");
    const auto bytes = SettingsFile(parts);
    // The same parts now describe a second file, which holds the page's own rule but switched off.
    // The first file was already turned into bytes above and is not affected.
    parts.zone = Zone(L"C:\\Own\\");
    parts.zone.ExclutionRules.value[0]->Enabled = false;
    const auto present = SettingsFile(parts);
    const struct {
        const char* name;
        int choose;  // the radio button clicked, 0 for Cancel
        bool deleteFile;
        std::vector<std::wstring> folders;
        bool onlyPresent;  // the file holds the page's own rule, disabled
        bool modified;
    } cases[] = {
        {"replaced", 566, false, {L"C:\\Imported\\"}, false, true},
        {"added", 567, false, {L"C:\\Own\\", L"C:\\Imported\\"}, false, true},
        {"cancelled", 0, false, {L"C:\\Own\\"}, false, false},
        {"failed", 567, true, {L"C:\\Own\\"}, false, false},
        {"added, all present", 567, false, {L"C:\\Own\\"}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.onlyPresent ? present : bytes);
        int clean = 0;
        int count = 0;
        auto* page = new Orvex::CExclusionsPage(connection_, &clean, &count);
        // The page starts with one rule of its own, so replacing, adding and leaving alone each
        // give a different list of folders.
        page->SetSettings(Zone(L"C:\\Own\\"));
        HPROPSHEETPAGE pages[] = {page->Create()};
        PROPSHEETHEADERW header{};
        header.dwSize = sizeof header;
        // With this flag PropertySheetW returns the window at once instead of blocking, so the
        // test can go on and press the button on the page.
        header.dwFlags = PSH_MODELESS;
        header.nPages = 1;
        header.phpage = pages;
        const HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&header));
        ASSERT_NE(sheet, nullptr);
        snapcore_test::Pump();
        const HWND shown = PropSheet_GetCurrentPageHwnd(sheet);
        // The whole wizard is scripted before the button is pressed, because it runs modally
        // inside the SendMessage further down.
        UiScript script;
        script.WhenSheetPage(0, [](SheetDriver& s) { s.Next(); })
            .WhenSheetPage(1, [&](SheetDriver& s) {
                s.PageDriver().Click(496).Type(path_.wstring());
                s.Next();
            });
        // Cancelling happens on the mode page, after a good path was given, so the rules of the
        // file must be dropped although the file was usable.
        if (c.choose == 0) {
            script.WhenSheetPage(2, [](SheetDriver& s) { s.Cancel(); })
                .AnswerMessageBox(IDOK)
                .WhenSheetPage(8, [](SheetDriver& s) { s.Finish(); });
        } else {
            script
                .WhenSheetPage(2,
                               [&](SheetDriver& s) {
                                   s.PageDriver().Click(c.choose);
                                   // Same trick as in TrustedZone: the file passes the path page
                                   // and is gone when the record is loaded.
                                   if (c.deleteFile) fs::remove(path_);
                                   s.Next();
                               })
                .WhenSheetPage(4, [](SheetDriver& s) { s.Next(); })
                .WhenSheetPage(
                    5, [](SheetDriver& s) { s.Finish(); }, 7);
        }
        // Stands for the page's import button. SendMessage returns after the wizard has closed, so
        // the script and the page can be checked directly afterwards.
        SendMessageW(shown, WM_COMMAND, MAKEWPARAM(1015, BN_CLICKED), 0);
        EXPECT_TRUE(script.done());
        // Flattens the rules into the paths of their objects in page order, which also shows that
        // imported rules are added behind the existing ones.
        std::vector<std::wstring> folders;
        for (const auto& rule : page->rules()) {
            for (const auto& object : rule->Objects) folders.push_back(object->Path);
        }
        EXPECT_EQ(folders, c.folders);
        // In the last case the list does not change and the page still counts as modified, so the
        // flag follows a completed import, not a difference in the rules.
        EXPECT_EQ(page->IsDirty(), c.modified);
        if (c.onlyPresent) {
            // The file holds this rule disabled. Being equal in everything but Enabled it is
            // dropped, and the page's enabled copy stays.
            EXPECT_TRUE(page->rules()[0]->Enabled) << "the page's own rule is kept as it was";
        }
        DestroyWindow(sheet);
        snapcore_test::Pump();
    }
}

// The section loader: a file without the section, of another namespace, empty or unreadable
// leaves the record untouched.
TEST_F(ImportWizardTest, SectionLoader) {
    FileParts good;
    good.sections = {6};
    good.zone = Zone(L"C:\\Loaded\\");
    FileParts without;
    without.sections = {1, 2};
    // Well-formed XML, so the refusal must come from the namespace and not from a parse error.
    const std::string foreign =
        "<?xml version=\"1.0\"?><Root xmlns=\"urn:another\"><Settings/></Root>";
    const struct {
        const char* name;
        // An empty optional means that no file is written; an empty vector means a file of zero
        // bytes. Both are tried.
        std::optional<std::vector<unsigned char>> file;
        bool loaded;
    } cases[] = {
        {"the section", SettingsFile(good), true},
        {"no section", SettingsFile(without), false},
        {"another namespace", std::vector<unsigned char>(foreign.begin(), foreign.end()), false},
        {"an empty file", std::vector<unsigned char>{}, false},
        {"no file", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the previous case, without which the last row would find an old file
        // still in place. A missing file is no error here.
        fs::remove(path_);
        if (c.file) Write(*c.file);
        // Given a recognisable folder in advance, so a record that was cleared or partly written
        // on failure would be noticed.
        S::TrustedZoneSettings record = Zone(L"C:\\Kept\\");
        Orvex::XmlSettingsLoader<S::TrustedZoneSettings> loader;
        EXPECT_EQ(loader.Load(path_.wstring(), 6, record), c.loaded);
        EXPECT_EQ(record, c.loaded ? good.zone : Zone(L"C:\\Kept\\"));
    }
}

// ---- against the stand-in

class ImportAgainstTheStandIn : public ImportWizardTest {
protected:
    void SetUp() override {
        ImportWizardTest::SetUp();
        Orvex::testing::SetCommandHook(*connection_.operator->(), nullptr);
        Orvex::Service::ServiceOptions options;
        options.data_folder = root() / "data";
        // The service's tasks run on a clock handed in by the test instead of real time.
        options.clock = std::make_shared<Orvex::Service::ManualTaskClock>();
        ASSERT_EQ(Orvex::Service::Service::Open(options, &service), S_OK);
        ASSERT_EQ(service->CreateController(BLGate::IID_IController, controller.put_void()), S_OK);
        connection_->GetImpl()->SetService(controller.get(), nullptr);
    }
    // Undone from the outside in: the connector lets go of the controller, then the controller and
    // the service are released, and the base fixture removes the folder that holds the service's
    // data last.
    void TearDown() override {
        connection_->GetImpl()->ReleaseService();
        controller.reset();
        service.reset();
        ImportWizardTest::TearDown();
    }
    // Asks the controller directly for section 6, past the connector's cache, so the result is
    // what the service really holds. The bytes are read in the service form of the record, which
    // is why the file reader is not used.
    S::TrustedZoneSettings HeldZone() {
        platform::unique_variant blob;
        EXPECT_EQ(controller->GetAppSettings(6, blob.put()), S_OK);
        S::TrustedZoneSettings held;
        EXPECT_TRUE(Orvex::detail::RecordFromBytes(
            *blob.get(), held,
            [](S::TrustedZoneSettings& z, const basalt::Serialization::IContainer& c) {
                S::ReadRecord(z, c, S::SettingsForm::kService);
            }));
        return held;
    }

    std::shared_ptr<Orvex::Service::Service> service;
    platform::com_ptr<BLGate::IController> controller;
};

// The whole application into the stand-in: the trusted zone of the file is what the service
// holds afterwards, the report lists the file's sections and tasks.
TEST_F(ImportAgainstTheStandIn, WholeApplication) {
    FileParts parts;
    parts.sections = {2, 6};
    parts.zone = Zone(L"C:\\FromTheFile\\");
    parts.tasks = {{kOds, 8193}};
    parts.templates = {{4097, 1}};
    parts.userPermissions = false;
    Write(SettingsFile(parts));
    // Makes sure the service starts with a different zone; otherwise the comparison after the
    // import would prove nothing.
    ASSERT_NE(HeldZone(), parts.zone);
    Orvex::ImportSettingsPropSheet sheet(connection_);
    const Run run = RunThrough(sheet, 3, 4);
    EXPECT_EQ(run.finalPage, 4);
    // The report is printed on failure because it names the section, task or template that went
    // wrong.
    EXPECT_EQ(sheet.outcome(), 0) << run.report;
    EXPECT_EQ(HeldZone(), parts.zone);
    // Looks for single lines, as the report also covers the other parts of the file. The template
    // line further down is checked in the same way.
    EXPECT_NE(run.report.find("Доверенная зона | Операция выполнена успешно."), std::string::npos)
        << run.report;
    EXPECT_NE(run.report.find("t4097-0 | Операция выполнена успешно."), std::string::npos)
        << run.report;
}

// A seeded mandatory trusted-zone policy marks its line (bold, remarks icon, texts 838 and 839)
// and leads to the warning page.
TEST_F(ImportAgainstTheStandIn, PolicyNotice) {
    FileParts parts;
    parts.sections = {6};
    parts.zone = Zone(L"C:\\FromTheFile\\");
    Write(SettingsFile(parts));
    // The policy is built as a variant and then flattened to bytes, the form that SetKeyedData
    // takes.
    std::vector<unsigned char> policy;
    ASSERT_TRUE(VariantToBinary(*report_test::MandatoryFirst<S::TrustedZonePolicy>(
                                     settings_testing::TrustedZonePolicyKeys, 1, 1)
                                     .get(),
                                policy));
    // Stored under key 6, the number that the trusted zone also has as a section. It must be in
    // place before the wizard runs, since policies are queried during the import.
    ASSERT_EQ(service->SetKeyedData(6, policy), S_OK);
    Orvex::OasImportPropertySheet sheet(connection_);
    // Page 5 is the ending with a warning, where a plain success would lead to page 4.
    const Run run = RunThrough(sheet, 3, 5);
    EXPECT_EQ(run.report,
              "[111] **Параметры приложения | Операция выполнена с замечаниями.\n"
              "  [111] **Доверенная зона | Операция выполнена с замечаниями.\n"
              "    [111] Некоторые параметры не могут быть применены | Значения некоторых "
              "параметров определяются активной политикой, созданной для приложения в Veltrona "
              "Stewardry. Для этих параметров импортированные значения не могут быть применены.\n");
    EXPECT_EQ(run.finalPage, 5);
    // 1 lies between success and failure: the import went through, but the policy keeps some of
    // its values from taking effect.
    EXPECT_EQ(sheet.outcome(), 1);
}

}  // namespace
