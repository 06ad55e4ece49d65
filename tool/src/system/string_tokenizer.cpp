// The string tokenizer.
#include "tool/system/string_tokenizer.h"

StringTokenizer::StringTokenizer(const wchar_t* text, const wchar_t* delimiters) {
    Reset(text, delimiters);
}

// A null argument returns false and leaves the text, the delimiters and the position as they were.
bool StringTokenizer::Reset(const wchar_t* text, const wchar_t* delimiters) {
    if (text == nullptr || delimiters == nullptr) return false;
    text_ = text;
    delimiters_ = delimiters;
    position_ = 0;
    return true;
}

// Runs of delimiters are skipped, so no token is empty: "a,,b" split at "," gives "a" and then
// "b". When nothing is left, token is untouched and position becomes npos, which makes later calls
// fail too.
bool StringTokenizer::NextToken(std::wstring& token, std::size_t& position) const {
    const std::size_t begin =
        position >= text_.size() ? npos : text_.find_first_not_of(delimiters_, position);
    if (begin == npos) {
        position = npos;
        return false;
    }
    const std::size_t end = text_.find_first_of(delimiters_, begin);
    token = text_.substr(begin, end == npos ? npos : end - begin);
    position = end;
    return true;
}

bool StringTokenizer::NextToken(std::wstring& token) { return NextToken(token, position_); }
