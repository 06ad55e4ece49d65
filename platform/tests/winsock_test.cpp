// Winsock start-up counting and host names.
#include "winsock/winsock2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A started library for the length of a test.
class Started : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data_), 0); }
    void TearDown() override { EXPECT_EQ(WSACleanup(), 0); }
    WSADATA data_{};
};

}  // namespace

// Versions below 1.1 are refused; later ones are capped at 2.2; clean-up is counted.
TEST(Winsock, StartupVersionsAndCounting) {
    WSADATA data{};
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), nullptr), WSAEFAULT);
    ASSERT_EQ(WSAStartup(MAKEWORD(3, 1), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    char name[256];
    EXPECT_EQ(gethostname(name, static_cast<int>(sizeof name)), SOCKET_ERROR) << "not started";
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(gethostbyname("localhost"), nullptr);
}

// The host name fits or fails with WSAEFAULT; localhost and dotted addresses resolve.
TEST_F(Started, HostNamesAndLookups) {
    char name[256];
    ASSERT_EQ(gethostname(name, static_cast<int>(sizeof name)), 0);
    const std::size_t length = std::strlen(name);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(gethostname(name, static_cast<int>(length)), SOCKET_ERROR) << "no room for the NUL";
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);

    const hostent* host = gethostbyname("127.0.0.1");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->h_addrtype, 2);
    EXPECT_EQ(host->h_length, 4);
    ASSERT_NE(host->h_addr_list[0], nullptr);
    const unsigned char loopback[] = {127, 0, 0, 1};
    EXPECT_EQ(std::memcmp(host->h_addr_list[0], loopback, 4), 0);
    EXPECT_EQ(host->h_aliases[0], nullptr);

    EXPECT_EQ(gethostbyname("no-such-host.invalid"), nullptr);
    EXPECT_NE(WSAGetLastError(), 0);
}
