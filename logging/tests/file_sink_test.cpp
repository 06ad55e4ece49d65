// File and rolling-file sinks on real files in a temporary folder: lazy opening, banners,
// appending from several sinks and threads, the long-path rule, unopenable files, rollovers.
#include "logging/file_sink.h"

#include "test_sinks.h"

#include "logging/default_log_layout.h"
#include "logging/log_event.h"
#include "logging/rolling_file_sink.h"

#include "kernel/debug.h"
#include "testing/debug_output_capture.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using logging::file_sink;
using logging::log_event;
using logging::rolling_file_sink;
using logging::testing::fixed_layout;

class FileSink : public platform::testing::TempFolderTest {
protected:
    std::shared_ptr<file_sink> Sink(const std::string& name) {
        return std::make_shared<file_sink>(Path(name), std::make_shared<fixed_layout>());
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(root() / name); }
};

void Write(logging::logger_sink& sink, const std::string& message) {
    const std::string name = "t";
    sink.write(log_event(name, message, logging::priority::info));
}

}  // namespace

// The file appears only when written or measured; banners frame the events, and the closing
// banner comes only after an opening one.
TEST_F(FileSink, LazyOpeningAndBanners) {
    Sink("never");
    EXPECT_FALSE(Exists("never")) << "a sink that never wrote leaves no file";

    Sink("measured")->size();
    EXPECT_TRUE(Exists("measured"));
    EXPECT_EQ(Contents("measured"), "") << "no banner without an event";

    {
        const auto sink = Sink("written");
        EXPECT_FALSE(Exists("written"));
        Write(*sink, "one");
        Write(*sink, "two");
        EXPECT_EQ(Contents("written"), "<begin>\nt:one\nt:two\n");
        EXPECT_EQ(sink->size(), 20u);
    }
    EXPECT_EQ(Contents("written"), "<begin>\nt:one\nt:two\n<end>\n");

    std::ofstream(root() / "old") << "kept\n";
    Sink("old");
    EXPECT_EQ(Contents("old"), "kept\n") << "destroying an unused sink leaves the file alone";
    Write(*Sink("old"), "more");
    EXPECT_EQ(Contents("old"), "kept\n<begin>\nt:more\n<end>\n") << "an existing file grows";
}

// Two sinks on one path, each used from several threads, lose no line and tear none; the
// opening banner of each sink is written once, before its first event.
TEST_F(FileSink, SinksAndThreadsShareOneFile) {
    const auto first = Sink("shared");
    const auto second = Sink("shared");
    Write(*first, "a");
    Write(*second, "b");
    Write(*first, "c");
    EXPECT_EQ(Contents("shared"), "<begin>\nt:a\n<begin>\nt:b\nt:c\n");

    const auto third = Sink("threads");
    constexpr int kThreads = 6, kEvents = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEvents; ++i) Write(*third, std::string(30, char('a' + t)));
        });
    }
    for (auto& thread : threads) thread.join();
    const std::string all = Contents("threads");
    ASSERT_TRUE(all.starts_with("<begin>\n"));
    std::size_t lines = 0;
    for (std::size_t at = 8; at < all.size(); at += 33, ++lines) {
        const std::string line = all.substr(at, 33);
        ASSERT_EQ(line, "t:" + std::string(30, line[2]) + "\n") << "torn at " << at;
    }
    EXPECT_EQ(lines, std::size_t{kThreads * kEvents});
}

// A layout that writes an event of its own while it formats one, on the same thread: each
// file gets its own lines, in full. Then lines far longer than the last, and short ones again.
TEST_F(FileSink, LayoutWritingWhileFormatting) {
    const auto inner = Sink("inner");
    struct tracing_layout : fixed_layout {
        std::string format(const log_event& event) override {
            Write(*inner, "formatting " + event.message);
            return fixed_layout::format(event);
        }
        std::shared_ptr<file_sink> inner;
    };
    auto layout = std::make_shared<tracing_layout>();
    layout->inner = inner;
    file_sink outer(Path("outer"), layout);
    Write(outer, "one");
    const std::string long_text(40000, 'l');
    Write(outer, long_text);
    Write(outer, "two");
    EXPECT_EQ(Contents("outer"), "<begin>\nt:one\nt:" + long_text + "\nt:two\n");
    EXPECT_EQ(Contents("inner"),
              "<begin>\nt:formatting one\nt:formatting " + long_text + "\nt:formatting two\n");
}

// A file that cannot be opened drops the events and says so on every attempt.
TEST_F(FileSink, UnopenableFileIsReportedEachTime) {
    platform::testing::DebugOutputCapture capture;
    const std::wstring path = Path("missing/trace.log");
    {
        file_sink sink(path, nullptr);
        Write(sink, "one");
        Write(sink, "two");
        EXPECT_EQ(sink.size(), 0u);
    }
    const std::wstring report = L"could nt open file '" + path + L"' error = 0x3\n";
    EXPECT_EQ(capture.texts(), std::vector<std::wstring>(3, report));

    std::filesystem::create_directory(root() / "missing");
    file_sink later(path, nullptr);
    Write(later, "three");
    EXPECT_NE(Contents("missing/trace.log").find("[t]"), std::string::npos)
        << "the default layout wrote the event once the folder exists";
}

// Paths beyond 259 characters get the prefix that lifts the length limit; others stay as given.
TEST(FileSinkName, LongPathRule) {
    const std::wstring tail(290, L'x');
    struct Case {
        const char* label;
        std::wstring path;
        std::wstring name;
    };
    const Case cases[] = {
        {"short drive path", L"C:\\a.log", L"C:\\a.log"},
        {"259 characters", L"C:\\" + std::wstring(256, L'x'), L"C:\\" + std::wstring(256, L'x')},
        {"long drive path", L"C:\\" + tail, L"\\\\?\\C:\\" + tail},
        {"long network path", L"\\\\server\\" + tail, L"\\\\?\\UNC\\server\\" + tail},
        {"already prefixed", L"\\\\?\\C:\\" + tail, L"\\\\?\\C:\\" + tail},
        {"long relative path", L"logs\\" + tail, L"logs\\" + tail},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_sink(c.path, nullptr).name(), c.name) << c.label;
    }
    EXPECT_EQ(file_sink(static_cast<const wchar_t*>(nullptr), nullptr).name(), L"");
    EXPECT_EQ(file_sink(std::string("\xC6\xF3\xF0\xED\xE0\xEB"), nullptr).name(), L"Журнал")
        << "narrow paths are in the ANSI code page (1251)";
}

// A limit of 0 puts one event in each file: the base, then .1, .2, ... each with its banners.
TEST_F(FileSink, RollingLimitZeroGivesOneEventPerFile) {
    {
        rolling_file_sink sink(Sink("trace.log"), 0);
        EXPECT_EQ(sink.name(), Path("trace.log"));
        Write(sink, "one");
        Write(sink, "two");
        Write(sink, "three");
        EXPECT_EQ(Contents("trace.log"), "<begin>\nt:one\n<end>\n")
            << "the old file closed right after its last event";
    }
    EXPECT_EQ(Contents("trace.log.1"), "<begin>\nt:two\n<end>\n");
    EXPECT_EQ(Contents("trace.log.2"), "<begin>\nt:three\n<end>\n");
    EXPECT_FALSE(Exists("trace.log.3")) << "the next file is opened only when written";
}

// The event that first finds the limit reached still goes to the old file.
TEST_F(FileSink, RollingAtOneKilobyte) {
    const std::string message(100, 'm');  // 103 bytes a line
    {
        rolling_file_sink sink(Sink("trace.log"), 1);
        for (int i = 0; i < 12; ++i) Write(sink, message);
    }
    // 8 bytes of banner + 10 lines = 1038: the 11th event saw 1038 >= 1024, so 11 lines.
    const std::string base = Contents("trace.log");
    EXPECT_EQ(base.size(), 8u + 11 * 103 + 6);
    EXPECT_EQ(Contents("trace.log.1"), "<begin>\nt:" + message + "\n<end>\n");
}

// A limit of 4 GB or more does not wrap round to 0 (which would roll on every event).
TEST_F(FileSink, LargeRollingLimitDoesNotWrap) {
    {
        rolling_file_sink sink(Sink("trace.log"), 4u * 1024 * 1024);  // 4 GB
        Write(sink, "one");
        Write(sink, "two");
    }
    EXPECT_EQ(Contents("trace.log"), "<begin>\nt:one\nt:two\n<end>\n");
    EXPECT_FALSE(Exists("trace.log.1"));
}

// The filter belongs to the current file: a rollover leaves it behind.
TEST_F(FileSink, RollingFilterStaysWithTheOldFile) {
    rolling_file_sink sink(Sink("trace.log"), 0);
    const auto filter = std::make_shared<logging::testing::verdict_filter>(0);
    sink.set_filter(filter);
    EXPECT_EQ(sink.get_filter(), filter);
    Write(sink, "one");
    EXPECT_EQ(sink.get_filter(), nullptr);
}

// Threads writing through a rolling sink lose and tear no event across the rollovers.
TEST_F(FileSink, RollingFromSeveralThreads) {
    constexpr int kThreads = 4, kEvents = 200;
    {
        rolling_file_sink sink(Sink("trace.log"), 2);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEvents; ++i) Write(sink, std::string(40, char('a' + t)));
            });
        }
        for (auto& thread : threads) thread.join();
    }
    std::size_t events = 0, files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root())) {
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            if (line == "<begin>" || line == "<end>") continue;
            ASSERT_EQ(line, "t:" + std::string(40, line.at(2))) << entry.path();
            ++events;
        }
    }
    EXPECT_EQ(events, std::size_t{kThreads * kEvents});
    EXPECT_GT(files, 10u);
}
