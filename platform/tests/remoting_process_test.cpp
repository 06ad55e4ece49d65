// COM calls into another process over a Unix socket: arguments of every kind, out values and
// HRESULTs, callbacks into the client, references released when a client dies, broken
// connections, timeouts and the same-user check.
#include "server_child.h"

#include "com/objbase.h"
#include "com/ref_counted.h"
#include "com/remoting_connection.h"
#include "com/safearray.h"
#include "com/security.h"
#include "kernel/user_name.h"
#include "testing/remote_calls.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::com_ptr;
using platform::unique_bstr;
using platform::unique_variant;
namespace remoting = platform::remoting;

using platform::testing::Child;

// The RemotingProcess tests each start a server child, wait for its "ready" line and call it
// through the calls_ proxy, over a socket inside the test's own temporary folder. Live() asks the
// server for its object count through that same proxy, so tests compare the count before and after
// a step and need no fixed number. Sink is the client's object that the server calls back, and its
// mutex keeps a callback on another thread from racing with the test's reads. RemotingPeer needs
// no server, because it checks the user rule as a plain function.
class Sink final : public platform::RefCounted<ISink> {
public:
    HRESULT Notify(BSTR text) noexcept override {
        std::lock_guard lock(mutex_);
        // The length is taken from the BSTR itself, so a text with a zero character inside is kept
        // whole.
        heard_.emplace_back(text, SysStringLen(text));
        return S_OK;
    }
    // Release returns the count that is left, so the result leaves out the reference taken here
    // for the probe. A sink held by the test and by one proxy gives 2, and one held by the test
    // alone gives 1. It is only a snapshot, as another thread may release at any moment.
    ULONG References() {
        AddRef();
        return Release();
    }
    // Returns a copy made under the lock, so the caller can compare it while later callbacks still
    // append.
    std::vector<std::wstring> Heard() {
        std::lock_guard lock(mutex_);
        return heard_;
    }

private:
    std::mutex mutex_;
    std::vector<std::wstring> heard_;
};

class RemotingProcess : public platform::testing::TempFolderTest {
protected:
    // The "ready" line must be read before Connect, or the client could try the socket before the
    // server listens on it. When an ASSERT fails here, the test body is skipped but TearDown still
    // runs, so TearDown has to cope with an empty calls_.
    void SetUp() override {
        TempFolderTest::SetUp();
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        socket_ = (root() / "calls.sock").string();
        server_ = std::make_unique<Child>("serve", socket_);
        ASSERT_EQ(server_->Line(), "ready");
        ASSERT_EQ(Connect(calls_.put_void()), S_OK);
    }
    // Takes things down in the reverse order of SetUp: the proxy goes while its server and COM are
    // still there, and the folder with the socket goes last.
    void TearDown() override {
        calls_.reset();
        server_.reset();
        CoUninitialize();
        TempFolderTest::TearDown();
    }
    // The interface asked for is fixed, so out must point to an ITestCalls pointer whatever its
    // void type allows.
    HRESULT Connect(void** out, remoting::ConnectionOptions options = {}) {
        return remoting::ConnectUnix(socket_, platform::uuid_of<ITestCalls>(), out, options);
    }
    // The count covers the whole server, including objects that other client processes hold. It
    // needs calls_ to be connected; a failed call is recorded as a test failure and leaves the
    // count at -1 if nothing was written to it.
    LONG Live() {
        LONG count = -1;
        EXPECT_EQ(calls_->Live(&count), S_OK);
        return count;
    }

    std::string socket_;
    std::unique_ptr<Child> server_;
    com_ptr<ITestCalls> calls_;
};

}  // namespace

// Every argument kind goes in, every out value comes back, by the method's position.
TEST_F(RemotingProcess, CallsCarryEveryArgumentKind) {
    // The server is expected to raise Data1 by one, 0x10 to 0x11, and leave the rest, so the
    // checks below tell a real answer from a GUID that was merely echoed or left zero.
    const GUID id = {0x10, 0x20, 0x30, {1, 2, 3, 4, 5, 6, 7, 8}};
    unique_bstr text(SysAllocString(L"mixed"));
    // Each bound is a count and then a lower bound: two elements from 0 and two from 1, which
    // makes four cells.
    SAFEARRAYBOUND bounds[] = {{2, 0}, {2, 1}};
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
    // The four cells lie in one block, so they are filled by plain index. Cells 1 and 2 stay
    // VT_EMPTY, and the BSTR put in cell 0 belongs to the array from then on.
    auto* cells = static_cast<VARIANT*>(value.parray->pvData);
    cells[0].vt = VT_BSTR;
    cells[0].bstrVal = SysAllocString(L"cell");
    cells[3].vt = VT_R8;
    cells[3].dblVal = 2.5;

    LONG sum = 0;
    BSTR upper = nullptr;
    GUID next = {};
    unique_variant echoed;
    ASSERT_EQ(calls_->Mix(40, 2, text.get(), id, value, &sum, &upper, &next, echoed.get()), S_OK);
    EXPECT_EQ(sum, 42);
    EXPECT_EQ(std::wstring(upper), L"MIXED");
    SysFreeString(upper);
    EXPECT_EQ(next.Data1, 0x11u);
    EXPECT_EQ(next.Data4[7], 8);
    ASSERT_EQ(echoed->vt, VT_ARRAY | VT_VARIANT);
    ASSERT_EQ(SafeArrayGetDim(echoed->parray), 2u);
    const auto* got = static_cast<VARIANT*>(echoed->parray->pvData);
    EXPECT_EQ(std::wstring(got[0].bstrVal), L"cell");
    EXPECT_EQ(got[3].dblVal, 2.5);
    // An in argument stays the caller's, so the array is destroyed here along with the string in
    // its first cell. The echoed array is a separate one that unique_variant frees.
    EXPECT_EQ(VariantClear(&value), S_OK);

    // The argument goes in and out: the call may replace the string, so only the pointer held
    // afterwards is freed.
    BSTR reversed = SysAllocString(L"abc");
    ASSERT_EQ(calls_->Reverse(&reversed), S_OK);
    EXPECT_EQ(std::wstring(reversed), L"cba");
    SysFreeString(reversed);
}

// A failure HRESULT comes back as it is, and out values of a failed call stay cleared.
TEST_F(RemotingProcess, FailuresComeBackAndClearOutValues) {
    // S_FALSE is a success code other than S_OK, so it shows that the exact code crosses and not
    // just success or failure.
    for (const HRESULT code : {E_ACCESSDENIED, E_INVALIDARG, S_FALSE, S_OK}) {
        // Starting from 7 separates three outcomes: 1 was written by the server, 0 was cleared on
        // failure, and 7 would mean that nobody touched it.
        LONG touched = 7;
        EXPECT_EQ(calls_->Fail(code, &touched), code);
        EXPECT_EQ(touched, SUCCEEDED(code) ? 1 : 0) << std::hex << code;
    }
    com_ptr<ISink> none;
    EXPECT_EQ(calls_->QueryInterface(platform::uuid_of<ISink>(), none.put_void()), E_NOINTERFACE);
}

// Objects cross both ways: the server's new objects come back as proxies and go when released;
// the client's sink is called back, during the call and later.
TEST_F(RemotingProcess, ObjectsCrossAndCallBack) {
    const LONG before = Live();
    {
        com_ptr<ITestCalls> made;
        ASSERT_EQ(calls_->Create(made.put()), S_OK);
        ASSERT_TRUE(made);
        LONG touched = 0;
        EXPECT_EQ(made->Fail(S_OK, &touched), S_OK);
        EXPECT_EQ(Live(), before + 1);
    }
    // There is no waiting loop here, so the server must have handled the release before it answers
    // this next call.
    EXPECT_EQ(Live(), before) << "the last proxy's Release releases the object";

    auto sink = platform::MakeRefCounted<Sink>();
    ASSERT_EQ(calls_->Advise(sink.get()), S_OK);
    unique_bstr event(SysAllocString(L"event"));
    ASSERT_EQ(calls_->Fire(event.get()), S_OK);
    // Both texts are expected without waiting, so each callback must have finished before the call
    // that caused it returned.
    EXPECT_EQ(sink->Heard(), (std::vector<std::wstring>{L"advised", L"event"}));
    ASSERT_EQ(calls_->Fire(nullptr), S_OK);
    // The server dropped its proxy: only ours is left once the release has arrived.
    for (int i = 0; i < 500 && sink->References() > 1; ++i) {
        // At most 500 rounds of 10 ms, about five seconds, and the loop ends as soon as the count
        // falls to 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(sink->References(), 1u);
}

// The references a client held go when its process dies.
TEST_F(RemotingProcess, ReferencesOfADeadClientAreReleased) {
    const LONG before = Live();
    {
        Child holder("hold", socket_);
        // The line tells that the second process has its references, so the count below cannot be
        // read too early.
        ASSERT_EQ(holder.Line(), "held");
        EXPECT_EQ(Live(), before + 3);
        holder.Kill();
        holder.Wait();
    }
    // Nothing tells the server of the death from here; it has to notice the broken connection
    // itself, so the count may fall a little later. The loop allows about five seconds for that.
    LONG now = Live();
    for (int i = 0; i < 500 && now != before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = Live();
    }
    EXPECT_EQ(now, before);
}

// A call that waits too long fails with RPC_E_TIMEOUT; one on a connection whose server died
// fails with RPC_E_DISCONNECTED; no server at all gives RPC_S_SERVER_UNAVAILABLE.
TEST_F(RemotingProcess, TimeoutsAndBrokenConnections) {
    com_ptr<ITestCalls> impatient;
    remoting::ConnectionOptions options;
    // The limit applies to this connection alone, as calls_ was made with the default options.
    options.call_timeout = std::chrono::milliseconds(100);
    ASSERT_EQ(Connect(impatient.put_void(), options), S_OK);
    EXPECT_EQ(impatient->Block(20000), RPC_E_TIMEOUT);
    // This goes out over calls_, not over the connection that timed out, and shows that the server
    // still answers other clients.
    EXPECT_EQ(calls_->Unblock(), S_OK);

    // The server ends without answering, so even the call that asks it to quit reports a lost
    // connection.
    EXPECT_EQ(calls_->Quit(), RPC_E_DISCONNECTED);
    LONG count = 0;
    EXPECT_EQ(calls_->Live(&count), RPC_E_DISCONNECTED);
    // The process must be gone before the next Connect, which could otherwise still reach it.
    server_->Wait();

    com_ptr<ITestCalls> none;
    EXPECT_EQ(Connect(none.put_void()), HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE));
}

// Only the same user, or root, may connect.
TEST(RemotingPeer, OnlyTheSameUserOrRootIsAllowed) {
    struct Case {
        uid_t self;
        uid_t peer;
        bool allowed;
    };
    // The rule is not symmetric: a root peer may reach user 1000, but peer 1000 may not reach a
    // server running as root.
    for (const Case c : {Case{1000, 1000, true}, Case{1000, 0, true}, Case{1000, 1001, false},
                         Case{0, 1000, false}, Case{0, 0, true}}) {
        EXPECT_EQ(remoting::PeerAllowed(c.self, c.peer), c.allowed) << c.self << " " << c.peer;
    }
}

// A local server learns its caller from the call context; outside a call there is none.
TEST_F(RemotingProcess, CallContextNamesTheCaller) {
    wchar_t own[256];
    DWORD size = 256;
    ASSERT_TRUE(GetUserNameW(own, &size));
    BSTR context = nullptr;
    BSTR impersonated = nullptr;
    ASSERT_EQ(calls_->Caller(&context, &impersonated), S_OK);
    // The server is a child of this test and runs as the same user, so both names must equal the
    // test's own.
    EXPECT_EQ(std::wstring(context), own);
    EXPECT_EQ(std::wstring(impersonated), own);
    SysFreeString(context);
    SysFreeString(impersonated);

    com_ptr<IServerSecurity> none;
    EXPECT_EQ(CoGetCallContext(IID_IServerSecurity, none.put_void()), RPC_E_CALL_COMPLETE);
    EXPECT_EQ(CoImpersonateClient(), RPC_E_CALL_COMPLETE);
    EXPECT_EQ(CoRevertToSelf(), RPC_E_CALL_COMPLETE);
}

// The process defaults reach new proxies; a blanket copies its identity at the call; objects
// of this process have no blanket.
TEST_F(RemotingProcess, BlanketsOfLocalProxies) {
    EXPECT_EQ(
        CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                             RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_DYNAMIC_CLOAKING, nullptr),
        S_OK);
    EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_NONE,
                                   RPC_C_IMP_LEVEL_IDENTIFY, nullptr, EOAC_NONE, nullptr),
              RPC_E_TOO_LATE);
    // calls_ was connected in SetUp, before the defaults were set, so a new proxy is needed to see
    // them.
    com_ptr<ITestCalls> fresh;
    ASSERT_EQ(Connect(fresh.put_void()), S_OK);
    DWORD level = 0;
    DWORD impersonation = 0;
    DWORD capabilities = 0;
    void* identity = nullptr;
    ASSERT_EQ(CoQueryProxyBlanket(fresh.get(), nullptr, nullptr, nullptr, &level, &impersonation,
                                  &identity, &capabilities),
              S_OK);
    EXPECT_EQ(level, RPC_C_AUTHN_LEVEL_PKT_PRIVACY);
    EXPECT_EQ(impersonation, RPC_C_IMP_LEVEL_IMPERSONATE);
    EXPECT_EQ(capabilities, EOAC_DYNAMIC_CLOAKING);
    EXPECT_EQ(identity, nullptr);

    std::u16string user = u"alice";
    std::u16string domain = u"CORP";
    std::u16string password = u"pw";
    // The lengths count UTF-16 units without a terminator: 5 for alice, 4 for CORP and 2 for pw.
    // The structure only points into the three strings, which must outlive the call that takes it.
    COAUTHIDENTITY given{
        reinterpret_cast<USHORT*>(user.data()),     5, reinterpret_cast<USHORT*>(domain.data()), 4,
        reinterpret_cast<USHORT*>(password.data()), 2, SEC_WINNT_AUTH_IDENTITY_UNICODE};
    ASSERT_EQ(
        CoSetProxyBlanket(fresh.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                          RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IDENTIFY, &given, EOAC_NONE),
        S_OK);
    // Same-length assignments overwrite the buffers in place, so a blanket that still pointed into
    // them would now show zeros instead of alice and CORP.
    user.assign(5, u'\0');
    domain.assign(4, u'\0');
    DWORD authn = 0;
    ASSERT_EQ(CoQueryProxyBlanket(fresh.get(), &authn, nullptr, nullptr, &level, &impersonation,
                                  &identity, nullptr),
              S_OK);
    EXPECT_EQ(authn, RPC_C_AUTHN_WINNT);
    EXPECT_EQ(level, RPC_C_AUTHN_LEVEL_PKT_PRIVACY) << "the default level keeps the proxy's";
    EXPECT_EQ(impersonation, RPC_C_IMP_LEVEL_IDENTIFY);
    ASSERT_NE(identity, nullptr);
    const auto* held = static_cast<const COAUTHIDENTITY*>(identity);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(held->User), held->UserLength),
              u"alice");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(held->Domain), held->DomainLength),
              u"CORP");
    // The password was given but is not handed back by the query.
    EXPECT_EQ(held->Password, nullptr);
    LONG count = 0;
    EXPECT_EQ(fresh->Live(&count), S_OK) << "local calls go on under the peer's user id";

    given.Flags = SEC_WINNT_AUTH_IDENTITY_ANSI;
    EXPECT_EQ(
        CoSetProxyBlanket(fresh.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                          RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IDENTIFY, &given, EOAC_NONE),
        E_INVALIDARG);

    // This sink is never sent to the server, so the pointer is the object itself and not a proxy.
    auto local = platform::MakeRefCounted<Sink>();
    EXPECT_EQ(
        CoSetProxyBlanket(local.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                          RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IDENTIFY, nullptr, EOAC_NONE),
        E_NOINTERFACE);
}
