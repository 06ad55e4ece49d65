// Reading resource files: one statement per line, blocks closed by "end", names from define
// lines and from the Windows constants that dialogs and menus use.
#include "script.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

namespace rescomp {

namespace {

// Window, dialog and control styles and the dialog ids, with their Windows values.
const std::map<std::string, std::uint32_t>& Constants() {
    // Built once, on the first call, and shared from then on. The lookup goes from name to value,
    // so names may share a value: WS_GROUP and WS_MINIMIZEBOX are both 0x00020000. Names are
    // matched with their exact case.
    static const std::map<std::string, std::uint32_t> constants = {
        {"WS_OVERLAPPED", 0x00000000},
        {"WS_POPUP", 0x80000000},
        {"WS_CHILD", 0x40000000},
        {"WS_MINIMIZE", 0x20000000},
        {"WS_VISIBLE", 0x10000000},
        {"WS_DISABLED", 0x08000000},
        {"WS_CLIPSIBLINGS", 0x04000000},
        {"WS_CLIPCHILDREN", 0x02000000},
        {"WS_MAXIMIZE", 0x01000000},
        {"WS_CAPTION", 0x00C00000},
        {"WS_BORDER", 0x00800000},
        {"WS_DLGFRAME", 0x00400000},
        {"WS_VSCROLL", 0x00200000},
        {"WS_HSCROLL", 0x00100000},
        {"WS_SYSMENU", 0x00080000},
        {"WS_THICKFRAME", 0x00040000},
        {"WS_GROUP", 0x00020000},
        {"WS_TABSTOP", 0x00010000},
        {"WS_MINIMIZEBOX", 0x00020000},
        {"WS_MAXIMIZEBOX", 0x00010000},
        {"WS_EX_DLGMODALFRAME", 0x00000001},
        {"WS_EX_NOPARENTNOTIFY", 0x00000004},
        {"WS_EX_TOPMOST", 0x00000008},
        {"WS_EX_TRANSPARENT", 0x00000020},
        {"WS_EX_TOOLWINDOW", 0x00000080},
        {"WS_EX_WINDOWEDGE", 0x00000100},
        {"WS_EX_CLIENTEDGE", 0x00000200},
        {"WS_EX_CONTEXTHELP", 0x00000400},
        {"WS_EX_RIGHT", 0x00001000},
        {"WS_EX_RTLREADING", 0x00002000},
        {"WS_EX_LEFTSCROLLBAR", 0x00004000},
        {"WS_EX_CONTROLPARENT", 0x00010000},
        {"WS_EX_STATICEDGE", 0x00020000},
        {"WS_EX_APPWINDOW", 0x00040000},
        {"DS_ABSALIGN", 0x01},
        {"DS_SYSMODAL", 0x02},
        {"DS_LOCALEDIT", 0x20},
        {"DS_SETFONT", 0x40},
        {"DS_MODALFRAME", 0x80},
        {"DS_NOIDLEMSG", 0x100},
        {"DS_SETFOREGROUND", 0x200},
        {"DS_3DLOOK", 0x0004},
        {"DS_FIXEDSYS", 0x0008},
        {"DS_NOFAILCREATE", 0x0010},
        {"DS_CONTROL", 0x0400},
        {"DS_CENTER", 0x0800},
        {"DS_CENTERMOUSE", 0x1000},
        {"DS_CONTEXTHELP", 0x2000},
        {"DS_SHELLFONT", 0x48},
        {"BS_PUSHBUTTON", 0x0},
        {"BS_DEFPUSHBUTTON", 0x1},
        {"BS_CHECKBOX", 0x2},
        {"BS_AUTOCHECKBOX", 0x3},
        {"BS_RADIOBUTTON", 0x4},
        {"BS_3STATE", 0x5},
        {"BS_AUTO3STATE", 0x6},
        {"BS_GROUPBOX", 0x7},
        {"BS_USERBUTTON", 0x8},
        {"BS_AUTORADIOBUTTON", 0x9},
        {"BS_OWNERDRAW", 0xB},
        {"BS_LEFTTEXT", 0x20},
        {"BS_ICON", 0x40},
        {"BS_BITMAP", 0x80},
        {"BS_LEFT", 0x100},
        {"BS_RIGHT", 0x200},
        {"BS_CENTER", 0x300},
        {"BS_TOP", 0x400},
        {"BS_BOTTOM", 0x800},
        {"BS_VCENTER", 0xC00},
        {"BS_PUSHLIKE", 0x1000},
        {"BS_MULTILINE", 0x2000},
        {"BS_NOTIFY", 0x4000},
        {"BS_FLAT", 0x8000},
        {"ES_LEFT", 0x0},
        {"ES_CENTER", 0x1},
        {"ES_RIGHT", 0x2},
        {"ES_MULTILINE", 0x4},
        {"ES_UPPERCASE", 0x8},
        {"ES_LOWERCASE", 0x10},
        {"ES_PASSWORD", 0x20},
        {"ES_AUTOVSCROLL", 0x40},
        {"ES_AUTOHSCROLL", 0x80},
        {"ES_NOHIDESEL", 0x100},
        {"ES_OEMCONVERT", 0x400},
        {"ES_READONLY", 0x800},
        {"ES_WANTRETURN", 0x1000},
        {"ES_NUMBER", 0x2000},
        {"SS_LEFT", 0x0},
        {"SS_CENTER", 0x1},
        {"SS_RIGHT", 0x2},
        {"SS_ICON", 0x3},
        {"SS_BLACKRECT", 0x4},
        {"SS_GRAYRECT", 0x5},
        {"SS_WHITERECT", 0x6},
        {"SS_BLACKFRAME", 0x7},
        {"SS_GRAYFRAME", 0x8},
        {"SS_WHITEFRAME", 0x9},
        {"SS_SIMPLE", 0xB},
        {"SS_LEFTNOWORDWRAP", 0xC},
        {"SS_OWNERDRAW", 0xD},
        {"SS_BITMAP", 0xE},
        {"SS_ETCHEDHORZ", 0x10},
        {"SS_ETCHEDVERT", 0x11},
        {"SS_ETCHEDFRAME", 0x12},
        {"SS_NOPREFIX", 0x80},
        {"SS_NOTIFY", 0x100},
        {"SS_CENTERIMAGE", 0x200},
        {"SS_SUNKEN", 0x1000},
        {"SS_ENDELLIPSIS", 0x4000},
        {"SS_PATHELLIPSIS", 0x8000},
        {"SS_WORDELLIPSIS", 0xC000},
        {"LBS_NOTIFY", 0x1},
        {"LBS_SORT", 0x2},
        {"LBS_NOREDRAW", 0x4},
        {"LBS_MULTIPLESEL", 0x8},
        {"LBS_OWNERDRAWFIXED", 0x10},
        {"LBS_HASSTRINGS", 0x40},
        {"LBS_USETABSTOPS", 0x80},
        {"LBS_NOINTEGRALHEIGHT", 0x100},
        {"LBS_EXTENDEDSEL", 0x800},
        {"LBS_NOSEL", 0x4000},
        {"CBS_SIMPLE", 0x1},
        {"CBS_DROPDOWN", 0x2},
        {"CBS_DROPDOWNLIST", 0x3},
        {"CBS_OWNERDRAWFIXED", 0x10},
        {"CBS_AUTOHSCROLL", 0x40},
        {"CBS_SORT", 0x100},
        {"CBS_HASSTRINGS", 0x200},
        {"CBS_NOINTEGRALHEIGHT", 0x400},
        {"SBS_HORZ", 0x0},
        {"SBS_VERT", 0x1},
        {"LVS_ICON", 0x0},
        {"LVS_REPORT", 0x1},
        {"LVS_SMALLICON", 0x2},
        {"LVS_LIST", 0x3},
        {"LVS_SINGLESEL", 0x4},
        {"LVS_SHOWSELALWAYS", 0x8},
        {"LVS_SORTASCENDING", 0x10},
        {"LVS_SORTDESCENDING", 0x20},
        {"LVS_SHAREIMAGELISTS", 0x40},
        {"LVS_NOLABELWRAP", 0x80},
        {"LVS_AUTOARRANGE", 0x100},
        {"LVS_EDITLABELS", 0x200},
        {"LVS_OWNERDATA", 0x1000},
        {"LVS_NOSCROLL", 0x2000},
        {"LVS_NOCOLUMNHEADER", 0x4000},
        {"LVS_NOSORTHEADER", 0x8000},
        {"TVS_HASBUTTONS", 0x1},
        {"TVS_HASLINES", 0x2},
        {"TVS_LINESATROOT", 0x4},
        {"TVS_EDITLABELS", 0x8},
        {"TVS_DISABLEDRAGDROP", 0x10},
        {"TVS_SHOWSELALWAYS", 0x20},
        {"TVS_CHECKBOXES", 0x100},
        {"TVS_TRACKSELECT", 0x200},
        {"TVS_FULLROWSELECT", 0x1000},
        {"PBS_SMOOTH", 0x1},
        {"PBS_VERTICAL", 0x4},
        {"TBS_AUTOTICKS", 0x1},
        {"TBS_VERT", 0x2},
        {"TBS_HORZ", 0x0},
        {"TBS_NOTICKS", 0x10},
        {"UDS_WRAP", 0x1},
        {"UDS_SETBUDDYINT", 0x2},
        {"UDS_ALIGNRIGHT", 0x4},
        {"UDS_ALIGNLEFT", 0x8},
        {"UDS_AUTOBUDDY", 0x10},
        {"UDS_ARROWKEYS", 0x20},
        {"UDS_HORZ", 0x40},
        {"UDS_NOTHOUSANDS", 0x80},
        {"DTS_UPDOWN", 0x1},
        {"DTS_SHOWNONE", 0x2},
        {"DTS_SHORTDATEFORMAT", 0x0},
        {"DTS_LONGDATEFORMAT", 0x4},
        {"DTS_TIMEFORMAT", 0x9},
        {"TCS_MULTILINE", 0x200},
        {"TCS_TABS", 0x0},
        {"TCS_BUTTONS", 0x100},
        {"CCS_TOP", 0x1},
        {"CCS_BOTTOM", 0x3},
        {"CCS_NORESIZE", 0x4},
        {"CCS_NODIVIDER", 0x40},
        {"IDOK", 1},
        {"IDCANCEL", 2},
        {"IDABORT", 3},
        {"IDRETRY", 4},
        {"IDIGNORE", 5},
        {"IDYES", 6},
        {"IDNO", 7},
        {"IDCLOSE", 8},
        {"IDHELP", 9},
        {"IDC_STATIC", 0xFFFF},
    };
    return constants;
}

// kWord covers keywords, type names and defined names alike; the statement being read decides
// which is meant. A minus sign has no kind of its own, as it belongs to the number after it.
enum class TokenKind { kWord, kNumber, kString, kComma, kBar };

// For a string, text holds the content with escapes already replaced; for other kinds it holds the
// characters as written, which error messages quote. The number field has a meaning for kNumber
// alone.
struct Token {
    TokenKind kind;
    std::string text;
    long long number = 0;
};

// One line's tokens and the file position, with the readers every statement uses.
class Line {
public:
    // The script is held by reference, so it must outlive the line. Names are looked up when a
    // value is read, which means a define has to stand before the statement that uses it.
    Line(const Where& where, std::vector<Token> tokens, const Script& script)
        : where_(where), tokens_(std::move(tokens)), script_(script) {}

    // Being noreturn lets Value and MenuFlag end in a call to it without a return statement, so it
    // must keep throwing on every path.
    [[noreturn]] void Fail(const std::string& message) const {
        throw ScriptError(where_.file, where_.line, message);
    }
    bool AtEnd() const { return next_ >= tokens_.size(); }
    // Null at the end of the line, so a caller has to test the pointer or AtEnd first. The token
    // stays owned by this line.
    const Token* Peek() const { return AtEnd() ? nullptr : &tokens_[next_]; }
    // False at the end of the line, which lets the readers below index tokens_ right after a
    // successful check.
    bool PeekKind(TokenKind kind) const { return !AtEnd() && tokens_[next_].kind == kind; }

    std::string Word() {
        // The check comes before next_ moves, because Near describes the token at next_. The same
        // order holds in String and Comma.
        if (!PeekKind(TokenKind::kWord)) Fail("a keyword or name is expected" + Near());
        return tokens_[next_++].text;
    }
    std::string String() {
        if (!PeekKind(TokenKind::kString)) Fail("a quoted text is expected" + Near());
        return tokens_[next_++].text;
    }
    void Comma() {
        if (!PeekKind(TokenKind::kComma)) Fail("',' is expected" + Near());
        ++next_;
    }
    // A number or a defined name.
    long long Value() {
        if (AtEnd()) Fail("a number or name is expected at the end of the line");
        // The token is consumed before its kind is known, so the failures below quote the token
        // itself and don't use Near. A number is returned as written, negative ones included; the
        // callers apply their own range.
        const Token& token = tokens_[next_++];
        if (token.kind == TokenKind::kNumber) return token.number;
        if (token.kind != TokenKind::kWord)
            Fail("a number or name is expected, not '" + token.text + "'");
        // Script defines are searched before the Windows constants, so a script that defines IDOK
        // as 100 gets 100 and not 1.
        if (auto found = script_.defines.find(token.text); found != script_.defines.end()) {
            return found->second;
        }
        if (auto found = Constants().find(token.text); found != Constants().end()) {
            return found->second;
        }
        Fail("unknown name '" + token.text + "'");
    }
    // Values joined by '|'.
    std::uint32_t Flags() {
        // The values are joined in 64 bits and narrowed at the end. For example, WS_CHILD |
        // WS_VISIBLE gives 0x40000000 | 0x10000000 = 0x50000000. A bar with nothing after it fails
        // in Value.
        long long value = Value();
        while (PeekKind(TokenKind::kBar)) {
            ++next_;
            value |= Value();
        }
        // The range spans both the signed and the unsigned 32-bit values, so a mask may be written
        // as a negative number: -1 passes and becomes 0xFFFFFFFF, while 0x100000000 fails.
        if (value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::uint32_t>::max()) {
            Fail("style value out of range");
        }
        return static_cast<std::uint32_t>(value);
    }
    // Besides resource ids this reads other 16-bit fields, such as the language, font sizes and
    // version parts, so a failure in any of those is also worded as an id out of range.
    std::uint16_t Id() {
        const long long value = Value();
        if (value < 0 || value > 0xFFFF) Fail("id " + std::to_string(value) + " is out of range");
        return static_cast<std::uint16_t>(value);
    }
    // Negative positions are allowed, down to -32768. Sizes come through here as well, by way of
    // Pair, so a caller that needs a positive size has to test for it, as ToolbarBlock does.
    std::int16_t Coordinate() {
        const long long value = Value();
        if (value < -32768 || value > 32767)
            Fail("coordinate " + std::to_string(value) + " is out of range");
        return static_cast<std::int16_t>(value);
    }
    void Pair(std::int16_t& a, std::int16_t& b) {
        a = Coordinate();
        Comma();
        b = Coordinate();
    }
    void ExpectEnd() const {
        if (!AtEnd()) Fail("unexpected '" + tokens_[next_].text + "'");
    }
    const Where& where() const { return where_; }
    // Whether the token after the next one (a statement's id) is of that kind.
    bool PeekAfterIdKind(TokenKind kind) const {
        // The keyword is already consumed when this is asked, so next_ stands on the id and next_
        // + 1 on the token after it. Nothing is consumed, and a line that ends at the id gives
        // false.
        return next_ + 1 < tokens_.size() && tokens_[next_ + 1].kind == kind;
    }
    // A number in the range of a signed 32-bit member id.
    std::int32_t MemberId() {
        const long long value = Value();
        // Negative ids are written with a minus sign. -4 passes, but the same bits written as
        // 0xFFFFFFFC read as 4294967292 and are refused.
        if (value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::int32_t>::max()) {
            Fail("member id " + std::to_string(value) + " is out of range");
        }
        return static_cast<std::int32_t>(value);
    }
    // A quoted braced GUID, as its 16 bytes in memory order.
    void Guid(std::uint8_t (&out)[16]) {
        const std::string text = String();
        static constexpr int kGroups[] = {8, 4, 4, 4, 12};
        std::string hex;
        // Starts at 1 to step over the opening brace; the loops then move it through the digits
        // and dashes in a single pass.
        std::size_t at = 1;
        // 38 characters are two braces, 32 hex digits and four dashes. The length is tested first,
        // so front and back aren't called on an empty text and the indexes below stay inside it.
        bool good = text.size() == 38 && text.front() == '{' && text.back() == '}';
        for (int g = 0; good && g < 5; ++g) {
            for (int k = 0; k < kGroups[g]; ++k, ++at) {
                good = good && std::isxdigit(static_cast<unsigned char>(text[at]));
                hex += text[at];
            }
            // A dash follows the first four groups but not the last, where the closing brace
            // checked above stands. The index moves past the dash in the same step.
            if (g < 4) good = good && text[at++] == '-';
        }
        if (!good) Fail("'" + text + "' is not a braced GUID");
        // Gives the value of the i-th pair of hex digits in the order they were written. It runs
        // after the check above, so stoul meets nothing but hex digits.
        auto byte = [&hex](std::size_t i) {
            return static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
        };
        // Data1, Data2 and Data3 are little-endian numbers; Data4 is bytes.
        const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
        // "{00112233-4455-6677-8899-AABBCCDDEEFF}" is stored as 33 22 11 00, 55 44, 77 66 and then
        // 88 99 AA BB CC DD EE FF as written.
        for (int i = 0; i < 16; ++i) out[i] = byte(order[i]);
    }

private:
    // The tail of an "is expected" message: either the end of the line or the token that stands in
    // the way. It describes the token at next_, so it has to be called before that token is
    // consumed.
    std::string Near() const {
        if (AtEnd()) return " at the end of the line";
        return ", not '" + tokens_[next_].text + "'";
    }

    Where where_;
    std::vector<Token> tokens_;
    // Index of the first unread token. The readers move it forward and nothing moves it back, so a
    // decision that must leave a token for another reader has to use the Peek methods.
    std::size_t next_ = 0;
    const Script& script_;
};

// Bytes from 0x80 up count as word characters, so names outside ASCII pass whole without being
// decoded. A digit may stand inside a word but can't begin one, since Tokenize tests for numbers
// first.
bool IsWordChar(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '.' || c == '#' || c >= 0x80;
}

// Checks that text is well-formed UTF-8.
bool IsUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte tell how many continuation bytes must follow; 4 marks a
        // byte that can't begin a character. For E2 82 AC the first byte matches 1110xxxx, so two
        // more are checked and i moves on by 3.
        const std::size_t extra = c < 0x80             ? 0
                                  : (c & 0xE0) == 0xC0 ? 1
                                  : (c & 0xF0) == 0xE0 ? 2
                                  : (c & 0xF8) == 0xF0 ? 3
                                                       : 4;
        if (extra == 4) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            // A character cut off by the end of the line is refused here, before the read one line
            // down could pass the end of the text.
            if (i + k >= text.size()) return false;
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

// Turns one line into tokens, with comments and blanks dropped, so an empty result means the line
// holds no statement. Errors are thrown with the position passed in, as there is no Line object
// yet.
std::vector<Token> Tokenize(const std::string& text, const Where& where) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The carriage return counts as a blank because lines are split at '\n' alone, so files
        // with CRLF endings leave one at the end of each line.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == ';' || (c == '/' && i + 1 < text.size() && text[i + 1] == '/')) break;
        if (c == ',') {
            tokens.push_back({TokenKind::kComma, ",", 0});
            ++i;
            continue;
        }
        if (c == '|') {
            tokens.push_back({TokenKind::kBar, "|", 0});
            ++i;
            continue;
        }
        if (c == '"') {
            std::string value;
            ++i;
            bool closed = false;
            while (i < text.size()) {
                const char d = text[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    value += d;
                    continue;
                }
                // A backslash as the last character of the line has nothing to escape; leaving
                // with closed still false reports it as an unterminated text.
                if (i >= text.size()) break;
                const char e = text[i++];
                switch (e) {
                    case 'n':
                        value += '\n';
                        break;
                    case 't':
                        value += '\t';
                        break;
                    case 'r':
                        value += '\r';
                        break;
                    case '0':
                        // Adds one NUL character, which std::string can hold in the middle. Digits
                        // after it are ordinary characters, so "\012" is a NUL followed by "12"
                        // and not an octal escape.
                        value += '\0';
                        break;
                    case '\\':
                        value += '\\';
                        break;
                    case '"':
                        value += '"';
                        break;
                    default:
                        throw ScriptError(where.file, where.line,
                                          std::string("unknown escape '\\") + e + "'");
                }
            }
            // A text has to close on the line it opens on, because only one line is seen here.
            if (!closed) throw ScriptError(where.file, where.line, "unterminated text");
            tokens.push_back({TokenKind::kString, value, 0});
            continue;
        }
        // The minus sign is taken only when a digit follows directly, so "- 5" ends in the
        // unexpected character error. isdigit needs an unsigned char, hence the cast.
        if (std::isdigit(c) || (c == '-' && i + 1 < text.size() &&
                                std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            // Starting at i + 1 steps over the sign or the first digit. The whole run of letters
            // and digits is taken as one literal, so "12ab" is a bad number and doesn't split into
            // 12 and ab.
            std::size_t end = i + 1;
            while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
            const std::string literal = text.substr(i, end - i);
            char* stop = nullptr;
            // strtoll sets errno on overflow but doesn't clear it on success, so a value left by
            // an earlier call would make a good number look bad.
            errno = 0;
            // Base 0 lets the prefix choose the base: 0x10 is 16, 10 is 10 and 010 is octal 8.
            // "08" is refused, as the parse stops at the 8 and leaves stop short of the end.
            const long long number = std::strtoll(literal.c_str(), &stop, 0);
            if (errno != 0 || *stop != '\0') {
                throw ScriptError(where.file, where.line, "bad number '" + literal + "'");
            }
            tokens.push_back({TokenKind::kNumber, literal, number});
            i = end;
            continue;
        }
        if (IsWordChar(c)) {
            std::size_t end = i;
            while (end < text.size() && IsWordChar(static_cast<unsigned char>(text[end]))) ++end;
            tokens.push_back({TokenKind::kWord, text.substr(i, end - i), 0});
            i = end;
            continue;
        }
        throw ScriptError(where.file, where.line,
                          std::string("unexpected character '") + text[i] + "'");
    }
    return tokens;
}

// An atom of 0 marks the generic kind, whose class has to come from the line. The text flag
// permits a quoted text but doesn't demand one; ReadControl accepts a control without it.
struct ControlKind {
    const char* name;
    std::uint16_t atom;
    std::uint32_t style;
    bool text;
};

// Control kinds by their keyword: class atom, default style and whether a text follows the id.
constexpr std::uint32_t kTabStop = 0x00010000, kGroup = 0x00020000, kBorder = 0x00800000;
// The low bits are the type values from Constants: checkbox is 0x3, BS_AUTOCHECKBOX, and
// radiobutton is 0x9, BS_AUTORADIOBUTTON. A combobox gets no type here, so the script gives one
// with "style". Keywords must stay distinct, as the search in ReadControl keeps the last match.
constexpr ControlKind kControlKinds[] = {
    {"pushbutton", 0x80, 0x0 | kTabStop, true},
    {"defpushbutton", 0x80, 0x1 | kTabStop, true},
    {"checkbox", 0x80, 0x3 | kTabStop, true},
    {"radiobutton", 0x80, 0x9, true},
    {"groupbox", 0x80, 0x7, true},
    {"ltext", 0x82, 0x0 | kGroup, true},
    {"ctext", 0x82, 0x1 | kGroup, true},
    {"rtext", 0x82, 0x2 | kGroup, true},
    {"icon", 0x82, 0x3, true},
    {"edittext", 0x81, 0x0 | kBorder | kTabStop, false},
    {"listbox", 0x83, 0x1 | kBorder, false},
    {"combobox", 0x85, 0x0, false},
    {"scrollbar", 0x84, 0x0, false},
    {"control", 0, 0x0, true},
};
// WS_CHILD and WS_VISIBLE, the starting style of every control. A script makes a control hidden
// with "nostyle WS_VISIBLE".
constexpr std::uint32_t kChildVisible = 0x40000000 | 0x10000000;

// Run loads all lines, then hands each statement to its reader. Block readers pull their further
// lines through the same NextLine, so when one returns, next_ stands behind its "end" and Run
// continues there. An error is thrown as ScriptError and leaves in the script whatever earlier
// statements had added.
class Reader {
public:
    Reader(const std::string& path, Script& script) : path_(path), script_(script) {
        // The folder keeps its slash so that names can simply be appended: "res/app.txt" gives
        // "res/", and a path without a slash gives an empty folder.
        const auto slash = path.find_last_of('/');
        folder_ = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }

    void Run() {
        std::ifstream in(path_, std::ios::binary);
        if (!in) throw ScriptError(path_, 0, "cannot open the file");
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A UTF-8 byte order mark would otherwise stick to the first keyword, since its bytes
        // count as word characters, and the first statement would be unknown.
        if (content.rfind("\xEF\xBB\xBF", 0) == 0) content.erase(0, 3);
        std::size_t start = 0;
        int number = 0;
        // The bound is inclusive, so a file that ends in a newline yields one more empty line, and
        // an empty file yields a single one. NextLine skips both.
        while (start <= content.size()) {
            const std::size_t end = content.find('\n', start);
            std::string text =
                content.substr(start, end == std::string::npos ? std::string::npos : end - start);
            ++number;
            // All lines are stored before the first statement runs, so lines_ doesn't grow while
            // NextLine holds references into it. Numbers start at 1 and count blank and comment
            // lines too, which keeps error positions equal to those in an editor.
            lines_.push_back({std::move(text), number});
            if (end == std::string::npos) break;
            start = end + 1;
        }
        while (std::optional<Line> line = NextLine()) Statement(*line);
    }

private:
    std::optional<Line> NextLine() {
        while (next_ < lines_.size()) {
            const auto& [text, number] = lines_[next_++];
            const Where where{path_, number};
            // Checked on the raw line before tokenizing, so it covers comments as well. As lines
            // are checked when they are reached, an error in an earlier statement is reported
            // first.
            if (!IsUtf8(text)) throw ScriptError(path_, number, "the line is not UTF-8");
            std::vector<Token> tokens = Tokenize(text, where);
            // Blank and comment lines give no tokens and are passed over here, so a returned line
            // has at least one token and blocks may contain blank lines.
            if (!tokens.empty()) return Line(where, std::move(tokens), script_);
        }
        return std::nullopt;
    }

    // The next line of a block, or a failure naming the block's first line.
    Line BlockLine(const Where& opened, const char* what) {
        std::optional<Line> line = NextLine();
        // The error points at the line that opened the block. With an "end" missing, the input
        // runs out far from the mistake, so the last line would tell the user little.
        if (!line) throw ScriptError(opened.file, opened.line, std::string(what) + " has no 'end'");
        return std::move(*line);
    }

    // Looks without consuming, so that DialogBlock can hand a line that isn't the end to
    // ReadControl with its keyword still unread. A quoted "end" is a string token and doesn't
    // close a block.
    static bool IsEnd(Line& line) {
        const Token* token = line.Peek();
        return token && token->kind == TokenKind::kWord && token->text == "end";
    }

    void Statement(Line& line) {
        const std::string keyword = line.Word();
        if (keyword == "define") return Define(line);
        if (keyword == "language") {
            // Holds for the resources that follow until the next language statement. Resources
            // before the first one get 0.
            language_ = line.Id();
            return line.ExpectEnd();
        }
        if (keyword == "string") return String(line);
        if (keyword == "dialog") return DialogBlock(line);
        if (keyword == "menu") return MenuBlock(line);
        if (keyword == "toolbar") return ToolbarBlock(line);
        if (keyword == "version") return VersionBlock(line);
        // The two typelib forms differ in the token after the id. A quoted file name, as in
        // typelib 1 "a.tlb", embeds that file below; anything else, as in typelib 1 Name "{...}",
        // opens a block that describes the library.
        if (keyword == "typelib" && !line.PeekAfterIdKind(TokenKind::kString)) {
            return TypeLibBlock(line);
        }
        if (keyword == "bitmap" || keyword == "icon" || keyword == "registry" ||
            keyword == "typelib" || keyword == "png") {
            return File(line, keyword);
        }
        line.Fail("unknown statement '" + keyword + "'");
    }

    void Define(Line& line) {
        const std::string name = line.Word();
        // The value is resolved at once, so it may be a name defined earlier or a Windows
        // constant. It is a single value: a '|' after it fails at ExpectEnd.
        const long long value = line.Value();
        line.ExpectEnd();
        if (value < 0 || value > 0xFFFFFFFFll) line.Fail("value of '" + name + "' is out of range");
        // emplace keeps the first value and returns its entry. Repeating a define with the same
        // value is accepted, so scripts read into the same Script can each carry it; a different
        // value is an error.
        auto [it, added] = script_.defines.emplace(name, static_cast<std::uint32_t>(value));
        if (!added && it->second != value)
            line.Fail("'" + name + "' is defined again with another value");
    }

    void String(Line& line) {
        const std::uint16_t id = line.Id();
        StringEntry entry{line.where(), language_, line.String()};
        line.ExpectEnd();
        // The id alone is the key, so the same id under another language also counts as a
        // duplicate.
        if (!script_.strings.emplace(id, entry).second) {
            line.Fail("string " + std::to_string(id) + " is defined twice");
        }
    }

    void DialogBlock(Line& line) {
        Dialog dialog;
        dialog.where = line.where();
        dialog.id = line.Id();
        dialog.language = language_;
        bool has_size = false;
        bool has_style = false;
        // Attributes come in any order, and a repeated one replaces what was read before. The
        // position may be left out, the size may not.
        while (!line.AtEnd()) {
            const std::string key = line.Word();
            if (key == "at") {
                line.Pair(dialog.x, dialog.y);
            } else if (key == "size") {
                line.Pair(dialog.cx, dialog.cy);
                has_size = true;
            } else if (key == "style") {
                dialog.style = line.Flags();
                has_style = true;
            } else if (key == "exstyle") {
                dialog.ex_style = line.Flags();
            } else if (key == "help") {
                dialog.help_id = line.Flags();
            } else if (key == "caption") {
                dialog.caption = line.String();
            } else if (key == "class") {
                dialog.class_name = line.String();
            } else if (key == "menu") {
                dialog.menu = line.Id();
            } else if (key == "font") {
                dialog.has_font = true;
                dialog.font_face = line.String();
                line.Comma();
                dialog.font_size = line.Id();
                // Weight, italic and charset are optional as a group: font "Face", 8 is complete,
                // but once a weight is given, the other two have to follow, as in font "Face", 8,
                // 700, 0, 1.
                if (line.PeekKind(TokenKind::kComma)) {
                    line.Comma();
                    dialog.font_weight = line.Id();
                    line.Comma();
                    dialog.font_italic = line.Id() != 0;
                    line.Comma();
                    dialog.font_charset = static_cast<std::uint8_t>(line.Id());
                }
            } else {
                line.Fail("unknown dialog attribute '" + key + "'");
            }
        }
        if (!has_size) line.Fail("dialog " + std::to_string(dialog.id) + " has no size");
        // The default, 0x80C80000 in all, is for dialogs without a style attribute. has_style is
        // tested and not the value, so an explicit "style 0" stays 0.
        if (!has_style)
            dialog.style = 0x80000000 | 0x00C00000 | 0x00080000;  // popup, caption, menu
        // Windows reads the font from a dialog template only when this bit is set, so it is added
        // to an explicit style as well. It has to come after the default above, which assigns the
        // whole style and would erase it.
        if (dialog.has_font) dialog.style |= 0x40;                // DS_SETFONT
        for (;;) {
            Line item = BlockLine(dialog.where, "dialog");
            if (IsEnd(item)) {
                item.Word();
                item.ExpectEnd();
                break;
            }
            // Controls keep the order of the script, which matters because Windows uses the order
            // in the template as the tab order.
            dialog.controls.push_back(ReadControl(item));
        }
        // A dialog template stores its number of controls in 16 bits.
        if (dialog.controls.size() > 0xFFFF) line.Fail("dialog has too many controls");
        if (!script_.dialogs.emplace(dialog.id, dialog).second) {
            line.Fail("dialog " + std::to_string(dialog.id) + " is defined twice");
        }
    }

    Control ReadControl(Line& line) {
        const std::string keyword = line.Word();
        const ControlKind* kind = nullptr;
        for (const ControlKind& candidate : kControlKinds) {
            // Without a break the search runs through the whole table, which is harmless while
            // keywords are distinct. The pointer refers to the static table and stays valid.
            if (keyword == candidate.name) kind = &candidate;
        }
        if (!kind) line.Fail("unknown control kind '" + keyword + "'");
        Control control;
        control.where = line.where();
        control.class_atom = kind->atom;
        const long long id = line.Value();
        if (id < 0 || id > 0xFFFF)
            line.Fail("control id " + std::to_string(id) + " is out of range");
        // IDC_STATIC reads as 0xFFFF and is widened to the 32-bit -1, so a static control has the
        // same id in a 32-bit field. Other ids keep their value. A literal -1 doesn't get this
        // far, as negative ids are refused above.
        control.id = id == 0xFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(id);
        // The attributes below change this starting value and don't replace it. A pushbutton
        // begins as 0x50000000 | 0x10000 = 0x50010000.
        control.style = kChildVisible | kind->style;
        bool has_size = false;
        while (!line.AtEnd()) {
            // The text may stand anywhere among the attributes, though it is usually written right
            // after the id. If there are several, the last one counts.
            if (line.PeekKind(TokenKind::kString)) {
                if (!kind->text) line.Fail(std::string(kind->name) + " takes no text");
                control.text = line.String();
                continue;
            }
            const std::string key = line.Word();
            if (key == "at") {
                line.Pair(control.x, control.y);
            } else if (key == "size") {
                line.Pair(control.cx, control.cy);
                has_size = true;
            } else if (key == "style") {
                // Adds bits to the default, while "nostyle" removes them, in the order written.
                // Type values are numbers and not single bits: adding BS_RADIOBUTTON, 0x4, to a
                // checkbox's 0x3 gives 0x7, which is BS_GROUPBOX. Changing a type takes a
                // "nostyle" for the old one first.
                control.style |= line.Flags();
            } else if (key == "nostyle") {
                control.style &= ~line.Flags();
            } else if (key == "exstyle") {
                control.ex_style = line.Flags();
            } else if (key == "help") {
                control.help_id = line.Flags();
            } else if (key == "image") {
                // Makes the control refer to an image resource by its number in place of a text.
                // The other kinds may use it too, even those that take no quoted text.
                control.text_is_ordinal = true;
                control.text_ordinal = line.Id();
            } else if (key == "class" && kind->atom == 0) {
                // A quoted class is a window class name and a number is an atom. Only the generic
                // "control" kind gets here; for the others "class" falls through to the unknown
                // attribute error.
                if (line.PeekKind(TokenKind::kString)) {
                    control.class_name = line.String();
                } else {
                    control.class_atom = line.Id();
                }
            } else {
                line.Fail("unknown control attribute '" + key + "'");
            }
        }
        if (!has_size) line.Fail("control " + std::to_string(id) + " has no size");
        // Tests the values and not whether the attribute was seen, so an empty class name or the
        // atom 0 counts as no class.
        if (kind->atom == 0 && control.class_atom == 0 && control.class_name.empty()) {
            line.Fail("control " + std::to_string(id) + " names no class");
        }
        return control;
    }

    void MenuBlock(Line& line) {
        Menu menu;
        menu.where = line.where();
        menu.id = line.Id();
        menu.language = language_;
        line.ExpectEnd();
        // Reads up to and including the menu's own "end", with nested popups handled on the way,
        // so the menu is complete when it is stored.
        ReadMenuItems(menu.where, menu.items, 0);
        script_.menus.push_back(std::move(menu));
    }

    static constexpr int kMaxMenuDepth = 16;

    void ReadMenuItems(const Where& opened, std::vector<MenuItem>& items, int depth) {
        // The menu itself has depth 0, so sixteen popups may nest inside one another and the
        // seventeenth fails. The limit also bounds the recursion.
        if (depth > kMaxMenuDepth)
            throw ScriptError(opened.file, opened.line, "menus nest too deep");
        for (;;) {
            Line line = BlockLine(opened, "menu");
            const std::string keyword = line.Word();
            if (keyword == "end") {
                line.ExpectEnd();
                // Applies to each level, so a popup without items fails as well, and the error
                // names the line that opened that popup.
                if (items.empty()) throw ScriptError(opened.file, opened.line, "the menu is empty");
                return;
            }
            MenuItem item;
            if (keyword == "separator") {
                item.separator = true;
                line.ExpectEnd();
            } else if (keyword == "item" || keyword == "popup") {
                item.popup = keyword == "popup";
                item.text = line.String();
                // A popup has no id; a number after its text would fail as an unknown option
                // would, because the loop below expects words.
                if (!item.popup) item.id = line.Id();
                while (!line.AtEnd()) item.flags |= MenuFlag(line, line.Word());
                // The children are read before the popup itself is stored. The nested call stops
                // at the popup's own "end", and this loop then goes on with the line after it.
                if (item.popup) ReadMenuItems(line.where(), item.items, depth + 1);
            } else {
                line.Fail("unknown menu statement '" + keyword + "'");
            }
            items.push_back(std::move(item));
        }
    }

    // The values are the Windows menu flags, each a separate bit, so the caller can join them:
    // "grayed checked" gives 0x1 | 0x8 = 0x9.
    static std::uint16_t MenuFlag(const Line& line, const std::string& word) {
        if (word == "grayed") return 0x1;
        if (word == "disabled") return 0x2;
        if (word == "checked") return 0x8;
        if (word == "barbreak") return 0x20;
        if (word == "break") return 0x40;
        if (word == "help") return 0x4000;
        line.Fail("unknown menu item option '" + word + "'");
    }

    void ToolbarBlock(Line& line) {
        Toolbar toolbar;
        toolbar.where = line.where();
        toolbar.id = line.Id();
        toolbar.language = language_;
        if (line.Word() != "size") line.Fail("'size' is expected");
        std::int16_t width = 0, height = 0;
        line.Pair(width, height);
        // Pair allows negative numbers and zero, so this test has to come before the casts below,
        // which would turn -1 into 65535.
        if (width <= 0 || height <= 0) line.Fail("toolbar buttons need a positive size");
        toolbar.width = static_cast<std::uint16_t>(width);
        toolbar.height = static_cast<std::uint16_t>(height);
        line.ExpectEnd();
        for (;;) {
            Line item = BlockLine(toolbar.where, "toolbar");
            const std::string keyword = item.Word();
            if (keyword == "end") {
                item.ExpectEnd();
                break;
            }
            if (keyword == "separator") {
                // A separator is stored as id 0 among the buttons, which is why a button with that
                // id is refused below: the two couldn't be told apart.
                toolbar.buttons.push_back(0);
            } else if (keyword == "button") {
                const std::uint16_t id = item.Id();
                if (id == 0) item.Fail("button id 0 is the separator");
                toolbar.buttons.push_back(id);
            } else {
                item.Fail("unknown toolbar statement '" + keyword + "'");
            }
            item.ExpectEnd();
        }
        script_.toolbars.push_back(std::move(toolbar));
    }

    void VersionBlock(Line& line) {
        Version version;
        version.where = line.where();
        version.id = line.Id();
        version.language = language_;
        // Reads exactly four 16-bit numbers with commas between them: "file 1,2,0,5" fills {1, 2,
        // 0, 5}. A shorter version such as "1,2" fails at the missing comma.
        auto quad = [&line](std::uint16_t(&out)[4]) {
            for (int i = 0; i < 4; ++i) {
                if (i > 0) line.Comma();
                out[i] = line.Id();
            }
        };
        while (!line.AtEnd()) {
            const std::string key = line.Word();
            if (key == "file") {
                quad(version.file);
            } else if (key == "product") {
                quad(version.product);
            } else if (key == "notranslation") {
                version.translation = false;
            } else if (key == "type") {
                const std::string type = line.Word();
                if (type == "app") {
                    version.file_type = 1;
                } else if (type == "dll") {
                    version.file_type = 2;
                } else {
                    line.Fail("version type is 'app' or 'dll'");
                }
            } else {
                line.Fail("unknown version attribute '" + key + "'");
            }
        }
        for (;;) {
            Line item = BlockLine(version.where, "version");
            const std::string keyword = item.Word();
            if (keyword == "end") {
                item.ExpectEnd();
                break;
            }
            // Each further line is: value "name" "text", with no comma in between. Pairs are kept
            // in the order of the script, and repeated names are not merged.
            if (keyword != "value") item.Fail("unknown version statement '" + keyword + "'");
            std::string name = item.String();
            std::string value = item.String();
            item.ExpectEnd();
            version.values.emplace_back(std::move(name), std::move(value));
        }
        script_.versions.push_back(std::move(version));
    }

    void File(Line& line, const std::string& kind) {
        FileResource resource;
        resource.where = line.where();
        resource.kind = kind;
        resource.id = line.Id();
        resource.language = language_;
        const std::string name = line.String();
        line.ExpectEnd();
        // Names are taken relative to the script's folder and not the working directory, so a
        // script gives the same result wherever it is compiled from. "a.ico" in "res/app.txt"
        // opens "res/a.ico"; a name that begins with '/' is used as it stands.
        const std::string path = !name.empty() && name[0] == '/' ? name : folder_ + name;
        std::ifstream in(path, std::ios::binary);
        if (!in) line.Fail("cannot open '" + name + "'");
        resource.path = path;
        // The content is taken byte for byte, and binary mode above keeps the platform from
        // translating line ends. The format isn't checked here.
        resource.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        script_.files.push_back(std::move(resource));
    }

    // typelib ID NAME "{libid}" [version MAJOR,MINOR] [lcid N] [help "text"], then interface
    // and coclass blocks, then "end".
    void TypeLibBlock(Line& line) {
        TypeLib library;
        library.where = line.where();
        library.id = line.Id();
        library.language = language_;
        library.name = line.Word();
        line.Guid(library.libid);
        while (!line.AtEnd()) {
            const std::string key = line.Word();
            if (key == "version") {
                library.major = line.Id();
                line.Comma();
                library.minor = line.Id();
            } else if (key == "lcid") {
                library.lcid = line.Id();
            } else if (key == "help") {
                library.help = line.String();
            } else {
                line.Fail("unknown typelib attribute '" + key + "'");
            }
        }
        for (;;) {
            Line item = BlockLine(library.where, "typelib");
            const std::string keyword = item.Word();
            if (keyword == "end") {
                item.ExpectEnd();
                break;
            }
            if (keyword == "interface" || keyword == "dispinterface") {
                // The nested reader consumes its lines through its own "end", so that line can't
                // be mistaken for the end of the library. The same goes for coclass blocks.
                library.types.push_back(InterfaceBlock(item, keyword == "dispinterface"));
            } else if (keyword == "coclass") {
                library.types.push_back(CoclassBlock(item));
            } else {
                item.Fail("unknown typelib statement '" + keyword + "'");
            }
        }
        // Runs once all types are known, so a coclass may name an interface declared further down.
        // It precedes the move, and a library that fails is not added to the script.
        CheckTypeLib(library);
        script_.typelibs.push_back(std::move(library));
    }

    // The header of an interface or class: NAME "{guid}" and its attributes.
    void TypeHeader(Line& line, TypeLibType& type, bool coclass) {
        type.where = line.where();
        type.coclass = coclass;
        type.name = line.Word();
        line.Guid(type.guid);
        // The starting flags depend on the kind, and the attributes below add or clear bits. An
        // interface marked "dual hidden" ends up as 0x1000 | 0x140 | 0x10 = 0x1150, and a
        // "noncreatable" coclass as 0.
        type.flags = coclass ? 0x2 : 0x1000;  // TYPEFLAG_FCANCREATE; TYPEFLAG_FDISPATCHABLE
        while (!line.AtEnd()) {
            const std::string key = line.Word();
            if (key == "help") {
                type.help = line.String();
            } else if (key == "hidden") {
                type.flags |= 0x10;
            } else if (key == "noncreatable" && coclass) {
                type.flags &= ~0x2;
            } else if (key == "dual" && !coclass) {
                type.flags |= 0x40 | 0x100;  // TYPEFLAG_FDUAL, TYPEFLAG_FOLEAUTOMATION
            } else {
                line.Fail("unknown " + std::string(coclass ? "coclass" : "interface") +
                          " attribute '" + key + "'");
            }
        }
    }

    TypeLibType InterfaceBlock(Line& line, bool dispinterface) {
        TypeLibType type;
        TypeHeader(line, type, false);
        // Bit 0x40 is set by the "dual" attribute in TypeHeader, so an interface has to state it.
        // A dispinterface passes with or without it.
        if (!dispinterface && (type.flags & 0x40) == 0) {
            line.Fail("an interface is 'dual' here; use 'dispinterface' for a dispatch-only one");
        }
        for (;;) {
            Line item = BlockLine(type.where, "interface");
            const std::string keyword = item.Word();
            if (keyword == "end") {
                item.ExpectEnd();
                break;
            }
            TypeLibMember member;
            if (keyword == "method") {
                // The numbers are the INVOKEKIND values of OLE Automation. Both put forms are 4 or
                // more, which ReadMember relies on, so the kind has to be set before ReadMember is
                // called.
                member.invoke_kind = 1;
            } else if (keyword == "propget") {
                member.invoke_kind = 2;
            } else if (keyword == "propput") {
                member.invoke_kind = 4;
            } else if (keyword == "propputref") {
                member.invoke_kind = 8;
            } else {
                item.Fail("unknown interface statement '" + keyword + "'");
            }
            member.where = item.where();
            member.id = item.MemberId();
            member.name = item.Word();
            ReadMember(item, member);
            type.members.push_back(std::move(member));
        }
        return type;
    }

    // [in|out|retval|optional]... TYPE NAME, ... then [help "text"].
    void ReadMember(Line& line, TypeLibMember& member) {
        // Type keywords with their VARTYPE numbers, for example long as 3 (VT_I4). Case matters,
        // and a name that isn't here fails as an unknown type. The number 12 for VARIANT is used
        // again in the check for optional parameters.
        static const std::map<std::string, std::uint16_t> kTypes = {
            {"short", 2},  {"long", 3},          {"float", 4},    {"double", 5},
            {"CY", 6},     {"DATE", 7},          {"BSTR", 8},     {"IDispatch", 9},
            {"SCODE", 10}, {"VARIANT_BOOL", 11}, {"VARIANT", 12}, {"IUnknown", 13},
            {"char", 16},  {"byte", 17},         {"ushort", 18},  {"ulong", 19},
            {"hyper", 20}, {"uhyper", 21},       {"int", 22},     {"uint", 23},
        };
        // Parameters may be missing altogether: the line can end after the member name or go
        // straight to its help text. AtEnd is tested first because Peek returns null there.
        bool more = !line.AtEnd() &&
                    !(line.Peek()->kind == TokenKind::kWord && line.Peek()->text == "help");
        while (more) {
            TypeLibParam param;
            std::string word = line.Word();
            // Takes flag words until one isn't a flag; that word is the type. A line that breaks
            // off after a flag fails in Word.
            for (;;) {
                std::uint16_t flag = 0;
                if (word == "in") flag = 0x1;
                if (word == "out") flag = 0x2;
                if (word == "retval") flag = 0x8;
                if (word == "optional") flag = 0x10;
                if (flag == 0) break;
                param.flags |= flag;
                word = line.Word();
            }
            // A parameter without a direction counts as in: "optional VARIANT v" gets 0x10 | 0x1 =
            // 0x11. "retval long r" becomes 0x9 and is refused below, so a retval has to be
            // written with "out".
            if ((param.flags & 0x3) == 0) param.flags |= 0x1;
            const auto type = kTypes.find(word);
            if (type == kTypes.end()) line.Fail("unknown parameter type '" + word + "'");
            param.vt = type->second;
            param.name = line.Word();
            member.params.push_back(std::move(param));
            // A comma promises another parameter, so a trailing one leads to a failure in Word on
            // the next round.
            more = line.PeekKind(TokenKind::kComma);
            if (more) line.Comma();
        }
        while (!line.AtEnd()) {
            const std::string key = line.Word();
            if (key != "help") line.Fail("unknown member attribute '" + key + "'");
            member.help = line.String();
        }
        for (std::size_t i = 0; i < member.params.size(); ++i) {
            const TypeLibParam& param = member.params[i];
            // The flags have to be exactly out and retval, 0xA, so "in out retval" fails too, as
            // does any parameter after the retval.
            if ((param.flags & 0x8) != 0 &&
                (i + 1 != member.params.size() || param.flags != (0x2 | 0x8))) {
                line.Fail("a retval parameter is the last one, and out only");
            }
            // The out bit is refused even together with in, so "in out optional" fails as well.
            if ((param.flags & 0x10) != 0 && (param.vt != 12 || (param.flags & 0x2) != 0)) {
                line.Fail("only an in VARIANT parameter may be optional");
            }
        }
        if (member.params.size() > 255) line.Fail("a member takes at most 255 parameters");
        // Covers propput and propputref, 4 and 8. Such a member needs at least one parameter, and
        // the last one must have the in bit; any before it act as indexes of the property.
        if (member.invoke_kind >= 4 &&
            (member.params.empty() || (member.params.back().flags & 0x1) == 0)) {
            line.Fail("a put takes its value as its last in parameter");
        }
    }

    TypeLibType CoclassBlock(Line& line) {
        TypeLibType type;
        TypeHeader(line, type, true);
        for (;;) {
            Line item = BlockLine(type.where, "coclass");
            const std::string keyword = item.Word();
            if (keyword == "end") {
                item.ExpectEnd();
                break;
            }
            if (keyword != "interface" && keyword != "source") {
                item.Fail("unknown coclass statement '" + keyword + "'");
            }
            TypeLibImpl impl;
            impl.where = item.where();
            impl.flags = keyword == "source" ? 0x2 : 0;  // IMPLTYPEFLAG_FSOURCE
            impl.name = item.Word();
            while (!item.AtEnd()) {
                // "default" is the one word allowed after the name, and repeating it changes
                // nothing. "source IEvents default" gives 0x2 | 0x1 = 0x3.
                if (item.Word() != "default") item.Fail("'default' or the end is expected");
                impl.flags |= 0x1;  // IMPLTYPEFLAG_FDEFAULT
            }
            type.impls.push_back(std::move(impl));
        }
        return type;
    }

    // Names, ids and defaults that the reader would refuse, reported at their line.
    static void CheckTypeLib(const TypeLib& library) {
        // Interfaces and coclasses share one set of names. The pointers refer to elements of
        // library.types, which stays unchanged during the check.
        std::map<std::string, const TypeLibType*> names;
        for (const TypeLibType& type : library.types) {
            if (!names.emplace(type.name, &type).second) {
                throw ScriptError(type.where.file, type.where.line,
                                  "type '" + type.name + "' is declared twice");
            }
            // The key pairs the id with the invoke kind, so propget and propput may share an id,
            // as the two halves of one property do, while two methods with the same id fail.
            std::map<std::pair<std::int32_t, std::uint8_t>, std::string> ids;
            std::map<std::string, std::int32_t> member_names;
            for (const TypeLibMember& member : type.members) {
                if (!ids.emplace(std::make_pair(member.id, member.invoke_kind), member.name)
                         .second) {
                    throw ScriptError(member.where.file, member.where.line,
                                      "member id " + std::to_string(member.id) + " of '" +
                                          type.name + "' is declared twice");
                }
                // The reverse rule: a name may return for another accessor, but with the same id.
                // A propget "Title" with id 1 and a propput "Title" with id 2 fail here.
                const auto [named, added] = member_names.emplace(member.name, member.id);
                if (!added && named->second != member.id) {
                    throw ScriptError(
                        member.where.file, member.where.line,
                        "'" + member.name + "' of '" + type.name + "' has two member ids");
                }
            }
        }
        // A second pass, because names has to hold every type before the references of the
        // coclasses can be looked up.
        for (const TypeLibType& type : library.types) {
            int defaults[2] = {0, 0};
            for (const TypeLibImpl& impl : type.impls) {
                const auto found = names.find(impl.name);
                // A name that belongs to a coclass is refused just like an unknown one, since a
                // class can list interfaces only.
                if (found == names.end() || found->second->coclass) {
                    throw ScriptError(impl.where.file, impl.where.line,
                                      "'" + impl.name + "' is no interface of the library");
                }
                // One default is allowed among the plain interfaces and one among the sources,
                // counted in slots 0 and 1. The counter moves only for entries with the default
                // bit, as && stops before the increment otherwise.
                if ((impl.flags & 0x1) != 0 && ++defaults[(impl.flags & 0x2) != 0 ? 1 : 0] > 1) {
                    throw ScriptError(impl.where.file, impl.where.line,
                                      "the class has a default interface already");
                }
            }
        }
    }

    std::string path_;
    // Either empty or ending in '/', so File can put it directly in front of a name.
    std::string folder_;
    Script& script_;
    std::vector<std::pair<std::string, int>> lines_;
    // Index of the next unread line, shared by all block readers. Nested blocks work because each
    // one leaves it just behind its own "end".
    std::size_t next_ = 0;
    std::uint16_t language_ = 0;
};

}  // namespace

// Adds to whatever the script already holds, so several files can be read into one Script: defines
// carry over, and string or dialog ids that clash between files are found. The language doesn't
// carry over, as each call makes a new Reader that starts at 0.
void ReadScriptFile(const std::string& path, Script& script) { Reader(path, script).Run(); }

}  // namespace rescomp
