// The .reg reader works on UTF-16 code units line by line; names and paths become wide text at
// the end, value data stays as the UTF-16 LE bytes Windows stores.
#include "registry/reg_file.h"

#include "kernel/utf16.h"
#include "registry/limits.h"

#include <cstdint>
#include <cstdio>
#include <utility>

namespace platform {

namespace {

// Converts between the bytes of a .reg file and a document of sections, values and kept lines.
// ReadRegFile checks the byte order mark, cuts the text into lines and runs a Reader over them; a
// Failure inside becomes the error of the result, and a document is handed out only when the whole
// file was read. Lines of an unknown form are kept as text, while damaged ones of a known form
// stop the reading. WriteRegFile goes the other way and picks for each value a form the reader
// turns back into the same bytes.
constexpr char16_t kHeader[] = u"Windows Registry Editor Version 5.00";
constexpr std::size_t kWrapColumn = 80;

bool IsSpace(char16_t unit) { return unit == u' ' || unit == u'\t'; }

std::u16string_view TrimLeft(std::u16string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    return text;
}

std::u16string_view TrimRight(std::u16string_view text) {
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

int HexDigit(char16_t unit) {
    if (unit >= u'0' && unit <= u'9') return unit - u'0';
    if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
    return -1;
}

// Only text is lowered, and only its ASCII letters, so prefix must be given in lower case:
// "DWORD:1" matches "dword:".
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t unit = text[i];
        if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
        if (unit != prefix[i]) return false;
    }
    return true;
}

// Low byte first whatever the machine's own byte order, so 'A' becomes 41 00.
void AppendUnits(std::vector<BYTE>& bytes, std::u16string_view units) {
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
}

// Message points to a string literal, so a Failure can be copied and returned without owning text.
struct Failure {
    std::size_t line;
    const wchar_t* message;
};

// Reads a quoted string starting after its opening quote; "\\" and "\"" are escapes, any other
// backslash stays. Gives the rest of the line after the closing quote, or nothing when the
// quote is not closed.
std::optional<std::u16string_view> ReadQuoted(std::u16string_view text, std::u16string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit == u'"') return text.substr(i + 1);
        // The text a\\b gives a\b, while \n stays two characters. The bound check lets a backslash
        // at the very end fall through as an ordinary character.
        if (unit == u'\\' && i + 1 < text.size() && (text[i + 1] == u'\\' || text[i + 1] == u'"')) {
            out.push_back(text[++i]);
            continue;
        }
        out.push_back(unit);
    }
    return std::nullopt;
}

// Comma-separated bytes of one or two hex digits; a trailing comma is allowed.
bool ReadHexBytes(std::u16string_view text, std::vector<BYTE>& out) {
    text = TrimRight(TrimLeft(text));
    // An empty list is accepted and gives no bytes, as for a value written as "hex:".
    while (!text.empty()) {
        text = TrimLeft(text);
        std::size_t digits = 0;
        int value = 0;
        // Up to three digits are taken so that a run such as "abc" is seen as too long and
        // refused, instead of being split into two bytes. A single digit stands for the low half:
        // "f" is 0x0f.
        while (digits < text.size() && digits < 3 && HexDigit(text[digits]) >= 0) {
            value = value * 16 + HexDigit(text[digits]);
            ++digits;
        }
        if (digits == 0 || digits > 2) return false;
        out.push_back(static_cast<BYTE>(value));
        text = TrimLeft(text.substr(digits));
        if (text.empty()) break;
        if (text.front() != u',') return false;
        text.remove_prefix(1);
    }
    return true;
}

// Makes one pass over the lines. Read looks at the first character of each line and passes it to
// ReadSection, ReadValue or Keep; ReadHex and Keep also move next_ over continuation lines, so
// Read resumes after them.
class Reader {
public:
    explicit Reader(std::vector<std::u16string_view> lines) : lines_(std::move(lines)) {}

    std::optional<Failure> Read(RegFileDocument& document) {
        if (lines_.empty() || TrimRight(lines_[0]) != kHeader) {
            return Failure{1, L"the \"Windows Registry Editor Version 5.00\" header is missing"};
        }
        for (next_ = 1; next_ < lines_.size();) {
            const std::size_t number = next_ + 1;
            const std::u16string_view raw = lines_[next_++];
            const std::u16string_view text = TrimRight(TrimLeft(raw));
            if (text.empty()) continue;
            if (text.front() == u'[') {
                if (auto failure = ReadSection(text, number, document)) return failure;
                continue;
            }
            // Before the first key there is nothing to attach a value to, so such a line goes to
            // Keep and ends up in the preamble.
            if (section_ != nullptr && (text.front() == u'"' || text.front() == u'@')) {
                std::optional<RegFileValue> value;
                if (auto failure = ReadValue(text, number, value)) return failure;
                // No failure and no value means the data has an unknown form. ReadValue has not
                // moved next_ in that case, so Keep still finds the continuation lines, and it
                // gets the raw line with its indentation.
                if (value) {
                    section_->entries.emplace_back(std::move(*value));
                    continue;
                }
            }
            Keep(raw, document);
        }
        return std::nullopt;
    }

private:
    // A line of a form the reader does not know, with the lines it continues onto.
    void Keep(std::u16string_view raw, RegFileDocument& document) {
        auto keep = [&](std::u16string_view line) {
            RegFileLine kept{Utf16ToWide(line)};
            if (section_ == nullptr) {
                document.preamble.push_back(std::move(kept));
            } else {
                section_->entries.emplace_back(std::move(kept));
            }
        };
        keep(raw);
        // Its continuation lines go with it, up to a blank line or a key line.
        while (!TrimRight(raw).empty() && TrimRight(raw).back() == u'\\' && next_ < lines_.size()) {
            const std::u16string_view next = TrimLeft(lines_[next_]);
            if (TrimRight(next).empty() || next.front() == u'[') break;
            raw = lines_[next_++];
            keep(raw);
        }
    }

    std::optional<Failure> ReadSection(std::u16string_view text, std::size_t number,
                                       RegFileDocument& document) {
        if (text.back() != u']') return Failure{number, L"a key line does not end with ']'"};
        // The subtraction cannot wrap: a lone "[" has already failed the test for ']', so text
        // holds at least two characters here.
        std::u16string_view path = text.substr(1, text.size() - 2);
        RegFileSection section;
        section.line = number;
        if (!path.empty() && path.front() == u'-') {
            section.remove = true;
            path.remove_prefix(1);
        }
        if (path.empty()) return Failure{number, L"a key line names no key"};
        std::size_t depth = 0;
        std::size_t part = 0;
        // Runs one step past the end so that the last name is checked like those before a
        // backslash. For "A\B" the depth becomes 1 at the backslash and 2 at the end.
        for (std::size_t i = 0; i <= path.size(); ++i) {
            if (i < path.size() && path[i] != u'\\') {
                ++part;
                continue;
            }
            if (part > registry::kMaxKeyNameLength) {
                return Failure{number, L"a key name is longer than 255 characters"};
            }
            // Empty parts do not count as levels, matching SplitPath, which drops them.
            if (part > 0) ++depth;
            part = 0;
        }
        // The path includes the root's name, which is not a level under the root; 513 parts still
        // pass and 514 fail.
        if (depth > registry::kMaxDepth + 1) {
            return Failure{number, L"a key path is deeper than 512 levels"};
        }
        section.path = Utf16ToWide(path);
        document.sections.push_back(std::move(section));
        // Taken anew after each push_back, since growing the list may move the sections already in
        // it.
        section_ = &document.sections.back();
        return std::nullopt;
    }

    // Leaves value empty for a line whose data is of a form the reader does not know.
    std::optional<Failure> ReadValue(std::u16string_view text, std::size_t number,
                                     std::optional<RegFileValue>& value) {
        RegFileValue result;
        std::u16string name;
        std::u16string_view rest;
        // The unnamed value is written as @ and keeps an empty name, which AppendValue turns back
        // into @.
        if (text.front() == u'@') {
            rest = text.substr(1);
        } else {
            const auto after = ReadQuoted(text.substr(1), name);
            if (!after) return Failure{number, L"a value name has no closing quote"};
            rest = *after;
        }
        if (name.size() > registry::kMaxValueNameLength) {
            return Failure{number, L"a value name is longer than 16383 characters"};
        }
        rest = TrimLeft(rest);
        if (rest.empty() || rest.front() != u'=') return std::nullopt;
        rest = TrimLeft(rest.substr(1));
        result.name = Utf16ToWide(name);

        // Only a bare minus sign removes the value; a quoted "-" is ordinary text.
        if (rest == u"-") {
            result.remove = true;
        } else if (!rest.empty() && rest.front() == u'"') {
            std::u16string content;
            const auto after = ReadQuoted(rest.substr(1), content);
            if (!after) return Failure{number, L"a text value has no closing quote"};
            if (!TrimLeft(*after).empty()) {
                return Failure{number, L"a text value is followed by more text"};
            }
            result.type = REG_SZ;
            AppendUnits(result.data, content);
            // The stored text includes its terminator, so "A" becomes 41 00 00 00. The length is
            // given explicitly because a view made from the literal alone would stop at the null
            // and be empty.
            AppendUnits(result.data, std::u16string_view(u"\0", 1));
        } else if (StartsWithNoCase(rest, u"dword:")) {
            const std::u16string_view digits = rest.substr(6);
            // Eight hex digits are exactly 32 bits, so the sum below cannot overflow.
            if (digits.empty() || digits.size() > 8) {
                return Failure{number, L"a dword value needs 1 to 8 hex digits"};
            }
            std::uint32_t number_value = 0;
            for (const char16_t unit : digits) {
                const int digit = HexDigit(unit);
                if (digit < 0) return Failure{number, L"a dword value has a non-hex digit"};
                number_value = number_value * 16 + static_cast<std::uint32_t>(digit);
            }
            result.type = REG_DWORD;
            // Stored low byte first: dword:0000000a gives 0a 00 00 00.
            for (int i = 0; i < 4; ++i) {
                result.data.push_back(static_cast<BYTE>(number_value >> (8 * i)));
            }
        } else if (StartsWithNoCase(rest, u"hex")) {
            if (auto failure = ReadHex(rest.substr(3), number, result)) return failure;
        } else {
            return std::nullopt;
        }
        value = std::move(result);
        return std::nullopt;
    }

    // After "hex": ":" for binary or "(type):", then the bytes, continued over lines that end in
    // a backslash.
    std::optional<Failure> ReadHex(std::u16string_view rest, std::size_t number,
                                   RegFileValue& result) {
        result.type = REG_BINARY;
        if (!rest.empty() && rest.front() == u'(') {
            const std::size_t close = rest.find(u')');
            // The position of ')' bounds the digits: 1 means "()" with none, and 9 means eight
            // digits, the most a 32-bit type can take. For "(2)" it is 2.
            if (close == std::u16string_view::npos || close == 1 || close > 9) {
                return Failure{number, L"a hex value has a bad type number"};
            }
            std::uint32_t type = 0;
            for (const char16_t unit : rest.substr(1, close - 1)) {
                const int digit = HexDigit(unit);
                if (digit < 0) return Failure{number, L"a hex value has a bad type number"};
                type = type * 16 + static_cast<std::uint32_t>(digit);
            }
            result.type = type;
            rest.remove_prefix(close + 1);
        }
        if (rest.empty() || rest.front() != u':') {
            return Failure{number, L"a hex value has no ':' before its bytes"};
        }
        rest.remove_prefix(1);
        // The pieces of a continued value lie on separate lines, so they are joined without
        // backslashes and indentation before the bytes are parsed as one list.
        std::u16string joined;
        for (;;) {
            rest = TrimRight(rest);
            const bool continued = !rest.empty() && rest.back() == u'\\';
            if (continued) rest.remove_suffix(1);
            joined.append(rest);
            if (!continued) break;
            // A backslash on the last line promises more bytes, so the value is refused rather
            // than stored short.
            if (next_ >= lines_.size()) {
                return Failure{number, L"the file ends inside a hex value (cut short)"};
            }
            rest = TrimLeft(lines_[next_++]);
        }
        if (!ReadHexBytes(joined, result.data)) {
            return Failure{number, L"a hex value has a malformed byte list"};
        }
        return std::nullopt;
    }

    // Views into the caller's text, which must outlive the reader.
    std::vector<std::u16string_view> lines_;
    std::size_t next_ = 0;
    // Null until the first key line; it points into the document given to Read, so that document
    // must stay in place while reading.
    RegFileSection* section_ = nullptr;
};

// Writer side.

void AppendEscaped(std::u16string& out, std::u16string_view text) {
    // Escapes just the two characters ReadQuoted unescapes, so a\b is written as a\\b and reads
    // back unchanged.
    for (const char16_t unit : text) {
        if (unit == u'\\' || unit == u'"') out.push_back(u'\\');
        out.push_back(unit);
    }
}

void AppendWide(std::u16string& out, std::wstring_view text) {
    const auto units = WideToUtf16(text);
    if (units) out.append(*units);
}

// Each char is widened as it stands, which is right for ASCII only; other text goes through
// AppendWide.
void AppendAscii(std::u16string& out, std::string_view text) {
    out.append(text.begin(), text.end());
}

std::u16string UnitsOf(const std::vector<BYTE>& data) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    return units;
}

// The text of a REG_SZ value when a quoted string holds it exactly.
std::optional<std::u16string> PlainText(const std::vector<BYTE>& data) {
    // A quoted string always reads back with one terminator and whole code units. Data that is
    // empty, of odd length or without a final null would come back different, so it is left to the
    // hex form.
    if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
    std::u16string units = UnitsOf(data);
    if (units.back() != u'\0') return std::nullopt;
    units.pop_back();
    for (const char16_t unit : units) {
        // An inner null would not stand for ordinary text, and a line break would split the value
        // over two lines of the file.
        if (unit == u'\0' || unit == u'\r' || unit == u'\n') return std::nullopt;
    }
    return units;
}

// line_start is where the current line begins in out, so the value's name and the "hex:" prefix
// count towards the width.
void AppendHex(std::u16string& out, std::size_t line_start, const std::vector<BYTE>& data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < data.size(); ++i) {
        const bool last = i + 1 == data.size();
        // Room for "xx," and the continuation backslash.
        if (out.size() - line_start + 4 > kWrapColumn) {
            // The break comes before a byte, never after the last one, so a value does not end in
            // a dangling backslash. At column 76 another byte still fits (76 + 4 = 80); at 77 the
            // line is broken.
            AppendAscii(out, "\\\r\n  ");
            // The new line already holds its two spaces of indentation, and these count towards
            // its width.
            line_start = out.size() - 2;
        }
        out.push_back(static_cast<char16_t>(kDigits[data[i] >> 4]));
        out.push_back(static_cast<char16_t>(kDigits[data[i] & 0xF]));
        if (!last) out.push_back(u',');
    }
}

void AppendValue(std::u16string& out, const RegFileValue& value) {
    const std::size_t line_start = out.size();
    if (value.name.empty()) {
        out.push_back(u'@');
    } else {
        out.push_back(u'"');
        const auto units = WideToUtf16(value.name);
        if (units) AppendEscaped(out, *units);
        out.push_back(u'"');
    }
    out.push_back(u'=');
    // The order of the tests matters: a removal has no data to write, and a REG_SZ or REG_DWORD
    // whose bytes do not fit the readable form falls through to hex with its type number, such as
    // hex(4): for a dword of three bytes.
    if (value.remove) {
        out.push_back(u'-');
    } else if (const auto text = value.type == REG_SZ ? PlainText(value.data) : std::nullopt) {
        out.push_back(u'"');
        AppendEscaped(out, *text);
        out.push_back(u'"');
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
        char digits[16];
        // The top byte is made unsigned before the shift, because 0x80 or more shifted by 24 does
        // not fit a signed int.
        const std::uint32_t number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                     (static_cast<std::uint32_t>(value.data[3]) << 24);
        std::snprintf(digits, sizeof digits, "dword:%08x", number);
        AppendAscii(out, digits);
    } else {
        if (value.type == REG_BINARY) {
            AppendAscii(out, "hex:");
        } else {
            char prefix[24];
            // The type is written in hex, as ReadHex expects; even eight digits fit the buffer.
            std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
            AppendAscii(out, prefix);
        }
        AppendHex(out, line_start, value.data);
    }
    AppendAscii(out, "\r\n");
}

}  // namespace

RegFileReadResult ReadRegFile(std::string_view bytes) {
    RegFileReadResult result;
    if (bytes.size() < 2 || static_cast<BYTE>(bytes[0]) != 0xFF ||
        static_cast<BYTE>(bytes[1]) != 0xFE) {
        result.error = {0, L"the file does not start with a UTF-16 LE byte order mark"};
        return result;
    }
    if (bytes.size() % 2 != 0) {
        result.error = {0, L"the file has an odd number of bytes (cut short)"};
        return result;
    }
    std::u16string units;
    // The size is at least 2 here, so leaving out the byte order mark cannot wrap below zero.
    units.reserve(bytes.size() / 2 - 1);
    for (std::size_t i = 2; i < bytes.size(); i += 2) {
        // Each char is made a BYTE first; a negative char would otherwise spread its sign bits
        // over the other half of the unit.
        units.push_back(static_cast<char16_t>(static_cast<BYTE>(bytes[i]) |
                                              (static_cast<BYTE>(bytes[i + 1]) << 8)));
    }
    std::vector<std::u16string_view> lines;
    const std::u16string_view all(units);
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find(u'\n', start);
        // The last line must end in a line feed too, which is how a file cut off in the middle of
        // a line is noticed.
        if (end == std::u16string_view::npos) {
            result.error = {lines.size() + 1, L"the file ends inside a line (cut short)"};
            return result;
        }
        std::u16string_view line = all.substr(start, end - start);
        // Lines ending in a line feed alone are accepted as well as those with a carriage return
        // before it.
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    RegFileDocument document;
    // The lines still point into units, which therefore has to live until Read is done.
    Reader reader(std::move(lines));
    if (const auto failure = reader.Read(document)) {
        result.error = {failure->line, failure->message};
        return result;
    }
    result.document = std::move(document);
    return result;
}

std::string WriteRegFile(const RegFileDocument& document) {
    std::u16string out;
    AppendAscii(out, "Windows Registry Editor Version 5.00\r\n\r\n");
    for (const RegFileLine& line : document.preamble) {
        AppendWide(out, line.text);
        AppendAscii(out, "\r\n");
    }
    // Blank lines are skipped when read, so this one does not turn into a kept line. It also ends
    // any continuation begun by a backslash on the last preamble line.
    if (!document.preamble.empty()) AppendAscii(out, "\r\n");
    for (const RegFileSection& section : document.sections) {
        AppendAscii(out, section.remove ? "[-" : "[");
        AppendWide(out, section.path);
        AppendAscii(out, "]\r\n");
        for (const RegFileEntry& entry : section.entries) {
            if (const auto* value = std::get_if<RegFileValue>(&entry)) {
                AppendValue(out, *value);
                continue;
            }
            AppendWide(out, std::get<RegFileLine>(entry).text);
            AppendAscii(out, "\r\n");
        }
        AppendAscii(out, "\r\n");
    }
    std::string bytes("\xFF\xFE", 2);
    bytes.reserve(2 + out.size() * 2);
    // Low byte first, to agree with the FF FE mark at the start.
    for (const char16_t unit : out) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

}  // namespace platform
