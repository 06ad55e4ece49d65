// The daemon's drive table of its WMI class: a --drive it cannot read ends it with the usage
// text and status 2 before anything is served.
#include "testing/child_process.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

namespace {

class DaemonDrives : public platform::testing::TempFolderTest {};

TEST_F(DaemonDrives, UnreadableDrivesAreRefused) {
    const std::string data = (root() / "data").string();
    struct Case {
        const char* label;
        const char* drive;
    };
    const Case cases[] = {
        {"no colon", "C=/srv,fixed"},
        {"no folder", "C:=,fixed"},
        {"no type", "C:=/srv"},
        {"unknown type", "C:=/srv,floppy"},
        {"type out of range", "C:=/srv,256"},
        {"letter", "1:=/srv,fixed"},
        {"missing value", nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--data", data};
        arguments.push_back("--drive");
        if (c.drive != nullptr) arguments.push_back(c.drive);
        platform::testing::ChildProcess daemon(SERVICE_DAEMON, arguments);
        const int status = daemon.Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << c.label << ": " << status;
    }
}

}  // namespace
