// The connect command on this computer: the locality of computer names (with fixed names of
// this computer), the whole sequence against the daemon as a local server, the refusal of an
// account whose password could not be protected, and the failure when no service is there.
#include "connector/connect_sequence.h"

#include "connector_test_support.h"

#include "connector/connector.h"
#include "connector/credentials.h"
#include "connector/messages.h"
#include "connector_testing/gui_log.h"

#include "com/objbase.h"
#include "crypt/protect_key_folder.h"
#include "testing/child_process.h"
#include "testing/computer_name.h"
#include "testing/environment.h"
#include "testing/temporary_registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Orvex::CBLConnector;
using Orvex::ProtectedPassword;
using Orvex::testing::GuiLog;

// Names of this computer, fixed; whether each counts as this computer.
TEST(Locality, NamesOfThisComputerInAnyCase) {
    const platform::testing::ComputerNameOverride names({L"scanner-07", L"corp.example"});
    struct Case {
        const wchar_t* name;
        bool local;
    };
    const Case cases[] = {
        {L"127.0.0.1", true},
        {L"localhost", true},
        {L"LOCALHOST", true},
        {L"LocalHost", true},
        {L"scanner-07", true},
        {L"SCANNER-07", true},  // the NetBIOS name
        {L"Scanner-07", true},
        {L"scanner-07.corp.example", true},
        {L"SCANNER-07.Corp.Example", true},  // the DNS name in another case
        {L"127.0.0.2", false},
        {L"scanner-08", false},
        {L"scanner-07.other.example", false},
        {L"scanner", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Orvex::IsLocalComputerName(c.name), c.local)
            << std::string(c.name, c.name + std::wcslen(c.name));
    }
}

// A host name longer than a NetBIOS name: the cut NetBIOS name still names this computer.
TEST(Locality, CutNetBiosName) {
    const platform::testing::ComputerNameOverride names({L"very-long-host-name-01", L""});
    EXPECT_EQ(Orvex::GetComputerNameOfFormat(ComputerNameNetBIOS), L"VERY-LONG-HOST-");
    EXPECT_TRUE(Orvex::IsLocalComputerName(L"very-long-host-"));
    EXPECT_TRUE(Orvex::IsLocalComputerName(L"Very-Long-Host-Name-01"));
    EXPECT_FALSE(Orvex::IsLocalComputerName(L"very-long-host"));
}

// The daemon as a child process that serves its classes as a local server.
class Daemon : public platform::testing::ChildProcess {
public:
    explicit Daemon(const std::string& data) : ChildProcess(SERVICE_DAEMON, {"--data", data}) {}
};

class LocalConnect : public platform::testing::TemporaryRegistryTest {
protected:
    void SetUp() override {
        TemporaryRegistryTest::SetUp();
        platform::testing::SetUserFolders(environment_, root());
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    }
    void TearDown() override {
        CoUninitialize();
        environment_.Restore();
        TemporaryRegistryTest::TearDown();
    }

    HRESULT Connect(CBLConnector& connector, bool local, const std::wstring& computer,
                    bool credentials, const std::wstring& user, const ProtectedPassword& password,
                    int* stage) {
        connector.Connect(local, computer, credentials, user, password, window_.get());
        EXPECT_TRUE(window_.WaitFor(Orvex::WM_BL_CONNECT_DONE)) << "no reply";
        return connector.GetImpl()->GetConnectResult(stage);
    }

    connector_test::ReplyWindow window_;

private:
    platform::testing::ScopedEnvironment environment_;
};

// This computer, by the local flag or by a name of its own: every stage, the first state
// loaded, the name kept empty; the account is kept in protected form only.
TEST_F(LocalConnect, ReachesEveryStage) {
    const platform::testing::ComputerNameOverride names({L"scanner-07", L"corp.example"});
    Daemon daemon((root() / "data").string());
    ASSERT_TRUE(daemon.Ready());
    struct Case {
        const char* label;
        bool local;
        const wchar_t* computer;
        bool credentials;
    };
    const Case cases[] = {
        {"local flag", true, L"ignored", false},
        {"localhost in capitals", false, L"LOCALHOST", false},
        {"NetBIOS name in another case", false, L"Scanner-07", false},
        {"DNS name in another case", false, L"SCANNER-07.corp.EXAMPLE", false},
        {"with an account", true, L"", true},
    };
    for (const Case& c : cases) {
        GuiLog log;
        CBLConnector connector;
        std::wstring typed = L"pass word";
        const ProtectedPassword password(typed.data(), typed.size(), true);
        int stage = -1;
        EXPECT_EQ(Connect(connector, c.local, c.computer, c.credentials, L"CORP\\operator",
                          password, &stage),
                  S_OK)
            << c.label;
        EXPECT_EQ(stage, 5) << c.label;
        EXPECT_TRUE(connector.IsLocal()) << c.label;
        EXPECT_EQ(connector.GetComputerName(), L"") << c.label;
        EXPECT_EQ(connector.UsesCredentials(), c.credentials) << c.label;
        const Orvex::CConnectionCredentials kept = connector.GetImpl()->GetCredentials();
        EXPECT_EQ(kept.UserName(), c.credentials ? L"CORP\\operator" : L"") << c.label;
        EXPECT_EQ(kept.GetPassword().Bytes(),
                  c.credentials ? password.Bytes() : std::vector<BYTE>{})
            << c.label;
        EXPECT_EQ(std::wstring(typed.size(), L'\0'), typed) << "the clear buffer is wiped";
        std::vector<uint8_t> key;
        connector.GetImpl()->GetServiceStateCache().GetServicePublicKey(key);
        EXPECT_FALSE(key.empty()) << c.label;
        EXPECT_GT(connector.GetTaskListCache().Size(), 0u) << c.label;
        HRESULT hr = E_FAIL;
        platform::unique_variant section;
        EXPECT_EQ(connector.GetImpl()->GetServiceStateCache().GetAppSettings(8, &hr, section.put()),
                  Orvex::Loaded)
            << c.label;
        EXPECT_EQ(log.Text(), "") << c.label;
    }
}

// A connector connected twice keeps working with the second connection.
TEST_F(LocalConnect, ReconnectReplacesTheServiceObjects) {
    Daemon daemon((root() / "data").string());
    ASSERT_TRUE(daemon.Ready());
    CBLConnector connector;
    int stage = -1;
    ASSERT_EQ(Connect(connector, true, L"", false, L"", ProtectedPassword(), &stage), S_OK);
    const auto first = connector.GetImpl()->GetController();
    ASSERT_EQ(Connect(connector, true, L"", false, L"", ProtectedPassword(), &stage), S_OK);
    EXPECT_EQ(stage, 5);
    EXPECT_NE(connector.GetImpl()->GetController().get(), first.get());
}

// An account whose password could not be protected is not used at all: nothing is created and
// the failure says why.
TEST_F(LocalConnect, RefusesAPasswordThatWasNotProtected) {
    const std::filesystem::path blocker = root() / "file";
    std::ofstream(blocker) << "x";
    platform::SetDataProtectionKeyFolder(blocker / "keys");
    std::wstring typed = L"secret";
    const ProtectedPassword password(typed.data(), typed.size(), true);
    platform::SetDataProtectionKeyFolder({});
    ASSERT_TRUE(password.Failed());

    GuiLog log;
    CBLConnector connector;
    int stage = -1;
    EXPECT_EQ(Connect(connector, true, L"", true, L"CORP\\operator", password, &stage), E_FAIL);
    EXPECT_EQ(stage, 0);
    EXPECT_FALSE(connector.GetImpl()->GetController());
    EXPECT_TRUE(log.Has(Orvex::kPasswordNotProtected));
}

// No service on this computer: the controller cannot be created; the connector stays usable.
TEST_F(LocalConnect, WithoutTheServiceTheControllerFails) {
    GuiLog log;
    CBLConnector connector;
    int stage = -1;
    EXPECT_EQ(Connect(connector, true, L"", false, L"", ProtectedPassword(), &stage),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(stage, 1);
    EXPECT_TRUE(log.Has("Failed to create local controller"));
    connector.GetAppSettings(window_.get(), 8);
    EXPECT_TRUE(window_.WaitFor(Orvex::WM_BL_COMMAND_DONE));

    Daemon daemon((root() / "data").string());
    ASSERT_TRUE(daemon.Ready());
    EXPECT_EQ(Connect(connector, true, L"", false, L"", ProtectedPassword(), &stage), S_OK);
    EXPECT_EQ(stage, 5);
}

}  // namespace
