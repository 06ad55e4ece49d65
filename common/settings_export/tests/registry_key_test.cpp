/*
 * Checks how registry keys are opened, read and listed, on the temporary registry of the fixture.
 * Most tests store entries with WriteEntries and read them back, either through the DataKey that
 * OpenRegistryKey returns or through the free functions that work on a RegKeyHandle. Outputs are
 * given a recognisable value before a read, so a failed read that still changes them is noticed.
 * Two tests also touch the hive file itself, one to store a value of odd length and one to take
 * away write permission.
 */
#include "settings_export/registry_key.h"

#include "older_registry_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Orvex::Migration::testing {
namespace {

const std::wstring kKey = L"SOFTWARE\\Older";

std::vector<unsigned char> Bytes(std::initializer_list<unsigned char> bytes) { return bytes; }

// Copies the characters without the closing null, so the caller decides whether the stored text is
// terminated. The byte count follows the platform's wchar_t.
std::vector<unsigned char> WideBytes(const std::wstring& text) {
    std::vector<unsigned char> bytes(text.size() * sizeof(wchar_t));
    std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

using RegistryKeyTest = OlderRegistryTest;

// Catches reads that take a wrong type, accept unterminated text, expand references, cut a long
// text short or change their output when they fail.
TEST_F(RegistryKeyTest, ValueReadsCheckTypeAndTerminator) {
    const std::wstring long_text(600, L'x');
    // Each entry is one way a read can go right or wrong. "Empty" has no bytes at all, not even a
    // terminator, and still reads as empty text, while "Unterminated" has characters without a
    // null and is refused. "Binary" holds the four bytes of a number 1, so only its type can give
    // it away, and "Short" has the right type with two bytes too few.
    ASSERT_EQ(WriteEntries({
                  StringEntry(kKey, L"", L"default text"),
                  StringEntry(kKey, L"Long", long_text),
                  StringEntry(kKey, L"Expand", L"%SystemRoot%\\system32", REG_EXPAND_SZ),
                  RawEntry(kKey, L"Empty", REG_SZ, {}),
                  RawEntry(kKey, L"Unterminated", REG_SZ, WideBytes(L"abc")),
                  RawEntry(kKey, L"Multi", REG_MULTI_SZ, WideBytes(std::wstring(L"a\0\0", 3))),
                  DwordEntry(kKey, L"Two", 2),
                  DwordEntry(kKey, L"Zero", 0),
                  RawEntry(kKey, L"Short", REG_DWORD, Bytes({1, 0})),
                  RawEntry(kKey, L"Qword", REG_QWORD, Bytes({1, 0, 0, 0, 0, 0, 0, 0})),
                  RawEntry(kKey, L"Binary", REG_BINARY, Bytes({1, 0, 0, 0})),
              }),
              ERROR_SUCCESS);
    const std::shared_ptr<DataKey> key = OpenRegistryKey(HKEY_LOCAL_MACHINE, kKey);
    ASSERT_TRUE(key);

    struct StringCase {
        const wchar_t* name;
        bool ok;
        std::wstring expected;
    };
    // "kept" is the value set before each read, so expecting it means that the failed read left
    // the output alone.
    const StringCase strings[] = {
        {L"", true, L"default text"},
        {L"Long", true, long_text},
        {L"Expand", true, L"%SystemRoot%\\system32"},
        {L"Empty", true, L""},
        {L"Unterminated", false, L"kept"},
        {L"Multi", false, L"kept"},
        {L"Two", false, L"kept"},
        {L"Missing", false, L"kept"},
    };
    for (const StringCase& c : strings) {
        std::wstring value = L"kept";
        EXPECT_EQ(key->ReadString(c.name, value), c.ok) << c.name;
        EXPECT_EQ(value, c.expected) << c.name;
    }

    struct NumberCase {
        const wchar_t* name;
        bool ok;
        DWORD expected;
    };
    const NumberCase numbers[] = {
        {L"Two", true, 2},       {L"Zero", true, 0},     {L"Short", false, 77},
        {L"Qword", false, 77},   {L"Binary", false, 77}, {L"Long", false, 77},
        {L"Missing", false, 77},
    };
    // 77 is stored nowhere, so it can only remain from before the read. The flag starts as true:
    // "Zero" must turn it to false, while a failed read must leave it true.
    for (const NumberCase& c : numbers) {
        DWORD dword = 77;
        EXPECT_EQ(key->ReadDword(c.name, dword), c.ok) << c.name;
        EXPECT_EQ(dword, c.expected) << c.name;
        LONG number = 77;
        EXPECT_EQ(key->ReadLong(c.name, number), c.ok) << c.name;
        EXPECT_EQ(number, static_cast<LONG>(c.expected)) << c.name;
        bool flag = true;
        EXPECT_EQ(key->ReadBool(c.name, flag), c.ok) << c.name;
        EXPECT_EQ(flag, c.ok ? c.expected != 0 : true) << c.name;
    }
    bool lock = false;
    // A stored 2 is refused as a lock flag, although ReadBool above accepts the same value as
    // true.
    EXPECT_FALSE(key->ReadLockFlag(L"Two", lock));
    EXPECT_FALSE(lock);
}

// Catches a text that is read in fixed steps or cut at a step: several megabytes read whole.
TEST_F(RegistryKeyTest, LargeTextIsReadWhole) {
    std::wstring text(3 * 1024 * 1024, L'a');
    // One different character in the middle, at index 1572864, reveals parts that are repeated or
    // put in the wrong place even when the length is right.
    text[text.size() / 2] = L'b';
    ASSERT_EQ(WriteEntries({StringEntry(kKey, L"Big", text)}), ERROR_SUCCESS);
    RegKeyHandle key;
    ASSERT_TRUE(OpenKeyForReading(HKEY_LOCAL_MACHINE, kKey, key));
    std::wstring value;
    ASSERT_TRUE(ReadStringValue(key.get(), L"Big", value));
    EXPECT_EQ(value, text);
}

// Catches a text of an odd number of stored bytes taken as terminated: the hive file is the
// only way such a value exists.
TEST_F(RegistryKeyTest, OddStoredTextIsRefused) {
    // hex(1) is the export form of REG_SZ given as raw bytes. "Odd" has three bytes, one whole
    // UTF-16 unit and half of another, while "Even" is the letter A followed by a two-byte null.
    const std::u16string file =
        u"\xFEFFWindows Registry Editor Version 5.00\r\n\r\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Older]\r\n"
        u"\"Odd\"=hex(1):41,00,42\r\n"
        u"\"Even\"=hex(1):41,00,00,00\r\n\r\n";
    std::filesystem::create_directories(machine_hive().parent_path());
    // The file has to be in place before the key is opened below, as no registry call creates
    // these values.
    std::ofstream(machine_hive(), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size() * sizeof(char16_t)));
    const std::shared_ptr<DataKey> key = OpenRegistryKey(HKEY_LOCAL_MACHINE, kKey);
    ASSERT_TRUE(key);
    std::wstring value = L"kept";
    EXPECT_FALSE(key->ReadString(L"Odd", value));
    EXPECT_EQ(value, L"kept");
    EXPECT_TRUE(key->ReadString(L"Even", value));
    EXPECT_EQ(value, L"A");
}

// Catches a sub-key tied to its parent's handle, an out pointer changed by a failed open, and
// an enumeration that loses order or does not end with ERROR_NO_MORE_ITEMS.
TEST_F(RegistryKeyTest, SubKeysAreIndependentAndListedInOrder) {
    // Written in the order b, a, c but expected back as a, b, c. The key "a" exists only as the
    // parent of "deep", and "deep" is not listed because only direct children are.
    ASSERT_EQ(WriteEntries({KeyEntry(kKey + L"\\b"), DwordEntry(kKey + L"\\a\\deep", L"N", 5),
                            KeyEntry(kKey + L"\\c")}),
              ERROR_SUCCESS);
    EXPECT_FALSE(OpenRegistryKey(HKEY_LOCAL_MACHINE, kKey + L"\\missing"));

    std::shared_ptr<DataKey> parent = OpenRegistryKey(HKEY_LOCAL_MACHINE, kKey);
    ASSERT_TRUE(parent);
    // The names are appended, so an element already in the vector must stay in front.
    std::vector<std::wstring> names{L"before"};
    EXPECT_EQ(parent->EnumSubKeys(names), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"before", L"a", L"b", L"c"}));

    // Starting with a valid key makes a pointer cleared or replaced by the failed open visible.
    std::shared_ptr<DataKey> child = parent;
    EXPECT_FALSE(parent->OpenSubKey(child, L"missing"));
    EXPECT_EQ(child, parent) << "a failed open leaves the pointer";
    ASSERT_TRUE(parent->OpenSubKey(child, L"a\\deep"));
    // Drops the test's last pointer to the parent, so the read below works only if the child holds
    // a handle of its own.
    parent.reset();
    DWORD value = 0;
    EXPECT_TRUE(child->ReadDword(L"N", value));
    EXPECT_EQ(value, 5u);
    // A key without sub-keys ends with the same code as a full list, so callers need no special
    // case for it.
    std::vector<std::wstring> none;
    EXPECT_EQ(child->EnumSubKeys(none), ERROR_NO_MORE_ITEMS);
    EXPECT_TRUE(none.empty());
}

// Catches keys opened with write access: the handle may only read, and a hive that the process
// may only read is still read.
TEST_F(RegistryKeyTest, KeysAreOpenedForReadingOnly) {
    ASSERT_EQ(WriteEntries({DwordEntry(kKey, L"N", 1)}), ERROR_SUCCESS);
    namespace fs = std::filesystem;
    // The folder is locked as well as the file, since a writable folder would still let the hive
    // be replaced by a new file. It keeps the execute permission, without which the file inside
    // could not be reached.
    fs::permissions(machine_hive(), fs::perms::owner_read);
    fs::permissions(machine_hive().parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    RegKeyHandle key;
    ASSERT_TRUE(OpenKeyForReading(HKEY_LOCAL_MACHINE, kKey, key));
    DWORD value = 0;
    EXPECT_TRUE(ReadDwordValue(key.get(), L"N", value));
    const DWORD two = 2;
    // Goes past the read helpers to the raw call, to show that the handle itself refuses a write.
    EXPECT_EQ(RegSetValueExW(key.get(), L"N", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two),
                             sizeof two),
              ERROR_ACCESS_DENIED);
    // Deleting a file needs write permission on its folder, so this is given back before the
    // fixture cleans up.
    fs::permissions(machine_hive().parent_path(), fs::perms::owner_all);
}

}  // namespace
}  // namespace Orvex::Migration::testing
