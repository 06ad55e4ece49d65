// One request a connection: the peer's credentials are checked, then one line is written.
#include "url_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

// Bounds both what RequestAddress gathers and the line AddressFromAnswer accepts.
constexpr std::size_t kMaxAnswer = 512;

bool FillAddress(const std::filesystem::path& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    const std::string text = path.string();
    // The terminating zero must fit too, so a path that exactly fills sun_path is refused rather
    // than cut.
    if (text.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, text.c_str(), text.size() + 1);
    return true;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // MSG_NOSIGNAL turns a peer that has hung up into an error return; a plain send would
        // raise SIGPIPE, which ends the process by default.
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // send may take part of the text; the loop goes on from the first unsent byte.
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::filesystem::path> RuntimeFolder() {
    const uid_t self = ::getuid();
    std::filesystem::path folder;
    // An empty variable counts as unset.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
        folder = std::filesystem::path(runtime) / "console-host";
    } else {
        folder = "/tmp/host-" + std::to_string(self);
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat info {};
    // An existing folder passes mkdir, so its state is checked here. lstat does not follow a
    // symbolic link, so a link under this name is refused as no directory. Mode 0700 passes; 0750
    // leaves 050 under the mask and fails.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != self ||
        (info.st_mode & 077) != 0) {
        return std::nullopt;
    }
    return folder;
}

std::filesystem::path UrlSocketPath(const std::filesystem::path& folder) {
    return folder / "url.sock";
}

// Equality is the whole rule: root (uid 0) is refused too when the program runs as uid 1000.
bool PeerMayAsk(uid_t peer, uid_t self) { return peer == self; }

UrlSocketServer::~UrlSocketServer() { Stop(); }

bool UrlSocketServer::Start(const std::filesystem::path& path) {
    sockaddr_un address{};
    if (!FillAddress(path, &address)) return false;
    if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) return false;
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return false;
    ::unlink(path.c_str());
    // The socket is made 0600 from the start: no moment in which others could connect.
    const mode_t old_mask = ::umask(077);
    const int bound = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::umask(old_mask);
    if (bound != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(listener_, 8) != 0) {
        ::close(listener_);
        listener_ = -1;
        return false;
    }
    path_ = path;
    // Started last, because Serve reads listener_ and stop_pipe_ without a lock.
    thread_ = std::thread([this] { Serve(); });
    return true;
}

// Wakes the thread through the pipe and joins it before closing the descriptors it polls. Handles
// are reset to -1, so a second call, such as the destructor's, does nothing. It must not be called
// from mint_ or log_: they run on the serving thread, which cannot join itself.
void UrlSocketServer::Stop() {
    if (thread_.joinable()) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(stop_pipe_[1], &byte, 1);
        thread_.join();
    }
    if (listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
        ::unlink(path_.c_str());
    }
    for (int& fd : stop_pipe_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void UrlSocketServer::Serve() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before accepting, so a stop wins over a connection that is waiting.
        if (fds[1].revents != 0) return;
        const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) continue;
        ucred credentials{};
        socklen_t size = sizeof credentials;
        // The kernel supplies these credentials, not the peer's own message.
        if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
            !PeerMayAsk(credentials.uid, ::getuid())) {
            if (log_) log_("refused an address request from another user");
            ::close(peer);
            continue;
        }
        // Runs on the serving thread, and only after the uid check, so a refused peer uses up no
        // address.
        const std::string address = mint_();
        WriteAll(peer, address + "\n");
        ::close(peer);
    }
}

std::optional<std::string> RequestAddress(const std::filesystem::path& path) {
    sockaddr_un address{};
    if (!FillAddress(path, &address)) return std::nullopt;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    std::string answer;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        // The server closes after its line, which ends the loop with 0. An error ends it as well;
        // a line cut off before its break is then refused by AddressFromAnswer.
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
        // Stops a peer that never closes its stream from growing the answer: at most 512 + 256 =
        // 768 bytes are held.
        if (answer.size() > kMaxAnswer) break;
    }
    ::close(fd);
    return AddressFromAnswer(answer);
}

std::optional<std::string> AddressFromAnswer(std::string_view answer) {
    const std::size_t end = answer.find('\n');
    // end is also the line's length: 512 bytes pass, 513 do not, and a lone line break gives 0.
    if (end == std::string_view::npos || end == 0 || end > kMaxAnswer) return std::nullopt;
    const std::string_view line = answer.substr(0, end);
    for (const char c : line) {
        // What is printed to a terminal holds no control character.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    }
    return std::string(line);
}

}  // namespace host
