// The service stand-in as a child process of the program: started with the program's data folder,
// waited for until it serves, stopped with SIGTERM when the program ends.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace host {

class ServiceDaemon {
public:
    using LogFunction = std::function<void(const std::string&)>;

    explicit ServiceDaemon(LogFunction log);
    // Stops the child when it still runs.
    ~ServiceDaemon();
    ServiceDaemon(const ServiceDaemon&) = delete;
    ServiceDaemon& operator=(const ServiceDaemon&) = delete;

    // Starts program with arguments in a process group of its own and waits until it prints
    // "ready". False, with the reason logged (it could not start, it ended first with its status,
    // or it was not ready within timeout and was stopped), when it does not serve.
    bool Start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               std::chrono::milliseconds timeout);
    // Sends SIGTERM and waits for the child to end (SIGKILL after kStopLimit); logs an exit that
    // was not a clean one. Does nothing when no child runs.
    void Stop();
    // The child's process id; -1 when none was started or it was stopped.
    pid_t Pid() const { return pid_; }
    // Whether the child ended by itself after it was ready; true only once that was logged.
    bool EndedEarly() const { return ended_.load(); }

    static constexpr std::chrono::milliseconds kStopLimit{10'000};

private:
    void Watch();
    void Reap(bool log_clean);
    // Forgets the child that was waited for: joins the watcher and closes its output.
    void Release();

    LogFunction log_;
    pid_t pid_ = -1;
    int output_ = -1;  // the read end of the child's standard output
    std::atomic<bool> stopping_{false};
    std::atomic<bool> ended_{false};
    std::thread watcher_;
};

// The daemon program beside this program's own.
std::filesystem::path DaemonProgram(const std::filesystem::path& folder);

}  // namespace host
