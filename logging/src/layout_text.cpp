// Dates are formatted with fixed patterns rather than strftime's locale-dependent %x %X: the
// trace format is that of the C locale whatever locale the process has chosen.
#include "layout_text.h"

#include "crt/time.h"
#include "kernel/text_conversion.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

namespace logging::detail {
namespace {

constexpr const char* kBannerLevel = "info";
constexpr const char* kBannerName = "[logger]";

std::string Hex(std::uint32_t value) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, 16);
    return std::string(digits, result.ptr);
}

char* PutTwoDigits(char* out, unsigned value) {
    *out++ = static_cast<char>('0' + value / 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

std::string StartText(const __timeb64& now, std::uint32_t process_id) {
    return "start on '" + banner_date_text(now) + "' pid='" + std::to_string(process_id) + "'";
}

std::string EndText(const __timeb64& now) { return "end on '" + banner_date_text(now) + "'"; }

// Writes value as \x and two lower-case hexadecimal digits, or above U+00FF as \u and at least
// four.
void AppendEscape(std::string& out, unsigned value) {
    const bool byte = value <= 0xFF;
    char digits[8];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, 16);
    const auto size = static_cast<std::size_t>(result.ptr - digits);
    const std::size_t width = byte ? 2 : 4;
    out.append(byte ? "\\x" : "\\u");
    if (size < width) out.append(width - size, '0');
    out.append(digits, size);
}

// False for the characters XML 1.0 does not allow in a document, even as references.
bool IsXmlChar(unsigned value) {
    if (value < 0x20) return value == 0x09 || value == 0x0A || value == 0x0D;
    if (value >= 0xD800 && value <= 0xDFFF) return false;
    return value != 0xFFFE && value != 0xFFFF && value <= 0x10FFFF;
}

// One ASCII character: markup as an entity, a forbidden control as an escape.
void AppendXmlChar(std::string& out, unsigned char c) {
    switch (c) {
        case '&':
            out.append("&amp;");
            return;
        case '<':
            out.append("&lt;");
            return;
        case '>':
            out.append("&gt;");
            return;
        case '\'':
            out.append("&apos;");
            return;
        case '"':
            out.append("&quot;");
            return;
    }
    if (!IsXmlChar(c)) {
        AppendEscape(out, c);
        return;
    }
    out.push_back(static_cast<char>(c));
}

// Wide text in UTF-8, with markup and forbidden characters as above.
void AppendXmlText(std::string& out, std::wstring_view text) {
    std::wstring run;
    const auto flush = [&out, &run] {
        if (run.empty()) return;
        // Only characters XML allows are in the run, so it always has a UTF-8 form.
        out.append(platform::WideToUtf8(run).value_or(std::string()));
        run.clear();
    };
    for (const wchar_t c : text) {
        const auto value = static_cast<unsigned>(c);
        if (value < 0x80) {
            flush();
            AppendXmlChar(out, static_cast<unsigned char>(value));
        } else if (!IsXmlChar(value)) {
            flush();
            AppendEscape(out, value);
        } else {
            run.push_back(c);
        }
    }
    flush();
}

// Lower-case hexadecimal digits of value, without leading zeros; returns the end.
char* PutHex(char* out, std::uint32_t value) {
    constexpr char kDigits[] = "0123456789abcdef";
    int count = 1;
    while (count < 8 && (value >> (4 * count)) != 0) ++count;
    for (int i = count - 1; i >= 0; --i) *out++ = kDigits[(value >> (4 * i)) & 0xF];
    return out;
}

// The five fixed-width fields that begin every plain line, the name between open and close.
// Built in a local buffer and appended once: this runs for every plain line. A field wider than
// its column pushes the rest along.
void AppendFields(std::string& out, std::string_view time, std::uint32_t process_id,
                  std::uint32_t thread_id, std::string_view level, std::string_view open,
                  std::string_view name, std::string_view close) {
    // Time and level texts are far shorter; with them at most 32 + 8 + 8 + 32 characters come
    // before the name.
    constexpr std::size_t kLongest = 32;
    time = time.substr(0, kLongest);
    level = level.substr(0, kLongest);
    char fields[128];
    std::memset(fields, ' ', sizeof fields);
    char* end = fields;
    const auto put = [&end](std::string_view field, std::size_t width) {
        if (!field.empty()) std::memcpy(end, field.data(), field.size());
        end += std::max(field.size(), width);
    };
    put(time, 14);
    end = std::max(PutHex(end, process_id), end + 5);
    end = std::max(PutHex(end, thread_id), end + 5);
    put(level, 10);
    const std::size_t name_size = open.size() + name.size() + close.size();
    const std::size_t name_pad = name_size < 12 ? 12 - name_size : 0;
    if (static_cast<std::size_t>(end - fields) + name_size + name_pad > sizeof fields) {
        out.append(fields, end).append(open).append(name).append(close).append(name_pad, ' ');
        return;
    }
    put(open, 0);
    put(name, 0);
    put(close, close.size() + name_pad);
    out.append(fields, end);
}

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
    char text[kTimeTextRoom];
    return std::string(text, write_time_text(time, text));
}

std::size_t write_time_text(const __timeb64& time, char* out) {
    // Every event formats its time: within the range of the 64-bit time functions the time of
    // day is plain arithmetic, with no calendar and no printf.
    if (time.time >= 0 && time.time <= _MAX__TIME64_T && time.millitm < 1000) {
        const auto seconds = static_cast<unsigned>(time.time % 86400);
        char* end = out;
        end = PutTwoDigits(end, seconds / 3600);
        *end++ = ':';
        end = PutTwoDigits(end, seconds / 60 % 60);
        *end++ = ':';
        end = PutTwoDigits(end, seconds % 60);
        *end++ = '.';
        *end++ = static_cast<char>('0' + time.millitm / 100);
        end = PutTwoDigits(end, time.millitm % 100);
        return static_cast<std::size_t>(end - out);
    }
    std::tm utc{};
    int size;
    if (_gmtime64_s(&utc, &time.time) == 0) {
        size = std::snprintf(out, kTimeTextRoom, "%02d:%02d:%02d.%03u", utc.tm_hour, utc.tm_min,
                             utc.tm_sec, static_cast<unsigned>(time.millitm));
    } else {
        size =
            std::snprintf(out, kTimeTextRoom, "00:00:00.%03u", static_cast<unsigned>(time.millitm));
    }
    return size < 0 ? 0 : std::min(static_cast<std::size_t>(size), kTimeTextRoom - 1);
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
    AppendFields(out, time, process_id, thread_id, level, "", name, "");
}

void append_plain_line(std::string& out, const __timeb64& time, std::uint32_t process_id,
                       std::uint32_t thread_id, const char* level, std::string_view name,
                       std::string_view message) {
    char time_chars[kTimeTextRoom];
    const std::string_view time_view(time_chars, write_time_text(time, time_chars));
    out.reserve(out.size() + 48 + name.size() + message.size());
    AppendFields(out, time_view, process_id, thread_id, level, "[", name, "]");
    out.append(message).append("\r\n");
}

std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Plain ASCII, by far the most common text, needs no conversion.
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        for (const char c : text) AppendXmlChar(out, static_cast<unsigned char>(c));
        return out;
    }
    // UTF-8 text stays as it is; anything else is text of the ANSI code page.
    std::optional<std::wstring> wide = platform::Utf8ToWide(text);
    if (!wide) wide = platform::AnsiToWide(text);
    if (wide) {
        AppendXmlText(out, *wide);
        return out;
    }
    // Bytes the code page does not define either are written as escapes, the rest converted.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            AppendXmlChar(out, byte);
            continue;
        }
        const std::optional<std::wstring> one = platform::AnsiToWide(std::string_view(&c, 1));
        if (one) {
            AppendXmlText(out, *one);
        } else {
            AppendEscape(out, byte);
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
