// Registry keys and values against the documented behaviour: results and errors of every
// function, size queries, case rules, the merged classes view, and the hive files behind them.
#include "registry/registry.h"

#include "kernel/debug.h"
#include "kernel/winerror.h"
#include "registry/hive_files.h"
#include "registry/reg_file.h"
#include "testing/debug_output_capture.h"
#include "testing/registry_folders.h"
#include "testing/temporary_registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The status is signed, while the case tables hold their expected results as DWORD; converting
// here lets both sides of a comparison have one type.
DWORD Code(LSTATUS status) { return static_cast<DWORD>(status); }

// Closes the key it holds.
class Key {
public:
    // Starts empty, so a test can declare the holder first and fill it through put() in the call
    // that opens the key.
    Key() = default;
    // Takes over a handle that is already open, usually the result of Create; from here on nothing
    // else should close it.
    explicit Key(HKEY key) : key_(key) {}
    ~Key() { reset(); }
    // A copy would hold the same handle, and the second destructor would close a handle that is
    // already closed or has since been given to another key.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return key_; }
    // Gives the address for a function's result parameter. The handle held so far is closed first,
    // so it does not leak when one holder is used for several opens. For the same reason get() of
    // this holder must not be the parent in the same call: the order of the two arguments is not
    // fixed, and the parent could be closed already.
    HKEY* put() {
        reset();
        return &key_;
    }
    // Clearing the member after the close makes a second reset, or the destructor after a reset,
    // do nothing.
    void reset() {
        if (key_ != nullptr) RegCloseKey(key_);
        key_ = nullptr;
    }

private:
    HKEY key_ = nullptr;
};

// Copies exactly the characters the view counts, a NUL included only when the caller counted it.
// With the 4-byte wchar_t used here, L"abc" gives 12 bytes, and std::wstring_view(L"abc", 4) gives
// 16, the last four being the terminator.
std::vector<BYTE> TextBytes(std::wstring_view text) {
    std::vector<BYTE> bytes(text.size() * sizeof(wchar_t));
    std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

// Reads in binary mode, so the CR LF pairs and zero bytes of a hive come back unchanged. A file
// that cannot be opened gives an empty string, not an error.
std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the folder when it does not exist yet, which matters for a hive written before any key was
// created. The stream is a temporary, flushed and closed at the end of its statement, so the bytes
// are in the file before a caller renames it or makes the next registry call.
void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// UTF-16 LE bytes with a byte order mark, for hive files written by hand.
std::string Utf16File(std::u16string_view text) {
    std::string bytes("\xFF\xFE", 2);
    // Low byte first: u'A' (0x0041) becomes 41 00. A character above U+FFFF is already two units
    // in a u"" literal, so U+1F600 arrives as D83D DE00 and is written as 3D D8 00 DE.
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Shared helpers for the tests below. Create reports a failure itself, since a test can hardly go
// on without its key; SetText and SetDword hand back the raw status, so that the same helper
// serves for calls that must succeed and for calls that must be refused. The caller owns each
// handle Create returns and normally puts it straight into a Key.
class Registry : public platform::testing::TemporaryRegistryTest {
protected:
    // Creates (or opens) a key with all rights.
    HKEY Create(HKEY root, const wchar_t* path) {
        HKEY key = nullptr;
        // EXPECT, not ASSERT, because this method returns a value and a fatal assertion needs a
        // void function. After a failure the caller therefore goes on with the handle as the call
        // left it.
        EXPECT_EQ(Code(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                       nullptr)),
                  ERROR_SUCCESS)
            << "creating a key";
        return key;
    }

    static LSTATUS SetText(HKEY key, const wchar_t* name, std::wstring_view text_with_nul,
                           DWORD type = REG_SZ) {
        // The length comes from the view alone, so leaving the NUL out of it stores text without a
        // terminator. GetValueFlags uses this for its "Bare" value.
        const std::vector<BYTE> bytes = TextBytes(text_with_nul);
        return RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
    }

    static LSTATUS SetDword(HKEY key, const wchar_t* name, DWORD number) {
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    }

    // The text of a value as RegQueryValueExW gives it, without the terminator it stored.
    static std::wstring QueryText(HKEY key, const wchar_t* name) {
        // Two calls: the first, without a buffer, gives the size in bytes, the second fills a
        // string of that size. For "user" with its NUL the size is 20, so the string has 5
        // characters before the terminator is dropped.
        DWORD size = 0;
        DWORD type = 0;
        // Any error of the size query ends here, not just a missing value. The marker is text, so
        // a failed read shows up in a comparison as an ordinary mismatch.
        if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != 0) return L"<missing>";
        std::wstring text(size / sizeof(wchar_t), L'\0');
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                             &size) != 0) {
            return L"<failed>";
        }
        // Removes one NUL at most, and none when the value was stored without it.
        if (!text.empty() && text.back() == L'\0') text.pop_back();
        return text;
    }

    // A REG_DWORD value's number; nullopt when it cannot be read.
    static std::optional<DWORD> QueryDword(HKEY key, const wchar_t* name) {
        DWORD number = 0;
        // The size given is 4, so a value with more data does not fit and gives nullopt. The type
        // is not asked for: any value of up to 4 bytes would be read as a number.
        DWORD size = sizeof number;
        if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&number),
                             &size) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        return number;
    }

    static std::vector<std::wstring> SubkeyNames(HKEY key) {
        std::vector<std::wstring> names;
        // Goes up from index 0 until the first status other than success. A handle that is refused
        // or whose key was deleted thus gives an empty list, the same as a key without sub-keys.
        for (DWORD index = 0;; ++index) {
            wchar_t name[260];
            // Must be set again in each pass: the call takes the buffer's capacity in it and
            // returns the name's length without the NUL. Kept from the last pass, a short name
            // would leave too little room for a longer one.
            DWORD size = 260;
            if (RegEnumKeyExW(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != 0) {
                break;
            }
            names.emplace_back(name, size);
        }
        return names;
    }

    // The counterpart of SubkeyNames for values, with the same end condition. The default value is
    // listed as an empty name, so the list can hold L"" as a real entry.
    static std::vector<std::wstring> ValueNames(HKEY key) {
        std::vector<std::wstring> names;
        for (DWORD index = 0;; ++index) {
            wchar_t name[260];
            DWORD size = 260;
            if (RegEnumValueW(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != 0) {
                break;
            }
            names.emplace_back(name, size);
        }
        return names;
    }
};

// The folders come from the environment, else from the system's and the user's configuration
// folders.
TEST(RegistryFolders, FromTheEnvironmentOrTheDefaults) {
    // The order here is the order of values[] in the loop below: machine, user, configuration
    // folder, home. The two arrays are paired by index and have to be changed together.
    const char* const names[] = {platform::kRegistryMachineFolderVariable,
                                 platform::kRegistryUserFolderVariable, "XDG_CONFIG_HOME", "HOME"};
    // nullopt stands for a variable that was not set, as opposed to one set to an empty string, so
    // that the restore at the end can tell unset from empty.
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) {
        const char* value = ::getenv(name);
        saved.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    // The setting that was in force is returned and handed back in the last line; without that,
    // later tests in this process would run with other folders.
    const auto previous = platform::testing::SetRegistryFolders(std::nullopt);
    struct Case {
        const char* label;
        const char* machine;
        const char* user;
        const char* config;
        const char* home;
        const char* want_machine;
        const char* want_user;
    };
    // A null pointer unsets the variable, an empty string sets it empty. The last case has an
    // empty user folder, which counts as not given: with no XDG_CONFIG_HOME either, HOME "/h"
    // leads to "/h/.config/registry". In the second case XDG_CONFIG_HOME "/c" is taken before HOME
    // and gives "/c/registry". The machine's folder falls back to "/etc/registry" in both.
    const Case cases[] = {
        {"set", "/srv/m", "/srv/u", "/c", "/h", "/srv/m", "/srv/u"},
        {"config folder", nullptr, nullptr, "/c", "/h", "/etc/registry", "/c/registry"},
        {"home folder", nullptr, "", nullptr, "/h", "/etc/registry", "/h/.config/registry"},
    };
    for (const Case& c : cases) {
        const char* values[] = {c.machine, c.user, c.config, c.home};
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (values[i] != nullptr) {
                ::setenv(names[i], values[i], 1);
            } else {
                ::unsetenv(names[i]);
            }
        }
        const platform::RegistryFolders folders = platform::GetRegistryFolders();
        EXPECT_EQ(folders.machine, c.want_machine) << c.label;
        EXPECT_EQ(folders.user, c.want_user) << c.label;
    }
    // The checks above are EXPECT, which do not leave the function, so the environment is put back
    // even when a case fails.
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (saved[i]) {
            ::setenv(names[i], saved[i]->c_str(), 1);
        } else {
            ::unsetenv(names[i]);
        }
    }
    platform::testing::SetRegistryFolders(previous);
}

// Opening and creating: the documented errors, the result handle nulled on failure, and the
// disposition.
TEST_F(Registry, OpenAndCreateResults) {
    // Makes both Software and Vendor. The table below relies on Vendor existing already, for the
    // read-only parent and for the trailing backslash.
    Key software(Create(HKEY_CURRENT_USER, L"Software\\Vendor"));
    Key read_only;
    // Its handle is copied into the table as a parent, so this holder has to stay open and
    // unchanged until the loop has finished.
    ASSERT_EQ(Code(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, read_only.put())),
              ERROR_SUCCESS);
    // The longest name one key may have, and one character more: 255 is accepted and 256 refused.
    // The limit applies to one component, since the whole path "Software\" plus 255 characters is
    // longer than that.
    const std::wstring longest(255, L'k');
    const std::wstring too_long(256, L'k');
    struct Case {
        const char* label;
        bool create;
        HKEY parent;
        std::wstring path;
        DWORD options;
        DWORD result;
    };
    // Each row opens or creates one path. Creating through a read-only parent fails only when a
    // key has to be made: "Other" is new and denied, while "Vendor" exists and is merely opened.
    // The direct children of HKLM and HKU are refused, but deeper paths under HKLM\SOFTWARE may be
    // made, several levels at once.
    const Case cases[] = {
        {"missing key", false, HKEY_CURRENT_USER, L"Software\\Nothing", 0, ERROR_FILE_NOT_FOUND},
        {"leading backslash", false, HKEY_CURRENT_USER, L"\\Software", 0, ERROR_BAD_PATHNAME},
        {"leading backslash (create)", true, HKEY_CURRENT_USER, L"\\Software\\X", 0,
         ERROR_BAD_PATHNAME},
        {"unknown handle", false, reinterpret_cast<HKEY>(0x1234), L"Software", 0,
         ERROR_INVALID_HANDLE},
        {"direct child of HKLM", true, HKEY_LOCAL_MACHINE, L"NewRoot", 0, ERROR_ACCESS_DENIED},
        {"direct child of HKU", true, HKEY_USERS, L"someone", 0, ERROR_ACCESS_DENIED},
        {"volatile key", true, HKEY_CURRENT_USER, L"Software\\Volatile", REG_OPTION_VOLATILE,
         ERROR_NOT_SUPPORTED},
        {"control character", true, HKEY_CURRENT_USER, L"Software\\a\tb", 0,
         ERROR_INVALID_PARAMETER},
        {"name of 256 characters", true, HKEY_CURRENT_USER, L"Software\\" + too_long, 0,
         ERROR_INVALID_PARAMETER},
        {"name of 255 characters", true, HKEY_CURRENT_USER, L"Software\\" + longest, 0,
         ERROR_SUCCESS},
        {"new key through a read-only parent", true, read_only.get(), L"Other", 0,
         ERROR_ACCESS_DENIED},
        {"existing key through a read-only parent", true, read_only.get(), L"Vendor", 0,
         ERROR_SUCCESS},
        {"HKLM standard key", false, HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, ERROR_SUCCESS},
        {"new key under HKLM\\SOFTWARE", true, HKEY_LOCAL_MACHINE, L"SOFTWARE\\A\\B\\C", 0,
         ERROR_SUCCESS},
        {"trailing backslash", false, HKEY_CURRENT_USER, L"Software\\Vendor\\", 0, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        // A value that is neither null nor a handle from an earlier call. Starting from null, the
        // check below could not tell a handle that was nulled from one that was left alone.
        HKEY key = reinterpret_cast<HKEY>(0x99);
        const LSTATUS status = c.create
                                   ? RegCreateKeyExW(c.parent, c.path.c_str(), 0, nullptr,
                                                     c.options, KEY_READ, nullptr, &key, nullptr)
                                   : RegOpenKeyExW(c.parent, c.path.c_str(), 0, KEY_READ, &key);
        EXPECT_EQ(Code(status), c.result) << c.label;
        if (c.result == ERROR_SUCCESS) {
            EXPECT_NE(key, nullptr) << c.label;
            EXPECT_EQ(Code(RegCloseKey(key)), ERROR_SUCCESS) << c.label;
        } else {
            EXPECT_EQ(key, nullptr) << c.label << ": the result handle is nulled";
        }
    }
    // Without a place for the result, the call is refused although the key exists.
    EXPECT_EQ(Code(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, nullptr)),
              ERROR_INVALID_PARAMETER);
    HKEY key = nullptr;
    // Creating needs a path; a null one is an argument error and does not stand for the parent key
    // itself.
    EXPECT_EQ(Code(RegCreateKeyExW(HKEY_CURRENT_USER, nullptr, 0, nullptr, 0, KEY_READ, nullptr,
                                   &key, nullptr)),
              ERROR_INVALID_PARAMETER);

    DWORD disposition = 0;
    Key made;
    // Vendor exists and App does not, and the disposition speaks of the last component: a new key
    // was made.
    ASSERT_EQ(Code(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Vendor\\App", 0, nullptr, 0,
                                   KEY_ALL_ACCESS, nullptr, made.put(), &disposition)),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // The same path in capitals finds the key just made. put() closes the first handle before this
    // call, which does not remove the key.
    ASSERT_EQ(Code(RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\VENDOR\\APP", 0, nullptr, 0,
                                   KEY_ALL_ACCESS, nullptr, made.put(), &disposition)),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    // Closing: an open handle once, a predefined root any number of times.
    HKEY closing = Create(HKEY_CURRENT_USER, L"Software\\Vendor");
    // A plain handle rather than a Key, since the test closes it twice itself and looks at both
    // results.
    EXPECT_EQ(Code(RegCloseKey(closing)), ERROR_SUCCESS);
    EXPECT_EQ(Code(RegCloseKey(closing)), ERROR_INVALID_HANDLE);
    // Closing a predefined root succeeds without ending it, which the open through the same root
    // right after shows.
    EXPECT_EQ(Code(RegCloseKey(HKEY_LOCAL_MACHINE)), ERROR_SUCCESS);
    EXPECT_EQ(Code(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_READ, made.put())),
              ERROR_SUCCESS);
}

// Key and value names compare without case (Cyrillic too) and keep the case they were made in.
TEST_F(Registry, NamesIgnoreCaseAndKeepIt) {
    // Creates the path in mixed case, and with it the spelling that the enumeration below has to
    // show.
    Key key(Create(HKEY_CURRENT_USER, L"Software\\MixedCase\\Ключ"));
    Key again;
    EXPECT_EQ(Code(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\mixedcase\\КЛЮЧ", 0, KEY_READ,
                                 again.put())),
              ERROR_SUCCESS);
    Key parent;
    ASSERT_EQ(Code(RegOpenKeyExW(HKEY_CURRENT_USER, L"software", 0, KEY_READ, parent.put())),
              ERROR_SUCCESS);
    // The whole list is compared, so this also shows that opening the key as "mixedcase" did not
    // add a second one.
    EXPECT_EQ(SubkeyNames(parent.get()), std::vector<std::wstring>{L"MixedCase"});

    ASSERT_EQ(Code(SetText(key.get(), L"Имя", std::wstring_view(L"first", 6))), ERROR_SUCCESS);
    // Differs from the first name in case only, so it replaces the data and leaves the name as it
    // was. The length 7 is the six letters of "second" and the NUL.
    ASSERT_EQ(Code(SetText(key.get(), L"ИМЯ", std::wstring_view(L"second", 7))), ERROR_SUCCESS);
    // Read through the other handle, which was opened before either value was set: handles refer
    // to the key and do not hold a snapshot of it.
    EXPECT_EQ(QueryText(again.get(), L"имя"), L"second");
    EXPECT_EQ(ValueNames(key.get()), std::vector<std::wstring>{L"Имя"}) << "one value, first case";
}

// Every type comes back as it was set; text sizes count the caller's wchar_t, while the hive
// file holds UTF-16 (a character above U+FFFF as a surrogate pair).
TEST_F(Registry, ValuesRoundTripAndTextSizes) {
    Key key(Create(HKEY_CURRENT_USER, L"Software\\Types"));
    // The length is given because the constructor would otherwise stop at the NUL: five characters
    // of "text ", one for U+1F600, which fits one wchar_t here, and the terminator make 7.
    const std::wstring text(L"text \U0001F600\0", 7);
    // Two strings with their terminators and the NUL that ends the list: 3 + 1 + 3 + 1 + 1 = 9
    // characters.
    const std::wstring multi(L"one\0two\0\0", 9);
    const ULONGLONG quad = 0x1122334455667788ULL;
    const BYTE binary[] = {0, 1, 2, 0xFE, 0xFF};
    struct Case {
        const wchar_t* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // Besides the usual types, the table has values that must not be tidied up on the way: the
    // default value is text without a terminator, 13 characters or 52 bytes; the empty REG_SZ has
    // no bytes at all, not even a NUL; and 0x1234 is a type number with no meaning of its own
    // here.
    const Case cases[] = {
        {L"", REG_SZ, TextBytes(L"default value")},
        {L"Text", REG_SZ, TextBytes(text)},
        {L"Expand", REG_EXPAND_SZ, TextBytes(std::wstring(L"%HOME%\\x\0", 9))},
        {L"Multi", REG_MULTI_SZ, TextBytes(multi)},
        {L"Empty text", REG_SZ, {}},
        {L"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {L"Qword", REG_QWORD,
         std::vector<BYTE>(reinterpret_cast<const BYTE*>(&quad),
                           reinterpret_cast<const BYTE*>(&quad) + 8)},
        {L"Binary", REG_BINARY, std::vector<BYTE>(std::begin(binary), std::end(binary))},
        {L"None", REG_NONE, {}},
        {L"Big endian", REG_DWORD_BIG_ENDIAN, {1, 2, 3, 4}},
        {L"Odd type", 0x1234, {9, 8, 7}},
    };
    for (const Case& c : cases) {
        // For the values without data the vector may give a null pointer. That is accepted
        // together with size 0, as QueryAndSetSizeRules checks.
        ASSERT_EQ(Code(RegSetValueExW(key.get(), c.name, 0, c.type, c.data.data(),
                                      static_cast<DWORD>(c.data.size()))),
                  ERROR_SUCCESS);
    }
    // Read through a fresh view of the file, as another process would.
    std::filesystem::copy_file(user_hive(), root() / "copy.reg");
    // The rename puts another file with the same bytes in the hive's place, so the values below
    // have to survive the way through the file and not just through memory.
    std::filesystem::rename(root() / "copy.reg", user_hive());
    for (const Case& c : cases) {
        DWORD type = 0;
        DWORD size = 0;
        ASSERT_EQ(Code(RegQueryValueExW(key.get(), c.name, nullptr, &type, nullptr, &size)),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        // Fatal, because the buffer below is made from this size and a comparison of its contents
        // would say little if the size were wrong.
        ASSERT_EQ(size, c.data.size()) << "size query";
        // One byte more than the value needs. An empty vector could give a null pointer, and the
        // call would then be a size query instead of a read; the spare byte keeps the pointer
        // valid for empty values. The call is still told the exact size, and the spare byte is
        // taken off before the comparison.
        std::vector<BYTE> data(size + 1, 0xAA);
        ASSERT_EQ(Code(RegQueryValueExW(key.get(), c.name, nullptr, &type, data.data(), &size)),
                  ERROR_SUCCESS);
        data.pop_back();
        EXPECT_EQ(data, c.data);
    }
    EXPECT_EQ(text.size() * sizeof(wchar_t), 28u) << "7 characters of 4 bytes";

    const std::string file = ReadBytes(user_hive());
    // substr(2) drops the byte order mark, which stands only at the start of a file and would keep
    // this fragment from being found in the middle of one.
    const std::string face = Utf16File(u"\"Text\"=\"text \U0001F600\"\r\n").substr(2);
    EXPECT_NE(file.find(face), std::string::npos) << "a surrogate pair in the file";
    // The list goes into the file with two bytes per character: 9 characters are 18 bytes here,
    // against 36 in the caller's buffer. Each ASCII letter is followed by 00, and the three 00
    // pairs are the terminators of "one", of "two" and of the list.
    const std::string multi_line =
        Utf16File(u"\"Multi\"=hex(7):6f,00,6e,00,65,00,00,00,74,00,77,00,6f,00,00,00,00,00\r\n")
            .substr(2);
    EXPECT_NE(file.find(multi_line), std::string::npos) << "REG_MULTI_SZ as UTF-16 bytes";
}

// The size query, a buffer too small (ERROR_MORE_DATA with the size, buffer untouched), and the
// argument errors of RegQueryValueExW and RegSetValueExW.
TEST_F(Registry, QueryAndSetSizeRules) {
    Key key(Create(HKEY_CURRENT_USER, L"Software\\Sizes"));
    ASSERT_EQ(Code(SetText(key.get(), L"Name", std::wstring_view(L"abc", 4))), ERROR_SUCCESS);

    // Two characters of 4 bytes, while "abc" with its NUL needs 16 bytes. The size goes in as the
    // buffer's capacity and must come back as the size needed.
    DWORD size = 8;
    DWORD type = 0;
    wchar_t small[2] = {L'#', L'#'};
    EXPECT_EQ(Code(RegQueryValueExW(key.get(), L"Name", nullptr, &type,
                                    reinterpret_cast<BYTE*>(small), &size)),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 16u);
    // The type is reported even though the data did not fit.
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(small[0], L'#') << "the buffer is left alone";
    // Without a buffer, the size passed in does not matter: 0 is not taken for a buffer that is
    // too small, and the call succeeds.
    size = 0;
    EXPECT_EQ(Code(RegQueryValueExW(key.get(), L"Name", nullptr, nullptr, nullptr, &size)),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 16u);

    DWORD reserved = 0;
    BYTE byte = 0;
    // The reserved parameter has to be null; a pointer to a zero is refused as well.
    EXPECT_EQ(Code(RegQueryValueExW(key.get(), L"Name", &reserved, nullptr, nullptr, &size)),
              ERROR_INVALID_PARAMETER);
    // A buffer without a size is an error, because the call could not know how much it may write.
    EXPECT_EQ(Code(RegQueryValueExW(key.get(), L"Name", nullptr, nullptr, &byte, nullptr)),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Code(RegQueryValueExW(key.get(), L"Missing", nullptr, nullptr, nullptr, &size)),
              ERROR_FILE_NOT_FOUND);

    // Text has to come in whole wchar_t, so its byte count must be a multiple of 4. The same 3
    // bytes are accepted as REG_BINARY in GetValueFlags.
    const BYTE three[3] = {1, 2, 3};
    EXPECT_EQ(Code(RegSetValueExW(key.get(), L"Half", 0, REG_SZ, three, 3)),
              ERROR_INVALID_PARAMETER)
        << "not a whole number of characters";
    // A null pointer is an error only when bytes are announced. With size 0, as in the next call,
    // it stores an empty value.
    EXPECT_EQ(Code(RegSetValueExW(key.get(), L"Null", 0, REG_BINARY, nullptr, 4)), ERROR_NOACCESS);
    EXPECT_EQ(Code(RegSetValueExW(key.get(), L"Null", 0, REG_BINARY, nullptr, 0)), ERROR_SUCCESS);
    // A line break is refused in a value's name, as a tab is in a key's name in
    // OpenAndCreateResults. The text itself is valid here, so the error can only come from the
    // name.
    EXPECT_EQ(Code(SetText(key.get(), L"Line\nbreak", std::wstring_view(L"x", 2))),
              ERROR_INVALID_PARAMETER);
    // One past the last Unicode code point, 0x10FFFF. No surrogate pair can express it, so the
    // text cannot go into the UTF-16 hive file.
    const wchar_t beyond[] = {static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ(Code(SetText(key.get(), L"Beyond", std::wstring_view(beyond, 2))),
              ERROR_NO_UNICODE_TRANSLATION);
    // The name limit from both sides: 16383 characters are accepted and 16384 refused.
    EXPECT_EQ(Code(SetText(key.get(), std::wstring(16384, L'v').c_str(), L"x")),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Code(SetText(key.get(), std::wstring(16383, L'v').c_str(), L"x")), ERROR_SUCCESS);
    // These two roots take no values of their own, as they take no new direct sub-keys.
    EXPECT_EQ(Code(SetDword(HKEY_LOCAL_MACHINE, L"AtRoot", 1)), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Code(SetDword(HKEY_USERS, L"AtRoot", 1)), ERROR_ACCESS_DENIED);
}

// RegGetValueW: type restrictions, expansion, the terminators it adds, the size rules and
// RRF_ZEROONFAILURE.
TEST_F(Registry, GetValueFlags) {
    Key key(Create(HKEY_CURRENT_USER, L"Software\\Get"));
    ::setenv("REGISTRY_TEST_FOLDER", "/srv/data", 1);
    // Four bytes and three bytes of the same start: a DWORD restriction accepts binary data by its
    // length, so only the first one passes.
    const BYTE four[4] = {1, 0, 0, 0};
    const BYTE three[3] = {1, 0, 0};
    ASSERT_EQ(Code(SetDword(key.get(), L"Dword", 7)), ERROR_SUCCESS);
    ASSERT_EQ(Code(RegSetValueExW(key.get(), L"Four", 0, REG_BINARY, four, 4)), ERROR_SUCCESS);
    ASSERT_EQ(Code(RegSetValueExW(key.get(), L"Three", 0, REG_BINARY, three, 3)), ERROR_SUCCESS);
    // Setting a REG_DWORD does not check the length, so a 3-byte one can be stored. RegGetValueW
    // is the one that refuses it, even under RRF_RT_ANY.
    ASSERT_EQ(Code(RegSetValueExW(key.get(), L"Short dword", 0, REG_DWORD, three, 3)),
              ERROR_SUCCESS);
    // 42 characters: 22 for the first name with its percent signs, the backslash, 18 for the
    // second name, and the NUL.
    ASSERT_EQ(Code(SetText(key.get(), L"Expand",
                           std::wstring_view(L"%REGISTRY_TEST_FOLDER%\\%NOT_SET_ANYWHERE%", 42),
                           REG_EXPAND_SZ)),
              ERROR_SUCCESS);
    ASSERT_EQ(Code(SetText(key.get(), L"Bare", L"abc")), ERROR_SUCCESS);  // no terminator
    ASSERT_EQ(Code(SetText(key.get(), L"Multi", std::wstring_view(L"a\0b", 3), REG_MULTI_SZ)),
              ERROR_SUCCESS);
    // The variable that is set is replaced by its value, and the one that is not set stays as
    // written, percent signs included. The stored text is not changed; expansion happens when the
    // value is read.
    const std::wstring expanded = L"/srv/data\\%NOT_SET_ANYWHERE%";

    struct Case {
        const char* label;
        const wchar_t* value;
        DWORD flags;
        DWORD result;
        DWORD type;
        std::vector<BYTE> data;
    };
    // The type column is the type reported, which can differ from the stored one: an expanded
    // REG_EXPAND_SZ comes back as REG_SZ, and therefore passes the RRF_RT_REG_SZ restriction. The
    // list "a\0b" is stored as 3 characters and returned as 5, with the end of "b" and the end of
    // the list added. On failure rows the type and data columns are not looked at.
    const Case cases[] = {
        {"dword as dword", L"Dword", RRF_RT_REG_DWORD, ERROR_SUCCESS, REG_DWORD, {7, 0, 0, 0}},
        {"dword as RRF_RT_DWORD", L"Dword", RRF_RT_DWORD, ERROR_SUCCESS, REG_DWORD, {7, 0, 0, 0}},
        {"dword refused as text", L"Dword", RRF_RT_REG_SZ, ERROR_UNSUPPORTED_TYPE, 0, {}},
        {"4-byte binary as RRF_RT_DWORD",
         L"Four",
         RRF_RT_DWORD,
         ERROR_SUCCESS,
         REG_BINARY,
         {1, 0, 0, 0}},
        {"3-byte binary as RRF_RT_DWORD", L"Three", RRF_RT_DWORD, ERROR_DATATYPE_MISMATCH, 0, {}},
        {"3-byte binary as binary",
         L"Three",
         RRF_RT_REG_BINARY,
         ERROR_SUCCESS,
         REG_BINARY,
         {1, 0, 0}},
        {"3-byte dword", L"Short dword", RRF_RT_ANY, ERROR_DATATYPE_MISMATCH, 0, {}},
        {"expanded as REG_SZ", L"Expand", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ,
         TextBytes(std::wstring(expanded.c_str(), expanded.size() + 1))},
        {"expanded under RRF_RT_ANY", L"Expand", RRF_RT_ANY, ERROR_SUCCESS, REG_SZ,
         TextBytes(std::wstring(expanded.c_str(), expanded.size() + 1))},
        {"not expanded", L"Expand", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, ERROR_SUCCESS,
         REG_EXPAND_SZ,
         TextBytes(std::wstring_view(L"%REGISTRY_TEST_FOLDER%\\%NOT_SET_ANYWHERE%", 42))},
        {"RRF_RT_REG_EXPAND_SZ without RRF_NOEXPAND",
         L"Expand",
         RRF_RT_REG_EXPAND_SZ,
         ERROR_INVALID_PARAMETER,
         0,
         {}},
        {"terminator added", L"Bare", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ,
         TextBytes(std::wstring_view(L"abc", 4))},
        {"list terminators added", L"Multi", RRF_RT_REG_MULTI_SZ, ERROR_SUCCESS, REG_MULTI_SZ,
         TextBytes(std::wstring_view(L"a\0b\0", 5))},
        {"no type accepted", L"Dword", 0, ERROR_INVALID_PARAMETER, 0, {}},
        {"missing value", L"Missing", RRF_RT_ANY, ERROR_FILE_NOT_FOUND, 0, {}},
    };
    for (const Case& c : cases) {
        DWORD type = 0;
        DWORD size = 0;
        const DWORD query =
            Code(RegGetValueW(key.get(), nullptr, c.value, c.flags, &type, nullptr, &size));
        // The size query already has to give the final result, refusals included, so a caller
        // learns of a wrong type before it allocates anything.
        EXPECT_EQ(query, c.result) << c.label << " (size query)";
        if (c.result != ERROR_SUCCESS) continue;
        EXPECT_EQ(size, c.data.size()) << c.label;
        // Exactly the size announced and no more. The read below can only succeed when the query
        // counted the expanded text and the added terminators too.
        std::vector<BYTE> data(size);
        EXPECT_EQ(
            Code(RegGetValueW(key.get(), nullptr, c.value, c.flags, &type, data.data(), &size)),
            ERROR_SUCCESS)
            << c.label;
        EXPECT_EQ(type, c.type) << c.label;
        EXPECT_EQ(data, c.data) << c.label;
    }

    // Through a sub-key of a handle, and ERROR_MORE_DATA with RRF_ZEROONFAILURE.
    DWORD number = 0;
    DWORD size = sizeof number;
    EXPECT_EQ(Code(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Get", L"Dword", RRF_RT_REG_DWORD,
                                nullptr, &number, &size)),
              ERROR_SUCCESS);
    EXPECT_EQ(number, 7u);
    // Here the sub-key is missing, not the value; both give the same error.
    EXPECT_EQ(Code(RegGetValueW(HKEY_CURRENT_USER, L"Software\\None", L"Dword", RRF_RT_ANY, nullptr,
                                &number, &size)),
              ERROR_FILE_NOT_FOUND);
    // Filled with 9 so that zeroing can be seen. "abc" is stored in 12 bytes and with the added
    // terminator needs 16, so 6 bytes are too few. Without the flag a failed RegQueryValueExW
    // leaves the buffer alone, as QueryAndSetSizeRules shows; with it all 6 bytes become zero.
    BYTE buffer[6] = {9, 9, 9, 9, 9, 9};
    size = 6;
    EXPECT_EQ(Code(RegGetValueW(key.get(), nullptr, L"Bare", RRF_RT_REG_SZ | RRF_ZEROONFAILURE,
                                nullptr, buffer, &size)),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 6), std::vector<BYTE>(6, 0));
    ::unsetenv("REGISTRY_TEST_FOLDER");
}

// Rights are checked as far as reading versus writing goes.
TEST_F(Registry, AccessRights) {
    // The key has one value and no sub-keys, and the loop depends on both: the query needs the
    // value, and the enumeration is expected to end at once.
    Key made(Create(HKEY_CURRENT_USER, L"Software\\Rights\\Child"));
    ASSERT_EQ(Code(SetDword(made.get(), L"Value", 1)), ERROR_SUCCESS);
    struct Case {
        const char* label;
        REGSAM rights;
        bool query, set, enumerate, delete_tree;
    };
    // Values and sub-keys are separate rights: KEY_QUERY_VALUE reads values but may not enumerate,
    // although KEY_READ may do both. KEY_WRITE can set a value and still not delete a tree, which
    // only the two rows with full rights allow.
    const Case cases[] = {
        {"KEY_READ", KEY_READ, true, false, true, false},
        {"KEY_WRITE", KEY_WRITE, false, true, false, false},
        {"KEY_QUERY_VALUE", KEY_QUERY_VALUE, true, false, false, false},
        {"KEY_SET_VALUE", KEY_SET_VALUE, false, true, false, false},
        {"KEY_ALL_ACCESS", KEY_ALL_ACCESS, true, true, true, true},
        {"GENERIC_READ", 0x80000000, true, false, true, false},
        {"MAXIMUM_ALLOWED", 0x02000000, true, true, true, true},
    };
    for (const Case& c : cases) {
        Key key;
        ASSERT_EQ(Code(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Rights\\Child", 0, c.rights,
                                     key.put())),
                  ERROR_SUCCESS)
            << c.label;
        const auto expect = [&](bool allowed) {
            return allowed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
        };
        DWORD size = 0;
        EXPECT_EQ(Code(RegQueryValueExW(key.get(), L"Value", nullptr, nullptr, nullptr, &size)),
                  expect(c.query))
            << c.label;
        // Overwrites the value and never removes it, so the query of the next row still finds it.
        EXPECT_EQ(Code(SetDword(key.get(), L"Value", 2)), expect(c.set)) << c.label;
        wchar_t name[8];
        DWORD chars = 8;
        EXPECT_EQ(
            Code(RegEnumKeyExW(key.get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr)),
            c.enumerate ? ERROR_NO_MORE_ITEMS : ERROR_ACCESS_DENIED)
            << c.label;
        // Only refusals are tried. An allowed call with a null name would empty the key, and the
        // rows after it would no longer find the value they query.
        if (!c.delete_tree) {
            EXPECT_EQ(Code(RegDeleteTreeW(key.get(), nullptr)), ERROR_ACCESS_DENIED) << c.label;
        }
    }
}

// Deleting values, keys and trees, and what an open handle on a deleted key then gives.
TEST_F(Registry, DeletingKeysAndValues) {
    Key top(Create(HKEY_CURRENT_USER, L"Software\\Delete"));
    // Creating the grandchild makes Child on the way. The handle refers to the grandchild, which
    // is deleted below while this handle is still open.
    Key child(Create(HKEY_CURRENT_USER, L"Software\\Delete\\Child\\Grandchild"));
    ASSERT_EQ(Code(SetDword(top.get(), L"Value", 1)), ERROR_SUCCESS);

    EXPECT_EQ(Code(RegDeleteValueW(top.get(), L"Missing")), ERROR_FILE_NOT_FOUND);
    // The name matches without regard to case; the next call, with the original spelling, confirms
    // that the value is gone.
    EXPECT_EQ(Code(RegDeleteValueW(top.get(), L"VALUE")), ERROR_SUCCESS);
    EXPECT_EQ(Code(RegDeleteValueW(top.get(), L"Value")), ERROR_FILE_NOT_FOUND);

    struct Case {
        const char* label;
        HKEY key;
        const wchar_t* sub_key;
        DWORD result;
    };
    // RegDeleteKeyW takes one key without sub-keys and never a whole branch, so Child is refused
    // while Grandchild exists. Roots and the standard keys of HKLM are refused for themselves,
    // through an empty name or by their own name.
    const Case refused[] = {
        {"null name", top.get(), nullptr, ERROR_INVALID_PARAMETER},
        {"key with sub-keys", top.get(), L"Child", ERROR_ACCESS_DENIED},
        {"missing key", top.get(), L"Nothing", ERROR_FILE_NOT_FOUND},
        {"a root", HKEY_CURRENT_USER, L"", ERROR_ACCESS_DENIED},
        {"a standard key of HKLM", HKEY_LOCAL_MACHINE, L"SOFTWARE", ERROR_ACCESS_DENIED},
        {"the user's hive under HKU", HKEY_USERS, L"", ERROR_ACCESS_DENIED},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(Code(RegDeleteKeyW(c.key, c.sub_key)), c.result) << c.label;
    }
    EXPECT_EQ(Code(RegDeleteTreeW(top.get(), L"Nothing")), ERROR_FILE_NOT_FOUND);
    // The tree form gives no way round the protection of the standard keys: neither the named form
    // nor the null form may empty the machine's root.
    EXPECT_EQ(Code(RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Code(RegDeleteTreeW(HKEY_LOCAL_MACHINE, nullptr)), ERROR_ACCESS_DENIED);

    // The path may have several components, and only the last one is deleted: Child stays and is
    // opened again below.
    EXPECT_EQ(Code(RegDeleteKeyW(top.get(), L"Child\\Grandchild")), ERROR_SUCCESS);
    // Every call on the handle of a deleted key reports it, until the handle is closed.
    DWORD size = 0;
    wchar_t name[8];
    DWORD chars = 8;
    // The handle stays valid after its key is gone. Reads, writes, enumeration and flushing report
    // the deletion instead of ERROR_INVALID_HANDLE, and closing it still works.
    EXPECT_EQ(Code(RegQueryValueExW(child.get(), L"", nullptr, nullptr, nullptr, &size)),
              ERROR_KEY_DELETED);
    EXPECT_EQ(Code(SetDword(child.get(), L"Value", 1)), ERROR_KEY_DELETED);
    EXPECT_EQ(Code(RegEnumValueW(child.get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr)),
              ERROR_KEY_DELETED);
    EXPECT_EQ(Code(RegFlushKey(child.get())), ERROR_KEY_DELETED);
    // Closed directly in order to check the result. The holder is then emptied before any other
    // key is opened, so that it does not keep the closed handle for its destructor.
    EXPECT_EQ(Code(RegCloseKey(child.get())), ERROR_SUCCESS);
    *child.put() = nullptr;

    // An empty name deletes the handle's own key, which needs DELETE.
    Key read_only;
    ASSERT_EQ(Code(RegOpenKeyExW(top.get(), L"Child", 0, KEY_READ, read_only.put())),
              ERROR_SUCCESS);
    // Being refused leaves Child in place, which the open with full rights right after needs.
    EXPECT_EQ(Code(RegDeleteKeyW(read_only.get(), L"")), ERROR_ACCESS_DENIED);
    Key own;
    ASSERT_EQ(Code(RegOpenKeyExW(top.get(), L"Child", 0, KEY_ALL_ACCESS, own.put())),
              ERROR_SUCCESS);
    // Works only because Grandchild was deleted before: an empty name is still a plain key
    // deletion and would be refused with sub-keys present.
    EXPECT_EQ(Code(RegDeleteKeyW(own.get(), L"")), ERROR_SUCCESS);
    EXPECT_TRUE(SubkeyNames(top.get()).empty());

    // A tree goes whole; the null form empties the key and keeps it.
    Key deep(Create(top.get(), L"A\\B\\C"));
    ASSERT_EQ(Code(SetDword(deep.get(), L"Value", 1)), ERROR_SUCCESS);
    // Set before the tree A is deleted and still there afterwards; the call with the null name
    // further down is the one that has to remove it.
    ASSERT_EQ(Code(SetDword(top.get(), L"Kept", 1)), ERROR_SUCCESS);
    EXPECT_EQ(Code(RegDeleteTreeW(top.get(), L"A")), ERROR_SUCCESS);
    EXPECT_TRUE(SubkeyNames(top.get()).empty());
    Key again(Create(top.get(), L"A\\B"));
    // Removes the sub-keys and the value "Kept". The handle goes on working, which the last flush
    // shows: it would give ERROR_KEY_DELETED if the key itself had gone.
    EXPECT_EQ(Code(RegDeleteTreeW(top.get(), nullptr)), ERROR_SUCCESS);
    EXPECT_TRUE(SubkeyNames(top.get()).empty());
    EXPECT_TRUE(ValueNames(top.get()).empty());
    EXPECT_EQ(Code(RegFlushKey(top.get())), ERROR_SUCCESS);
}

// Enumeration: sub-keys in case-insensitive order, values in the order they were made, the end
// and a name that does not fit; RegQueryInfoKeyW's counts and largest sizes.
TEST_F(Registry, EnumerationAndKeyInfo) {
    Key key(Create(HKEY_CURRENT_USER, L"Software\\Enum"));
    // Made out of order and in mixed case. Comparing with case would place "Delta-longest" before
    // "beta"; the expected order has it after.
    for (const wchar_t* name : {L"beta", L"Alpha", L"gamma", L"Delta-longest"}) {
        Key child(Create(key.get(), name));
    }
    // The default value is set second, so the list below shows that it gets no special place at
    // the front.
    ASSERT_EQ(Code(SetDword(key.get(), L"Second", 2)), ERROR_SUCCESS);
    ASSERT_EQ(Code(SetText(key.get(), L"", std::wstring_view(L"default", 8))), ERROR_SUCCESS);
    ASSERT_EQ(Code(SetText(key.get(), L"First-longest", std::wstring_view(L"abc", 4))),
              ERROR_SUCCESS);

    EXPECT_EQ(SubkeyNames(key.get()),
              (std::vector<std::wstring>{L"Alpha", L"beta", L"Delta-longest", L"gamma"}));
    EXPECT_EQ(ValueNames(key.get()), (std::vector<std::wstring>{L"Second", L"", L"First-longest"}));

    wchar_t name[16];
    DWORD chars = 5;  // "Alpha" needs 6 with its NUL
    EXPECT_EQ(Code(RegEnumKeyExW(key.get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr)),
              ERROR_MORE_DATA);
    // With room for the NUL the same call succeeds. The capacity counts the NUL and the length
    // returned does not: 6 goes in and 5 comes out.
    chars = 6;
    FILETIME written{};
    EXPECT_EQ(Code(RegEnumKeyExW(key.get(), 0, name, &chars, nullptr, nullptr, nullptr, &written)),
              ERROR_SUCCESS);
    EXPECT_EQ(chars, 5u);
    // The high half of a FILETIME counts steps of 2^32 times 100 ns, about 429 seconds since 1601,
    // so any real time makes it greater than zero.
    EXPECT_GT(written.dwHighDateTime, 0u) << "a time after 1601";
    chars = 16;
    // Four sub-keys have the indexes 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(Code(RegEnumKeyExW(key.get(), 4, name, &chars, nullptr, nullptr, nullptr, nullptr)),
              ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(
        Code(RegEnumKeyExW(key.get(), 0, nullptr, &chars, nullptr, nullptr, nullptr, nullptr)),
        ERROR_INVALID_PARAMETER);

    // A value whose data does not fit: ERROR_MORE_DATA and the size.
    chars = 16;
    DWORD type = 0;
    BYTE data[4];
    // Index 2 is "First-longest", whose data is 4 characters or 16 bytes. The name's 13 characters
    // fit the buffer of 16, so it is the 4-byte data buffer that causes the error.
    DWORD size = sizeof data;
    EXPECT_EQ(Code(RegEnumValueW(key.get(), 2, name, &chars, nullptr, &type, data, &size)),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 16u);
    // The name's size is set again before each call, since it carries the capacity in and the
    // length out. Left at 13, it would have no room for the NUL of this 13-character name.
    chars = 16;
    size = 0;
    EXPECT_EQ(Code(RegEnumValueW(key.get(), 2, name, &chars, nullptr, &type, nullptr, &size)),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(name, chars), L"First-longest");
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 16u);
    chars = 16;
    EXPECT_EQ(Code(RegEnumValueW(key.get(), 3, name, &chars, nullptr, nullptr, nullptr, nullptr)),
              ERROR_NO_MORE_ITEMS);

    // The security size starts at 9 and the class name at "xyz", so the checks for 0 and for empty
    // text pass only when the call has really written them.
    DWORD subkeys = 0, longest_key = 0, values = 0, longest_name = 0, largest = 0, security = 9;
    wchar_t class_name[4] = L"xyz";
    DWORD class_chars = 4;
    ASSERT_EQ(
        Code(RegQueryInfoKeyW(key.get(), class_name, &class_chars, nullptr, &subkeys, &longest_key,
                              nullptr, &values, &longest_name, &largest, &security, nullptr)),
        ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 4u);
    // Lengths count characters without the NUL: "Delta-longest" has 13, and so has "First-longest"
    // among the values.
    EXPECT_EQ(longest_key, 13u);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(longest_name, 13u);
    EXPECT_EQ(largest, 32u) << "\"default\" and its NUL in wchar_t";
    EXPECT_EQ(security, 0u);
    EXPECT_EQ(class_chars, 0u);
    EXPECT_EQ(class_name[0], L'\0');
    // A class buffer without its size is refused, as a data buffer without one is in
    // RegQueryValueExW.
    EXPECT_EQ(Code(RegQueryInfoKeyW(key.get(), class_name, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)),
              ERROR_INVALID_PARAMETER);
}

// Values keep the order they were made in through replacements (of any case), deletions at
// either end or in the middle and additions after them; each name still finds its own data.
TEST_F(Registry, ValueOrderAndLookupSurviveChanges) {
    Key key(Create(HKEY_CURRENT_USER, L"Software\\Order"));
    struct Step {
        const char* label;
        const wchar_t* name;
        const wchar_t* kept;  // the name the value is listed under
        DWORD number;         // 0 deletes the value
        std::vector<std::wstring> names;
    };
    // Each row builds on the key as the row before left it, so the order of rows matters and none
    // can be left out. "TWO" changes the number of "Two" and keeps its place and spelling, while
    // "One", deleted and then set again, loses its place and goes to the end.
    const Step steps[] = {
        {"first", L"One", L"One", 1, {L"One"}},
        {"second", L"Two", L"Two", 2, {L"One", L"Two"}},
        {"third", L"Three", L"Three", 3, {L"One", L"Two", L"Three"}},
        {"Cyrillic", L"Четыре", L"Четыре", 4, {L"One", L"Two", L"Three", L"Четыре"}},
        {"replaced in place", L"TWO", L"Two", 22, {L"One", L"Two", L"Three", L"Четыре"}},
        {"Cyrillic of another case",
         L"чЕТЫРЕ",
         L"Четыре",
         44,
         {L"One", L"Two", L"Three", L"Четыре"}},
        {"middle deleted", L"two", L"Two", 0, {L"One", L"Three", L"Четыре"}},
        {"added after a deletion", L"Five", L"Five", 5, {L"One", L"Three", L"Четыре", L"Five"}},
        {"first deleted", L"ONE", L"One", 0, {L"Three", L"Четыре", L"Five"}},
        {"last deleted", L"five", L"Five", 0, {L"Three", L"Четыре"}},
        {"made again goes last", L"One", L"One", 11, {L"Three", L"Четыре", L"One"}},
    };
    // Keyed by the listed spelling, not by the one used in the call: "TWO" with 22 has to replace
    // the entry of "Two" and not add a second one.
    std::map<std::wstring, DWORD> expected;
    for (const Step& step : steps) {
        if (step.number == 0) {
            ASSERT_EQ(Code(RegDeleteValueW(key.get(), step.name)), ERROR_SUCCESS) << step.label;
            expected.erase(step.kept);
        } else {
            ASSERT_EQ(Code(SetDword(key.get(), step.name, step.number)), ERROR_SUCCESS)
                << step.label;
            expected[step.kept] = step.number;
        }
        EXPECT_EQ(ValueNames(key.get()), step.names) << step.label;
        // All remaining values are read after every step, not just the changed one: a deletion
        // moves the later values up, and each name still has to lead to its own number.
        for (const auto& [name, wanted] : expected) {
            EXPECT_EQ(QueryDword(key.get(), name.c_str()), wanted) << step.label;
        }
    }
    // The same order comes back from the file.
    const std::string saved = ReadBytes(user_hive());
    // Writing a copy and renaming it over the hive makes the next call read the file again, so the
    // order is checked as it was saved.
    const std::filesystem::path copy = root() / "copy.reg";
    WriteBytes(copy, saved);
    std::filesystem::rename(copy, user_hive());
    EXPECT_EQ(ValueNames(key.get()), steps[std::size(steps) - 1].names);
}

// A file that names a value again in another case, or deletes one, acts line by line, whether
// it is read as the hive or imported over a key that already has values.
TEST_F(Registry, RepeatedValueNamesInAFileApplyInOrder) {
    // Line by line: Name becomes 1 and Other 2, NAME sets the first value to 3 without a new
    // entry, the "-" deletes Other under another case, and Last is added. Name = 3 and Last = 4
    // remain.
    const std::u16string sections =
        u"[HKEY_CURRENT_USER\\Software\\Dup]\r\n"
        u"\"Name\"=dword:00000001\r\n"
        u"\"Other\"=dword:00000002\r\n"
        u"\"NAME\"=dword:00000003\r\n"
        u"\"other\"=-\r\n"
        u"\"Last\"=dword:00000004\r\n\r\n";
    const std::u16string header = u"Windows Registry Editor Version 5.00\r\n\r\n";
    struct Case {
        const char* label;
        bool import;
        std::vector<std::wstring> names;
    };
    // Both rows end with the same numbers and differ in the list. In the import, "last" exists
    // before the file is applied, so the line "Last" changes its data from 8 to 4 and neither its
    // place nor its spelling; Name is new and goes to the end.
    const Case cases[] = {
        {"read as the hive", false, {L"Name", L"Last"}},
        // The existing values keep their places and the case they were made with.
        {"imported over a key", true, {L"Early", L"last", L"Name"}},
    };
    for (const Case& c : cases) {
        if (c.import) {
            Key key(Create(HKEY_CURRENT_USER, L"Software\\Dup"));
            // The row before has left its values in this key. They have to go first, or Name would
            // already exist and the order would be another one.
            ASSERT_EQ(Code(RegDeleteTreeW(key.get(), nullptr)), ERROR_SUCCESS);
            ASSERT_EQ(Code(SetDword(key.get(), L"Early", 7)), ERROR_SUCCESS);
            ASSERT_EQ(Code(SetDword(key.get(), L"last", 8)), ERROR_SUCCESS);
            WriteBytes(root() / "import.reg", Utf16File(header + sections));
            platform::RegFileError error;
            ASSERT_EQ(Code(platform::ImportRegFile(root() / "import.reg", &error)), ERROR_SUCCESS)
                << testing::PrintToString(error.message);
        } else {
            // The file is finished beside the hive and then renamed, so the registry never sees it
            // half written. Both are in one folder, as a rename cannot cross file systems.
            const std::filesystem::path aside = user_hive().parent_path() / "next.reg";
            WriteBytes(aside, Utf16File(header + sections));
            std::filesystem::rename(aside, user_hive());
        }
        Key key;
        ASSERT_EQ(Code(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Dup", 0, KEY_READ, key.put())),
                  ERROR_SUCCESS)
            << c.label;
        EXPECT_EQ(ValueNames(key.get()), c.names) << c.label;
        DWORD number = 0;
        DWORD size = sizeof number;
        // Asked for in a third spelling, neither "Name" nor "NAME", with the number from the later
        // of the two lines expected.
        ASSERT_EQ(Code(RegQueryValueExW(key.get(), L"name", nullptr, nullptr,
                                        reinterpret_cast<BYTE*>(&number), &size)),
                  ERROR_SUCCESS);
        EXPECT_EQ(number, 3u) << c.label;
        EXPECT_EQ(Code(RegQueryValueExW(key.get(), L"OTHER", nullptr, nullptr, nullptr, &size)),
                  ERROR_FILE_NOT_FOUND)
            << c.label;
        ASSERT_EQ(Code(RegQueryValueExW(key.get(), L"LAST", nullptr, nullptr,
                                        reinterpret_cast<BYTE*>(&number), &size)),
                  ERROR_SUCCESS);
        EXPECT_EQ(number, 4u) << c.label;
    }
}

// Deletions, replacements and additions mixed in one import, with few of the values deleted and
// with most of them: the rest keep their order and each name its data.
TEST_F(Registry, ManyChangesToOneKeyInOneImport) {
    struct Case {
        const char* label;
        std::u16string lines;
        std::vector<std::pair<std::wstring, DWORD>> values;
    };
    // The key starts as A to F with 1 to 6. First row: B and D go, d returns as a new value at the
    // end with 0x28 = 40, A becomes 10 in place, F goes and G is added, which leaves A, C, E, d,
    // G. Second row: all six are deleted at some point, E after it was changed, and b comes back
    // between, which leaves b, H, I.
    const Case cases[] = {
        {"a few deleted",
         u"\"b\"=-\r\n\"D\"=-\r\n\"d\"=dword:00000028\r\n\"A\"=dword:0000000a\r\n"
         u"\"F\"=-\r\n\"G\"=dword:00000007\r\n",
         {{L"A", 10}, {L"C", 3}, {L"E", 5}, {L"d", 40}, {L"G", 7}}},
        {"most deleted",
         u"\"A\"=-\r\n\"B\"=-\r\n\"c\"=-\r\n\"D\"=-\r\n\"E\"=dword:00000032\r\n"
         u"\"b\"=dword:00000014\r\n\"F\"=-\r\n\"H\"=dword:00000008\r\n\"e\"=-\r\n"
         u"\"I\"=dword:00000009\r\n",
         {{L"b", 20}, {L"H", 8}, {L"I", 9}}},
    };
    for (const Case& c : cases) {
        Key key(Create(HKEY_CURRENT_USER, L"Software\\Many"));
        // Makes each row start from an empty key, so that the values from A to F get the same
        // order and spelling each time.
        ASSERT_EQ(Code(RegDeleteTreeW(key.get(), nullptr)), ERROR_SUCCESS);
        DWORD number = 0;
        for (const wchar_t* name : {L"A", L"B", L"C", L"D", L"E", L"F"}) {
            // Counts up before the call, so A gets 1 and F gets 6.
            ASSERT_EQ(Code(SetDword(key.get(), name, ++number)), ERROR_SUCCESS);
        }
        WriteBytes(root() / "many.reg", Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                                  u"[HKEY_CURRENT_USER\\Software\\Many]\r\n" +
                                                  c.lines + u"\r\n"));
        platform::RegFileError error;
        ASSERT_EQ(Code(platform::ImportRegFile(root() / "many.reg", &error)), ERROR_SUCCESS)
            << c.label << testing::PrintToString(error.message);
        std::vector<std::wstring> names;
        for (const auto& [name, wanted] : c.values) {
            names.push_back(name);
            EXPECT_EQ(QueryDword(key.get(), name.c_str()), wanted) << c.label;
        }
        EXPECT_EQ(ValueNames(key.get()), names) << c.label;
        // F is deleted in both rows and never made again; the lower case shows that no entry is
        // left under either spelling.
        EXPECT_EQ(QueryDword(key.get(), L"f"), std::nullopt) << c.label;
    }
}

// Sub-keys made and deleted between enumerations are seen by the next one.
TEST_F(Registry, SubkeyEnumerationFollowsChanges) {
    Key key(Create(HKEY_CURRENT_USER, L"Software\\Children"));
    // The handles are closed at once. The keys stay, and the list is read once before any change,
    // so that the later lists have something older to differ from.
    for (const wchar_t* name : {L"b", L"d", L"F"}) Key child(Create(key.get(), name));
    EXPECT_EQ(SubkeyNames(key.get()), (std::vector<std::wstring>{L"b", L"d", L"F"}));
    Key added(Create(key.get(), L"C"));
    // C belongs between b and d: it is placed by its name without case, not added at the end as a
    // value would be.
    EXPECT_EQ(SubkeyNames(key.get()), (std::vector<std::wstring>{L"b", L"C", L"d", L"F"}));
    // Deletes the key made as "d".
    ASSERT_EQ(Code(RegDeleteKeyW(key.get(), L"D")), ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(key.get()), (std::vector<std::wstring>{L"b", L"C", L"F"}));
    ASSERT_EQ(Code(RegDeleteTreeW(key.get(), nullptr)), ERROR_SUCCESS);
    EXPECT_TRUE(SubkeyNames(key.get()).empty());
    // A key emptied as a whole takes new sub-keys again, through the same handle.
    Key again(Create(key.get(), L"a"));
    EXPECT_EQ(SubkeyNames(key.get()), std::vector<std::wstring>{L"a"});
}

// HKEY_CLASSES_ROOT merges the machine's and the user's classes, the user's first; new keys go
// to the machine, values to the user's copy when there is one.
TEST_F(Registry, ClassesRootMergesUserFirst) {
    // {A} exists in both hives, {B} only in the user's and {C} only in the machine's. These three
    // situations decide below which copy is read and which one is written.
    Key machine(Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\CLSID\\{A}"));
    ASSERT_EQ(Code(SetText(machine.get(), L"", std::wstring_view(L"machine", 8))), ERROR_SUCCESS);
    ASSERT_EQ(Code(SetText(machine.get(), L"Machine only", std::wstring_view(L"m", 2))),
              ERROR_SUCCESS);
    Key machine_sub(Create(machine.get(), L"InprocServer32"));
    Key user(Create(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\{A}"));
    ASSERT_EQ(Code(SetText(user.get(), L"", std::wstring_view(L"user", 5))), ERROR_SUCCESS);
    Key user_only(Create(HKEY_CURRENT_USER, L"Software\\Classes\\clsid\\{B}"));
    Key machine_only(Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\CLSID\\{C}"));

    Key clsid;
    ASSERT_EQ(Code(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_ALL_ACCESS, clsid.put())),
              ERROR_SUCCESS);
    // {A} is listed once although both hives have it, and the user's parent key being spelled
    // "clsid" does not keep the two from merging.
    EXPECT_EQ(SubkeyNames(clsid.get()), (std::vector<std::wstring>{L"{A}", L"{B}", L"{C}"}));
    Key merged;
    ASSERT_EQ(Code(RegOpenKeyExW(clsid.get(), L"{A}", 0, KEY_ALL_ACCESS, merged.put())),
              ERROR_SUCCESS);
    EXPECT_EQ(QueryText(merged.get(), L""), L"user");
    EXPECT_EQ(QueryText(merged.get(), L"Machine only"), L"m");
    // The user's values come first, then those of the machine that the user's copy does not have.
    // The machine's default value is hidden by the user's and not listed a second time.
    EXPECT_EQ(ValueNames(merged.get()), (std::vector<std::wstring>{L"", L"Machine only"}));
    // Only the machine's copy has this sub-key; it shows although the user's copy of {A} exists.
    EXPECT_EQ(SubkeyNames(merged.get()), std::vector<std::wstring>{L"InprocServer32"});

    // Writes: to the user's copy when it exists, else to the machine's; new keys to the machine.
    ASSERT_EQ(Code(SetDword(merged.get(), L"Written", 1)), ERROR_SUCCESS);
    // The new value is in the user's copy, because {A} has one. {C} has none, so the same write
    // through the merged view lands in the machine's key.
    EXPECT_EQ(ValueNames(user.get()), (std::vector<std::wstring>{L"", L"Written"}));
    Key c_key;
    ASSERT_EQ(Code(RegOpenKeyExW(clsid.get(), L"{C}", 0, KEY_ALL_ACCESS, c_key.put())),
              ERROR_SUCCESS);
    ASSERT_EQ(Code(SetDword(c_key.get(), L"Written", 1)), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(machine_only.get()), std::vector<std::wstring>{L"Written"});
    Key created(Create(HKEY_CLASSES_ROOT, L".ext\\ShellNew"));
    Key found;
    EXPECT_EQ(Code(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\.ext\\ShellNew", 0,
                                 KEY_READ, found.put())),
              ERROR_SUCCESS);
    // The check from the other side: the new key was made in the machine's hive alone, with no
    // copy under the user's classes.
    EXPECT_EQ(Code(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\.ext", 0, KEY_READ,
                                 found.put())),
              ERROR_FILE_NOT_FOUND);

    // Deleting a value shows the machine's again; deleting the tree removes both copies.
    ASSERT_EQ(Code(RegDeleteValueW(merged.get(), L"")), ERROR_SUCCESS);
    // Deleting through the merged view removed only the user's default value, so the machine's,
    // hidden until now, is the one found.
    EXPECT_EQ(QueryText(merged.get(), L""), L"machine");
    // Deleting just one copy would leave {A} visible through the other. Both go, and the handle
    // opened on the merged key reports the deletion.
    ASSERT_EQ(Code(RegDeleteTreeW(clsid.get(), L"{A}")), ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(clsid.get()), (std::vector<std::wstring>{L"{B}", L"{C}"}));
    EXPECT_EQ(Code(RegFlushKey(merged.get())), ERROR_KEY_DELETED);
}

// Reading a merged classes key one index at a time sees every change made between two indexes:
// to either copy through handles, by another key read in between, or by a new hive file.
TEST_F(Registry, ClassesRootEnumerationFollowsChanges) {
    // The name at index of the values or the sub-keys; "<end>" past the last.
    const auto name_at = [](HKEY key, DWORD index, bool values) {
        wchar_t name[64];
        DWORD size = 64;
        const LSTATUS status =
            values ? RegEnumValueW(key, index, name, &size, nullptr, nullptr, nullptr, nullptr)
                   : RegEnumKeyExW(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
        return status == ERROR_SUCCESS ? std::wstring(name, size) : std::wstring(L"<end>");
    };
    const auto value_at = [&](HKEY key, DWORD index) { return name_at(key, index, true); };
    const auto key_at = [&](HKEY key, DWORD index) { return name_at(key, index, false); };
    Key machine(Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\Merged"));
    Key user(Create(HKEY_CURRENT_USER, L"Software\\Classes\\Merged"));
    // With the user's U1 and Shared, the merged list starts as U1, Shared, M1, M2: the user's
    // values in their order, then the machine's without the Shared that is already listed.
    for (const wchar_t* name : {L"M1", L"M2", L"Shared"}) {
        ASSERT_EQ(Code(SetDword(machine.get(), name, 1)), ERROR_SUCCESS);
    }
    for (const wchar_t* name : {L"U1", L"Shared"}) {
        ASSERT_EQ(Code(SetDword(user.get(), name, 2)), ERROR_SUCCESS);
    }
    for (const wchar_t* name : {L"k1", L"k3"}) Key child(Create(machine.get(), name));
    Key user_child(Create(user.get(), L"k2"));
    // A second merged key, with values and without sub-keys. Reading it between two reads of the
    // first one shows that neither key is answered with the other's list.
    Key other_machine(Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\Other"));
    ASSERT_EQ(Code(SetDword(other_machine.get(), L"O1", 1)), ERROR_SUCCESS);
    Key other_user(Create(HKEY_CURRENT_USER, L"Software\\Classes\\Other"));
    ASSERT_EQ(Code(SetDword(other_user.get(), L"O0", 1)), ERROR_SUCCESS);

    Key merged;
    ASSERT_EQ(Code(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Merged", 0, KEY_READ, merged.put())),
              ERROR_SUCCESS);
    Key other;
    ASSERT_EQ(Code(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Other", 0, KEY_READ, other.put())),
              ERROR_SUCCESS);
    EXPECT_EQ(value_at(merged.get(), 0), L"U1");
    // The user's O0 is at index 0 and the machine's O1 follows. The next read returns to the first
    // key at index 1 and must go on in that key's list.
    EXPECT_EQ(value_at(other.get(), 1), L"O1");
    EXPECT_EQ(value_at(merged.get(), 1), L"Shared");
    // The list is now U1, Shared, M2, so index 2 is M2 and index 3 is past the end.
    ASSERT_EQ(Code(RegDeleteValueW(machine.get(), L"M1")), ERROR_SUCCESS);
    EXPECT_EQ(value_at(merged.get(), 2), L"M2");
    EXPECT_EQ(value_at(merged.get(), 3), L"<end>");
    // U2 joins the user's values and goes before the machine's: U1, Shared, U2, M2. Index 2
    // therefore names another value than a moment ago.
    ASSERT_EQ(Code(SetDword(user.get(), L"U2", 2)), ERROR_SUCCESS);
    EXPECT_EQ(value_at(merged.get(), 2), L"U2");

    EXPECT_EQ(key_at(merged.get(), 0), L"k1");
    EXPECT_EQ(key_at(other.get(), 0), L"<end>");
    Key added(Create(user.get(), L"k0"));
    // Sub-keys are sorted over both copies, so the user's new k0 takes index 0 and moves k1, k2
    // and k3 up by one.
    EXPECT_EQ(key_at(merged.get(), 0), L"k0");
    ASSERT_EQ(Code(RegDeleteKeyW(machine.get(), L"k3")), ERROR_SUCCESS);
    // k0, k1 and k2 are left after k3 was deleted, with 2 as the last index.
    EXPECT_EQ(key_at(merged.get(), 3), L"<end>");

    // Another writer's user hive: the user's copy holds other names now.
    const std::filesystem::path aside = user_hive().parent_path() / "next.reg";
    // The new file replaces everything the user's copy held: U1, U2 and Shared are gone, and so
    // are k0 and k2.
    WriteBytes(aside, Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                u"[HKEY_CURRENT_USER\\Software\\Classes\\Merged]\r\n"
                                u"\"V1\"=dword:00000001\r\n\r\n"
                                u"[HKEY_CURRENT_USER\\Software\\Classes\\Merged\\k4]\r\n\r\n"));
    std::filesystem::rename(aside, user_hive());
    EXPECT_EQ(value_at(merged.get(), 0), L"V1");
    // V1 is the user's only value now, and the machine's M2 follows it. Its Shared is no longer
    // hidden and comes after that.
    EXPECT_EQ(value_at(merged.get(), 1), L"M2");
    // The machine still has k1, and the user's new k4 sorts after it at index 1.
    EXPECT_EQ(key_at(merged.get(), 1), L"k4");
}

// Threads reading two merged classes keys one index at a time each get their own key's list.
TEST_F(Registry, ClassesRootEnumeratedFromThreads) {
    const std::vector<std::wstring> keys = {L"First", L"Second"};
    for (const std::wstring& name : keys) {
        Key machine(Create(HKEY_LOCAL_MACHINE, (L"SOFTWARE\\Classes\\" + name).c_str()));
        Key user(Create(HKEY_CURRENT_USER, (L"Software\\Classes\\" + name).c_str()));
        for (int i = 0; i < 20; ++i) {
            const std::wstring value = name + std::to_wstring(i);
            // Even numbers go to the machine's copy and odd ones to the user's, ten each, so each
            // list needs both hives.
            ASSERT_EQ(Code(SetDword(i % 2 == 0 ? machine.get() : user.get(), value.c_str(), 1)),
                      ERROR_SUCCESS);
        }
    }
    // Given its full size before the threads start. Each thread writes only its own element, so
    // the vector is never resized under them and needs no lock.
    std::vector<std::vector<std::wstring>> seen(keys.size());
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        // The index is captured by value, since the loop changes it while the threads run. The
        // rest is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, k] {
            Key key;
            // A failed open leaves this key's list empty, so the comparison after the join reports
            // it.
            if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keys[k].c_str(), 0, KEY_READ, key.put()) != 0) {
                return;
            }
            // Repeated so that the two threads overlap while they enumerate. The list of the last
            // round is the one compared.
            for (int round = 0; round < 50; ++round) seen[k] = ValueNames(key.get());
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (std::size_t k = 0; k < keys.size(); ++k) {
        std::vector<std::wstring> wanted;
        // The user's values come first in the merged view, so the odd numbers stand before the
        // even ones, each group in the order it was set.
        for (int i = 1; i < 20; i += 2) wanted.push_back(keys[k] + std::to_wstring(i));
        for (int i = 0; i < 20; i += 2) wanted.push_back(keys[k] + std::to_wstring(i));
        EXPECT_EQ(seen[k], wanted) << testing::PrintToString(keys[k]);
    }
}

// The roots exist in an empty registry, the merged classes root included.
TEST_F(Registry, RootsOfAnEmptyRegistry) {
    // No key has been made in this test, so the roots have to answer without any hive content
    // behind them.
    for (const HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS}) {
        DWORD subkeys = 99;
        EXPECT_EQ(Code(RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr)),
                  ERROR_SUCCESS);
        EXPECT_EQ(Code(RegFlushKey(root)), ERROR_SUCCESS);
    }
    EXPECT_TRUE(SubkeyNames(HKEY_CLASSES_ROOT).empty());
    // The two standard keys of HKLM are there from the start, the same kind of key that
    // DeletingKeysAndValues finds protected.
    EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE), (std::vector<std::wstring>{L"SOFTWARE", L"SYSTEM"}));
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(HKEY_LOCAL_MACHINE), 0xFFFFFFFF80000002ULL)
        << "sign-extended as on 64-bit Windows";
}

// HKEY_USERS holds the current user's hive under the account name.
TEST_F(Registry, UsersHoldsTheCurrentUser) {
    Key mine(Create(HKEY_CURRENT_USER, L"Software\\Mine"));
    const std::vector<std::wstring> users = SubkeyNames(HKEY_USERS);
    // Fatal, because the path below is built from the first name. The name is taken from the
    // enumeration, so the test does not depend on the account it runs under.
    ASSERT_EQ(users.size(), 1u);
    Key through;
    ASSERT_EQ(Code(RegOpenKeyExW(HKEY_USERS, (users[0] + L"\\Software\\Mine").c_str(), 0,
                                 KEY_ALL_ACCESS, through.put())),
              ERROR_SUCCESS);
    // Written through HKEY_USERS and read through a handle from HKEY_CURRENT_USER: both paths lead
    // to the same key, not to two copies.
    ASSERT_EQ(Code(SetDword(through.get(), L"Value", 5)), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(mine.get()), std::vector<std::wstring>{L"Value"});
    EXPECT_EQ(Code(RegOpenKeyExW(HKEY_USERS, L"nobody-else", 0, KEY_READ, through.put())),
              ERROR_FILE_NOT_FOUND);
}

// The hive is a .reg export file, rewritten whole on each change: text as quoted UTF-16, the
// header and sections as Windows writes them, private to the user.
TEST_F(Registry, HiveFileIsARegExport) {
    Key key(Create(HKEY_CURRENT_USER, L"Software\\File"));
    // 11 characters with the NUL. In the file the terminator is not written, while the backslash
    // and both quotes get a backslash in front.
    ASSERT_EQ(Code(SetText(key.get(), L"Path", std::wstring_view(L"C:\\dir \"q\"", 11))),
              ERROR_SUCCESS);
    ASSERT_EQ(Code(SetDword(key.get(), L"Count", 10)), ERROR_SUCCESS);
    // The parent key Software has a section of its own although it holds no values. The number 10
    // is written as eight hexadecimal digits, 0000000a.
    const std::string expected = Utf16File(
        u"Windows Registry Editor Version 5.00\r\n\r\n"
        u"[HKEY_CURRENT_USER\\Software]\r\n\r\n"
        u"[HKEY_CURRENT_USER\\Software\\File]\r\n"
        u"\"Path\"=\"C:\\\\dir \\\"q\\\"\"\r\n"
        u"\"Count\"=dword:0000000a\r\n\r\n");
    EXPECT_EQ(ReadBytes(user_hive()), expected);
    // Exactly read and write for the owner, which is mode 600; any further bit for the group or
    // others makes the comparison fail.
    EXPECT_EQ(std::filesystem::status(user_hive()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(std::filesystem::exists(user_hive().string() + ".new")) << "renamed into place";
}

// Another process's change (a file put in place by rename, or one rewritten in place) is seen
// on the next call, through handles already open too, and the next change of this process keeps
// it.
TEST_F(Registry, SeesChangesOfOtherWriters) {
    const struct {
        const char* label;
        bool in_place;
    } cases[] = {{"renamed into place", false}, {"rewritten in place", true}};
    for (const auto& c : cases) {
        Key key(Create(HKEY_CURRENT_USER, L"Software\\Shared"));
        // The second pass finds New and Mine from the first one in this key, so it is emptied to
        // start with the same content.
        ASSERT_EQ(Code(RegDeleteTreeW(key.get(), nullptr)), ERROR_SUCCESS);
        ASSERT_EQ(Code(SetDword(key.get(), L"Old", 1)), ERROR_SUCCESS);
        const std::string replacement = Utf16File(
            u"Windows Registry Editor Version 5.00\r\n\r\n"
            u"[HKEY_CURRENT_USER\\Software\\Shared]\r\n\"New\"=dword:00000002\r\n\r\n");
        if (c.in_place) {
            // Keeps the same file and changes its content, so a change has to be noticed without
            // the file itself being another one. The temporary stream closes at the end of the
            // statement, before the next call reads.
            std::ofstream(user_hive(), std::ios::binary | std::ios::trunc) << replacement;
        } else {
            WriteBytes(root() / "next.reg", replacement);
            std::filesystem::rename(root() / "next.reg", user_hive());
        }
        // The handle was opened before the file changed and now shows the new content. Old is
        // gone, since the replacement has no such line.
        EXPECT_EQ(ValueNames(key.get()), std::vector<std::wstring>{L"New"}) << c.label;
        ASSERT_EQ(Code(SetDword(key.get(), L"Mine", 3)), ERROR_SUCCESS);
        // A save from what this process had in memory before would have dropped New. The change
        // has to be applied to the content as last read from the file.
        EXPECT_EQ(ValueNames(key.get()), (std::vector<std::wstring>{L"New", L"Mine"})) << c.label;
        // Parses the file itself, so the result does not rest on what this process remembers. The
        // key changed last is the deepest in the hive, and its section comes last.
        const platform::RegFileReadResult saved = platform::ReadRegFile(ReadBytes(user_hive()));
        ASSERT_TRUE(saved.document.has_value());
        ASSERT_FALSE(saved.document->sections.empty());
        EXPECT_EQ(saved.document->sections.back().entries.size(), 2u)
            << c.label << ": New and Mine";
    }
}

// A damaged or cut short hive is refused with ERROR_BADDB and a message naming the line, and
// stays byte for byte as it was: no change is saved over it.
TEST_F(Registry, DamagedHiveRefusedAndLeftAlone) {
    const std::u16string good =
        u"Windows Registry Editor Version 5.00\r\n\r\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept]\r\n"
        u"\"Name\"=\"value\"\r\n"
        u"\"Data\"=hex:01,02,03\r\n\r\n";
    struct Case {
        const char* label;
        std::string bytes;
        const wchar_t* message;
    };
    // Ends in "03" and two line ends. Taking off 12 bytes, or 6 characters, removes these and
    // leaves the fifth line as hex:01,02, with nothing after the comma. Taking off one byte leaves
    // half a character.
    const std::string whole = Utf16File(good);
    const Case cases[] = {
        {"cut inside a line", whole.substr(0, whole.size() - 12), L"line 5"},
        {"odd byte count", whole.substr(0, whole.size() - 1), L"odd number of bytes"},
        {"empty file", std::string(), L"byte order mark"},
        {"no byte order mark", whole.substr(2), L"byte order mark"},
        {"no header", Utf16File(u"[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n"), L"line 1"},
        {"bad dword",
         Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]"
                   u"\r\n\"n\"=dword:xyz\r\n"),
         L"line 4"},
        {"bad hex byte",
         Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]"
                   u"\r\n\"n\"=hex:01,0g\r\n"),
         L"line 4"},
        {"hex continued past the end",
         Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]"
                   u"\r\n\"n\"=hex:01,\\\r\n"),
         L"cut short"},
        {"unclosed text",
         Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]"
                   u"\r\n\"n\"=\"abc\r\n"),
         L"closing quote"},
        {"unclosed key line",
         Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE"
                   u"\r\n"),
         L"line 3"},
        {"key of another hive",
         Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software]"
                   u"\r\n"),
         L"outside this hive"},
    };
    for (const Case& c : cases) {
        WriteBytes(machine_hive(), c.bytes);
        // A new capture for each row, so the count below covers exactly the calls made on this
        // row's file.
        platform::testing::DebugOutputCapture output;
        HKEY key = nullptr;
        EXPECT_EQ(Code(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_READ, &key)),
                  ERROR_BADDB)
            << c.label;
        // Creating and deleting would both have to save the hive. They are refused before that,
        // which the byte comparison below confirms.
        EXPECT_EQ(Code(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\New", 0, nullptr, 0,
                                       KEY_ALL_ACCESS, nullptr, &key, nullptr)),
                  ERROR_BADDB)
            << c.label;
        EXPECT_EQ(Code(RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Kept")), ERROR_BADDB)
            << c.label;
        EXPECT_EQ(ReadBytes(machine_hive()), c.bytes) << c.label << ": the file was changed";
        EXPECT_NE(output.text().find(c.message), std::wstring::npos)
            << c.label << ": " << std::string(output.text().begin(), output.text().end());
        // Three calls met the same damaged file and one message came of it: the report belongs to
        // the file's content, not to each call.
        EXPECT_EQ(output.texts().size(), 1u) << c.label << ": reported once";
    }
    // The user's hive is unaffected, and a repaired machine hive is read again.
    Key user(Create(HKEY_CURRENT_USER, L"Software\\Fine"));
    // Until here the machine's hive still holds the last damaged row. Putting a good file there is
    // enough for the next call to read it again, so the refusal is not remembered.
    WriteBytes(machine_hive(), whole);
    Key kept;
    EXPECT_EQ(Code(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Kept", 0, KEY_READ, kept.put())),
              ERROR_SUCCESS);
    EXPECT_EQ(QueryText(kept.get(), L"Name"), L"value");
}

// Lines this layer does not understand (comments, value forms of other versions) survive
// changes, and so do values of types it does not know.
TEST_F(Registry, UnknownLinesAreKept) {
    // Holds a comment before the first key, a value form that cannot be read, a comment inside a
    // key, and a value of a type without a name here, 0x1f.
    WriteBytes(user_hive(), Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                      u"; written by hand\r\n\r\n"
                                      u"[HKEY_CURRENT_USER\\Software\\Old]\r\n"
                                      u"\"Later\"=future:01,02\r\n"
                                      u"; note\r\n"
                                      u"\"Typed\"=hex(1f):01\r\n\r\n"));
    Key key;
    ASSERT_EQ(
        Code(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Old", 0, KEY_ALL_ACCESS, key.put())),
        ERROR_SUCCESS);
    // Only the value that could be read is listed. The line "Later" is carried along as text and
    // is no value to a caller.
    EXPECT_EQ(ValueNames(key.get()), std::vector<std::wstring>{L"Typed"});
    // Any change rewrites the file as a whole, so this is the moment when lines that were not
    // understood could be lost.
    ASSERT_EQ(Code(SetDword(key.get(), L"Added", 1)), ERROR_SUCCESS);
    // In the rewritten key the values come first, the new one last among them, and the kept lines
    // follow in their old order. The comment before the first key stays at the top, and the parent
    // key Software gets the section it did not have.
    EXPECT_EQ(ReadBytes(user_hive()), Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                                u"; written by hand\r\n\r\n"
                                                u"[HKEY_CURRENT_USER\\Software]\r\n\r\n"
                                                u"[HKEY_CURRENT_USER\\Software\\Old]\r\n"
                                                u"\"Typed\"=hex(1f):01\r\n"
                                                u"\"Added\"=dword:00000001\r\n"
                                                u"\"Later\"=future:01,02\r\n"
                                                u"; note\r\n\r\n"));
}

}  // namespace
