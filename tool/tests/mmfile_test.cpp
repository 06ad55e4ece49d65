// Whole-file copies and file digests: content and size of real files, failures with their Win32
// codes and source place, and files that end before their size.
#include "tool/system/mmfile.h"

#include "tool/system/file_md5.h"
#include "tool/system/win32exception.h"

#include "kernel/winerror.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class FileCopyTest : public platform::testing::TempFolderTest {
protected:
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(root() / name, std::ios::binary) << bytes;
    }
};

std::string Hex(const basalt::Md5Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : digest) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
    }
    return text;
}

// The code and line the constructor raised for path; code 0 when it did not throw.
error::win32exception Failure(const std::wstring& path) {
    try {
        winapi::MemoryMappedFile file(path);
    } catch (const error::win32exception& e) {
        return e;
    }
    return error::win32exception(0, "", 0);
}

}  // namespace

// The copy must hold every byte, binary zeros and a block boundary included, and must stay
// valid after the file is changed or removed (it is a copy, not a view of the file).
TEST_F(FileCopyTest, CopiesWholeContentAndOutlivesFile) {
    std::string bytes(70000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    Write("data.bin", bytes);
    const std::wstring path = Path("data.bin");
    const winapi::MemoryMappedFile file(path);
    ASSERT_EQ(file.Size(), bytes.size());
    Write("data.bin", "changed");
    std::filesystem::remove(root() / "data.bin");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), file.Size()), bytes);
    file.Data()[0] = 'x';  // the copy is private and writable

    // A narrow path is in the ANSI code page (1251): 0xF4 is the Cyrillic letter ef.
    Write("\xD1\x84.txt", "abc");
    const winapi::MemoryMappedFile narrow(root().string() + "/\xF4.txt");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(narrow.Data()), narrow.Size()), "abc");
}

// Each failure must carry the system's code and this module's source name, so callers can tell
// a missing file from a denied one.
TEST_F(FileCopyTest, FailuresCarryWin32CodeAndSource) {
    Write("empty", "");
    Write("locked", "secret");
    ASSERT_EQ(chmod((root() / "locked").c_str(), 0), 0);
    std::filesystem::create_directory(root() / "folder");
    struct Case {
        const char* label;
        std::wstring path;
        DWORD code;
    };
    const Case cases[] = {
        {"missing file", Path("missing"), ERROR_FILE_NOT_FOUND},
        {"missing folder", Path("none/file"), ERROR_PATH_NOT_FOUND},
        {"empty file", Path("empty"), ERROR_INVALID_PARAMETER},
        {"folder", Path("folder"), ERROR_ACCESS_DENIED},
        {"no read permission", Path("locked"), ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        if (geteuid() == 0 && c.path == Path("locked")) continue;  // root reads anything
        const error::win32exception e = Failure(c.path);
        EXPECT_EQ(e.code(), c.code) << c.label;
        EXPECT_STREQ(e.file(), "tool/system/mmfile") << c.label;
        EXPECT_GT(e.line(), 0) << c.label;
        basalt::Md5Digest digest{};
        digest.fill(0xAB);
        EXPECT_FALSE(winapi::ComputeFileMd5(c.path, digest)) << c.label;
        EXPECT_EQ(digest[0], 0xAB) << c.label << ": digest written on failure";
    }
}

// A file that holds less than its size says must fail, not be hashed with a zero tail.
TEST(FileCopy, FileShorterThanItsSizeFails) {
    const std::wstring path = L"/sys/devices/system/cpu/online";
    struct stat info {};
    if (stat("/sys/devices/system/cpu/online", &info) != 0 || info.st_size <= 64) {
        GTEST_SKIP() << "no file whose size exceeds its content";
    }
    EXPECT_EQ(Failure(path).code(), ERROR_HANDLE_EOF);
    basalt::Md5Digest digest{};
    EXPECT_FALSE(winapi::ComputeFileMd5(path, digest));
}

// The digest of a file must be that of its bytes, for both path forms.
TEST_F(FileCopyTest, ComputeFileMd5HashesContent) {
    struct Case {
        const char* label;
        std::string bytes;
        const char* md5;
    };
    const Case cases[] = {
        {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"one byte", "a", "0cc175b9c0f1b6a831c399e269772661"},
        {"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"80 digits",
         "1234567890123456789012345678901234567890123456789012345678901234567890123456"
         "7890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        Write("f.bin", c.bytes);
        const std::wstring path = Path("f.bin");
        basalt::Md5Digest digest{};
        ASSERT_TRUE(winapi::ComputeFileMd5(path, digest)) << c.label;
        EXPECT_EQ(Hex(digest), c.md5) << c.label;
        basalt::Md5Digest narrow{};
        ASSERT_TRUE(winapi::ComputeFileMd5((root() / "f.bin").string(), narrow)) << c.label;
        EXPECT_EQ(narrow, digest) << c.label;
    }
}
