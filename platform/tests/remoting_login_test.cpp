// Callers of a TLS server that have not logged in: a flood of wrong passwords leaves the calls of
// this computer's clients their rate; failed checks of one address are held back, and only a few
// of its checks wait at once; the oldest connection without a login is dropped for a new one,
// and one that does not log in by the deadline is dropped.
#include "server_child.h"

#include "com/account_store.h"
#include "com/objbase.h"
#include "com/remoting_connection.h"
#include "com/remoting_tls.h"
#include "kernel/user_name.h"
#include "testing/remote_calls.h"
#include "testing/temp_folder.h"

#include <arpa/inet.h>
#include <capnp/rpc-twoparty.h>
#include <gtest/gtest.h>
#include <kj/async-io.h>
#include <kj/compat/tls.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::com_ptr;
namespace remoting = platform::remoting;
namespace wire = platform::remoting::wire;
using Clock = std::chrono::steady_clock;

std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string CommonNameOf(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (certificate == nullptr) return {};
    char name[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name,
                              sizeof(name));
    X509_free(certificate);
    return name;
}

std::string OwnUser() {
    wchar_t name[256];
    DWORD size = 256;
    if (!GetUserNameW(name, &size)) return {};
    std::string text;
    for (const wchar_t* c = name; *c != 0; ++c) text += static_cast<char>(*c);
    return text;
}

// A TCP connection from a loopback address of our choice (all of 127/8 is this computer).
int ConnectFrom(const char* from, std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from, &source.sin_addr);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof(source)) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the server closed a plain connection, waiting up to a generous limit.
bool ClosedByServer(int fd) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 20000) != 1) return false;
    char byte;
    return recv(fd, &byte, 1, 0) <= 0;
}

bool StillOpen(int fd) {
    char byte;
    return recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
}

// A TLS peer of the server with the event loop of the thread it runs on, logging in as a client
// of another computer would.
class Peer {
public:
    Peer(kj::AsyncIoContext& io, const std::string& certificate, const char* from,
         std::uint16_t port)
        : io_(io), certificate_(certificate) {
        kj::TlsContext::Options options;
        options.useSystemTrustStore = false;
        options.trustedCertificates = kj::arrayPtr(&certificate_, 1);
        tls_ = kj::heap<kj::TlsContext>(kj::mv(options));
        const int fd = ConnectFrom(from, port);
        if (fd < 0) return;
        try {
            stream_ = tls_->wrapClient(io.lowLevelProvider->wrapSocketFd(
                                           fd, kj::LowLevelAsyncIoProvider::TAKE_OWNERSHIP),
                                       CommonNameOf(certificate))
                          .wait(io.waitScope);
            client_ = kj::heap<capnp::TwoPartyClient>(*stream_);
            host_ =
                kj::heap<wire::RemoteHost::Client>(client_->bootstrap().castAs<wire::RemoteHost>());
        } catch (const kj::Exception&) {
            stream_ = nullptr;
        }
    }

    bool connected() const { return client_.get() != nullptr; }

    kj::Promise<HRESULT> Send(const std::string& user, const std::string& password,
                              bool has_password = true) {
        auto request = host_->loginRequest();
        request.setUser(user);
        request.setDomain("");
        request.setHasPassword(has_password);
        request.setPassword(
            kj::arrayPtr(reinterpret_cast<const capnp::byte*>(password.data()), password.size()));
        return request.send()
            .then([](auto response) { return static_cast<HRESULT>(response.getResult()); })
            .catch_([](kj::Exception&&) { return RPC_E_DISCONNECTED; });
    }

    HRESULT Login(const std::string& user, const std::string& password, bool has_password = true) {
        if (!connected()) return RPC_E_DISCONNECTED;
        return Send(user, password, has_password).wait(io_.waitScope);
    }

    // Waits for the server to end the connection, up to a generous limit.
    bool Dropped() {
        if (!connected()) return true;
        char byte;
        return stream_->tryRead(&byte, 1, 1)
            .then([](std::size_t) { return true; }, [](kj::Exception&&) { return true; })
            .exclusiveJoin(
                io_.provider->getTimer().afterDelay(20 * kj::SECONDS).then([] { return false; }))
            .wait(io_.waitScope);
    }

private:
    kj::AsyncIoContext& io_;
    kj::TlsCertificate certificate_;
    kj::Own<kj::TlsContext> tls_;
    kj::Own<kj::AsyncIoStream> stream_;
    kj::Own<capnp::TwoPartyClient> client_;
    kj::Own<wire::RemoteHost::Client> host_;
};

// A server of this process on 127.0.0.1, with one account.
class RemotingLogin : public platform::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    void TearDown() override {
        server_.reset();
        CoUninitialize();
        TempFolderTest::TearDown();
    }

    void Start(remoting::TlsServerOptions options) {
        options.data_folder = root() / "server";
        ASSERT_EQ(remoting::TlsServer::Start(options, &server_), S_OK);
        ASSERT_EQ(remoting::AddAccount(options.data_folder, L"alice", L"right"), S_OK);
        certificate_ = Read(options.data_folder / "server.crt");
    }

    std::uint16_t port() const { return server_->Port(); }

    std::unique_ptr<remoting::TlsServer> server_;
    std::string certificate_;
    std::unique_ptr<kj::AsyncIoContext> loop_ =
        std::make_unique<kj::AsyncIoContext>(kj::setupAsyncIo());
    kj::AsyncIoContext& io_ = *loop_;
};

}  // namespace

// Wrong passwords and unknown users from many addresses at once, each on a new connection, while
// a client of this computer keeps calling: its rate stays within half of what it is without them.
TEST_F(RemotingLogin, FloodLeavesLocalCallsTheirRate) {
    const std::filesystem::path data = root() / "server";
    ASSERT_EQ(remoting::AddAccount(data, L"alice", L"right"), S_OK);
    platform::testing::Child server("tls-local", data.string());
    const std::string line = server.Line();
    ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
    const auto port = static_cast<std::uint16_t>(std::stoul(line.substr(5)));
    const std::string certificate = Read(data / "server.crt");

    com_ptr<ITestCalls> local;
    ASSERT_EQ(remoting::ConnectUnix((data / "local.sock").string(), platform::uuid_of<ITestCalls>(),
                                    local.put_void()),
              S_OK);

    // The flood names an account with a wrong password, or a user without an account (refused
    // without a key derivation).
    std::atomic<const char*> user{"alice"};
    std::atomic<bool> flooding{false};
    std::atomic<bool> stop{false};
    std::atomic<unsigned> next_address{0};
    std::atomic<unsigned> sent{0};
    std::atomic<unsigned> refused{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < 16; ++i) {
        flood.emplace_back([&] {
            auto io = kj::setupAsyncIo();
            while (!stop) {
                if (!flooding) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                // A new address each time, so that no wait for an address holds the flood back.
                const unsigned n = ++next_address;
                const std::string from =
                    "127.1." + std::to_string(n / 254 % 256) + "." + std::to_string(n % 254 + 1);
                Peer peer(io, certificate, from.c_str(), port);
                if (!peer.connected()) continue;
                ++sent;
                if (peer.Login(user.load(), "wrong") == E_ACCESSDENIED) ++refused;
            }
        });
    }

    // Calls answered in a window of two seconds.
    const auto rate = [&] {
        unsigned calls = 0;
        const auto end = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < end) {
            LONG live = 0;
            if (local->Live(&live) == S_OK) ++calls;
        }
        return calls;
    };
    for (const char* flooder : {"alice", "mallory"}) {
        SCOPED_TRACE(flooder);
        user = flooder;
        // Each attempt measures without and with the flood; a busy machine may spoil one of them.
        unsigned quiet = 0;
        unsigned loaded = 0;
        unsigned refused_in_window = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            flooding = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // checks drain
            quiet = rate();
            flooding = true;
            // The window opens once checks are being answered (slow to start under sanitizers).
            const unsigned started = refused;
            const auto limit = Clock::now() + std::chrono::seconds(60);
            while (refused == started && Clock::now() < limit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            const unsigned before = refused;
            loaded = rate();
            refused_in_window = refused - before;
            std::printf(
                "%s, attempt %d: %u local calls in 2 s alone, %u during the flood (%u wrong "
                "logins answered)\n",
                flooder, attempt + 1, quiet, loaded, refused_in_window);
            if (loaded * 2 >= quiet) break;
        }
        const std::string prefix = std::string(flooder) + "_";
        ::testing::Test::RecordProperty(prefix + "calls_alone", static_cast<int>(quiet));
        ::testing::Test::RecordProperty(prefix + "calls_flooded", static_cast<int>(loaded));
        ::testing::Test::RecordProperty(prefix + "wrong_logins_answered",
                                        static_cast<int>(refused_in_window));
        EXPECT_GT(quiet, 0u);
        EXPECT_GE(loaded * 2, quiet);
    }
    stop = true;
    // Each thread waits for the answer to its last login: the checks do run.
    for (auto& thread : flood) thread.join();
    EXPECT_GE(sent, 16u) << "the flood must have reached the server";
    EXPECT_GE(refused, 1u) << "the checks must have run";
}

// Failed checks from one address hold back the next ones from it, longer each time; the right
// password still gets in afterwards.
TEST_F(RemotingLogin, FailedChecksOfAnAddressAreHeldBack) {
    remoting::TlsServerOptions options;
    options.login_delay = std::chrono::milliseconds(200);
    Start(options);
    Peer peer(io_, certificate_, "127.0.0.5", port());
    ASSERT_TRUE(peer.connected());
    const auto start = Clock::now();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(peer.Login("alice", "wrong"), E_ACCESSDENIED);
    // After the first failure 200 ms, after the second 400 ms.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(600));
    EXPECT_EQ(peer.Login("alice", "right"), S_OK);
}

// Only a few checks of one address wait at once; the others are refused unchecked.
TEST_F(RemotingLogin, FewChecksOfAnAddressWaitAtOnce) {
    remoting::TlsServerOptions options;
    Start(options);
    Peer peer(io_, certificate_, "127.0.0.6", port());
    ASSERT_TRUE(peer.connected());
    std::vector<kj::Promise<HRESULT>> sent;
    for (int i = 0; i < 8; ++i) sent.push_back(peer.Send("alice", "right"));
    int admitted = 0;
    for (auto& answer : sent) {
        if (answer.wait(io_.waitScope) == S_OK) ++admitted;
    }
    EXPECT_GE(admitted, 1);
    EXPECT_LE(admitted, 4);
}

// A new connection without a login pushes out the oldest such one; a logged-in one stays.
TEST_F(RemotingLogin, OldestConnectionWithoutLoginIsDropped) {
    remoting::TlsServerOptions options;
    options.max_unauthenticated = 2;
    Start(options);
    Peer logged(io_, certificate_, "127.0.0.1", port());
    ASSERT_EQ(logged.Login(OwnUser(), "", false), S_OK);

    const int first = ConnectFrom("127.0.0.7", port());
    const int second = ConnectFrom("127.0.0.8", port());
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_TRUE(StillOpen(first));
    const int third = ConnectFrom("127.0.0.9", port());
    ASSERT_GE(third, 0);
    EXPECT_TRUE(ClosedByServer(first));
    EXPECT_TRUE(StillOpen(second));
    EXPECT_TRUE(StillOpen(third));
    EXPECT_EQ(logged.Login("alice", "right"), S_OK) << "the logged-in connection is kept";
    for (const int fd : {first, second, third}) close(fd);
}

// A connection that does not log in by the deadline after its handshake is dropped; one that
// logged in is kept.
TEST_F(RemotingLogin, ConnectionsWithoutLoginEndAtTheDeadline) {
    remoting::TlsServerOptions options;
    options.login_deadline = std::chrono::milliseconds(1000);
    Start(options);
    Peer logged(io_, certificate_, "127.0.0.1", port());
    ASSERT_EQ(logged.Login(OwnUser(), "", false), S_OK);
    Peer silent(io_, certificate_, "127.0.0.10", port());
    ASSERT_TRUE(silent.connected());
    EXPECT_TRUE(silent.Dropped());
    EXPECT_EQ(silent.Login("alice", "right"), RPC_E_DISCONNECTED);
    EXPECT_EQ(logged.Login("alice", "right"), S_OK);
}
