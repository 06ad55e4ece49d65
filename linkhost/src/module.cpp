// The program's module: lock count, idle monitor and command line.
#include "module.h"

#include "module_lock.h"

#include "com/activation.h"
#include "crt/beginthread.h"
#include "crt/wide_compare.h"
#include "kernel/sync.h"
#include "user/message.h"

#include <cstdlib>
#include <cwctype>
#include <string>

namespace linkhost {

namespace {

// Counts what keeps the program alive and ends the main thread's message loop once that count has
// stayed at 0 for the idle time. ModuleLock and ModuleUnlock go through g_module, or to
// g_plainCount when there is no module, so a lock and its unlock must run under the same module.
// Unlock signals the monitor thread at 0, and the monitor posts WM_QUIT after the wait.
// SetMainThread and that thread's message queue must therefore come before StartMonitor.
CExeModule* g_module = nullptr;
std::atomic<LONG> g_plainCount{0};  // when no module exists (objects made in tests)

bool EqualNoCase(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

}  // namespace

Mode ScanCommandLine(const std::wstring& commandLine) {
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        if (commandLine[i] != L'-' && commandLine[i] != L'/') continue;
        // The rest of the line is compared whole, so a hyphen in the program path does no harm:
        // for "/opt/link-host/bin/linkhost /RegServer" the earlier marks give longer texts that do
        // not match, and the last "/" gives "RegServer".
        const std::wstring rest = commandLine.substr(i + 1);
        if (EqualNoCase(rest, L"UnregServer")) return Mode::kUnregister;
        if (EqualNoCase(rest, L"RegServer")) return Mode::kRegister;
    }
    return Mode::kServer;
}

DWORD IdleMillisecondsFromEnvironment() {
    const char* text = std::getenv("LINKHOST_IDLE_MS");
    if (text == nullptr || *text == '\0') return kIdleMilliseconds;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // strtoul accepts a minus sign and wraps, so "-5" becomes a huge value and falls to the upper
    // limit; "12x" stops at the x.
    if (*end != '\0' || value == 0 || value > 600000) return kIdleMilliseconds;
    return static_cast<DWORD>(value);
}

LONG ModuleLock() noexcept { return g_module != nullptr ? g_module->Lock() : ++g_plainCount; }
LONG ModuleUnlock() noexcept { return g_module != nullptr ? g_module->Unlock() : --g_plainCount; }
LONG ModuleLockCount() noexcept {
    return g_module != nullptr ? g_module->GetLockCount() : g_plainCount.load();
}

CExeModule* Module() noexcept { return g_module; }

CExeModule::CExeModule() noexcept {
    m_libid = GUID_NULL;
    g_module = this;
}

CExeModule::~CExeModule() {
    // A monitor still waiting (the loop ended by another WM_QUIT) ends with the process.
    if (g_module == this) g_module = nullptr;
}

LONG CExeModule::Lock() noexcept { return CAtlModule::Lock(); }

LONG CExeModule::Unlock() noexcept {
    const LONG left = CAtlModule::Unlock();
    if (left == 0) {
        // Set before the event, so that a monitor whose wait has just timed out still sees the
        // activity. Without a monitor, as when registering, there is no event to signal.
        activity_.store(true);
        if (shutdownEvent_) SetEvent(shutdownEvent_.get());
    }
    return left;
}

bool CExeModule::StartMonitor(DWORD idleMilliseconds) {
    // The idle time and the event must be in place before the thread starts, since it reads both
    // at once.
    idleMilliseconds_ = idleMilliseconds;
    shutdownEvent_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!shutdownEvent_) return false;
    const std::uintptr_t thread = _beginthreadex(nullptr, 0, &MonitorMain, this, 0, nullptr);
    if (thread == 0) return false;
    monitor_.reset(reinterpret_cast<HANDLE>(thread));
    return true;
}

unsigned CExeModule::MonitorMain(void* module) noexcept {
    static_cast<CExeModule*>(module)->MonitorShutdown();
    return 0;
}

void CExeModule::MonitorShutdown() noexcept {
    for (;;) {
        // No idle time runs before the count has dropped to 0 for the first time, so a freshly
        // started server waits for its first client without limit.
        WaitForSingleObject(shutdownEvent_.get(), INFINITE);
        DWORD wait = WAIT_OBJECT_0;
        // Each further drop to 0 starts the idle time afresh; only a full wait without a signal
        // leaves this loop.
        do {
            activity_.store(false);
            wait = WaitForSingleObject(shutdownEvent_.get(), idleMilliseconds_);
        } while (wait == WAIT_OBJECT_0);
        if (activity_.load() || GetLockCount() != 0) continue;
        // No new object may be made from here on; then test once more.
        CoSuspendClassObjects();
        // An object made between the first test and the suension shows up here, and the monitor
        // then goes back to waiting for the next drop to 0.
        if (!activity_.load() && GetLockCount() == 0) break;
    }
    PostThreadMessageW(mainThread_, WM_QUIT, 0, 0);
}

}  // namespace linkhost
