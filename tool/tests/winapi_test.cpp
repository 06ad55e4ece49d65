// The module file name wrapper: both forms, a long path cut to the buffer, and the failure.
#include "tool/system/winapi.h"

#include "tool/system/win32exception.h"

#include "kernel/handle.h"
#include "kernel/winerror.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <filesystem>
#include <string>

// The executable's name is what the folder sink derives its file name from.
TEST(ModuleFileName, ExecutableInBothForms) {
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(winapi::module_file_name(), executable.string());
    EXPECT_EQ(winapi::module_file_name_w(), executable.wstring());
}

// A path longer than the 260-character buffer is cut, not refused or overrun. The copy is of a
// library built without the sanitizers, so its second copy in the process registers no globals.
TEST(ModuleFileName, LongPathIsCut) {
    const std::filesystem::path source =
        winapi::module_file_name(reinterpret_cast<HMODULE>(&OpenSSL_version_num));
    std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "module_name";
    std::filesystem::remove_all(folder);
    for (int i = 0; i < 6; ++i) folder /= std::string(50, static_cast<char>('a' + i));
    std::filesystem::create_directories(folder);
    const std::filesystem::path copy = folder / "libcopy.so";
    std::filesystem::copy_file(source, copy);
    ASSERT_GT(copy.string().size(), 300u);

    void* const library = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    void* const symbol = ::dlsym(library, "OpenSSL_version_num");
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(winapi::module_file_name(static_cast<HMODULE>(symbol)), copy.string().substr(0, 259));
    EXPECT_EQ(winapi::module_file_name_w(static_cast<HMODULE>(symbol)),
              copy.wstring().substr(0, 259));
    ::dlclose(library);
    std::filesystem::remove_all(std::filesystem::path(::testing::TempDir()) / "module_name");
}

// A failed read reports the system's error with the fixed source place.
TEST(ModuleFileName, FailureThrowsWithSourcePlace) {
    try {
        winapi::module_file_name_w(reinterpret_cast<HMODULE>(0x10));
        FAIL() << "no exception";
    } catch (const error::win32exception& e) {
        EXPECT_EQ(e.code(), ERROR_MOD_NOT_FOUND);
        EXPECT_EQ(e.line(), 343);
        EXPECT_STREQ(e.file(), "tool/system/winapi");
    }
    EXPECT_THROW(winapi::module_file_name(reinterpret_cast<HMODULE>(0x10)), error::win32exception);
}

// The helpers of the hash providers: the executable's folder, the emulation answer, the
// expansion of the system folder and the system's version.
TEST(WinapiHelpers, FolderWow64ExpansionAndVersion) {
    const std::wstring executable = std::filesystem::read_symlink("/proc/self/exe").wstring();
    EXPECT_EQ(winapi::module_folder(), executable.substr(0, executable.rfind(L'/') + 1));
    EXPECT_FALSE(winapi::is_wow64_process());
    EXPECT_EQ(winapi::expand_environment_strings(L"%SystemRoot%\\System32\\bcrypt.dll"),
              L"C:\\Windows\\System32\\bcrypt.dll");
    EXPECT_EQ(winapi::expand_environment_strings(L""), L"");
    EXPECT_EQ(winapi::expand_environment_strings(L"%NoSuchVariable_h%"), L"%NoSuchVariable_h%");
    const winapi::os_info info = winapi::read_os_info();
    EXPECT_TRUE(info.has_version);
    EXPECT_EQ(info.version.dwMajorVersion, 10u);
    EXPECT_GT(info.system.dwNumberOfProcessors, 0u);
}
