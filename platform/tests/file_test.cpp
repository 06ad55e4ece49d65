// Files: creation dispositions, appends from several writers, positions and sizes, attributes,
// deleting, moving and folders, on real files in a temporary folder.
#include "kernel/file.h"

#include "kernel/drive_table.h"
#include "kernel/find_file.h"
#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
namespace {

// Test files are made with the standard library, not with the calls under test, so a fault in
// CreateFileW or WriteFile can't hide in the preparation.
class File : public platform::testing::TempFolderTest {
protected:
    // Replaces any earlier contents. The stream closes at the end of the statement, so the bytes
    // are in the file on return.
    void Put(const std::string& name, const std::string& bytes) {
        std::ofstream(root() / name, std::ios::binary) << bytes;
    }
};

// An owned handle for the tests.
class Owned {
public:
    // Takes over the handle. INVALID_HANDLE_VALUE is accepted, so the result of an open can be
    // passed in unchecked and then tested with valid().
    explicit Owned(HANDLE handle) : handle_(handle) {}
    ~Owned() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    // A copy would close the same handle a second time.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// Shares reading and writing, because several tests hold two handles on one file. `flags` carries
// FILE_FLAG_ values as well as the attributes of a new file.
HANDLE Open(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags = 0) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, flags, nullptr);
}

// True only if the whole string was written; a short write counts as a failure.
bool Write(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// Reads from the current position, not from the start, and leaves the position at the end. A
// failed read ends the loop just as end of file does, so the result is then what had been read so
// far, perhaps nothing.
std::string ReadAll(HANDLE file) {
    std::string bytes;
    char buffer[256];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        bytes.append(buffer, read);
    }
    return bytes;
}

}  // namespace

// Each disposition creates, keeps or truncates as documented, and tells a present file apart.
TEST_F(File, CreationDispositions) {
    // `opens` and `last_error` are checked separately, since two dispositions succeed and still
    // report ERROR_ALREADY_EXISTS: this is how a caller learns that the file was there before.
    struct Case {
        const char* label;
        DWORD disposition;
        bool present;
        bool opens;
        DWORD last_error;
        const char* contents;  // afterwards; null when the file must not exist
    };
    const Case cases[] = {
        {"create new, absent", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {"create new, present", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {"create always, absent", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"create always, present", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {"open existing, absent", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"open existing, present", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {"open always, absent", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"open always, present", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {"truncate, absent", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"truncate, present", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        {"bad disposition", 6, true, false, ERROR_INVALID_PARAMETER, "old"},
    };
    int index = 0;
    for (const Case& c : cases) {
        // A new name for each row, f0, f1 and so on, so that no row finds what an earlier one
        // left.
        const std::string name = "f" + std::to_string(index++);
        if (c.present) Put(name, "old");
        // A value that no row expects. The rows with ERROR_SUCCESS pass only if a successful open
        // resets the last error instead of leaving it alone.
        SetLastError(12345);
        {
            // The inner block closes the handle before the contents are read back. The last error
            // is read inside it, before closing could change it.
            const Owned file(Open(Path(name), GENERIC_READ | GENERIC_WRITE, c.disposition));
            EXPECT_EQ(file.valid(), c.opens) << c.label;
            EXPECT_EQ(GetLastError(), c.last_error) << c.label;
        }
        // This also covers the refusals: "create new" on a present file and the bad disposition
        // must leave "old" as it was.
        EXPECT_EQ(std::filesystem::exists(root() / name), c.contents != nullptr) << c.label;
        if (c.contents != nullptr) {
            EXPECT_EQ(Contents(name), c.contents) << c.label;
        }
    }
}

// CREATE_NEW never follows a symlink: one to a present file or a dangling one is an existing
// name, and neither the link's target nor a file at a dangling target is touched.
TEST_F(File, CreateNewRefusesSymlinks) {
    Put("target", "old");
    std::filesystem::create_symlink(root() / "target", root() / "link");
    // To a check that follows links this name looks absent, and creating it would then make
    // "nowhere".
    std::filesystem::create_symlink(root() / "nowhere", root() / "dangling");
    for (const char* name : {"link", "dangling"}) {
        SetLastError(0);
        const Owned file(Open(Path(name), GENERIC_WRITE, CREATE_NEW));
        EXPECT_FALSE(file.valid()) << name;
        EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS) << name;
    }
    EXPECT_EQ(Contents("target"), "old");
    // exists() follows links and would call "dangling" itself absent too. Hence the separate
    // is_symlink check below, which looks at the link and shows that it wasn't replaced.
    EXPECT_FALSE(std::filesystem::exists(root() / "nowhere")) << "the dangling target stays absent";
    EXPECT_TRUE(std::filesystem::is_symlink(root() / "dangling"));
}

// The failures callers tell apart: a missing file from a missing folder, a folder, bad paths.
TEST_F(File, OpenFailuresGiveTheirCodes) {
    std::filesystem::create_directory(root() / "folder");
    struct Case {
        const char* label;
        std::wstring path;
        DWORD disposition;
        DWORD flags;
        DWORD error;
    };
    // OPEN_ALWAYS may create the file but not the folders above it, so a missing folder is
    // ERROR_PATH_NOT_FOUND where a missing file is ERROR_FILE_NOT_FOUND. An unknown drive counts
    // as a missing path, while a network path has a code of its own, also behind the long-path
    // prefix.
    const Case cases[] = {
        {"missing file", Path("none"), OPEN_EXISTING, 0, ERROR_FILE_NOT_FOUND},
        {"missing folder", Path("none/file"), OPEN_ALWAYS, 0, ERROR_PATH_NOT_FOUND},
        {"missing folder, backslash", Path("none") + L"\\file", OPEN_ALWAYS, 0,
         ERROR_PATH_NOT_FOUND},
        {"a folder", Path("folder"), OPEN_EXISTING, 0, ERROR_ACCESS_DENIED},
        {"empty path", L"", OPEN_ALWAYS, 0, ERROR_PATH_NOT_FOUND},
        {"folder missing on a drive", L"C:\\no such folder\\a.log", OPEN_ALWAYS, 0,
         ERROR_PATH_NOT_FOUND},
        {"unknown drive", L"Q:\\a.log", OPEN_ALWAYS, 0, ERROR_PATH_NOT_FOUND},
        {"network path", L"\\\\server\\share\\a.log", OPEN_ALWAYS, 0, ERROR_BAD_NETPATH},
        {"long network path", L"\\\\?\\UNC\\server\\share\\a.log", OPEN_ALWAYS, 0,
         ERROR_BAD_NETPATH},
        {"overlapped", Path("x"), OPEN_ALWAYS, FILE_FLAG_OVERLAPPED, ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so a code left by the row before can't satisfy this one.
        SetLastError(0);
        const Owned file(Open(c.path, GENERIC_READ | GENERIC_WRITE, c.disposition, c.flags));
        EXPECT_FALSE(file.valid()) << c.label;
        EXPECT_EQ(GetLastError(), c.error) << c.label;
    }
    // A null path is a bad argument, unlike the empty string in the table, which is a path that
    // leads nowhere.
    EXPECT_EQ(CreateFileW(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Truncating needs write access. The combination is refused as a bad parameter, whether or not
    // "x" is there.
    const Owned truncate_read_only(Open(Path("x"), GENERIC_READ, TRUNCATE_EXISTING));
    EXPECT_FALSE(truncate_read_only.valid());
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // The flag is what lets a folder be opened; the table's row without it got
    // ERROR_ACCESS_DENIED.
    const Owned folder(Open(Path("folder"), 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    EXPECT_TRUE(folder.valid()) << "backup semantics open folders";
}

// Both separators and the long-path prefix name the same file.
TEST_F(File, SeparatorsAndLongPathPrefix) {
    std::filesystem::create_directory(root() / "sub");
    std::wstring backslashed = Path("sub/a.txt");
    // Replaces every slash, the leading one too, so the path starts with a backslash and has no
    // drive letter.
    std::replace(backslashed.begin(), backslashed.end(), L'/', L'\\');
    {
        // The block closes the writing handle before the file is read by its real path.
        const Owned file(Open(backslashed, GENERIC_WRITE, CREATE_NEW));
        ASSERT_TRUE(file.valid());
        EXPECT_TRUE(Write(file.get(), "one"));
    }
    EXPECT_EQ(Contents("sub/a.txt"), "one");
    const Owned again(Open(L"\\\\?\\" + backslashed, GENERIC_READ, OPEN_EXISTING));
    ASSERT_TRUE(again.valid());
    EXPECT_EQ(ReadAll(again.get()), "one");
}

// A drive letter stands for its folder in the drive table, in either case; a drive the table
// lacks is a missing path.
TEST_F(File, DriveLettersFollowTheDriveTable) {
    // The table is shared by the whole process; the last line puts this copy back for the tests
    // that follow.
    const auto saved = platform::DriveTable();
    // D: stands for the temporary folder, so d:\data.txt is data.txt in root(). C: stands for /,
    // so "C:" before an absolute path names that same path.
    ASSERT_TRUE(
        platform::SetDriveTable({{L'C', "/", DRIVE_FIXED, {}}, {L'D', root(), DRIVE_FIXED, {}}}));
    {
        // The table has a capital D; the small letter must find it.
        const Owned file(Open(L"d:\\data.txt", GENERIC_WRITE, CREATE_NEW));
        EXPECT_TRUE(file.valid()) << GetLastError();
        EXPECT_TRUE(Write(file.get(), "on D"));
    }
    // Read by its real path, which proves where the file went rather than that the drive path
    // agrees with itself.
    EXPECT_EQ(Contents("data.txt"), "on D");
    EXPECT_EQ(GetFileAttributesW(L"D:/data.txt"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributesW(L"D:"), FILE_ATTRIBUTE_DIRECTORY) << "the drive's root";
    // The same file as D:/data.txt, reached through the other drive: what follows "C:" is its full
    // path from /.
    EXPECT_EQ(GetFileAttributesW((L"C:" + Path("data.txt")).c_str()), FILE_ATTRIBUTE_ARCHIVE)
        << "C: stands for /";
    EXPECT_EQ(GetFileAttributesW(L"Q:\\data.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    ASSERT_TRUE(platform::SetDriveTable(saved));
}

// A network path stands for the folder of its share in the share table, the share's name in any
// case and with either separator; a share the table lacks, or a computer alone, is no network
// path.
TEST_F(File, NetworkPathsFollowTheShareTable) {
    // A key must name a computer and a share; the computer alone is refused.
    EXPECT_FALSE(platform::SetShareTable({{L"\\\\server", root()}})) << "no share";
    // The two keys differ only in case, so they are one share given twice, and the whole table is
    // refused.
    EXPECT_FALSE(platform::SetShareTable({{L"\\\\s\\a", root()}, {L"\\\\S\\A", root()}}));
    // Stored in mixed case. The lookups below use other cases and both separators, so a match
    // can't depend on how the key was spelled.
    ASSERT_TRUE(platform::SetShareTable({{L"\\\\Server1\\d$", root()}}));
    {
        const Owned file(Open(L"\\\\server1\\D$\\tool.exe", GENERIC_WRITE, CREATE_NEW));
        EXPECT_TRUE(file.valid()) << GetLastError();
        EXPECT_TRUE(Write(file.get(), "shared"));
    }
    EXPECT_EQ(Contents("tool.exe"), "shared");
    EXPECT_EQ(GetFileAttributesW(L"//SERVER1/d$/tool.exe"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributesW(L"\\\\server1\\d$"), FILE_ATTRIBUTE_DIRECTORY);
    // In turn an unknown share on a known computer, a known share name on an unknown computer, and
    // a computer with no share. All give ERROR_BAD_NETPATH, not the ERROR_PATH_NOT_FOUND of an
    // unknown drive.
    for (const wchar_t* missing :
         {L"\\\\server1\\c$\\tool.exe", L"\\\\server2\\d$\\tool.exe", L"\\\\server1"}) {
        EXPECT_EQ(GetFileAttributesW(missing), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
    }
    // Setting a table replaces the old one, so an empty table removes the share. The path that
    // worked above must fail from here on.
    ASSERT_TRUE(platform::SetShareTable({}));
    EXPECT_EQ(GetFileAttributesW(L"\\\\server1\\d$\\tool.exe"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
}

// Append-only handles never overwrite each other, however their writes interleave: two handles
// on one path, and several threads on each.
TEST_F(File, AppendOnlyHandlesNeverOverwrite) {
    // FILE_APPEND_DATA without the general right to write data makes every write go to the end of
    // the file as it is at that moment, not to a position kept by the handle.
    const Owned first(Open(Path("log"), GENERIC_READ | FILE_APPEND_DATA, OPEN_ALWAYS));
    const Owned second(Open(Path("log"), FILE_APPEND_DATA, OPEN_ALWAYS));
    ASSERT_TRUE(first.valid() && second.valid());
    ASSERT_TRUE(Write(first.get(), "a1\n"));
    // With a position of its own, this handle would start at 0 and overwrite "a1". Appending puts
    // the three writes at offsets 0, 3 and 6, 9 bytes in all.
    ASSERT_TRUE(Write(second.get(), "b1\n"));
    ASSERT_TRUE(Write(first.get(), "a2\n"));
    EXPECT_EQ(Contents("log"), "a1\nb1\na2\n");

    constexpr int kThreads = 4, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // 40 equal letters and a newline, 41 bytes, with a letter for each thread. Pieces of
            // two threads' lines mixed together would show as different letters in one line.
            const std::string line = std::string(40, static_cast<char>('a' + t)) + "\n";
            // Threads 0 and 2 share the first handle, 1 and 3 the second, so writes compete both
            // within a handle and between handles. The results aren't checked here; a lost write
            // shows in the total size below.
            for (int i = 0; i < kLines; ++i) Write((t % 2 == 0 ? first : second).get(), line);
        });
    }
    for (auto& thread : threads) thread.join();
    const std::string all = Contents("log");
    // The 9 bytes from before plus 4 threads of 500 lines of 41 bytes: 9 + 82000 = 82009.
    EXPECT_EQ(all.size(), 9u + kThreads * kLines * 41u);
    for (size_t start = 9; start < all.size(); start += 41) {
        const std::string line = all.substr(start, 41);
        // The first letter decides what the other 39 must be. The order of the lines is up to the
        // scheduler and isn't checked.
        ASSERT_EQ(line, std::string(40, line[0]) + "\n") << "torn line at " << start;
    }
    EXPECT_EQ(GetFileSize(first.get(), nullptr), all.size());
}

// A writer writes as WriteFile does on its handle, and keeps the file open after the handle is
// closed; it is empty for a handle that is no file or not open for writing.
TEST_F(File, FileWriterWritesTheHandlesFile) {
    // A plain HANDLE instead of an Owned, because the test closes it midway and needs the stale
    // value afterwards.
    HANDLE handle = Open(Path("log"), GENERIC_READ | FILE_APPEND_DATA, OPEN_ALWAYS);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    const platform::FileWriter writer(handle);
    ASSERT_TRUE(writer);
    // 99 is no count that these writes can give, so the 3 below must have been stored by Write.
    DWORD written = 99;
    ASSERT_TRUE(writer.Write("a1\n", 3, &written));
    EXPECT_EQ(written, 3u);
    // Writes through the handle and the writer alternate. The order a1, b1, a2 shows that the
    // writer also appends instead of keeping a position from when it was made.
    ASSERT_TRUE(Write(handle, "b1\n"));
    ASSERT_TRUE(writer.Write("a2\n", 3, &written));
    EXPECT_EQ(Contents("log"), "a1\nb1\na2\n");
    // Null data is fine when there is nothing to write. The calls below show the limits: the count
    // pointer is required, and so is the data once the size is above 0.
    EXPECT_TRUE(writer.Write(nullptr, 0, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(writer.Write("x", 1, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(writer.Write(nullptr, 1, &written));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(CloseHandle(handle));
    // The handle is gone, so the writer must hold the open file itself.
    ASSERT_TRUE(writer.Write("a3\n", 3, &written));
    EXPECT_EQ(Contents("log"), "a1\nb1\na2\na3\n");

    // Opened after the close above. If its handle took over the old value, the "closed handle" row
    // would find this read-only file and get ERROR_ACCESS_DENIED instead of ERROR_INVALID_HANDLE.
    const Owned read_only(Open(Path("log"), GENERIC_READ, OPEN_EXISTING));
    ASSERT_TRUE(read_only.valid());
    const struct {
        const char* label;
        HANDLE handle;
        DWORD error;
    } empty_cases[] = {
        {"closed handle", handle, ERROR_INVALID_HANDLE},
        {"invalid handle", INVALID_HANDLE_VALUE, ERROR_INVALID_HANDLE},
        {"read-only handle", read_only.get(), ERROR_ACCESS_DENIED},
    };
    for (const auto& c : empty_cases) {
        SetLastError(ERROR_SUCCESS);
        // Making the writer reports why it is empty. Writing through it then reports
        // ERROR_INVALID_HANDLE whatever that reason was, so the reason must be read first.
        const platform::FileWriter empty(c.handle);
        EXPECT_FALSE(empty) << c.label;
        EXPECT_EQ(GetLastError(), c.error) << c.label;
        // Set again for each row, because a failed write must store 0 and not leave the old count.
        written = 99;
        EXPECT_FALSE(empty.Write("x", 1, &written)) << c.label;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << c.label;
        EXPECT_EQ(written, 0u) << c.label;
    }
    // Unchanged, so no "x" from an empty writer reached the file.
    EXPECT_EQ(Contents("log"), "a1\nb1\na2\na3\n");
}

// The position moves as documented, 64-bit sizes split into their halves, and a seek before the
// start fails without moving.
TEST_F(File, PositionsAndSizes) {
    const Owned file(Open(Path("data"), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS));
    ASSERT_TRUE(file.valid());
    ASSERT_TRUE(Write(file.get(), "0123456789"));
    // The file has 10 bytes. The moves give 0 + 2 = 2, then 2 + 3 = 5, then 10 - 1 = 9; the next
    // one would give 9 - 20 = -11 and is refused.
    EXPECT_EQ(SetFilePointer(file.get(), 2, nullptr, FILE_BEGIN), 2u);
    EXPECT_EQ(SetFilePointer(file.get(), 3, nullptr, FILE_CURRENT), 5u);
    EXPECT_EQ(SetFilePointer(file.get(), -1, nullptr, FILE_END), 9u);
    EXPECT_EQ(SetFilePointer(file.get(), -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(ReadAll(file.get()), "9") << "the failed seek left the position at 9";
    // The move methods are 0 to 2, so 3 is the first value that is none of them.
    EXPECT_EQ(SetFilePointer(file.get(), 0, nullptr, 3), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    LARGE_INTEGER far{}, reached{};
    far.QuadPart = (5LL << 32) + 7;  // a sparse file past 4 GB
    // Moving past the end is allowed and doesn't lengthen the file by itself; the write below
    // does.
    ASSERT_TRUE(SetFilePointerEx(file.get(), far, &reached, FILE_BEGIN));
    EXPECT_EQ(reached.QuadPart, far.QuadPart);
    ASSERT_TRUE(Write(file.get(), "x"));
    DWORD high = 0;
    // The byte lies at offset 5 * 2^32 + 7, so the size is 5 * 2^32 + 8: low half 8, high half 5.
    EXPECT_EQ(GetFileSize(file.get(), &high), 8u);
    EXPECT_EQ(high, 5u);
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(file.get(), &size));
    EXPECT_EQ(size.QuadPart, far.QuadPart + 1);
    LONG position_high = 0;
    // The high part goes both ways: it is the upper half of the distance going in, 0 here, and of
    // the new position coming out, 5.
    EXPECT_EQ(SetFilePointer(file.get(), 0, &position_high, FILE_END), 8u);
    EXPECT_EQ(position_high, 5);
    // Without a place for the high half the caller would get just 8, a wrong position that looks
    // right, so the call fails instead.
    EXPECT_EQ(SetFilePointer(file.get(), 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER)
        << "a position past 4 GB without a high part";
    EXPECT_TRUE(FlushFileBuffers(file.get()));
}

// Calls on a handle check the handle and the access it was opened with.
TEST_F(File, HandleAndAccessChecks) {
    Put("data", "abc");
    const Owned read_only(Open(Path("data"), GENERIC_READ, OPEN_EXISTING));
    const Owned write_only(Open(Path("data"), GENERIC_WRITE, OPEN_EXISTING));
    ASSERT_TRUE(read_only.valid() && write_only.valid());
    char buffer[8];
    // A failed call must still store a count of 0, which 99 makes visible.
    DWORD count = 99;
    EXPECT_FALSE(WriteFile(read_only.get(), "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(ReadFile(write_only.get(), buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Passing an OVERLAPPED is refused as a bad parameter even on a handle with the right access,
    // so a caller can't take the read for a pending one.
    OVERLAPPED overlapped{};
    EXPECT_FALSE(ReadFile(read_only.get(), buffer, sizeof buffer, &count, &overlapped));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Contents("data"), "abc");

    // Kept as a plain HANDLE, since the test closes it itself and then uses the dead value,
    // including for a second close.
    HANDLE closed = Open(Path("data"), GENERIC_READ, OPEN_EXISTING);
    ASSERT_TRUE(CloseHandle(closed));
    EXPECT_FALSE(ReadFile(closed, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // INVALID_FILE_SIZE could also be the low half of a real size, so the last error is what
    // confirms the failure.
    EXPECT_EQ(GetFileSize(closed, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(closed));
}

// Read-only files refuse deletion until the attribute is cleared; folders report their kind.
TEST_F(File, AttributesAndDeletion) {
    Put("data", "abc");
    std::filesystem::create_directory(root() / "folder");
    // The file was made by the standard library and had no attributes set, and it reports ARCHIVE,
    // the value for a file without any kept.
    EXPECT_EQ(GetFileAttributesW(Path("data").c_str()), FILE_ATTRIBUTE_ARCHIVE);
    // Masked, because only the folder bit matters here.
    EXPECT_EQ(GetFileAttributesW(Path("folder").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(Path("none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The missing part is the folder this time, and the code must differ from that of a missing
    // file in a present folder.
    EXPECT_EQ(GetFileAttributesW(Path("none/x").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    ASSERT_TRUE(SetFileAttributesW(Path("data").c_str(), FILE_ATTRIBUTE_READONLY));
    // The attributes are replaced whole: ARCHIVE goes once it is left out.
    EXPECT_EQ(GetFileAttributesW(Path("data").c_str()), FILE_ATTRIBUTE_READONLY);
    // On POSIX the right to remove a name comes from the folder, not from the file's own mode, so
    // this refusal has to be made by the layer.
    EXPECT_FALSE(DeleteFileW(Path("data").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(std::filesystem::exists(root() / "data"));
    // Setting ARCHIVE alone drops READONLY, and the same delete now succeeds.
    ASSERT_TRUE(SetFileAttributesW(Path("data").c_str(), FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_TRUE(DeleteFileW(Path("data").c_str()));
    EXPECT_FALSE(std::filesystem::exists(root() / "data"));

    EXPECT_FALSE(DeleteFileW(Path("data").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // DeleteFileW is for files; a folder is refused with ERROR_ACCESS_DENIED and not reported as
    // missing.
    EXPECT_FALSE(DeleteFileW(Path("folder").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // The attribute binds later opens. The handle that creates the file keeps the write access it
    // asked for, so a program can fill a file that is read-only from birth.
    const Owned created(Open(Path("ro"), GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(created.valid());
    EXPECT_TRUE(Write(created.get(), "still writable through this handle"));
    EXPECT_EQ(GetFileAttributesW(Path("ro").c_str()) & FILE_ATTRIBUTE_READONLY,
              FILE_ATTRIBUTE_READONLY);
}

// Kept attributes round-trip through the xattr; READONLY is the owner's write bit; the
// others are ignored when set.
TEST_F(File, AttributesTable) {
    // `expected` differs from `set` where a bit isn't kept. "normal" must come back as NORMAL and
    // not as ARCHIVE, so a file set to have no attributes is told apart from one that had none
    // set.
    const struct Case {
        const char* label;
        DWORD set;
        DWORD expected;
    } cases[] = {
        {"hidden", FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN},
        {"system archive", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
         FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
        {"temporary offline", FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE,
         FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE},
        {"not indexed read-only", FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_READONLY,
         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_READONLY},
        {"normal", FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL},
        {"compressed and encrypted are not set",
         FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_HIDDEN,
         FILE_ATTRIBUTE_HIDDEN},
    };
    for (const auto& c : cases) {
        Put("file", "x");
        ASSERT_TRUE(SetFileAttributesW(Path("file").c_str(), c.set)) << c.label;
        EXPECT_EQ(GetFileAttributesW(Path("file").c_str()), c.expected) << c.label;
        struct stat status;
        ASSERT_EQ(::stat((root() / "file").c_str(), &status), 0);
        // Checks the mode itself, so the read-only state is also seen by programs that don't go
        // through this layer.
        EXPECT_EQ((status.st_mode & S_IWUSR) == 0, (c.expected & FILE_ATTRIBUTE_READONLY) != 0)
            << c.label;
        ASSERT_TRUE(SetFileAttributesW(Path("file").c_str(), FILE_ATTRIBUTE_ARCHIVE));
        // Removed so that the next row starts with a new file, with nothing kept from this one.
        std::filesystem::remove(root() / "file");
    }
    // Only the owner's write bit counts.
    Put("group", "x");
    // Mode 0464 lets the group write but not the owner. The file counts as read-only, and ARCHIVE
    // comes along because no attributes were set on it.
    ASSERT_EQ(::chmod((root() / "group").c_str(), 0464), 0);
    EXPECT_EQ(GetFileAttributesW(Path("group").c_str()),
              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    std::filesystem::create_directory(root() / "folder");
    // The folder bit isn't in the value set, yet it is reported below: it comes from what the path
    // is.
    ASSERT_TRUE(SetFileAttributesW(Path("folder").c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributesW(Path("folder").c_str()),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
}

// Compression needs a compressing file system, encryption an encrypted folder: the temporary
// folder has neither, so both fail with the codes a Windows volume without them gives.
TEST_F(File, CompressionAndEncryptionWithoutSupport) {
    Put("file", "x");
    const Owned file(Open(Path("file"), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, 0));
    ASSERT_TRUE(file.valid());
    // The control code takes a two-byte format as its input, which is why one byte is too short in
    // the table.
    USHORT format = COMPRESSION_FORMAT_DEFAULT;
    DWORD returned = 7;
    // The short input gets ERROR_INVALID_PARAMETER although compression isn't supported here, so
    // the input is checked before the file system's ability.
    const struct Case {
        const char* label;
        DWORD code;
        LPVOID in;
        DWORD in_size;
        DWORD error;
    } cases[] = {
        {"set compression", FSCTL_SET_COMPRESSION, &format, sizeof format, ERROR_INVALID_FUNCTION},
        {"short input", FSCTL_SET_COMPRESSION, &format, 1, ERROR_INVALID_PARAMETER},
        {"other code", 0x00090000, nullptr, 0, ERROR_INVALID_FUNCTION},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(
            DeviceIoControl(file.get(), c.code, c.in, c.in_size, nullptr, 0, &returned, nullptr))
            << c.label;
        EXPECT_EQ(GetLastError(), c.error) << c.label;
    }
    // The failed call must not leave the file marked as compressed.
    EXPECT_EQ(GetFileAttributesW(Path("file").c_str()) & FILE_ATTRIBUTE_COMPRESSED, 0u);
    EXPECT_FALSE(EncryptFileW(Path("file").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_VOLUME_NOT_SUPPORT_EFS);
    // A missing file is reported as missing, before any question of what the volume supports.
    EXPECT_FALSE(EncryptFileW(Path("none").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A move keeps an existing target unless asked to replace it; folders are created one level.
TEST_F(File, MovingAndFolders) {
    Put("a", "first");
    Put("b", "second");
    // A plain POSIX rename replaces the target silently, so without the flag the layer must refuse
    // on its own. Both files have to stay as they are, which the next move relies on.
    EXPECT_FALSE(MoveFileExW(Path("a").c_str(), Path("b").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(Contents("b"), "second");
    EXPECT_TRUE(MoveFileExW(Path("a").c_str(), Path("b").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Contents("b"), "first");
    EXPECT_FALSE(std::filesystem::exists(root() / "a"));
    // "a" went away with the move above, so the source is what is missing here; in the next call
    // it is the target's folder.
    EXPECT_FALSE(MoveFileExW(Path("a").c_str(), Path("c").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(MoveFileExW(Path("b").c_str(), Path("none/c").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    EXPECT_TRUE(CreateDirectoryW(Path("new").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(Path("new").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only the last part of the path may be created. "none" doesn't exist, so nothing is made.
    EXPECT_FALSE(CreateDirectoryW(Path("none/deeper").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(std::filesystem::is_directory(root() / "new"));
}

namespace {

// The temporary folder is the user's own, 0700 in the runtime folder; one left open to others,
// or a link put in its place, is refused. Names are made new each time and end in ".TMP".
TEST_F(File, TempFolderIsPrivateAndNamesAreNew) {
    // A runtime folder inside the test's own one, so the permissions and links changed below never
    // touch the real one.
    const std::filesystem::path runtime = root() / "run";
    std::filesystem::create_directories(runtime);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied, because setenv may invalidate the text that getenv returned. After that, `saved`
    // serves just to tell whether the variable was set.
    const std::string before = saved != nullptr ? saved : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    ASSERT_GT(length, 0u);
    // The path ends in a separator, so a caller can add a file name directly.
    EXPECT_EQ(std::wstring(folder), (runtime / "tmp").wstring() + L"/");
    struct stat status;
    // lstat looks at the name itself and not at what a link there would lead to.
    ASSERT_EQ(::lstat((runtime / "tmp").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // On success the length leaves out the terminating null; when the buffer is too small the
    // result counts it, hence one more. `folder` is used again below, so the failed call must
    // leave its text in place.
    EXPECT_EQ(GetTempPathW(2, folder), length + 1) << "too small: the size needed";

    wchar_t first[MAX_PATH] = {};
    wchar_t second[MAX_PATH] = {};
    // Three characters of the prefix count, so "zelkxyz" and "zelk" both become "zel" and the two
    // names must differ in the rest. The 0 asks for a new name and has the file created, which
    // keeps the name taken.
    ASSERT_NE(GetTempFileNameW(folder, L"zelkxyz", 0, first), 0u);
    ASSERT_NE(GetTempFileNameW(folder, L"zelk", 0, second), 0u);
    const std::filesystem::path made(first);
    EXPECT_NE(std::wstring(first), std::wstring(second));
    EXPECT_TRUE(std::filesystem::is_regular_file(made));
    EXPECT_EQ(made.filename().wstring().substr(0, 3), L"zel");
    EXPECT_EQ(made.extension(), ".TMP");
    EXPECT_EQ(made.parent_path(), runtime / "tmp");

    // Opened to everyone. The call must refuse the folder rather than tighten it, since others may
    // already have put files there.
    std::filesystem::permissions(runtime / "tmp", std::filesystem::perms::all);
    EXPECT_EQ(GetTempPathW(MAX_PATH, folder), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    std::filesystem::remove_all(runtime / "tmp");
    std::filesystem::create_directories(root() / "elsewhere");
    // The link leads to a real folder that this user made, so a check that follows it would find a
    // folder. The name itself has to be examined.
    std::filesystem::create_directory_symlink(root() / "elsewhere", runtime / "tmp");
    EXPECT_EQ(GetTempPathW(MAX_PATH, folder), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    // An unset variable is not the same as an empty one, so it is removed again rather than set to
    // "".
    if (saved != nullptr) {
        setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}

}  // namespace
