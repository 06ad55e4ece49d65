// Dates are formatted with fixed patterns rather than strftime's locale-dependent %x %X: the
// trace format is that of the C locale whatever locale the process has chosen.
#include "layout_text.h"

#include "crt/time.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace logging::detail {
namespace {

constexpr const char* kBannerLevel = "info";
constexpr const char* kBannerName = "[logger]";

std::string Hex(std::uint32_t value) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, 16);
    return std::string(digits, result.ptr);
}

void AppendTwoDigits(std::string& out, unsigned value) {
    out.push_back(static_cast<char>('0' + value / 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

void AppendPadded(std::string& out, std::string_view field, std::size_t width) {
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
    // Every event formats its time: within the range of the 64-bit time functions the time of
    // day is plain arithmetic, with no calendar and no printf.
    if (time.time >= 0 && time.time <= _MAX__TIME64_T && time.millitm < 1000) {
        const auto seconds = static_cast<unsigned>(time.time % 86400);
        std::string out;
        out.reserve(12);
        AppendTwoDigits(out, seconds / 3600);
        out.push_back(':');
        AppendTwoDigits(out, seconds / 60 % 60);
        out.push_back(':');
        AppendTwoDigits(out, seconds % 60);
        out.push_back('.');
        out.push_back(static_cast<char>('0' + time.millitm / 100));
        AppendTwoDigits(out, time.millitm % 100);
        return out;
    }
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
    append_plain_fields(out, time, process_id, thread_id, level, name);
    return out;
}

void append_plain_fields(std::string& out, std::string_view time, std::uint32_t process_id,
                         std::uint32_t thread_id, const char* level, std::string_view name) {
    // Built in a local buffer and appended once: this runs for every plain line.
    char fields[128];
    char* end = fields;
    const auto padded = [&end, &fields](std::string_view field, std::size_t width) {
        const std::size_t room = sizeof fields - static_cast<std::size_t>(end - fields);
        const std::size_t size = std::min(field.size(), room);
        std::memcpy(end, field.data(), size);
        end += size;
        for (std::size_t i = size; i < width && end < fields + sizeof fields; ++i) *end++ = ' ';
    };
    char digits[16];
    padded(time, 14);
    padded(std::string_view(digits,
                            static_cast<std::size_t>(
                                std::to_chars(digits, digits + 16, process_id, 16).ptr - digits)),
           5);
    padded(std::string_view(digits,
                            static_cast<std::size_t>(
                                std::to_chars(digits, digits + 16, thread_id, 16).ptr - digits)),
           5);
    padded(level, 10);
    if (static_cast<std::size_t>(end - fields) + std::max<std::size_t>(name.size(), 12) >
        sizeof fields) {
        out.append(fields, end);
        AppendPadded(out, name, 12);
        return;
    }
    padded(name, 12);
    out.append(fields, end);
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
