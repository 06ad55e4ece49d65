// The version, system information, emulation and working-set answers.
#include "kernel/system_info.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>

#include <thread>

// Both structure sizes are filled; any other size is refused.
TEST(SystemInfo, VersionByStructureSize) {
    OSVERSIONINFOEXW extended{};
    // The size field tells the call which structure it was given, so it must be set before the
    // call; the plain structure below needs its own size for the same reason.
    extended.dwOSVersionInfoSize = sizeof extended;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&extended)));
    EXPECT_EQ(extended.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(extended.dwMajorVersion, 10u);
    EXPECT_EQ(extended.wProductType, VER_NT_SERVER);
    OSVERSIONINFOW plain{};
    plain.dwOSVersionInfoSize = sizeof plain;
    ASSERT_TRUE(GetVersionExW(&plain));
    EXPECT_EQ(plain.dwMajorVersion, 10u);
    // 12 bytes match neither structure, so the call is refused although the buffer behind the
    // pointer is larger.
    plain.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExW(&plain));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Processors and pages as the machine has them; never a 32-bit process under emulation.
TEST(SystemInfo, ProcessorsPagesAndNoEmulation) {
    SYSTEM_INFO info;
    GetNativeSystemInfo(&info);
    // hardware_concurrency() may return 0 when the count is unknown; one processor is expected
    // then.
    EXPECT_EQ(info.dwNumberOfProcessors, std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_GE(info.dwPageSize, 4096u);
    EXPECT_EQ(info.dwAllocationGranularity, 65536u);
    EXPECT_NE(info.dwActiveProcessorMask, 0u);

    // Starts as TRUE so that the check below passes only if the call writes FALSE.
    BOOL wow64 = TRUE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_FALSE(wow64);
    PVOID old_value = &wow64;
    ASSERT_TRUE(Wow64DisableWow64FsRedirection(&old_value));
    EXPECT_TRUE(Wow64RevertWow64FsRedirection(old_value));
    EXPECT_FALSE(IsWow64Process(GetCurrentProcess(), nullptr));
    // -1 for both sizes is the request to trim the working set, not a pair of limits.
    EXPECT_TRUE(SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1),
                                         static_cast<SIZE_T>(-1)));
}
