// How long a connection lives: a server's connection kept only by a callback proxy that one of
// its own objects holds ends cleanly when the client leaves after the server is gone.
#include "com/objbase.h"
#include "com/ref_counted.h"
#include "com/remoting_connection.h"
#include "testing/remote_calls.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using platform::com_ptr;
namespace remoting = platform::remoting;

class Sink final : public platform::RefCounted<ISink> {
public:
    HRESULT Notify(BSTR) noexcept override { return S_OK; }
};

// Keeps the sink it is advised of, and says when it is gone; the keepers it creates say so
// through made.
class Keeper final : public platform::RefCounted<ITestCalls> {
public:
    Keeper(std::shared_ptr<std::atomic<bool>> gone, std::shared_ptr<std::atomic<bool>> made)
        : gone_(std::move(gone)), made_(std::move(made)) {}
    ~Keeper() override {
        sink_.reset();
        *gone_ = true;
    }
    HRESULT Advise(ISink* sink) noexcept override {
        sink_ = com_ptr<ISink>(sink);
        return S_OK;
    }
    HRESULT Mix(LONG, ULONGLONG, BSTR, REFGUID, VARIANT, LONG*, BSTR*, GUID*,
                VARIANT*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT Reverse(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT Fail(LONG, LONG*) noexcept override { return E_NOTIMPL; }
    HRESULT Create(ITestCalls** made) noexcept override {
        *made = new (std::nothrow) Keeper(made_, made_);
        return *made == nullptr ? E_OUTOFMEMORY : S_OK;
    }
    HRESULT Live(LONG*) noexcept override { return E_NOTIMPL; }
    HRESULT Fire(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT Block(LONG) noexcept override { return E_NOTIMPL; }
    HRESULT Unblock() noexcept override { return E_NOTIMPL; }
    HRESULT Quit() noexcept override { return E_NOTIMPL; }
    HRESULT Pid(LONG*) noexcept override { return E_NOTIMPL; }
    HRESULT Caller(BSTR*, BSTR*) noexcept override { return E_NOTIMPL; }

private:
    std::shared_ptr<std::atomic<bool>> gone_;
    std::shared_ptr<std::atomic<bool>> made_;
    com_ptr<ISink> sink_;
};

class RemotingLifetime : public platform::testing::TempFolderTest {};

}  // namespace

// The client leaving drops the keeper it was given, the sink proxy with it, and so the last
// hold on the server's connection, all inside that connection's own disconnect: the
// connection must not be destroyed under it (the event loop crashed there).
TEST_F(RemotingLifetime, LastHoldOnAConnectionDroppedByItsOwnDisconnect) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const std::string socket = (root() / "keeper.sock").string();
    auto root_gone = std::make_shared<std::atomic<bool>>(false);
    auto gone = std::make_shared<std::atomic<bool>>(false);
    for (int round = 0; round < 3; ++round) {
        *gone = false;
        std::unique_ptr<remoting::UnixServer> server;
        {
            auto keeper = platform::MakeRefCounted<Keeper>(root_gone, gone);
            com_ptr<IUnknown> root;
            ASSERT_EQ(keeper->QueryInterface(IID_IUnknown, root.put_void()), S_OK);
            ASSERT_EQ(remoting::UnixServer::Start(socket, std::move(root), &server), S_OK);
        }
        com_ptr<ITestCalls> calls;
        ASSERT_EQ(remoting::ConnectUnix(socket, platform::uuid_of<ITestCalls>(), calls.put_void()),
                  S_OK);
        com_ptr<ITestCalls> kept;
        ASSERT_EQ(calls->Create(kept.put()), S_OK);
        auto sink = platform::MakeRefCounted<Sink>();
        ASSERT_EQ(kept->Advise(sink.get()), S_OK);
        server.reset();
        calls.reset();
        kept.reset();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!*gone && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(*gone) << "round " << round;
    }
    CoUninitialize();
}
