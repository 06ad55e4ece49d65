// Substituted drives through the drive table, and the result codes of device query errors.
#include "tool/system/subst_drive.h"

#include "kernel/drive_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SubstDriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = platform::DriveTable();
        ASSERT_TRUE(platform::SetDriveTable({
            {L'C', "/", DRIVE_FIXED, {}},
            {L'E', "/media/cd", DRIVE_CDROM, {}},
            {L'S', "/srv", DRIVE_FIXED, L"C:\\srv"},
            {L'L', "/srv/long", DRIVE_FIXED, L"C:\\" + std::wstring(300, L'x')},
        }));
    }
    void TearDown() override { ASSERT_TRUE(platform::SetDriveTable(saved_)); }

private:
    std::vector<platform::DriveEntry> saved_;
};

}  // namespace

// Only a substituted drive may be left out of the file browser; every other drive, and every
// failure, must keep it in.
TEST_F(SubstDriveTest, TellsSubstitutedDrivesFromOthers) {
    struct Case {
        const char* label;
        wchar_t letter;
        int result;
    };
    const Case cases[] = {
        {"substituted", L'S', 0},
        {"substituted, lower case", L's', 0},
        {"fixed disk", L'C', 2},
        {"fixed disk, lower case", L'c', 2},
        {"cd drive", L'E', 2},
        {"NUL letter", L'\0', 2},
        {"letter with no device", L'Q', 7},
        {"not a letter", L'1', 7},
        {"Cyrillic letter", L'\u0436', 7},
        {"target longer than the buffer", L'L', 12},
    };
    for (const Case& c : cases) EXPECT_EQ(winapi::QuerySubstDrive(c.letter), c.result) << c.label;
}

// A code in the wrong group changes what the browser is told; one code of each group.
TEST(SubstDriveError, MapsEachGroupOfCodes) {
    struct Case {
        DWORD code;
        int result;
    };
    const Case cases[] = {
        {0, 0},    {2, 7},   {3, 8},     {1214, 8},  {4, 15},   {5, 23},  {65, 23},         {8, 3},
        {1130, 3}, {19, 10}, {21, 13},   {1393, 13}, {32, 9},   {108, 9}, {38, 6},          {39, 4},
        {112, 4},  {50, 14}, {6118, 14}, {1, 12},    {122, 12}, {87, 12}, {0x80090005, 12},
    };
    for (const Case& c : cases) EXPECT_EQ(winapi::SubstDriveError(c.code), c.result) << c.code;
}
