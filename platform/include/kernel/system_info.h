// What the system says about itself: version, processors and memory layout, 32-bit emulation
// (never the case here) and the working-set hint.
#pragma once

#include "kernel/handle.h"
#include "kernel/types.h"

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};

inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
inline constexpr BYTE VER_NT_WORKSTATION = 1;
inline constexpr BYTE VER_NT_SERVER = 3;

// Fills the structure (OSVERSIONINFOW or OSVERSIONINFOEXW, told apart by its size field) with
// the Windows NT version this layer stands in for: 10.0, build 19045. FALSE with
// ERROR_INVALID_PARAMETER for a null pointer or another size.
BOOL GetVersionExW(LPOSVERSIONINFOW info) noexcept;

struct SYSTEM_INFO {
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        } s;
    } u;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
using LPSYSTEM_INFO = SYSTEM_INFO*;

inline constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
inline constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
inline constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

// The processors (architecture of this build, count online), page size and allocation
// granularity (64 KiB, as on Windows).
void GetSystemInfo(LPSYSTEM_INFO info) noexcept;
// The same: no process runs emulated here.
void GetNativeSystemInfo(LPSYSTEM_INFO info) noexcept;

// A pseudo-handle that names the calling process; closing it does nothing.
HANDLE GetCurrentProcess() noexcept;

// Stores FALSE: no process is a 32-bit one under emulation here. FALSE with
// ERROR_INVALID_PARAMETER for a null pointer.
BOOL IsWow64Process(HANDLE process, BOOL* wow64) noexcept;
// Turns off file-system redirection of a 32-bit process; there is none here, so it stores null as
// the value to give back and succeeds. FALSE with ERROR_INVALID_PARAMETER for a null pointer.
BOOL Wow64DisableWow64FsRedirection(PVOID* old_value) noexcept;
// Turns redirection back on; nothing to do here, TRUE.
BOOL Wow64RevertWow64FsRedirection(PVOID old_value) noexcept;

// A hint about the process's working-set size; accepted and ignored, TRUE.
BOOL SetProcessWorkingSetSize(HANDLE process, SIZE_T minimum, SIZE_T maximum) noexcept;
