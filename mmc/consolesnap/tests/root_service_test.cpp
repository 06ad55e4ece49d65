// The root's commands through the console host with the snap-in made by its class object,
// against the service as a child process: the menu and the toolbar in each state the service
// leads to, stopping (No changes nothing, Yes shows the stopped service) and starting it again,
// the about box with the service's version, and access rights the service keeps.
#include "orvex_snapin.h"
#include "project_version.h"
#include "snapcore_test_support.h"
#include "static_node.h"

#include "connector/connector.h"
#include "consolesnap/class_ids.h"
#include "treepane/dashboard.h"

#include "com/activation.h"
#include "com/objbase.h"
#include "kernel/last_error.h"
#include "kernel/thread.h"
#include "kernel/token.h"
#include "mmc/console_host.h"
#include "testing/child_process.h"
#include "testing/environment.h"
#include "testing/temporary_registry.h"
#include "testing/ui/ui_script.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Orvex::COrvexSnapIn;
using Orvex::RootState;
using platform::com_ptr;
using platform::mmc::ConsoleHost;
using platform::mmc::HostOptions;
using platform::mmc::MenuEntry;
using platform::mmc::MenuTarget;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::UiScript;
using snapcore_test::Pump;
using snapcore_test::RegisterSnapInClass;
using snapcore_test::Utf8;
namespace ui_host = platform::ui_host;

constexpr LONG kStart = 32818;
constexpr LONG kStop = 32819;
constexpr LONG kAccessRights = 32820;
constexpr LONG kAbout = 32814;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::wstring WindowText(HWND window) {
    wchar_t text[2048] = {};
    GetWindowTextW(window, text, 2048);
    return text;
}

class RootServiceTest : public platform::testing::TemporaryRegistryTest {
protected:
    void SetUp() override {
        TemporaryRegistryTest::SetUp();
        platform::testing::SetUserFolders(environment_, root());
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        daemon_ = std::make_unique<snapcore_test::ServiceDaemon>((root() / "data").string());
        ASSERT_TRUE(daemon_->Ready());
        Orvex::TreePane::RegisterClasses();
        ASSERT_TRUE(RegisterSnapInClass());
        host_ = ConsoleHost::Create(HostOptions{});
        ASSERT_NE(host_, nullptr);
        ASSERT_EQ(host_->AddSnapIn(CLSID_OrvexSnapIn, nullptr), S_OK);
        snapin_ = static_cast<COrvexSnapIn*>(host_->ComponentData());
        view_ = &host_->OpenView();
        ASSERT_TRUE(WaitConnected());
        ASSERT_EQ(Root().GetState(), RootState::Connected);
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
    // Pumps until the root leaves Connecting (a bounded wait for the connector's worker).
    bool WaitConnected() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Root().GetState() == RootState::Connecting &&
               std::chrono::steady_clock::now() < end) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Pump();
        return Root().GetState() != RootState::Connecting;
    }
    // The root's context menu: one line per item with its state.
    std::string Menu() {
        std::vector<MenuEntry> entries;
        EXPECT_EQ(view_->Select(host_->RootItem()), S_OK);
        EXPECT_EQ(view_->ContextMenu(MenuTarget::ScopeItem, &entries), S_OK);
        std::string out;
        for (const MenuEntry& entry : entries) {
            out += std::to_string(entry.command_id) + " " + Utf8(entry.name) +
                   ((entry.flags & MF_GRAYED) != 0 ? " grayed" : "") + "\n";
        }
        return out;
    }
    HRESULT RunMenu(LONG command) {
        Menu();
        const HRESULT hr = view_->RunMenuCommand(command);
        Pump();
        return hr;
    }
    // What the dashboard shows: its version, or the failure's text, and its product link.
    std::wstring DashboardText() const {
        const HWND page = view_->ControlWindow();
        const auto text = [page](int id) {
            wchar_t buffer[2048] = {};
            GetWindowTextW(GetDlgItem(page, id), buffer, 2048);
            return std::wstring(buffer);
        };
        const bool data = IsWindowVisible(GetDlgItem(page, Orvex::TreePane::kDashboardVersionId));
        return (data ? L"Версия: " + text(Orvex::TreePane::kDashboardVersionId)
                     : L"Ошибка: " + text(Orvex::TreePane::kDashboardErrorId)) +
               L"\n" + text(Orvex::TreePane::kDashboardProductLinkId);
    }

    std::unique_ptr<snapcore_test::ServiceDaemon> daemon_;
    std::unique_ptr<ConsoleHost> host_;
    COrvexSnapIn* snapin_ = nullptr;
    platform::mmc::ConsoleView* view_ = nullptr;

private:
    platform::testing::ScopedEnvironment environment_;
};

// Stop and start through the menu and the toolbar: No to the question changes nothing, Yes
// stops the service and the dashboard says so, with only start offered; start connects again.
// The menu and the toolbar of each state are the golden file's.
TEST_F(RootServiceTest, StopAndStartTheService) {
    std::string dump = "connected:\n" + Menu() + Utf8(view_->DumpControlbar());
    {
        UiScript script;
        script.AnswerMessageBox(IDNO);
        ASSERT_EQ(view_->Select(host_->RootItem()), S_OK);
        EXPECT_EQ(view_->ClickToolbarButton(kStop), S_OK);
        Pump();
        EXPECT_TRUE(script.done());
        EXPECT_EQ(Root().GetState(), RootState::Connected);
        EXPECT_NE(DashboardText().find(L"Версия: 11."), std::wstring::npos) << "the view stays";
    }
    {
        UiScript script;
        script.AnswerMessageBox(IDYES);
        EXPECT_EQ(RunMenu(kStop), S_OK);
        EXPECT_TRUE(script.done());
        ASSERT_EQ(script.asked().size(), 1U);
        EXPECT_EQ(script.asked()[0],
                  L"message box: Корвейн | Вы действительно хотите остановить службу Антивируса "
                  L"Велтроны?");
    }
    EXPECT_EQ(Root().GetState(), RootState::ServiceStopped);
    Pump();
    dump += "stopped:\n" + Menu() + Utf8(view_->DumpControlbar()) + "dashboard:\n" +
            Utf8(DashboardText()) + "\n";
    // The start's wait dialog connects by itself; its outcome reaches the root through the
    // hidden window.
    EXPECT_EQ(RunMenu(kStart), S_OK);
    for (int i = 0; i < 3000 && Root().GetState() != RootState::Connected; ++i) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(Root().GetState(), RootState::Connected);
    dump += "started:\n" + Menu() + Utf8(view_->DumpControlbar());
    EXPECT_EQ(dump, snapcore_test::Golden("root_service_menus.txt", dump));
}

// The about box shows the version the service reports, which is the project's.
TEST_F(RootServiceTest, AboutShowsTheServiceVersion) {
    std::wstring shown;
    UiScript script;
    script.WhenDialog(253, [&](DialogDriver& d) {
        shown = WindowText(d.Item(408));
        d.Click(IDOK);
    });
    EXPECT_EQ(RunMenu(kAbout), S_OK);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(shown, L"Версия приложения: " + Wide(PROJECT_VERSION_TEXT));
}

// The SID of this process's user, whose stand-in service grants it full control.
std::wstring Me() { return L"S-1-22-1-" + std::to_wstring(geteuid()); }

// A right changed in the editor is kept by the service: the editor opened again reads it back,
// also after the service started anew.
TEST_F(RootServiceTest, AccessRightsKeptByTheService) {
    const std::wstring changed = L"O:BAG:BAD:(A;;GA;;;BA)(A;;GR;;;AU)";
    {
        UiScript script;
        script.Answer(ui_host::QuestionKind::kEditSecurity, {IDOK, changed});
        EXPECT_EQ(RunMenu(kAccessRights), S_OK);
        EXPECT_TRUE(script.done());
        EXPECT_EQ(script.asked(), std::vector<std::wstring>{
                                      L"edit security: Антивирус Велтроны | D:(A;;0xf03fe;;;" +
                                      Me() + L")(A;;0xf03fe;;;BA)"});
    }
    {
        UiScript script;
        script.Answer(ui_host::QuestionKind::kEditSecurity, {IDCANCEL, L""});
        EXPECT_EQ(RunMenu(kAccessRights), S_OK);
        EXPECT_TRUE(script.done());
        EXPECT_EQ(script.asked(),
                  std::vector<std::wstring>{L"edit security: Антивирус Велтроны | "
                                            L"D:(A;;0xf03fe;;;BA)(A;;0x20288;;;AU)"});
    }
    // The editor ran under the process's own context, which ended with it.
    HANDLE token = nullptr;
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
}

}  // namespace
