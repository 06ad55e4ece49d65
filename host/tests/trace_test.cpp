// The program's log: its settings text, and a real log file in a private folder that receives
// the failures of every logger at the level given and nothing less severe.
#include "trace.h"

#include "logging/configurator.h"
#include "logging/log_manager.h"
#include "logging/logger.h"
#include "logging/priority.h"

#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace host {
namespace {

// Checks the settings text as a pure function of folder and level, then starts the log on real
// folders and reads back what reached the disk. StartTrace reports a refusal through the callback
// it is given, so each folder test collects those lines and expects none on success and one on
// failure. The log configuration is shared by the whole process, which is why the test that starts
// logging also turns it off.
TEST(Trace, ConfigurationNamesTheFolderAndLevel) {
    struct Case {
        const char* folder;
        const char* level;
        std::optional<std::string> text;
    };
    // A level is passed on as written, so DEBUG keeps its capitals. A folder with ";" or ")" gives
    // no text, because "/s/a;level=debug" would add a setting of its own and "/s/a)" would close
    // folder( early.
    const Case cases[] = {
        {"/s/console-host/log", "error",
         "logging=on;sub-system=*;level=error;sink=folder(/s/console-host/log)"},
        {"/s/log", "DEBUG", "logging=on;sub-system=*;level=DEBUG;sink=folder(/s/log)"},
        {"/s/a;level=debug", "error", std::nullopt},
        {"/s/a)", "error", std::nullopt},
        {"", "error", std::nullopt},
        {"/s/log", "loud", std::nullopt},
        {"/s/log", "notset", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TraceConfiguration(c.folder, c.level), c.text) << c.folder << " " << c.level;
    }
}

using TraceFolder = platform::testing::TempFolderTest;

// The text of every file in folder.
std::string FolderText(const std::filesystem::path& folder) {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path());
        all.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return all;
}

TEST_F(TraceFolder, FailuresReachAPrivateFileAtTheLevel) {
    // Neither state nor log exists yet, so StartTrace has to create both.
    const std::filesystem::path folder = root() / "state" / "log";
    std::vector<std::string> refused;
    ASSERT_TRUE(
        StartTrace(folder, "warning", [&](const std::string& line) { refused.push_back(line); }));
    EXPECT_TRUE(refused.empty());
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    TraceError("the console file x cannot be opened (0x80070002)");
    logging::logger gui = logging::log_manager::default_manager().get_logger("gui");
    // At level "warning" this line is just severe enough, and the info line after it is just
    // below.
    gui.stream(logging::priority::warning) << "a warning of the snap-in";
    gui.stream(logging::priority::info) << "an info line";
    // Logging off again, so that the file is closed and complete.
    logging::configurator::default_configurator().configure(std::string("logging=off"));

    const std::string text = FolderText(folder);
    EXPECT_NE(text.find("the console file x cannot be opened (0x80070002)"), std::string::npos)
        << text;
    EXPECT_NE(text.find("a warning of the snap-in"), std::string::npos) << text;
    EXPECT_EQ(text.find("an info line"), std::string::npos) << "below the level";
}

TEST_F(TraceFolder, AFolderOpenToOthersIsRefused) {
    const std::filesystem::path folder = root() / "open";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // mkdir's mode is cut by the umask: with 077 the folder would come out as 0700 and be
    // accepted. chmod sets 0755 regardless.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    std::vector<std::string> refused;
    EXPECT_FALSE(
        StartTrace(folder, "error", [&](const std::string& line) { refused.push_back(line); }));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("open to other users"), std::string::npos) << refused[0];
    // The refusal has to come before any log file is created.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
}  // namespace host
