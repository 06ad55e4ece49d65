// Pipe clients over SOCK_SEQPACKET Unix sockets: the socket keeps message boundaries as a
// message-mode pipe does, and its peer credentials tell who serves it.
#include "kernel/codepage.h"
#include "kernel/descriptor.h"
#include "kernel/errno_error.h"
#include "kernel/file.h"
#include "kernel/handle_table.h"
#include "kernel/last_error.h"
#include "kernel/namedpipe.h"
#include "kernel/pipe_socket.h"
#include "kernel/text_conversion.h"
#include "kernel/winerror.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <memory>
#include <string>
#include <thread>

namespace {

using platform::detail::Descriptor;

// Opens the client end of a local pipe and carries its reads, writes, flushes and mode changes. A
// pipe path is checked and stripped to its name, folded to lower case and escaped into a socket
// file path; OpenPipeClient connects to that file, checks who serves it and registers a PipeEnd as
// the handle. The wait functions use the same path mapping but only look for the socket file. The
// one state a PipeEnd adds to its descriptor is the message mode flag, which decides how a cut
// message is reported.
BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// The lower case of c whatever the process's locale: pipe names are compared without case.
wchar_t Lower(wchar_t c) {
    // Made once and kept for the life of the process; where the C.UTF-8 locale is missing, only A
    // to Z are folded.
    static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (unicode != nullptr) return static_cast<wchar_t>(::towlower_l(c, unicode));
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// The name after "\\.\pipe\" (either separator, "pipe" in any case); empty when path is no
// local pipe path.
std::optional<std::wstring> LocalPipeName(std::wstring_view path) {
    std::wstring text(path);
    for (wchar_t& c : text) {
        if (c == L'\\') c = L'/';
    }
    // Nine characters are the four of "//./", the four of "pipe" and one separator, so the
    // indexing below stays in range. A path of just those nine gives an empty name, not nullopt;
    // PipeSocketPath refuses that one.
    if (text.size() < 9 || !text.starts_with(L"//./")) return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
        if (Lower(text[4 + i]) != L"pipe"[i]) return std::nullopt;
    }
    if (text[8] != L'/') return std::nullopt;
    return text.substr(9);
}

// One connected client socket; its reads and writes return a Win32 error code and leave setting
// the last error to the caller.
class PipeEnd final : public Descriptor {
public:
    using Descriptor::Descriptor;

    DWORD Read(void* buffer, DWORD size, DWORD* done) override {
        ssize_t count;
        do {
            // MSG_TRUNC makes recv return the full length of the message even when it did not fit:
            // a 100-byte message read into 64 bytes gives count 100, which is reported as 64 bytes
            // done.
            count = ::recv(fd(), buffer, size, MSG_TRUNC);
        } while (count < 0 && errno == EINTR);
        if (count < 0) return WriteOrReadError(errno, ERROR_BROKEN_PIPE);
        // recv gives 0 both for an empty message and for a closed peer; the hang-up state tells
        // them apart.
        if (count == 0 && size > 0 && PeerGone()) return ERROR_BROKEN_PIPE;
        if (static_cast<std::size_t>(count) > size) {
            // The rest of the message is lost with a datagram socket; Windows keeps it.
            *done = size;
            return message_mode_.load() ? ERROR_MORE_DATA : ERROR_SUCCESS;
        }
        *done = static_cast<DWORD>(count);
        return ERROR_SUCCESS;
    }

    DWORD Write(const void* buffer, DWORD size, DWORD* done) override {
        ssize_t count;
        do {
            // MSG_NOSIGNAL turns a write to a closed peer into EPIPE; without it SIGPIPE would by
            // default end the process.
            count = ::send(fd(), buffer, size, MSG_NOSIGNAL);
        } while (count < 0 && errno == EINTR);
        if (count < 0) return WriteOrReadError(errno, ERROR_NO_DATA);
        *done = static_cast<DWORD>(count);
        return ERROR_SUCCESS;
    }

    // Waits until the server has read every message, or is gone.
    void WaitUntilRead() const {
        for (;;) {
            int queued = 0;
            // SIOCOUTQ tells how much sent data the peer has not yet taken. There is no
            // notification for it reaching zero, hence the polling; a failed ioctl ends the wait
            // as well.
            if (::ioctl(fd(), SIOCOUTQ, &queued) != 0 || queued == 0 || PeerGone()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void SetMessageMode(bool on) { message_mode_.store(on); }

private:
    bool PeerGone() const {
        // No events are requested because poll reports POLLHUP and POLLERR regardless; the zero
        // timeout keeps this from blocking.
        pollfd state{fd(), 0, 0};
        return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR)) != 0;
    }

    // A closed server end reads as a broken pipe and writes as a pipe being closed.
    static DWORD WriteOrReadError(int error, DWORD closed) {
        switch (error) {
            case EPIPE:
                return closed;
            case ECONNRESET:
                return ERROR_BROKEN_PIPE;
            case ENOTCONN:
                return ERROR_PIPE_NOT_CONNECTED;
            default:
                return platform::Win32ErrorFromErrno(error);
        }
    }

    // Atomic because one thread may change the mode while another is inside Read().
    std::atomic<bool> message_mode_{false};
};

HANDLE FailHandle(DWORD code) {
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

namespace platform {

// Only builds the name and does not create the folder. XDG_RUNTIME_DIR counts only as an absolute
// path: "/run/user/1000" gives "/run/user/1000/pipes", while a relative or unset one falls back to
// a folder per user id under /tmp.
std::string PipeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/pipes";
    return "/tmp/pipes-" + std::to_string(::getuid());
}

std::optional<std::string> PipeSocketPath(std::wstring_view pipe_path) {
    auto name = LocalPipeName(pipe_path);
    if (!name || name->empty()) return std::nullopt;
    // Folding comes before the conversion to bytes, so names that differ only in case lead to the
    // same socket file.
    for (wchar_t& c : *name) c = Lower(c);
    const auto bytes = WideToUtf8(*name);
    if (!bytes) return std::nullopt;
    std::string path = PipeFolder() + "/";
    for (const char byte : *bytes) {
        const auto value = static_cast<unsigned char>(byte);
        // A percent sign is itself escaped, so two different names cannot meet in one file: "a b"
        // becomes "a%20b" and "a%20b" becomes "a%2520b". A separator inside the name becomes %2F
        // and makes no subfolder.
        if (std::isalnum(value) || byte == '.' || byte == '-' || byte == '_') {
            path += byte;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", value);
            path += escaped;
        }
    }
    // Equal length is refused too, as sun_path must also hold the terminating NUL; OpenPipeClient
    // copies size() + 1 bytes relying on this.
    if (path.size() >= sizeof(sockaddr_un::sun_path)) return std::nullopt;
    return path;
}

namespace detail {

bool IsLocalPipePath(LPCWSTR path) { return path != nullptr && LocalPipeName(path).has_value(); }

HANDLE OpenPipeClient(LPCWSTR path, DWORD access, DWORD flags) {
    if ((flags & (FILE_FLAG_OVERLAPPED | FILE_FLAG_DELETE_ON_CLOSE)) != 0) {
        return FailHandle(ERROR_NOT_SUPPORTED);
    }
    const auto socket_path = PipeSocketPath(path);
    if (!socket_path) return FailHandle(ERROR_INVALID_NAME);
    // Non-blocking only for the connect: with a full backlog it then fails with EAGAIN, reported
    // as ERROR_PIPE_BUSY, instead of waiting.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return FailHandle(Win32ErrorFromErrno(errno));
    const bool read = (access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
    const bool write =
        (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
    auto end = std::make_shared<PipeEnd>(fd, read, write);  // owns fd from here on

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path->c_str(), socket_path->size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        switch (errno) {
            case ENOENT:
            case ECONNREFUSED:  // a socket file that no server listens on any more
                return FailHandle(ERROR_FILE_NOT_FOUND);
            case EAGAIN:
                return FailHandle(ERROR_PIPE_BUSY);
            default:
                return FailHandle(Win32ErrorFromErrno(errno));
        }
    }
    // Whoever can create the socket file could read the trace: only a server of the same user.
    ucred peer{};
    socklen_t length = sizeof peer;
    // Checked before the handle is registered, so no caller can write to a server of another user.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        return FailHandle(ERROR_ACCESS_DENIED);
    }
    // Back to blocking, since Read() and Write() expect to wait for the peer and do not handle
    // EAGAIN.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        return FailHandle(Win32ErrorFromErrno(errno));
    }
    HANDLE handle = RegisterHandle(std::move(end));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

// False means the descriptor is not a pipe client and nothing was waited for.
bool FlushPipe(const Descriptor& descriptor) {
    const auto* end = dynamic_cast<const PipeEnd*>(&descriptor);
    if (end == nullptr) return false;
    end->WaitUntilRead();
    return true;
}

}  // namespace detail
}  // namespace platform

BOOL WaitNamedPipeW(LPCWSTR name, DWORD /*timeout*/) noexcept {
    try {
        if (name == nullptr || !platform::detail::IsLocalPipePath(name)) {
            return Fail(ERROR_BAD_PATHNAME);
        }
        const auto socket_path = platform::PipeSocketPath(name);
        if (!socket_path) return Fail(ERROR_BAD_PATHNAME);
        struct stat status;
        // Looks at the file without connecting, so it takes no place in the server's backlog. TRUE
        // says that a socket file exists; opening it can still fail as busy or not found.
        if (::stat(socket_path->c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) {
            return Fail(ERROR_FILE_NOT_FOUND);
        }
        return TRUE;
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL WaitNamedPipeA(LPCSTR name, DWORD timeout) noexcept {
    try {
        if (name == nullptr) return Fail(ERROR_BAD_PATHNAME);
        const auto wide = platform::AnsiToWide(name);
        if (!wide) return Fail(ERROR_NO_UNICODE_TRANSLATION);
        return WaitNamedPipeW(wide->c_str(), timeout);
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL SetNamedPipeHandleState(HANDLE pipe, LPDWORD mode, LPDWORD max_collection_count,
                             LPDWORD collect_data_timeout) noexcept {
    const auto end = platform::LookupHandleAs<PipeEnd>(pipe);
    if (end == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (max_collection_count != nullptr || collect_data_timeout != nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (mode == nullptr) return TRUE;
    // Byte read mode is the zero value, so it passes this test and switches message mode off; any
    // other bit is refused before the mode changes.
    if ((*mode & ~PIPE_READMODE_MESSAGE) != 0) return Fail(ERROR_INVALID_PARAMETER);
    end->SetMessageMode((*mode & PIPE_READMODE_MESSAGE) != 0);
    return TRUE;
}
