// Device names of the drive table: substituted drives, plain drives, missing letters, buffers.
#include "kernel/dos_device.h"

#include "kernel/drive_table.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class DriveTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = platform::DriveTable();
        ASSERT_TRUE(platform::SetDriveTable({{L'C', "/", DRIVE_FIXED, {}},
                                             {L'd', "/media/cd", DRIVE_CDROM, {}},
                                             {L'S', "/srv/data", DRIVE_FIXED, L"C:\\srv\\data"}}));
    }
    void TearDown() override { ASSERT_TRUE(platform::SetDriveTable(saved_)); }

private:
    std::vector<platform::DriveEntry> saved_;
};

}  // namespace

// A wrong prefix or missing NULs would make a substituted drive look like a disk, or the reverse.
TEST_F(DriveTableTest, QueryDosDeviceGivesTargetsOfEachDrive) {
    struct Case {
        const char* label;
        LPCWSTR name;
        std::wstring target;  // empty: not a device
    };
    const Case cases[] = {
        {"substituted", L"S:", L"\\??\\C:\\srv\\data"},
        {"lower case name", L"s:", L"\\??\\C:\\srv\\data"},
        {"fixed disk", L"C:", L"\\Device\\HarddiskVolume1"},
        {"cd drive stored in lower case", L"D:", L"\\Device\\CdRom1"},
        {"letter not in the table", L"Q:", L""},
        {"no colon", L"C", L""},
        {"path, not a device", L"C:\\", L""},
    };
    for (const Case& c : cases) {
        wchar_t buffer[260];
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        const DWORD length = QueryDosDeviceW(c.name, buffer, 260);
        if (c.target.empty()) {
            EXPECT_EQ(length, 0u) << c.label;
            EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << c.label;
            continue;
        }
        ASSERT_EQ(length, c.target.size() + 2) << c.label;
        EXPECT_EQ(std::wstring(buffer, c.target.size()), c.target) << c.label;
        EXPECT_EQ(buffer[c.target.size()], L'\0') << c.label;
        EXPECT_EQ(buffer[c.target.size() + 1], L'\0') << c.label;
    }
}

// A short buffer must fail without writing past it; a null name lists every drive.
TEST_F(DriveTableTest, QueryDosDeviceChecksBufferAndListsNames) {
    wchar_t buffer[16];
    EXPECT_EQ(QueryDosDeviceW(L"S:", buffer, 16), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(QueryDosDeviceW(L"S:", nullptr, 16), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_EQ(QueryDosDeviceW(nullptr, buffer, 16), 10u);
    EXPECT_EQ(std::wstring(buffer, 10), std::wstring(L"C:\0D:\0S:\0\0", 10));
}

// A table with a bad or repeated letter must be refused and leave the old table in place.
TEST_F(DriveTableTest, SetDriveTableRejectsBadLetters) {
    EXPECT_FALSE(platform::SetDriveTable({{L'1', "/", DRIVE_FIXED, {}}}));
    EXPECT_FALSE(
        platform::SetDriveTable({{L'E', "/", DRIVE_FIXED, {}}, {L'e', "/x", DRIVE_FIXED, {}}}));
    EXPECT_EQ(platform::DriveTable().size(), 3u);
}
