/*
 * Turns query text into SQL pieces with a small recursive-descent parser. ParseStorageQuery cuts
 * the text at its brackets, runs Parser over the filter and reads the sorting itself. Parser
 * appends to the query's where and params while it reads, so a query can be half written when an
 * error shows; Malformed then carries control back to ParseStorageQuery, which drops it. Column
 * names reach the SQL only as entries of the caller's column list, and values only through params.
 */
#include "storage_query.h"

#include "kernel/text_conversion.h"

#include <algorithm>

namespace Orvex::Service::detail {

namespace {

// Parentheses deeper than this are no query.
constexpr int kMaxDepth = 64;

// Thrown from any depth of the parser and caught in ParseStorageQuery. It has no base class, so
// failures such as std::bad_alloc are not mistaken for a bad query and pass on to the caller.
struct Malformed {};

// The column of the list called name; null when there is none.
const std::string_view* FindColumn(const std::vector<std::string_view>& columns,
                                   std::wstring_view name) {
    // The match is exact, case included. Callers put the list's own entry into the SQL, not the
    // spelling from the query.
    const auto found = std::find_if(columns.begin(), columns.end(), [&](std::string_view c) {
        return std::equal(c.begin(), c.end(), name.begin(), name.end(),
                          [](char a, wchar_t b) { return static_cast<wchar_t>(a) == b; });
    });
    return found == columns.end() ? nullptr : &*found;
}

// Good for one run of Filter; columns and query are held by reference and must outlive it. Or
// calls And, which calls Primary, so "and" binds tighter, as in SQL, and the output can be
// appended in reading order. For example level>=i'3' and name like s'a%' gives level>=? and name
// like ? escape '\' with params 3 and a%.
class Parser {
public:
    Parser(std::wstring_view text, const std::vector<std::string_view>& columns,
           StorageQuery& query)
        : text_(text), columns_(columns), query_(query) {}

    void Filter() {
        SkipBlanks();
        // A blank filter leaves where empty, which means no filter.
        if (at_ == text_.size()) return;
        Or(0);
        SkipBlanks();
        // Or stops at the first thing it cannot continue with, so without this check a stray ")"
        // or trailing words would be silently ignored.
        if (at_ != text_.size()) throw Malformed{};
    }

private:
    void Or(int depth) {
        And(depth);
        while (Word(L"or")) {
            query_.where += " or ";
            And(depth);
        }
    }

    void And(int depth) {
        Primary(depth);
        while (Word(L"and")) {
            query_.where += " and ";
            Primary(depth);
        }
    }

    void Primary(int depth) {
        SkipBlanks();
        if (Peek() == L'(') {
            // Only parentheses deepen the recursion, so this bounds the stack: 64 nested ones pass
            // and the 65th, met at depth 64, is refused.
            if (depth >= kMaxDepth) throw Malformed{};
            ++at_;
            query_.where += '(';
            Or(depth + 1);
            SkipBlanks();
            if (Peek() != L')') throw Malformed{};
            ++at_;
            query_.where += ')';
            return;
        }
        Comparison();
    }

    void Comparison() {
        const std::string_view column = Column();
        std::string_view op;
        // Has to come before SkipBlanks, because Word insists on a blank ahead of the keyword and
        // would never match once the blanks were consumed.
        bool like = Word(L"like");
        SkipBlanks();
        if (like) {
            op = " like ";
        } else if (Take(L"==")) {
            op = "=";
        } else if (Take(L"!=")) {
            op = "<>";
        } else if (Take(L"<=")) {
            op = "<=";
        } else if (Take(L">=")) {
            op = ">=";
        } else {
            throw Malformed{};
        }
        SkipBlanks();
        // The "?" goes out before its value is read; each comparison adds one of each, which keeps
        // params in step with the placeholders.
        query_.where.append(column).append(op).append("?");
        if (Take(L"i'")) {
            query_.params.emplace_back(Integer());
            if (like) throw Malformed{};
        } else if (Take(L"s'")) {
            query_.params.emplace_back(Text(like));
            // Names the backslash that Text puts before literal wildcards as the escape character
            // of the pattern.
            if (like) query_.where += " escape '\\'";
        } else {
            throw Malformed{};
        }
    }

    std::string_view Column() {
        const std::size_t start = at_;
        while (at_ < text_.size() &&
               (IsLetter(text_[at_]) || (at_ > start && IsDigit(text_[at_])))) {
            ++at_;
        }
        // A digit cannot start a name. When nothing was read the name is empty and fails the
        // lookup like an unknown column.
        return Known(text_.substr(start, at_ - start));
    }

    std::string_view Known(std::wstring_view name) const {
        const std::string_view* found = FindColumn(columns_, name);
        if (found == nullptr) throw Malformed{};
        return *found;
    }

    // Signed or unsigned decimal up to the apostrophe, as the 64 bits it stands for.
    std::int64_t Integer() {
        const bool negative = Take(L"-");
        std::uint64_t value = 0;
        std::size_t digits = 0;
        while (at_ < text_.size() && IsDigit(text_[at_])) {
            const std::uint64_t digit = static_cast<std::uint64_t>(text_[at_] - L'0');
            // Tests for overflow before multiplying. With value 1844674407370955161 a next digit 5
            // still fits, giving UINT64_MAX, while 6 lowers the limit to 1844674407370955160 and
            // is refused.
            if (value > (UINT64_MAX - digit) / 10) throw Malformed{};
            value = value * 10 + digit;
            ++at_;
            ++digits;
        }
        if (digits == 0 || !Take(L"'")) throw Malformed{};
        if (negative) {
            // The magnitude may be one above INT64_MAX so that INT64_MIN can be written. Negating
            // in unsigned arithmetic avoids signed overflow for that value.
            if (value > static_cast<std::uint64_t>(INT64_MAX) + 1) throw Malformed{};
            return static_cast<std::int64_t>(0 - value);
        }
        // Values above INT64_MAX come out negative: 18446744073709551615 becomes -1.
        return static_cast<std::int64_t>(value);
    }

    // The text up to its closing apostrophe with "\\", "\%" and "\'" read; for like, a pattern
    // whose only wildcard is an unescaped "%".
    std::string Text(bool like) {
        std::wstring value;
        for (;;) {
            if (at_ == text_.size()) throw Malformed{};
            wchar_t c = text_[at_++];
            if (c == L'\'') break;
            bool literal = true;
            if (c == L'\\') {
                if (at_ == text_.size()) throw Malformed{};
                c = text_[at_++];
                if (c != L'\\' && c != L'%' && c != L'\'') throw Malformed{};
            } else if (c == L'%') {
                literal = false;
            }
            // Only for like does the stored text differ from what was read. s'50\%_%' becomes
            // 50\%\_%, where just the last "%" is a wildcard; with another operator a "%" is an
            // ordinary character.
            if (like && literal && (c == L'%' || c == L'_' || c == L'\\')) value += L'\\';
            value += c;
        }
        auto narrow = platform::WideToUtf8(value);
        if (!narrow) throw Malformed{};
        return std::move(*narrow);
    }

    static bool IsLetter(wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_';
    }
    static bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

    // The end of the text reads as 0, which no caller looks for, so it counts as a mismatch.
    wchar_t Peek() const { return at_ < text_.size() ? text_[at_] : 0; }
    void SkipBlanks() {
        while (at_ < text_.size() && text_[at_] == L' ') ++at_;
    }
    bool Take(std::wstring_view token) {
        // at_ never exceeds the text's size, so substr cannot throw; near the end it returns a
        // shorter piece, which does not match.
        if (text_.substr(at_, token.size()) != token) return false;
        at_ += token.size();
        return true;
    }
    // A keyword between blanks, or before a parenthesis.
    bool Word(std::wstring_view word) {
        const std::size_t saved = at_;
        SkipBlanks();
        if (at_ == saved || !Take(word)) {
            at_ = saved;
            return false;
        }
        // Keeps "or" from matching the start of a longer word such as "order". Every refusal also
        // gives back the skipped blanks, so the next attempt starts from the same place.
        if (Peek() != L' ' && Peek() != L'(') {
            at_ = saved;
            return false;
        }
        return true;
    }

    std::wstring_view text_;
    const std::vector<std::string_view>& columns_;
    StorageQuery& query_;
    std::size_t at_ = 0;
};

}  // namespace

const std::vector<std::string_view>& ObjectColumns() {
    // These names go into the SQL as they stand, so they have to be valid column names there.
    static const std::vector<std::string_view> columns = {"uuid",    "path",  "name", "virname",
                                                          "virtype", "level", "time", "size",
                                                          "status",  "sent",  "user"};
    return columns;
}

std::optional<StorageQuery> ParseStorageQuery(std::wstring_view text,
                                              const std::vector<std::string_view>& columns) {
    StorageQuery query;
    if (text.empty()) return query;
    if (text.front() != L'(' || text.back() != L'}') return std::nullopt;
    // The last "{" is taken, so one inside a text value of the filter does no harm.
    const std::size_t open = text.rfind(L'{');
    if (open == std::wstring_view::npos || open < 1 || text[open - 1] != L')') return std::nullopt;
    // Cannot underflow: the text starts with "(" and has ")" just before the brace, so open is at
    // least 2. "(){}" gives two empty parts.
    const std::wstring_view filter = text.substr(1, open - 2);
    const std::wstring_view sorting = text.substr(open + 1, text.size() - open - 2);
    try {
        Parser(filter, columns, query).Filter();
    } catch (const Malformed&) {
        return std::nullopt;
    }
    if (!sorting.empty()) {
        const std::size_t comma = sorting.find(L',');
        if (comma == std::wstring_view::npos) return std::nullopt;
        const std::wstring_view key = sorting.substr(0, comma);
        const std::wstring_view direction = sorting.substr(comma + 1);
        // The split is at the first comma, so anything after the letter, as in "time,d,x", ends up
        // in direction and is refused.
        if (direction != L"a" && direction != L"d") return std::nullopt;
        const std::string_view* found = FindColumn(columns, key);
        if (found == nullptr) return std::nullopt;
        const char* way = direction == L"a" ? " asc" : " desc";
        // rowid settles the order of rows with equal keys. "time,d" gives "time desc,rowid desc".
        query.order.append(*found).append(way).append(",rowid").append(way);
        query.key = *found;
        query.descending = direction == L"d";
    }
    return query;
}

}  // namespace Orvex::Service::detail
