// A splitter of a text into tokens separated by any character of a delimiter set; runs of
// delimiters and delimiters at either end give no empty tokens.
#pragma once

#include <cstddef>
#include <string>

class StringTokenizer {
public:
    // The value a position takes once no token is left.
    static constexpr std::size_t npos = std::wstring::npos;

    StringTokenizer(const wchar_t* text, const wchar_t* delimiters);

    // Starts again on another text and delimiter set at position 0; false (nothing changed) for
    // a null argument.
    bool Reset(const wchar_t* text, const wchar_t* delimiters);
    // The next token at or after position; position becomes the delimiter after the token (npos
    // at the end). False, position npos, when no token is left.
    bool NextToken(std::wstring& token, std::size_t& position) const;
    // The same from the tokenizer's own position.
    bool NextToken(std::wstring& token);

private:
    std::wstring text_;
    std::wstring delimiters_;
    std::size_t position_ = 0;
};
