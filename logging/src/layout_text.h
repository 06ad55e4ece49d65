// The pieces of the layouts' texts, made from explicit times and ids so that they can be checked
// byte by byte.
#pragma once

#include "crt/timeb.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace logging::detail {

// The current time as _ftime64 gives it.
__timeb64 current_time();

// "HH:MM:SS.mmm" of the block's UTC time; "00:00:00" stands for the seconds when they cannot be
// converted.
std::string time_text(const __timeb64& time);
// The same text in out, which has room for kTimeTextRoom characters; returns its length.
inline constexpr std::size_t kTimeTextRoom = 32;
std::size_t write_time_text(const __timeb64& time, char* out);

// "MM/DD/YY HH:MM:SS GMT +hh:00": UTC date and time, then the zone's whole hours east of UTC;
// "00/00/0000 00:00:00" stands for the date and time when they cannot be converted.
std::string banner_date_text(const __timeb64& time);

// The five fixed-width fields that begin every plain line; a time or level text longer than 32
// characters is cut there.
std::string plain_fields(const std::string& time, std::uint32_t process_id, std::uint32_t thread_id,
                         const char* level, const std::string& name);

// The same fields appended to out.
void append_plain_fields(std::string& out, std::string_view time, std::uint32_t process_id,
                         std::uint32_t thread_id, const char* level, std::string_view name);

// A whole plain line appended to out: the fields of the time, ids, level and the name between
// brackets, then the message and CR LF.
void append_plain_line(std::string& out, const __timeb64& time, std::uint32_t process_id,
                       std::uint32_t thread_id, const char* level, std::string_view name,
                       std::string_view message);

// text as XML character data in UTF-8: UTF-8 text as it is, other text converted from the ANSI
// code page (a byte the page does not define written as \x and two hexadecimal digits), & < > '
// " as entities, and characters XML 1.0 forbids (controls but tab, line feed and carriage
// return; U+FFFE, U+FFFF) as \x01 or \ufffe. Plain text is unchanged.
std::string xml_escape(std::string_view text);

// The start of an XML event element, up to and including its ">"; name is written as given.
std::string xml_event_start(const std::string& time, const char* level, const std::string& name,
                            std::uint32_t process_id, std::uint32_t thread_id);

// The banners of both layouts at the given time, for the given process and thread.
std::string default_begin_banner(const __timeb64& now, std::uint32_t process_id,
                                 std::uint32_t thread_id);
std::string default_end_banner(const __timeb64& now, std::uint32_t process_id,
                               std::uint32_t thread_id);
std::string xml_begin_banner(const __timeb64& now, std::uint32_t process_id,
                             std::uint32_t thread_id);
std::string xml_end_banner(const __timeb64& now, std::uint32_t process_id, std::uint32_t thread_id);

}  // namespace logging::detail
