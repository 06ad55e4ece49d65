// The configuration text: its grammar as a table of texts, the settings it builds and the errors
// it throws, the selection of loggers, the sinks it creates, and logger_configure.
#include "logging/configurator.h"

#include "config_text.h"

#include "logging/log_manager.h"
#include "logging/logger.h"

#include "kernel/debug.h"
#include "kernel/process.h"
#include "testing/debug_output_capture.h"
#include "testing/pipe_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using logging::configurator;
using logging::log_manager;
using logging::logger;
using platform::testing::DebugOutputCapture;

// The given slots of a parse, in slot order, as "name=[value]" separated by blanks.
template <class Char>
std::string Describe(const logging::detail::config_values<Char>& values) {
    // Runs in parallel with kOrder: the name at an index labels the slot at the same index, so the
    // two must be changed together.
    static const char* const kNames[] = {"sub-system", "arg",     "type",        "roll",
                                         "layout",     "logging", "connections", "concurrency"};
    using values_type = logging::detail::config_values<Char>;
    static const typename values_type::slot kOrder[] = {
        values_type::sub_system,  values_type::sink_argument, values_type::sink_type,
        values_type::roll,        values_type::layout,        values_type::logging,
        values_type::connections, values_type::concurrency};
    std::string text;
    // The level is printed first and apart from the table, so expected texts begin with it
    // wherever the configuration put it.
    const auto level = values[values_type::level];
    if (level.data() != nullptr) text += "level=[" + std::string(level.begin(), level.end()) + "] ";
    for (std::size_t i = 0; i < std::size(kOrder); ++i) {
        const auto value = values[kOrder[i]];
        // Null data means the key was not given. An empty value that was given has data and is
        // printed, as "arg=[]" for "sink=folder()".
        if (value.data() == nullptr) continue;
        text += std::string(kNames[i]) + "=[" + std::string(value.begin(), value.end()) + "] ";
    }
    // Each pair ends in a blank, so the last one is cut. With no values there is nothing to cut,
    // and pop_back() on an empty string is undefined.
    if (!text.empty()) text.pop_back();
    return text;
}

struct GrammarCase {
    const char* label;
    const char* text;
    const char* parsed;  // null for a syntax error
};

// Expected values stand in the order of Describe(), not of the text: the first row has logging
// first and is printed with it last. The rows also fix less obvious rules: a semicolon separates
// statements and may not end the text, "dbg" must be followed at once by a semicolon, blanks
// around a key are skipped but those in a value are kept, and a sink word without parentheses is
// accepted yet sets no type.
const GrammarCase kGrammar[] = {
    {"the example", "logging=on;level=info;sink=dbg;sub-system=*",
     "level=[info] sub-system=[*] type=[dbg] logging=[on]"},
    {"dbg last", "logging=on;level=info;sub-system=*;sink=dbg", nullptr},
    {"dbg then blank", "sink=dbg ;level=info", nullptr},
    {"final semicolon", "logging=on;level=info;", nullptr},
    {"final semicolon and blanks", "logging=on;level=info;  ", nullptr},
    {"empty", "", nullptr},
    {"blanks only", " \t ", nullptr},
    {"empty statement", "level=info;;logging=on", nullptr},
    {"unknown key", "colour=red", nullptr},
    {"key without equals", "level info", nullptr},
    {"key run on", "sinks=dbg;level=x", nullptr},
    {"empty value", "level=", nullptr},
    {"blank value", "level=  ;logging=on", nullptr},
    {"blanks kept in values", "LOGGING = on ; Level =info", "level=[info] logging=[ on ]"},
    {"blank after equals", "level= info", "level=[ info]"},
    {"names as written", "sub-system=gui, trustee", "sub-system=[gui, trustee]"},
    {"equals inside a value", "sub-system=a=b", "sub-system=[a=b]"},
    {"last value kept", "level=info;level=debug", "level=[debug]"},
    {"ignored keys", "connections=4;concurrency=2", "connections=[4] concurrency=[2]"},
    {"roll as written", "roll=100abc", "roll=[100abc]"},
    {"folder", "sink=folder(C:\\Logs)", "arg=[C:\\Logs] type=[folder]"},
    {"empty folder", "sink=folder()", "arg=[] type=[folder]"},
    {"blank in folder", "sink=folder( C:\\Logs)", "arg=[ C:\\Logs] type=[folder]"},
    {"blank after parenthesis", "sink=folder(C:\\Logs) ", nullptr},
    {"blank folder", "sink=folder(   )", "arg=[   ] type=[folder]"},
    {"nothing after parenthesis", "sink=folder(", nullptr},
    {"blanks after parenthesis", "sink=folder(  ;level=x", nullptr},
    {"unclosed folder", "sink=folder(C:\\Logs", nullptr},
    {"sink word in capitals", "sink= FILE(c:\\a.log)", "arg=[c:\\a.log] type=[file]"},
    {"database", "sink=Database(x)", "arg=[x] type=[database]"},
    {"pipe", "sink=pipe(\\\\.\\pipe\\trace)", "arg=[\\\\.\\pipe\\trace] type=[pipe]"},
    {"sink word alone", "sink=folder;level=x", "level=[x]"},
    {"sink word run on", "sink=folderx;level=x", nullptr},
    {"unknown sink", "sink=socket(x)", nullptr},
};

// Widens character by character, which is right for ASCII, so the wide parser sees the same text
// as the narrow one.
std::wstring Wide(const char* ascii) { return std::wstring(ascii, ascii + std::strlen(ascii)); }

// The tests share the process-wide default manager, so loggers and levels outlive a test. Each
// test uses logger names of its own, and TearDown() switches logging off.
class Configuration : public platform::testing::PipeFolderTest {
protected:
    // Logging goes off before the base class tears down its part, so the sinks close while the
    // test's folder is still there.
    void TearDown() override {
        const std::string off = "logging=off";
        const logging::config_data data{static_cast<std::uint32_t>(off.size()), off.c_str()};
        const DebugOutputCapture banners;  // of the sinks that close now
        logger_configure(&data);
        PipeFolderTest::TearDown();
    }

    static logger Get(const char* name) { return log_manager::default_manager().get_logger(name); }

    // Returns 0 when the text was applied and 1 when it failed. The data points into text and
    // gives its length without the terminator.
    static int Configure(const std::string& text) {
        const logging::config_data data{static_cast<std::uint32_t>(text.size()), text.c_str()};
        return logger_configure(&data);
    }

    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root())) {
            if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified; sorting lets tests compare by position, with "a.log"
        // ahead of "a.log.1".
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace

// Each text of the table parses to its values or is a syntax error, in narrow and wide form.
TEST(ConfigurationText, Grammar) {
    for (const GrammarCase& c : kGrammar) {
        logging::detail::config_values<char> narrow{};
        const bool accepted = logging::detail::parse_config(std::string_view(c.text), narrow);
        EXPECT_EQ(accepted, c.parsed != nullptr) << c.label;
        // The second test matters when a text is accepted against expectation: c.parsed is null
        // then and must not be compared as a string.
        if (accepted && c.parsed != nullptr) {
            EXPECT_EQ(Describe(narrow), c.parsed) << c.label;
        }

        // Kept in a variable, not a temporary, so that the characters are still there when
        // Describe() reads the parsed values.
        const std::wstring wide_text = Wide(c.text);
        logging::detail::config_values<wchar_t> wide{};
        const bool wide_accepted =
            logging::detail::parse_config(std::wstring_view(wide_text), wide);
        EXPECT_EQ(wide_accepted, c.parsed != nullptr) << c.label << " (wide)";
        if (wide_accepted && c.parsed != nullptr) {
            EXPECT_EQ(Describe(wide), c.parsed) << c.label << " (wide)";
        }
    }
}

// A text that parses but cannot be applied throws and changes nothing.
TEST_F(Configuration, BuildErrorsChangeNothing) {
    // The baseline: warning is level 300, and each failing text below must leave the logger at 300
    // and the switch at 1.
    ASSERT_EQ(Configure("logging=on;level=warning;sink=dbg;sub-system=cfg.kept"), 0);
    logger kept = Get("cfg.kept");
    ASSERT_EQ(kept.level(), 300);
    struct Case {
        const char* text;
        const char* message;
        bool invalid_argument;
    };
    // A blank after "level=" belongs to the value, so ' info' is no priority name, and a missing
    // level is reported as the empty name. The last text fails in the grammar, the others when
    // their values are used.
    const Case cases[] = {
        {"logging=on;level= info;sub-system=cfg.kept", "unexpected priority name: ' info'", true},
        {"logging=on;sub-system=cfg.kept", "unexpected priority name: ''", true},
        {"logging=on;level=info;roll=abc;sink=folder(x)", "ston(): conversion failed", false},
        {"logging=on;level=info;", "config string: syntax error", false},
    };
    for (const Case& c : cases) {
        try {
            configurator applied{std::string(c.text)};
            ADD_FAILURE() << c.text << " was applied";
        } catch (const std::invalid_argument& error) {
            // std::invalid_argument does not derive from std::runtime_error, so just one of the
            // two handlers can take an error; the flag says which one it must be.
            EXPECT_TRUE(c.invalid_argument) << c.text;
            EXPECT_STREQ(error.what(), c.message);
        } catch (const std::runtime_error& error) {
            EXPECT_FALSE(c.invalid_argument) << c.text;
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_EQ(kept.level(), 300) << c.text;
        EXPECT_EQ(log_manager::enabled_, 1) << c.text;
    }
    try {
        // The character has no narrow form in the test's locale, so converting the logger name
        // fails before anything is applied.
        configurator wide(std::wstring(L"logging=on;level=info;sub-system=\u540D"));
        ADD_FAILURE() << "a name without an ANSI form was applied";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "conv_to_char called wcstombs() and failed.");
    }
    configurator empty;
    // configure() reports a syntax error through its result, where the constructor throws for the
    // same text.
    EXPECT_FALSE(empty.configure(std::wstring(L"logging=on;level=info;")));
    EXPECT_EQ(kept.level(), 300);
}

// "*" selects every logger, "-name" excludes one even then, names are taken as written
// (a blank after a comma belongs to the name), and a named logger is created.
TEST_F(Configuration, SelectionRule) {
    // These handles exist before any text is applied, so the checks below show that applying a
    // text changes loggers already handed out.
    logger gui = Get("cfg.gui");
    logger other = Get("cfg.other");
    logger blank_trustee = Get(" cfg.trustee");
    logger trustee = Get("cfg.trustee");
    struct Case {
        const char* sub_system;
        int gui, other, blank_trustee, trustee;
    };
    // 400 is info, for a selected logger, and 600 is notset, for one left out. The second and
    // third rows show that an exclusion holds on either side of "*". In the fourth, "cfg.gui,
    // cfg.trustee" selects the logger whose name starts with a blank and leaves "cfg.trustee" at
    // 600.
    const Case cases[] = {
        {"*", 400, 400, 400, 400},          {"*,-cfg.gui", 600, 400, 400, 400},
        {"-cfg.gui,*", 600, 400, 400, 400}, {"cfg.gui, cfg.trustee", 400, 600, 400, 600},
        {"cfg.other", 600, 400, 600, 600},
    };
    for (const Case& c : cases) {
        const std::string text =
            std::string("logging=on;level=info;sink=dbg;sub-system=") + c.sub_system;
        // Declared before the configurator and so destroyed after it, which keeps anything written
        // in between captured.
        DebugOutputCapture capture;
        configurator applied(text);
        EXPECT_EQ(gui.level(), c.gui) << text;
        EXPECT_EQ(other.level(), c.other) << text;
        EXPECT_EQ(blank_trustee.level(), c.blank_trustee) << text;
        EXPECT_EQ(trustee.level(), c.trustee) << text;
        EXPECT_EQ(log_manager::enabled_, 1);
        gui.info("to gui");
        // info() makes no level test, so silence from an unselected logger shows that the sink an
        // earlier row attached to it is gone.
        EXPECT_EQ(capture.text().find(L"[cfg.gui]") != std::wstring::npos, c.gui == 400) << text;
    }

    configurator created(std::string("logging=on;level=error;sink=dbg;sub-system=cfg.created"));
    bool found = false;
    // The loggers are walked instead of asking for the name, because get_logger() would create a
    // missing logger and hide the failure.
    for (const auto walk = log_manager::default_manager().enumerate(); !walk->at_end();) {
        const logger log = walk->next();
        if (log.name() != "cfg.created") continue;
        found = true;
        EXPECT_EQ(log.level(), 200);
    }
    EXPECT_TRUE(found) << "a named logger is created when the text is applied";
}

// With logging off nothing else is checked: every logger is switched off and the switch is 0.
TEST_F(Configuration, LoggingOffSwitchesEverythingOff) {
    ASSERT_EQ(Configure("logging=on;level=info;sink=dbg;sub-system=*"), 0);
    logger log = Get("cfg.off");
    EXPECT_EQ(log.level(), 400);
    EXPECT_EQ(log_manager::enabled_, 1);
    // "ON" counts as off here: the value is compared as written, unlike a level name, where case
    // is ignored. The bad level and roll are not reported, and the result is 0.
    EXPECT_EQ(Configure("logging=ON;level=nonsense;roll=abc"), 0);
    EXPECT_EQ(log.level(), 600);
    EXPECT_EQ(log_manager::enabled_, 0);
    // Asks the manager again, so the level is checked through a fresh handle and not just the one
    // held above.
    EXPECT_EQ(Get("cfg.off").level(), 600);
}

// The folder sink's file is named after the executable, the local time and the process id;
// with a folder argument with or without its separator the file lands in the same folder, and
// roll=0 moves on to a numbered file after each event.
TEST_F(Configuration, FolderSink) {
    for (const std::string& folder : {root().string(), root().string() + "/"}) {
        ASSERT_EQ(
            Configure("logging=on;level=info;sink=folder(" + folder + ");sub-system=cfg.file"), 0);
        Get("cfg.file").info("to the folder");
        // Switching logging off closes the file before the next round and before its contents are
        // read.
        Configure("logging=off");
    }
    // Two texts within one millisecond name the same file, which then holds both events.
    const std::vector<std::string> files = Files();
    ASSERT_FALSE(files.empty());
    char process[16];
    // The process id stands in the file name in lower-case hexadecimal.
    std::snprintf(process, sizeof process, "%x", static_cast<unsigned>(GetCurrentProcessId()));
    // Eight digits of date and six of time are followed by one to three for the milliseconds,
    // which are not padded.
    const std::regex name("logging_tests_\\d{8}_\\d{6}\\d{1,3}_" + std::string(process) + "\\.log");
    std::size_t events = 0;
    for (const std::string& file : files) {
        EXPECT_TRUE(std::regex_match(file, name)) << file;
        const std::string contents = Contents(file);
        // Counts occurrences, not files, so the total of two holds whether the rounds shared a
        // file or made one each.
        for (auto at = contents.find("to the folder"); at != std::string::npos;
             at = contents.find("to the folder", at + 1)) {
            ++events;
        }
        // Removed so that the listing after the roll test below holds its files alone.
        std::filesystem::remove(root() / file);
    }
    EXPECT_EQ(events, 2u);

    ASSERT_EQ(Configure("logging=on;level=info;roll=0;layout=xml;sink=folder(" + root().string() +
                        ");sub-system=cfg.roll"),
              0);
    // Any size reaches a limit of 0, so each write moves the sink on but still puts its event in
    // the file it started with: "first" goes to the base file and "second" to ".1". The sink for
    // ".2" gets no event and must leave no file.
    Get("cfg.roll").info("first");
    Get("cfg.roll").info("second");
    Configure("logging=off");
    const std::vector<std::string> rolled = Files();
    ASSERT_EQ(rolled.size(), 2u);
    EXPECT_EQ(rolled[1], rolled[0] + ".1");
    EXPECT_NE(Contents(rolled[0]).find("<event "), std::string::npos) << "the XML layout";
    EXPECT_NE(Contents(rolled[1]).find("second"), std::string::npos);
}

// The layout key picks the XML layout or the default one; "file" and "database" make no sink.
TEST_F(Configuration, LayoutsAndSinklessTexts) {
    struct Case {
        const char* layout;
        const wchar_t* banner;
    };
    // The layout name is matched without regard to case, and a name that is not XML, such as
    // "plain", gives the default layout instead of an error.
    const Case cases[] = {{"XML", L"<trace"}, {"basic", L"start on '"}, {"plain", L"start on '"}};
    for (const Case& c : cases) {
        DebugOutputCapture capture;
        ASSERT_EQ(Configure(std::string("logging=on;level=info;layout=") + c.layout +
                            ";sink=dbg;sub-system=cfg.layout"),
                  0);
        // No event has been logged yet: the sink writes its opening banner as the text is applied.
        // The assertion also guards the access to the first text below.
        ASSERT_FALSE(capture.texts().empty()) << c.layout;
        EXPECT_NE(capture.texts()[0].find(c.banner), std::wstring::npos) << c.layout;
    }
    DebugOutputCapture capture;
    ASSERT_EQ(Configure("logging=on;level=info;sink=FILE(c:\\a.log);sub-system=cfg.layout"), 0);
    logger log = Get("cfg.layout");
    EXPECT_EQ(log.level(), 400) << "selected, with no sink to attach";
    log.info("nowhere");
    EXPECT_EQ(capture.text().find(L"nowhere"), std::wstring::npos);
}

// The pipe sink sends the event text form whatever the layout says.
TEST_F(Configuration, PipeSinkIgnoresTheLayout) {
    // The server must exist before the text is applied, since the sink is the client and needs a
    // pipe to connect to.
    platform::testing::PipeServer server(L"\\\\.\\pipe\\trace");
    ASSERT_EQ(Configure("logging=on;level=info;layout=xml;sink=pipe(\\\\.\\pipe\\trace);"
                        "sub-system=cfg.pipe"),
              0);
    const int reader = server.Accept();
    Get("cfg.pipe").info("through the pipe");
    const auto message = server.Receive(reader);
    ASSERT_TRUE(message.has_value());
    // Fields are separated by tabs: the logger name, the message, then the level as a number, 400
    // for info.
    EXPECT_TRUE(message->starts_with("evt:\tcfg.pipe\tthrough the pipe\t400\t")) << *message;
    Configure("logging=off");
}

// logger_configure reads only the given length, reports failures on the debugger output with
// 1, and makes the text the default configurator's, so that loggers created later follow it.
TEST_F(Configuration, LoggerConfigure) {
    DebugOutputCapture capture;
    const char text[] = "logging=on;level=debug;sink=dbg;sub-system=cfg.later;garbage";
    // Leaves out 1 for the terminator and 8 for ";garbage", so the text ends at "cfg.later".
    // Reading further would meet a statement without an equals sign, which is a syntax error, and
    // return 1.
    const logging::config_data unterminated{sizeof text - 1 - 8, text};
    EXPECT_EQ(logger_configure(&unterminated), 0);
    // The logger is first asked for here, so its level of 500, debug, comes from the text the
    // default configurator kept.
    EXPECT_EQ(Get("cfg.later").level(), 500) << "created after the text was applied";
    EXPECT_EQ(Get("cfg.unselected").level(), 600);

    struct Case {
        std::string text;
        std::wstring output;
    };
    const Case cases[] = {
        {"", L"config string: syntax error\n"},
        {"logging=on;level=info;", L"config string: syntax error\n"},
        {"logging=on;level=loud;sub-system=*", L"unexpected priority name: 'loud'\n"},
    };
    for (const Case& c : cases) {
        DebugOutputCapture errors;
        EXPECT_EQ(Configure(c.text), 1) << c.text;
        // The whole list is compared, so a failure must write exactly one text, with its line end.
        EXPECT_EQ(errors.texts(), std::vector<std::wstring>{c.output}) << c.text;
        EXPECT_EQ(Get("cfg.later").level(), 500) << "unchanged by " << c.text;
    }
    DebugOutputCapture errors;
    // Null data is reported like an empty text, as a syntax error.
    EXPECT_EQ(logger_configure(nullptr), 1);
    EXPECT_EQ(errors.text(), L"config string: syntax error\n");
}

// Loggers asked for while texts are applied end up configured by one text or the other, never
// half of each (run under ThreadSanitizer too).
TEST_F(Configuration, LoggersAskedForWhileTextsAreApplied) {
    DebugOutputCapture capture;
    // Even rounds set info, 400, and odd ones error, 200, so the level keeps changing while the
    // main thread asks for loggers.
    std::thread applier([] {
        for (int i = 0; i < 50; ++i) {
            Configure(i % 2 == 0 ? "logging=on;level=info;sink=dbg;sub-system=*"
                                 : "logging=on;level=error;sink=dbg;sub-system=*");
        }
    });
    for (int i = 0; i < 200; ++i) {
        // Seven names are used in turn: the first calls create loggers during a change, and the
        // later ones find loggers that are being changed.
        logger log = Get(("cfg.race." + std::to_string(i % 7)).c_str());
        // Read once into a variable, because the level may change between the comparisons. 600 is
        // accepted too, for a logger seen while no text has selected it.
        const int level = log.level();
        EXPECT_TRUE(level == 400 || level == 200 || level == 600) << level;
        // Logged whatever the level, so events pass through the sink lists while the other thread
        // replaces them.
        log.error("racing");
    }
    // A std::thread must be joined before it is destroyed, or the program terminates. The capture
    // is declared before the thread and so covers all its output.
    applier.join();
}
