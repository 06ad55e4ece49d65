// COM calls into another process over a Unix socket: arguments of every kind, out values and
// HRESULTs, callbacks into the client, references released when a client dies, broken
// connections, timeouts and the same-user check.
#include "com/objbase.h"
#include "com/ref_counted.h"
#include "com/remoting_connection.h"
#include "com/safearray.h"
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

// A child process running the test server program, with its stdin and stdout as pipes.
class Child {
public:
    Child(const std::string& mode, const std::string& socket) {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            close(in[1]);
            close(out[0]);
            execl(REMOTE_CALLS_SERVER, REMOTE_CALLS_SERVER, mode.c_str(), socket.c_str(), nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        stdout_ = fdopen(out[0], "r");
    }
    ~Child() {
        if (stdin_ >= 0) close(stdin_);
        if (pid_ > 0) Wait();
        if (stdout_ != nullptr) fclose(stdout_);
    }
    // The next line the child prints (without its end), empty when it ends first.
    std::string Line() {
        char buffer[64];
        if (stdout_ == nullptr || fgets(buffer, sizeof(buffer), stdout_) == nullptr) return {};
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    }
    void Kill() { kill(pid_, SIGKILL); }
    int Wait() {
        int status = 0;
        if (pid_ > 0) waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    FILE* stdout_ = nullptr;
};

class Sink final : public platform::RefCounted<ISink> {
public:
    HRESULT Notify(BSTR text) noexcept override {
        std::lock_guard lock(mutex_);
        heard_.emplace_back(text, SysStringLen(text));
        return S_OK;
    }
    ULONG References() {
        AddRef();
        return Release();
    }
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
    void SetUp() override {
        TempFolderTest::SetUp();
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        socket_ = (root() / "calls.sock").string();
        server_ = std::make_unique<Child>("serve", socket_);
        ASSERT_EQ(server_->Line(), "ready");
        ASSERT_EQ(Connect(calls_.put_void()), S_OK);
    }
    void TearDown() override {
        calls_.reset();
        server_.reset();
        CoUninitialize();
        TempFolderTest::TearDown();
    }
    HRESULT Connect(void** out, remoting::ConnectionOptions options = {}) {
        return remoting::ConnectUnix(socket_, platform::uuid_of<ITestCalls>(), out, options);
    }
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
    const GUID id = {0x10, 0x20, 0x30, {1, 2, 3, 4, 5, 6, 7, 8}};
    unique_bstr text(SysAllocString(L"mixed"));
    SAFEARRAYBOUND bounds[] = {{2, 0}, {2, 1}};
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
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
    EXPECT_EQ(VariantClear(&value), S_OK);

    BSTR reversed = SysAllocString(L"abc");
    ASSERT_EQ(calls_->Reverse(&reversed), S_OK);
    EXPECT_EQ(std::wstring(reversed), L"cba");
    SysFreeString(reversed);
}

// A failure HRESULT comes back as it is, and out values of a failed call stay cleared.
TEST_F(RemotingProcess, FailuresComeBackAndClearOutValues) {
    for (const HRESULT code : {E_ACCESSDENIED, E_INVALIDARG, S_FALSE, S_OK}) {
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
    EXPECT_EQ(Live(), before) << "the last proxy's Release releases the object";

    auto sink = platform::MakeRefCounted<Sink>();
    ASSERT_EQ(calls_->Advise(sink.get()), S_OK);
    unique_bstr event(SysAllocString(L"event"));
    ASSERT_EQ(calls_->Fire(event.get()), S_OK);
    EXPECT_EQ(sink->Heard(), (std::vector<std::wstring>{L"advised", L"event"}));
    ASSERT_EQ(calls_->Fire(nullptr), S_OK);
    // The server dropped its proxy: only ours is left once the release has arrived.
    for (int i = 0; i < 500 && sink->References() > 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(sink->References(), 1u);
}

// The references a client held go when its process dies.
TEST_F(RemotingProcess, ReferencesOfADeadClientAreReleased) {
    const LONG before = Live();
    {
        Child holder("hold", socket_);
        ASSERT_EQ(holder.Line(), "held");
        EXPECT_EQ(Live(), before + 3);
        holder.Kill();
        holder.Wait();
    }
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
    options.call_timeout = std::chrono::milliseconds(100);
    ASSERT_EQ(Connect(impatient.put_void(), options), S_OK);
    EXPECT_EQ(impatient->Block(20000), RPC_E_TIMEOUT);
    EXPECT_EQ(calls_->Unblock(), S_OK);

    EXPECT_EQ(calls_->Quit(), RPC_E_DISCONNECTED);
    LONG count = 0;
    EXPECT_EQ(calls_->Live(&count), RPC_E_DISCONNECTED);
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
    for (const Case c : {Case{1000, 1000, true}, Case{1000, 0, true}, Case{1000, 1001, false},
                         Case{0, 1000, false}, Case{0, 0, true}}) {
        EXPECT_EQ(remoting::PeerAllowed(c.self, c.peer), c.allowed) << c.self << " " << c.peer;
    }
}
