// The console host with the snap-in made by its class object against the service as a child
// process, the real-time group expanded: what the tests of the real-time task nodes share (the
// task's settings at the service, section 8, the node's sheet and its pages).
#pragma once

#include "orvex_snapin.h"
#include "rtp_node.h"
#include "snapcore_test_support.h"
#include "static_node.h"
#include "wait_dialog.h"

#include "basalt/serialization/stldt_container.h"
#include "connector/connector.h"
#include "connector_testing/worker_seams.h"
#include "consolesnap/class_ids.h"
#include "datastruct/variant_helpers.h"
#include "settings/app_settings_ser.h"
#include "treepane/dashboard.h"
#include "ui_host/modal_loop.h"
#include "ui_host/sheets.h"

#include "com/objbase.h"
#include "controls/property_sheet.h"
#include "mmc/console_host.h"
#include "testing/child_process.h"
#include "testing/temporary_registry.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace snapcore_test {

inline std::vector<HWND> VisibleSheets() {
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

// Section 8 in the connection's cache.
inline void StorePredefined(Orvex::CBLConnectorImpl& impl,
                            const Orvex::Settings::PredefinedTasksSettings& settings) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    Orvex::Settings::WriteRecord(settings, *tree);
    std::vector<char> bytes;
    ASSERT_TRUE(tree->GetBinary(bytes, false));
    platform::unique_variant blob;
    ASSERT_TRUE(BinaryToVariant(bytes, blob.put()));
    impl.GetServiceStateCache().SetAppSettingsData(8, *blob.get());
}

// The console host with the snap-in added, its view open, the snap-in connected to this
// computer's service and the root expanded.
inline void OpenConnectedConsole(std::unique_ptr<platform::mmc::ConsoleHost>& host,
                                 Orvex::COrvexSnapIn*& snapin, platform::mmc::ConsoleView*& view) {
    Orvex::TreePane::RegisterClasses();
    ASSERT_TRUE(RegisterSnapInClass());
    host = platform::mmc::ConsoleHost::Create(platform::mmc::HostOptions{});
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(host->AddSnapIn(CLSID_OrvexSnapIn, nullptr), S_OK);
    snapin = static_cast<Orvex::COrvexSnapIn*>(host->ComponentData());
    view = &host->OpenView();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (snapin->Root()->GetState() == Orvex::RootState::Connecting &&
           std::chrono::steady_clock::now() < end) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Pump();
    ASSERT_EQ(snapin->Root()->GetState(), Orvex::RootState::Connected);
    ASSERT_EQ(view->Expand(host->RootItem(), true), S_OK);
}

class RtpTaskTest : public platform::testing::TemporaryRegistryTest {
protected:
    explicit RtpTaskTest(int taskType) : taskType_(taskType) {}
    // What the service is started with besides its data folder and the seed.
    virtual std::vector<std::string> DaemonArguments() const { return {}; }
    // Run on the service's data folder before the service starts.
    virtual void PrepareData(const std::filesystem::path&) {}

    void SetUp() override {
        TemporaryRegistryTest::SetUp();
        std::filesystem::create_directories(root() / "run");
        setenv("XDG_RUNTIME_DIR", (root() / "run").c_str(), 1);
        setenv("XDG_DATA_HOME", (root() / "xdg").c_str(), 1);
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_NO_FATAL_FAILURE(PrepareData(root() / "data"));
        // The stand-in's product has the script-checking and cloud reputation components.
        daemon_ = std::make_unique<ServiceDaemon>((root() / "data").string(), DaemonArguments());
        ASSERT_TRUE(daemon_->Ready());
        ASSERT_NO_FATAL_FAILURE(OpenConnectedConsole(host_, snapin_, view_));
        ASSERT_EQ(view_->Expand(Group().m_scopeDataItem.ID, true), S_OK);
    }
    void TearDown() override {
        for (HWND sheet : VisibleSheets()) DestroyWindow(sheet);
        Pump();
        if (host_) host_->Close();
        host_.reset();
        Pump();
        daemon_.reset();
        CoUninitialize();
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("XDG_DATA_HOME");
        TemporaryRegistryTest::TearDown();
    }

    Orvex::CStaticNode& Root() const { return *snapin_->Root(); }
    Orvex::CRTPNode& Group() const { return *Root().GetChildren().rtp; }
    Orvex::CBLConnectorImpl& Impl() const { return *Root().GetConnection()->GetImpl(); }
    Orvex::TaskListEntry Entry() const {
        Orvex::TaskListEntry entry;
        EXPECT_TRUE(Impl().GetTaskListCache().FindTaskByType(taskType_, entry));
        return entry;
    }
    GUID TaskId() const { return Entry().Info.PersistentInfo.PersistentTaskId; }
    // The service's copy of the task's settings, asked for again through a wait dialog.
    platform::unique_variant ServiceBlob() {
        const GUID id = TaskId();
        Impl().GetTaskListCache().SetTaskSettings(id, GUID_NULL, Orvex::Requested, S_OK, nullptr);
        {
            Orvex::CWaitDlg wait(Root().GetConnection().Connector().get(), 0, taskType_, id, 0,
                                 std::wstring());
            wait.DoModal(nullptr);
        }
        platform::unique_variant blob;
        HRESULT hr = S_OK;
        Impl().GetTaskListCache().GetTaskSettings(id, GUID_NULL, &hr, blob.get());
        return blob;
    }
    void StoreBlob(const VARIANT& blob) {
        const GUID id = TaskId();
        Impl().GetTaskListCache().SetTaskSettings(id, GUID_NULL, Orvex::Modified, S_OK, &blob);
        Orvex::CWaitDlg wait(Root().GetConnection().Connector().get(), 1, taskType_, id, 0,
                             std::wstring());
        wait.DoModal(nullptr);
    }
    // Section 8 in the console's cache.
    void SetPredefined(const Orvex::Settings::PredefinedTasksSettings& settings) {
        StorePredefined(Impl(), settings);
    }
    // The one sheet open now; its page at index.
    HWND CurrentSheetPage(int index) {
        Pump();
        const std::vector<HWND> sheets = VisibleSheets();
        EXPECT_EQ(sheets.size(), 1u);
        if (sheets.empty()) return nullptr;
        sheet_ = sheets[0];
        platform::testing::ui::SheetDriver(sheet_).SelectTab(index);
        EXPECT_TRUE(platform::ui_host::PumpUntilIdle());
        return PropSheet_GetCurrentPageHwnd(sheet_);
    }
    void Apply() {
        platform::testing::ui::UiScript script;
        // The sheet on top, so that the click reaches its button.
        SetWindowPos(sheet_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(sheet_);
        Pump();
        platform::testing::ui::SheetDriver(sheet_).Apply();
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
        WaitUntilSent();
    }
    // Until the pending settings of the task are no longer waiting to be sent, so that asking
    // the service again does not overtake the save. A page of a running task keeps them under
    // its run.
    void WaitUntilSent() {
        const auto pending = [this](const GUID& run) {
            HRESULT hr = S_OK;
            const Orvex::CacheDataState state =
                Impl().GetTaskListCache().GetTaskSettings(TaskId(), run, &hr, nullptr);
            return state == Orvex::Modified || state == Orvex::Requested;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            const GUID run = Entry().Info.RuntimeInfo.RuntimeTaskId;
            if (!pending(GUID_NULL) && (IsEqualGUID(run, GUID_NULL) || !pending(run))) return;
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "the settings were not sent";
    }
    // Until the connector ran every command queued and the replies were handled.
    void Settle() {
        Orvex::CBLConnector& connector = *Root().GetConnection().operator->();
        for (int i = 0; i < 5000 && Orvex::testing::QueuedCommands(connector) != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        Pump();
    }
    // An on-demand task whose settings failed with code 9 of the interface facility.
    void FailAnOnDemandTask() {
        std::vector<Orvex::TaskListEntry> scans;
        Impl().GetTaskListCache().GetTasksByTypeMask(0x2000, scans);
        ASSERT_FALSE(scans.empty());
        Impl().GetTaskListCache().SetTaskSettings(scans[0].Info.PersistentInfo.PersistentTaskId,
                                                  GUID_NULL, Orvex::LoadFailed,
                                                  MAKE_HRESULT(SEVERITY_ERROR, 4, 9), nullptr);
    }
    bool ApplyEnabled() const { return IsWindowEnabled(GetDlgItem(sheet_, ID_APPLY_NOW)) != FALSE; }

    int taskType_;
    std::unique_ptr<ServiceDaemon> daemon_;
    std::unique_ptr<platform::mmc::ConsoleHost> host_;
    Orvex::COrvexSnapIn* snapin_ = nullptr;
    platform::mmc::ConsoleView* view_ = nullptr;
    HWND sheet_ = nullptr;
};

// A save the service refused, as the console told it: the script ran, asked count questions,
// and the last one is text 166 with the reason in parentheses.
inline void ExpectRefusedSaveShown(const platform::testing::ui::UiScript& script,
                                   std::size_t count) {
    EXPECT_TRUE(script.done());
    ASSERT_EQ(script.asked().size(), count);
    EXPECT_EQ(
        script.asked().back().find(L"message box: Корвейн | Не удалось сохранить параметры. ("), 0u)
        << Utf8(script.asked().back());
}

}  // namespace snapcore_test
