// The real-time protection group and the on-access node through the console host with the
// snap-in made by its class object, against the service as a child process: the group's children
// and columns, what the scope editor is given, saving what was edited there (the question, an
// empty scope, the page's fields kept after a template was added), the menu and the toolbar by
// the task's state and the policy's lock, the columns by the lock's mode, the help topics, the
// sheets by kind, and the properties page's values, locks and store.
#include "oas_node.h"

#include "editor_driver.h"
#include "oas_properties_page.h"
#include "orvex_snapin.h"
#include "remote_server1.h"
#include "rtp_node.h"
#include "sheet_pages.h"
#include "snapcore_test_support.h"
#include "static_node.h"
#include "task_node_support.h"
#include "wait_dialog.h"

#include "basalt/serialization/stldt_container.h"
#include "connector/connector.h"
#include "connector/credentials.h"
#include "connector_testing/gui_log.h"
#include "consolesnap/class_ids.h"
#include "consolesnap_testing/settings_packing.h"
#include "datastruct/variant_helpers.h"
#include "settings/app_settings_ser.h"
#include "settings/oas_settings_blob.h"
#include "treepane/dashboard.h"
#include "ui_host/modal_loop.h"
#include "ui_host/sheets.h"

#include "com/objbase.h"
#include "controls/property_sheet.h"
#include "controls/trackbar.h"
#include "crypt/protect_key_folder.h"
#include "mmc/console_host.h"
#include "testing/environment.h"
#include "testing/fault_injection.h"
#include "testing/remote_host.h"
#include "testing/temporary_registry.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Orvex::COASNode;
using Orvex::COrvexSnapIn;
using Orvex::RootState;
using platform::mmc::ConsoleHost;
using platform::mmc::HostOptions;
using platform::mmc::MenuEntry;
using platform::mmc::MenuTarget;
using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;
using snapcore_test::Pump;
using snapcore_test::Utf8;
namespace TP = Orvex::TreePane;

std::wstring WindowText(HWND window) {
    wchar_t text[4096] = {};
    GetWindowTextW(window, text, 4096);
    return text;
}

// The visible property sheets of this thread.
std::vector<HWND> VisibleSheets() {
    std::vector<HWND> sheets;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM lparam) -> BOOL {
            if (IsWindowVisible(w) && platform::ui_host::IsPropertySheet(w) &&
                PropSheet_GetCurrentPageHwnd(w) != nullptr) {
                reinterpret_cast<std::vector<HWND>*>(lparam)->push_back(w);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&sheets));
    return sheets;
}

class OasNodeTest : public platform::testing::TemporaryRegistryTest {
protected:
    // What the service is started with besides its data folder and the seed.
    virtual std::vector<std::string> DaemonArguments() const { return {}; }
    // Run on the service's data folder before the service starts.
    virtual void PrepareData(const std::filesystem::path&) {}

    void SetUp() override {
        TemporaryRegistryTest::SetUp();
        platform::testing::SetUserFolders(environment_, root());
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_NO_FATAL_FAILURE(PrepareData(root() / "data"));
        daemon_ = std::make_unique<snapcore_test::ServiceDaemon>((root() / "data").string(),
                                                                 DaemonArguments());
        ASSERT_TRUE(daemon_->Ready());
        TP::RegisterClasses();
        ASSERT_TRUE(snapcore_test::RegisterSnapInClass());
        host_ = ConsoleHost::Create(HostOptions{});
        ASSERT_NE(host_, nullptr);
        ASSERT_EQ(host_->AddSnapIn(CLSID_OrvexSnapIn, nullptr), S_OK);
        snapin_ = static_cast<COrvexSnapIn*>(host_->ComponentData());
        view_ = &host_->OpenView();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Root().GetState() == RootState::Connecting &&
               std::chrono::steady_clock::now() < end) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Pump();
        ASSERT_EQ(Root().GetState(), RootState::Connected);
        ASSERT_NE(Group().OnAccessNode(), nullptr);
    }
    void TearDown() override {
        if (host_) host_->Close();
        host_.reset();
        Pump();
        daemon_.reset();
        CoUninitialize();
        environment_.Restore();
        TemporaryRegistryTest::TearDown();
    }

    Orvex::CStaticNode& Root() const { return *snapin_->Root(); }
    Orvex::CRTPNode& Group() const { return *Root().GetChildren().rtp; }
    COASNode& Oas() const { return *Group().OnAccessNode(); }
    Orvex::CBLConnectorImpl& Impl() const { return *Root().GetConnection()->GetImpl(); }

    void SelectGroup() {
        ASSERT_EQ(view_->Select(Group().m_scopeDataItem.ID), S_OK);
        Pump();
    }
    // Selecting the node loads the task's settings through the wait dialog into the editor.
    void SelectOas() {
        ASSERT_NE(Oas().m_scopeDataItem.ID, 0) << Utf8(view_->DumpScopeTree());
        ASSERT_EQ(view_->Select(Oas().m_scopeDataItem.ID), S_OK);
        Pump();
        ASSERT_NE(view_->ControlWindow(), nullptr);
    }
    HWND Editor() const { return view_->ControlWindow(); }
    // What the editor gives back now.
    Orvex::Settings::OasSettings EditedSettings() const {
        platform::com_ptr<Orvex::IZELKTree> editor;
        Orvex::Settings::OasSettings settings;
        platform::unique_variant blob;
        if (FAILED(view_->Control()->QueryInterface(Orvex::IID_IZELKTree, editor.put_void())) ||
            FAILED(editor->GetSettings(blob.get())) ||
            !Orvex::Settings::VariantToOasSettings(*blob.get(), settings)) {
            ADD_FAILURE() << "the editor's settings do not read";
        }
        return settings;
    }
    std::vector<std::wstring> Areas() const { return editor_driver::OverviewAreas(Editor()); }
    void ShowSettings() { editor_driver::ShowSettings(Editor()); }
    void ShowOverview() { editor_driver::ShowOverview(Editor()); }
    // In the list layout's settings view, the area's row unchecked: the area leaves the scope.
    void ExcludeArea(const std::wstring& name) {
        ShowSettings();
        Menu();
        ASSERT_EQ(view_->RunMenuCommand(32809), S_OK);
        Pump();
        EXPECT_TRUE(editor_driver::UncheckRow(Editor(), name)) << Utf8(name);
    }
    std::string DumpEditor() const { return editor_driver::Dump(Editor(), view_->Control().get()); }
    // The service's copy of the settings: asked for again through a wait dialog.
    Orvex::Settings::OasSettings ServiceSettings() {
        Orvex::TaskListEntry entry;
        EXPECT_TRUE(Impl().GetTaskListCache().FindTaskByType(4097, entry));
        const GUID id = entry.Info.PersistentInfo.PersistentTaskId;
        Impl().GetTaskListCache().SetTaskSettings(id, GUID_NULL, Orvex::Requested, S_OK, nullptr);
        {
            Orvex::CWaitDlg wait(Root().GetConnection().Connector().get(), 0, 4097, id, 0,
                                 std::wstring());
            wait.DoModal(nullptr);
        }
        platform::unique_variant blob;
        HRESULT hr = S_OK;
        Impl().GetTaskListCache().GetTaskSettings(id, GUID_NULL, &hr, blob.get());
        Orvex::Settings::OasSettings settings;
        EXPECT_TRUE(Orvex::Settings::VariantToOasSettings(*blob.get(), settings));
        return settings;
    }
    // Section 8 in the console's cache with the on-access start options locked in mode (and the
    // policy's schedule of that frequency when one is given).
    void LockStartOptions(LONG mode, bool scheduleEnabled, int frequency = -1) {
        Orvex::Settings::PredefinedTasksSettings settings;
        settings.OasTaskStartOptions.locked = true;
        settings.OasTaskStartOptions.policyValue.Mode = mode;
        settings.OasTaskStartOptions.policyValue.Schedule.Enable = scheduleEnabled;
        if (frequency >= 0) {
            settings.OasTaskStartOptions.policyValue.Schedule.Frequency =
                static_cast<decltype(settings.OasTaskStartOptions.policyValue.Schedule.Frequency)>(
                    frequency);
        }
        const auto tree = basalt::Serialization::StlDTree::CreateContainer();
        Orvex::Settings::WriteRecord(settings, *tree);
        std::vector<char> bytes;
        ASSERT_TRUE(tree->GetBinary(bytes, false));
        platform::unique_variant blob;
        ASSERT_TRUE(BinaryToVariant(bytes, blob.put()));
        Impl().GetServiceStateCache().SetAppSettingsData(8, *blob.get());
    }
    std::string Menu(MenuTarget target = MenuTarget::ScopeItem) {
        std::vector<MenuEntry> entries;
        EXPECT_EQ(view_->ContextMenu(target, &entries), S_OK);
        std::string out;
        for (const MenuEntry& entry : entries) {
            out += std::to_string(entry.command_id) + " " + Utf8(entry.name) +
                   ((entry.flags & MF_GRAYED) != 0 ? " grayed" : "") + "\n";
        }
        return out;
    }

    std::unique_ptr<snapcore_test::ServiceDaemon> daemon_;
    std::unique_ptr<ConsoleHost> host_;
    COrvexSnapIn* snapin_ = nullptr;
    platform::mmc::ConsoleView* view_ = nullptr;

private:
    platform::testing::ScopedEnvironment environment_;
};

// Catches a child inserted without its component or task, the wrong name, image or columns.
TEST_F(OasNodeTest, GroupShowsItsTaskNodesAndColumns) {
    ASSERT_EQ(view_->Expand(host_->RootItem(), true), S_OK);
    ASSERT_EQ(view_->Expand(Group().m_scopeDataItem.ID, true), S_OK);
    SelectGroup();
    std::string dump = Utf8(view_->DumpScopeTree()) + Utf8(view_->DumpResultPane());
    dump += "on-access image " + std::to_string(Oas().m_scopeDataItem.nImage) + "\n";
    dump += "group columns 0-1: " + Utf8(Group().GetColumnText(0)) + " | " +
            Utf8(Group().GetColumnText(1)) + "\n";
    dump += "on-access columns: " + Utf8(Oas().GetColumnText(0)) + " | " +
            Utf8(Oas().GetColumnText(1)) + "\n";
    EXPECT_EQ(dump, snapcore_test::Golden("oas_group.txt", dump));
    EXPECT_EQ(Group().GetHelpTopic(), 11078);
    EXPECT_EQ(view_->DefaultVerb(), MMC_VERB_OPEN);
}

// Catches Init given the wrong arguments (the task's areas not ticked in the tree or the list,
// the layout not kept), the overview not given the task's state, or a layout not kept by the
// connection.
TEST_F(OasNodeTest, EditorGetsTheTaskAndKeepsTheLayout) {
    SelectOas();
    std::string dump = "first:\n" + DumpEditor();
    EXPECT_EQ(Utf8(view_->DumpResultPane()), "control {C7166FF1-8EE6-4FF5-A68B-A7C43930FBBC}\n");
    // The layout items are grayed until the editor shows its settings.
    dump += "menu in the overview:\n" + Menu();
    ShowSettings();
    dump += "settings:\n" + DumpEditor();
    dump += "menu in the settings:\n" + Menu();
    EXPECT_EQ(view_->RunMenuCommand(32809), S_OK);
    Pump();
    EXPECT_EQ(Root().GetConnection()->DisplayMode(), 3u);
    dump += "as a list:\n" + DumpEditor();
    {
        UiScript script;  // nothing changed: no question
        ShowOverview();
        EXPECT_TRUE(script.asked().empty());
    }
    // Leaving and coming back makes a new editor, which starts in the kept layout.
    SelectGroup();
    SelectOas();
    ShowSettings();
    dump += "again:\n" + DumpEditor();
    EXPECT_EQ(dump, snapcore_test::Golden("oas_editor.txt", dump));
}

// An editor that records the arguments of its Init.
class RecordingEditor final : public Orvex::IZELKTree {
public:
    HRESULT QueryInterface(REFIID riid, void** out) noexcept override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, Orvex::IID_IZELKTree)) {
            return E_NOINTERFACE;
        }
        *out = static_cast<Orvex::IZELKTree*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() noexcept override { return ++count_; }
    ULONG Release() noexcept override {
        const ULONG left = --count_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT Init(long local, VARIANT taskinfo, VARIANT settings, long mode, BSTR server,
                 IUnknown* callback, VARIANT, VARIANT, BSTR user, VARIANT password,
                 IUnknown* selector, VARIANT) noexcept override {
        ++inits;
        passwordBytes.clear();
        static_cast<void>(VariantToBinary(password, passwordBytes));
        arguments = "local " + std::to_string(local) + ", mode " + std::to_string(mode) +
                    ", server \"" + Utf8(server != nullptr ? server : L"") + "\", user \"" +
                    Utf8(user != nullptr ? user : L"") + "\", task info " +
                    std::to_string(taskinfo.vt) + ", settings " + std::to_string(settings.vt) +
                    ", password " + std::to_string(password.vt) + ", callback " +
                    (callback != nullptr ? "set" : "null") + ", selector " +
                    (selector != nullptr ? "set" : "null");
        return S_OK;
    }
    // The settings a test chose; else an error text in their place, nothing to save when the
    // view goes.
    HRESULT GetSettings(VARIANT* out) noexcept override {
        if (settings->vt != VT_EMPTY) return VariantCopy(out, settings.get());
        out->vt = VT_BSTR;
        out->bstrVal = SysAllocString(L"");
        return S_OK;
    }
    HRESULT SetDisplayMode(long) noexcept override { return S_OK; }
    HRESULT IsInEditMode(long* mode) noexcept override {
        *mode = 0;
        return S_OK;
    }

    int inits = 0;
    std::string arguments;
    std::vector<unsigned char> passwordBytes;  // the password's array as Init got it
    platform::unique_variant settings;

private:
    std::atomic<ULONG> count_{1};
};

// Catches Init given another computer's flag, name or account, the layout the connection does
// not hold (also on a second node of the connection), or called with a password that could not
// be wrapped: E_INVALIDARG then, and the editor is not touched.
TEST_F(OasNodeTest, InitArgumentsAndAPasswordThatDoesNotWrap) {
    const auto init = [](COASNode& node) {
        platform::com_ptr<RecordingEditor> editor;
        editor.attach(new RecordingEditor);
        EXPECT_EQ(node.OnInitOcx(static_cast<Orvex::IZELKTree*>(editor.get())), S_OK);
        EXPECT_EQ(editor->inits, 1);
        const std::string arguments = editor->arguments;
        EXPECT_EQ(node.OnShow(nullptr, 0), S_OK);  // the node lets the editor go
        return arguments;
    };
    const std::string local =
        "local 1, mode 2, server \"\", user \"\", task info 8204, settings 8209, password 8209, "
        "callback set, selector set";
    EXPECT_EQ(init(Oas()), local);
    Root().GetConnection()->SetDisplayMode(3);
    CComObject<COASNode>* second = nullptr;
    ASSERT_EQ(CComObject<COASNode>::CreateInstance(&second), S_OK);
    second->AddRef();
    second->SetConnection(Root().GetConnection());
    std::string expected = local;
    expected.replace(expected.find("mode 2"), 6, "mode 3");
    EXPECT_EQ(init(*second), expected) << "the second node too";
    second->Release();
    Root().GetConnection()->SetDisplayMode(2);

    // The password's array is the first one made when no templates are cached.
    platform::unique_variant none;
    Impl().GetServiceStateCache().SetTypedData(4097, *none.get(), S_OK);
    platform::com_ptr<RecordingEditor> editor;
    editor.attach(new RecordingEditor);
    Orvex::detail::TaskPageData data;
    platform::testing::FailNextSafeArrayCreate();
    EXPECT_EQ(Orvex::detail::InitScopeEditor(Root().GetConnection(), editor.get(), 4097, 2,
                                             *none.get(), nullptr, nullptr, data),
              E_INVALIDARG);
    platform::testing::CancelSafeArrayFailures();
    EXPECT_EQ(editor->inits, 0);
}

// The service as another computer, server1, reached over TLS with an account it holds through
// the remote connector program, registered for this test.
class OasRemoteTest : public OasNodeTest {
protected:
    std::vector<std::string> DaemonArguments() const override { return {"--port", "0"}; }
    void PrepareData(const std::filesystem::path& data) override { server1_.Prepare(data); }
    void TearDown() override {
        const std::string runtime = (root() / "run").string();
        OasNodeTest::TearDown();
        server1_.Release(runtime);
    }

private:
    snapcore_test::RemoteServer1 server1_;
};

// Catches another computer's Init given the local flag, no computer name or account, or a
// password other than the protected bytes of the one typed in the select-computer dialog; the
// console connected to the service as server1 by the root's command.
TEST_F(OasRemoteTest, InitArgumentsOfAnotherComputer) {
    Orvex::testing::GuiLog log;
    ASSERT_NO_FATAL_FAILURE(
        snapcore_test::RemoteServer1::Connect(*host_, *view_, Root(), daemon_->Port()))
        << log.Text();

    platform::com_ptr<RecordingEditor> editor;
    editor.attach(new RecordingEditor);
    EXPECT_EQ(Oas().OnInitOcx(static_cast<Orvex::IZELKTree*>(editor.get())), S_OK);
    EXPECT_EQ(editor->inits, 1);
    EXPECT_EQ(editor->arguments,
              "local 0, mode 2, server \"server1\", user \"CORP\\operator\", task info 8204, "
              "settings 8209, password 8209, callback set, selector set");
    ASSERT_FALSE(editor->passwordBytes.empty());
    const Orvex::ClearPassword clear =
        Orvex::ProtectedPassword(
            std::vector<BYTE>(editor->passwordBytes.begin(), editor->passwordBytes.end()))
            .Unprotect();
    EXPECT_EQ(std::wstring(clear.Data() != nullptr ? clear.Data() : L"", clear.Length()),
              L"s3cret");
    EXPECT_EQ(Oas().OnShow(nullptr, 0), S_OK);
    EXPECT_EQ(log.Text().find("s3cret"), std::string::npos) << "no password in the log";
}

// A state page that records the settings and statistics it is given, as text when they are one.
class RecordingStatePage final : public Orvex::IUpdStatePage {
public:
    HRESULT QueryInterface(REFIID riid, void** out) noexcept override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, Orvex::IID_IUpdStatePage)) {
            return E_NOINTERFACE;
        }
        *out = static_cast<Orvex::IUpdStatePage*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() noexcept override { return ++count_; }
    ULONG Release() noexcept override {
        const ULONG left = --count_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT Init(int, long*, IUnknown*) noexcept override { return S_OK; }
    HRESULT SetData(VARIANT, VARIANT settings, VARIANT statistics, VARIANT, VARIANT, BSTR, BSTR,
                    long) noexcept override {
        this->settings = Shown(settings);
        this->statistics = Shown(statistics);
        return S_OK;
    }
    HRESULT SetHSMData(VARIANT) noexcept override { return S_OK; }

    std::string settings;
    std::string statistics;

private:
    static std::string Shown(const VARIANT& value) {
        if (value.vt == VT_BSTR) return Utf8(value.bstrVal != nullptr ? value.bstrVal : L"");
        return "vt " + std::to_string(value.vt);
    }
    std::atomic<ULONG> count_{1};
};

// Catches the error texts in place of the data: settings that failed to load; statistics that
// failed, ignored for a task that never ran unless the code is the interface code 9.
TEST_F(OasNodeTest, ErrorTextsInPlaceOfTheData) {
    platform::com_ptr<RecordingStatePage> page;
    page.attach(new RecordingStatePage);
    ASSERT_EQ(Oas().OnInitOcx(static_cast<Orvex::IUpdStatePage*>(page.get())), S_OK);
    // The statistics asked for by the first show come back before the cache is set here.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Orvex::TaskListEntry entry;
    ASSERT_TRUE(Impl().GetTaskListCache().FindTaskByType(4097, entry));
    const GUID taskId = entry.Info.PersistentInfo.PersistentTaskId;
    ASSERT_EQ(entry.Info.RuntimeInfo.RuntimeTaskId, GUID_NULL) << "the task never ran";
    Impl().GetTaskListCache().SetTaskSettings(taskId, GUID_NULL, Orvex::LoadFailed, E_ACCESSDENIED,
                                              nullptr);
    snapcore_test::ExpectNeverRanRule(
        Impl().GetTaskListCache(), taskId,
        [&](bool ran) {
            if (!ran) return;
            ASSERT_TRUE(Impl().GetTaskListCache().SetRuntimeId(
                taskId, GUID{0x1234, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}}));
        },
        [&] {
            Oas().OnRefresh(nullptr);
            EXPECT_EQ(page->settings, "Не удалось загрузить параметры. Причина: доступ запрещен.");
        },
        [&] { return page->statistics; });
    EXPECT_EQ(Oas().OnShow(nullptr, 0), S_OK);
}

// Catches a question for unchanged settings, a No that stores, a Yes that does not reach the
// service, and an empty scope sent.
TEST_F(OasNodeTest, LeavingTheEditorSavesWhatChanged) {
    SelectOas();
    ASSERT_EQ(Areas().size(), 2u);
    // The service's first scope: the hard and the removable disks by their area types.
    const auto first = ServiceSettings();
    ASSERT_EQ(first.ScanScope.value.size(), 2u);
    EXPECT_EQ(first.ScanScope.value[0]->AreaType, 5);
    EXPECT_EQ(first.ScanScope.value[1]->AreaType, 6);
    {
        UiScript script;  // no question: nothing changed
        SelectGroup();
    }
    SelectOas();
    ExcludeArea(L"Съемные диски");
    ASSERT_EQ(EditedSettings().ScanScope.value.size(), 1u);
    {
        UiScript script;
        script.AnswerMessageBox(IDNO);
        SelectGroup();
        EXPECT_TRUE(script.done());
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0],
                  L"message box: Корвейн | Параметры были изменены. Вы хотите сохранить "
                  L"изменения?");
    }
    EXPECT_EQ(ServiceSettings().ScanScope.value.size(), 2u) << "No stores nothing";
    SelectOas();
    ExcludeArea(L"Съемные диски");
    {
        UiScript script;
        script.AnswerMessageBox(IDYES);
        SelectGroup();
        EXPECT_TRUE(script.done());
    }
    const auto saved = ServiceSettings();
    ASSERT_EQ(saved.ScanScope.value.size(), 1u);
    EXPECT_EQ(saved.ScanScope.value[0]->AreaDesc, L"Жесткие диски");
    // The last area removed: the scope would be empty, so nothing is sent.
    SelectOas();
    ExcludeArea(L"Жесткие диски");
    {
        UiScript script;
        script.AnswerMessageBox(IDYES).AnswerMessageBox(IDOK);
        SelectGroup();
        EXPECT_TRUE(script.done());
        ASSERT_EQ(script.asked().size(), 2u);
        EXPECT_EQ(script.asked()[1],
                  L"message box: Корвейн | Не задана область защиты. Параметры задачи не будут "
                  L"сохранены.");
    }
    EXPECT_EQ(ServiceSettings().ScanScope.value.size(), 1u);
}

// Catches an editor's error text or unreadable bytes saved, equal settings asked about, and a
// scope locked by policy counted on its own list instead of the policy's: an empty policy list
// refuses with text 438 however many areas the own list has, a policy list with an area saves.
TEST_F(OasNodeTest, SavingByWhatTheEditorGives) {
    SelectOas();
    const Orvex::Settings::OasSettings cached = ServiceSettings();
    ASSERT_FALSE(cached.ScanScope.value.empty());
    const auto blob = [](const Orvex::Settings::OasSettings& record) {
        platform::unique_variant out;
        EXPECT_TRUE(Orvex::Settings::OasSettingsToVariant(record, out.put()));
        return out;
    };
    Orvex::Settings::OasSettings policyEmpty = cached;
    policyEmpty.ScanScope.locked = true;
    policyEmpty.ScanScope.policyValue.clear();
    Orvex::Settings::OasSettings policyArea = cached;
    policyArea.ScanScope.locked = true;
    policyArea.ScanScope.policyValue = {cached.ScanScope.value.front()};
    policyArea.ScanScope.value.clear();
    struct Case {
        const char* what;
        platform::unique_variant settings;
        int answer;  // 0: no question
        HRESULT result;
        const wchar_t* shown;  // the start of a second message box, if any
    };
    std::vector<Case> cases;
    cases.push_back({"an error text", Orvex::detail::TextVariant(L"Не удалось"), 0, S_OK, nullptr});
    cases.push_back({"unreadable bytes", platform::unique_variant(), 0, E_FAIL, nullptr});
    ASSERT_TRUE(BinaryToVariant(std::vector<char>{1, 2, 3}, cases.back().settings.put()));
    cases.push_back({"equal", blob(cached), 0, S_OK, nullptr});
    cases.push_back({"locked, the policy's list empty", blob(policyEmpty), IDYES, E_ABORT,
                     L"message box: Корвейн | Не задана область защиты."});
    cases.push_back(
        {"locked, the policy's list with an area", blob(policyArea), IDYES, S_OK, nullptr});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::com_ptr<RecordingEditor> editor;
        editor.attach(new RecordingEditor);
        ASSERT_EQ(VariantCopy(editor->settings.get(), c.settings.get()), S_OK);
        UiScript script;
        if (c.answer != 0) script.AnswerMessageBox(c.answer);
        if (c.shown != nullptr) script.AnswerMessageBox(IDOK);
        EXPECT_EQ(Oas().SaveControlSettings(editor.get(), true), c.result);
        EXPECT_TRUE(script.done());
        const std::size_t asked = (c.answer != 0 ? 1u : 0u) + (c.shown != nullptr ? 1u : 0u);
        ASSERT_EQ(script.asked().size(), asked);
        if (c.shown != nullptr) {
            EXPECT_EQ(script.asked().back().rfind(c.shown, 0), 0u) << Utf8(script.asked().back());
        }
    }
    const Orvex::Settings::OasSettings saved = ServiceSettings();
    EXPECT_TRUE(saved.ScanScope.locked);
    EXPECT_EQ(saved.ScanScope.policyValue.size(), 1u);
}

// Catches the save-task command asking first, and the page's fields taken from the editor while
// the service's copy is there.
TEST_F(OasNodeTest, SaveTaskCommandKeepsThePagesFields) {
    SelectOas();
    // The service's mode changes meanwhile (another console): the cached copy has it.
    Orvex::TaskListEntry entry;
    ASSERT_TRUE(Impl().GetTaskListCache().FindTaskByType(4097, entry));
    const GUID id = entry.Info.PersistentInfo.PersistentTaskId;
    platform::unique_variant blob;
    HRESULT hr = S_OK;
    Impl().GetTaskListCache().GetTaskSettings(id, GUID_NULL, &hr, blob.get());
    Orvex::Settings::OasSettings cached;
    ASSERT_TRUE(Orvex::Settings::VariantToOasSettings(*blob.get(), cached));
    cached.ScanByAccessType.value = 2;
    ASSERT_TRUE(Orvex::Settings::OasSettingsToVariant(cached, blob.put()));
    Impl().GetTaskListCache().SetTaskSettings(id, GUID_NULL, Orvex::Loaded, S_OK, blob.get());
    ExcludeArea(L"Съемные диски");
    {
        UiScript script;  // the save-task command does not ask
        EXPECT_EQ(Oas().Command(32826, nullptr, CCT_SCOPE), S_OK);
        Pump();
    }
    const auto saved = ServiceSettings();
    EXPECT_EQ(saved.ScanScope.value.size(), 1u);
    EXPECT_EQ(saved.ScanByAccessType.value, 2) << "the cached mode, not the editor's";
}

// Catches a template's "not loaded" mark making the save take the defaults for the page's
// fields: with no cached copy the editor's own values are kept.
TEST_F(OasNodeTest, SavingAfterATemplateKeepsTheEditorsPageFields) {
    // The service holds mode "on execution" and no heuristics; the editor loads them.
    auto settings = ServiceSettings();
    settings.ScanByAccessType.value = 4;
    settings.UseHeuristicAnalyzer.value = false;
    settings.UseNubis.value = true;
    Orvex::TaskListEntry entry;
    ASSERT_TRUE(Impl().GetTaskListCache().FindTaskByType(4097, entry));
    const GUID id = entry.Info.PersistentInfo.PersistentTaskId;
    platform::unique_variant blob;
    ASSERT_TRUE(Orvex::Settings::OasSettingsToVariant(settings, blob.put()));
    Impl().GetTaskListCache().SetTaskSettings(id, GUID_NULL, Orvex::Modified, S_OK, blob.get());
    {
        Orvex::CWaitDlg wait(Root().GetConnection().Connector().get(), 1, 4097, id, 0,
                             std::wstring());
        wait.DoModal(nullptr);
    }
    SelectOas();
    platform::unique_variant templates;
    ASSERT_TRUE(BinaryToVariant(std::vector<char>{}, templates.put()));
    {
        UiScript script;
        script.AnswerMessageBox(IDOK);  // a template the service does not read is refused
        static_cast<void>(Oas().AddTemplate(*templates.get()));
    }
    ExcludeArea(L"Съемные диски");
    {
        UiScript script;
        script.AnswerMessageBox(IDYES);
        SelectGroup();
        EXPECT_TRUE(script.done());
    }
    const auto saved = ServiceSettings();
    EXPECT_EQ(saved.ScanScope.value.size(), 1u);
    EXPECT_EQ(saved.ScanByAccessType.value, 4);
    EXPECT_FALSE(saved.UseHeuristicAnalyzer.value);
    EXPECT_TRUE(saved.UseNubis.value);
}

// Catches menu items and toolbar buttons offered against the task's state or the policy's lock,
// and the next-start column of each lock mode.
TEST_F(OasNodeTest, MenuToolbarAndColumnsByStateAndLock) {
    SelectOas();
    std::string dump = "not running:\n" + Menu() + Utf8(view_->DumpControlbar());
    Orvex::TaskListEntry entry;
    ASSERT_TRUE(Impl().GetTaskListCache().FindTaskByType(4097, entry));
    const GUID taskId = entry.Info.PersistentInfo.PersistentTaskId;
    const GUID runId = {0x1234, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    ASSERT_TRUE(Impl().GetTaskListCache().SetRuntimeId(taskId, runId));
    for (int state : {3, 7, 4}) {
        Impl().GetTaskListCache().SetTaskRuntimeState(taskId, runId, state, nullptr);
        SelectGroup();
        SelectOas();
        dump += "state " + std::to_string(state) + ":\n" + Menu() + Utf8(view_->DumpControlbar());
    }
    Impl().GetTaskListCache().SetTaskRuntimeState(taskId, runId, 5, nullptr);
    for (const auto& [mode, enabled] :
         {std::pair{2, true}, std::pair{3, false}, std::pair{4, true}}) {
        LockStartOptions(mode, enabled);
        Group().RefreshTaskNodes(static_cast<Orvex::SnapInConsoleBase*>(snapin_)->m_spConsole.get(),
                                 false);
        dump += "locked in mode " + std::to_string(mode) + ": " + Utf8(Oas().GetColumnText(0)) +
                " | " + Utf8(Oas().GetColumnText(3)) + " | " + Utf8(Oas().GetColumnText(4)) + "\n";
    }
    SelectGroup();
    SelectOas();
    dump += "locked:\n" + Menu() + Utf8(view_->DumpControlbar());
    EXPECT_EQ(dump, snapcore_test::Golden("oas_states.txt", dump));
}

// Catches the next-start column by the policy's schedule in mode 3: the texts of the frequencies
// that name no time (253, 255, 655) only while the schedule is enabled, each with text 819.
TEST_F(OasNodeTest, NextStartByThePolicysFrequency) {
    const struct {
        int frequency;
        bool enabled;
        const char* expected;
    } cases[] = {
        {4, true, "При запуске приложения (определено политикой)"},
        {5, true, "После обновления баз (определено политикой)"},
        {100, true, "Определяется Сервером администрирования (определено политикой)"},
        {4, false, ""},
        {5, false, ""},
        {100, false, ""},
    };
    IConsole* console = static_cast<Orvex::SnapInConsoleBase*>(snapin_)->m_spConsole.get();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frequency) + (c.enabled ? " enabled" : " disabled"));
        LockStartOptions(3, c.enabled, c.frequency);
        Group().RefreshTaskNodes(console, false);
        EXPECT_EQ(Utf8(Oas().GetColumnText(4)), c.expected);
    }
}

// Catches a failed save shown more than once or reported as an error to the editor: the service
// is gone when the edited scope is sent.
TEST_F(OasNodeTest, FailedSaveShowsItsTextOnce) {
    SelectOas();
    ExcludeArea(L"Съемные диски");
    daemon_.reset();
    platform::com_ptr<Orvex::IZELKTree> editor;
    ASSERT_EQ(view_->Control()->QueryInterface(Orvex::IID_IZELKTree, editor.put_void()), S_OK);
    UiScript script;
    script.AnswerMessageBox(IDOK);
    EXPECT_EQ(Oas().SaveControlSettings(editor.get(), false), S_OK);
    EXPECT_TRUE(script.done());
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(
        script.asked()[0].rfind(L"message box: Корвейн | Не удалось сохранить параметры. (", 0), 0u)
        << Utf8(script.asked()[0]);
}

// Pumps until the on-access node's state column differs from before, or reads wanted when one is
// given (a bounded wait for the service's events); the column then.
std::wstring WaitForStateChange(COASNode& node, const std::wstring& before,
                                const std::wstring& wanted = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto done = [&] {
        const std::wstring now = node.GetColumnText(1);
        return wanted.empty() ? now != before : now == wanted;
    };
    while (!done() && std::chrono::steady_clock::now() < end) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return node.GetColumnText(1);
}

// Catches the start-or-resume button or the stop command not reaching the service, and a state
// column that does not follow the task.
TEST_F(OasNodeTest, StartAndStopFollowTheTask) {
    SelectOas();
    const std::wstring idle = Oas().GetColumnText(1);
    {
        UiScript script;  // nothing was edited: no question
        EXPECT_EQ(view_->ClickToolbarButton(32845), S_OK);
    }
    // Past the starting state, in which the stop is not offered yet.
    const std::wstring running = WaitForStateChange(Oas(), idle, L"Выполняется");
    EXPECT_EQ(running, L"Выполняется");
    SelectGroup();
    SelectOas();
    Menu();
    EXPECT_EQ(view_->RunMenuCommand(32774), S_OK);
    const std::wstring stopped = WaitForStateChange(Oas(), running);
    EXPECT_NE(stopped, running) << Utf8(stopped);
}

// Catches the wrong help topic for F1, the taskpad's link and the editor's settings view.
TEST_F(OasNodeTest, HelpTopics) {
    SelectOas();
    EXPECT_EQ(Oas().GetHelpTopic(), 12071);
    ShowSettings();
    EXPECT_EQ(Oas().GetHelpTopic(), 11089);
}

// Catches a one-kind sheet opened twice, and the pages of each kind.
TEST_F(OasNodeTest, SheetsByKindOncePerTask) {
    SelectOas();
    const struct {
        int command;
        std::wstring page;
    } cases[] = {{32778, L"Статистика"}, {32782, L"Расписание"}, {32832, L"Шаблоны"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Oas().Command(c.command, nullptr, CCT_SCOPE), S_OK);
        Pump();
        EXPECT_EQ(Oas().Command(c.command, nullptr, CCT_SCOPE), S_OK);
        Pump();
    }
    const std::vector<HWND> sheets = VisibleSheets();
    std::vector<std::wstring> titles;
    for (HWND sheet : sheets) titles.push_back(WindowText(sheet));
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::wstring>{L"Настройка расписания",
                                                 L"Статус выполнения задачи", L"Шаблоны"}));
    for (HWND sheet : sheets) DestroyWindow(sheet);
    Pump();
}

// Catches a task log opened without the task's ids, and node requests not posted.
TEST_F(OasNodeTest, OpenTaskLogHandsOverTheTaskIds) {
    SelectOas();
    EXPECT_EQ(Oas().OpenTaskLog(), S_OK);
    platform::unique_variant first, second;
    HRESULT hr = E_FAIL;
    Impl().GetServiceStateCache().GetTransferData(first.get(), second.get(), &hr);
    EXPECT_EQ(hr, S_OK);
    ASSERT_EQ(first->vt, VT_BSTR);
    EXPECT_EQ(std::wstring(first->bstrVal), L"00000000-0000-0000-0000-000000000001");
    ASSERT_EQ(second->vt, VT_BSTR);
    Pump();
}

std::vector<std::string> g_posted;
WNDPROC g_recorderProcedure = nullptr;

LRESULT RecordPosted(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message >= WM_APP && message <= WM_APP + 40) {
        g_posted.push_back(std::to_string(message - WM_APP) + "/" + std::to_string(wparam) + "/" +
                           std::to_string(lparam));
        return 0;
    }
    return CallWindowProcW(g_recorderProcedure, window, message, wparam, lparam);
}

// Catches a taskpad command or a node request of the editor posted with the wrong message or
// kind: what reaches the notification window, as WM_APP+n/wparam/lparam.
TEST_F(OasNodeTest, TaskpadVisitorsAndNodeRequestsPost) {
    const HWND recorder =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    g_recorderProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(recorder, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordPosted)));
    const HWND hidden = Impl().GetNotifyWindow();
    Impl().SetNotifyWindow(recorder);
    g_posted.clear();
    COASNode& node = Oas();
    auto& properties = static_cast<Orvex::TaskpadShowPropertiesVisitor&>(node);
    for (const int kind : {8, 21, 0, 5}) properties.ShowProperties(kind);
    static_cast<Orvex::TaskpadRefreshVisitor&>(node).Refresh();
    static_cast<Orvex::TaskpadOpenLogVisitor&>(node).OpenLog(0);
    auto* selector = static_cast<Orvex::INodeSelector*>(&node);
    EXPECT_EQ(selector->SelectNode(7), S_OK);
    EXPECT_EQ(selector->ActivateNode(3), S_OK);
    EXPECT_EQ(selector->ShowNodeProperties(8), S_OK);
    Pump();
    Impl().SetNotifyWindow(hidden);
    DestroyWindow(recorder);
    EXPECT_EQ(g_posted,
              (std::vector<std::string>{"23/8/0", "23/25/0", "23/0/0", "23/0/0", "12/10/0",
                                        "28/0/0", "21/7/0", "22/3/0", "23/8/0"}));
}

}  // namespace

namespace {

class OasPageTest : public OasNodeTest {
protected:
    // Writes the record to the service as the node's save does.
    void StoreAtService(const Orvex::Settings::OasSettings& settings) {
        Orvex::TaskListEntry entry;
        ASSERT_TRUE(Impl().GetTaskListCache().FindTaskByType(4097, entry));
        const GUID id = entry.Info.PersistentInfo.PersistentTaskId;
        platform::unique_variant blob;
        ASSERT_TRUE(Orvex::Settings::OasSettingsToVariant(settings, blob.put()));
        Impl().GetTaskListCache().SetTaskSettings(id, GUID_NULL, Orvex::Modified, S_OK, blob.get());
        Orvex::CWaitDlg wait(Root().GetConnection().Connector().get(), 1, 4097, id, 0,
                             std::wstring());
        wait.DoModal(nullptr);
    }
    // The node's own sheet; its first page.
    HWND OpenPage() {
        SelectGroup();
        EXPECT_EQ(Oas().ShowPropertiesSheet(nullptr), S_OK);
        Pump();
        const std::vector<HWND> sheets = VisibleSheets();
        EXPECT_EQ(sheets.size(), 1u);
        if (sheets.empty()) return nullptr;
        sheet_ = sheets[0];
        return PropSheet_GetCurrentPageHwnd(sheet_);
    }
    void TearDown() override {
        for (HWND sheet : VisibleSheets()) DestroyWindow(sheet);
        Pump();
        OasNodeTest::TearDown();
    }
    HWND sheet_ = nullptr;
};

// Catches the wrong radio for a mode, a value outside 1 to 4 not shown as the first mode and
// written as 1, and a change that does not reach the service.
TEST_F(OasPageTest, ModeTableAndApply) {
    auto settings = ServiceSettings();
    settings.ScanByAccessType.value = 9;
    StoreAtService(settings);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    std::string dump;
    for (int id = 202; id <= 205; ++id) {
        dump += std::to_string(id) + (IsDlgButtonChecked(page, id) == BST_CHECKED ? " x" : " -") +
                (IsWindowEnabled(GetDlgItem(page, id)) ? "" : " disabled") + "\n";
    }
    EXPECT_EQ(dump, "202 x\n203 -\n204 -\n205 -\n");
    platform::testing::ui::DialogDriver(page).Click(204);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    {
        UiScript script;
        SheetDriver(sheet_).Apply();
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    }
    EXPECT_EQ(ServiceSettings().ScanByAccessType.value, 2);
    const struct {
        LONG value;
        int index;
    } table[] = {{1, 0}, {2, 2}, {3, 1}, {4, 3}, {0, 0}, {5, 0}};
    for (const auto& row : table) {
        EXPECT_EQ(Orvex::COASPropertiesPage::ModeIndexOf(row.value), row.index) << row.value;
    }
    EXPECT_EQ(Orvex::COASPropertiesPage::ScanByAccessTypeOf(2), 2);
    EXPECT_EQ(Orvex::COASPropertiesPage::ScanByAccessTypeOf(1), 3);
}

// Catches an apply that fails at the service reported as done: text 166 with the reason, once.
TEST_F(OasPageTest, FailedApplyShowsText166) {
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    platform::testing::ui::DialogDriver(page).Click(204);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    daemon_.reset();
    UiScript script;
    script.AnswerMessageBox(IDOK);
    SheetDriver(sheet_).Apply();
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    EXPECT_TRUE(script.done());
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(
        script.asked()[0].rfind(L"message box: Корвейн | Не удалось сохранить параметры. (", 0), 0u)
        << Utf8(script.asked()[0]);
}

// Catches a locked field shown with its own value or left enabled, a lock without the tooltip,
// the level left enabled without the analyzer, and an apply that overwrites the policy's value.
TEST_F(OasPageTest, LocksShowThePolicyAndStay) {
    auto settings = ServiceSettings();
    settings.ScanByAccessType = Orvex::Settings::Lockable<LONG>(1, 4);
    settings.ScanByAccessType.locked = true;
    settings.HeuristicAnalyzerLevel = Orvex::Settings::Lockable<LONG>(1, 3);
    settings.HeuristicAnalyzerLevel.locked = true;
    StoreAtService(settings);
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(page, 205), BST_CHECKED) << "the policy's mode";
    for (int id = 202; id <= 205; ++id) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id))) << id;
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 565)));
    EXPECT_EQ(SendDlgItemMessageW(page, 565, TBM_GETPOS, 0, 0), 3);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 564)));
    // Unchecking the analyzer disables an unlocked level too.
    platform::testing::ui::DialogDriver(page).Click(596);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    {
        UiScript script;
        SheetDriver(sheet_).Apply();
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    }
    const auto saved = ServiceSettings();
    EXPECT_TRUE(saved.ScanByAccessType.locked);
    EXPECT_EQ(saved.ScanByAccessType.policyValue, 4);
    EXPECT_EQ(saved.ScanByAccessType.value, 4) << "the page's value goes into the own value";
    EXPECT_EQ(saved.HeuristicAnalyzerLevel.policyValue, 3);
    EXPECT_NE(saved.UseNubis.value, settings.UseNubis.value);
}

// Catches the heuristic rule: the level follows the analyzer's box.
TEST_F(OasPageTest, LevelFollowsTheAnalyzer) {
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(IsDlgButtonChecked(page, 564), BST_CHECKED);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 565)));
    platform::testing::ui::DialogDriver(page).Click(564);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 565)));
}

// Catches the trusted zone's link not asking for the trusted zone's sheet.
TEST_F(OasPageTest, TrustedZoneLinkAsksForItsSheet) {
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    SendMessageW(page, 0x8032, 1, 0);
    MSG msg{};
    ASSERT_TRUE(
        PeekMessageW(&msg, Impl().GetNotifyWindow(), WM_APP + 23, WM_APP + 23, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 8u);
}

// Catches a store that sends the defaults (an empty scope) when the cached settings do not read,
// or goes on with a record that did not pack: text 246 or 245 shows, nothing is stored and the
// sheet stays.
TEST_F(OasPageTest, UnreadableCacheStoresNothing) {
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    const struct {
        const char* label;
        const wchar_t* text;
    } cases[] = {{"no pack", L"Не удалось упаковать параметры."},
                 {"unreadable cache", L"Не удалось распаковать параметры."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        platform::testing::ui::DialogDriver(page).Click(204);
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
        const bool pack = std::string(c.label) == "no pack";
        if (pack) {
            consolesnap::testing::FailTaskSettingsPacking(true);
        } else {
            Orvex::TaskListEntry entry;
            ASSERT_TRUE(Impl().GetTaskListCache().FindTaskByType(4097, entry));
            platform::unique_variant garbage;
            ASSERT_TRUE(BinaryToVariant(std::vector<char>{'\x01'}, garbage.put()));
            Impl().GetTaskListCache().SetTaskSettings(entry.Info.PersistentInfo.PersistentTaskId,
                                                      GUID_NULL, Orvex::Loaded, S_OK,
                                                      garbage.get());
        }
        {
            UiScript script;
            script.AnswerMessageBox(IDOK);
            SheetDriver(sheet_).Apply();
            ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
            consolesnap::testing::FailTaskSettingsPacking(false);
            EXPECT_TRUE(script.done());
            ASSERT_EQ(script.asked().size(), 1u);
            EXPECT_EQ(script.asked()[0], std::wstring(L"message box: Корвейн | ") + c.text);
        }
        EXPECT_TRUE(IsWindow(sheet_));
        const auto saved = ServiceSettings();
        EXPECT_EQ(saved.ScanByAccessType.value, 3);
        EXPECT_EQ(saved.ScanScope.value.size(), 2u);
    }
}

}  // namespace

namespace {

// Catches a group request reaching the wrong child: kind 0 opens the on-access sheet, 25 its
// templates sheet, 2 and 33 the script-checking and cloud reputation nodes' sheets, the other
// kinds nothing.
TEST_F(OasPageTest, GroupRequestsByKind) {
    SelectGroup();
    IConsole* console = static_cast<Orvex::SnapInConsoleBase*>(snapin_)->m_spConsole.get();
    const struct {
        Orvex::NodeKind kind;
        std::wstring title;
    } cases[] = {
        {Orvex::NodeKind::OnAccessTask, L"Свойства: Постоянная защита файлов"},
        {Orvex::NodeKind::OnAccessSecondSheet, L"Шаблоны"},
        {Orvex::NodeKind::ScriptCheckingTask, L"Свойства: Script checking"},
        {Orvex::NodeKind::NubisTask, L"Свойства: Защита с использованием облачных технологий"},
        {Orvex::NodeKind::TrustedZone, L""}};
    for (const auto& c : cases) {
        Group().ShowNodeProperties(console, c.kind);
        Pump();
        const std::vector<HWND> sheets = VisibleSheets();
        std::wstring title = sheets.empty() ? L"" : WindowText(sheets[0]);
        EXPECT_EQ(title, c.title) << static_cast<int>(c.kind);
        EXPECT_LE(sheets.size(), 1u) << static_cast<int>(c.kind);
        for (HWND sheet : sheets) DestroyWindow(sheet);
        Pump();
    }
}

}  // namespace

// Catches a group list whose task rows are not the task nodes: selected in the list, a row's
// menu is its node's, and a double click opens the node.
TEST_F(OasNodeTest, GroupRowsAreTheTaskNodes) {
    SelectOas();
    SelectGroup();
    ASSERT_EQ(view_->SelectResultItem(0), S_OK);
    Pump();
    const std::string menu = Menu(MenuTarget::ResultItem);
    EXPECT_NE(menu.find("32773 &Запустить"), std::string::npos) << menu;
    const std::wstring idle = Oas().GetColumnText(1);
    EXPECT_EQ(view_->RunMenuCommand(32773), S_OK);
    EXPECT_NE(WaitForStateChange(Oas(), idle), idle);
    EXPECT_NE(view_->DumpResultPane().find(Oas().GetColumnText(1)), std::wstring::npos)
        << Utf8(view_->DumpResultPane());
    EXPECT_EQ(view_->DoubleClick(), S_OK);
    Pump();
    EXPECT_EQ(view_->Selection(), Oas().m_scopeDataItem.ID);
}

// Catches a properties verb that opens nothing, or a second sheet for the same task: from the
// tree and from the group's list, one sheet of the task's pages.
TEST_F(OasNodeTest, PropertiesVerbOpensTheTaskSheetOnce) {
    SelectOas();
    EXPECT_EQ(view_->InvokeVerb(MMC_VERB_PROPERTIES), S_OK);
    Pump();
    std::vector<HWND> sheets = VisibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(Utf8(WindowText(sheets[0])), "Свойства: Постоянная защита файлов");
    SelectGroup();
    ASSERT_EQ(view_->SelectResultItem(0), S_OK);
    Pump();
    EXPECT_EQ(view_->InvokeVerb(MMC_VERB_PROPERTIES), S_OK);
    Pump();
    sheets = VisibleSheets();
    EXPECT_EQ(sheets.size(), 1u);
    for (HWND sheet : sheets) DestroyWindow(sheet);
    Pump();
}
