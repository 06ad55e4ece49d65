// The UI thread of the program: the console host with its snap-in, the message loop, and the
// idle hook that runs the server's tasks and takes frames at most once per kFrameInterval.
#pragma once

#include "frames.h"

#include "mmc/console_host.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {

class Server;
class UiBridge;

inline constexpr std::chrono::milliseconds kFrameInterval{16};

class ConsoleApp {
public:
    ConsoleApp(Server& server, UiBridge& bridge) : server_(server), bridge_(bridge) {}
    ~ConsoleApp();
    ConsoleApp(const ConsoleApp&) = delete;
    ConsoleApp& operator=(const ConsoleApp&) = delete;

    // Makes the console host, loads the snap-in and opens its view, its root expanded when
    // expand_root; false when that failed.
    bool Open(const platform::mmc::HostOptions& options, REFCLSID snapin, bool expand_root = true);
    // Makes the console host and opens the console file at path with its snap-in and views;
    // the host's failure (E_OUTOFMEMORY when the host cannot be made) when that failed.
    HRESULT OpenFile(const platform::mmc::HostOptions& options, const std::string& path);
    // Closes the console host: its snap-in and views go. Does nothing before Open.
    void Close();
    // The console host; null before Open and after Close.
    platform::mmc::ConsoleHost* Host() const { return host_.get(); }
    // Runs the thread's messages until WM_QUIT; the idle hook is set meanwhile.
    void Run();
    // Calls done with the sequence number of the frames published at the next idle point that
    // follows every queued task (UI thread).
    void WhenIdle(std::function<void(std::uint64_t)> done);
    // The idle hook's work, for tests that pump the thread themselves.
    void OnIdle();

private:
    Server& server_;
    UiBridge& bridge_;
    std::unique_ptr<platform::mmc::ConsoleHost> host_;
    std::chrono::steady_clock::time_point last_frame_{};
    std::shared_ptr<const Snapshot> last_;
    std::uint64_t seq_ = 0;
    std::atomic<bool> wake_due_{false};
    std::vector<std::function<void(std::uint64_t)>> idle_waiters_;
};

}  // namespace host
