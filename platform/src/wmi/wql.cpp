// WQL reading.
#include "wql.h"

#include "class_object.h"

#include "wmi/wbemcli.h"

#include <new>
#include <utility>

namespace platform::wmi::detail {

namespace {

// A fixed set, independent of the locale: a no-break space outside a literal makes the query
// invalid.
bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
// ASCII letters and the underscore only. Digits may follow but not lead, so Win32_Process is a
// name and 32Win is not.
bool IsNameStart(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_';
}
bool IsNameChar(wchar_t c) { return IsNameStart(c) || (c >= L'0' && c <= L'9'); }

// A cursor over the text. Its readers skip leading space and return false on a mismatch; only
// Keyword then puts the cursor back, so after any other failure the parse has to be given up.
class Reader {
public:
    explicit Reader(std::wstring_view text) : text_(text) {}

    void SkipSpace() {
        while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
    }
    bool AtEnd() {
        SkipSpace();
        return at_ == text_.size();
    }
    bool Name(std::wstring* out) {
        SkipSpace();
        if (at_ == text_.size() || !IsNameStart(text_[at_])) return false;
        const std::size_t start = at_;
        while (at_ < text_.size() && IsNameChar(text_[at_])) ++at_;
        out->assign(text_.substr(start, at_ - start));
        return true;
    }
    // Reads a whole name before comparing, so SELECTED does not pass for SELECT. Restoring the
    // position lets the caller try an optional word.
    bool Keyword(std::wstring_view keyword) {
        const std::size_t saved = at_;
        std::wstring name;
        if (Name(&name) && EqualNoCase(name, keyword)) return true;
        at_ = saved;
        return false;
    }
    bool Symbol(wchar_t symbol) {
        SkipSpace();
        if (at_ == text_.size() || text_[at_] != symbol) return false;
        ++at_;
        return true;
    }
    // Only the opening kind of quote closes the literal, so "it's" needs no escape. *out is
    // written only when the closing quote is found.
    bool Literal(std::wstring* out) {
        SkipSpace();
        if (at_ == text_.size() || (text_[at_] != L'\'' && text_[at_] != L'"')) return false;
        const wchar_t quote = text_[at_++];
        std::wstring value;
        while (at_ < text_.size()) {
            const wchar_t c = text_[at_++];
            if (c == quote) {
                *out = std::move(value);
                return true;
            }
            if (c == L'\\') {
                if (at_ == text_.size()) return false;
                const wchar_t escaped = text_[at_++];
                // An unknown escape refuses the query instead of being kept as typed: 'C:\Temp'
                // fails, 'C:\\Temp' reads as C:\Temp.
                if (escaped != L'\\' && escaped != L'\'' && escaped != L'"') return false;
                value.push_back(escaped);
                continue;
            }
            value.push_back(c);
        }
        return false;
    }

private:
    std::wstring_view text_;
    std::size_t at_ = 0;
};

}  // namespace

HRESULT ParseWql(std::wstring_view text, WqlQuery* out) noexcept {
    if (out == nullptr) return E_POINTER;
    if (text.size() > kMaxQueryLength) return WBEM_E_INVALID_QUERY;
    try {
        Reader reader(text);
        WqlQuery query;
        if (!reader.Keyword(L"SELECT") || !reader.Symbol(L'*') || !reader.Keyword(L"FROM") ||
            !reader.Name(&query.class_name)) {
            return WBEM_E_INVALID_QUERY;
        }
        if (reader.Keyword(L"WHERE")) {
            // WHERE and each AND must be followed by a full condition, so a trailing AND is
            // invalid. Conditions keep their order, and a repeated property is kept twice.
            do {
                WqlCondition condition;
                if (!reader.Name(&condition.property) || !reader.Symbol(L'=') ||
                    !reader.Literal(&condition.value)) {
                    return WBEM_E_INVALID_QUERY;
                }
                query.conditions.push_back(std::move(condition));
            } while (reader.Keyword(L"AND"));
        }
        // Catches what the grammar does not know: in A = '1' OR B = '2' the loop stops at OR,
        // which is left over here.
        if (!reader.AtEnd()) return WBEM_E_INVALID_QUERY;
        *out = std::move(query);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return WBEM_E_OUT_OF_MEMORY;
    }
}

}  // namespace platform::wmi::detail
