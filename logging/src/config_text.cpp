// A hand-written scanner: the grammar is small, and its quirks (a "dbg" sink needs a ";" after
// it, blanks are part of values) are easier to keep exact this way than with a generic tool.
#include "config_text.h"

#include <cctype>
#include <cwctype>

namespace logging::detail {
namespace {

// Character-type tables for the scanner. Both specializations must list the same words in the same
// order, because the scanner uses positions in them and not just the words.
template <class Char>
struct words;

template <>
struct words<char> {
    // Position i here belongs to kSlots[i] in Statement, so the two lists change together. The
    // words are lower case because Match folds only the text it reads, not the word.
    static constexpr std::string_view keywords[] = {
        "sub-system", "level", "sink", "roll", "layout", "logging", "connections", "concurrency"};
    // Sink finds "dbg" as entry 4, so a new sink type has to go after it or that index must change
    // too.
    static constexpr std::string_view sinks[] = {"folder", "pipe", "file", "database", "dbg"};
};

template <>
struct words<wchar_t> {
    static constexpr std::wstring_view keywords[] = {L"sub-system",  L"level",      L"sink",
                                                     L"roll",        L"layout",     L"logging",
                                                     L"connections", L"concurrency"};
    static constexpr std::wstring_view sinks[] = {L"folder", L"pipe", L"file", L"database", L"dbg"};
};

// The cast matters: std::isspace is undefined for negative values, which a plain char above 127
// can have.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsBlank(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

// Letter case is folded for ASCII only, so no locale can make another letter match a keyword.
template <class Char>
Char FoldAscii(Char c) {
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

template <class Char>
class Scanner {
public:
    using view = std::basic_string_view<Char>;
    using values_type = config_values<Char>;

    explicit Scanner(view text) : text_(text) {}

    // Every ";" must be followed by another statement, so an empty text and one ending in ";" are
    // both syntax errors: "level=info;roll=5" parses, "level=info;" does not.
    bool Parse(values_type& values) {
        for (;;) {
            if (!Statement(values)) return false;
            SkipBlanks();
            if (AtEnd()) return true;
            if (text_[position_] != Char(';')) return false;
            ++position_;
        }
    }

private:
    bool AtEnd() const { return position_ >= text_.size(); }

    void SkipBlanks() {
        while (!AtEnd() && IsBlank(text_[position_])) ++position_;
    }

    // True, past the word, when the text here starts with word in any letter case.
    bool Match(view word) {
        // position_ never passes the end of the text, so this subtraction cannot wrap around.
        if (text_.size() - position_ < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (FoldAscii(text_[position_ + i]) != word[i]) return false;
        }
        // Moved only after the whole word matched, so a failed try leaves the position for the
        // next candidate.
        position_ += word.size();
        return true;
    }

    // The text up to the next ";" or the end; the position moves to it.
    view RestOfStatement() {
        const std::size_t start = position_;
        while (!AtEnd() && text_[position_] != Char(';')) ++position_;
        return text_.substr(start, position_ - start);
    }

    static bool HasNonBlank(view text) {
        for (const Char c : text) {
            if (!IsBlank(c)) return true;
        }
        return false;
    }

    bool Statement(values_type& values) {
        // Parallel to words::keywords: the index of the matched keyword selects the slot its value
        // goes to.
        static constexpr typename values_type::slot kSlots[] = {
            values_type::sub_system,  values_type::level,      values_type::sink_type,
            values_type::roll,        values_type::layout,     values_type::logging,
            values_type::connections, values_type::concurrency};
        SkipBlanks();
        std::size_t keyword = 0;
        while (keyword < std::size(words<Char>::keywords) &&
               !Match(words<Char>::keywords[keyword])) {
            ++keyword;
        }
        if (keyword == std::size(words<Char>::keywords)) return false;
        SkipBlanks();
        if (AtEnd() || text_[position_] != Char('=')) return false;
        ++position_;
        if (kSlots[keyword] == values_type::sink_type) return Sink(values);
        const view value = RestOfStatement();
        // Empty or all-blank values are refused; otherwise leading and trailing blanks stay in the
        // value, so "level= info" yields " info".
        if (!HasNonBlank(value)) return false;
        values.values[kSlots[keyword]] = value;
        return true;
    }

    bool Sink(values_type& values) {
        SkipBlanks();
        for (const view word : words<Char>::sinks) {
            if (!Match(word)) continue;
            if (word == words<Char>::sinks[4]) {  // "dbg" needs its ";" at once
                if (AtEnd() || text_[position_] != Char(';')) return false;
                values.values[values_type::sink_type] = word;
                return true;
            }
            if (AtEnd() || text_[position_] != Char('(')) return true;  // accepted, nothing kept
            ++position_;
            // The argument runs to the next ";" and the last character before it must be ")". Thus
            // "folder(a(1))" gives "a(1)" and "folder()" gives an empty argument, while a ";"
            // inside the argument or a blank after the closing parenthesis makes the statement
            // fail.
            const view rest = RestOfStatement();
            if (!HasNonBlank(rest) || rest.back() != Char(')')) return false;
            values.values[values_type::sink_type] = word;
            values.values[values_type::sink_argument] = rest.substr(0, rest.size() - 1);
            return true;
        }
        return false;
    }

    const view text_;
    std::size_t position_ = 0;
};

}  // namespace

template <class Char>
bool parse_config(std::basic_string_view<Char> text, config_values<Char>& values) {
    config_values<Char> parsed = values;
    if (!Scanner<Char>(text).Parse(parsed)) return false;
    values = parsed;
    return true;
}

// These match the extern template declarations in the header; another character type would need
// its own line here and its own words specialization.
template bool parse_config(std::string_view, config_values<char>&);
template bool parse_config(std::wstring_view, config_values<wchar_t>&);

}  // namespace logging::detail
