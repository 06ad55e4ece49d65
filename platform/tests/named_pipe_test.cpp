// Pipe clients: names, one message per write, the failures a client tells apart, and the check
// that the server runs as the same user, against real Unix socket servers.
#include "kernel/file.h"
#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/namedpipe.h"
#include "kernel/pipe_socket.h"
#include "kernel/winerror.h"
#include "testing/pipe_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

using platform::testing::PipeServer;

class NamedPipe : public platform::testing::PipeFolderTest {};

HANDLE OpenClient(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

bool Send(HANDLE pipe, const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

}  // namespace

// Pipe names are case-insensitive and take either separator; other paths are no local pipes.
TEST_F(NamedPipe, SocketPathOfAPipeName) {
    const std::string folder = platform::PipeFolder() + "/";
    EXPECT_EQ(folder, root().string() + "/pipes/");
    struct Case {
        const char* label;
        std::wstring path;
        std::optional<std::string> socket;
    };
    const Case cases[] = {
        {"plain", L"\\\\.\\pipe\\Trace", folder + "trace"},
        {"forward slashes", L"//./PIPE/trace", folder + "trace"},
        {"separator inside the name", L"\\\\.\\pipe\\a\\b c", folder + "a%2Fb%20c"},
        {"non-ASCII", L"\\\\.\\pipe\\Журнал", folder + "%D0%B6%D1%83%D1%80%D0%BD%D0%B0%D0%BB"},
        {"empty name", L"\\\\.\\pipe\\", std::nullopt},
        {"remote", L"\\\\server\\pipe\\trace", std::nullopt},
        {"a file", L"/tmp/trace", std::nullopt},
        {"too long", L"\\\\.\\pipe\\" + std::wstring(120, L'x'), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::PipeSocketPath(c.path), c.socket) << c.label;
}

// Each write arrives as one message, however the writes are sized, and a flush returns only
// once the server has read them.
TEST_F(NamedPipe, OneMessagePerWrite) {
    PipeServer server(L"\\\\.\\pipe\\trace");
    HANDLE pipe = OpenClient(L"\\\\.\\PIPE\\Trace");
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD mode = PIPE_READMODE_MESSAGE;
    EXPECT_TRUE(SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr));
    const int client = server.Accept();
    const std::string big(40000, 'b');
    ASSERT_TRUE(Send(pipe, "first"));
    ASSERT_TRUE(Send(pipe, big));
    ASSERT_TRUE(Send(pipe, "third"));
    std::atomic<bool> unread_after_flush{true};
    std::thread flusher([&] {
        EXPECT_TRUE(FlushFileBuffers(pipe));
        unread_after_flush = server.HasMessage(client);
    });
    EXPECT_EQ(server.Receive(client), "first");
    EXPECT_EQ(server.Receive(client), big);
    EXPECT_EQ(server.Receive(client), "third");
    flusher.join();
    EXPECT_FALSE(unread_after_flush);
    EXPECT_TRUE(CloseHandle(pipe));
    EXPECT_EQ(server.Receive(client), std::nullopt) << "the client's close ends the connection";
}

// A missing pipe, a server gone, a full queue and a remote pipe each give their own code.
TEST_F(NamedPipe, OpenFailures) {
    const std::wstring name = L"\\\\.\\pipe\\trace";
    SetLastError(0);
    EXPECT_EQ(OpenClient(name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(WaitNamedPipeW(name.c_str(), NMPWAIT_USE_DEFAULT_WAIT));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    {
        PipeServer server(name, 0);  // one waiting client at most
        EXPECT_TRUE(WaitNamedPipeW(name.c_str(), NMPWAIT_USE_DEFAULT_WAIT));
        HANDLE first = OpenClient(name);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        EXPECT_EQ(OpenClient(name), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_PIPE_BUSY);
        server.Accept();
        HANDLE second = OpenClient(name);
        EXPECT_NE(second, INVALID_HANDLE_VALUE) << "an accepted client frees its place";
        CloseHandle(second);
        CloseHandle(first);
    }

    // A socket file left behind by a server that is gone.
    const int stale = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = *platform::PipeSocketPath(name);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    EXPECT_EQ(OpenClient(name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(OpenClient(L"\\\\server\\pipe\\trace"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
    EXPECT_FALSE(WaitNamedPipeW(L"\\\\server\\pipe\\trace", 0));
    EXPECT_EQ(GetLastError(), ERROR_BAD_PATHNAME);
}

// After the server closes its end, writes report a pipe being closed and reads a broken pipe;
// the client's handle stays valid until closed.
TEST_F(NamedPipe, ServerClosingItsEnd) {
    PipeServer server(L"\\\\.\\pipe\\trace");
    HANDLE pipe = CreateFileW(L"\\\\.\\pipe\\trace", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    server.Disconnect(server.Accept());
    EXPECT_FALSE(Send(pipe, "lost"));
    EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
    char buffer[8];
    DWORD read = 0;
    EXPECT_FALSE(ReadFile(pipe, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    EXPECT_TRUE(FlushFileBuffers(pipe)) << "nothing is waiting for a reader that is gone";
    EXPECT_TRUE(CloseHandle(pipe));

    DWORD mode = PIPE_READMODE_MESSAGE;
    EXPECT_FALSE(SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A server of another user could read whatever the client sends: the client refuses it.
TEST_F(NamedPipe, RefusesAServerOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to serve the pipe as another user";
    const std::wstring name = L"\\\\.\\pipe\\trace";
    const std::string path = *platform::PipeSocketPath(name);
    ASSERT_EQ(::chmod(root().c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(platform::PipeFolder().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(platform::PipeFolder().c_str(), 0777), 0);
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte = 0;
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
        const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 4) != 0) {
            ::_exit(2);
        }
        if (::write(ready[1], &byte, 1) != 1 || ::read(done[0], &byte, 1) < 0) ::_exit(3);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    SetLastError(0);
    EXPECT_EQ(OpenClient(name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_EQ(::write(done[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}
