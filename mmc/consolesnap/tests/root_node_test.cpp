// The root node on its own: its display names, the result view of each state, the texts of the
// failures it shows on a recording dashboard, the busy guard of the dashboard set-up, the group
// refreshes by mask and the version check after a connection.
#include "project_version.h"
#include "snapcore_test_support.h"
#include "static_node.h"

#include "connector/connector.h"
#include "connector_testing/reply_window.h"
#include "connector_testing/worker_seams.h"
#include "datastruct/product_info.h"
#include "ui_host/modal_loop.h"

#include "com/bstr.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/task_memory.h"
#include "kernel/module_loader.h"
#include "mmc/mmc.h"
#include "testing/ui/ui_script.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Orvex::CStaticNode;
using Orvex::RootState;

// A dashboard that records what it is given.
class RecordingDashboard final
    : public platform::TableOnlyDispatch<platform::RefCounted<Orvex::IDashboard>> {
public:
    // The callback's interface is recorded rather than its address, so a test can see that the
    // root handed over something answering to IVLTaskPad. The reference taken by the query is
    // dropped when the method returns.
    HRESULT Init(IUnknown* callback) noexcept override {
        platform::com_ptr<Orvex::IVLTaskPad> taskpad;
        const bool isTaskpad =
            callback != nullptr &&
            SUCCEEDED(callback->QueryInterface(Orvex::IID_IVLTaskPad, taskpad.put_void()));
        calls.push_back(isTaskpad ? L"Init taskpad" : L"Init other");
        // The hook runs after the call is recorded and while the root's OnInitOcx is still on the
        // stack, which is what lets a test re-enter the set-up from here.
        if (onInit) onInit();
        return S_OK;
    }
    // Recorded by name alone: the tests expect SetData2, so a call arriving here would show up as
    // a wrong entry in the list.
    HRESULT SetData(VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, long) noexcept override {
        calls.push_back(L"SetData");
        return S_OK;
    }
    // Writes down the variant type of each argument and the text of strings, but not other values.
    // A long status of 1 and one of 2 therefore give the same entry, "3", while a status replaced
    // by a message gives "8" and the quoted message.
    HRESULT SetData2(VARIANT status, VARIANT product, VARIANT unused, VARIANT onAccess,
                     VARIANT script, VARIANT netApp, long critical) noexcept override {
        std::wstring text = L"SetData2";
        for (const VARIANT* v : {&status, &product, &unused, &onAccess, &script, &netApp}) {
            text += L" " + std::to_wstring(v->vt);
            if (v->vt == VT_BSTR) text += std::wstring(L"\"") + v->bstrVal + L"\"";
        }
        calls.push_back(text + L" " + std::to_wstring(critical));
        return S_OK;
    }
    // The code is written in signed decimal, so a failing HRESULT appears as a negative number:
    // E_FAIL, 0x80004005, becomes -2147467259. A null message is recorded as empty text.
    HRESULT SetError(BSTR message, long code) noexcept override {
        calls.push_back(L"SetError " + std::wstring(message != nullptr ? message : L"") + L" | " +
                        std::to_wstring(code));
        return S_OK;
    }

    std::vector<std::wstring> calls;
    std::function<void()> onInit;
};

// The message view the console shows while connecting.
class RecordingMessageView final : public platform::RefCounted<IMessageView> {
public:
    HRESULT SetTitleText(LPCOLESTR text) noexcept override { return Note(L"title ", text); }
    HRESULT SetBodyText(LPCOLESTR text) noexcept override { return Note(L"body ", text); }
    HRESULT SetIcon(IconIdentifier id) noexcept override {
        return Note(L"icon ", std::to_wstring(static_cast<int>(id)).c_str());
    }
    HRESULT Clear() noexcept override { return Note(L"clear", L""); }

    std::vector<std::wstring> calls;

private:
    // Copies the text into the list at once, because the caller's pointer need only be valid
    // during the call. Each entry starts with its kind, so one list keeps both the content and the
    // order of the calls.
    HRESULT Note(const wchar_t* what, LPCOLESTR text) {
        calls.push_back(what + std::wstring(text != nullptr ? text : L""));
        return S_OK;
    }
};

// Answers to IUnknown alone. It stands for a control that is present but of the wrong kind, which
// the root reports as E_FAIL, unlike a null control, which gives E_INVALIDARG.
class Nothing final : public platform::RefCounted<IUnknown> {};

// Runs the root without a console: every console argument in these tests is null, and the connect
// results are delivered by calling OnConnected or OnConnectFailed directly. State changes are
// therefore immediate and no test has to wait for a connection.
class RootNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection_ = snapcore_test::OwnConnection(L"root-host");
        // The root starts unbound and in state NotConnected; Bind gives it the connection, and
        // binding alone does not change that state.
        root_ = std::make_unique<CStaticNode>(nullptr);
    }
    void TearDown() override {
        // The root goes first, while the connection it was bound to and the reply window are still
        // there. The window is a member, so it outlives this method.
        root_.reset();
        connection_ = Orvex::ConnectionHolder();
    }

    // This is the cache of the same connection that Bind gives to the root, so whatever a test
    // stores here is what the root reads during its set-up and version check.
    Orvex::CServiceStateCache& Cache() { return connection_->GetImpl()->GetServiceStateCache(); }
    void Bind(bool local, const std::wstring& computer, bool credentials,
              const std::wstring& user) {
        root_->BindConnection(connection_, local, computer, credentials, user, window_.get());
    }
    // The type string comes back in task memory that the caller owns, so it is copied and then
    // freed. A null string reads as empty text.
    std::wstring ViewType(long* options) {
        LPOLESTR type = nullptr;
        EXPECT_EQ(root_->GetResultViewType(&type, options), S_OK);
        std::wstring text = type != nullptr ? type : L"";
        CoTaskMemFree(type);
        return text;
    }
    // Puts the failure in first and only then hands over a new dashboard, so the returned calls
    // are exactly what the set-up tells a control that appears after the failure.
    std::vector<std::wstring> Failure(int stage, HRESULT code) {
        root_->OnConnectFailed(nullptr, stage, code);
        auto dashboard = platform::MakeRefCounted<RecordingDashboard>();
        EXPECT_EQ(root_->OnInitOcx(static_cast<Orvex::IDashboard*>(dashboard.get())), S_OK);
        return dashboard->calls;
    }

    connector_test::ReplyWindow window_;
    Orvex::ConnectionHolder connection_;
    std::unique_ptr<CStaticNode> root_;
};

// The account appears only when three things hold together: the computer is remote, credentials
// are in use and the user name is not empty. Each of the first three bindings breaks one of them,
// and the fourth meets them all.
TEST_F(RootNodeTest, DisplayNames) {
    EXPECT_EQ(root_->m_bstrDisplayName, L"Антивирус Велтроны");
    Bind(true, L"", true, L"admin");
    EXPECT_EQ(root_->m_bstrDisplayName, L"Антивирус Велтроны");
    Bind(false, L"server1", false, L"admin");
    EXPECT_EQ(root_->m_bstrDisplayName, L"Антивирус Велтроны (server1)");
    Bind(false, L"server1", true, L"");
    EXPECT_EQ(root_->m_bstrDisplayName, L"Антивирус Велтроны (server1)");
    Bind(false, L"server1", true, L"admin");
    EXPECT_EQ(root_->m_bstrDisplayName, L"Антивирус Велтроны (server1 как admin)");
    // Connecting never shows the account; a success shows it again.
    root_->BeginConnect(nullptr, true, L"admin", Orvex::ProtectedPassword());
    EXPECT_EQ(root_->m_bstrDisplayName, L"Антивирус Велтроны (server1)");
    root_->OnConnected(nullptr);
    EXPECT_EQ(root_->m_bstrDisplayName, L"Антивирус Велтроны (server1 как admin)");
}

// Each state: scope images, the result view (always options 0x11) and what the control is
// told; NotConnected and a missing control refuse the set-up.
TEST_F(RootNodeTest, StatesImagesAndResultViews) {
    // A remote computer with an account is bound so that the connecting text further down has both
    // to name.
    Bind(false, L"server1", true, L"admin");
    long options = 0;
    EXPECT_EQ(root_->GetState(), RootState::NotConnected);
    // Image 14 goes with NotConnected and Connected, image 15 with Connecting, ConnectFailed and
    // ServiceStopped.
    EXPECT_EQ(root_->m_scopeDataItem.nImage, 14);
    EXPECT_EQ(ViewType(&options), L"{C5023796-1E92-4769-B0AF-64492726FC9F}");
    EXPECT_EQ(options, 0x11);
    auto dashboard = platform::MakeRefCounted<RecordingDashboard>();
    // The dashboard itself is valid here; the state is what refuses it. The error is the same
    // E_INVALIDARG that a null control gets on the next line.
    EXPECT_EQ(root_->OnInitOcx(static_cast<Orvex::IDashboard*>(dashboard.get())), E_INVALIDARG);
    EXPECT_EQ(root_->OnInitOcx(nullptr), E_INVALIDARG);

    root_->BeginConnect(nullptr, true, L"admin", Orvex::ProtectedPassword());
    EXPECT_EQ(root_->GetState(), RootState::Connecting);
    EXPECT_EQ(root_->m_scopeDataItem.nImage, 15);
    EXPECT_EQ(root_->m_scopeDataItem.nOpenImage, 15);
    // Connecting is the one state with another view: this is the class of the console's own
    // message view. The other states share the dashboard control, so entering or leaving
    // Connecting changes the kind of control OnInitOcx must expect.
    EXPECT_EQ(ViewType(&options), L"{80F94176-FCCC-11D2-B991-00C04F8ECD78}");
    EXPECT_EQ(options, 0x11);
    auto nothing = platform::MakeRefCounted<Nothing>();
    // While connecting, the root needs an IMessageView, so an object without one is refused.
    EXPECT_EQ(root_->OnInitOcx(nothing.get()), E_FAIL);
    auto view = platform::MakeRefCounted<RecordingMessageView>();
    EXPECT_EQ(root_->OnInitOcx(static_cast<IMessageView*>(view.get())), S_OK);
    // The whole list is compared, so the order of icon, title and body counts too, and so would an
    // extra call such as Clear.
    EXPECT_EQ(view->calls,
              (std::vector<std::wstring>{
                  L"icon 32516", L"title Соединение с приложением...",
                  L"body Выполняется соединение с компьютером, пожалуйста, подождите... (server1 "
                  L"с правами учетной записи admin)"}));

    root_->BindConnection(connection_, true, L"", false, L"", window_.get());
    // After rebinding to the local computer without credentials, the body text names neither
    // computer nor account. A fresh view is used so that the earlier entries do not mix in; only
    // its last entry, the body, is checked.
    root_->BeginConnect(nullptr, false, L"", Orvex::ProtectedPassword());
    view = platform::MakeRefCounted<RecordingMessageView>();
    EXPECT_EQ(root_->OnInitOcx(static_cast<IMessageView*>(view.get())), S_OK);
    EXPECT_EQ(view->calls.back(), L"body Устанавливается соединение, пожалуйста, подождите...");

    root_->OnConnected(nullptr);
    EXPECT_EQ(root_->GetState(), RootState::Connected);
    EXPECT_TRUE(root_->IsConnected());
    EXPECT_EQ(root_->m_scopeDataItem.nImage, 14);
    EXPECT_EQ(ViewType(&options), L"{C5023796-1E92-4769-B0AF-64492726FC9F}");
    EXPECT_EQ(options, 0x11);
    // Once connected the root wants a dashboard again, so the same bare object fails for the lack
    // of that interface.
    EXPECT_EQ(root_->OnInitOcx(nothing.get()), E_FAIL);

    // A failure reported while connected moves the root straight to ConnectFailed; no BeginConnect
    // is needed in between.
    root_->OnConnectFailed(nullptr, 6, E_FAIL);
    EXPECT_EQ(root_->GetState(), RootState::ConnectFailed);
    EXPECT_FALSE(root_->IsConnected());
    EXPECT_EQ(root_->m_scopeDataItem.nImage, 15);
    EXPECT_EQ(ViewType(&options), L"{C5023796-1E92-4769-B0AF-64492726FC9F}");

    root_->ShowServiceStopped(nullptr);
    EXPECT_EQ(root_->GetState(), RootState::ServiceStopped);
    EXPECT_EQ(root_->m_scopeDataItem.nImage, 15);
    EXPECT_EQ(ViewType(&options), L"{C5023796-1E92-4769-B0AF-64492726FC9F}");
    EXPECT_EQ(options, 0x11);
    // A stopped service still needs a real dashboard, since that is where its message is shown.
    EXPECT_EQ(root_->OnInitOcx(nothing.get()), E_FAIL);
}

// The failure text of each stage with the reason; interface code 30 is the stopped service; a
// bare number is an unknown error with the number.
TEST_F(RootNodeTest, StageTexts) {
    Bind(false, L"server1", false, L"");
    // The stage picks the sentence and the code picks the reason after it; the state is the one
    // the root must be in afterwards.
    struct Case {
        int stage;
        HRESULT code;
        const wchar_t* shown;
        RootState state;
    };
    // Stage 7 has no sentence of its own, so the reason stands alone. In the last row the code
    // wins over the stage: 0x8004001E is an interface-facility error whose low 16 bits are 0x1E,
    // that is 30, so the stage 3 sentence is dropped and the state becomes ServiceStopped.
    const Case cases[] = {
        {0, E_ACCESSDENIED,
         L"Ошибка аутентификации с указанными данными пользователя. Причина: доступ запрещен.",
         RootState::ConnectFailed},
        {1, E_FAIL,
         L"Ошибка создания экземпляра объекта, отвечающего за соединение со службой Антивируса "
         L"Велтроны. Причина: неизвестная ошибка (0x80004005).",
         RootState::ConnectFailed},
        {2, E_INVALIDARG, L"Ошибка регистрации приложения. Причина: недействительные аргументы.",
         RootState::ConnectFailed},
        {3, E_FAIL,
         L"Не удалось получить данные о параметрах работы приложения. Причина: неизвестная "
         L"ошибка (0x80004005).",
         RootState::ConnectFailed},
        {4, E_FAIL, L"Не удалось получить список задач. Причина: неизвестная ошибка (0x80004005).",
         RootState::ConnectFailed},
        {5, E_FAIL,
         L"Не удалось подписаться на получение информации о событиях. Причина: неизвестная "
         L"ошибка (0x80004005).",
         RootState::ConnectFailed},
        {6, static_cast<HRESULT>(0x80001234),
         L"Связь с приложением прервана Причина: неизвестная ошибка (0x80001234).",
         RootState::ConnectFailed},
        {7, E_FAIL, L"неизвестная ошибка (0x80004005).", RootState::ConnectFailed},
        {3, static_cast<HRESULT>(0x8004001E), L"Служба Антивируса Велтроны не запущена.",
         RootState::ServiceStopped},
    };
    // The same root goes through all the rows, so each failure must fully replace the text and
    // state left by the one before.
    for (const Case& c : cases) {
        const std::vector<std::wstring> calls = Failure(c.stage, c.code);
        // The control gets the raw HRESULT for an ordinary failure, but the bare 30 for the
        // stopped service.
        const long code = c.state == RootState::ServiceStopped ? 30 : c.code;
        EXPECT_EQ(calls,
                  (std::vector<std::wstring>{L"Init taskpad", L"SetError " + std::wstring(c.shown) +
                                                                  L" | " + std::to_wstring(code)}))
            << c.stage;
        EXPECT_EQ(root_->GetState(), c.state) << c.stage;
    }
    // Nothing told the hidden window that the service does not run.
    EXPECT_TRUE(window_.Take().empty());
}

// The set-up in state Connected: a nested set-up while the first one runs returns at once; the
// data is the cached product status, the product and the three tasks; the status timer starts.
TEST_F(RootNodeTest, DashboardSetUpWithItsBusyGuard) {
    Bind(true, L"", false, L"");
    root_->OnConnected(nullptr);
    long options = 0;
    EXPECT_EQ(ViewType(&options), L"{C5023796-1E92-4769-B0AF-64492726FC9F}");
    platform::unique_variant status;
    status.get()->vt = VT_I4;
    status.get()->lVal = 1;
    // With a status already in the cache the set-up has nothing to fetch, so it does not open the
    // wait dialog that the next test relies on.
    Cache().SetParamsB(*status.get(), S_OK);
    auto dashboard = platform::MakeRefCounted<RecordingDashboard>();
    // Starts as an error the root is not expected to return, so S_OK below proves that the nested
    // call was made and came back.
    HRESULT nested = E_UNEXPECTED;
    bool once = false;
    dashboard->onInit = [&] {
        // Stops endless recursion should the busy guard fail: a nested set-up that got through
        // would call Init, and with it this hook, again.
        if (once) return;
        once = true;
        nested = root_->OnInitOcx(static_cast<Orvex::IDashboard*>(dashboard.get()));
    };
    EXPECT_EQ(root_->OnInitOcx(static_cast<Orvex::IDashboard*>(dashboard.get())), S_OK);
    EXPECT_EQ(nested, S_OK);
    // One Init shows that the nested call never reached the control. The types read: 3, a long,
    // for the status; 8209 = 8192 + 17, an array of bytes, for the product; 0, empty, for the
    // unused argument; 8204 = 8192 + 12, an array of variants, for each of the three tasks. The
    // last 0 is the critical argument.
    EXPECT_EQ(dashboard->calls,
              (std::vector<std::wstring>{L"Init taskpad", L"SetData2 3 8209 0 8204 8204 8204 0"}));
    const auto posted = window_.Take();
    ASSERT_TRUE(posted.empty()) << "sent, not posted";

    // A refresh sends the data again; a failed status is replaced by its text at once.
    Cache().SetParamsB(*status.get(), E_ACCESSDENIED);
    // The status value is still in the cache, but its failed result takes precedence: the type
    // changes from 3 to 8, a string holding the error text, and the other arguments stay as they
    // were.
    root_->RefreshDashboard(nullptr);
    EXPECT_EQ(
        dashboard->calls.back(),
        L"SetData2 8\"Не удалось получить данные. (доступ запрещен)\" 8209 0 8204 8204 8204 0");
    // Hidden, the root lets the control go; a refresh then does nothing.
    EXPECT_EQ(root_->OnShow(nullptr, 0), S_OK);
    // The count is taken after hiding, so the comparison covers only the refresh that follows.
    const std::size_t count = dashboard->calls.size();
    root_->RefreshDashboard(nullptr);
    EXPECT_EQ(dashboard->calls.size(), count);
}

// The real re-entry: the wait dialog that fetches the missing product status pumps messages, and
// a second set-up arriving then returns at once without touching its control.
TEST_F(RootNodeTest, NestedSetUpFromTheWaitDialogsLoop) {
    Bind(true, L"", false, L"");
    // No status is put into the cache this time, so the set-up has to ask for it and wait in the
    // dialog.
    root_->OnConnected(nullptr);
    long options = 0;
    ViewType(&options);
    // Guards nestedDone and commands, which are shared between the command hook and the thread
    // running the dialog's loop.
    std::mutex mutex;
    std::condition_variable nestedChanged;
    bool nestedDone = false;
    std::vector<int> commands;
    Orvex::testing::SetCommandHook(*connection_.Connector(),
                                   [&](Orvex::BLCommand& command, Orvex::CBLConnectorImpl* impl) {
                                       std::unique_lock lock(mutex);
                                       // Holds the answer back until the nested set-up has
                                       // returned. Otherwise the status could arrive and end the
                                       // wait before the idle hook had run, and the test would
                                       // prove nothing about re-entry.
                                       nestedChanged.wait(lock, [&] { return nestedDone; });
                                       commands.push_back(command.code);
                                       platform::unique_variant status;
                                       status.get()->vt = VT_I4;
                                       status.get()->lVal = 2;
                                       // Supplies the status that the outer set-up is waiting for,
                                       // so it can go on and send its data.
                                       impl->GetServiceStateCache().SetParamsB(*status.get(), S_OK);
                                   });
    auto second = platform::MakeRefCounted<RecordingDashboard>();
    HRESULT nested = E_UNEXPECTED;
    // The loop may go idle many times, so nestedDone also limits the nested set-up to one run. The
    // lock is released before OnInitOcx is called and taken again only to set the flag, so the
    // root's code never runs under it.
    platform::ui_host::SetIdleHook([&] {
        {
            std::scoped_lock lock(mutex);
            if (nestedDone) return;
        }
        nested = root_->OnInitOcx(static_cast<Orvex::IDashboard*>(second.get()));
        {
            std::scoped_lock lock(mutex);
            nestedDone = true;
        }
        nestedChanged.notify_all();
    });
    auto dashboard = platform::MakeRefCounted<RecordingDashboard>();
    EXPECT_EQ(root_->OnInitOcx(static_cast<Orvex::IDashboard*>(dashboard.get())), S_OK);
    // Both hooks capture local variables by reference, so they are removed before those go out of
    // scope.
    platform::ui_host::SetIdleHook(nullptr);
    Orvex::testing::SetCommandHook(*connection_.Connector(), nullptr);
    EXPECT_EQ(nested, S_OK);
    // The refused set-up did not even call Init on its control; the first dashboard alone receives
    // the data.
    EXPECT_TRUE(second->calls.empty());
    EXPECT_EQ(dashboard->calls,
              (std::vector<std::wstring>{L"Init taskpad", L"SetData2 3 8209 0 8204 8204 8204 0"}));
    std::scoped_lock lock(mutex);
    // A single command was enough: the nested set-up did not send a second request for the same
    // status.
    EXPECT_EQ(commands, std::vector<int>{38});
}

// The groups each mask refreshes, with the flag; nothing unless connected.
TEST_F(RootNodeTest, RefreshMasks) {
    std::vector<std::string> refreshed;
    struct Rtp : Orvex::CRTPNode {
        std::vector<std::string>* log;
        void RefreshTaskNodes(IConsole*, bool flag) override {
            log->push_back(std::string("rtp") + (flag ? "!" : ""));
        }
    };
    struct Nas : Orvex::CNASTopNode {
        std::vector<std::string>* log;
        void RefreshTaskNodes(IConsole*, bool flag) override {
            log->push_back(std::string("nas") + (flag ? "!" : ""));
        }
    };
    struct Ods : Orvex::CODSNode {
        std::vector<std::string>* log;
        void RefreshTaskNodes(IConsole*, bool flag) override {
            log->push_back(std::string("ods") + (flag ? "!" : ""));
        }
    };
    struct Updates : Orvex::CUpdatesNode {
        std::vector<std::string>* log;
        // This group's refresh takes no flag, so its entry is the same whether the flag is set or
        // not.
        void RefreshTaskNodes(IConsole*) override { log->push_back("updates"); }
    };
    struct Host : Orvex::CHostControlNode {
        std::vector<std::string>* log;
        void RefreshTaskNodes(IConsole*, bool flag) override {
            log->push_back(std::string("host") + (flag ? "!" : ""));
        }
    };
    Orvex::RootChildren& children = root_->GetChildren();
    auto rtp = std::make_shared<Rtp>();
    auto nas = std::make_shared<Nas>();
    auto ods = std::make_shared<Ods>();
    auto updates = std::make_shared<Updates>();
    auto host = std::make_shared<Host>();
    // The log pointers have no initial value and must be set before the first refresh.
    rtp->log = nas->log = ods->log = updates->log = host->log = &refreshed;
    children.rtp = rtp;
    children.nas = nas;
    children.ods = ods;
    children.updates = updates;
    children.hostControl = host;

    // Mask 0 stands for all the groups, so an empty log here can only come from the missing
    // connection.
    root_->RefreshTaskGroups(nullptr, true, 0);
    EXPECT_TRUE(refreshed.empty()) << "not connected";
    Bind(true, L"", false, L"");
    root_->OnConnected(nullptr);
    struct Case {
        bool flag;
        int mask;
        std::vector<std::string> groups;
    };
    // Bit 0x1000 counts only together with the flag: with it, rtp and host are refreshed, but
    // 0x1200 without it leaves just nas, from 0x200. Bit 0x2000 covers ods and host, 0x4000
    // updates. The order differs as well: mask 0 puts updates before host, while 0x6200 puts it
    // last. An unknown bit such as 0x8 refreshes nothing.
    const Case cases[] = {
        {false, 0, {"rtp", "nas", "ods", "updates", "host"}},
        {true, 0, {"rtp!", "nas!", "ods!", "updates", "host!"}},
        {true, 0x1000, {"rtp!", "host!"}},
        {false, 0x200, {"nas"}},
        {true, 0x2000, {"ods!", "host!"}},
        {false, 0x4000, {"updates"}},
        {false, 0x6200, {"nas", "ods", "host", "updates"}},
        {false, 0x1200, {"nas"}},
        {false, 0x8, {}},
    };
    for (const Case& c : cases) {
        refreshed.clear();
        root_->RefreshTaskGroups(nullptr, c.flag, c.mask);
        EXPECT_EQ(refreshed, c.groups) << c.mask;
    }
}

// After each successful connection the first three numbers of the service's version are
// compared with the console's; a version that does not read counts as another one.
TEST_F(RootNodeTest, VersionCheck) {
    // The module loaded, as the console has it, so that its name finds it.
    const std::string path = SNAPIN_MODULE;
    // Loading as a data file makes the version resource readable without running the module's
    // code.
    HMODULE snapin = LoadLibraryExW(std::wstring(path.begin(), path.end()).c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(snapin, nullptr);
    const std::string text = PROJECT_VERSION_TEXT;
    // Makes sure that the module carries the version the cases are built from; otherwise the
    // offsets below would be measured from the wrong base.
    ASSERT_EQ(GetModuleVersionText(L"consolesnap.dll"), std::wstring(text.begin(), text.end()));
    const auto numbers = Orvex::detail::ParseProductVersion(std::wstring(text.begin(), text.end()));
    ASSERT_TRUE(numbers.has_value());
    // Builds a version at a given distance from the console's own, so the cases survive a version
    // change. If the console's began with 11.2.3, version(0, 1, 0, ".0") would give 11.3.3.0.
    const auto version = [&](int a, int b, int c, const std::string& rest) {
        return std::to_string((*numbers)[0] + a) + "." + std::to_string((*numbers)[1] + b) + "." +
               std::to_string((*numbers)[2] + c) + rest;
    };
    Bind(true, L"", false, L"");
    struct Case {
        std::string version;
        bool warned;
    };
    // The third row adds empty parts and a fifth number; the parser skips the former and ignores
    // the latter, so it matches. Of the versions that do not read, one has only three numbers, one
    // has a letter as its fourth, and 70000 does not fit in 16 bits.
    const Case cases[] = {
        {version(0, 0, 0, ".0"), false},
        {version(0, 0, 0, ".77"), false},  // the fourth number is not compared
        {"." + version(0, 0, 0, "...5.9"), false},
        {version(0, 0, 1, ".0"), true},
        {version(1, 0, 0, ".0"), true},
        {version(0, 1, 0, ".0"), true},
        // Versions that do not read count as other versions.
        {version(0, 0, 0, ""), true},
        {version(0, 0, 0, ".x"), true},
        {version(0, 0, 0, ".70000"), true},
        {"", false},
    };
    for (const Case& c : cases) {
        Orvex::product_info product;
        product.Version = c.version;
        Cache().SetProductInfo(product);
        platform::testing::ui::UiScript script;
        // An answer is prepared only where a warning is due; the count of questions below then
        // checks both that it came and that no other did.
        if (c.warned) script.AnswerMessageBox(IDOK);
        // The root is already connected after the first pass, yet the check runs again on each
        // call, with the version just stored in the cache.
        root_->OnConnected(nullptr);
        EXPECT_EQ(script.asked().size(), c.warned ? 1U : 0U) << c.version;
        // Parsed or not, the connection goes on.
        if (!script.asked().empty()) {
            EXPECT_NE(script.asked().front().find(L"Внимание! Версия сервера"), std::wstring::npos);
            EXPECT_NE(script.asked().front().find(L"Корвейн"), std::wstring::npos);
        }
        EXPECT_EQ(root_->GetState(), RootState::Connected) << c.version;
        EXPECT_TRUE(root_->IsConnected()) << c.version;
    }
    // Released only after the last case, because the version check finds the module by its name.
    FreeLibrary(snapin);
}

// The parser returns the first four numbers between dots as signed 16-bit values, or nothing if it
// cannot find four.
TEST(ProductVersion, Parse) {
    using Orvex::detail::ParseProductVersion;
    EXPECT_EQ(ParseProductVersion(L"8.0.2.1"), (std::array<std::int16_t, 4>{8, 0, 2, 1}));
    // Empty parts are skipped wherever they stand, and the fifth number, 9, is dropped.
    EXPECT_EQ(ParseProductVersion(L"..8..0.2.1.9"), (std::array<std::int16_t, 4>{8, 0, 2, 1}));
    // Both ends of the 16-bit range are accepted, and so is a minus sign.
    EXPECT_EQ(ParseProductVersion(L"-1.32767.-32768.0"),
              (std::array<std::int16_t, 4>{-1, 32767, -32768, 0}));
    // The failures include too few numbers, as in 8.0.2 and 8.0.., where the empty parts do not
    // count; a value one past the upper limit, 32768; and a letter straight after a digit, which
    // spoils the whole text.
    for (const wchar_t* bad : {L"", L"8.0.2", L"8.0.2.32768", L"8.0.2a.1", L"8.0..", L"a.b.c.d"}) {
        EXPECT_FALSE(ParseProductVersion(bad).has_value()) << static_cast<int>(bad[0]);
    }
}

}  // namespace
