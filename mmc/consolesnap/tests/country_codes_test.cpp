// The country table: codes by string id and back, and the names the ids load.
#include "country_codes.h"

#include "consolesnap/module.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The telling rows: the first, the two withdrawn codes, and a few the update page shows.
TEST(CountryCodes, TellingRows) {
    struct Row {
        UINT id;
        const char* code;
        const wchar_t* name;
    };
    const Row rows[] = {
        {14000, "af", L"Афганистан"},     {14151, "an", L"Нидерландские Антилы"},
        {14177, "ru", L"Россия"},         {14189, "cs", L"Сербия и Черногория"},
        {14225, "gb", L"Великобритания"}, {14226, "us", L"США"},
        {14239, "zw", L"Зимбабве"},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(Orvex::CountryCodeById(row.id), row.code) << row.id;
        EXPECT_EQ(Orvex::CountryIdByCode(row.code), row.id) << row.code;
        EXPECT_EQ(LoadText(row.id), row.name) << row.id;
    }
}

// Each row: a code looked up and the id it gives (0: none).
TEST(CountryCodes, ReverseLookup) {
    struct Case {
        const char* code;
        UINT id;
    };
    const Case cases[] = {
        {"zw", 14239}, {"af", 14000}, {"ZW", 0},  {"Af", 0},
        {"", 0},       {"zz", 0},     {"afg", 0}, {nullptr, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Orvex::CountryIdByCode(c.code), c.id) << (c.code ? c.code : "null");
    }
}

// Every id of the range has a code of two lower-case letters and a name; the codes are unique
// and the ids around the range have none.
TEST(CountryCodes, WholeRange) {
    EXPECT_EQ(Orvex::CountryCodeById(13999), nullptr);
    EXPECT_EQ(Orvex::CountryCodeById(14240), nullptr);
    EXPECT_EQ(Orvex::CountryCodeById(0), nullptr);
    std::set<std::string> codes;
    for (UINT id = Orvex::kFirstCountryId; id <= Orvex::kLastCountryId; ++id) {
        const char* code = Orvex::CountryCodeById(id);
        ASSERT_NE(code, nullptr) << id;
        ASSERT_EQ(std::string(code).size(), 2U) << id;
        EXPECT_TRUE(code[0] >= 'a' && code[0] <= 'z' && code[1] >= 'a' && code[1] <= 'z') << id;
        EXPECT_TRUE(codes.insert(code).second) << code;
        EXPECT_EQ(Orvex::CountryIdByCode(code), id) << code;
        EXPECT_FALSE(LoadText(id).empty()) << id;
    }
    EXPECT_EQ(codes.size(), 240U);
}

}  // namespace
