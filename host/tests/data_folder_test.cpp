// The embedded service's folder: private to the user, refused when others may enter it.
#include "data_folder.h"

#include "testing/environment.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>

namespace host {
namespace {

using DataFolderTest = platform::testing::TempFolderTest;

// A missing folder is made 0700 with its parents; one open to others or a file is refused.
TEST_F(DataFolderTest, MadePrivateAndRefusedWhenOpen) {
    const std::filesystem::path fresh = root() / "state" / "console-host" / "service";
    ASSERT_TRUE(PrivateFolder(fresh));
    struct stat info {};
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(fresh.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "a parent made on the way";
    EXPECT_TRUE(PrivateFolder(fresh)) << "an existing private folder is taken";

    const std::filesystem::path open = root() / "open";
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    EXPECT_FALSE(PrivateFolder(open));

    const std::filesystem::path file = root() / "file";
    std::ofstream(file) << "x";
    EXPECT_FALSE(PrivateFolder(file));
}

// The state folder is taken first, then the home; relative values count as unset.
TEST(DataFolder, DefaultUnderStateOrHome) {
    platform::testing::ScopedEnvironment environment;
    struct Case {
        const char* state;
        const char* home;
        std::optional<std::filesystem::path> expected;
    };
    for (const Case& c : {Case{"/s", "/h", "/s/console-host/service"},
                          Case{nullptr, "/h", "/h/.local/state/console-host/service"},
                          Case{"relative", "/h", "/h/.local/state/console-host/service"},
                          Case{nullptr, nullptr, std::nullopt}}) {
        if (c.state) {
            environment.Set("XDG_STATE_HOME", c.state);
        } else {
            environment.Unset("XDG_STATE_HOME");
        }
        if (c.home) {
            environment.Set("HOME", c.home);
        } else {
            environment.Unset("HOME");
        }
        EXPECT_EQ(DefaultDataFolder(), c.expected) << (c.state ? c.state : "-");
        // The log beside the service's data.
        EXPECT_EQ(LogFolder(),
                  c.expected ? std::optional(c.expected->parent_path() / "log") : std::nullopt);
    }
}

}  // namespace
}  // namespace host
