// The server over real loopback sockets: who is refused (used tokens, foreign Host headers and
// Origins, peers outside the allowed set, requests without the cookie), the headers every
// answer carries, input records checked and logged, frames reaching a page socket.
#include "server.h"

#include "beast_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace host {
namespace {

using test::CookieOf;
using test::Get;
using test::PageSocket;
using test::Request;
namespace http = test::http;

// What the server logged and the records it passed on, from its thread.
struct Recorder {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> lines;
    std::vector<InputRecord> records;

    ServerOptions Options() {
        ServerOptions options;
        options.log = [this](const std::string& line) {
            std::scoped_lock hold(lock);
            lines.push_back(line);
            changed.notify_all();
        };
        options.on_input = [this](InputRecord record) {
            std::scoped_lock hold(lock);
            records.push_back(std::move(record));
            changed.notify_all();
        };
        return options;
    }
    // Waits until lines + records reach count (a missed count fails the caller's checks).
    void WaitFor(std::size_t count) {
        std::unique_lock hold(lock);
        changed.wait_for(hold, std::chrono::seconds(10),
                         [&] { return lines.size() + records.size() >= count; });
    }
};

class ServerTest : public ::testing::Test {
protected:
    void Start(ServerOptions options) {
        server_ = std::make_unique<Server>(std::move(options));
        ASSERT_TRUE(server_->Start());
        port_ = server_->port();
        origin_ = "http://127.0.0.1:" + std::to_string(port_);
    }
    void SetUp() override { Start(recorder_.Options()); }

    Recorder recorder_;
    std::unique_ptr<Server> server_;
    unsigned short port_ = 0;
    std::string origin_;
};

// An address works once: it sets an HttpOnly, SameSite=Strict cookie and redirects to "/",
// then the same token is refused; the cookie opens the page.
TEST_F(ServerTest, TokenIsUsedUpByItsFirstRequest) {
    const std::string address = server_->gate().MintAddress();
    ASSERT_EQ(address.rfind("http://127.0.0.1:" + std::to_string(port_) + "/?t=", 0), 0u);
    const std::string target = address.substr(address.find("/?t="));
    const auto first = Get(port_, {target, "", ""});
    ASSERT_EQ(first.result(), http::status::see_other);
    EXPECT_EQ(first[http::field::location], "/");
    const std::string set_cookie(first[http::field::set_cookie]);
    EXPECT_NE(set_cookie.find("HttpOnly"), std::string::npos) << set_cookie;
    EXPECT_NE(set_cookie.find("SameSite=Strict"), std::string::npos) << set_cookie;
    const std::string cookie = set_cookie.substr(0, set_cookie.find(';'));

    EXPECT_EQ(Get(port_, {target, "", ""}).result(), http::status::forbidden)
        << "a used token is refused";
    EXPECT_EQ(Get(port_, {target, "", cookie}).result(), http::status::forbidden)
        << "even with a live cookie";
    const auto page = Get(port_, {"/", "", cookie});
    EXPECT_EQ(page.result(), http::status::ok);
    EXPECT_NE(page.body().find("/app.js"), std::string::npos);
    EXPECT_NE(page.body().find("rel=\"icon\" href=\"/favicon.svg\""), std::string::npos);
    const auto icon = Get(port_, {"/favicon.svg", "", cookie});
    EXPECT_EQ(icon.result(), http::status::ok);
    EXPECT_EQ(icon[http::field::content_type], "image/svg+xml");
    EXPECT_NE(icon.body().find("<svg"), std::string::npos);
    for (const Request& refused : {Request{"/", "", ""}, Request{"/app.js", "", "x=1"},
                                   Request{"/", "", "console_session=" + std::string(64, 'a')}}) {
        EXPECT_EQ(Get(port_, refused).result(), http::status::forbidden) << refused.cookie;
    }
}

// Two consoles on two ports in one browser: each cookie's name carries its server's port, so
// the browser keeps both and each server knows only its own; the other's value is refused.
TEST_F(ServerTest, EachPortHasItsOwnSessionCookie) {
    Recorder other_recorder;
    Server other(other_recorder.Options());
    ASSERT_TRUE(other.Start());
    const std::string mine = CookieOf(server_->gate().MintAddress());
    const std::string theirs = CookieOf(other.gate().MintAddress());
    EXPECT_EQ(mine.substr(0, mine.find('=')), "console_session_" + std::to_string(port_));
    EXPECT_EQ(theirs.substr(0, theirs.find('=')),
              "console_session_" + std::to_string(other.port()));
    const std::string both = theirs + "; " + mine;
    EXPECT_EQ(Get(port_, {"/", "", both}).result(), http::status::ok);
    EXPECT_EQ(Get(other.port(), {"/", "", both}).result(), http::status::ok);
    // The other's value under this server's name is no session here.
    const std::string borrowed =
        "console_session_" + std::to_string(port_) + theirs.substr(theirs.find('='));
    EXPECT_EQ(Get(port_, {"/", "", borrowed}).result(), http::status::forbidden);
    EXPECT_EQ(Get(other.port(), {"/", "", mine}).result(), http::status::forbidden);
    other.Stop();
}

// Every answer, refusals included, carries the strict policy and no-sniff headers.
TEST_F(ServerTest, AnswersCarryTheSecurityHeaders) {
    const std::string cookie = CookieOf(server_->gate().MintAddress());
    for (const Request& request :
         {Request{"/", "", cookie}, Request{"/", "", ""}, Request{"/missing", "", cookie}}) {
        const auto response = Get(port_, request);
        const std::string policy(response["Content-Security-Policy"]);
        EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << request.target;
        EXPECT_NE(policy.find("script-src 'self'"), std::string::npos);
        EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
        EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
        EXPECT_EQ(response["X-Content-Type-Options"], "nosniff");
    }
}

// A Host header that is not this server's loopback name is refused, the cookie notwithstanding
// (a page of another site that resolves its name to 127.0.0.1).
TEST_F(ServerTest, ForeignHostHeaderIsRefused) {
    const std::string cookie = CookieOf(server_->gate().MintAddress());
    ASSERT_FALSE(cookie.empty());
    const std::string port = std::to_string(port_);
    struct Case {
        std::string host;
        http::status expected;
    };
    const Case cases[] = {
        {"127.0.0.1:" + port, http::status::ok},
        {"localhost:" + port, http::status::ok},
        {"evil.example:" + port, http::status::forbidden},
        {"127.0.0.1", http::status::forbidden},
        {"127.0.0.1:1" + port, http::status::forbidden},
        {"localhost.evil.example:" + port, http::status::forbidden},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Get(port_, {"/", c.host, cookie}).result(), c.expected) << c.host;
    }
    // A token offered under a foreign Host is not used up.
    const std::string address = server_->gate().MintAddress();
    const std::string target = address.substr(address.find("/?t="));
    EXPECT_EQ(Get(port_, {target, "evil.example:" + port, ""}).result(), http::status::forbidden);
    EXPECT_EQ(Get(port_, {target, "", ""}).result(), http::status::see_other);
}

// The socket upgrade needs the cookie and the page's own Origin.
TEST_F(ServerTest, PageSocketNeedsCookieAndOwnOrigin) {
    const std::string cookie = CookieOf(server_->gate().MintAddress());
    const std::string port = std::to_string(port_);
    struct Case {
        const char* label;
        std::string cookie;
        std::string origin;
        bool connects;
    };
    const Case cases[] = {
        {"own origin", cookie, origin_, true},
        {"localhost origin", cookie, "http://localhost:" + port, true},
        {"no origin", cookie, "", false},
        {"foreign origin", cookie, "http://evil.example:" + port, false},
        {"other port", cookie, "http://127.0.0.1:1" + port, false},
        {"https origin", cookie, "https://127.0.0.1:" + port, false},
        {"no cookie", "", origin_, false},
    };
    for (const Case& c : cases) {
        PageSocket socket(port_, c.cookie, c.origin);
        EXPECT_EQ(socket.connected(), c.connects) << c.label;
    }
}

// A peer the policy does not allow is closed before it is read; the check itself takes only
// loopback addresses.
TEST_F(ServerTest, PeerOutsideThePolicyIsRefused) {
    ServerOptions options = recorder_.Options();
    options.peer_allowed = [](const boost::asio::ip::address& address) {
        return IsLoopbackPeer(address) && address != boost::asio::ip::make_address("127.0.0.2");
    };
    server_.reset();
    Start(std::move(options));
    const std::string cookie = CookieOf(server_->gate().MintAddress());
    EXPECT_EQ(Get(port_, {"/", "", cookie}, "127.0.0.1").result(), http::status::ok);
    EXPECT_EQ(Get(port_, {"/", "", cookie}, "127.0.0.2").result(), http::status::unknown)
        << "the connection is closed unanswered";
    recorder_.WaitFor(1);
    std::scoped_lock hold(recorder_.lock);
    ASSERT_EQ(recorder_.lines.size(), 1u);
    EXPECT_EQ(recorder_.lines[0], "refused a connection from a peer that is not local");

    struct Peer {
        const char* address;
        bool loopback;
    };
    for (const Peer& peer :
         {Peer{"127.0.0.1", true}, Peer{"127.3.4.5", true}, Peer{"::1", true},
          Peer{"::ffff:127.0.0.1", true}, Peer{"10.0.0.1", false}, Peer{"192.168.1.2", false},
          Peer{"::ffff:10.0.0.1", false}, Peer{"fe80::1", false}, Peer{"0.0.0.0", false}}) {
        EXPECT_EQ(IsLoopbackPeer(boost::asio::ip::make_address(peer.address)), peer.loopback)
            << peer.address;
    }
}

// Bad records are refused and logged without their content; good ones pass on in order.
TEST_F(ServerTest, BadInputRecordsAreRefusedAndLogged) {
    const std::string cookie = CookieOf(server_->gate().MintAddress());
    PageSocket socket(port_, cookie, origin_);
    ASSERT_TRUE(socket.connected());
    socket.Send(R"({"t":"key","vk":65,"down":true,"ch":"a"})");
    socket.Send(R"({"t":"key","vk":65,"down":true,"ch":"secret-text"})");
    socket.Send(R"({"t":"pointer","a":"down","x":99999,"y":1})");
    socket.Send("not json");
    socket.Send(R"({"t":"resize","w":1024,"h":768})");
    recorder_.WaitFor(5);
    {
        std::scoped_lock hold(recorder_.lock);
        ASSERT_EQ(recorder_.records.size(), 2u);
        EXPECT_EQ(recorder_.records[0].inputs.at(0).ki.wScan, L'a');
        EXPECT_EQ(recorder_.records[1].kind, InputRecord::Kind::kResize);
        EXPECT_EQ(recorder_.lines, (std::vector<std::string>{
                                       "refused an input record: character not one character",
                                       "refused an input record: pointer position out of range",
                                       "refused an input record: not a JSON object"}));
        for (const std::string& line : recorder_.lines) {
            EXPECT_EQ(line.find("secret"), std::string::npos) << "content never logged";
        }
    }
    // An oversized message ends the socket.
    socket.Send(std::string(kMaxRecordBytes + 1, ' '));
    EXPECT_EQ(socket.Read().find("\"t\":\"frame\""), std::string::npos);
    recorder_.WaitFor(6);
    std::scoped_lock hold(recorder_.lock);
    EXPECT_EQ(recorder_.lines.back(), "refused an input record: message too long");
}

Snapshot OneWindow(std::uint64_t seq, const std::string& ops) {
    Snapshot snapshot;
    snapshot.seq = seq;
    WindowSnapshot window;
    window.id = 7;
    window.width = 100;
    window.height = 50;
    window.tree = R"({"id":7,"role":"dialog","name":"w","r":[0,0,100,50],"s":[],"children":[]})";
    window.layers.push_back(LayerSnapshot{7, 0, 0, 100, 50, ops, ""});
    snapshot.windows.push_back(window);
    return snapshot;
}

// A page socket that does not read while many snapshots are published gets, once it reads,
// far fewer frames than were published, and the last one is the newest.
TEST_F(ServerTest, FramesCoalesceUnderASlowReader) {
    const std::string cookie = CookieOf(server_->gate().MintAddress());
    PageSocket socket(port_, cookie, origin_);
    ASSERT_TRUE(socket.connected());
    // Large frames fill the socket's buffers quickly.
    const std::string big = "[{\"k\":7,\"tx\":\"" + std::string(200'000, 'x') + "\"}]";
    constexpr int kPublished = 200;
    for (int i = 1; i <= kPublished; ++i) {
        server_->Publish(std::make_shared<Snapshot>(
            OneWindow(static_cast<std::uint64_t>(i),
                      big.substr(0, big.size() - 4) + std::to_string(i) + "\"}]")));
    }
    int frames = 0;
    std::string last_seq;
    for (;;) {
        const std::string message = socket.Read();
        ASSERT_FALSE(message.empty());
        if (message.find("\"t\":\"frame\"") != std::string::npos) ++frames;
        if (message.find("\"t\":\"seq\"") != std::string::npos) {
            last_seq = message;
            if (message.find("\"n\":" + std::to_string(kPublished)) != std::string::npos) break;
        }
    }
    EXPECT_LT(frames, kPublished / 2) << "frames were not coalesced";
    EXPECT_GE(frames, 1);
}

}  // namespace
}  // namespace host
