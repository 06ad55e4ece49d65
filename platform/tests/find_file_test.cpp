// Folder searches and drive lists: patterns, entry data, the end of a search and its errors on
// a real folder; drive roots and types from the drive table.
#include "kernel/find_file.h"

#include "kernel/drive_table.h"
#include "kernel/file.h"
#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/logical_drives.h"
#include "kernel/winerror.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Runs the search calls against a real temporary folder and the drive calls against a table the
// tests install. SetUp fills the folder with three files and a subfolder, and the expected names
// and sizes rest on exactly that content. PatternsTable goes through Names, which walks a search
// to its end and closes it; the other tests hold handles themselves to check single entries and
// errors. The drive table outlives a single call, so a test that replaces it saves the old one
// first and puts it back.
class FindFile : public platform::testing::TempFolderTest {
protected:
    // The base class goes first, as root() is needed right after it. The files get 5, 0 and 1
    // bytes, the sizes EntryDataAndDriveLetters expects. Each stream is a temporary, so its file
    // is flushed and closed at the end of the statement, before a search can look at it.
    void SetUp() override {
        TempFolderTest::SetUp();
        std::ofstream(root() / "a.txt") << "12345";
        std::ofstream(root() / "b.log") << "";
        std::ofstream(root() / "noext") << "x";
        std::filesystem::create_directory(root() / "sub");
    }
    // The names a search for pattern finds, in order; empty with *error set when none.
    std::vector<std::wstring> Names(const std::wstring& pattern, DWORD* error) {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW data;
        const HANDLE search = FindFirstFileW(pattern.c_str(), &data);
        // A failed first call leaves no search to close, so the error is read at once and the list
        // stays empty.
        if (search == INVALID_HANDLE_VALUE) {
            *error = GetLastError();
            return names;
        }
        // FindFirstFileW has already filled data with the first entry, so the name is taken before
        // FindNextFileW is asked; testing first would lose that entry.
        do {
            names.emplace_back(data.cFileName);
        } while (FindNextFileW(search, &data));
        *error = GetLastError();
        // The error is read before this call, since FindClose may set one of its own and hide why
        // the loop ended.
        EXPECT_TRUE(FindClose(search));
        return names;
    }
};

// Wildcards match as on Windows (apart from case); every search ends with ERROR_NO_MORE_FILES.
TEST_F(FindFile, PatternsTable) {
    // "*.*" also finds names without a dot, such as noext and sub. A folder that exists but has no
    // match gives ERROR_FILE_NOT_FOUND, as does a path that ends in a backslash with no pattern; a
    // folder that is missing, or is really a file, gives ERROR_PATH_NOT_FOUND.
    struct Case {
        std::wstring pattern;
        std::vector<std::wstring> names;
        DWORD error;
    } cases[] = {
        {Path("*.*"), {L".", L"..", L"a.txt", L"b.log", L"noext", L"sub"}, ERROR_NO_MORE_FILES},
        {Path("*"), {L".", L"..", L"a.txt", L"b.log", L"noext", L"sub"}, ERROR_NO_MORE_FILES},
        {Path("*.txt"), {L"a.txt"}, ERROR_NO_MORE_FILES},
        {Path("?.log"), {L"b.log"}, ERROR_NO_MORE_FILES},
        {Path("*x*"), {L"a.txt", L"noext"}, ERROR_NO_MORE_FILES},
        {Path("n*t"), {L"noext"}, ERROR_NO_MORE_FILES},
        {Path("noext"), {L"noext"}, ERROR_NO_MORE_FILES},
        {Path("A.TXT"), {}, ERROR_FILE_NOT_FOUND},
        {Path("*.doc"), {}, ERROR_FILE_NOT_FOUND},
        {Path("") + L"\\", {}, ERROR_FILE_NOT_FOUND},
        {Path("missing") + L"\\*.*", {}, ERROR_PATH_NOT_FOUND},
        {Path("a.txt") + L"\\*.*", {}, ERROR_PATH_NOT_FOUND},
        {L"\\\\server\\share\\*.*", {}, ERROR_BAD_NETPATH},
    };
    for (const Case& c : cases) {
        DWORD error = 0;
        // Names fills error as it runs, so this check has to come before the next one. Comparing
        // vectors checks the order of the names too.
        EXPECT_EQ(Names(c.pattern, &error), c.names) << c.pattern;
        EXPECT_EQ(error, c.error) << c.pattern;
    }
}

// Each entry carries its attributes and size; a drive letter reaches the folder too.
TEST_F(FindFile, EntryDataAndDriveLetters) {
    // Mode 0444 takes away every write bit, which the search has to show as
    // FILE_ATTRIBUTE_READONLY on noext.
    ASSERT_EQ(::chmod((root() / "noext").c_str(), 0444), 0);
    const auto saved = platform::DriveTable();
    ASSERT_TRUE(platform::SetDriveTable({{L'D', root(), DRIVE_FIXED, {}}}));
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW(L"D:\\*.*", &data);
    // The table is put back before the handle is checked, so a failed search cannot leave drive D
    // behind for later tests. The entries read below also show that an open search goes on without
    // the mapping.
    ASSERT_TRUE(platform::SetDriveTable(saved));
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << GetLastError();
    struct Want {
        std::wstring name;
        DWORD attributes;
        DWORD size;
    } wants[] = {
        {L".", FILE_ATTRIBUTE_DIRECTORY, 0},
        {L"..", FILE_ATTRIBUTE_DIRECTORY, 0},
        {L"a.txt", FILE_ATTRIBUTE_ARCHIVE, 5},
        {L"b.log", FILE_ATTRIBUTE_ARCHIVE, 0},
        {L"noext", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 1},
        {L"sub", FILE_ATTRIBUTE_DIRECTORY, 0},
    };
    for (size_t i = 0; i < std::size(wants); ++i) {
        // Entry 0 came with FindFirstFileW. A failed step ends the test, because data would still
        // hold the entry before it.
        if (i > 0) {
            ASSERT_TRUE(FindNextFileW(search, &data)) << i;
        }
        EXPECT_EQ(std::wstring(data.cFileName), wants[i].name);
        EXPECT_EQ(data.dwFileAttributes, wants[i].attributes) << wants[i].name;
        EXPECT_EQ(data.nFileSizeLow, wants[i].size) << wants[i].name;
        EXPECT_EQ(data.nFileSizeHigh, 0u);
        EXPECT_EQ(data.cAlternateFileName[0], L'\0');
        // The high half of a FILETIME grows by one every 2^32 ticks of 100 ns, about 429 seconds,
        // counted from 1601; 0x01D00000 such steps end late in 2014.
        EXPECT_GT(data.ftLastWriteTime.dwHighDateTime, 0x01D00000u) << "a time after 2014";
    }
    EXPECT_FALSE(FindNextFileW(search, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_FALSE(FindNextFileW(search, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES) << "the end stays the end";
    EXPECT_TRUE(FindClose(search));
    // The second close is refused, which shows that the first one took the handle out of use.
    EXPECT_FALSE(FindClose(search));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Search calls refuse what is no search, and FindFirstFileW its missing arguments.
TEST_F(FindFile, Errors) {
    WIN32_FIND_DATAW data;
    EXPECT_EQ(FindFirstFileW(nullptr, &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(FindFirstFileW(Path("*").c_str(), nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // An open file is a live handle of the wrong kind. Both search calls must refuse it and leave
    // it usable, which the CloseHandle below proves.
    const HANDLE file =
        CreateFileW(Path("a.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FindNextFileW(file, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindClose(file));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(CloseHandle(file)) << "FindClose left the file open";
}

// The drive list holds every drive of the table, sorted, and asks for room when short of it.
TEST_F(FindFile, LogicalDriveStrings) {
    const auto saved = platform::DriveTable();
    // The drives are given as Z, C, D so that the sorted result cannot come from the table's own
    // order.
    ASSERT_TRUE(platform::SetDriveTable({{L'Z', root(), DRIVE_REMOTE, {}},
                                         {L'C', "/", DRIVE_FIXED, {}},
                                         {L'D', root(), DRIVE_CDROM, {}}}));
    // Each root takes four characters with its null, so three drives make 12, and one more null
    // ends the list: 13. The length is passed because the text holds nulls and would otherwise
    // stop after the first root.
    const std::wstring expected(L"C:\\\0D:\\\0Z:\\\0\0", 13);
    EXPECT_EQ(GetLogicalDriveStringsW(0, nullptr), 13u);
    std::wstring buffer(13, L'#');
    EXPECT_EQ(GetLogicalDriveStringsW(12, buffer.data()), 13u) << "one short";
    EXPECT_EQ(buffer, std::wstring(13, L'#')) << "nothing written when short";
    // Success returns 12, without the closing null, while the size asked for above is 13, with it.
    EXPECT_EQ(GetLogicalDriveStringsW(13, buffer.data()), 12u);
    EXPECT_EQ(buffer, expected);

    // A root may lack its backslash, use a slash or have a small letter. A letter not in the
    // table, a folder below a root and an empty name all give DRIVE_NO_ROOT_DIR.
    struct Case {
        const wchar_t* root;
        UINT type;
    } cases[] = {
        {L"C:\\", DRIVE_FIXED},   {L"c:", DRIVE_FIXED},         {L"D:/", DRIVE_CDROM},
        {L"Z:\\", DRIVE_REMOTE},  {L"Q:\\", DRIVE_NO_ROOT_DIR}, {L"C:\\Windows", DRIVE_NO_ROOT_DIR},
        {L"", DRIVE_NO_ROOT_DIR},
    };
    for (const Case& c : cases) EXPECT_EQ(GetDriveTypeW(c.root), c.type) << c.root;
    // With an empty table the call returns 0 yet still writes a null over the C left in the
    // buffer, so the list reads as empty.
    ASSERT_TRUE(platform::SetDriveTable({}));
    EXPECT_EQ(GetLogicalDriveStringsW(13, buffer.data()), 0u) << "no drives";
    EXPECT_EQ(buffer[0], L'\0');
    ASSERT_TRUE(platform::SetDriveTable(saved));
}

}  // namespace
