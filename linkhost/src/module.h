// The module of the program: its lock count, the idle monitor that ends the program a while
// after the last object went, and the modes of its command line.
#pragma once

#include "atl/com_module.h"

#include "kernel/owners.h"
#include "kernel/types.h"

#include <atomic>
#include <string>

namespace linkhost {

enum class Mode { kServer, kRegister, kUnregister };

// Scans the command line (program path included) for a token right after "-" or "/" whose text
// to the end of the line is "RegServer" or "UnregServer", without regard to case; any other
// token is skipped. kServer when none matches.
Mode ScanCommandLine(const std::wstring& commandLine);

// The default idle time before the program ends.
inline constexpr DWORD kIdleMilliseconds = 5000;
// The idle time from the environment variable LINKHOST_IDLE_MS (a positive number), else the
// default.
DWORD IdleMillisecondsFromEnvironment();

class CExeModule final : public CAtlModule {
public:
    CExeModule() noexcept;
    ~CExeModule() override;

    LONG Lock() noexcept override;
    // At 0, notes the activity and wakes the monitor.
    LONG Unlock() noexcept override;

    // Creates the shutdown event and the monitor thread; false when the event cannot be made
    // (no monitor runs then).
    bool StartMonitor(DWORD idleMilliseconds);
    void SetMainThread(DWORD id) noexcept { mainThread_ = id; }

private:
    static unsigned MonitorMain(void* module) noexcept;
    void MonitorShutdown() noexcept;

    std::atomic<bool> activity_{false};
    platform::unique_handle shutdownEvent_;
    platform::unique_handle monitor_;
    DWORD mainThread_ = 0;
    DWORD idleMilliseconds_ = kIdleMilliseconds;
};

// The program's module; null before it is made.
CExeModule* Module() noexcept;

}  // namespace linkhost
