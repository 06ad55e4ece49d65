// The service as another computer, server1: a loopback port named in the hosts table, reached
// over TLS through the remote connector program with an account the service holds
// (CORP\operator, "s3cret").
#pragma once

#include "snapcore_test_support.h"
#include "static_node.h"

#include "crypt/protect_key_folder.h"
#include "mmc/console_host.h"
#include "testing/child_process.h"
#include "testing/environment.h"
#include "testing/remote_host.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/ui_script.h"
#include "user/window.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace snapcore_test {

class RemoteServer1 {
public:
    // Before the service starts on data: the account, the remote connector registered, and the
    // known hosts kept beside data, not in the user's own configuration.
    void Prepare(const std::filesystem::path& data) {
        environment_.Set("XDG_CONFIG_HOME", (data.parent_path() / "config").string());
        // The key of data protection is the one of the user's folders, as in the children.
        keyFolder_ = platform::DataProtectionKeyFolder();
        platform::SetDataProtectionKeyFolder({});
        platform::testing::ChildProcess add(
            SERVICE_DAEMON, {"add-account", "--data", data.string(), "--user", "CORP\\operator"},
            "s3cret\n", SIGTERM);
        ASSERT_EQ(add.ExitCode(), 0);
        platform::testing::ChildProcess registration(LINKHOST_PROGRAM, {"/RegServer"});
        ASSERT_EQ(registration.ExitCode(), 0);
    }
    // After the console closed: the remote connector the test started goes with it.
    void Release(const std::string& runtime) {
        for (const pid_t pid : platform::testing::ProcessesOf(LINKHOST_PROGRAM, runtime)) {
            kill(pid, SIGKILL);
        }
        platform::SetDataProtectionKeyFolder(keyFolder_);
        environment_.Restore();
    }
    // The service on port named server1, connected to by the root's "Подключиться к другому
    // компьютеру..." (dialog 205) with the account.
    static void Connect(platform::mmc::ConsoleHost& host, platform::mmc::ConsoleView& view,
                        Orvex::CStaticNode& root, DWORD port) {
        ASSERT_TRUE(platform::testing::NameLoopbackHost(L"server1", port));
        {
            platform::testing::ui::UiScript script;
            script.WhenDialog(205, [](platform::testing::ui::DialogDriver& d) {
                d.Click(222).Pump();
                SetDlgItemTextW(d.dialog(), 223, L"server1");
                if (!d.Checked(396)) d.Click(396).Pump();
                SetDlgItemTextW(d.dialog(), 397, L"CORP\\operator");
                d.Click(336).Type(L"s3cret").Click(IDOK);
            });
            std::vector<platform::mmc::MenuEntry> entries;
            ASSERT_EQ(view.Select(host.RootItem()), S_OK);
            ASSERT_EQ(view.ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
            EXPECT_EQ(view.RunMenuCommand(32779), S_OK);
            Pump();
            EXPECT_TRUE(script.done());
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (root.GetState() != Orvex::RootState::Connected &&
               std::chrono::steady_clock::now() < end) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Pump();
        ASSERT_EQ(root.GetState(), Orvex::RootState::Connected);
        ASSERT_FALSE(root.GetConnection()->IsLocal());
    }

private:
    std::filesystem::path keyFolder_;
    platform::testing::ScopedEnvironment environment_;
};

}  // namespace snapcore_test
