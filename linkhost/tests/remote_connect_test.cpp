// The console's connect command through the program to the daemon as another computer on
// loopback: with the account given and with the console's own identity, the failures and their
// texts, the relay's fan-out of the daemon's events with its cookies, the arguments refused
// before any activation, and the daemon killed in the middle of a session.
#include "linkhost_test_support.h"

#include "connector/connector.h"
#include "connector/credentials.h"
#include "connector/messages.h"
#include "datastruct/variant_helpers.h"

namespace {

using namespace linkhost_test;
using Orvex::CBLConnector;
using Orvex::ProtectedPassword;

constexpr const char* kPassword = "s3cret-пароль";
constexpr const wchar_t* kWidePassword = L"s3cret-пароль";

ProtectedPassword Protect(std::wstring password) {
    return ProtectedPassword(password.data(), password.size(), true);
}

// The password as the console sends it: VT_ARRAY|VT_UI1 of the protected bytes.
unique_variant ProtectedVariant(const std::wstring& password) {
    unique_variant value;
    EXPECT_TRUE(BinaryToVariant(Protect(password).Bytes(), value.put()));
    return value;
}

class RemoteConnect : public LinkhostTest {
protected:
    void SetUp() override {
        LinkhostTest::SetUp();
        ASSERT_EQ(RunProgram("/RegServer"), 0);
        ASSERT_EQ(AddAccount("CORP\\operator", kPassword), 0);
    }

    // Queues the connect command and waits for its reply; the connect result and stage.
    HRESULT Connect(CBLConnector& connector, const std::wstring& computer, bool credentials,
                    const std::wstring& user, const std::wstring& password, int* stage) {
        connector.Connect(false, computer, credentials, user, Protect(password), window_.get());
        EXPECT_TRUE(window_.WaitFor(Orvex::WM_BL_CONNECT_DONE)) << "no reply";
        return connector.GetImpl()->GetConnectResult(stage);
    }

    ReplyWindow window_;
};

// A connection with the account and one with the console's own identity reach every stage and
// load the first state; bad accounts and unknown computers stop at the controller with the
// activation's error and its text.
TEST_F(RemoteConnect, ConnectsThroughTheProgram) {
    StartDaemon();
    struct Case {
        const char* label;
        const wchar_t* computer;
        bool credentials;
        const wchar_t* user;
        const wchar_t* password;
        HRESULT result;
        int stage;
        const char* text;
    };
    const Case cases[] = {
        {"with the account", L"scanhost", true, L"CORP\\operator", kWidePassword, S_OK, 5, ""},
        {"name in another case", L"ScanHost", true, L"CORP\\operator", kWidePassword, S_OK, 5, ""},
        {"own identity", L"scanhost", false, L"", L"", S_OK, 5, ""},
        {"wrong password", L"scanhost", true, L"CORP\\operator", L"wrong", E_ACCESSDENIED, 1,
         "Failed to get remote IDispatch for controller interface"},
        {"unknown account", L"scanhost", true, L"intruder", kWidePassword, E_ACCESSDENIED, 1,
         "Failed to get remote IDispatch for controller interface"},
        {"unknown computer", L"elsewhere", true, L"CORP\\operator", kWidePassword,
         HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), 1,
         "Failed to get remote IDispatch for controller interface"},
        {"no computer", L"", false, L"", L"", E_INVALIDARG, 1,
         "Failed to get remote IDispatch for controller interface"},
    };
    for (const Case& c : cases) {
        GuiLog log;
        CBLConnector connector;
        int stage = -1;
        EXPECT_EQ(Connect(connector, c.computer, c.credentials, c.user, c.password, &stage),
                  c.result)
            << c.label;
        EXPECT_EQ(stage, c.stage) << c.label;
        EXPECT_FALSE(connector.IsLocal()) << c.label;
        EXPECT_EQ(connector.GetComputerName(), c.computer) << c.label;
        EXPECT_EQ(connector.UsesCredentials(), c.credentials) << c.label;
        if (c.result == S_OK) {
            std::vector<uint8_t> key;
            connector.GetImpl()->GetServiceStateCache().GetServicePublicKey(key);
            EXPECT_FALSE(key.empty()) << c.label;
            EXPECT_GT(connector.GetTaskListCache().Size(), 0u) << c.label;
            HRESULT hr = E_FAIL;
            unique_variant section;
            EXPECT_EQ(
                connector.GetImpl()->GetServiceStateCache().GetAppSettings(8, &hr, section.put()),
                Orvex::Loaded)
                << c.label;
            EXPECT_EQ(hr, S_OK) << c.label;
            EXPECT_EQ(log.Text(), "") << c.label;
        } else {
            EXPECT_TRUE(log.Has(c.text)) << c.label;
            EXPECT_FALSE(connector.GetImpl()->GetController()) << c.label;
        }
    }
}

// Without the program registered the connector cannot make its remote connector.
TEST_F(RemoteConnect, WithoutTheProgramTheConnectorFails) {
    ASSERT_EQ(RunProgram("/UnregServer"), 0);
    GuiLog log;
    CBLConnector connector;
    int stage = -1;
    EXPECT_TRUE(FAILED(Connect(connector, L"scanhost", false, L"", L"", &stage)));
    EXPECT_EQ(stage, 1);
    EXPECT_TRUE(log.Has("Failed to set proxy blanket on RemoteConnector interface"));
}

// One relay fans each event out to every sink registered with it, in order, with cookies 1, 2,
// 3; a cookie it never gave is accepted and changes nothing.
TEST_F(RemoteConnect, RelayFansEventsOutWithItsCookies) {
    StartDaemon();
    const auto connector = Connector();
    ASSERT_TRUE(connector);
    com_ptr<IDispatch> dispatch;
    unique_variant password = ProtectedVariant(kWidePassword);
    ASSERT_EQ(
        connector->CreateEventListenerAsUser(Bstr(L"scanhost").get(), Bstr(L"CORP\\operator").get(),
                                             *password.get(), dispatch.put()),
        S_OK);
    com_ptr<BLGate::IEventListener> relay;
    ASSERT_EQ(dispatch->QueryInterface(BLGate::IID_IEventListener, relay.put_void()), S_OK);

    const auto first = platform::MakeRefCounted<RecordingSink>();
    const auto second = platform::MakeRefCounted<RecordingSink>();
    const auto third = platform::MakeRefCounted<RecordingSink>();
    LONG cookie = 0;
    EXPECT_EQ(relay->RegisterSink(nullptr, &cookie), E_INVALIDARG);
    ASSERT_EQ(relay->RegisterSink(first.get(), &cookie), S_OK);
    EXPECT_EQ(cookie, 1);
    ASSERT_EQ(relay->RegisterSink(second.get(), &cookie), S_OK);
    EXPECT_EQ(cookie, 2);
    EXPECT_EQ(relay->UnregisterSink(8), S_OK);
    unique_variant filter;
    ASSERT_TRUE(LongListToVariant({0x101B}, filter.put()));
    ASSERT_EQ(relay->SetEventFilter(*filter.get()), S_OK);
    unique_variant bad;
    bad->vt = VT_I4;
    EXPECT_TRUE(FAILED(relay->SetEventFilter(*bad.get()))) << "the service's answer comes back";

    // The controller with the clear password form.
    unique_variant clear;
    clear->vt = VT_BSTR;
    clear->bstrVal = SysAllocString(kWidePassword);
    com_ptr<IDispatch> controllerDispatch;
    ASSERT_EQ(
        connector->CreateControllerAsUser(Bstr(L"scanhost").get(), Bstr(L"CORP\\operator").get(),
                                          *clear.get(), controllerDispatch.put()),
        S_OK);
    com_ptr<BLGate::IController> controller;
    ASSERT_EQ(controllerDispatch->QueryInterface(BLGate::IID_IController, controller.put_void()),
              S_OK);
    unique_bstr id;
    ASSERT_EQ(controller->CreateTask(0x2001, Bstr(L"relayed").get(), nullptr, id.put()), S_OK);
    EXPECT_EQ(first->WaitFor(0x101B), std::vector<LONG>{0x101B});
    EXPECT_EQ(second->WaitFor(0x101B), std::vector<LONG>{0x101B});

    ASSERT_EQ(relay->UnregisterSink(1), S_OK);
    ASSERT_EQ(relay->RegisterSink(third.get(), &cookie), S_OK);
    EXPECT_EQ(cookie, 3);
    ASSERT_EQ(controller->DeleteTask(id.get()), S_OK);
    EXPECT_EQ(third->WaitFor(0x101B), std::vector<LONG>{0x101B});
    EXPECT_EQ(second->WaitFor(0x101B).size(), 2u);
    EXPECT_EQ(first->Types().size(), 1u) << "a removed sink hears nothing more";
}

// Arguments the connector refuses are refused before any activation; a relay bound to a
// computer that cannot be reached fails at each of its calls with the activation's error.
TEST_F(RemoteConnect, RefusesBadArgumentsWithoutActivation) {
    const auto connector = Connector();
    ASSERT_TRUE(connector);
    com_ptr<IDispatch> made;
    EXPECT_EQ(connector->CreateController(Bstr(L"").get(), made.put()), E_INVALIDARG);
    EXPECT_EQ(connector->CreateController(nullptr, made.put()), E_INVALIDARG);
    EXPECT_EQ(connector->CreateEventListener(Bstr(L"").get(), made.put()), E_INVALIDARG);
    struct Case {
        const char* label;
        VARTYPE type;
    };
    for (const Case c : {Case{"a number", VT_I4}, Case{"a null text", VT_BSTR},
                         Case{"nothing", VT_EMPTY}, Case{"a real number", VT_R8}}) {
        unique_variant password;
        password->vt = c.type;
        password->llVal = 0;
        EXPECT_EQ(connector->CreateControllerAsUser(Bstr(L"scanhost").get(), Bstr(L"u").get(),
                                                    *password.get(), made.put()),
                  E_INVALIDARG)
            << c.label;
        EXPECT_EQ(connector->CreateEventListenerAsUser(Bstr(L"scanhost").get(), Bstr(L"u").get(),
                                                       *password.get(), made.put()),
                  E_INVALIDARG)
            << c.label;
    }

    ASSERT_EQ(connector->CreateEventListener(Bstr(L"nowhere").get(), made.put()), S_OK);
    com_ptr<BLGate::IEventListener> relay;
    ASSERT_EQ(made->QueryInterface(BLGate::IID_IEventListener, relay.put_void()), S_OK);
    const auto sink = platform::MakeRefCounted<RecordingSink>();
    LONG cookie = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(relay->RegisterSink(sink.get(), &cookie),
                  HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE))
            << attempt;
    }
    EXPECT_EQ(relay->UnregisterSink(1), HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE));
}

// The daemon killed in the middle of a session: the console's next command fails with a
// disconnection error, nothing hangs, and a new connect to the restarted daemon works. When
// the connector closes, its sink is removed and the program can end.
TEST_F(RemoteConnect, SurvivesTheDaemonKilledMidSession) {
    StartDaemon();
    {
        CBLConnector connector;
        int stage = -1;
        ASSERT_EQ(Connect(connector, L"scanhost", true, L"CORP\\operator", kWidePassword, &stage),
                  S_OK);
        daemon_->Signal(SIGKILL);
        daemon_->Wait();
        connector.GetAppSettings(window_.get(), 8);
        ASSERT_TRUE(window_.WaitFor(Orvex::WM_BL_COMMAND_DONE));
        HRESULT hr = S_OK;
        unique_variant section;
        EXPECT_EQ(connector.GetImpl()->GetServiceStateCache().GetAppSettings(8, &hr, section.put()),
                  Orvex::LoadFailed);
        EXPECT_TRUE(hr == RPC_E_DISCONNECTED || hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE))
            << std::hex << hr;

        StartDaemon();
        ASSERT_EQ(Connect(connector, L"scanhost", true, L"CORP\\operator", kWidePassword, &stage),
                  S_OK);
        EXPECT_EQ(stage, 5);
    }
    const std::vector<pid_t> programs = ProcessesOf(LINKHOST_PROGRAM, Runtime());
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_TRUE(Ended(programs[0], std::chrono::seconds(10)))
        << "the closed connector let go of the relay";
}

}  // namespace
