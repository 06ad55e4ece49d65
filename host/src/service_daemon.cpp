/*
 * Runs the service as a child process: starts it with its output on a pipe, waits for the line
 * "ready", then leaves a watcher thread reading the pipe until the child ends. A pid_ of 0 or more
 * means a child not yet reaped; while it is set Start refuses, and without it Stop does nothing.
 * Both Stop and a failed start end in Release, which joins the watcher before it closes the pipe.
 * stopping_ tells the watcher whether the end was asked for.
 */
#include "service_daemon.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace host {
namespace {

constexpr const char* kDaemonProgram = "service_daemon";

// On Linux a raw status of 256 reads "exit code 1" and one of 9 reads "signal 9".
std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// Reads what is there into pending; false at the end of the output or on an error.
bool ReadSome(int fd, std::string* pending) {
    char buffer[512];
    // One successful read is enough, so a line may arrive in pieces; pending joins them across
    // calls.
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            pending->append(buffer, static_cast<std::size_t>(got));
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        return false;
    }
}

// Takes the complete lines off pending; true when one of them is "ready".
bool TakeReadyLine(std::string* pending) {
    // An unfinished line stays for the next call: "loading\nready\nmo" gives true and leaves "mo".
    bool ready = false;
    for (std::size_t end = pending->find('\n'); end != std::string::npos;
         end = pending->find('\n')) {
        if (pending->compare(0, end, "ready") == 0 && end == 5) ready = true;
        pending->erase(0, end + 1);
    }
    return ready;
}

// Waits for the child to end; its pid, or -1 on an error.
pid_t WaitForChild(pid_t pid, int* status) {
    pid_t waited = -1;
    // A signal can interrupt the wait before the child is reaped, so it is repeated.
    do {
        waited = waitpid(pid, status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited;
}

}  // namespace

std::filesystem::path DaemonProgram(const std::filesystem::path& folder) {
    return folder / kDaemonProgram;
}

ServiceDaemon::ServiceDaemon(LogFunction log) : log_(std::move(log)) {}

// Also needed for the watcher: destroying a thread that is still joinable ends the program.
ServiceDaemon::~ServiceDaemon() { Stop(); }

// Blocks until the child is ready, ends or runs out of time. When it fails after the spawn, the
// child is reaped and the pipe closed, so Start may be called again.
bool ServiceDaemon::Start(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments,
                          std::chrono::milliseconds timeout) {
    if (pid_ >= 0) return false;
    int ends[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of the child; the copy made as its descriptor 1 loses
    // the flag and stays open.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        log_(std::string("no pipe for the service: ") + std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own keeps a terminal's Ctrl+C at this program, which stops the child in
    // order; the child gets the signals unblocked that this program blocks for its own waiter.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec, so these are set back to their defaults.
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    // Group 0 means a new group numbered by the child's own pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> words;
    words.push_back(program.string());
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers are taken once words is complete, since growing it could move the strings.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While this program held the writing end, the pipe would never report the end of the child's
    // output.
    close(ends[1]);
    if (spawned != 0) {
        close(ends[0]);
        log_("the service program " + program.string() +
             " cannot be started: " + std::strerror(spawned));
        return false;
    }
    pid_ = child;
    output_ = ends[0];
    stopping_ = false;
    ended_ = false;

    // A fixed deadline, so other output does not extend it: with 30000 ms allowed and a line after
    // 12000, the next poll waits at most 18000.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string pending;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            log_("the service did not get ready within " + std::to_string(timeout.count()) +
                 " ms; it is stopped");
            Stop();
            return false;
        }
        pollfd wait{output_, POLLIN, 0};
        const int polled = poll(&wait, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno != EINTR) {
            log_(std::string("the service's output cannot be read: ") + std::strerror(errno));
            Stop();
            return false;
        }
        // A timeout or an interrupting signal; the top of the loop decides whether time is left.
        if (polled <= 0) continue;
        if (!ReadSome(output_, &pending)) {
            log_("the service ended before it served");
            // Logs even exit code 0, because ending before "ready" is a failure whatever the code.
            Reap(true);
            return false;
        }
        if (TakeReadyLine(&pending)) break;
    }
    // Started only now, so that it never competes with the loop above for the output.
    watcher_ = std::thread([this] { Watch(); });
    return true;
}

void ServiceDaemon::Watch() {
    // The output is thrown away but must be read, as a full pipe would block the child.
    std::string pending;
    while (ReadSome(output_, &pending)) pending.clear();
    // The output ends when the child does; unasked, that is worth a line in the log.
    if (!stopping_.load()) {
        log_("the service ended while the console runs; the console no longer reaches it");
        // The child is left for Stop to reap: Release joins this thread and so cannot be called
        // from it.
        ended_ = true;
    }
}

void ServiceDaemon::Reap(bool log_clean) {
    int status = 0;
    if (WaitForChild(pid_, &status) == pid_ &&
        (log_clean || !WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
        log_("the service ended with " + DescribeStatus(status));
    }
    Release();
}

// Call only once the child is reaped: the join lasts until Watch sees the output end. Closing the
// pipe before the join could leave the watcher reading a reused descriptor.
void ServiceDaemon::Release() {
    pid_ = -1;
    if (watcher_.joinable()) watcher_.join();
    if (output_ >= 0) close(output_);
    output_ = -1;
}

void ServiceDaemon::Stop() {
    if (pid_ < 0) return;
    // Set before the signal, so that the watcher finds it when the output ends.
    stopping_ = true;
    kill(pid_, SIGTERM);
    // A child held with SIGSTOP takes the SIGTERM once it continues.
    kill(pid_, SIGCONT);
    const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    int status = 0;
    pid_t waited = 0;
    // With WNOHANG, 0 means the child still runs. Any error but an interruption ends the loop with
    // no status to report.
    while ((waited = waitpid(pid_, &status, WNOHANG)) == 0 || (waited < 0 && errno == EINTR)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            log_("the service did not stop within " + std::to_string(kStopLimit.count()) +
                 " ms; it is killed");
            kill(pid_, SIGKILL);
            // SIGKILL cannot be caught or blocked, so this wait has no deadline.
            waited = WaitForChild(pid_, &status);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Exit code 0 passes silently; a child that SIGTERM itself ended is logged as "signal 15".
    if (waited == pid_ && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
        log_("the service ended with " + DescribeStatus(status));
    }
    Release();
}

}  // namespace host
