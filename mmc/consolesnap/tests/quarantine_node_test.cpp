// The quarantine and backup nodes in the console host against the service as a child process
// holding three objects in each storage, with a stand-in of the list control registered under
// its class id: the view, the row data source and deleting.
#include "quarantine_node.h"

#include "list_test_support.h"
#include "orvex_snapin.h"
#include "qb_list_standin.h"
#include "rtp_task_fixture.h"
#include "snapcore_test_support.h"
#include "static_node.h"
#include "storage_pages.h"
#include "storage_statistics.h"
#include "storage_transfer.h"

#include "basalt/opl/variant_rows.h"
#include "connector/connector.h"
#include "connector_testing/worker_seams.h"
#include "consolesnap/class_ids.h"
#include "consolesnap_testing/transfer_steps.h"
#include "treepane/dashboard.h"
#include "ui_host/modal_loop.h"

#include "com/activation.h"
#include "com/objbase.h"
#include "mmc/console_host.h"
#include "testing/child_process.h"
#include "testing/temporary_registry.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "testing/virtual_clock.h"
#include "user/geometry.h"
#include "user/resource_loaders.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using platform::com_ptr;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::UiScript;
using snapcore_test::Pump;
using snapcore_test::QBListStandIn;

std::string Utf8(const std::wstring& text) { return snapcore_test::Utf8(text); }

// The list controls the console made, newest last.
std::vector<com_ptr<QBListStandIn>> g_lists;

class ListFactory final : public platform::RefCounted<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept override {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        auto list = platform::MakeRefCounted<QBListStandIn>();
        g_lists.push_back(list);
        return list->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

HRESULT ListClassObject(REFIID riid, void** object) noexcept {
    static IClassFactory* factory = platform::MakeRefCounted<ListFactory>().detach();
    return factory->QueryInterface(riid, object);
}

class StorageDaemon : public platform::testing::ChildProcess {
public:
    explicit StorageDaemon(const std::string& data)
        : ChildProcess(SERVICE_DAEMON, {"--data", data, "--seed", "--seed-objects", "3",
                                        "--components", "1,2,3,4,5,10,11,12"}) {}
};

class QuarantineNodeTest : public platform::testing::TemporaryRegistryTest {
protected:
    void SetUp() override {
        TemporaryRegistryTest::SetUp();
        std::filesystem::create_directories(root() / "run");
        setenv("XDG_RUNTIME_DIR", (root() / "run").c_str(), 1);
        setenv("XDG_DATA_HOME", (root() / "xdg").c_str(), 1);
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        daemon_ = std::make_unique<StorageDaemon>((root() / "data").string());
        ASSERT_TRUE(daemon_->Ready());
        platform::RegisterInprocClass(Orvex::CLSID_QBList2, &ListClassObject);
        // The object file servers the transfers create by their ProgIDs.
        const std::string modules = VAULT_MODULE_DIR;
        for (const char* module : {"/vaultfile.dll", "/vaultpack.dll"}) {
            const std::string path = modules + module;
            const HMODULE library = LoadLibraryW(std::wstring(path.begin(), path.end()).c_str());
            ASSERT_NE(library, nullptr) << path;
            const auto reg = reinterpret_cast<HRESULT (*)()>(
                reinterpret_cast<void (*)()>(GetProcAddress(library, "DllRegisterServer")));
            ASSERT_EQ(reg(), S_OK);
            FreeLibrary(library);
        }
        g_lists.clear();
        ASSERT_NO_FATAL_FAILURE(snapcore_test::OpenConnectedConsole(host_, snapin_, view_));
    }
    void TearDown() override {
        if (host_) host_->Close();
        host_.reset();
        g_lists.clear();
        Pump();
        daemon_.reset();
        CoUninitialize();
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("XDG_DATA_HOME");
        TemporaryRegistryTest::TearDown();
    }

    Orvex::CStaticNode& Root() const { return *snapin_->Root(); }
    Orvex::CQuarantineNode& Quarantine() const { return *Root().GetQuarantineNode(); }
    Orvex::CQuarantineNode& Backup() const { return *Root().GetBackupNode(); }
    Orvex::CBLConnector& Connector() const { return *Root().GetConnection().Connector(); }
    QBListStandIn& List() const { return *g_lists.back(); }

    // Selects the node and lets the requests it posted run.
    void Show(Orvex::CQuarantineNode& node) {
        ASSERT_EQ(view_->Select(node.m_scopeDataItem.ID), S_OK) << Utf8(view_->DumpScopeTree());
        Settle();
    }
    void Settle() {
        for (int i = 0; i < 20; ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // A file of the given name and body added through "&Добавить..."; the new object's id.
    long long AddObject(const std::string& name, const std::string& body) {
        const std::filesystem::path source = root() / name;
        std::FILE* file = std::fopen(source.c_str(), "wb");
        if (file == nullptr) return 0;
        std::fwrite(body.data(), 1, body.size(), file);
        std::fclose(file);
        std::vector<platform::mmc::MenuEntry> entries;
        if (view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries) != S_OK) return 0;
        {
            UiScript script;
            script.Answer(platform::ui_host::QuestionKind::kOpenFile, {TRUE, source.wstring()});
            if (view_->RunMenuCommand(32813) != S_OK) return 0;
        }
        Settle();
        return List().ids.empty() ? 0 : List().ids.back();
    }

    std::unique_ptr<StorageDaemon> daemon_;
    std::unique_ptr<platform::mmc::ConsoleHost> host_;
    Orvex::COrvexSnapIn* snapin_ = nullptr;
    platform::mmc::ConsoleView* view_ = nullptr;
};

platform::unique_variant Ids(const std::vector<long long>& ids) {
    platform::unique_variant out;
    EXPECT_EQ(QBListStandIn::MakeIds(ids, out.get()), S_OK);
    return out;
}

// The row ids of a row set, in order.
std::vector<long long> RowIds(const VARIANT& rows) {
    std::vector<long long> ids;
    basalt::opl::detail::array_elements page;
    if (!page.open(rows, VT_VARIANT)) return ids;
    for (std::size_t i = 0; i < page.size(); ++i) {
        basalt::opl::detail::array_elements row;
        long long id = 0;
        if (row.open(page.data<VARIANT>()[i], VT_VARIANT) &&
            basalt::opl::VariantToRowId(row.data<VARIANT>()[0], id)) {
            ids.push_back(id);
        }
    }
    return ids;
}

// The conflict dialog answered with the rename with a suffix for its object alone; existing gets
// the path it shows.
std::function<void(DialogDriver&)> SuffixForThisObject(std::wstring& existing) {
    return [&existing](DialogDriver& d) {
        existing = d.Text(Orvex::CQBExistsDialog::kPath);
        d.Click(Orvex::CQBExistsDialog::kSuffixChoice);
        d.Pump();
        if (d.Checked(Orvex::CQBExistsDialog::kApplyToAll)) {
            d.Click(Orvex::CQBExistsDialog::kApplyToAll);
        }
        d.Click(IDOK);
    };
}

std::string Contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Both storage nodes open their lists with the objects' ids and count them in the status bar;
// each keeps its own node type.
TEST_F(QuarantineNodeTest, OpenedListGetsIdsAndTheStatusBarTheirCount) {
    Show(Quarantine());
    ASSERT_EQ(view_->PaneKind(), platform::mmc::ResultPaneKind::Control);
    ASSERT_EQ(g_lists.size(), 1u);
    EXPECT_EQ(List().calls, (std::vector<std::wstring>{L"Init 0 ", L"SetNewData 3"}));
    EXPECT_EQ(Utf8(view_->StatusText()), "|Всего записей: 3|");
    EXPECT_EQ(List().ids, (std::vector<long long>{1, 2, 3}));

    Show(Backup());
    ASSERT_EQ(g_lists.size(), 2u);
    EXPECT_EQ(g_lists[0]->calls.back(), L"Deinit") << "the hidden view handed its state back";
    EXPECT_EQ(List().calls.front(), L"Init 1 ");
    EXPECT_EQ(Utf8(view_->StatusText()), "|Всего записей: 3|");
}

// The data source's slots: a null result, the slots it does not serve, ids that travel bit for
// bit, rows in the order asked for.
TEST_F(QuarantineNodeTest, DataSourceSlots) {
    Show(Quarantine());
    ASSERT_FALSE(g_lists.empty());
    Orvex::IQBDataRetriever* source = List().source.get();
    ASSERT_NE(source, nullptr);
    const platform::unique_variant ids = Ids({3, 1});
    EXPECT_EQ(source->GetRows(*ids.get(), nullptr), E_INVALIDARG);
    long count = 0;
    platform::unique_variant out;
    EXPECT_EQ(source->OpenTaskReport(nullptr, nullptr, &count, out.get(), out.get()), E_NOTIMPL);
    EXPECT_EQ(source->GetRowsByRange(0, 10, out.get()), E_NOTIMPL);
    EXPECT_EQ(source->GetTaskInfo(nullptr, out.get()), E_NOTIMPL);
    EXPECT_EQ(out->vt, VT_EMPTY);

    platform::unique_variant rows;
    ASSERT_EQ(source->GetRows(*ids.get(), rows.put()), S_OK);
    EXPECT_EQ(RowIds(*rows.get()), (std::vector<long long>{3, 1}));

    // Ids whose bits are no finite number pass unchanged.
    for (const long long id :
         {0x7FF8000000000001LL, static_cast<long long>(0xFFF0000000000000ULL), -1LL}) {
        VARIANT element;
        VariantInit(&element);
        basalt::opl::RowIdToVariant(id, &element);
        long long back = 0;
        ASSERT_TRUE(basalt::opl::VariantToRowId(element, back));
        EXPECT_EQ(back, id);
    }

    // Unknown operations do nothing.
    EXPECT_EQ(source->ProcessItems(3, *ids.get()), S_OK);
    EXPECT_EQ(source->ProcessItems(17, *ids.get()), S_OK);

    BSTR product = nullptr;
    ASSERT_EQ(source->GetProductInfo(&product), S_OK);
    EXPECT_NE(SysStringLen(product), 0u);
    SysFreeString(product);
}

// A null sorting is stored empty and asks for a new view, which the node opens again; the
// sorting the connection remembers reaches the query only as a column key and a direction.
TEST_F(QuarantineNodeTest, SortingAndFilterReopenTheView) {
    Show(Quarantine());
    ASSERT_EQ(g_lists.size(), 1u);
    ASSERT_EQ(List().source->SetSorting(nullptr), S_OK);
    Settle();
    ASSERT_EQ(g_lists.size(), 2u) << "the refresh made a new view";
    EXPECT_EQ(List().calls.front(), L"Init 0 ");
    EXPECT_EQ(Connector().GetListSorting(1), L"");

    // A header click: the control sorts, then tells the node.
    List().currentSorting = L"time,d";
    platform::unique_bstr sorting(SysAllocString(L"time,d"));
    ASSERT_EQ(List().source->SetSorting(sorting.get()), S_OK);
    Settle();
    ASSERT_EQ(g_lists.size(), 3u);
    EXPECT_EQ(List().calls.front(), L"Init 0 time,d");
    EXPECT_EQ(List().ids, (std::vector<long long>{3, 2, 1}));
    EXPECT_EQ(Quarantine().QueryText(), L"(){time,d}");

    platform::unique_bstr filter(SysAllocString(L"name==s'file1.exe'"));
    ASSERT_EQ(List().source->SetFilter(filter.get()), S_OK);
    Settle();
    ASSERT_EQ(g_lists.size(), 4u);
    EXPECT_EQ(List().ids, std::vector<long long>{2});
    EXPECT_EQ(Utf8(view_->StatusText()), "|Всего записей: 1|");

    struct Case {
        const wchar_t* stored;
        const wchar_t* query;
    };
    const Case cases[] = {
        {L"name,a", L"(name==s'file1.exe'){name,a}"},
        {L"name,a){} or 1", L"(name==s'file1.exe'){}"},
        {L"name desc", L"(name==s'file1.exe'){}"},
        {L"rowid,a", L"(name==s'file1.exe'){}"},
        {L"name,", L"(name==s'file1.exe'){}"},
    };
    for (const Case& c : cases) {
        Connector().SetListSorting(1, c.stored);
        List().currentSorting = c.stored;
        ASSERT_EQ(List().source->SetFilter(filter.get()), S_OK);
        Settle();
        EXPECT_EQ(Quarantine().QueryText(), c.query) << Utf8(c.stored);
        EXPECT_EQ(view_->PaneKind(), platform::mmc::ResultPaneKind::Control) << Utf8(c.stored);
    }
}

// A fetch that fails shows the message view with the reason once, without opening again; the
// refresh after it opens the storage anew.
TEST_F(QuarantineNodeTest, FailedFetchShowsTheMessageViewOnceThenReopens) {
    Show(Quarantine());
    ASSERT_EQ(g_lists.size(), 1u);
    const platform::unique_variant none = Ids({});
    platform::unique_variant rows;
    const HRESULT hr = List().source->GetRows(*none.get(), rows.put());
    EXPECT_EQ(hr, E_INVALIDARG) << "the service refuses an empty request";
    EXPECT_EQ(rows->vt, VT_EMPTY);
    Settle();
    EXPECT_EQ(view_->PaneKind(), platform::mmc::ResultPaneKind::MessageView);
    const std::string pane = Utf8(view_->DumpResultPane());
    EXPECT_NE(pane.find("Не удалось получить объект хранилища."), std::string::npos) << pane;
    EXPECT_NE(pane.find("Причина: "), std::string::npos) << pane;
    EXPECT_TRUE(Quarantine().StorageUnavailable());
    EXPECT_EQ(g_lists.size(), 1u);

    ASSERT_EQ(Quarantine().OnRefresh(Quarantine().GetConsole()), S_OK);
    Settle();
    EXPECT_EQ(view_->PaneKind(), platform::mmc::ResultPaneKind::Control);
    EXPECT_EQ(g_lists.size(), 2u);
    EXPECT_FALSE(Quarantine().StorageUnavailable());
}

// Deleting asks with text 235 unless the box was ticked, per node; "Нет" deletes nothing.
TEST_F(QuarantineNodeTest, DeleteAsksPerNodeUntilTheBoxIsTicked) {
    Show(Quarantine());
    std::vector<std::wstring> questions;
    {
        UiScript script;
        script.WhenDialog(230, [&](DialogDriver& d) {
            questions.push_back(d.Text(256));
            d.Click(IDCANCEL);
        });
        const platform::unique_variant ids = Ids({1});
        EXPECT_EQ(List().source->ProcessItems(0, *ids.get()), S_OK);
    }
    Settle();
    EXPECT_EQ(List().ids.size(), 3u);
    {
        UiScript script;
        script.WhenDialog(230, [&](DialogDriver& d) {
            questions.push_back(d.Text(256));
            d.Click(295).Click(IDOK);
        });
        const platform::unique_variant ids = Ids({1});
        EXPECT_EQ(List().source->ProcessItems(0, *ids.get()), S_OK);
    }
    Settle();
    EXPECT_EQ(List().ids, (std::vector<long long>{2, 3}));
    EXPECT_FALSE(Quarantine().AskBeforeDelete());
    EXPECT_TRUE(Backup().AskBeforeDelete()) << "the other node still asks";
    {
        UiScript script;  // no question now
        const platform::unique_variant ids = Ids({2});
        EXPECT_EQ(List().source->ProcessItems(0, *ids.get()), S_OK);
    }
    Settle();
    EXPECT_EQ(List().ids, std::vector<long long>{3});
    EXPECT_EQ(Utf8(view_->StatusText()), "|Всего записей: 1|");
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(Utf8(questions[0]), "Вы действительно хотите удалить выбранные объекты?");

    // An id list that cannot be read deletes nothing.
    platform::unique_variant notAList;
    notAList->vt = VT_I4;
    EXPECT_EQ(List().source->ProcessItems(0, *notAList.get()), E_INVALIDARG);
}

}  // namespace

namespace {

std::vector<std::string> MenuLines(const std::vector<platform::mmc::MenuEntry>& entries) {
    std::vector<std::string> lines;
    for (const auto& e : entries) {
        lines.push_back(std::to_string(e.command_id) + " " + Utf8(e.name) +
                        ((e.flags & MF_GRAYED) != 0 ? " grayed" : ""));
    }
    return lines;
}

// The scope menus, the filter button, the list control's menu by selection and storage, and
// clearing the storage after its question.
TEST_F(QuarantineNodeTest, MenusToolbarAndClearing) {
    Show(Quarantine());
    std::vector<platform::mmc::MenuEntry> entries;
    ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
    const std::vector<std::string> scope = {"32813 &Добавить...",
                                            "32849 Проверить &все",
                                            "32778 С&татистика",
                                            "32797 &Фильтр...",
                                            "32831 С&нять фильтр grayed",
                                            "32829 &Очистить",
                                            "32837 &Экспортировать параметры...",
                                            "32839 И&мпортировать параметры..."};
    EXPECT_EQ(MenuLines(entries), scope);
    const std::string bar = Utf8(view_->DumpControlbar());
    EXPECT_NE(bar.find("32842"), std::string::npos) << bar;

    ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::Control, &entries), S_OK);
    EXPECT_TRUE(entries.empty()) << "no rows selected";
    List().selected = {2};
    ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::Control, &entries), S_OK);
    const std::vector<std::string> quarantineItems = {"32799 &Восстановить...", "32798 У&далить",
                                                      "32800 П&роверить"};
    EXPECT_EQ(MenuLines(entries), quarantineItems);

    Show(Backup());
    List().selected = {2};
    ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::Control, &entries), S_OK);
    const std::vector<std::string> backupItems = {"32799 &Восстановить...", "32798 У&далить"};
    EXPECT_EQ(MenuLines(entries), backupItems);
    {
        // The result menu's delete reaches the node with the selected ids.
        UiScript script;
        script.WhenDialog(230, [](DialogDriver& d) { d.Click(IDOK); });
        ASSERT_EQ(view_->RunMenuCommand(32798), S_OK);
    }
    Settle();
    EXPECT_EQ(List().ids, (std::vector<long long>{1, 3}));

    ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
    {
        UiScript script;
        script.AnswerMessageBox(IDNO);
        ASSERT_EQ(view_->RunMenuCommand(32829), S_OK);
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_NE(Utf8(script.asked()[0])
                      .find("Вы действительно хотите удалить все объекты из хранилища?"),
                  std::string::npos)
            << Utf8(script.asked()[0]);
    }
    Settle();
    EXPECT_EQ(List().ids.size(), 2u);
    ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
    {
        UiScript script;
        script.AnswerMessageBox(IDYES);
        ASSERT_EQ(view_->RunMenuCommand(32829), S_OK);
    }
    Settle();
    EXPECT_TRUE(List().ids.empty());
    EXPECT_EQ(Utf8(view_->StatusText()), "|Всего записей: 0|");
    Show(Quarantine());
    EXPECT_EQ(List().ids.size(), 3u) << "the other storage keeps its objects";
}

}  // namespace

namespace {

// The properties verb opens the settings page with the service's values; 5 and 7 typed become
// 5 and 4, OK sends them, and a new sheet reads them back from the service.
TEST_F(QuarantineNodeTest, SettingsPageRoundTripsThroughTheService) {
    Show(Quarantine());
    const auto openPage = [&]() -> HWND {
        EXPECT_EQ(view_->InvokeVerb(MMC_VERB_PROPERTIES), S_OK);
        Settle();
        const std::vector<HWND> sheets = snapcore_test::VisibleSheets();
        if (sheets.size() != 1) return nullptr;
        return PropSheet_GetCurrentPageHwnd(sheets[0]);
    };
    const auto text = [](HWND page, int id) {
        wchar_t value[32] = {};
        GetDlgItemTextW(page, id, value, 32);
        return Utf8(value);
    };
    HWND page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(text(page, Orvex::CStorageSettingsPage::kSizeLimit), "200");
    SendMessageW(GetDlgItem(page, Orvex::CStorageSettingsPage::kSizeLimitBox), BM_CLICK, 0, 0);
    SetDlgItemTextW(page, Orvex::CStorageSettingsPage::kThreshold, L"7");
    SetDlgItemTextW(page, Orvex::CStorageSettingsPage::kSizeLimit, L"5");
    EXPECT_EQ(text(page, Orvex::CStorageSettingsPage::kThreshold), "4");
    platform::testing::ui::SheetDriver(GetParent(page)).Ok();
    Settle();
    EXPECT_TRUE(snapcore_test::VisibleSheets().empty());

    page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(text(page, Orvex::CStorageSettingsPage::kSizeLimit), "5");
    EXPECT_EQ(text(page, Orvex::CStorageSettingsPage::kThreshold), "4");
    EXPECT_EQ(IsDlgButtonChecked(page, Orvex::CStorageSettingsPage::kSizeLimitBox), BST_CHECKED);
    for (HWND sheet : snapcore_test::VisibleSheets()) DestroyWindow(sheet);
    Settle();
}

}  // namespace

namespace {

std::uintmax_t SizeOf(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Restoring into a folder writes the object's file there; restoring it again meets that file,
// and the conflict's rename with a suffix writes a second file beside it, the first unchanged.
TEST_F(QuarantineNodeTest, RestoreIntoAFolderThenRenameTheConflictWithASuffix) {
    Show(Quarantine());
    const long long added = AddObject("file0.exe", std::string(5000, 'x'));
    ASSERT_EQ(added, 4);
    const std::filesystem::path folder = root() / "restored";
    std::filesystem::create_directories(folder);
    List().objectName = L"file0.exe";
    List().originalPath = L"C:\\Data\\folder0";
    const std::wstring folderText = folder.wstring();
    const auto chooseFolder = [&](DialogDriver& d) {
        EXPECT_EQ(Utf8(d.Text(Orvex::CQBRestoreDialog::kName)), "file0.exe");
        EXPECT_EQ(Utf8(d.Text(Orvex::CQBRestoreDialog::kOriginalPath)), "C:\\Data\\folder0");
        EXPECT_TRUE(d.Checked(Orvex::CQBRestoreDialog::kOriginal));
        EXPECT_FALSE(IsWindowEnabled(d.Item(Orvex::CQBRestoreDialog::kCustomFolder)));
        EXPECT_FALSE(d.Checked(Orvex::CQBRestoreDialog::kApplyToAll)) << "one object";
        d.Click(Orvex::CQBRestoreDialog::kCustom);
        d.Pump();
        EXPECT_TRUE(IsWindowEnabled(d.Item(Orvex::CQBRestoreDialog::kCustomFolder)));
        SetDlgItemTextW(d.dialog(), Orvex::CQBRestoreDialog::kCustomFolder, folderText.c_str());
        d.Click(IDOK);
    };
    const platform::unique_variant ids = Ids({added});
    {
        UiScript script;
        script.WhenDialog(Orvex::CQBRestoreDialog::IDD, chooseFolder);
        EXPECT_EQ(List().source->ProcessItems(1, *ids.get()), S_OK);
    }
    const std::filesystem::path first = folder / "file0.exe";
    ASSERT_TRUE(std::filesystem::exists(first)) << first;
    const std::uintmax_t size = SizeOf(first);
    EXPECT_EQ(size, 5000u);

    std::wstring existing;
    {
        UiScript script;
        script.WhenDialog(Orvex::CQBRestoreDialog::IDD, chooseFolder);
        script.WhenDialog(Orvex::CQBExistsDialog::IDD, [&](DialogDriver& d) {
            existing = d.Text(Orvex::CQBExistsDialog::kPath);
            EXPECT_TRUE(d.Checked(Orvex::CQBExistsDialog::kReplace));
            EXPECT_FALSE(IsWindowEnabled(d.Item(Orvex::CQBExistsDialog::kSuffix)));
            d.Click(Orvex::CQBExistsDialog::kSuffixChoice);
            d.Pump();
            EXPECT_TRUE(IsWindowEnabled(d.Item(Orvex::CQBExistsDialog::kSuffix)));
            EXPECT_EQ(Utf8(d.Text(Orvex::CQBExistsDialog::kSuffix)), "_restored");
            d.Click(IDOK);
        });
        EXPECT_EQ(List().source->ProcessItems(1, *ids.get()), S_OK);
    }
    EXPECT_NE(existing.find(L"file0.exe"), std::wstring::npos) << Utf8(existing);
    EXPECT_EQ(SizeOf(first), size) << "the existing file is left as it was";
    EXPECT_EQ(SizeOf(folder / "file0.exe_restored"), size);
}

// Three objects restored to their original folder, which holds the second one already: the
// first is written, the conflict on the second brings its dialog with the existing path, and
// the restore goes on from that object with the choice, then from the third as first asked.
TEST_F(QuarantineNodeTest, RestoreToTheOriginalFolderGoesOnFromAConflict) {
    Show(Quarantine());
    const long long first = AddObject("a.txt", "alpha");
    const long long second = AddObject("b.txt", "bravo");
    const long long third = AddObject("c.txt", "charlie");
    ASSERT_EQ(third, second + 1);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::filesystem::remove(root() / name);
    std::ofstream(root() / "b.txt") << "kept";
    List().objectName = L"a.txt";
    std::wstring existing;
    int restoreDialogs = 0;
    {
        UiScript script;
        script.WhenDialog(Orvex::CQBRestoreDialog::IDD, [&](DialogDriver& d) {
            ++restoreDialogs;
            EXPECT_TRUE(d.Checked(Orvex::CQBRestoreDialog::kOriginal));
            EXPECT_TRUE(d.Checked(Orvex::CQBRestoreDialog::kApplyToAll));
            d.Click(IDOK);
        });
        script.WhenDialog(Orvex::CQBExistsDialog::IDD, SuffixForThisObject(existing));
        const platform::unique_variant ids = Ids({first, second, third});
        EXPECT_EQ(List().source->ProcessItems(1, *ids.get()), S_OK);
        EXPECT_TRUE(script.asked().empty()) << Utf8(script.asked().front());
    }
    EXPECT_EQ(restoreDialogs, 1);
    EXPECT_NE(existing.find(L"b.txt"), std::wstring::npos) << Utf8(existing);
    EXPECT_EQ(Contents(root() / "a.txt"), "alpha");
    EXPECT_EQ(Contents(root() / "b.txt"), "kept") << "the existing file is left as it was";
    EXPECT_EQ(Contents(root() / "b.txt_restored"), "bravo");
    EXPECT_EQ(Contents(root() / "c.txt"), "charlie");
}

// Cancel in the restore dialog: one object ends at once; of three, the question 237 comes and
// "Да" goes on with the next object's dialog, "Нет" ends.
TEST_F(QuarantineNodeTest, RestoreDialogCancelAsksAboutTheRest) {
    Show(Quarantine());
    List().objectName = L"file0.exe";
    {
        UiScript script;
        script.WhenDialog(Orvex::CQBRestoreDialog::IDD, [](DialogDriver& d) { d.Click(IDCANCEL); });
        const platform::unique_variant one = Ids({1});
        EXPECT_EQ(List().source->ProcessItems(1, *one.get()), S_OK);
        EXPECT_TRUE(script.asked().empty());
    }
    int shown = 0;
    bool applyChecked = false;
    bool lastApplyEnabled = true;
    {
        UiScript script;
        script.WhenDialog(Orvex::CQBRestoreDialog::IDD, [&](DialogDriver& d) {
            ++shown;
            applyChecked = d.Checked(Orvex::CQBRestoreDialog::kApplyToAll);
            d.Click(IDCANCEL);
        });
        script.AnswerMessageBox(IDYES);
        script.WhenDialog(Orvex::CQBRestoreDialog::IDD, [&](DialogDriver& d) {
            ++shown;
            d.Click(IDCANCEL);
        });
        script.AnswerMessageBox(IDYES);
        script.WhenDialog(Orvex::CQBRestoreDialog::IDD, [&](DialogDriver& d) {
            ++shown;
            lastApplyEnabled = IsWindowEnabled(d.Item(Orvex::CQBRestoreDialog::kApplyToAll));
            d.Click(IDCANCEL);
        });
        const platform::unique_variant three = Ids({1, 2, 3});
        EXPECT_EQ(List().source->ProcessItems(1, *three.get()), S_OK);
        ASSERT_EQ(script.asked().size(), 2u);
        EXPECT_NE(
            Utf8(script.asked()[0]).find("Вы хотите восстановить оставшиеся выбранные объекты?"),
            std::string::npos);
    }
    EXPECT_EQ(shown, 3);
    EXPECT_TRUE(applyChecked) << "several objects: apply to all at start";
    EXPECT_FALSE(lastApplyEnabled) << "the last object";
    {
        UiScript script;
        script.WhenDialog(Orvex::CQBRestoreDialog::IDD, [](DialogDriver& d) { d.Click(IDCANCEL); });
        script.AnswerMessageBox(IDNO);
        const platform::unique_variant two = Ids({1, 2});
        EXPECT_EQ(List().source->ProcessItems(1, *two.get()), S_OK);
    }
    // An id list that is no array restores nothing.
    platform::unique_variant notAList;
    notAList->vt = VT_I4;
    EXPECT_EQ(List().source->ProcessItems(1, *notAList.get()), E_INVALIDARG);
}

// The conflict dialog: a suffix with one of ?|*<>" is refused with text 834, the focus on it;
// rename clears and disables apply-to-all.
TEST_F(QuarantineNodeTest, ConflictDialogRefusesForbiddenCharacters) {
    Orvex::CQBExistsDialog dialog(Root().GetConnection(), 2, true, L"C:\\a\\b.exe", L"_x?",
                                  L"C:\\a\\b.exe", 1);
    int focused = 0;
    UiScript script;
    script.WhenDialog(Orvex::CQBExistsDialog::IDD, [&](DialogDriver& d) {
        EXPECT_TRUE(d.Checked(Orvex::CQBExistsDialog::kApplyToAll));
        d.Click(IDOK);
    });
    script.AnswerMessageBox(IDOK);
    script.WhenDialog(Orvex::CQBExistsDialog::IDD, [&](DialogDriver& d) {
        focused = d.FocusedId();
        d.Click(Orvex::CQBExistsDialog::kRename);
        d.Pump();
        EXPECT_FALSE(d.Checked(Orvex::CQBExistsDialog::kApplyToAll));
        EXPECT_FALSE(IsWindowEnabled(d.Item(Orvex::CQBExistsDialog::kApplyToAll)));
        SetDlgItemTextW(d.dialog(), Orvex::CQBExistsDialog::kSuffix, L"_ok");
        d.Click(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(GetActiveWindow()), IDOK);
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_NE(Utf8(script.asked()[0]).find("Имя файла не может содержать следующие символы"),
              std::string::npos);
    EXPECT_EQ(focused, Orvex::CQBExistsDialog::kSuffix);
    EXPECT_EQ(dialog.choice, 1);
    EXPECT_FALSE(dialog.applyToAll);
}

// Scanning: an id list that cannot be read ends with E_INVALIDARG and opens no scan (it would
// have become a scan of everything).
TEST_F(QuarantineNodeTest, UnreadableIdsScanNothing) {
    Show(Quarantine());
    platform::unique_variant notAList;
    notAList->vt = VT_BSTR;
    notAList->bstrVal = SysAllocString(L"1");
    UiScript script;  // no dialog may open
    EXPECT_EQ(List().source->ProcessItems(2, *notAList.get()), E_INVALIDARG);
}

// "&Добавить...": the chosen file goes into the quarantine and, with "Удалять файлы после
// добавления", is deleted only once the add succeeded; a failed add keeps it.
TEST_F(QuarantineNodeTest, AddedFileIsDeletedOnlyAfterSuccess) {
    Show(Quarantine());
    const std::filesystem::path source = root() / "sample.bin";
    {
        std::FILE* file = std::fopen(source.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("sample body", file);
        std::fclose(file);
    }
    Orvex::CQuarantineNode::SetDeleteAfterAdd(true);
    std::vector<platform::mmc::MenuEntry> entries;
    ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
    {
        UiScript script;
        script.Answer(platform::ui_host::QuestionKind::kOpenFile, {TRUE, source.wstring()});
        ASSERT_EQ(view_->RunMenuCommand(32813), S_OK);
    }
    Settle();
    EXPECT_FALSE(std::filesystem::exists(source));
    EXPECT_EQ(List().ids.size(), 4u) << "the refreshed view holds the new object";
    EXPECT_EQ(Utf8(view_->StatusText()), "|Всего записей: 4|");

    // With the service gone the add fails, and the file stays.
    const std::filesystem::path kept = root() / "kept.bin";
    {
        std::FILE* file = std::fopen(kept.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("kept body", file);
        std::fclose(file);
    }
    daemon_.reset();
    ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
    {
        UiScript script;
        script.Answer(platform::ui_host::QuestionKind::kOpenFile, {TRUE, kept.wstring()});
        script.AnswerMessageBox(IDOK);
        ASSERT_EQ(view_->RunMenuCommand(32813), S_OK);
        ASSERT_EQ(script.asked().size(), 2u);
        EXPECT_NE(Utf8(script.asked()[1]).find(" ("), std::string::npos) << Utf8(script.asked()[1]);
    }
    EXPECT_TRUE(std::filesystem::exists(kept));
    Orvex::CQuarantineNode::SetDeleteAfterAdd(false);
}

}  // namespace

namespace {

// Packing for sending asks with the object's name; "Нет" gives E_FAIL, "Да" a new cabinet in
// the private temporary folder, the temporary file made for its name gone again.
TEST_F(QuarantineNodeTest, PackedObjectLandsInThePrivateTemporaryFolder) {
    Show(Quarantine());
    const platform::unique_variant ids = Ids({AddObject("file0.exe", "body")});
    platform::unique_bstr name(SysAllocString(L"file0.exe"));
    BSTR path = nullptr;
    {
        UiScript script;
        script.AnswerMessageBox(IDNO);
        EXPECT_EQ(List().source->PrepareObjectForSending(*ids.get(), name.get(), &path), E_FAIL);
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_NE(Utf8(script.asked()[0]).find("Объект file0.exe будет отправлен"),
                  std::string::npos)
            << Utf8(script.asked()[0]);
    }
    EXPECT_EQ(path, nullptr);
    {
        UiScript script;
        script.AnswerMessageBox(IDYES);
        ASSERT_EQ(List().source->PrepareObjectForSending(*ids.get(), name.get(), &path), S_OK);
    }
    const platform::unique_bstr owned(path);
    const std::filesystem::path cabinet(std::wstring(platform::BstrView(owned.get())));
    EXPECT_EQ(cabinet.parent_path(), root() / "run" / "tmp");
    EXPECT_EQ(cabinet.extension(), ".cab");
    EXPECT_GT(SizeOf(cabinet), 0u);
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(root() / "run" / "tmp")) {
        left.push_back(entry.path());
    }
    EXPECT_EQ(left, std::vector<std::filesystem::path>{cabinet}) << "the .TMP file is gone";
}

}  // namespace

namespace {

// Cancel during the transfer after a rename-with-suffix answer removes only the file that
// transfer was writing: the existing file stays whole; the restore dialog comes back.
TEST_F(QuarantineNodeTest, CancelledTransferRemovesOnlyItsOwnFile) {
    Show(Quarantine());
    constexpr std::size_t kSize = 16u << 20;
    const long long added = AddObject("big.bin", std::string(kSize, 'b'));
    ASSERT_EQ(added, 4);
    const std::filesystem::path folder = root() / "restored";
    std::filesystem::create_directories(folder);
    List().objectName = L"big.bin";
    const std::wstring folderText = folder.wstring();
    const auto chooseFolder = [&](DialogDriver& d) {
        d.Click(Orvex::CQBRestoreDialog::kCustom);
        SetDlgItemTextW(d.dialog(), Orvex::CQBRestoreDialog::kCustomFolder, folderText.c_str());
        d.Click(IDOK);
    };
    const platform::unique_variant ids = Ids({added});
    {
        UiScript script;
        script.WhenDialog(Orvex::CQBRestoreDialog::IDD, chooseFolder);
        EXPECT_EQ(List().source->ProcessItems(1, *ids.get()), S_OK);
    }
    const std::filesystem::path existing = folder / "big.bin";
    ASSERT_EQ(SizeOf(existing), kSize);
    bool cancelEnabled = false;
    int restoreDialogs = 0;
    {
        UiScript script;
        script.WhenDialog(Orvex::CQBRestoreDialog::IDD, chooseFolder);
        script.WhenDialog(Orvex::CQBExistsDialog::IDD, [](DialogDriver& d) {
            d.Click(Orvex::CQBExistsDialog::kSuffixChoice).Click(IDOK);
        });
        script.WhenDialog(Orvex::CQBPipeDialog::IDD, [&](DialogDriver& d) {
            cancelEnabled = IsWindowEnabled(d.Item(IDCANCEL)) != FALSE;
            d.Click(IDCANCEL);
        });
        script.WhenDialog(Orvex::CQBRestoreDialog::IDD, [&](DialogDriver& d) {
            ++restoreDialogs;
            d.Click(IDCANCEL);
        });
        EXPECT_EQ(List().source->ProcessItems(1, *ids.get()), S_OK);
    }
    EXPECT_TRUE(cancelEnabled);
    EXPECT_EQ(restoreDialogs, 1) << "ask is set again after the cancel";
    EXPECT_EQ(SizeOf(existing), kSize) << "the existing file is not touched";
    EXPECT_FALSE(std::filesystem::exists(folder / "big.bin_restored"));
}

}  // namespace

namespace {

using std::chrono::milliseconds;

// Counts the statistics requests the console sends and, while asked to, answers them with a
// failure; every other request, and these otherwise, reach the service.
class StatisticsRequests {
public:
    explicit StatisticsRequests(Orvex::CBLConnector& connector) : connector_(connector) {
        Orvex::testing::SetCommandHook(connector_, [this](Orvex::BLCommand& command,
                                                          Orvex::CBLConnectorImpl* impl) {
            if (command.code == 19 && (command.p1 == 2 || command.p1 == 3)) {
                std::scoped_lock lock(mutex_);
                ++asked_;
                if (FAILED(failure_)) {
                    impl->GetServiceStateCache().SetAppStatistics(command.p1, VARIANT{}, failure_);
                    return;
                }
            }
            impl->Execute(command);
        });
    }
    ~StatisticsRequests() { Orvex::testing::SetCommandHook(connector_, nullptr); }
    StatisticsRequests(const StatisticsRequests&) = delete;
    StatisticsRequests& operator=(const StatisticsRequests&) = delete;

    void Fail(HRESULT failure) {
        std::scoped_lock lock(mutex_);
        failure_ = failure;
    }
    int Take() {
        std::scoped_lock lock(mutex_);
        return std::exchange(asked_, 0);
    }

private:
    Orvex::CBLConnector& connector_;
    std::mutex mutex_;
    int asked_ = 0;
    HRESULT failure_ = S_OK;
};

class StorageStatisticsTest : public QuarantineNodeTest {
protected:
    // Moves the clock, lets the worker run what the timer queued and delivers its reply; the
    // statistics requests meanwhile.
    int After(milliseconds step) {
        clock_->Advance(step);
        Pump();
        for (int i = 0; i < 5000 && Orvex::testing::QueuedCommands(Connector()) != 0; ++i) {
            std::this_thread::sleep_for(milliseconds(1));
        }
        std::this_thread::sleep_for(milliseconds(5));
        Pump();
        return requests_->Take();
    }
    // The node's scope command, as the console's menu runs it.
    void RunCommand(long id) {
        std::vector<platform::mmc::MenuEntry> entries;
        ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
        ASSERT_EQ(view_->RunMenuCommand(id), S_OK);
        Settle();
    }
    // The console's loops destroy the sheets that OK or Cancel ended.
    static void EndedSheetsGo() {
        Pump();
        PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
        platform::ui_host::PumpUntilIdle();
    }
    static std::wstring Title(HWND window) {
        wchar_t text[256] = {};
        GetWindowTextW(window, text, 256);
        return text;
    }
    void TearDown() override {
        for (HWND sheet : snapcore_test::VisibleSheets()) DestroyWindow(sheet);
        Pump();
        requests_.reset();
        clock_.reset();
        QuarantineNodeTest::TearDown();
    }

    // Made once the console is connected, so that only the sheet's timer runs on it.
    void Start() {
        clock_.emplace();
        requests_ = std::make_unique<StatisticsRequests>(Connector());
    }

    std::optional<platform::testing::VirtualClock> clock_;
    std::unique_ptr<StatisticsRequests> requests_;
};

// The statistics sheet: loaded once through the wait dialog, then asked for every 5 seconds of
// a local connection or 10 of a remote one; a change at the service shows at the next tick, a
// failure as the one error row (unchanged by a further failure), and the next good answer
// brings the rows back. While the sheet is open neither sheet of the node opens anew; once
// closed nothing is asked.
TEST_F(StorageStatisticsTest, QuarantineSheetFollowsTheClockAndRecoversFromAFailure) {
    Show(Quarantine());
    Start();
    const auto rows = [](int objects, const char* size) {
        return std::string("Подозрительных объектов = 0\nТекущий размер карантина = ") + size +
               "\nЛожных срабатываний = 0\nВылечено объектов = 0\nВсего объектов = " +
               std::to_string(objects) + "\n";
    };
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "remote" : "local");
        if (remote) {
            Orvex::testing::SetConnectTarget(*Connector().GetImpl(), false, L"server1", false);
        }
        ASSERT_NO_FATAL_FAILURE(RunCommand(32778));
        std::vector<HWND> sheets = snapcore_test::VisibleSheets();
        ASSERT_EQ(sheets.size(), 1u);
        const HWND sheet = sheets[0];
        EXPECT_EQ(Utf8(Title(sheet)), "Статистика карантина");
        EXPECT_EQ(requests_->Take(), 1) << "loaded for the sheet";
        const HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        const HWND list = GetDlgItem(page, Orvex::CStorageStatPage::kListId);
        EXPECT_EQ(snapcore_test::Rows(list), remote ? rows(2, "2 КБ") : rows(3, "3 КБ"));
        EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 200);
        EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), 150);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, Orvex::CStorageStatPage::kNameId)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, Orvex::CStorageStatPage::kNameLabel)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, IDCANCEL)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, ID_APPLY_NOW)));

        if (!remote) {
            // The first object goes at the service; the open page learns of it by the clock.
            UiScript script;
            script.WhenDialog(230, [](DialogDriver& d) { d.Click(IDOK); });
            const platform::unique_variant first = Ids({1});
            ASSERT_EQ(Quarantine().ProcessItems(0, *first.get()), S_OK);
            Settle();
        }
        const milliseconds period(remote ? 10000 : 5000);
        EXPECT_EQ(After(period - milliseconds(1)), 0);
        EXPECT_EQ(After(milliseconds(1)), 1);
        EXPECT_EQ(snapcore_test::Rows(list), rows(2, "2 КБ"));

        requests_->Fail(E_ACCESSDENIED);
        EXPECT_EQ(After(period), 1);
        ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
        const std::wstring error = snapcore_test::Cell(list, 0, 0);
        EXPECT_EQ(Utf8(error).rfind("Не удалось получить данные. (", 0), 0u) << Utf8(error);
        EXPECT_EQ(error.back(), L')');
        EXPECT_GE(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 200);
        EXPECT_EQ(After(period), 1);
        ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
        EXPECT_EQ(snapcore_test::Cell(list, 0, 0), error) << "a further failure changes nothing";

        requests_->Fail(S_OK);
        EXPECT_EQ(After(period), 1);
        EXPECT_EQ(snapcore_test::Rows(list), rows(2, "2 КБ"));
        EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), 150);

        // Either sheet of the node while this one is open: nothing new.
        ASSERT_NO_FATAL_FAILURE(RunCommand(32778));
        EXPECT_EQ(view_->InvokeVerb(MMC_VERB_PROPERTIES), S_OK);
        Settle();
        EXPECT_EQ(snapcore_test::VisibleSheets(), std::vector<HWND>{sheet});
        EXPECT_EQ(requests_->Take(), 0);

        platform::testing::ui::SheetDriver(sheet).Ok();
        EndedSheetsGo();
        EXPECT_FALSE(IsWindow(page));
        EXPECT_EQ(After(period * 2), 0) << "nothing asked once the sheet closed";
    }
}

// The backup's sheet with its own title and rows; while its settings sheet is open the
// statistics command opens nothing, and after it closes the statistics sheet opens, on the
// error row when its statistics could not be loaded.
TEST_F(StorageStatisticsTest, BackupSheetSharesTheCookieWithTheSettingsSheet) {
    Show(Backup());
    Start();
    EXPECT_EQ(view_->InvokeVerb(MMC_VERB_PROPERTIES), S_OK);
    Settle();
    std::vector<HWND> sheets = snapcore_test::VisibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(Utf8(Title(sheets[0])), "Свойства: Резервное хранилище");
    ASSERT_NO_FATAL_FAILURE(RunCommand(32778));
    EXPECT_EQ(snapcore_test::VisibleSheets(), sheets);
    EXPECT_EQ(requests_->Take(), 0);
    platform::testing::ui::SheetDriver(sheets[0]).Cancel();
    EndedSheetsGo();

    // Statistics that could not be loaded for the sheet open it on the error row; the first
    // good tick shows the counters.
    requests_->Fail(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    ASSERT_NO_FATAL_FAILURE(RunCommand(32778));
    sheets = snapcore_test::VisibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(Utf8(Title(sheets[0])), "Статистика резервного хранилища");
    EXPECT_EQ(requests_->Take(), 1);
    const HWND list =
        GetDlgItem(PropSheet_GetCurrentPageHwnd(sheets[0]), Orvex::CStorageStatPage::kListId);
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(Utf8(snapcore_test::Cell(list, 0, 0)).rfind("Не удалось получить данные. (", 0), 0u);
    requests_->Fail(S_OK);
    EXPECT_EQ(After(milliseconds(5000)), 1);
    EXPECT_EQ(snapcore_test::Rows(list), "Текущий размер хранилища: = 3 КБ\nВсего объектов: = 3\n");
}

}  // namespace

namespace {

using platform::testing::ui::SheetDriver;

// The size limit the settings page shows, read from the service through the properties verb;
// the limit typed in (with its box ticked) is sent with OK first when one is given.
std::string SizeLimitAtTheService(platform::mmc::ConsoleView* view, const wchar_t* typed) {
    if (view->InvokeVerb(MMC_VERB_PROPERTIES) != S_OK) return "no sheet";
    Pump();
    const std::vector<HWND> sheets = snapcore_test::VisibleSheets();
    if (sheets.size() != 1) return "no sheet";
    const HWND page = PropSheet_GetCurrentPageHwnd(sheets[0]);
    wchar_t value[32] = {};
    GetDlgItemTextW(page, Orvex::CStorageSettingsPage::kSizeLimit, value, 32);
    if (typed != nullptr) {
        if (IsDlgButtonChecked(page, Orvex::CStorageSettingsPage::kSizeLimitBox) != BST_CHECKED) {
            SendMessageW(GetDlgItem(page, Orvex::CStorageSettingsPage::kSizeLimitBox), BM_CLICK, 0,
                         0);
        }
        SetDlgItemTextW(page, Orvex::CStorageSettingsPage::kSizeLimit, typed);
        SheetDriver(sheets[0]).Ok();
    } else {
        SheetDriver(sheets[0]).Cancel();
    }
    for (int i = 0; i < 20; ++i) Pump();
    // The console's loops destroy the ended sheet after the next message.
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    platform::ui_host::PumpUntilIdle();
    return Utf8(value);
}

// "&Экспортировать параметры..." writes the storage's settings into the file the wizard names;
// once they changed at the service, "И&мпортировать параметры..." of that file puts them back.
TEST_F(QuarantineNodeTest, ExportedSettingsImportBackIntoTheService) {
    for (Orvex::CQuarantineNode* node : {&Quarantine(), &Backup()}) {
        Show(*node);
        SCOPED_TRACE(Utf8(node->m_bstrDisplayName));
        const std::filesystem::path file =
            root() / (node == &Quarantine() ? "quarantine.xml" : "backup.xml");
        const auto runWizard = [&](long id) {
            std::vector<platform::mmc::MenuEntry> entries;
            ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
            UiScript script;
            script.WhenSheetPage(0, [](SheetDriver& s) { s.Next(); })
                .WhenSheetPage(1,
                               [&](SheetDriver& s) {
                                   s.PageDriver().Click(496).Type(file.wstring());
                                   s.Next();
                               })
                .WhenSheetPage(3, [](SheetDriver& s) { s.Next(); })
                .WhenSheetPage(4, [](SheetDriver& s) { s.Finish(); });
            ASSERT_EQ(view_->RunMenuCommand(id), S_OK);
            EXPECT_TRUE(script.done()) << id;
            for (const auto& asked : script.asked()) ADD_FAILURE() << Utf8(asked);
        };
        EXPECT_EQ(SizeLimitAtTheService(view_, nullptr), "200");
        ASSERT_NO_FATAL_FAILURE(runWizard(32837));
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_GT(std::filesystem::file_size(file), 0u);
        EXPECT_EQ(SizeLimitAtTheService(view_, L"5"), "200");
        EXPECT_EQ(SizeLimitAtTheService(view_, nullptr), "5");
        ASSERT_NO_FATAL_FAILURE(runWizard(32839));
        EXPECT_EQ(SizeLimitAtTheService(view_, nullptr), "200");
    }
}

// The restore and the conflict dialog show the object semibold beside their icon: the question
// of where to restore, the warning of a conflict.
TEST_F(QuarantineNodeTest, DialogHeadingsShowTheObjectSemiboldBesideTheirIcon) {
    const auto heading = [](LPCWSTR icon, const char* name) {
        return [icon, name](DialogDriver& d) {
            EXPECT_EQ(Utf8(d.Text(Orvex::CObjectHeading::kName)), name);
            LOGFONTW font{};
            ASSERT_NE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(
                                     d.Item(Orvex::CObjectHeading::kName), WM_GETFONT, 0, 0)),
                                 sizeof font, &font),
                      0);
            EXPECT_EQ(font.lfWeight, FW_SEMIBOLD) << name;
            LOGFONTW label{};
            ASSERT_NE(
                GetObjectW(reinterpret_cast<HFONT>(SendMessageW(d.dialog(), WM_GETFONT, 0, 0)),
                           sizeof label, &label),
                0);
            EXPECT_NE(label.lfWeight, FW_SEMIBOLD) << "the dialog's own font is left alone";
            EXPECT_EQ(reinterpret_cast<HICON>(
                          SendMessageW(d.Item(Orvex::CObjectHeading::kIcon), STM_GETICON, 0, 0)),
                      LoadIconW(nullptr, icon))
                << name;
            d.Click(IDCANCEL);
        };
    };
    {
        Orvex::CQBRestoreDialog dialog(1, Root().GetConnection(), 0, L"C:\\Data", L"file0.exe", L"",
                                       L"", false, false, true);
        UiScript script;
        script.WhenDialog(Orvex::CQBRestoreDialog::IDD, heading(IDI_QUESTION, "file0.exe"));
        EXPECT_EQ(dialog.DoModal(GetActiveWindow()), IDCANCEL);
    }
    {
        Orvex::CQBExistsDialog dialog(Root().GetConnection(), 0, false, L"", L"",
                                      L"C:\\Data\\file0.exe", 1);
        UiScript script;
        script.WhenDialog(Orvex::CQBExistsDialog::IDD, heading(IDI_WARNING, "C:\\Data\\file0.exe"));
        EXPECT_EQ(dialog.DoModal(GetActiveWindow()), IDCANCEL);
    }
}

// "Обзор..." opens the folder browser titled with text 348 and puts the chosen folder into the
// folder box, a cancelled browse keeps the text; an empty folder and one with an environment
// variable are refused, each keeping the dialog with the focus on the folder box.
TEST_F(QuarantineNodeTest, RestoreDialogBrowsesAndRefusesBadFolders) {
    using Dialog = Orvex::CQBRestoreDialog;
    Dialog dialog(1, Root().GetConnection(), 2, L"", L"file0.exe", L"", L"/typed", false, false,
                  true);
    std::vector<std::string> boxes;
    std::vector<int> focused;
    const std::wstring picked = (root() / "picked").wstring();
    {
        UiScript script;
        script.WhenDialog(Dialog::IDD, [](DialogDriver& d) {
            EXPECT_TRUE(IsWindowEnabled(d.Item(Dialog::kBrowse)));
            d.Click(Dialog::kBrowse);
        });
        script.Answer(platform::ui_host::QuestionKind::kBrowseFolder, {TRUE, picked});
        script.WhenDialog(Dialog::IDD, [&](DialogDriver& d) {
            EXPECT_EQ(d.Text(Dialog::kCustomFolder), picked);
            d.Click(Dialog::kBrowse);
        });
        script.Answer(platform::ui_host::QuestionKind::kBrowseFolder, {FALSE, L""});
        const auto typeAndOk = [&](const wchar_t* folder) {
            return [&focused, folder](DialogDriver& d) {
                focused.push_back(d.FocusedId());
                SetDlgItemTextW(d.dialog(), Dialog::kCustomFolder, folder);
                d.Click(IDOK);
            };
        };
        script.WhenDialog(Dialog::IDD, [&](DialogDriver& d) {
            EXPECT_EQ(d.Text(Dialog::kCustomFolder), picked) << "a cancelled browse keeps it";
            SetDlgItemTextW(d.dialog(), Dialog::kCustomFolder, L"");
            d.Click(IDOK);
        });
        script.AnswerMessageBox(IDOK);
        script.WhenDialog(Dialog::IDD, typeAndOk(L"%TEMP%\\restored"));
        script.AnswerMessageBox(IDOK);
        script.WhenDialog(Dialog::IDD, typeAndOk(picked.c_str()));
        EXPECT_EQ(dialog.DoModal(GetActiveWindow()), IDOK);
        for (const std::wstring& asked : script.asked()) boxes.push_back(Utf8(asked));
    }
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_NE(boxes[0].find("Выберите папку, куда будут восстанавливаться объекты"),
              std::string::npos)
        << boxes[0];
    EXPECT_NE(boxes[2].find("Путь задан некорректно."), std::string::npos) << boxes[2];
    EXPECT_NE(boxes[3].find("Вы не можете использовать системные переменные при задании пути."),
              std::string::npos)
        << boxes[3];
    EXPECT_EQ(focused, (std::vector<int>{Dialog::kCustomFolder, Dialog::kCustomFolder}));
    EXPECT_EQ(dialog.customFolder, picked);
    EXPECT_EQ(dialog.destination, 2);
}

// "&Добавить..." opens the file dialog in the connection's last folder, else the console file's
// folder, and leaves the process's current directory alone; "Удалять файлы после добавления"
// sits below the standard controls with the left edge and width of the folder box, and its
// state is kept for the next add.
TEST_F(QuarantineNodeTest, AddDialogOpensInTheLastFolderWithTheDeleteBoxBelow) {
    Show(Quarantine());
    Orvex::CQuarantineNode::SetDeleteAfterAdd(false);
    const std::filesystem::path start = root() / "start";
    std::filesystem::create_directories(start);
    const std::filesystem::path source = start / "one.bin";
    std::ofstream(source) << "one";
    Connector().SetLastFolder(L"");
    Connector().SetDefaultFolder(start.wstring());
    const std::filesystem::path directory = std::filesystem::current_path();
    const auto add =
        [&](const std::function<void(DialogDriver & dialog, DialogDriver & part)>& act) {
            std::vector<platform::mmc::MenuEntry> entries;
            ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
            UiScript script;
            script.WhenTitled(L"Открыть", [&](DialogDriver& d) {
                const HWND part = FindWindowExW(d.dialog(), nullptr, L"#32770", nullptr);
                ASSERT_NE(part, nullptr) << "the template's part of the dialog";
                DialogDriver driver(part);
                act(d, driver);
            });
            ASSERT_EQ(view_->RunMenuCommand(32813), S_OK);
        };
    std::wstring initial;
    RECT box{};
    RECT check{};
    RECT ok{};
    bool checkedAtStart = true;
    add([&](DialogDriver& d, DialogDriver& part) {
        initial = d.Text(0x480);
        GetWindowRect(d.Item(0x480), &box);
        GetWindowRect(d.Item(IDOK), &ok);
        GetWindowRect(part.Item(504), &check);
        checkedAtStart = part.Checked(504);
        part.Click(504);
        part.Pump();
        SetDlgItemTextW(d.dialog(), 0x480, source.wstring().c_str());
        d.Click(IDOK);
    });
    Settle();
    EXPECT_EQ(initial.rfind(start.wstring(), 0), 0u) << Utf8(initial);
    EXPECT_EQ(check.left, box.left);
    EXPECT_EQ(check.right, box.right);
    EXPECT_GE(check.top, ok.bottom) << "below the standard controls";
    EXPECT_FALSE(checkedAtStart);
    EXPECT_FALSE(std::filesystem::exists(source)) << "deleted after the add, as ticked";
    EXPECT_EQ(List().ids.size(), 4u);
    EXPECT_EQ(Connector().GetLastFolder(), start.wstring());
    EXPECT_EQ(std::filesystem::current_path(), directory);

    // The last folder comes before the console file's; the box keeps its state.
    Connector().SetDefaultFolder(root().wstring());
    add([&](DialogDriver& d, DialogDriver& part) {
        initial = d.Text(0x480);
        checkedAtStart = part.Checked(504);
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(initial.rfind(start.wstring(), 0), 0u) << Utf8(initial);
    EXPECT_TRUE(checkedAtStart);
    EXPECT_EQ(std::filesystem::current_path(), directory);
    Orvex::CQuarantineNode::SetDeleteAfterAdd(false);
}

}  // namespace

namespace {

// Each node's scope menu and filter button by the state of its view: the list shown, a filter
// set, the message view of a fetch that failed; then each node's statistics sheet.
TEST_F(QuarantineNodeTest, MenusToolbarAndStatisticsByState) {
    std::string dump;
    const auto menuAndBar = [&](const char* state) {
        dump += std::string("  ") + state + ":\n";
        std::vector<platform::mmc::MenuEntry> entries;
        ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
        for (const std::string& line : MenuLines(entries)) dump += "    " + line + "\n";
        dump += "    bar: " + Utf8(view_->DumpControlbar()) + "\n";
    };
    for (Orvex::CQuarantineNode* node : {&Quarantine(), &Backup()}) {
        dump += Utf8(node->m_bstrDisplayName) + ":\n";
        Show(*node);
        ASSERT_NO_FATAL_FAILURE(menuAndBar("list"));
        platform::unique_bstr filter(SysAllocString(L"name==s'file1.exe'"));
        ASSERT_EQ(List().source->SetFilter(filter.get()), S_OK);
        Settle();
        ASSERT_NO_FATAL_FAILURE(menuAndBar("filtered"));
        const platform::unique_variant none = Ids({});
        platform::unique_variant rows;
        EXPECT_TRUE(FAILED(List().source->GetRows(*none.get(), rows.put())));
        Settle();
        ASSERT_NO_FATAL_FAILURE(menuAndBar("message view"));

        std::vector<platform::mmc::MenuEntry> entries;
        ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
        ASSERT_EQ(view_->RunMenuCommand(32778), S_OK);
        Settle();
        const std::vector<HWND> sheets = snapcore_test::VisibleSheets();
        ASSERT_EQ(sheets.size(), 1u);
        wchar_t title[128] = {};
        GetWindowTextW(sheets[0], title, 128);
        dump += "  sheet " + Utf8(title) + ":\n";
        const HWND list =
            GetDlgItem(PropSheet_GetCurrentPageHwnd(sheets[0]), Orvex::CStorageStatPage::kListId);
        dump += snapcore_test::Rows(list);
        DestroyWindow(sheets[0]);
        Pump();
    }
    EXPECT_EQ(dump, snapcore_test::Golden("storage_menus_by_state.txt", dump));
}

// Four objects restored into a chosen folder that holds the second already: the batch stops at
// the conflict with the existing path, the rename with a suffix goes to that object alone, and
// the rest follow into the folder in one more batch.
TEST_F(QuarantineNodeTest, RestoreIntoAFolderGoesOnFromAConflictInTheBatch) {
    Show(Quarantine());
    std::vector<long long> ids;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        ids.push_back(AddObject(name, std::string("body of ") + name));
        std::filesystem::remove(root() / name);
    }
    ASSERT_EQ(ids.back(), ids.front() + 3);
    const std::filesystem::path folder = root() / "chosen";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "b.txt") << "kept";
    const std::wstring folderText = folder.wstring();
    List().objectName = L"a.txt";
    std::wstring existing;
    int restoreDialogs = 0;
    {
        UiScript script;
        script.WhenDialog(Orvex::CQBRestoreDialog::IDD, [&](DialogDriver& d) {
            ++restoreDialogs;
            EXPECT_TRUE(d.Checked(Orvex::CQBRestoreDialog::kApplyToAll));
            d.Click(Orvex::CQBRestoreDialog::kCustom);
            SetDlgItemTextW(d.dialog(), Orvex::CQBRestoreDialog::kCustomFolder, folderText.c_str());
            d.Click(IDOK);
        });
        script.WhenDialog(Orvex::CQBExistsDialog::IDD, SuffixForThisObject(existing));
        const platform::unique_variant request = Ids(ids);
        EXPECT_EQ(List().source->ProcessItems(1, *request.get()), S_OK);
        EXPECT_TRUE(script.asked().empty()) << Utf8(script.asked().front());
    }
    EXPECT_EQ(restoreDialogs, 1);
    EXPECT_NE(existing.find(L"b.txt"), std::wstring::npos) << Utf8(existing);
    EXPECT_EQ(Contents(folder / "a.txt"), "body of a.txt");
    EXPECT_EQ(Contents(folder / "b.txt"), "kept") << "the existing file is left as it was";
    EXPECT_EQ(Contents(folder / "b.txt_restored"), "body of b.txt");
    EXPECT_EQ(Contents(folder / "c.txt"), "body of c.txt");
    EXPECT_EQ(Contents(folder / "d.txt"), "body of d.txt");
    EXPECT_FALSE(std::filesystem::exists(folder / "c.txt_restored"));
}

// A restore with "Удалить объекты из хранилища после восстановления" whose delete the service
// refuses: the file is restored, the object stays, and the error names it - text 241 through the
// service's restore, text 234 after a transfer into a folder.
TEST_F(QuarantineNodeTest, RefusedDeleteAfterRestoreKeepsTheObjectAndSaysSo) {
    Show(Quarantine());
    const std::filesystem::path database = root() / "data" / "quarantine" / "storage.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "create trigger refuse before delete on objects "
                           "begin select raise(abort, 'refused'); end",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    struct Case {
        int destination;
        const char* text;
    };
    const Case cases[] = {{0, "Произошла ошибка удаления объекта:"},
                          {2, "Не удалось удалить объекты из карантина. ("}};
    const std::filesystem::path folder = root() / "out";
    std::filesystem::create_directories(folder);
    int round = 0;
    for (const Case& c : cases) {
        const std::string name = "kept" + std::to_string(++round) + ".txt";
        const long long id = AddObject(name, "body");
        ASSERT_NE(id, 0);
        std::filesystem::remove(root() / name);
        List().objectName = std::wstring(name.begin(), name.end());
        List().originalPath = root().wstring();
        const std::wstring folderText = folder.wstring();
        std::vector<std::string> boxes;
        {
            UiScript script;
            script.WhenDialog(Orvex::CQBRestoreDialog::IDD, [&](DialogDriver& d) {
                d.Click(Orvex::CQBRestoreDialog::kOriginal + c.destination);
                SetDlgItemTextW(d.dialog(), Orvex::CQBRestoreDialog::kCustomFolder,
                                folderText.c_str());
                d.Click(Orvex::CQBRestoreDialog::kDeleteAfter);
                d.Click(IDOK);
            });
            script.AnswerMessageBox(IDOK);
            const platform::unique_variant request = Ids({id});
            EXPECT_EQ(List().source->ProcessItems(1, *request.get()), S_OK);
            for (const std::wstring& asked : script.asked()) boxes.push_back(Utf8(asked));
        }
        const std::filesystem::path restored = (c.destination == 0 ? root() : folder) / name;
        EXPECT_EQ(Contents(restored), "body") << c.destination;
        ASSERT_EQ(boxes.size(), 1u) << c.destination;
        EXPECT_NE(boxes[0].find(c.text), std::string::npos) << boxes[0];
        if (c.destination == 0) {
            EXPECT_NE(boxes[0].find(name), std::string::npos) << boxes[0];
        }
        Settle();
        EXPECT_EQ(List().ids.back(), id) << "the object stays in the storage";
    }
}

std::atomic<bool> g_stepReleased{false};
std::atomic<int> g_stepsHeld{0};

void HoldFirstStep() {
    g_stepsHeld.fetch_add(1);
    while (!g_stepReleased.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The pack's transfer dialog starts with Cancel disabled; its first progress step enables it.
TEST_F(QuarantineNodeTest, PackEnablesCancelAtItsFirstStep) {
    Show(Quarantine());
    const platform::unique_variant ids = Ids({AddObject("file0.exe", std::string(200000, 'p'))});
    platform::unique_bstr name(SysAllocString(L"file0.exe"));
    bool disabledAtStart = false;
    bool enabledAfterStep = false;
    g_stepReleased.store(false);
    g_stepsHeld.store(0);
    consolesnap::testing::SetTransferStepHook(&HoldFirstStep);
    BSTR path = nullptr;
    {
        UiScript script;
        script.AnswerMessageBox(IDYES);
        script.WhenDialog(Orvex::CQBPipeDialog::IDD, [&](DialogDriver& d) {
            for (int i = 0; i < 5000 && g_stepsHeld.load() == 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            d.Pump();
            disabledAtStart = !IsWindowEnabled(d.Item(IDCANCEL));
            g_stepReleased.store(true);
            for (int i = 0; i < 2000 && IsWindow(d.dialog()) && !enabledAfterStep; ++i) {
                d.Pump();
                enabledAfterStep = IsWindowEnabled(d.Item(IDCANCEL)) != FALSE;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        EXPECT_EQ(List().source->PrepareObjectForSending(*ids.get(), name.get(), &path), S_OK);
    }
    consolesnap::testing::SetTransferStepHook(nullptr);
    g_stepReleased.store(true);
    const platform::unique_bstr owned(path);
    EXPECT_GT(g_stepsHeld.load(), 0) << "the pack reports its progress";
    EXPECT_TRUE(disabledAtStart);
    EXPECT_TRUE(enabledAfterStep);
}

}  // namespace

namespace {

// A success whose statistics do not read shows the error row, not counters of zero; the
// next readable answer brings the rows back.
TEST(StorageStatPage, UnreadableStatisticsShowTheErrorRow) {
    const Orvex::ConnectionHolder connection = snapcore_test::OwnConnection(L"storage-stat-host");
    Orvex::CQuarStatPage page(connection);
    page.SetAutoDelete(false);
    Orvex::QuarantineStatistics record;
    record.Storage.ObjectCount = 7;
    page.SetStatistics(record, S_OK);
    snapcore_test::ModelessSheet sheet({&page});
    const HWND list = page.GetDlgItem(Orvex::CStorageStatPage::kListId);
    EXPECT_EQ(snapcore_test::Cell(list, 4, 1), L"7");
    platform::unique_variant unreadable;
    unreadable->vt = VT_I4;
    page.SetStatisticsBlob(*unreadable.get(), S_OK);
    EXPECT_EQ(page.state(), E_FAIL);
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(Utf8(snapcore_test::Cell(list, 0, 0)).rfind("Не удалось получить данные. (", 0), 0u);
    record.Storage.ObjectCount = 8;
    page.SetStatistics(record, S_OK);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 5);
    EXPECT_EQ(snapcore_test::Cell(list, 4, 1), L"8");
}

// Catches a command left enabled without a view or without a filter, the scan or add offered in
// the backup storage, and the filter button not following the view and the filter.
TEST_F(QuarantineNodeTest, MenusAndToolbarByNodeAndState) {
    std::string dump;
    const auto record = [&](const std::string& title, Orvex::CQuarantineNode& node) {
        std::vector<platform::mmc::MenuEntry> entries;
        ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
        dump += title + ":\n";
        for (const std::string& line : MenuLines(entries)) dump += line + "\n";
        dump += "toolbar: 32842";
        dump += node.UpdateToolbarButton(32842, ENABLED) != FALSE ? "+" : "-";
        dump += node.UpdateToolbarButton(32842, CHECKED) != FALSE ? " checked" : "";
        dump += "\n";
        if (view_->PaneKind() != platform::mmc::ResultPaneKind::Control || g_lists.empty()) return;
        List().selected = {2};
        ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::Control, &entries), S_OK);
        dump += "selected:\n";
        for (const std::string& line : MenuLines(entries)) dump += line + "\n";
        List().selected.clear();
    };
    Show(Quarantine());
    record("quarantine", Quarantine());
    platform::unique_bstr filter(SysAllocString(L"name==s'file1.exe'"));
    ASSERT_EQ(List().source->SetFilter(filter.get()), S_OK);
    Settle();
    record("quarantine, filtered", Quarantine());
    const platform::unique_variant none = Ids({});
    platform::unique_variant rows;
    static_cast<void>(List().source->GetRows(*none.get(), rows.put()));
    Settle();
    ASSERT_EQ(view_->PaneKind(), platform::mmc::ResultPaneKind::MessageView);
    record("quarantine, fetch failed", Quarantine());
    Show(Backup());
    record("backup", Backup());
    EXPECT_EQ(dump, snapcore_test::Golden("storage_menus.txt", dump));
}

}  // namespace
