// Loggers: levels, sinks, events and the stream through which messages are composed.
#include "logging/logger.h"

#include "test_sinks.h"

#include "logging/log_manager.h"

#include "crt/clock.h"
#include "crt/time.h"
#include "kernel/debug.h"
#include "kernel/process.h"
#include "testing/debug_output_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iomanip>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using logging::logger;
using logging::priority;
using logging::testing::failing_sink;
using logging::testing::recording_sink;

class LoggerTest : public ::testing::Test {
protected:
    logger Get(const std::string& name) { return manager_.get_logger(name); }

    logging::testing::local_manager manager_;
};

// Counts how often it was formatted, to show that a discarding stream formats nothing.
struct counted {
    mutable int* formatted;
};
std::ostream& operator<<(std::ostream& out, const counted& value) {
    ++*value.formatted;
    return out << "counted";
}

}  // namespace

// notset switches a logger off for every level, 0 included; otherwise a level is enabled when
// it is at least as severe as the logger's.
TEST_F(LoggerTest, Enabled) {
    struct Case {
        priority::level_type logger_level;
        int asked;
        bool enabled;
    };
    const Case cases[] = {
        {600, 0, false},   {600, 600, false}, {600, 700, false}, {300, 300, true},
        {300, 400, false}, {300, 0, true},    {300, 250, true},  {0, 0, true},
        {0, 100, false},   {500, 500, true},  {700, 650, true},  {300, -100, true},
    };
    logger log = Get("enabled");
    for (const Case& c : cases) {
        log.level(c.logger_level);
        EXPECT_EQ(log.level(), c.logger_level);
        EXPECT_EQ(log.enabled(c.asked), c.enabled) << c.logger_level << " asked " << c.asked;
    }
}

// A new logger is off with no sinks.
TEST_F(LoggerTest, StartsOffWithoutSinks) {
    logger log = Get("fresh");
    EXPECT_EQ(log.level(), priority::notset);
    EXPECT_EQ(log.name(), "fresh");
    auto sink = std::make_shared<recording_sink>();
    log.info("no sink yet");  // must not fail without sinks
    log.add_sink(sink);
    log.info("now");
    EXPECT_EQ(sink->messages(), std::vector<std::string>{"now"});
}

// The per-level calls write whatever the logger's level: only enabled and stream consult it.
TEST_F(LoggerTest, LevelCallsWriteWhateverTheLevel) {
    logger log = Get("levels");
    auto sink = std::make_shared<recording_sink>();
    log.add_sink(sink);
    log.level(0);
    log.fatal("f");
    log.crit(std::string("c"));
    log.error("e");
    log.warn(std::string("w"));
    log.info("i");
    log.debug(std::string("d"));
    log.log(250, "custom");
    log.log(123, std::string("custom2"));
    log.info(static_cast<const char*>(nullptr));
    const auto events = sink->events();
    const std::vector<std::pair<std::string, priority::level_type>> expected = {
        {"f", 0},   {"c", 100},      {"e", 200},       {"w", 300}, {"i", 400},
        {"d", 500}, {"custom", 250}, {"custom2", 123}, {"", 400}};
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].message, expected[i].first) << i;
        EXPECT_EQ(events[i].level, expected[i].second) << i;
        EXPECT_EQ(events[i].logger_name, "levels");
    }
}

// The event carries this process, this thread, the process clock and the current UTC time.
TEST_F(LoggerTest, EventCarriesIdsClockAndTime) {
    logger log = Get("fields");
    auto sink = std::make_shared<recording_sink>();
    log.add_sink(sink);
    const std::int32_t ticks_before = platform::ProcessClock();
    const __time64_t before = _time64(nullptr);
    log.warn("x");
    std::thread([&] { log.warn("from another thread"); }).join();
    const __time64_t after = _time64(nullptr);
    const auto events = sink->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].process_id, GetCurrentProcessId());
    EXPECT_EQ(events[0].thread_id, GetCurrentThreadId());
    EXPECT_NE(events[1].thread_id, events[0].thread_id);
    EXPECT_GE(events[0].ticks, ticks_before);
    EXPECT_GE(events[0].time.time, before);
    EXPECT_LE(events[0].time.time, after);
    EXPECT_LT(events[0].time.millitm, 1000);
}

// One sink per name: the first attached stays; removing an unknown key changes nothing;
// sinks are written in key order.
TEST_F(LoggerTest, SinksByName) {
    logger log = Get("sinks");
    auto first = std::make_shared<recording_sink>(L"b");
    auto same_name = std::make_shared<recording_sink>(L"b");
    auto other = std::make_shared<recording_sink>(L"a");
    EXPECT_TRUE(log.add_sink(first));
    EXPECT_TRUE(log.add_sink(same_name));
    EXPECT_TRUE(log.add_sink(other));
    EXPECT_TRUE(log.add_sink(nullptr)) << "a null sink is ignored";
    EXPECT_TRUE(log.remove_sink("unknown"));
    log.info("one");
    EXPECT_EQ(first->messages().size(), 1u);
    EXPECT_TRUE(same_name->messages().empty()) << "the second sink named b replaced the first";
    EXPECT_EQ(other->messages().size(), 1u);

    EXPECT_TRUE(log.remove_sink("b"));
    log.info("two");
    EXPECT_EQ(first->messages().size(), 1u) << "removed";
    EXPECT_EQ(other->messages().size(), 2u);
    log.remove_all_sink();
    log.info("three");
    EXPECT_EQ(other->messages().size(), 2u);
}

// Sink keys are the names in the ANSI code page, so a Russian sink name is removed by its 1251
// bytes.
TEST_F(LoggerTest, SinkKeyIsTheAnsiName) {
    logger log = Get("ansi");
    auto sink = std::make_shared<recording_sink>(L"\x0422\x0435\x0441\x0442");
    log.add_sink(sink);
    log.remove_sink("\xD2\xE5\xF1\xF2");
    log.info("after removal");
    EXPECT_TRUE(sink->messages().empty());
}

// An error of a sink propagates out of a logging call and the sinks after it miss the event.
TEST_F(LoggerTest, SinkErrorPropagatesFromCalls) {
    logger log = Get("failing");
    auto failing = std::make_shared<failing_sink>(L"a");
    auto later = std::make_shared<recording_sink>(L"b");
    log.add_sink(failing);
    log.add_sink(later);
    EXPECT_THROW(log.error("boom"), std::runtime_error);
    EXPECT_EQ(failing->messages().size(), 1u);
    EXPECT_TRUE(later->messages().empty());
}

// A stream for a disabled level formats nothing and writes nothing; one for an enabled level
// writes its text as one event when it goes away.
TEST_F(LoggerTest, StreamWritesOnlyEnabledLevels) {
    logger log = Get("stream");
    auto sink = std::make_shared<recording_sink>();
    log.add_sink(sink);
    log.level(300);
    int formatted = 0;
    {
        logging::log_stream disabled = log.stream(500);
        EXPECT_EQ(disabled.level(), priority::notset);
        disabled << "dropped " << counted{&formatted} << 42;
    }
    EXPECT_EQ(formatted, 0);
    EXPECT_TRUE(sink->events().empty());

    log.stream(300) << "value " << 42 << ' ' << counted{&formatted};
    EXPECT_EQ(formatted, 1);
    ASSERT_EQ(sink->events().size(), 1u);
    EXPECT_EQ(sink->events()[0].message, "value 42 counted");
    EXPECT_EQ(sink->events()[0].level, 300);

    { logging::log_stream untouched = log.stream(300); }
    EXPECT_EQ(sink->events().size(), 1u) << "an empty stream writes nothing when it goes away";
}

// Manipulators apply whatever the level; flush writes even an empty text.
TEST_F(LoggerTest, ManipulatorsAndFlush) {
    logger log = Get("manipulators");
    auto sink = std::make_shared<recording_sink>();
    log.add_sink(sink);
    log.level(500);
    {
        logging::log_stream stream = log.stream(400);
        stream << std::hex << 255 << ' ' << std::setw(4) << std::setfill('0') << 7 << std::dec
               << ' ' << 10;
        stream.flush();
        stream.flush();
        stream << std::boolalpha << true;
    }
    ASSERT_EQ(sink->messages(), (std::vector<std::string>{"ff 0007 10", "", "true"}));

    logging::log_stream disabled = log.stream(600);
    disabled << std::hex;
    disabled << 255;  // dropped
    EXPECT_EQ(sink->messages().size(), 3u);
}

// Of copies that share a buffer the first destroyed writes; assignment keeps the own buffer.
TEST_F(LoggerTest, StreamCopiesShareOneEvent) {
    logger log = Get("copies");
    auto sink = std::make_shared<recording_sink>();
    log.add_sink(sink);
    log.level(500);
    {
        logging::log_stream original = log.stream(400);
        original << "shared";
        {
            logging::log_stream copy(original);
            copy << " text";
        }
        EXPECT_EQ(sink->messages(), std::vector<std::string>{"shared text"});
    }
    EXPECT_EQ(sink->messages().size(), 1u) << "the original found the buffer empty";

    {
        logging::log_stream a = log.stream(200);
        logging::log_stream b = log.stream(500);
        a << "a text";
        b << "b text";
        b = a;  // b now has level 200 but keeps its own buffer
        EXPECT_EQ(b.level(), 200);
    }
    const auto events = sink->events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].message, "b text");
    EXPECT_EQ(events[1].level, 200);
    EXPECT_EQ(events[2].message, "a text");
}

// Streams in turn on one thread each write only their own text, whatever the length of the one
// before; a copy that goes away on another thread leaves the next stream here unaffected.
TEST_F(LoggerTest, StreamsInTurnWriteTheirOwnText) {
    logger log = Get("in turn");
    auto sink = std::make_shared<recording_sink>();
    log.add_sink(sink);
    log.level(500);
    const std::vector<std::string> texts = {std::string(100, 'a'), "b", std::string(40000, 'c'),
                                            "d", ""};
    for (const std::string& text : texts) log.stream(400) << text << '.';
    {
        logging::log_stream original = log.stream(400);
        original << std::hex << 255;
        std::thread([copy = original]() mutable { copy << " there"; }).join();
    }
    log.stream(400) << 255 << " here";
    std::vector<std::string> expected;
    for (const std::string& text : texts) expected.push_back(text + '.');
    expected.push_back("ff there");
    expected.push_back("255 here");
    EXPECT_EQ(sink->messages(), expected);
}

// A sink error in a stream's destructor must not end the process: it goes to the debugger
// output, and the text is not written again by a copy of the stream.
TEST_F(LoggerTest, StreamDestructorReportsSinkErrors) {
    logger log = Get("destructor");
    auto failing = std::make_shared<failing_sink>();
    log.add_sink(failing);
    log.level(500);
    platform::testing::DebugOutputCapture capture;
    {
        logging::log_stream original = log.stream(400);
        logging::log_stream copy(original);
        copy << "lost";
    }
    EXPECT_EQ(capture.text(), L"log_stream: sink failed\n");
    EXPECT_EQ(failing->messages(), std::vector<std::string>{"lost"}) << "written once";

    logging::log_stream explicit_flush = log.stream(400);
    explicit_flush << "x";
    EXPECT_THROW(explicit_flush.flush(), std::runtime_error) << "flush itself propagates";
}

// A wide logger name is kept in the ANSI code page.
TEST(LoggerImpl, WideNameIsConverted) {
    struct wide_logger : logging::logger_impl {
        explicit wide_logger(const std::wstring& name) : logger_impl(name, priority::notset) {}
    };
    const wide_logger log(L"\x0436\x0443\x0440\x043D\x0430\x043B");
    EXPECT_EQ(log.name(), "\xE6\xF3\xF0\xED\xE0\xEB");
    EXPECT_EQ(log.level(), priority::notset);
}

// Writers on many threads while sinks come and go: no event is lost on a sink that stays, and
// nothing crashes.
TEST_F(LoggerTest, ConcurrentWritesAndSinkChanges) {
    logger log = Get("concurrent");
    auto steady = std::make_shared<recording_sink>(L"steady");
    log.add_sink(steady);
    log.level(500);
    std::atomic<bool> stop = false;
    std::thread changer([&] {
        while (!stop) {
            log.add_sink(std::make_shared<recording_sink>(L"changing"));
            log.remove_sink("changing");
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) log.stream(400) << "event " << i;
        });
    }
    for (auto& writer : writers) writer.join();
    stop = true;
    changer.join();
    EXPECT_EQ(steady->events().size(), 8000u);
}
