// "host url": the socket mints a working one-time address for the same user only.
#include "url_socket.h"

#include "beast_client.h"
#include "server.h"

#include "testing/environment.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace host {
namespace {

// What the socket answered is printed only when it is one clean line.
TEST(UrlSocket, AddressFromAnswer) {
    struct Case {
        std::string answer;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/?t=ab\n", "http://127.0.0.1:8080/?t=ab"},
        {"http://127.0.0.1:8080/?t=ab\nmore\n", "http://127.0.0.1:8080/?t=ab"},
        {"http://127.0.0.1:8080/?t=ab", std::nullopt},
        {"\n", std::nullopt},
        {"", std::nullopt},
        {"http://x/\x1b]0;title\x07\n", std::nullopt},
        {"http://x/\r\n", std::nullopt},
        {std::string("a\0b\n", 4), std::nullopt},
        {"a\x7f\n", std::nullopt},
        {std::string(512, 'a') + "\n", std::string(512, 'a')},
        {std::string(513, 'a') + "\n", std::nullopt},
        {"\xd0\xb0\n", "\xd0\xb0"},
    };
    for (const Case& c : cases) EXPECT_EQ(AddressFromAnswer(c.answer), c.address) << c.answer;
}

// Only the program's own user may ask.
TEST(UrlSocket, PeerCheckTakesOnlyTheSameUser) {
    struct Case {
        uid_t peer;
        uid_t self;
        bool allowed;
    };
    for (const Case& c : {Case{1000, 1000, true}, Case{0, 1000, false}, Case{1001, 1000, false},
                          Case{1000, 0, false}, Case{0, 0, true}}) {
        EXPECT_EQ(PeerMayAsk(c.peer, c.self), c.allowed) << c.peer << " asks " << c.self;
    }
}

using UrlSocketTest = platform::testing::TempFolderTest;

// The socket is 0600; each request gets a fresh address whose token opens the page once.
TEST_F(UrlSocketTest, MintsAWorkingAddress) {
    Server server(ServerOptions{});
    ASSERT_TRUE(server.Start());
    const std::filesystem::path path = root() / "url.sock";
    UrlSocketServer url([&server] { return server.gate().MintAddress(); }, nullptr);
    ASSERT_TRUE(url.Start(path));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::optional<std::string> first = RequestAddress(path);
    const std::optional<std::string> second = RequestAddress(path);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*first, *second);
    const std::string cookie = test::CookieOf(*first);
    ASSERT_FALSE(cookie.empty());
    EXPECT_EQ(test::Get(server.port(), {"/", "", cookie}).result(), test::http::status::ok);
    EXPECT_TRUE(test::CookieOf(*first).empty()) << "used up";
    EXPECT_FALSE(test::CookieOf(*second).empty());
    url.Stop();
    EXPECT_FALSE(RequestAddress(path).has_value()) << "nobody listens after Stop";
}

// The runtime folder is the user's own and closed to others.
TEST_F(UrlSocketTest, RuntimeFolderIsPrivate) {
    platform::testing::ScopedEnvironment environment;
    environment.Set("XDG_RUNTIME_DIR", root().string());
    const auto made = RuntimeFolder();
    ASSERT_TRUE(made.has_value());
    struct stat info {};
    ASSERT_EQ(::stat(made->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());
    ::chmod(made->c_str(), 0755);
    EXPECT_FALSE(RuntimeFolder().has_value()) << "a folder others may enter is refused";
}

}  // namespace
}  // namespace host
