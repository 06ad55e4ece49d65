// The event text form. Numbers are written and read without locale; the time block is encoded
// field by field in little-endian order, so the form is the same on every machine.
#include "logging/log_event.h"

#include <array>
#include <charconv>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>

namespace logging {
namespace {

// First field of every text form; both restore functions refuse input that does not begin with it.
constexpr std::string_view kMark = "evt:";
constexpr char kTab = '\t';
// Eight bytes of time, three fields of two bytes and two bytes of padding, so 32 hexadecimal
// digits in the text.
constexpr std::size_t kTimeBytes = 16;
using TimeBytes = std::array<unsigned char, kTimeBytes>;

// Shifts the value instead of copying its memory, so the machine's byte order has no effect:
// 0x1234 at offset 8 puts 0x34 in byte 8 and 0x12 in byte 9.
template <class Unsigned>
void PutLittleEndian(TimeBytes& bytes, std::size_t offset, Unsigned value) {
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
        bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

template <class Unsigned>
Unsigned GetLittleEndian(const TimeBytes& bytes, std::size_t offset) {
    Unsigned value = 0;
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
        // The inner cast widens the byte before the shift, which reaches 56 bits for a 64-bit
        // value and would overflow an int; the outer one undoes the promotion of 16-bit types.
        value |= static_cast<Unsigned>(static_cast<Unsigned>(bytes[offset + i]) << (8 * i));
    }
    return value;
}

// The block in memory order: time (8 bytes), millitm, timezone, dstflag (2 each), padding.
TimeBytes EncodeTime(const __timeb64& time) {
    // Zeroed first, so the padding in bytes 14 and 15 is always the same and equal times give
    // equal text.
    TimeBytes bytes{};
    PutLittleEndian(bytes, 0, static_cast<std::uint64_t>(time.time));
    PutLittleEndian(bytes, 8, static_cast<std::uint16_t>(time.millitm));
    PutLittleEndian(bytes, 10, static_cast<std::uint16_t>(time.timezone));
    PutLittleEndian(bytes, 12, static_cast<std::uint16_t>(time.dstflag));
    return bytes;
}

__timeb64 DecodeTime(const TimeBytes& bytes) {
    __timeb64 time{};
    time.time = static_cast<__time64_t>(GetLittleEndian<std::uint64_t>(bytes, 0));
    time.millitm = GetLittleEndian<std::uint16_t>(bytes, 8);
    // Negative values survive the trip through the unsigned type: -60 is stored as 0xFFC4 and
    // becomes -60 again here.
    time.timezone = static_cast<short>(GetLittleEndian<std::uint16_t>(bytes, 10));
    time.dstflag = static_cast<short>(GetLittleEndian<std::uint16_t>(bytes, 12));
    return time;
}

template <class Number>
void AppendNumber(std::string& out, Number value) {
    // A 64-bit number takes at most 20 characters with its sign, so the conversion does not run
    // out of room.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// Takes both letter cases although the writer uses capitals only; -1 marks a character that is not
// a hexadecimal digit.
int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    return -1;
}

// Walks the tab-separated fields of a text form.
class Fields {
public:
    // Keeps only a view, as do the fields handed out, so the text must outlive them.
    explicit Fields(std::string_view text) : rest_(text) {}

    // The next field; false when there is none left.
    bool Next(std::string_view& field) {
        if (done_) return false;
        const std::size_t tab = rest_.find(kTab);
        field = rest_.substr(0, tab);
        if (tab == std::string_view::npos) {
            // The end needs its own flag because an empty rest is still a field: "a" followed by a
            // tab yields "a", then an empty field, then false.
            done_ = true;
        } else {
            rest_.remove_prefix(tab + 1);
        }
        return true;
    }

    bool AtEnd() const { return done_; }

private:
    std::string_view rest_;
    bool done_ = false;
};

// A whole field as a decimal number of the type; no sign for unsigned types, no blanks.
template <class Number>
bool ReadNumber(Fields& fields, Number& value) {
    std::string_view field;
    if (!fields.Next(field) || field.empty()) return false;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    // The number must fill the field: "12x" stops at the x and is refused, as is a value too large
    // for the type.
    return result.ec == std::errc() && result.ptr == field.data() + field.size();
}

bool ReadTime(Fields& fields, __timeb64& time) {
    std::string_view field;
    if (!fields.Next(field)) return false;
    // A shorter field is accepted and its missing bytes count as zero: 16 digits restore the time
    // alone and leave millitm, timezone and dstflag at 0.
    if (field.size() % 2 != 0 || field.size() > 2 * kTimeBytes) return false;
    TimeBytes bytes{};
    for (std::size_t i = 0; i < field.size() / 2; ++i) {
        const int high = HexValue(field[2 * i]);
        const int low = HexValue(field[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<unsigned char>(high * 16 + low);
    }
    time = DecodeTime(bytes);
    return true;
}

}  // namespace

// Writes mark, name, message, level, time, ticks, thread id and process id, separated by tabs. The
// text is built aside and swapped in last, so out is unchanged when memory runs out and false is
// returned.
bool log_event::copy_to_buffer(const log_event& event, std::string& out) {
    try {
        constexpr char kHexDigits[] = "0123456789ABCDEF";
        std::string text;
        text.reserve(kMark.size() + event.logger_name.size() + event.message.size() + 80);
        text.append(kMark);
        text.append(1, kTab).append(event.logger_name);
        text.append(1, kTab).append(event.message);
        text.append(1, kTab);
        AppendNumber(text, event.level);
        text.append(1, kTab);
        for (const unsigned char byte : EncodeTime(event.time)) {
            // High half first, so byte 0x1F becomes "1F", the order ReadTime expects.
            text.push_back(kHexDigits[byte >> 4]);
            text.push_back(kHexDigits[byte & 0x0F]);
        }
        text.append(1, kTab);
        AppendNumber(text, event.ticks);
        text.append(1, kTab);
        AppendNumber(text, event.thread_id);
        text.append(1, kTab);
        AppendNumber(text, event.process_id);
        out.swap(text);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Reads only the first three fields and does not check the numbers after them; restore_from_buffer
// handles those.
bool log_event::restore_message(const std::string& in, std::string& name, std::string& message) {
    Fields fields(in);
    std::string_view mark, read_name, read_message;
    if (!fields.Next(mark) || mark != kMark) return false;
    if (!fields.Next(read_name) || !fields.Next(read_message)) return false;
    // Both copies are made before either swap, so a failed allocation leaves name and message as
    // they were.
    std::string new_name(read_name);
    std::string new_message(read_message);
    name.swap(new_name);
    message.swap(new_message);
    return true;
}

// Restores everything but the name and message, which it steps over. The values are gathered in
// locals, so the event is untouched when any field is refused.
bool log_event::restore_from_buffer(log_event& event, const std::string& in) {
    Fields fields(in);
    std::string_view field;
    if (!fields.Next(field) || field != kMark) return false;
    if (!fields.Next(field) || !fields.Next(field)) return false;  // name and message
    priority::level_type level = 0;
    __timeb64 time{};
    std::int32_t ticks = 0;
    std::uint32_t thread_id = 0;
    std::uint32_t process_id = 0;
    // The reads must keep the order in which copy_to_buffer writes; the final check refuses input
    // with further fields.
    if (!ReadNumber(fields, level) || !ReadTime(fields, time) || !ReadNumber(fields, ticks) ||
        !ReadNumber(fields, thread_id) || !ReadNumber(fields, process_id) || !fields.AtEnd()) {
        return false;
    }
    event.level = level;
    event.time = time;
    event.ticks = ticks;
    event.thread_id = thread_id;
    event.process_id = process_id;
    return true;
}

}  // namespace logging
