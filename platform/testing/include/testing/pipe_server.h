// A pipe server for tests: listens on the Unix socket of a pipe name, accepts clients and
// receives their messages; and a fixture whose pipes live in a temporary runtime folder.
#pragma once

#include "kernel/pipe_socket.h"
#include "testing/environment.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::testing {

class PipeServer {
public:
    // Serves pipe_path; at most backlog + 1 clients may wait to be accepted.
    explicit PipeServer(const std::wstring& pipe_path, int backlog = 16) {
        const auto path = platform::PipeSocketPath(pipe_path);
        if (!path) throw std::invalid_argument("no pipe path");
        path_ = *path;
        ::mkdir(platform::PipeFolder().c_str(), 0700);
        ::unlink(path_.c_str());
        listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, backlog) != 0) {
            throw std::runtime_error("cannot serve " + path_ + ": " + std::strerror(errno));
        }
    }
    ~PipeServer() {
        Stop();
        for (const int connection : connections_) {
            if (connection >= 0) ::close(connection);
        }
    }
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    // True when a client waits to be accepted.
    bool HasClient() const {
        pollfd state{listener_, POLLIN, 0};
        return ::poll(&state, 1, 0) > 0 && (state.revents & POLLIN) != 0;
    }
    // Waits for the next client; its number for Receive and Disconnect.
    int Accept() {
        connections_.push_back(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
        return static_cast<int>(connections_.size()) - 1;
    }
    // The next message of the client (waits for it); empty once the client has gone.
    std::optional<std::string> Receive(int client) {
        std::string message(1 << 16, '\0');
        const ssize_t length = ::recv(connections_.at(client), message.data(), message.size(), 0);
        if (length <= 0) return std::nullopt;
        message.resize(length);
        return message;
    }
    // True when a message of the client is waiting.
    bool HasMessage(int client) {
        char byte;
        return ::recv(connections_.at(client), &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0;
    }
    // Closes the server's end of that client's connection.
    void Disconnect(int client) {
        ::close(connections_.at(client));
        connections_.at(client) = -1;
    }
    // Stops listening and removes the socket: the pipe no longer exists.
    void Stop() {
        if (listener_ < 0) return;
        ::close(listener_);
        ::unlink(path_.c_str());
        listener_ = -1;
    }

    const std::string& socket_path() const { return path_; }

private:
    std::string path_;
    int listener_ = -1;
    std::vector<int> connections_;
};

// A temporary folder that is also the runtime folder of the test's pipes.
class PipeFolderTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        environment_.Set("XDG_RUNTIME_DIR", root().string());
    }
    void TearDown() override {
        environment_.Restore();
        TempFolderTest::TearDown();
    }

private:
    ScopedEnvironment environment_;
};

}  // namespace platform::testing
