/*
 * Checks that SHGetFolderPathW takes the common application data folder from a process-wide
 * setting and reports bad arguments and failed queries by their codes. The test changes both the
 * setting and a fault switch, so the fixture saves the folder first and resets both afterwards,
 * even when an assertion ends the test early.
 */
#include "shell/shlobj.h"

#include "kernel/find_file.h"
#include "testing/fault_injection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Restores the process setting and the hook after each test.
class KnownFolderTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = platform::CommonAppDataFolder(); }
    void TearDown() override {
        platform::SetCommonAppDataFolder(saved_);
        platform::testing::FailFolderPathQuery(false);
    }

private:
    std::wstring saved_;
};

// Catches a query that ignores the setting or its failure paths.
TEST_F(KnownFolderTest, CommonAppDataComesFromTheSetting) {
    wchar_t path[MAX_PATH] = L"x";
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path),
              S_OK);
    EXPECT_EQ(std::wstring(path), L"C:\\ProgramData");

    platform::SetCommonAppDataFolder(L"D:\\Data\\");
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path),
              S_OK);
    EXPECT_EQ(std::wstring(path), L"D:\\Data\\");

    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x001A, nullptr, SHGFP_TYPE_CURRENT, path), E_INVALIDARG);
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, nullptr), E_INVALIDARG);

    platform::testing::FailFolderPathQuery(true);
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path), E_FAIL);
    // A failed query also empties the buffer, so the earlier path cannot be mistaken for an
    // answer.
    EXPECT_EQ(std::wstring(path), L"");
    platform::testing::FailFolderPathQuery(false);

    // MAX_PATH characters and their NUL need one place more than the buffer has.
    platform::SetCommonAppDataFolder(std::wstring(MAX_PATH, L'a'));
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path), E_FAIL);
    platform::SetCommonAppDataFolder(L"");
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path), E_FAIL);
}

}  // namespace
