// System information from sysconf; the version and emulation answers are fixed.
#include "kernel/system_info.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "testing/os_version.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <iterator>

namespace {

// Answers version, hardware and process queries with a mix of constants and live values.
// GetVersionExW reads one atomic word, which an OsVersionOverride object replaces for its
// lifetime, while GetSystemInfo asks sysconf for the page size and processor count on each call.
// GetNativeSystemInfo gives the same answer as GetSystemInfo.
constexpr WORD kArchitecture =
#if defined(__x86_64__)
    PROCESSOR_ARCHITECTURE_AMD64;
#elif defined(__aarch64__)
    PROCESSOR_ARCHITECTURE_ARM64;
#elif defined(__i386__)
    PROCESSOR_ARCHITECTURE_INTEL;
#else
    PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif

// The version reported: major in the high half, minor in the low one.
constexpr ULONGLONG kVersion = ULONGLONG{10} << 32;
std::atomic<ULONGLONG> reported_version{kVersion};

}  // namespace

namespace platform::testing {

// The exchange swaps in the new version and yields the old one in a single step. Overrides that
// overlap must end in reverse order, or the last to end puts back a version other than the first.
// OsVersionOverride(6, 1) stores 0x600000001.
OsVersionOverride::OsVersionOverride(DWORD major, DWORD minor)
    : saved_(reported_version.exchange((ULONGLONG{major} << 32) | minor)) {}

OsVersionOverride::~OsVersionOverride() { reported_version.store(saved_); }

}  // namespace platform::testing

BOOL GetVersionExW(LPOSVERSIONINFOW info) noexcept {
    // The caller's size field says which of the two layouts it passed, so it is checked before
    // anything is written.
    if (info == nullptr || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                            info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A single load keeps major and minor from the same value even if an override changes
    // meanwhile.
    const ULONGLONG version = reported_version.load();
    info->dwMajorVersion = static_cast<DWORD>(version >> 32);
    info->dwMinorVersion = static_cast<DWORD>(version);
    info->dwBuildNumber = 19045;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::wmemset(info->szCSDVersion, L'\0', std::size(info->szCSDVersion));
    // Only the longer layout has these fields; writing them to the shorter one would run past the
    // caller's object.
    if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW)) {
        auto* extended = reinterpret_cast<OSVERSIONINFOEXW*>(info);
        extended->wServicePackMajor = 0;
        extended->wServicePackMinor = 0;
        extended->wSuiteMask = 0;
        extended->wProductType = VER_NT_SERVER;
        extended->wReserved = 0;
    }
    return TRUE;
}

void GetSystemInfo(LPSYSTEM_INFO info) noexcept {
    if (info == nullptr) return;
    const long page = sysconf(_SC_PAGESIZE);
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    *info = SYSTEM_INFO{};
    info->u.s.wProcessorArchitecture = kArchitecture;
    // sysconf gives -1 on failure, which must not reach the unsigned field.
    info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
    info->dwAllocationGranularity = 65536;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(65536));
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(
        static_cast<UINT_PTR>(sizeof(void*) == 8 ? 0x7FFFFFFEFFFF : 0x7FFEFFFF));
    info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
    const DWORD mask_bits = std::min<DWORD>(info->dwNumberOfProcessors, sizeof(DWORD_PTR) * 8);
    // Four processors give (1 << 4) - 1 = 0xF. At the full width of the mask the shift would be
    // undefined, so that case is all ones.
    info->dwActiveProcessorMask =
        mask_bits == sizeof(DWORD_PTR) * 8 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << mask_bits) - 1;
    info->dwProcessorType = kArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? 8664 : 0;
}

void GetNativeSystemInfo(LPSYSTEM_INFO info) noexcept { GetSystemInfo(info); }

HANDLE GetCurrentProcess() noexcept { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

BOOL IsWow64Process(HANDLE, BOOL* wow64) noexcept {
    if (wow64 == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *wow64 = FALSE;
    return TRUE;
}

BOOL Wow64DisableWow64FsRedirection(PVOID* old_value) noexcept {
    if (old_value == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *old_value = nullptr;
    return TRUE;
}

BOOL Wow64RevertWow64FsRedirection(PVOID) noexcept { return TRUE; }

BOOL SetProcessWorkingSetSize(HANDLE, SIZE_T, SIZE_T) noexcept { return TRUE; }
