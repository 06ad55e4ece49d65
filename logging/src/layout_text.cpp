// Dates are formatted with fixed patterns rather than strftime's locale-dependent %x %X: the
// trace format is that of the C locale whatever locale the process has chosen.
#include "layout_text.h"

#include "crt/time.h"

#include <cstdio>
#include <ctime>

namespace logging::detail {
namespace {

constexpr const char* kBannerLevel = "info";
constexpr const char* kBannerName = "[logger]";

std::string Hex(std::uint32_t value) {
    char digits[16];
    const int length = std::snprintf(digits, sizeof digits, "%x", value);
    return std::string(digits, static_cast<std::size_t>(length));
}

void AppendPadded(std::string& out, const std::string& field, std::size_t width) {
    out.append(field);
    if (field.size() < width) out.append(width - field.size(), ' ');
}

std::string StartText(const __timeb64& now, std::uint32_t process_id) {
    return "start on '" + banner_date_text(now) + "' pid='" + std::to_string(process_id) + "'";
}

std::string EndText(const __timeb64& now) { return "end on '" + banner_date_text(now) + "'"; }

}  // namespace

__timeb64 current_time() {
    __timeb64 now{};
    _ftime64(&now);
    return now;
}

std::string xml_event_start(const std::string& time, const char* level, const std::string& name,
                            std::uint32_t process_id, std::uint32_t thread_id) {
    return "\t<event time='" + time + "' level='" + level + "' subsys='" + name + "' pid='" +
           Hex(process_id) + "' tid='" + Hex(thread_id) + "'>";
}

std::string time_text(const __timeb64& time) {
    std::tm utc{};
    char text[32];
    if (_gmtime64_s(&utc, &time.time) == 0) {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03u", utc.tm_hour, utc.tm_min, utc.tm_sec,
                      static_cast<unsigned>(time.millitm));
    } else {
        std::snprintf(text, sizeof text, "00:00:00.%03u", static_cast<unsigned>(time.millitm));
    }
    return text;
}

std::string banner_date_text(const __timeb64& time) {
    std::tm utc{};
    char text[64];
    const int hours_east = time.timezone / -60;
    if (_gmtime64_s(&utc, &time.time) == 0) {
        std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d GMT %+03d:00",
                      utc.tm_mon + 1, utc.tm_mday, utc.tm_year % 100, utc.tm_hour, utc.tm_min,
                      utc.tm_sec, hours_east);
    } else {
        std::snprintf(text, sizeof text, "00/00/0000 00:00:00 GMT %+03d:00", hours_east);
    }
    return text;
}

std::string plain_fields(const std::string& time, std::uint32_t process_id, std::uint32_t thread_id,
                         const char* level, const std::string& name) {
    std::string out;
    out.reserve(64);
    AppendPadded(out, time, 14);
    AppendPadded(out, Hex(process_id), 5);
    AppendPadded(out, Hex(thread_id), 5);
    AppendPadded(out, level, 10);
    AppendPadded(out, name, 12);
    return out;
}

std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out.append("&amp;");
                break;
            case '<':
                out.append("&lt;");
                break;
            case '>':
                out.append("&gt;");
                break;
            case '\'':
                out.append("&apos;");
                break;
            case '"':
                out.append("&quot;");
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string default_begin_banner(const __timeb64& now, std::uint32_t process_id,
                                 std::uint32_t thread_id) {
    return plain_fields(time_text(now), process_id, thread_id, kBannerLevel, kBannerName) +
           StartText(now, process_id) + "\r\n";
}

std::string default_end_banner(const __timeb64& now, std::uint32_t process_id,
                               std::uint32_t thread_id) {
    return plain_fields(time_text(now), process_id, thread_id, kBannerLevel, kBannerName) +
           EndText(now) + "\r\n";
}

std::string xml_begin_banner(const __timeb64& now, std::uint32_t process_id,
                             std::uint32_t thread_id) {
    return "<?xml version='1.0' ?>\r\n<trace>\r\n" +
           xml_event_start(time_text(now), kBannerLevel, "logger", process_id, thread_id) +
           StartText(now, process_id) + "</event>\r\n";
}

std::string xml_end_banner(const __timeb64& now, std::uint32_t process_id,
                           std::uint32_t thread_id) {
    return xml_event_start(time_text(now), kBannerLevel, "logger", process_id, thread_id) +
           EndText(now) + "</event>\r\n</trace>";
}

}  // namespace logging::detail
