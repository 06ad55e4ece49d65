// The console file's reader and writer: round trips, every cut of a good file, and counts that
// claim more than there is.
#include "mmc/console_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using platform::mmc::ConsoleFile;
using platform::mmc::ReadConsoleFile;
using platform::mmc::WriteConsoleFile;

constexpr CLSID kClass = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};

ConsoleFile Sample() {
    ConsoleFile file;
    file.snapin = kClass;
    file.snapin_state = {1, 2, 3, 4, 5};
    file.selections = {{}, {0, 2}, {4}};
    return file;
}

void PutU32(std::vector<BYTE>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<BYTE>(value >> (8 * i));
}

// What is written reads back the same, GUID byte order included.
TEST(ConsoleFile, RoundTrips) {
    std::vector<BYTE> bytes;
    ASSERT_EQ(WriteConsoleFile(Sample(), &bytes), S_OK);
    EXPECT_EQ(bytes[8], 0x04) << "the class's first field is little-endian";
    ConsoleFile read;
    ASSERT_EQ(ReadConsoleFile(bytes.data(), bytes.size(), &read).hr, S_OK);
    EXPECT_TRUE(IsEqualGUID(read.snapin, kClass));
    EXPECT_EQ(read.snapin_state, Sample().snapin_state);
    EXPECT_EQ(read.selections, Sample().selections);
}

// Every shorter prefix of a good file is refused and leaves the target as it was.
TEST(ConsoleFile, EveryCutIsRefused) {
    std::vector<BYTE> bytes;
    ASSERT_EQ(WriteConsoleFile(Sample(), &bytes), S_OK);
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        ConsoleFile target;
        target.snapin_state = {9};
        const auto result = ReadConsoleFile(bytes.data(), size, &target);
        EXPECT_EQ(result.hr, HRESULT_FROM_WIN32(ERROR_BAD_FORMAT)) << size;
        EXPECT_LE(result.offset, size) << size;
        EXPECT_EQ(target.snapin_state, std::vector<BYTE>{9}) << size;
        EXPECT_TRUE(target.selections.empty()) << size;
    }
}

// Counts and fields that a good file cannot have, each where the reader names it.
TEST(ConsoleFile, BadFieldsAreNamed) {
    std::vector<BYTE> good;
    ASSERT_EQ(WriteConsoleFile(Sample(), &good), S_OK);
    const std::size_t state_size_at = 24;
    const std::size_t views_at = state_size_at + 4 + 5;
    const std::size_t first_depth_at = views_at + 4;
    struct Case {
        const char* label;
        std::size_t at;
        std::uint32_t value;
        const char* what;
    };
    const Case cases[] = {
        {"magic", 0, 0x12345678, "not a console file"},
        {"version", 4, 2, "unknown version"},
        {"state larger than the file", state_size_at, 0x7FFFFFFF,
         "snap-in state larger than the file"},
        {"too many views", views_at, 65, "too many views"},
        {"views beyond the bytes", views_at, 60, "too many views"},
        {"deep selection", first_depth_at, 65, "selection deeper than allowed"},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bytes = good;
        PutU32(bytes, c.at, c.value);
        ConsoleFile target;
        const auto result = ReadConsoleFile(bytes.data(), bytes.size(), &target);
        EXPECT_EQ(result.hr, HRESULT_FROM_WIN32(ERROR_BAD_FORMAT)) << c.label;
        EXPECT_STREQ(result.what, c.what) << c.label;
        EXPECT_TRUE(target.selections.empty()) << c.label;
    }
    std::vector<BYTE> trailing = good;
    trailing.push_back(0);
    ConsoleFile target;
    EXPECT_STREQ(ReadConsoleFile(trailing.data(), trailing.size(), &target).what,
                 "bytes after the last view");
    EXPECT_EQ(ReadConsoleFile(good.data(), good.size(), nullptr).hr, E_POINTER);
}

// The writer refuses what the reader would not take.
TEST(ConsoleFile, WriterKeepsToTheReadersLimits) {
    ConsoleFile deep = Sample();
    deep.selections.push_back(std::vector<std::uint32_t>(65, 0));
    std::vector<BYTE> bytes = {7};
    EXPECT_EQ(WriteConsoleFile(deep, &bytes), E_INVALIDARG);
    EXPECT_EQ(bytes, std::vector<BYTE>{7});
    ConsoleFile many = Sample();
    many.selections.resize(65);
    EXPECT_EQ(WriteConsoleFile(many, &bytes), E_INVALIDARG);
}

}  // namespace
