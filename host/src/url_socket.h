// The running program's Unix socket that mints new one-time addresses for "host url": in a
// folder only this user may enter, the socket itself 0600, each peer's uid checked.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace host {

// $XDG_RUNTIME_DIR/console-host, else /tmp/host-UID; made 0700 when missing. Nullopt when it
// cannot be made or belongs to someone else or others may enter it.
std::optional<std::filesystem::path> RuntimeFolder();
// The socket's path in the runtime folder.
std::filesystem::path UrlSocketPath(const std::filesystem::path& folder);

// Whether a peer may have an address: only the user the program runs as.
bool PeerMayAsk(uid_t peer, uid_t self);

class UrlSocketServer {
public:
    // mint gives a new address for each peer that may ask; log gets refusals.
    UrlSocketServer(std::function<std::string()> mint, std::function<void(const std::string&)> log)
        : mint_(std::move(mint)), log_(std::move(log)) {}
    ~UrlSocketServer();
    UrlSocketServer(const UrlSocketServer&) = delete;
    UrlSocketServer& operator=(const UrlSocketServer&) = delete;

    // Listens at path (a stale socket there is replaced) on a thread of its own; false when it
    // cannot.
    bool Start(const std::filesystem::path& path);
    void Stop();

private:
    void Serve();

    std::function<std::string()> mint_;
    std::function<void(const std::string&)> log_;
    std::filesystem::path path_;
    int listener_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::thread thread_;
};

// Asks the program listening at path for a new address; nullopt when none answers or the
// answer is no address (AddressFromAnswer).
std::optional<std::string> RequestAddress(const std::filesystem::path& path);

// The address an answer gives: its first line, without the line break; nullopt when there is
// no line break, or the line is empty, longer than 512 bytes or holds a control character.
std::optional<std::string> AddressFromAnswer(std::string_view answer);

}  // namespace host
