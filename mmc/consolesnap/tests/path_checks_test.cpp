// The path validator, the path normalisers, the administrative-share conversion, ntos, the
// executable digest and the WOW64 redirection guard.
#include "path_helpers.h"
#include "path_validator.h"

#include "tool/system/win32exception.h"

#include "kernel/module_loader.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using Validator = VLSTD::StringValidators::PathValidator<wchar_t>;

struct ValidationCase {
    const wchar_t* text;
    unsigned flags;
    bool result;
    int code;
    int position;
};

}  // namespace

// Every state of the scan and every flag row, with the edge cases of the dialogs: a wrong state
// transition or a flag read at the wrong step changes the result, code or position.
TEST(PathValidator, Table) {
    const ValidationCase cases[] = {
        // Accepted without flags.
        {L"\\\\server\\share\\", 0, true, 0, -1},
        {L"relative\\dir\\", 0, true, 0, -1},
        {L"c:\\*\\x\\", 0, true, 0, -1},
        {L"c:\\dir\\file.exe", 0, true, 0, -1},
        {L"c:/dir/file", 0, true, 0, -1},
        {L"x", 0, true, 0, -1},
        {L"\\\\server\\", 0, true, 0, -1},
        // Refused without flags: incomplete, drive, backslash, host, component, characters.
        {L"", 0, false, 0, 0},
        {L"c:", 0, false, 0, 2},
        {L"\\\\server", 0, false, 0, 8},
        {L"\\", 0, false, 0, 1},
        {L"c:x", 0, false, 4, 2},
        {L"\\dir", 0, false, 2, 1},
        {L"\\\\\\share", 0, false, 2, 2},
        {L"\\\\ser*ver\\share", 0, false, 3, 9},
        {L"\\\\ser|ver\\share", 0, false, 11, 5},
        {L"\\\\server:1\\share", 0, false, 11, 8},
        {L"c:\\a\\\\b", 0, false, 10, 5},
        {L"/dir", 0, false, 10, 0},
        {L"c:\\a|b", 0, false, 11, 4},
        {L"c:\\a\tb", 0, false, 11, 4},
        {L"c:\\a:b", 0, false, 11, 4},
        {L" c:\\a", 0, false, 11, 0},
        {L"c:\\a\"b", 0, false, 11, 4},
        // 0x001: network paths.
        {L"\\\\server\\share", 0x1, false, 1, 0},
        {L"c:\\a", 0x1, true, 0, -1},
        // 0x002: a leading letter is no drive.
        {L"c:\\a", 0x2, false, 11, 1},
        {L"ab\\c", 0x2, true, 0, -1},
        // 0x004 and 0x010: relative paths.
        {L"dir\\x", 0x4, false, 6, 1},
        {L"d", 0x4, false, 6, 0},
        {L"dir", 0x4 | 0x10, true, 0, -1},
        {L"dir\\x", 0x4 | 0x10, false, 6, 3},
        {L"c:\\dir", 0x4, true, 0, -1},
        {L"\\\\s\\x", 0x4, true, 0, -1},
        // 0x008: trailing separator.
        {L"c:\\dir\\file.exe", 0x8, true, 0, -1},
        {L"c:\\dir\\", 0x8, false, 13, 7},
        {L"\\\\server\\", 0x8, false, 13, 9},
        // 0x020: masks anywhere.
        {L"c:\\a\\*.exe", 0x20, false, 8, 5},
        {L"\\\\s*\\x", 0x20, false, 8, 3},
        // 0x040: masks only.
        {L"*.*", 0x40, false, 12, -1},
        {L"\\*", 0x40, false, 12, -1},
        {L"*.", 0x40, true, 0, -1},
        {L".*", 0x40, true, 0, -1},
        {L"c:\\*.*", 0x40, true, 0, -1},
        // 0x080: empty accepted, also blank with 0x200.
        {L"", 0x80, true, 0, -1},
        {L"  ", 0x80 | 0x200, true, 0, -1},
        {L"  ", 0x80, false, 11, 0},
        // 0x100: a bare drive.
        {L"c:", 0x100, true, 0, -1},
        {L"c:\\a", 0x100, true, 0, -1},
        {L"c:a", 0x100, false, 4, 2},
        // 0x200: blanks around, positions from the first kept character.
        {L" \tc:\\a\t ", 0x200, true, 0, -1},
        {L"  c:x", 0x200, false, 4, 2},
        // 0x400: URLs.
        {L"http://host", 0x400, true, 0, -1},
        {L"HTTP://host:8080/path/x.js", 0x400, true, 0, -1},
        {L"ftp://host:21", 0x400, true, 0, -1},
        {L"file:\\\\host\\dir", 0x400, true, 0, -1},
        {L"http://host:/x", 0x400, false, 11, 12},
        {L"http://host:8a/x", 0x400, false, 11, 13},
        {L"http:///x", 0x400, false, 2, 7},
        {L"http://", 0x400, false, 0, 7},
        {L"http://host", 0, false, 11, 4},
        // 0x800: masks only in the last component.
        {L"c:\\a*\\b", 0x800, false, 14, 4},
        {L"c:\\a\\b*", 0x800, true, 0, -1},
        {L"c:\\a*\\", 0x800, true, 0, -1},
    };
    for (const ValidationCase& c : cases) {
        Validator validator(c.flags);
        EXPECT_EQ(validator.Validate(c.text), c.result) << "'" << c.text << "' flags " << c.flags;
        EXPECT_EQ(validator.errorCode(), c.code) << "'" << c.text << "' flags " << c.flags;
        EXPECT_EQ(validator.errorPosition(), c.position) << "'" << c.text << "' flags " << c.flags;
    }
}

// The length limit comes first, with no position; a path at the limit passes.
TEST(PathValidator, MaximumLength) {
    Validator limited(0, 5);
    EXPECT_FALSE(limited.Validate(L"c:\\abc"));
    EXPECT_EQ(limited.errorCode(), 9);
    EXPECT_EQ(limited.errorPosition(), -1);
    EXPECT_TRUE(limited.Validate(L"c:\\ab"));
    EXPECT_EQ(limited.errorCode(), 0);
}

// A success after a failure clears the code but keeps the old position.
TEST(PathValidator, SuccessKeepsPosition) {
    Validator validator;
    EXPECT_FALSE(validator.Validate(L"c:x"));
    EXPECT_TRUE(validator.Validate(L"c:\\x"));
    EXPECT_EQ(validator.errorCode(), 0);
    EXPECT_EQ(validator.errorPosition(), 2);
}

TEST(PathHelpers, Normalize) {
    struct Case {
        const wchar_t* text;
        const wchar_t* path;
        const wchar_t* folder;
    };
    const Case cases[] = {
        {L"c:/temp//x", L"c:\\temp\\x", L"c:\\temp\\x\\"},
        {L"\\", L"", L""},
        {L"  \\  ", L"", L""},
        {L"", L"", L""},
        {L"  c:\\a\\  ", L"c:\\a\\", L"c:\\a\\"},
        {L"\\\\server//share\\\\dir", L"\\\\server\\share\\dir", L"\\\\server\\share\\dir\\"},
        {L"\\\\\\server", L"\\\\server", L"\\\\server\\"},
        // Slashes are backslashes first: two leading ones make a network path.
        {L"//server/share", L"\\\\server\\share", L"\\\\server\\share\\"},
        {L"\tc:\\a", L"\tc:\\a", L"\tc:\\a\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Orvex::NormalizePath(c.text), c.path) << c.text;
        EXPECT_EQ(Orvex::NormalizeFolderPath(c.text), c.folder) << c.text;
    }
}

TEST(PathHelpers, AdminSharePathToLocal) {
    struct Case {
        const wchar_t* path;
        const wchar_t* local;
    };
    const Case cases[] = {
        {L"\\\\server\\d$\\dir\\", L"d:\\dir\\"},
        {L"\\\\server1\\C$\\temp\\a.exe", L"C:\\temp\\a.exe"},
        {L"\\\\server\\x$\\", L"x:\\"},
        {L"\\\\server\\d$", L"\\\\server\\d$"},
        {L"\\\\server\\dd$\\dir", L"\\\\server\\dd$\\dir"},
        {L"\\\\server\\dx\\dir", L"\\\\server\\dx\\dir"},
        {L"\\\\server", L"\\\\server"},
        {L"c:\\temp\\", L"c:\\temp\\"},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(Orvex::AdminSharePathToLocal(c.path), c.local) << c.path;
}

TEST(PathHelpers, Ntos) {
    EXPECT_EQ(Orvex::ntos(0), L"0");
    EXPECT_EQ(Orvex::ntos(5), L"5");
    EXPECT_EQ(Orvex::ntos(4294967295ul), L"4294967295");
}

class ExecutableHashTest : public platform::testing::TempFolderTest {};

// MD5("abc") = 900150983cd24fb0 d6963f7d28e17f72; the value is bytes 0-7 xor 8-15, least
// significant byte first.
TEST_F(ExecutableHashTest, KnownDigestAndMissingFile) {
    {
        std::ofstream out(root() / "abc.exe", std::ios::binary);
        out << "abc";
    }
    const std::uint64_t expected = (0x90ull ^ 0xd6) | (0x01ull ^ 0x96) << 8 |
                                   (0x50ull ^ 0x3f) << 16 | (0x98ull ^ 0x7d) << 24 |
                                   (0x3cull ^ 0x28) << 32 | (0xd2ull ^ 0xe1) << 40 |
                                   (0x4full ^ 0x7f) << 48 | (0xb0ull ^ 0x72) << 56;
    EXPECT_EQ(Orvex::ComputeExecutableHash(Path("abc.exe")), expected);
    try {
        Orvex::ComputeExecutableHash(Path("missing.exe"));
        ADD_FAILURE() << "a missing file gives no digest";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "unable to calculate hash");
    }
}

// In a native process "kernel32" has the functions, and the guard disables nothing.
TEST(Wow64Guard, NativeProcessDisablesNothing) {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    for (const char* name :
         {"IsWow64Process", "Wow64DisableWow64FsRedirection", "Wow64RevertWow64FsRedirection"}) {
        EXPECT_NE(GetProcAddress(kernel, name), nullptr) << name;
    }
    Orvex::Wow64FsRedirectionGuard guard;
    EXPECT_FALSE(guard.disabled());
}

// Against a "kernel32" that reports WOW64 the guard disables once and reverts with the kept
// value once.
TEST(Wow64Guard, DisablesAndRevertsUnderWow64) {
    const std::string path = WOW64_KERNEL32;
    const HMODULE kernel = LoadLibraryW(std::wstring(path.begin(), path.end()).c_str());
    ASSERT_NE(kernel, nullptr);
    using Calls = int (*)(PVOID*);
    const auto calls = reinterpret_cast<Calls>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "RedirectionCalls")));
    ASSERT_NE(calls, nullptr);
    PVOID reverted = nullptr;
    {
        Orvex::Wow64FsRedirectionGuard guard(kernel);
        EXPECT_TRUE(guard.disabled());
        EXPECT_EQ(calls(&reverted), 100);
    }
    EXPECT_EQ(calls(&reverted), 101);
    EXPECT_EQ(reverted, reinterpret_cast<PVOID>(0x5A5A));
    FreeLibrary(kernel);
}
