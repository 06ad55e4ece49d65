// The event text form that the trace pipe carries, and its restore.
#include "logging/log_event.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using logging::log_event;

constexpr const char* kExample =
    "evt:\tgui\tStarted\t400\t99887766554433222A01C4FF01000000\t1234\t964\t6699";

// An event with every field set, the time block's seconds holding the byte 0x99.
struct sample {
    std::string name = "gui";
    std::string message = "Started";
    log_event event{name, message, 400};
    sample() {
        event.time.time = 0x2233445566778899;
        event.time.millitm = 0x012A;
        event.time.timezone = static_cast<short>(0xFFC4);  // -60
        event.time.dstflag = 1;
        event.ticks = 1234;
        event.thread_id = 964;
        event.process_id = 6699;
    }
};

bool SameFields(const log_event& a, const log_event& b) {
    return a.level == b.level && a.time.time == b.time.time && a.time.millitm == b.time.millitm &&
           a.time.timezone == b.time.timezone && a.time.dstflag == b.time.dstflag &&
           a.ticks == b.ticks && a.thread_id == b.thread_id && a.process_id == b.process_id;
}

}  // namespace

// The writer's exact bytes: tab-separated, the time block in memory order as upper-case hex
// with zero padding, no terminator.
TEST(EventText, CopyToBuffer) {
    const sample s;
    std::string out = "old";
    ASSERT_TRUE(log_event::copy_to_buffer(s.event, out));
    EXPECT_EQ(out, kExample);

    const std::string empty;
    log_event negative(empty, empty, -5);
    negative.ticks = -1;
    negative.thread_id = 4294967295u;
    ASSERT_TRUE(log_event::copy_to_buffer(negative, out));
    EXPECT_EQ(out, "evt:\t\t\t-5\t00000000000000000000000000000000\t-1\t4294967295\t0");
}

// What is written reads back, names and message included.
TEST(EventText, RestoreRoundTrip) {
    const sample s;
    std::string text;
    ASSERT_TRUE(log_event::copy_to_buffer(s.event, text));
    std::string name, message;
    ASSERT_TRUE(log_event::restore_message(text, name, message));
    EXPECT_EQ(name, "gui");
    EXPECT_EQ(message, "Started");

    const std::string restored_name = "kept", restored_message = "kept too";
    log_event restored(restored_name, restored_message, 0);
    ASSERT_TRUE(log_event::restore_from_buffer(restored, text));
    EXPECT_TRUE(SameFields(restored, s.event));
    EXPECT_EQ(restored.time.time & 0xFF, 0x99);
    EXPECT_EQ(&restored.logger_name, &restored_name) << "name reference untouched";
}

// Either letter case is read; a short time field leaves the bytes it does not give at zero.
TEST(EventText, RestoreReadsLowerCaseAndShortTime) {
    const std::string name, message;
    log_event event(name, message, 0);
    ASSERT_TRUE(log_event::restore_from_buffer(event, "evt:\ta\tb\t100\tff01\t-7\t1\t2"));
    EXPECT_EQ(event.level, 100);
    EXPECT_EQ(event.time.time, 0x01FF);
    EXPECT_EQ(event.time.millitm, 0);
    EXPECT_EQ(event.ticks, -7);
    EXPECT_EQ(event.thread_id, 1u);
    EXPECT_EQ(event.process_id, 2u);
    ASSERT_TRUE(log_event::restore_from_buffer(event, "evt:\t\t\t0\t\t0\t0\t0"));
    EXPECT_EQ(event.time.time, 0) << "empty time field";
}

// Malformed text forms are refused and leave the event as it was.
TEST(EventText, RestoreRefusesMalformedText) {
    const char* const bad[] = {
        "",
        "evt:",
        "evt:\tgui",
        "evt:\tgui\tmsg",
        "ev:\tgui\tmsg\t400\t00\t1\t2\t3",
        "evt: \tgui\tmsg\t400\t00\t1\t2\t3",
        "EVT:\tgui\tmsg\t400\t00\t1\t2\t3",
        "evt:\tgui\tmsg\tinfo\t00\t1\t2\t3",
        "evt:\tgui\tmsg\t400\t0\t1\t2\t3",
        "evt:\tgui\tmsg\t400\t0g\t1\t2\t3",
        "evt:\tgui\tmsg\t400\t000000000000000000000000000000000000\t1\t2\t3",
        "evt:\tgui\tmsg\t400\t00\t1\t2",
        "evt:\tgui\tmsg\t400\t00\t1\t-2\t3",
        "evt:\tgui\tmsg\t400\t00\t1\t2\t3\t",
        "evt:\tgui\tmsg\t400\t00\t1\t2\t3x",
        "evt:\tgui\tmsg\t400\t00\t1\t2\t4294967296",
        "evt:\tgui\tmsg\t2147483648\t00\t1\t2\t3",
        "evt:\tgui\tmsg\t 400\t00\t1\t2\t3",
        "evt:\tgui\tmsg\t+400\t00\t1\t2\t3",
        "evt:\tgui\tmsg\t400\t00\t\t2\t3",
        "evt:\tgui\tmsg\t400\t00\t1 2\t3",
    };
    for (const char* text : bad) {
        sample s;
        const sample original;
        EXPECT_FALSE(log_event::restore_from_buffer(s.event, text)) << text;
        EXPECT_TRUE(SameFields(s.event, original.event)) << text;
    }
}

// A tab inside a message ends the message there and shifts the fields after it.
TEST(EventText, TabInMessageMisreads) {
    sample s;
    s.message = "two\tparts";
    std::string text;
    ASSERT_TRUE(log_event::copy_to_buffer(s.event, text));
    std::string name, message;
    ASSERT_TRUE(log_event::restore_message(text, name, message));
    EXPECT_EQ(message, "two");
    const sample original;
    EXPECT_FALSE(log_event::restore_from_buffer(s.event, text));
    EXPECT_TRUE(SameFields(s.event, original.event));
}

// restore_message needs the mark and both fields; on failure the outputs stay as they were.
TEST(EventText, RestoreMessageNeedsThreeFields) {
    struct Case {
        const char* text;
        bool ok;
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"evt:\tgui\tmsg", true, "gui", "msg"},
        {"evt:\t\t", true, "", ""},
        {"evt:\tgui\tmsg\trest", true, "gui", "msg"},
        {"evt:\tgui", false, "old name", "old message"},
        {"evt:", false, "old name", "old message"},
        {"evt\tgui\tmsg", false, "old name", "old message"},
        {"", false, "old name", "old message"},
    };
    for (const Case& c : cases) {
        std::string name = "old name", message = "old message";
        EXPECT_EQ(log_event::restore_message(c.text, name, message), c.ok) << c.text;
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
    }
}
