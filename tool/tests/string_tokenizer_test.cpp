// Splitting texts into tokens.
#include "tool/system/string_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drains a fresh tokenizer until NextToken returns false, copying each token because the same
// string is refilled on every pass. A text without tokens gives an empty vector.
std::vector<std::wstring> Tokens(const wchar_t* text, const wchar_t* delimiters) {
    StringTokenizer tokenizer(text, delimiters);
    std::vector<std::wstring> tokens;
    std::wstring token;
    while (tokenizer.NextToken(token)) tokens.push_back(token);
    return tokens;
}

}  // namespace

// Runs of delimiters and delimiters at either end must never give empty tokens.
TEST(StringTokenizer, Tokens) {
    struct Case {
        const wchar_t* text;
        const wchar_t* delimiters;
        std::vector<std::wstring> tokens;
    };
    // Each character of the delimiter string separates on its own, so "; " after "EICAR*" is one
    // run of two delimiters. With no delimiters the whole text is one token, spaces included.
    const Case cases[] = {
        {L"EICAR*; Trojan.*,Worm", L",; ", {L"EICAR*", L"Trojan.*", L"Worm"}},
        {L";;a;;b;;", L";", {L"a", L"b"}},
        {L"", L";", {}},
        {L";;;", L";", {}},
        {L"word", L";", {L"word"}},
        {L"c:\\dir/sub\\\\x", L"\\/", {L"c:", L"dir", L"sub", L"x"}},
        {L"a b", L"", {L"a b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Tokens(c.text, c.delimiters), c.tokens) << c.text;
}

// The position moves to the delimiter after each token and becomes npos at the end.
TEST(StringTokenizer, PositionAndReset) {
    StringTokenizer tokenizer(L"ab;cd", L";");
    std::size_t position = 0;
    std::wstring token;
    ASSERT_TRUE(tokenizer.NextToken(token, position));
    EXPECT_EQ(token, L"ab");
    // Index 2 is the ';' in "ab;cd", not the start of the next token.
    EXPECT_EQ(position, 2u);
    ASSERT_TRUE(tokenizer.NextToken(token, position));
    EXPECT_EQ(token, L"cd");
    EXPECT_EQ(position, StringTokenizer::npos);
    EXPECT_FALSE(tokenizer.NextToken(token, position));
    EXPECT_EQ(token, L"cd") << "no token left leaves the output alone";

    EXPECT_FALSE(tokenizer.Reset(nullptr, L";"));
    EXPECT_FALSE(tokenizer.Reset(L"x", nullptr));
    // The call without a position yields "ab" again, although the calls with one had already run
    // to the end.
    ASSERT_TRUE(tokenizer.NextToken(token)) << "a refused reset keeps the old text";
    EXPECT_EQ(token, L"ab");
    // An accepted reset replaces the delimiters as well as the text: ',' now splits, where ';' did
    // before.
    ASSERT_TRUE(tokenizer.Reset(L"x,y", L","));
    ASSERT_TRUE(tokenizer.NextToken(token));
    EXPECT_EQ(token, L"x");
}
