// The plain and XML layouts, byte by byte, with fixed times and ids.
#include "layout_text.h"

#include "logging/default_log_layout.h"
#include "logging/log_event.h"
#include "logging/xml_log_layout.h"

#include "crt/time.h"
#include "kernel/codepage.h"
#include "kernel/process.h"
#include "kernel/text_conversion.h"
#include "testing/calendar.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <pugixml.hpp>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>

namespace {

// Seconds of a UTC date and time.
__time64_t Utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm = platform::testing::Tm(year, month, day, hour, minute, second);
    return _mkgmtime64(&tm);
}

__timeb64 Time(__time64_t seconds, unsigned short millitm, short timezone = 0) {
    __timeb64 time{};
    time.time = seconds;
    time.millitm = millitm;
    time.timezone = timezone;
    return time;
}

// An event with fixed ids and time.
struct fixed_event {
    fixed_event(std::string name, std::string message, int level, std::uint32_t pid = 0x1a2b,
                std::uint32_t tid = 0x3c4)
        : name(std::move(name)),
          message(std::move(message)),
          event(this->name, this->message, level) {
        event.time = Time(Utc(2026, 12, 19, 9, 5, 7), 42);
        event.process_id = pid;
        event.thread_id = tid;
    }
    std::string name;
    std::string message;
    logging::log_event event;
};

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

}  // namespace

// The time text is UTC with milliseconds; an unconvertible time keeps its milliseconds.
TEST(LayoutText, TimeText) {
    EXPECT_EQ(logging::detail::time_text(Time(Utc(2026, 12, 19, 9, 5, 7), 42)), "09:05:07.042");
    EXPECT_EQ(logging::detail::time_text(Time(Utc(2020, 1, 1, 12, 0, 0), 5)), "12:00:00.005");
    EXPECT_EQ(logging::detail::time_text(Time(0, 999)), "00:00:00.999");
    EXPECT_EQ(logging::detail::time_text(Time(-1, 7)), "00:00:00.007") << "before 1970";
    EXPECT_EQ(logging::detail::time_text(Time(_MAX__TIME64_T + 1, 1)), "00:00:00.001");
}

// The banner date is month/day/two-digit year in UTC, then the zone's whole hours east.
TEST(LayoutText, BannerDateText) {
    struct Case {
        short timezone;
        const char* text;
    };
    const Case cases[] = {
        {-180, "12/19/26 09:05:07 GMT +03:00"}, {300, "12/19/26 09:05:07 GMT -05:00"},
        {0, "12/19/26 09:05:07 GMT +00:00"},    {-330, "12/19/26 09:05:07 GMT +05:00"},
        {-720, "12/19/26 09:05:07 GMT +12:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            logging::detail::banner_date_text(Time(Utc(2026, 12, 19, 9, 5, 7), 42, c.timezone)),
            c.text);
    }
    EXPECT_EQ(logging::detail::banner_date_text(Time(Utc(2005, 3, 4, 23, 59, 58), 0)),
              "03/04/05 23:59:58 GMT +00:00");
    EXPECT_EQ(logging::detail::banner_date_text(Time(-5, 0, -180)),
              "00/00/0000 00:00:00 GMT +03:00");
}

// Fixed-width fields: the documented example, and values that fill or overflow their width.
TEST(DefaultLayout, FormatsFixedWidthLines) {
    logging::default_log_layout layout;
    struct Case {
        const char* label;
        fixed_event event;
        const char* line;
    };
    const Case cases[] = {
        {"example",
         {"gui", "Started", 400},
         "09:05:07.042  1a2b 3c4  info      [gui]       Started\r\n"},
        {"long name",
         {"connector.worker", "x", 200},
         "09:05:07.042  1a2b 3c4  error     [connector.worker]x\r\n"},
        {"full pid",
         {"gui", "m", 300, 0x12345, 0x6789a},
         "09:05:07.042  123456789awarning   [gui]       m\r\n"},
        {"level 250", {"gui", "", 250}, "09:05:07.042  1a2b 3c4  error     [gui]       \r\n"},
        {"level 700", {"", "m", 700}, "09:05:07.042  1a2b 3c4  notset    []          m\r\n"},
        {"markup kept",
         {"a<b", "<x>&'", 100},
         "09:05:07.042  1a2b 3c4  critical  [a<b]       <x>&'\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(layout.format(c.event.event), c.line) << c.label;
}

// format_to appends the line format gives, after what the buffer holds; so does the default of
// a layout that has only format.
TEST(DefaultLayout, FormatToAppendsTheLine) {
    logging::default_log_layout layout;
    const fixed_event cases[] = {{"gui", "Started", 400},
                                 {"connector.worker", std::string(300, 'x'), 200},
                                 {std::string(150, 'n'), "m", 300, 0x12345, 0x6789a},
                                 {"", "", 700}};
    std::string out = "kept";
    std::string expected = "kept";
    for (const fixed_event& c : cases) {
        layout.format_to(c.event, out);
        expected += layout.format(c.event);
        EXPECT_EQ(out, expected) << c.name;
    }
    struct only_format : logging::log_layout {
        std::string at_begin() override { return {}; }
        std::string format(const logging::log_event& event) override { return event.message; }
        std::string at_end() override { return {}; }
    } plain;
    plain.format_to(cases[0].event, out);
    EXPECT_EQ(out, expected + "Started");
}

// Banners at a fixed time for a fixed process and thread.
TEST(DefaultLayout, Banners) {
    const __timeb64 now = Time(Utc(2026, 12, 19, 9, 5, 7), 42, -180);
    EXPECT_EQ(logging::detail::default_begin_banner(now, 0x1a2b, 0x3c4),
              "09:05:07.042  1a2b 3c4  info      [logger]    "
              "start on '12/19/26 09:05:07 GMT +03:00' pid='6699'\r\n");
    EXPECT_EQ(logging::detail::default_end_banner(now, 0x1a2b, 0x3c4),
              "09:05:07.042  1a2b 3c4  info      [logger]    "
              "end on '12/19/26 09:05:07 GMT +03:00'\r\n");
}

// The banners the layout makes itself carry this process and thread and the current time.
TEST(DefaultLayout, LiveBannersUseThisProcess) {
    logging::default_log_layout layout;
    const std::string pid = Hex(GetCurrentProcessId());
    const std::string tid = Hex(GetCurrentThreadId());
    const std::regex begin(
        R"(\d\d:\d\d:\d\d\.\d{3}  ?)" + pid + " *" + tid +
        R"( *info      \[logger\]    start on '\d\d/\d\d/\d\d \d\d:\d\d:\d\d GMT [+-]\d\d:00' pid=')" +
        std::to_string(GetCurrentProcessId()) + "'\r\n");
    EXPECT_TRUE(std::regex_match(layout.at_begin(), begin)) << layout.at_begin();
    const std::regex end(
        R"(.*\[logger\]    end on '\d\d/\d\d/\d\d \d\d:\d\d:\d\d GMT [+-]\d\d:00'\r\n)");
    EXPECT_TRUE(std::regex_match(layout.at_end(), end)) << layout.at_end();
}

// One element per event with the documented attributes; text without markup is unchanged.
TEST(XmlLayout, FormatsEvents) {
    logging::xml_log_layout layout;
    EXPECT_EQ(layout.format(fixed_event("gui", "Started", 400).event),
              "\t<event time='09:05:07.042' level='info' subsys='gui' pid='1a2b' tid='3c4'>"
              "Started</event>\r\n");
    EXPECT_EQ(layout.format(fixed_event("gui", "", 250, 0x12345, 1).event),
              "\t<event time='09:05:07.042' level='error' subsys='gui' pid='12345' tid='1'>"
              "</event>\r\n");
}

// Markup in a file name or logger name must not break the trace document.
TEST(XmlLayout, EscapesMarkup) {
    logging::xml_log_layout layout;
    EXPECT_EQ(layout.format(fixed_event("a'<b>", "C:\\a&b\\<x>.txt \"q\" 'y'", 300).event),
              "\t<event time='09:05:07.042' level='warning' subsys='a&apos;&lt;b&gt;' pid='1a2b' "
              "tid='3c4'>C:\\a&amp;b\\&lt;x&gt;.txt &quot;q&quot; &apos;y&apos;</event>\r\n");

    const std::string document = layout.at_begin() +
                                 layout.format(fixed_event("n&me", "<b>&amp;</b>", 400).event) +
                                 layout.at_end();
    pugi::xml_document parsed;
    const pugi::xml_parse_result result = parsed.load_string(document.c_str());
    ASSERT_TRUE(result) << result.description() << " at " << result.offset;
    const pugi::xml_node event = parsed.child("trace").child("event").next_sibling("event");
    EXPECT_STREQ(event.attribute("subsys").value(), "n&me");
    EXPECT_STREQ(event.child_value(), "<b>&amp;</b>") << "the message reads back as written";
}

// Banners at a fixed time; the closing one ends the document with no line break.
TEST(XmlLayout, Banners) {
    const __timeb64 now = Time(Utc(2026, 12, 19, 9, 5, 7), 42, 300);
    EXPECT_EQ(logging::detail::xml_begin_banner(now, 0x1a2b, 0x3c4),
              "<?xml version='1.0' ?>\r\n<trace>\r\n\t<event time='09:05:07.042' level='info' "
              "subsys='logger' pid='1a2b' tid='3c4'>start on '12/19/26 09:05:07 GMT -05:00' "
              "pid='6699'</event>\r\n");
    EXPECT_EQ(logging::detail::xml_end_banner(now, 0x1a2b, 0x3c4),
              "\t<event time='09:05:07.042' level='info' subsys='logger' pid='1a2b' tid='3c4'>"
              "end on '12/19/26 09:05:07 GMT -05:00'</event>\r\n</trace>");

    logging::xml_log_layout layout;
    const std::string end = layout.at_end();
    EXPECT_EQ(end.substr(end.size() - 8), "</trace>");
    EXPECT_NE(layout.at_begin().find("' pid='" + std::to_string(GetCurrentProcessId()) + "'"),
              std::string::npos);
}

namespace {

using unique_xml_doc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// The document as a strict, well-formedness checking parser reads it; null when it rejects it.
unique_xml_doc StrictParse(const std::string& document) {
    return unique_xml_doc(
        xmlReadMemory(document.data(), static_cast<int>(document.size()), "trace.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
}

std::string Content(xmlNode* node) {
    xmlChar* text = xmlNodeGetContent(node);
    std::string out = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return out;
}

}  // namespace

// Catches a trace file that strict readers reject: a control character, or bytes that are not
// UTF-8 (text of the ANSI code page), written as they are. Text that is plain or UTF-8 already
// is written byte for byte as before.
TEST(XmlLayout, AlwaysWellFormed) {
    ASSERT_EQ(StrictParse("<a>\x01</a>"), nullptr) << "the parser checks characters";
    ASSERT_EQ(StrictParse("<a>\xcf</a>"), nullptr) << "the parser checks the encoding";
    const UINT ansi = GetACP();
    ASSERT_TRUE(platform::SetAnsiCodePage(1251));

    struct Case {
        const char* label;
        std::string text;      // logger name and message
        std::string written;   // the message as the element holds it
        std::string readback;  // the message as the parser reads it
    } const cases[] = {
        {"control character", "a\x01z\x1f", "a\\x01z\\x1f", "a\\x01z\\x1f"},
        {"NUL", std::string("a\0z", 3), "a\\x00z", "a\\x00z"},
        {"tab, line feed and carriage return stay", "a\tb\nc\rd", "a\tb\nc\rd", "a\tb\nc\nd"},
        {"ANSI code page text", "\xcf\xf0\xe8\xe2\xe5\xf2 & <x>",
         "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 &amp; &lt;x&gt;",
         "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 & <x>"},
        {"a byte the code page lacks", "\xf0\x98\x01", "\xd1\x80\\x98\\x01", "\xd1\x80\\x98\\x01"},
        {"UTF-8 text stays", "\xd0\x9f\xd1\x80\xd0\xb8 \xe2\x82\xac",
         "\xd0\x9f\xd1\x80\xd0\xb8 \xe2\x82\xac", "\xd0\x9f\xd1\x80\xd0\xb8 \xe2\x82\xac"},
        {"non-character in UTF-8", "a\xef\xbf\xbf\x02", "a\\uffff\\x02", "a\\uffff\\x02"},
        {"DEL is allowed", "a\x7f", "a\x7f", "a\x7f"},
    };
    logging::xml_log_layout layout;
    for (const Case& c : cases) {
        const std::string event = layout.format(fixed_event(c.text, c.text, 400).event);
        EXPECT_NE(event.find(">" + c.written + "</event>"), std::string::npos)
            << c.label << ": " << event;
        const unique_xml_doc parsed = StrictParse(layout.at_begin() + event + layout.at_end());
        ASSERT_NE(parsed, nullptr) << c.label << ": " << event;
        xmlNode* node = xmlDocGetRootElement(parsed.get())->children;
        int seen = 0;
        for (; node != nullptr; node = node->next) {
            if (node->type == XML_ELEMENT_NODE && ++seen == 2) break;
        }
        ASSERT_NE(node, nullptr) << c.label;
        EXPECT_EQ(Content(node), c.readback) << c.label;
        xmlChar* subsys = xmlGetProp(node, reinterpret_cast<const xmlChar*>("subsys"));
        ASSERT_NE(subsys, nullptr) << c.label;
        // Attribute values have their white space normalised by the parser.
        std::string name = reinterpret_cast<const char*>(subsys);
        xmlFree(subsys);
        std::string expected = c.readback;
        std::replace_if(
            expected.begin(), expected.end(),
            [](char ch) { return ch == '\t' || ch == '\n' || ch == '\r'; }, ' ');
        EXPECT_EQ(name, expected) << c.label;
    }
    ASSERT_TRUE(platform::SetAnsiCodePage(ansi));
}
