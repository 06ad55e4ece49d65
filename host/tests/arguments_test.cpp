// The program's command line: console switches stay for the snap-in, one console file is taken,
// and bad options, values and a second file are refused.
#include "arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

// Parses the words after the program's name.
bool Parse(std::vector<std::string> words, Arguments* out) {
    words.insert(words.begin(), "host");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    return ParseArguments(static_cast<int>(argv.size()), argv.data(), out);
}

// Which arguments are switches left on the command line and which name a file.
TEST(Arguments, ConsoleSwitchesAreASlashAndAWord) {
    struct Case {
        const char* argument;
        bool is_switch;
    };
    const Case cases[] = {
        {"/avserver:server1", true},
        {"/avserver:", true},
        {"/a", true},
        {"/AVSERVER:Name", true},
        {"/64", true},
        {"/", false},
        {"/:x", false},
        {"/tmp/saved.msc", false},
        {"/saved.msc", false},
        {"saved.msc", false},
        {"--seed", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsConsoleSwitch(c.argument), c.is_switch) << c.argument;
    }
}

// The options, the file and the switches together, in any order; the defaults without them.
TEST(Arguments, OptionsFileAndSwitches) {
    Arguments none;
    ASSERT_TRUE(Parse({}, &none));
    EXPECT_EQ(none.view.width, 760);
    EXPECT_EQ(none.view.height, 520);
    EXPECT_TRUE(none.console_file.empty());
    EXPECT_FALSE(none.seed);
    EXPECT_FALSE(none.seed_traffic_tasks);
    EXPECT_FALSE(none.lock_trusted_zone);
    EXPECT_TRUE(none.fail_exports.empty());
    EXPECT_TRUE(none.components.empty());
    EXPECT_EQ(none.seed_objects, 0);
    EXPECT_EQ(none.trace, "error") << "failures are logged by default";

    Arguments all;
    ASSERT_TRUE(Parse({"/avserver:server1",
                       "--port",
                       "8080",
                       "/tmp/saved.msc",
                       "--view",
                       "800x600",
                       "--data",
                       "/tmp/data",
                       "--seed",
                       "--seed-traffic-tasks",
                       "--snapin",
                       "harness",
                       "--daemon-held",
                       "--lock-trusted-zone",
                       "--trace",
                       "Debug",
                       "--fail-exports",
                       "80004005",
                       "--components",
                       "1,5,12",
                       "--seed-objects",
                       "1000000"},
                      &all));
    EXPECT_EQ(all.port, 8080);
    EXPECT_EQ(all.view.width, 800);
    EXPECT_EQ(all.view.height, 600);
    EXPECT_EQ(all.data, "/tmp/data");
    EXPECT_TRUE(all.seed);
    EXPECT_TRUE(all.seed_traffic_tasks);
    EXPECT_EQ(all.snapin, "harness");
    EXPECT_TRUE(all.daemon_held);
    EXPECT_TRUE(all.lock_trusted_zone);
    EXPECT_EQ(all.fail_exports, "80004005");
    EXPECT_EQ(all.components, "1,5,12");
    EXPECT_EQ(all.seed_objects, 1000000);
    EXPECT_EQ(all.trace, "Debug");
    EXPECT_EQ(all.console_file, "/tmp/saved.msc") << "the switch is not the file";
}

// What is refused: the caller prints the usage.
TEST(Arguments, BadCommandLinesAreRefused) {
    const std::vector<std::vector<std::string>> cases = {
        {"one.msc", "two.msc"},
        {"--port"},
        {"--port", "65536"},
        {"--port", "80x"},
        {"--view", "100x100"},
        {"--view", "wide"},
        {"--data", ""},
        {"--snapin", ""},
        {"--computer", "server1"},
        {"--unknown", "x"},
        {"--trace"},
        {"--trace", "loud"},
        {"--trace", "notset"},
        {"--trace", ""},
        // A value with anything before, inside or after it.
        {"--view", "800x600junk"},
        {"--view", "800x600 "},
        {"--view", " 800x600"},
        {"--view", "+800x600"},
        {"--view", "800x+600"},
        {"--view", "800 x600"},
        {"--view", "800x"},
        {"--view", "x600"},
        {"--view", "800x600x2"},
        {"--view", "800X600"},
        {"--port", " 80"},
        {"--port", "+80"},
        {"--port", "80 "},
        {"--port", ""},
        {"--port", "-0"},
        // Only a failure code in hexadecimal reaches the daemon.
        {"--fail-exports", "0"},
        {"--fail-exports", "7FFFFFFF"},
        {"--fail-exports", "0x80004005"},
        {"--fail-exports", "180004005"},
        {"--fail-exports", "80004005 --seed"},
        // Only component numbers, one comma between each two.
        {"--components", ""},
        {"--components", "1,,5"},
        {"--components", ",5"},
        {"--components", "5,"},
        {"--components", "1 5"},
        {"--components", "5,--seed"},
        // A count the stand-in takes: digits only, ten million at most.
        {"--seed-objects", ""},
        {"--seed-objects", "-1"},
        {"--seed-objects", "1e6"},
        {"--seed-objects", "10000001"},
        {"--seed-objects", "5 --seed"},
        {"--fail-exports", ""},
    };
    for (const auto& words : cases) {
        Arguments out;
        std::string line;
        for (const std::string& word : words) line += word + " ";
        EXPECT_FALSE(Parse(words, &out)) << line;
    }
}

}  // namespace
}  // namespace host
