// LoadLibraryW, FreeLibrary, GetProcAddress and GetModuleHandleW on real shared libraries: the
// x.dll name mapping, one DllMain attach and detach per process, and the errors.
#include "kernel/module_loader.h"

#include "kernel/last_error.h"
#include "kernel/system_info.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ModuleNameFunction = const char* (*)(int*, int*);

// Widens the folder one byte at a time, which is right only while TEST_MODULE_DIR is ASCII. The
// '/' it adds is the last one in the result as long as the name has none, and the backslash case
// below relies on that.
std::wstring ModulePath(const std::wstring& name) {
    const std::string folder = TEST_MODULE_DIR;
    return std::wstring(folder.begin(), folder.end()) + L"/" + name;
}

// The -1 defaults mark counts that were never filled in, so a missing export can't pass for a true
// count of 0 or 1.
struct Counts {
    int attach = -1;
    int detach = -1;
};

// Calls into the module, so it must still be loaded. The export writes both counts through its
// pointers; when it isn't found, both stay -1.
Counts DllMainCounts(HMODULE module) {
    Counts counts;
    const auto function = reinterpret_cast<ModuleNameFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "TestModuleName")));
    if (function != nullptr) function(&counts.attach, &counts.detach);
    return counts;
}

// Separators turn into '/', the extension is matched in any case, and "lib" is put in front unless
// the name already starts with it in any case: LibEay.dll gives LibEay.so. A name that doesn't end
// in .dll stays as it is, and so does a bare .dll, which has no stem to map.
TEST(SharedObjectName, MapsWindowsModuleNames) {
    struct Case {
        const wchar_t* name;
        const wchar_t* expected;
    } cases[] = {
        {L"textpack.dll", L"libtextpack.so"},
        {L"C:\\folder\\Snaptext.DLL", L"C:/folder/libSnaptext.so"},
        {L"/opt/mods\\listpane.dll", L"/opt/mods/liblistpane.so"},
        {L"/opt/mods/libplain.so", L"/opt/mods/libplain.so"},
        {L"C:\\bin\\LibEay.dll", L"C:/bin/LibEay.so"},
        {L".dll", L".dll"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::SharedObjectName(c.name), c.expected) << c.name;
}

// Two loads give one handle and one attach; the detach comes with the last free only.
TEST(LoadLibrary, CountsLoadsAndCallsDllMainOnce) {
    const HMODULE first = LoadLibraryW(ModulePath(L"resalpha.dll").c_str());
    ASSERT_NE(first, nullptr) << GetLastError();
    // A path with backslashes names the same module.
    std::wstring backslashed = ModulePath(L"resalpha.dll");
    // Only the separator before the file name changes, so the path mixes both kinds.
    backslashed[backslashed.rfind(L'/')] = L'\\';
    const HMODULE second = LoadLibraryW(backslashed.c_str());
    EXPECT_EQ(second, first);
    EXPECT_EQ(GetModuleHandleW(L"resalpha.dll"), first);
    EXPECT_EQ(GetModuleHandleW(L"RESALPHA.DLL"), first);
    EXPECT_EQ(GetModuleHandleW(L"libresalpha.so"), first);
    Counts counts = DllMainCounts(first);
    EXPECT_EQ(counts.attach, 1);
    EXPECT_EQ(counts.detach, 0);
    EXPECT_TRUE(DisableThreadLibraryCalls(first));

    // The module's own export is found, not one of a module it depends on.
    EXPECT_EQ(GetProcAddress(first, "GetLastError"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

    // Two loads are outstanding, so this free leaves one and the module can still be called for
    // its counts. After the next free it can't, and the test only asks whether its name and handle
    // are still known.
    ASSERT_TRUE(FreeLibrary(second));
    counts = DllMainCounts(first);
    EXPECT_EQ(counts.detach, 0);
    ASSERT_TRUE(FreeLibrary(first));
    EXPECT_EQ(GetModuleHandleW(L"resalpha.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A data-file load gives resources without running DllMain.
TEST(LoadLibrary, DataFileRunsNoDllMain) {
    const HMODULE module =
        LoadLibraryExW(ModulePath(L"resbeta.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    // 0 and not -1: the export was found and called even in a data-file load, so the count is a
    // real one.
    EXPECT_EQ(DllMainCounts(module).attach, 0);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(LoadLibrary, ReportsWhatFailed) {
    struct Case {
        const char* label;
        std::wstring name;
        DWORD error;
    } cases[] = {
        {"missing file", ModulePath(L"absent.dll"), ERROR_MOD_NOT_FOUND},
        {"missing bare name", L"absentmodule.dll", ERROR_MOD_NOT_FOUND},
        {"not a shared object", L"/proc/self/status", ERROR_BAD_EXE_FORMAT},
        {"empty name", L"", ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // Cleared for each case: the first two expect the same code, so one left over from the
        // first would hide a second that sets none.
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(c.name.c_str()), nullptr) << c.label;
        EXPECT_EQ(GetLastError(), c.error) << c.label;
    }
    // Null needs its own check, as the std::wstring in the table can't hold it.
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(GetModuleHandle, NullIsTheExecutable) {
    const HMODULE executable = GetModuleHandleW(nullptr);
    ASSERT_NE(executable, nullptr);
    wchar_t path[4096];
    ASSERT_GT(GetModuleFileNameW(executable, path, 4096), 0u);
    EXPECT_NE(std::wstring(path).find(L"platform_tests"), std::wstring::npos);
    EXPECT_EQ(GetModuleHandleW(L"nosuchmodule.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

// "kernel32" is the platform: found by either name, loaded and freed without effect, and its
// WOW64 functions are the platform's own, which report a native process.
TEST(Kernel32, IsThePlatformWithItsWow64Functions) {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    EXPECT_NE(kernel, GetModuleHandleW(nullptr));
    EXPECT_EQ(GetModuleHandleW(L"KERNEL32"), kernel);
    EXPECT_EQ(LoadLibraryW(L"kernel32"), kernel);
    EXPECT_TRUE(FreeLibrary(kernel));
    EXPECT_EQ(GetModuleHandleW(L"kernel32.dll"), kernel);

    using IsWow64 = BOOL (*)(HANDLE, BOOL*);
    const auto is_wow64 = reinterpret_cast<IsWow64>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
    ASSERT_EQ(is_wow64, &IsWow64Process);
    // Starts as TRUE so that a call which leaves it unwritten fails the check below.
    BOOL wow64 = TRUE;
    ASSERT_TRUE(is_wow64(GetCurrentProcess(), &wow64));
    EXPECT_FALSE(wow64);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(kernel, "Wow64DisableWow64FsRedirection")),
              reinterpret_cast<void*>(&Wow64DisableWow64FsRedirection));
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(kernel, "Wow64RevertWow64FsRedirection")),
              reinterpret_cast<void*>(&Wow64RevertWow64FsRedirection));
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(kernel, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}

}  // namespace
