// CharUpperBuffW: Latin and Cyrillic letters in the "C" locale, the count, and what it leaves.
#include "user/char_case.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CharUpperBuffW, UpperCasesCountedCharactersOnly) {
    std::wstring text = L"c:\\программы\\app.exe";
    EXPECT_EQ(CharUpperBuffW(text.data(), 12), 12u);
    EXPECT_EQ(text, L"C:\\ПРОГРАММЫ\\app.exe") << "only the counted characters";
    std::wstring signs = L"o=ёж, 1-2_#";
    CharUpperBuffW(signs.data(), static_cast<DWORD>(signs.size()));
    EXPECT_EQ(signs, L"O=ЁЖ, 1-2_#");
    EXPECT_EQ(CharUpperBuffW(nullptr, 5), 0u);
}

}  // namespace
