// The debugger sink's banners and lines, and the pipe sink against a real pipe server: one
// message per event, filters, connecting late, a reader that leaves, a busy pipe.
#include "test_sinks.h"

#include "logging/dbg_sink.h"
#include "logging/default_log_layout.h"
#include "logging/log_event.h"
#include "logging/pipe_sink.h"
#include "logging/xml_log_layout.h"
#include "tool/system/win32exception.h"

#include "kernel/debug.h"
#include "kernel/winerror.h"
#include "testing/debug_output_capture.h"
#include "testing/pipe_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using logging::log_event;
using platform::testing::DebugOutputCapture;
using platform::testing::PipeServer;

const std::string kName = "gui";

log_event Event(const std::string& message) {
    log_event event(kName, message, logging::priority::warning);
    event.thread_id = 7;
    event.process_id = 9;
    return event;
}

std::string TextForm(const std::string& message) {
    std::string text;
    EXPECT_TRUE(log_event::copy_to_buffer(Event(message), text));
    return text;
}

class PipeSink : public platform::testing::PipeFolderTest {};

const std::wstring kPipe = L"\\\\.\\pipe\\trace";

}  // namespace

// The opening banner goes out at creation, each event as its own text, the closing banner once
// when the last copy goes.
TEST(DbgSink, BannersAndLines) {
    DebugOutputCapture capture;
    {
        logging::dbg_sink sink(std::make_shared<logging::testing::fixed_layout>());
        EXPECT_EQ(sink.name(), L"dbg");
        sink.write(Event("one"));
        {
            const logging::dbg_sink copy(sink);
            copy.name();
        }
        EXPECT_EQ(capture.texts(), (std::vector<std::wstring>{L"<begin>\n", L"gui:one\n"}))
            << "a copy going away leaves the banner to the last one";
        sink.write(Event("two"));
    }
    EXPECT_EQ(capture.texts(),
              (std::vector<std::wstring>{L"<begin>\n", L"gui:one\n", L"gui:two\n", L"<end>\n"}));
}

// An empty layout means the default one; an XML layout writes the XML banners.
TEST(DbgSink, EmptyAndXmlLayouts) {
    DebugOutputCapture capture;
    {
        logging::dbg_sink sink(nullptr);
        EXPECT_NE(dynamic_cast<logging::default_log_layout*>(sink.layout().get()), nullptr);
        sink.write(Event("plain"));
    }
    {
        logging::dbg_sink sink(std::make_shared<logging::xml_log_layout>());
        sink.write(Event("xml"));
    }
    const auto texts = capture.texts();
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_NE(texts[0].find(L"start on '"), std::wstring::npos);
    EXPECT_NE(texts[1].find(L"[gui]"), std::wstring::npos);
    EXPECT_NE(texts[2].find(L"end on '"), std::wstring::npos);
    EXPECT_NE(texts[3].find(L"<trace"), std::wstring::npos);
    EXPECT_NE(texts[4].find(L"<event "), std::wstring::npos);
    EXPECT_NE(texts[5].find(L"</trace>"), std::wstring::npos);
}

// Each event arrives as one message in the event text form; rejected events are not sent.
TEST_F(PipeSink, OneMessagePerEventAndFilters) {
    PipeServer server(kPipe);
    logging::pipe_sink sink(kPipe);
    EXPECT_EQ(sink.name(), kPipe);
    const int reader = server.Accept();
    struct Case {
        int verdict;
        bool sent;
    };
    const Case cases[] = {{0, true}, {1, false}, {2, true}, {5, true}};
    for (const Case& c : cases) {
        sink.set_filter(std::make_shared<logging::testing::verdict_filter>(c.verdict));
        sink.write(Event("verdict " + std::to_string(c.verdict)));
    }
    sink.set_filter(nullptr);
    sink.write(Event("no filter"));
    for (const Case& c : cases) {
        if (c.sent) {
            EXPECT_EQ(server.Receive(reader), TextForm("verdict " + std::to_string(c.verdict)));
        }
    }
    EXPECT_EQ(server.Receive(reader), TextForm("no filter"));
    EXPECT_FALSE(server.HasMessage(reader));
}

// Created before the reader serves the pipe: no error, events dropped, then the next event
// connects.
TEST_F(PipeSink, ConnectsOnceTheReaderServes) {
    logging::pipe_sink sink(std::string("\\\\.\\pipe\\trace"));
    sink.write(Event("lost"));
    PipeServer server(kPipe);
    sink.write(Event("first"));
    const int reader = server.Accept();
    EXPECT_EQ(server.Receive(reader), TextForm("first"));
}

// Once the reader has gone, events are dropped silently and the sink never reconnects, even to
// a reader that comes back.
TEST_F(PipeSink, ReaderThatLeavesIsNotReconnected) {
    auto server = std::make_unique<PipeServer>(kPipe);
    logging::pipe_sink sink(kPipe);
    const int reader = server->Accept();
    sink.write(Event("seen"));
    EXPECT_EQ(server->Receive(reader), TextForm("seen"));
    server->Disconnect(reader);
    EXPECT_NO_THROW(sink.write(Event("dropped")));
    server = std::make_unique<PipeServer>(kPipe);
    EXPECT_NO_THROW(sink.write(Event("dropped too")));
    EXPECT_FALSE(server->HasClient());
}

// A pipe that exists but has no free instance fails the construction with the system's code.
TEST_F(PipeSink, BusyPipeThrows) {
    PipeServer server(kPipe, 0);
    logging::pipe_sink first(kPipe);
    try {
        logging::pipe_sink second(kPipe);
        FAIL() << "a busy pipe was opened";
    } catch (const error::win32exception& error) {
        EXPECT_EQ(error.code(), ERROR_PIPE_BUSY);
        EXPECT_EQ(error.line(), 102);
        EXPECT_STREQ(error.file(), "tool/pipe/pipe");
    }
}

// A write error other than a closed pipe comes out of the write: here a message larger than
// the socket can carry.
TEST_F(PipeSink, UnexpectedWriteErrorThrows) {
    PipeServer server(kPipe);
    logging::pipe_sink sink(kPipe);
    server.Accept();
    try {
        sink.write(Event(std::string(8 << 20, 'x')));
        FAIL() << "an oversized message was written";
    } catch (const error::win32exception& error) {
        EXPECT_EQ(error.line(), 127);
        EXPECT_STREQ(error.file(), "tool/pipe/pipe");
    }
}
