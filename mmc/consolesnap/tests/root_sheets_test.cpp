// The root's menus, sheets, wizards, about box and access rights through the console host with
// the snap-in made by its class object; the connector's worker runs the test's answers in place
// of the service: the menu, toolbar and verbs per state, the sheets by kind with their pages, a
// second request bringing the open sheet to the front, the error pages, the rights editor
// read-only, refused, unpacked wrongly and with an account that does not log on, the thread left
// without a token every time.
#include "orvex_snapin.h"
#include "snapcore_test_support.h"
#include "static_node.h"

#include "connector/connector.h"
#include "connector/connector_registry.h"
#include "connector/messages.h"
#include "connector_testing/worker_seams.h"
#include "consolesnap/class_ids.h"
#include "datastruct/product_info.h"
#include "datastruct/record_io.h"
#include "settings/app_settings_ser.h"
#include "ui_host/modal_loop.h"
#include "ui_host/sheets.h"

#include "com/activation.h"
#include "com/safearray.h"
#include "controls/property_sheet.h"
#include "kernel/last_error.h"
#include "kernel/thread.h"
#include "kernel/token.h"
#include "mmc/console_host.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "user/focus.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Orvex::COrvexSnapIn;
using platform::com_ptr;
using platform::mmc::ConsoleHost;
using platform::mmc::HostOptions;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;
using snapcore_test::Pump;
using snapcore_test::RegisterSnapInClass;
namespace ui_host = platform::ui_host;

constexpr UINT kNodeProperties = WM_APP + 23;
constexpr LONG kAccessRights = 32820;
constexpr LONG kNotifications = 32830;
constexpr LONG kTrustedZone = 32847;
constexpr LONG kTieredStorage = 32850;
constexpr LONG kAbout = 32814;
constexpr LONG kExport = 32837;
constexpr LONG kImport = 32839;
constexpr const char* kRights = "O:BAG:BAD:(A;;GA;;;BA)";
constexpr const wchar_t* kChangedRights = L"O:BAG:BAD:(A;;GA;;;BA)(A;;GR;;;WD)";
constexpr const wchar_t* kChangedAgain = L"O:BAG:BAD:(A;;GA;;;BA)(A;;GR;;;WD)(A;;GR;;;AU)";

platform::unique_variant ByteArray(const std::string& text) {
    platform::unique_variant value;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(text.size()));
    void* data = nullptr;
    if (array != nullptr && SUCCEEDED(SafeArrayAccessData(array, &data))) {
        if (!text.empty()) std::memcpy(data, text.data(), text.size());
        static_cast<void>(SafeArrayUnaccessData(array));
    }
    value.get()->vt = VT_ARRAY | VT_UI1;
    value.get()->parray = array;
    return value;
}

std::string TextOf(const VARIANT& value) {
    if (value.vt != (VT_ARRAY | VT_UI1) || value.parray == nullptr) return "?";
    LONG upper = -1;
    static_cast<void>(SafeArrayGetUBound(value.parray, 1, &upper));
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(value.parray, &data))) return "?";
    std::string text(static_cast<const char*>(data), static_cast<std::size_t>(upper + 1));
    static_cast<void>(SafeArrayUnaccessData(value.parray));
    return text;
}

template <class Record>
platform::unique_variant SectionBytes(const Record& record) {
    platform::unique_variant value;
    EXPECT_TRUE(Orvex::detail::RecordToBytes(
        record, value.get(), [](const Record& r, basalt::Serialization::IContainer& c) {
            Orvex::Settings::WriteRecord(r, c, Orvex::Settings::SettingsForm::kService);
        }));
    return value;
}

bool ThreadHasNoToken() {
    HANDLE token = nullptr;
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
        CloseHandle(token);
        return false;
    }
    return GetLastError() == ERROR_NO_TOKEN;
}

// The visible property sheets and wizards of this thread.
std::vector<HWND> OpenSheets() {
    std::vector<HWND> sheets;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM lparam) -> BOOL {
            if (IsWindowVisible(w) && ui_host::IsPropertySheet(w) &&
                PropSheet_GetCurrentPageHwnd(w) != nullptr) {
                reinterpret_cast<std::vector<HWND>*>(lparam)->push_back(w);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&sheets));
    return sheets;
}

std::wstring WindowText(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// The pages of a sheet as their texts say ("Страница N" of a stand-in, "page" and the caption of
// a page of its own, or the error page's text), each page shown in turn; the first page is shown
// again at the end.
std::vector<std::wstring> PageTexts(HWND sheet) {
    std::vector<std::wstring> texts;
    const HWND tab = PropSheet_GetTabControl(sheet);
    const int count = static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        PropSheet_SetCurSel(sheet, nullptr, i);
        const HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        const HWND error = GetDlgItem(page, 580);
        const HWND label = GetDlgItem(page, 1001);
        texts.push_back(error != nullptr   ? L"error: " + WindowText(error)
                        : label != nullptr ? WindowText(label)
                                           : L"page " + WindowText(page));
    }
    PropSheet_SetCurSel(sheet, nullptr, 0);
    return texts;
}

// What the service stand-in of a test answers, and what reached it.
struct Answers {
    std::mutex lock;
    // Per section: the load state, its result and the data.
    std::map<int, std::pair<Orvex::CacheDataState, HRESULT>> sectionStates;
    std::map<int, std::string> sectionBytes;
    platform::unique_variant rights;
    HRESULT readResult = S_OK;
    // The results of the saves in turn; S_OK after the last.
    std::vector<HRESULT> saveResults;
    std::vector<std::string> saved;
    std::vector<int> codes;
    Orvex::product_info product;
};

class RootSheetsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(RegisterSnapInClass()); }
    void SetUp() override {
        host_ = ConsoleHost::Create(HostOptions{});
        ASSERT_NE(host_, nullptr);
        ASSERT_EQ(host_->AddSnapIn(CLSID_OrvexSnapIn, nullptr), S_OK);
        snapin_ = static_cast<COrvexSnapIn*>(host_->ComponentData());
        answers_.rights = ByteArray(kRights);
        answers_.product.Version = "8.0.2.77";
        for (int section : {1, 6, 7, 9}) {
            answers_.sectionStates[section] = {Orvex::CacheDataState::Loaded, S_OK};
        }
        answers_.sectionBytes[1] = TextOf(*SectionBytes(Orvex::Settings::BLSettings{}).get());
        answers_.sectionBytes[6] =
            TextOf(*SectionBytes(Orvex::Settings::TrustedZoneSettings{}).get());
        answers_.sectionBytes[7] =
            TextOf(*SectionBytes(Orvex::Settings::NotificationSettings{}).get());
        answers_.sectionBytes[9] = TextOf(*SectionBytes(Orvex::Settings::HSMSettings{}).get());
        Orvex::testing::SetCommandHook(
            Connector(), [this](Orvex::BLCommand& command, Orvex::CBLConnectorImpl* impl) {
                Run(command, *impl);
            });
        view_ = &host_->OpenView();
        for (int i = 0; i < 2000 && Root().GetState() != Orvex::RootState::Connected; ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(Root().GetState(), Orvex::RootState::Connected);
        Codes();
    }
    void TearDown() override {
        for (HWND sheet : OpenSheets()) DestroyWindow(sheet);
        Orvex::testing::SetCommandHook(Connector(), nullptr);
        if (host_) host_->Close();
        Pump();
    }

    void Run(Orvex::BLCommand& command, Orvex::CBLConnectorImpl& impl) {
        Orvex::CServiceStateCache& cache = impl.GetServiceStateCache();
        std::scoped_lock lock(answers_.lock);
        answers_.codes.push_back(command.code);
        switch (command.code) {
            case 1:
                Orvex::testing::SetConnectResult(impl, 0, S_OK);
                return;
            case 17: {
                const auto [state, hr] = answers_.sectionStates[command.p1];
                const platform::unique_variant data = ByteArray(answers_.sectionBytes[command.p1]);
                cache.SetAppSettings(command.p1, state, hr, data.get());
                return;
            }
            case 35:
                cache.SetParamsA(*answers_.rights.get(), answers_.readResult);
                return;
            case 36: {
                platform::unique_variant sent;
                cache.GetParamsA(sent.get(), nullptr);
                answers_.saved.push_back(TextOf(*sent.get()));
                HRESULT hr = S_OK;
                if (!answers_.saveResults.empty()) {
                    hr = answers_.saveResults.front();
                    answers_.saveResults.erase(answers_.saveResults.begin());
                }
                cache.SetParamsA(*sent.get(), hr);
                return;
            }
            case 52:
                cache.SetProductInfo(answers_.product);
                return;
            default:
                return;
        }
    }
    // The commands the worker took since the last call.
    std::vector<int> Codes() {
        for (int i = 0; i < 5000 && Orvex::testing::QueuedCommands(Connector()) != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::scoped_lock lock(answers_.lock);
        return std::exchange(answers_.codes, {});
    }
    // Opens the root's context menu and runs the command.
    HRESULT RunMenu(LONG command) {
        std::vector<platform::mmc::MenuEntry> entries;
        EXPECT_EQ(view_->Select(host_->RootItem()), S_OK);
        EXPECT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
        const HRESULT hr = view_->RunMenuCommand(command);
        Pump();
        return hr;
    }
    void RequestProperties(int kind, LPARAM page = 0) {
        ASSERT_TRUE(PostMessageW(Hidden(), kNodeProperties, static_cast<WPARAM>(kind), page));
        Pump();
    }

    Orvex::CBLConnector& Connector() const { return *snapin_->Connection().Connector(); }
    Orvex::CStaticNode& Root() const { return *snapin_->Root(); }
    HWND Hidden() const { return snapin_->HiddenWindow().m_hWnd; }

    std::unique_ptr<ConsoleHost> host_;
    COrvexSnapIn* snapin_ = nullptr;
    platform::mmc::ConsoleView* view_ = nullptr;
    Answers answers_;
};

// The root's menu, toolbar and verbs in each state, as the console shows them on selection.
TEST_F(RootSheetsTest, MenusToolbarsAndVerbsPerState) {
    const std::pair<const char*, Orvex::RootState> states[] = {
        {"not connected", Orvex::RootState::NotConnected},
        {"connecting", Orvex::RootState::Connecting},
        {"connected", Orvex::RootState::Connected},
        {"connect failed", Orvex::RootState::ConnectFailed},
        {"service stopped", Orvex::RootState::ServiceStopped},
    };
    const HSCOPEITEM child = Root().GetChildren().logs->m_scopeDataItem.ID;
    ASSERT_NE(child, 0) << "the journals are always below the root";
    std::string dump;
    for (const auto& [name, state] : states) {
        Root().GetChildren().state = state;
        ASSERT_EQ(view_->Select(child), S_OK);
        ASSERT_EQ(view_->Select(host_->RootItem()), S_OK);
        Pump();
        std::vector<platform::mmc::MenuEntry> entries;
        ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
        dump += std::string(name) + ":\n";
        for (const auto& entry : entries) {
            dump += "  " + std::to_string(entry.command_id) +
                    ((entry.flags & MF_GRAYED) != 0 ? " grayed" : "") +
                    (entry.status_text.empty() ? " (no status text)" : "") + "\n";
        }
        std::wstring bar = view_->DumpControlbar();
        dump += std::string(bar.begin(), bar.end());
        for (const auto& [verb, label] :
             {std::pair{MMC_VERB_REFRESH, "refresh"}, std::pair{MMC_VERB_PROPERTIES, "properties"},
              std::pair{MMC_VERB_RENAME, "rename"}}) {
            dump += std::string("  verb ") + label +
                    (view_->VerbState(verb, ENABLED) ? " enabled" : "") +
                    (view_->VerbState(verb, HIDDEN) ? " hidden" : "") + "\n";
        }
        dump += std::string("  default ") +
                (view_->DefaultVerb() == MMC_VERB_PROPERTIES ? "properties" : "other") + "\n";
    }
    EXPECT_EQ(dump, snapcore_test::Golden("root_menus_by_state.txt", dump));
}

// Each sheet by its menu command or node request: its title, its pages, the section it loaded.
TEST_F(RootSheetsTest, SheetsByKind) {
    struct Case {
        const char* name;
        LONG command;  // 0: the root's properties through the node request
        int section;
        std::wstring title;
        std::vector<std::wstring> pages;
    };
    const Case cases[] = {
        {"root",
         0,
         1,
         L"Свойства: Антивирус Велтроны",
         {L"page Общие", L"page Дополнительно", L"page Диагностика сбоев"}},
        {"notifications", kNotifications, 7, L"Уведомления", {L"page Уведомления"}},
        {"trusted zone",
         kTrustedZone,
         6,
         L"Доверенная зона",
         {L"page Правила исключений", L"page Доверенные процессы"}},
        {"tiered storage", kTieredStorage, 9, L"HSM-system settings", {L"page Tiered storage"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiScript script;
        if (c.command == 0) {
            RequestProperties(6);
        } else {
            EXPECT_EQ(RunMenu(c.command), S_OK);
        }
        EXPECT_EQ(Codes(), std::vector<int>{17});
        const std::vector<HWND> sheets = OpenSheets();
        ASSERT_EQ(sheets.size(), 1U);
        EXPECT_EQ(WindowText(sheets[0]), c.title);
        EXPECT_EQ(PageTexts(sheets[0]), c.pages);
        // Nothing was changed, so OK sends nothing; the console's loop destroys the sheet.
        SheetDriver(sheets[0]).Ok();
        ASSERT_TRUE(ui_host::PumpUntilIdle());
        EXPECT_FALSE(IsWindow(sheets[0]));
        EXPECT_TRUE(OpenSheets().empty());
        EXPECT_EQ(Codes(), std::vector<int>{});
        EXPECT_TRUE(script.asked().empty());
    }
}

// The root's properties open at the page the request names.
TEST_F(RootSheetsTest, RootSheetStartsAtTheRequestedPage) {
    RequestProperties(6, 2);
    const std::vector<HWND> sheets = OpenSheets();
    ASSERT_EQ(sheets.size(), 1U);
    EXPECT_EQ(PropSheet_HwndToIndex(sheets[0], PropSheet_GetCurrentPageHwnd(sheets[0])), 2);
}

// Asking again for an open sheet brings it to the front and loads nothing; the sheet of another
// kind opens beside it.
TEST_F(RootSheetsTest, SecondRequestBringsTheSheetToTheFront) {
    EXPECT_EQ(RunMenu(kTrustedZone), S_OK);
    ASSERT_EQ(OpenSheets().size(), 1U);
    const HWND zone = OpenSheets()[0];
    RequestProperties(6);
    ASSERT_EQ(OpenSheets().size(), 2U);
    EXPECT_NE(GetForegroundWindow(), zone);
    Codes();
    EXPECT_EQ(RunMenu(kTrustedZone), S_OK);
    EXPECT_EQ(OpenSheets().size(), 2U) << "no second trusted-zone sheet";
    EXPECT_EQ(Codes(), std::vector<int>{}) << "nothing loaded again";
    EXPECT_EQ(GetForegroundWindow(), zone);
    // The root's sheet is found again too, through the registry or the console.
    RequestProperties(6);
    EXPECT_EQ(OpenSheets().size(), 2U);
    EXPECT_NE(GetForegroundWindow(), zone);
}

// A section that does not load or unpack gives the error page alone, with the text of the
// sheet's kind; OK, Cancel and Esc close it (the console's loop destroys it) and send nothing.
TEST_F(RootSheetsTest, ErrorPages) {
    struct Case {
        const char* name;
        LONG command;
        int section;
        bool loads;
        std::wstring text;
        int close;  // the sheet's button, or 0 for Esc
    };
    const Case cases[] = {
        {"root, not loaded", 0, 1, false,
         L"error: Не удалось загрузить параметры. (доступ запрещен)", IDOK},
        {"root, not unpacked", 0, 1, true, L"error: Не удалось распаковать параметры.", 0},
        {"notifications, not loaded", kNotifications, 7, false,
         L"error: Не удалось загрузить параметры. Причина: доступ запрещен.", IDCANCEL},
        {"trusted zone, not unpacked", kTrustedZone, 6, true,
         L"error: Не удалось распаковать параметры.", 0},
        {"tiered storage, not loaded", kTieredStorage, 9, false,
         L"error: Не удалось загрузить параметры. Причина: доступ запрещен.", IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::scoped_lock lock(answers_.lock);
            answers_.sectionStates[c.section] =
                c.loads ? std::pair{Orvex::CacheDataState::Loaded, S_OK}
                        : std::pair{Orvex::CacheDataState::LoadFailed, E_ACCESSDENIED};
            answers_.sectionBytes[c.section] = c.loads ? "not a record" : "";
        }
        UiScript script;
        if (c.command == 0) {
            RequestProperties(6);
        } else {
            EXPECT_EQ(RunMenu(c.command), S_OK);
        }
        Codes();
        const std::vector<HWND> sheets = OpenSheets();
        ASSERT_EQ(sheets.size(), 1U);
        EXPECT_EQ(PageTexts(sheets[0]), std::vector<std::wstring>{c.text});
        if (c.close != 0) {
            SheetDriver(sheets[0]).Click(c.close);
        } else {
            ASSERT_TRUE(IsChild(sheets[0], GetFocus()));
            platform::testing::ui::InputDriver().Press(VK_ESCAPE, L'\x1b');
        }
        ASSERT_TRUE(ui_host::PumpUntilIdle());
        EXPECT_FALSE(IsWindow(sheets[0])) << "the sheet is gone";
        EXPECT_TRUE(OpenSheets().empty());
        EXPECT_EQ(Codes(), std::vector<int>{}) << "nothing sent";
        EXPECT_TRUE(script.asked().empty());
    }
}

// Pages of a kind the root does not make, and the add-snap-in page the console asks for.
TEST_F(RootSheetsTest, PageKinds) {
    struct Recorder final : platform::RefCounted<IPropertySheetCallback> {
        HRESULT AddPage(HPROPSHEETPAGE page) noexcept override {
            pages.push_back(page);
            return S_OK;
        }
        HRESULT RemovePage(HPROPSHEETPAGE) noexcept override { return S_OK; }
        std::vector<HPROPSHEETPAGE> pages;
    };
    auto recorder = platform::MakeRefCounted<Recorder>();
    const auto other = static_cast<DATA_OBJECT_TYPES>(0xFFFF);
    EXPECT_EQ(Root().CreatePages(recorder.get(), 0, 6, other), E_UNEXPECTED);
    EXPECT_EQ(Root().CreatePages(recorder.get(), 0, 0, other), E_UNEXPECTED);
    EXPECT_EQ(Root().CreatePropertyPages(recorder.get(), 0, nullptr, CCT_UNINITIALIZED),
              E_UNEXPECTED);
    EXPECT_TRUE(recorder->pages.empty());
    EXPECT_EQ(Codes(), std::vector<int>{}) << "nothing loaded for a kind without pages";
    EXPECT_EQ(Root().QueryPagesFor(CCT_SNAPIN_MANAGER), S_OK);
    EXPECT_EQ(Root().CreatePropertyPages(recorder.get(), 0, nullptr, CCT_SNAPIN_MANAGER), S_OK);
    ASSERT_EQ(recorder->pages.size(), 1U);
    for (HPROPSHEETPAGE page : recorder->pages) DestroyPropertySheetPage(page);

    // Not connected, the root's properties have no pages.
    Root().ShowServiceStopped(nullptr);
    recorder->pages.clear();
    EXPECT_EQ(Root().CreatePropertyPages(recorder.get(), 0, nullptr, CCT_SCOPE), S_OK);
    EXPECT_TRUE(recorder->pages.empty());
}

// The about box shows the version the service reported after the product information was read.
TEST_F(RootSheetsTest, AboutShowsTheReportedVersion) {
    std::wstring shown;
    UiScript script;
    script.WhenDialog(253, [&](DialogDriver& d) {
        shown = WindowText(d.Item(408));
        d.Click(IDOK);
    });
    EXPECT_EQ(RunMenu(kAbout), S_OK);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(shown, L"Версия приложения: 8.0.2.77");
    EXPECT_EQ(Codes(), std::vector<int>{52});
}

// The export and import commands run their wizards (left here through Cancel on the welcome
// page, with nothing sent).
TEST_F(RootSheetsTest, Wizards) {
    for (const auto& [command, expected] :
         {std::pair{kExport, L"Добро пожаловать в мастер экспорта параметров Корвейна."},
          std::pair{kImport, L"Добро пожаловать в мастер импорта параметров Корвейна."}}) {
        UiScript script;
        std::wstring welcome;
        script
            .WhenSheetPage(0,
                           [&](SheetDriver& s) {
                               welcome = WindowText(GetDlgItem(s.Page(), 493));
                               s.Cancel();
                           })
            .AnswerMessageBox(IDOK)
            .WhenSheetPage(7, [](SheetDriver& s) { s.Finish(); });
        EXPECT_EQ(RunMenu(command), S_OK);
        EXPECT_TRUE(script.done());
        EXPECT_EQ(welcome, expected);
        EXPECT_EQ(Codes(), std::vector<int>{});
    }
}

// The rights editor: read-only on S_FALSE (nothing written), a changed descriptor saved, a
// refused save shown and the editor opened again with the changes, the cancelled editor.
TEST_F(RootSheetsTest, AccessRights) {
    struct Case {
        const char* name;
        HRESULT read;
        std::vector<HRESULT> saves;
        std::vector<ui_host::Answer> edits;
        std::vector<std::string> saved;
        // The texts of the editor's questions after the first and of the message boxes.
        std::vector<std::wstring> asked;
    };
    // The rights are held with their generic rights mapped to the application's.
    const std::string changed = "O:BAG:BAD:(A;;0xf03fe;;;BA)(A;;0x20288;;;WD)";
    const std::string again = "O:BAG:BAD:(A;;0xf03fe;;;BA)(A;;0x20288;;;WD)(A;;0x20288;;;AU)";
    const std::wstring refused =
        L"message box: Корвейн | Не удалось сохранить параметры. (доступ запрещен)";
    const std::wstring reopened =
        L"edit security: Антивирус Велтроны | D:(A;;0xf03fe;;;BA)(A;;0x20288;;;WD)";
    const Case cases[] = {
        {"read-only", S_FALSE, {}, {{IDOK, kChangedRights}}, {}, {}},
        {"saved", S_OK, {}, {{IDOK, kChangedRights}}, {changed}, {}},
        {"refused, then changed again",
         S_OK,
         {E_ACCESSDENIED},
         {{IDOK, kChangedRights}, {IDOK, kChangedAgain}},
         {changed, again},
         {refused, reopened}},
        {"refused twice, then cancelled",
         S_OK,
         {E_ACCESSDENIED, E_ACCESSDENIED},
         {{IDOK, kChangedRights}, {IDOK, kChangedAgain}, {IDCANCEL, L""}},
         {changed, again},
         {refused, reopened, refused,
          L"edit security: Антивирус Велтроны | "
          L"D:(A;;0xf03fe;;;BA)(A;;0x20288;;;WD)(A;;0x20288;;;AU)"}},
        {"cancelled", S_OK, {}, {{IDCANCEL, L""}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::scoped_lock lock(answers_.lock);
            answers_.readResult = c.read;
            answers_.saveResults = c.saves;
            answers_.saved.clear();
        }
        UiScript script;
        for (std::size_t i = 0; i < c.edits.size(); ++i) {
            script.Answer(ui_host::QuestionKind::kEditSecurity, c.edits[i]);
            if (i < c.saves.size()) script.AnswerMessageBox(IDOK);
        }
        EXPECT_EQ(RunMenu(kAccessRights), S_OK);
        EXPECT_TRUE(script.done());
        ASSERT_FALSE(script.asked().empty());
        EXPECT_NE(script.asked()[0].find(L"Антивирус Велтроны"), std::wstring::npos);
        EXPECT_EQ(script.asked()[0], L"edit security: Антивирус Велтроны | D:(A;;0xf03fe;;;BA)");
        EXPECT_EQ(std::vector<std::wstring>(script.asked().begin() + 1, script.asked().end()),
                  c.asked);
        std::scoped_lock lock(answers_.lock);
        EXPECT_EQ(answers_.saved, c.saved);
        EXPECT_TRUE(ThreadHasNoToken());
    }
}

// A read that fails or gives no byte array shows its text and opens no editor.
TEST_F(RootSheetsTest, AccessRightsNotRead) {
    struct Case {
        const char* name;
        HRESULT read;
        bool bytes;
        std::wstring text;
    };
    const Case cases[] = {
        {"refused", E_ACCESSDENIED, true,
         L"message box: Корвейн | Не удалось загрузить параметры. (доступ запрещен)"},
        {"no byte array", S_OK, false, L"message box: Корвейн | Не удалось распаковать параметры."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::scoped_lock lock(answers_.lock);
            answers_.readResult = c.read;
            if (!c.bytes) {
                answers_.rights = platform::unique_variant();
                answers_.rights.get()->vt = VT_I4;
                answers_.rights.get()->lVal = 5;
            }
        }
        UiScript script;
        script.AnswerMessageBox(IDOK);
        EXPECT_EQ(Root().EditAccessRights(nullptr), E_FAIL);
        EXPECT_EQ(script.asked(), std::vector<std::wstring>{c.text});
        EXPECT_TRUE(ThreadHasNoToken());
    }
}

// An account of the connection that does not log on: text 330 with the system's reason, the
// logon's code, no editor, and the impersonation ended.
TEST_F(RootSheetsTest, AccessRightsWithAnAccountThatDoesNotLogOn) {
    wchar_t secret[] = L"wrong";
    const Orvex::ProtectedPassword password(secret, 5, true);
    Connector().GetImpl()->SetCredentials(L"no-such-user-7", password);
    Connector().GetImpl()->SetUseCredentials(true);
    UiScript script;
    script.AnswerMessageBox(IDOK);
    EXPECT_EQ(Root().EditAccessRights(nullptr), HRESULT_FROM_WIN32(ERROR_LOGON_FAILURE));
    ASSERT_EQ(script.asked().size(), 1U);
    EXPECT_EQ(script.asked()[0].rfind(L"message box: Корвейн | Ошибка аутентификации с указанными "
                                      L"данными пользователя. Причина: ",
                                      0),
              0U)
        << std::string(script.asked()[0].begin(), script.asked()[0].end());
    EXPECT_EQ(script.asked()[0].back(), L'.');
    EXPECT_TRUE(ThreadHasNoToken());
}

}  // namespace
