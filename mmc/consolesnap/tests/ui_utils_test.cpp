// The shared UI helpers: error texts and what they post, error boxes, path, name and SID helpers,
// packed date-times, the short time format, the folder picker and the context-menu helper.
#include "consolesnap/ui_utils.h"

#include "module_probe.h"

#include "connector_testing/reply_window.h"
#include "consolesnap/class_ids.h"
#include "logging/configurator.h"

#include "com/activation.h"
#include "com/ref_counted.h"
#include "kernel/format_message.h"
#include "kernel/module_loader.h"
#include "kernel/winerror.h"
#include "mmc/mmc.h"
#include "testing/temp_folder.h"
#include "testing/ui/console_stub.h"
#include "testing/ui/ui_script.h"
#include "user/message.h"
#include "user/message_box.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::com_ptr;
using platform::testing::ui::UiScript;

// Equality covers the number and wparam alone, so a test using this type says nothing about the
// lparam of a posted message.
struct Posted {
    UINT message;
    WPARAM wparam;
    bool operator==(const Posted&) const = default;
};

// A message-only window whose posted messages the test reads back, number and wparam.
class RecordingWindow {
public:
    HWND get() const { return window_.get(); }
    // The messages posted since the last call.
    std::vector<Posted> Take() {
        std::vector<Posted> posted;
        for (const connector_test::Reply& reply : window_.Take()) {
            posted.push_back({reply.message, reply.wparam});
        }
        return posted;
    }

private:
    connector_test::ReplyWindow window_;
};

// Both numbers are written out from WM_APP (0x8000), giving 0x801B and 0x8019. If the helpers
// start posting other numbers, the tests below fail.
constexpr UINT kLost = WM_APP + 27;
constexpr UINT kNotRunning = WM_APP + 25;
const wchar_t kUnreachable[] = L"не найдено запущенных приложений или недоступен компьютер";

// Used for the labels of failed checks. A character outside ASCII becomes one '?', so the label
// keeps its length but two different Cyrillic texts can look alike.
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (const wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace

// Each result gets its text, and the lost connection and the stopped service are told to the
// notification window.
TEST(ErrorMessage, TextsAndPosts) {
    RecordingWindow window;
    // The expected text for 0x80070002 comes from the helper itself: that row checks that the low
    // word 2 of the HRESULT leads to the same system text. The check for emptiness keeps the row
    // from comparing two empty strings.
    const std::wstring file_not_found = GetSystemErrorText(2);
    ASSERT_FALSE(file_not_found.empty());
    struct Case {
        HRESULT hr;
        const wchar_t* computer;
        std::wstring text;
        // Expected wparams are unsigned literals. If WPARAM has 64 bits, a sign-extended HRESULT
        // such as 0xFFFFFFFF800706BA would not match 0x800706BA.
        std::vector<Posted> posted;
    };
    // The facility decides how a code is read: 0x80040005 means access denied here, while E_FAIL,
    // 0x80004005, is an unknown error. 0x8007FFFE has no system text and falls back to its full
    // hexadecimal form, 0x80040999 shrinks to its low word 0x0999, and 0x8004012C keeps all its
    // digits. The text does not decide the post: 0x80040154 and E_NOINTERFACE share the
    // unreachable text with 0x800706BA, yet post nothing. The lost-connection post carries the
    // HRESULT, the stopped-service post carries 0.
    const Case cases[] = {
        {E_ACCESSDENIED, L"", L"доступ запрещен", {}},
        {E_INVALIDARG, L"", L"недействительные аргументы", {}},
        {static_cast<HRESULT>(0x800706BA),
         L"SRV",
         L"не найдено запущенных приложений на компьютере <SRV> или компьютер <SRV> недоступен",
         {{kLost, 0x800706BA}}},
        {static_cast<HRESULT>(0x800706BA), L"", kUnreachable, {{kLost, 0x800706BA}}},
        {static_cast<HRESULT>(0x80070002), L"", file_not_found, {}},
        {static_cast<HRESULT>(0x8007FFFE), L"", L"0x8007FFFE", {}},
        {static_cast<HRESULT>(0x80040154), L"", kUnreachable, {}},
        {static_cast<HRESULT>(0x8004001E),
         L"",
         L"не найдено запущенных программ или недоступен компьютер",
         {{kNotRunning, 0}}},
        {static_cast<HRESULT>(0x80040005), L"", L"доступ запрещен", {}},
        {static_cast<HRESULT>(0x8004006D), L"", L"задача уже запущена", {}},
        {static_cast<HRESULT>(0x80040999), L"", L"0x0999", {}},
        {static_cast<HRESULT>(0x8004012C), L"", L"неизвестная ошибка (0x8004012C)", {}},
        {static_cast<HRESULT>(0x8004FFFF), L"", L"неизвестная ошибка (0x8004FFFF)", {}},
        {E_NOINTERFACE, L"", kUnreachable, {}},
        {E_FAIL, L"", L"неизвестная ошибка (0x80004005)", {}},
        {RPC_E_DISCONNECTED, L"", kUnreachable, {{kLost, 0x80010108}}},
        {E_NOTIMPL, L"", L"0x80004001", {}},
        {static_cast<HRESULT>(0x80030002), L"", L"0x80030002", {}},
        // The service's storage failures in the system's words.
        {HRESULT_FROM_WIN32(ERROR_DISK_FULL), L"", L"Недостаточно места на диске", {}},
        {HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT), L"", L"Носитель защищен от записи", {}},
        {HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT),
         L"",
         L"Файл или папка повреждены. Чтение невозможно",
         {}},
        {HRESULT_FROM_WIN32(ERROR_BUSY), L"", L"Требуемый ресурс занят", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetErrorMessage(c.hr, window.get(), c.computer), c.text)
            << std::hex << static_cast<unsigned>(c.hr);
        // Taking the messages also empties the recorder, so a post from one row cannot satisfy the
        // next, and a row with an empty list proves that nothing was posted.
        EXPECT_EQ(window.Take(), c.posted) << std::hex << static_cast<unsigned>(c.hr);
    }
}

// Every failure whose text is asked for is written to the log at the error level with its code;
// with logging off nothing is written.
using ErrorMessageLog = platform::testing::TempFolderTest;

TEST_F(ErrorMessageLog, FailuresAreLogged) {
    const std::string text =
        "logging=on;sub-system=gui;level=error;sink=folder(" + root().string() + ")";
    ASSERT_TRUE(logging::configurator::default_configurator().configure(text));
    // Both calls pass a null window, and neither code is one that posts in the table above.
    GetErrorMessage(E_FAIL, nullptr, L"");
    GetErrorMessage(static_cast<HRESULT>(0x80040999), nullptr, L"");
    // Logging goes off before the third call, so E_NOTIMPL must leave no trace. It also ends the
    // writing into this test's folder, which the process-wide configuration would otherwise carry
    // into later tests.
    ASSERT_TRUE(
        logging::configurator::default_configurator().configure(std::string("logging=off")));
    GetErrorMessage(E_NOTIMPL, nullptr, L"");

    std::string log;
    // The name of the log file is not assumed: the contents of all entries are joined. Their order
    // does not matter, because the checks below look for substrings.
    for (const auto& entry : fs::directory_iterator(root())) {
        std::ifstream file(entry.path());
        log.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(log.find("failure 0x80004005: неизвестная ошибка (0x80004005)"), std::string::npos)
        << log;
    EXPECT_NE(log.find("failure 0x80040999: 0x0999"), std::string::npos) << log;
    // 0x80004001 is the code of E_NOTIMPL and is passed only while logging is off, so finding it
    // would mean that the switch was ignored.
    EXPECT_EQ(log.find("0x80004001"), std::string::npos) << "logged while off: " << log;
}

// System texts lose every trailing CR, LF and period; unknown codes give the empty text.
TEST(ErrorMessage, SystemTexts) {
    // The raw text is read straight from the system and trimmed here, so the expected value does
    // not depend on the helper under test. FORMAT_MESSAGE_IGNORE_INSERTS is needed because no
    // arguments are passed for any %1 in the text.
    wchar_t raw[2048] = {};
    ASSERT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 2,
                             0, raw, 2048, nullptr),
              0u);
    std::wstring expected = raw;
    // Strips a whole run of these characters in any order: a text ending in ".\r\n" loses all
    // three.
    while (!expected.empty() &&
           (expected.back() == L'\r' || expected.back() == L'\n' || expected.back() == L'.')) {
        expected.pop_back();
    }
    EXPECT_EQ(GetSystemErrorText(2), expected);
    EXPECT_NE(GetSystemErrorText(2).back(), L'.');
    // This is the low word of 0x8007FFFE; the empty text here goes with the hexadecimal form which
    // that row of the error table expects.
    EXPECT_EQ(GetSystemErrorText(0xFFFE), L"");
}

// Without the text library beside the module an interface code gives its hexadecimal form and
// still tells the window; nothing throws out of the call.
class ErrorMessageLibrary : public platform::testing::TempFolderTest {};

TEST_F(ErrorMessageLibrary, WithAndWithoutTextLibrary) {
    struct Case {
        const char* label;
        bool library;
        const wchar_t* text;
    };
    // The same code, 0x8004001E, is asked for twice. Without the library its low word is shown as
    // 0x001E, with it the real text appears; the post to the window is expected both times.
    const Case cases[] = {
        {"without", false, L"0x001E"},
        {"with", true, L"не найдено запущенных программ или недоступен компьютер"},
    };
    for (const Case& c : cases) {
        // Each case has a folder of its own, so the text library copied for the second case can
        // never lie beside the module of the first.
        const fs::path folder = root() / c.label;
        fs::create_directories(folder);
        fs::copy_file(STANDIN_MODULE, folder / "libconsolesnap.so");
        if (c.library) fs::copy_file(LISTPANE_LIBRARY, folder / "liblistpane.so");
        // The module is copied as libconsolesnap.so but asked for as consolesnap.dll, so the copy
        // must keep exactly that file name for the loader to find it. The full path selects the
        // copy in this case's folder.
        const HMODULE module = LoadLibraryW((folder / "consolesnap.dll").wstring().c_str());
        ASSERT_NE(module, nullptr);
        {
            // The step through void (*)() avoids GCC's warning about casts between unrelated
            // function types. The pointer must have the exact signature of DllGetClassObject,
            // since the compiler can no longer check it.
            const auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, LPVOID*)>(
                reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
            ASSERT_NE(get, nullptr);
            com_ptr<IClassFactory> factory;
            ASSERT_EQ(get(CLSID_ModuleProbe, IID_IClassFactory, factory.put_void()), S_OK);
            com_ptr<IModuleProbe> probe;
            ASSERT_EQ(factory->CreateInstance(nullptr, platform::uuid_of<IModuleProbe>(),
                                              probe.put_void()),
                      S_OK);
            RecordingWindow window;
            wchar_t text[1024] = {};
            // The call goes through the probe so that the helper runs inside the loaded copy of
            // the module; a direct call would use the code linked into the test and miss the
            // folder being tested.
            EXPECT_EQ(probe->ErrorMessage(static_cast<HRESULT>(0x8004001E), window.get(), L"", text,
                                          1024),
                      S_OK);
            EXPECT_STREQ(text, c.text) << c.label;
            EXPECT_EQ(window.Take(), (std::vector<Posted>{{kNotRunning, 0}})) << c.label;
        }
        // The block above has already released the factory and the probe. Their code lives in the
        // module, so a release after FreeLibrary would call into unloaded memory.
        FreeLibrary(module);
    }
}

// The error boxes: each code's text under the product's name, with the error icon.
TEST(ErrorBoxes, PathAndUserNameTexts) {
    struct Case {
        int code;
        const wchar_t* text;
    };
    // Codes 0 and 2 have no text of their own and get the general one; the other five each add or
    // name a specific reason.
    const Case cases[] = {
        {1, L"Недопустимо использовать сетевой путь."},
        {6, L"Недопустимо использовать относительный путь."},
        {8, L"Недопустимо использовать маски."},
        {9, L"Путь задан некорректно. Длина пути превышает максимально допустимое значение."},
        {14, L"Путь задан некорректно. Допускается использовать маску только в конце пути."},
        {0, L"Путь задан некорректно."},
        {2, L"Путь задан некорректно."},
    };
    for (const Case& c : cases) {
        // A new script for each code keeps asked() down to the single box of that row. The answer
        // must be queued before the call, because the box is shown and answered inside it.
        UiScript script;
        script.AnswerMessageBox(IDOK);
        ShowPathError(nullptr, c.code);
        ASSERT_EQ(script.asked().size(), 1u) << c.code;
        EXPECT_EQ(script.asked()[0], std::wstring(L"message box: Корвейн | ") + c.text) << c.code;
    }
    UiScript script;
    script.AnswerMessageBox(IDOK).AnswerMessageBox(IDOK);
    ShowSystemVariablePathError(nullptr);
    EXPECT_TRUE(CheckUserNameGiven(L"ivanov", nullptr));
    EXPECT_FALSE(CheckUserNameGiven(nullptr, nullptr));
    EXPECT_FALSE(CheckUserNameGiven(L"", nullptr));
    // Three calls report a problem but only two boxes are expected, so two answers are queued. A
    // null name and an empty name both return false, yet just one of them shows the box; this list
    // does not tell which.
    const std::vector<std::wstring> expected = {
        L"message box: Корвейн | Вы не можете использовать системные переменные при задании пути.",
        L"message box: Корвейн | Имя пользователя не задано. Пожалуйста, укажите имя "
        L"пользователя."};
    EXPECT_EQ(script.asked(), expected);
}

// Path and text helpers.
TEST(TextHelpers, Tables) {
    struct Variable {
        const wchar_t* text;
        bool variable;
    };
    // A variable counts only at the very start and needs at least one character between its
    // percent signs. So "%%" fails, "%%%" passes with the middle sign as the name, and "C:\\%a%"
    // fails because of its position.
    for (const Variable& v :
         {Variable{L"%A%\\dir", true}, Variable{L"%windir%", true}, Variable{L"%%", false},
          Variable{L"%a", false}, Variable{L"%%%", true}, Variable{L"C:\\%a%", false},
          Variable{L"", false}}) {
        EXPECT_EQ(ContainsEnvironmentVariable(v.text), v.variable) << Narrow(v.text);
        // The two results differ by 4: 37 for an ordinary path, 33 for one that starts with a
        // variable. An empty text is treated as ordinary.
        EXPECT_EQ(PathCheckOptions(v.text), v.variable ? 33 : 37) << Narrow(v.text);
    }
    struct Trim {
        const wchar_t* text;
        const wchar_t* trimmed;
    };
    // Only the space character is trimmed, and only at the ends: tabs stay, and so does the space
    // inside "a b". A text of spaces alone becomes empty.
    for (const Trim& t : {Trim{L"  a b  ", L"a b"}, Trim{L"   ", L""}, Trim{L"", L""},
                          Trim{L"\ta\t", L"\ta\t"}, Trim{L"x", L"x"}}) {
        EXPECT_EQ(TrimSpaces(t.text), t.trimmed) << Narrow(t.text);
    }
    struct Tail {
        const wchar_t* path;
        const wchar_t* tail;
    };
    // The tail is the last folder and the file name. A path with a single separator or none comes
    // back whole. "/opt/a/b/c" gives its tail with a backslash, while "a/b\\c", which mixes both
    // separators, is returned unchanged.
    for (const Tail& t : {Tail{L"C:\\a\\b\\c.txt", L"b\\c.txt"}, Tail{L"/opt/a/b/c", L"b\\c"},
                          Tail{L"C:\\c.txt", L"C:\\c.txt"}, Tail{L"c.txt", L"c.txt"},
                          Tail{L"a/b\\c", L"a/b\\c"}, Tail{L"\\\\srv\\share\\x", L"share\\x"}}) {
        EXPECT_EQ(GetPathTail(t.path), t.tail) << Narrow(t.path);
    }
    EXPECT_EQ(GetPathTail(nullptr), L"");
    EXPECT_TRUE(BothBackslashes(L'\\', L'\\'));
    EXPECT_FALSE(BothBackslashes(L'\\', L'/'));
    struct Name {
        const wchar_t* name;
        bool valid;
    };
    // Digits alone, spaces alone and the empty text are refused, but digits beside letters are
    // fine. A space, dot or hyphen within the name passes; the other punctuation listed here makes
    // it invalid.
    for (const Name& n :
         {Name{L"srv-01", true}, Name{L"SRV", true}, Name{L"12345", false}, Name{L"   ", false},
          Name{L"", false}, Name{L"srv#1", false}, Name{L"a b", true}, Name{L"srv.domain", true},
          Name{L"a\\b", false}, Name{L"a/b", false}, Name{L"a?", false}, Name{L"a\"", false},
          Name{L"a'", false}, Name{L"a,b", false}, Name{L"~a", false}, Name{L"a`", false},
          Name{L"a:b", false}, Name{L"a;b", false}}) {
        EXPECT_EQ(IsValidComputerName(n.name), n.valid) << Narrow(n.name);
    }
    EXPECT_EQ(ScanAreaKindText(1), L"Мой компьютер");
    EXPECT_EQ(ScanAreaKindText(8), L"Объекты автозапуска");
    EXPECT_EQ(ScanAreaKindText(10), L"Папки общего доступа");
    EXPECT_EQ(ScanAreaKindText(9), L"Системная память");
    // A number without a text gives an empty string rather than a failure.
    EXPECT_EQ(ScanAreaKindText(2), L"");
    struct Group {
        LONG type;
        LONG group;
    };
    // The low byte is dropped and a single group bit is kept. When two are set the lower one wins:
    // 0x301 holds 0x200 and 0x100 and gives 0x100, and 0x3000 gives 0x1000. A type without a group
    // bit, such as 1, gives 0.
    for (const Group& g : {Group{0x1001, 0x1000}, Group{0x2001, 0x2000}, Group{0x4001, 0x4000},
                           Group{0x8000, 0x8000}, Group{513, 0x200}, Group{0x301, 0x100},
                           Group{1, 0}, Group{0x3000, 0x1000}}) {
        EXPECT_EQ(TaskTypeGroup(g.type), g.group) << g.type;
    }
    const GUID a = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Differs from the first GUID only in the leading field. The checks look at the sign of the
    // result, not its size, and require it to flip when the arguments are swapped.
    const GUID b = {2, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(CompareUuid(a, a), 0);
    EXPECT_LT(CompareUuid(a, b), 0);
    EXPECT_GT(CompareUuid(b, a), 0);
}

// SIDs become "domain\name" of this computer's accounts; anything else comes back unchanged.
TEST(TextHelpers, SidToAccountName) {
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    // S-1-22-1-uid is the form Samba uses for Unix users, so the test can build the SID of whoever
    // runs it without knowing the account beforehand.
    const std::wstring user_sid = L"S-1-22-1-" + std::to_wstring(getuid());
    const std::wstring account = SidToAccountName(user_sid);
    const std::string name = user->pw_name;
    // When there is no backslash, npos + 1 wraps to 0 and the whole text is compared, so this
    // check would pass without a domain. The next one catches that.
    EXPECT_EQ(account.substr(account.find(L'\\') + 1), std::wstring(name.begin(), name.end()));
    EXPECT_NE(account.find(L'\\'), std::wstring::npos) << "with the computer as domain";
    EXPECT_EQ(SidToAccountName(L"S-1-5-18"), L"NT AUTHORITY\\SYSTEM");
    EXPECT_EQ(SidToAccountName(L"S-1-1-0"), L"Everyone") << "no domain, no backslash";
    // These cover a well-formed SID whose uid is expected to have no account, a text that is no
    // SID, the empty text, and a domain SID that is not resolved here.
    for (const wchar_t* unchanged :
         {L"S-1-22-1-4000000000", L"not a sid", L"", L"S-1-5-21-1-2-3-500"}) {
        EXPECT_EQ(SidToAccountName(unchanged), unchanged) << Narrow(unchanged);
    }
}

// Packing and unpacking keep every field and fill the day of the week; fields out of range make
// no date and no text.
TEST(PackedDateTime, RoundTripAndBadFields) {
    // The third member is the day of the week, before the day: 4 is Thursday and 29 the date.
    const SYSTEMTIME time = {2024, 2, 4, 29, 13, 45, 30, 999};  // Thursday 29 February 2024
    const LONGLONG packed = SystemTimeToPackedDateTime(time);
    // The year takes the top 16 bits, then month, day, hour, minute and second take one byte each,
    // and the lowest byte stays 0. Here 07E8 is 2024, 02 the month, 1D is 29, 0D is 13, 2D is 45
    // and 1E is 30.
    EXPECT_EQ(static_cast<unsigned long long>(packed), 0x07E8021D0D2D1E00ull);
    SYSTEMTIME back{};
    ASSERT_TRUE(PackedDateTimeToSystemTime(packed, back));
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wMonth, 2);
    EXPECT_EQ(back.wDay, 29);
    EXPECT_EQ(back.wHour, 13);
    EXPECT_EQ(back.wMinute, 45);
    EXPECT_EQ(back.wSecond, 30);
    // The packed value has no room for the day of the week, so it must be worked out from the
    // date. The 999 milliseconds have no field either and come back as 0.
    EXPECT_EQ(back.wDayOfWeek, 4);
    EXPECT_EQ(back.wMilliseconds, 0);
    // The wording depends on the locale, so the test asks only that there is some text.
    EXPECT_FALSE(FormatPackedDateTime(packed, false).empty());
    EXPECT_FALSE(FormatPackedDateTime(packed, true).empty());

    // Builds values from fields that need not form a real date. The day of the week is passed as
    // 0, since it is not packed.
    auto pack = [](unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                   unsigned second) {
        const SYSTEMTIME t = {static_cast<WORD>(year),
                              static_cast<WORD>(month),
                              0,
                              static_cast<WORD>(day),
                              static_cast<WORD>(hour),
                              static_cast<WORD>(minute),
                              static_cast<WORD>(second),
                              0};
        return SystemTimeToPackedDateTime(t);
    };
    struct Case {
        const char* label;
        LONGLONG value;
        bool converts;
        bool text;
    };
    // Conversion and text have different lower limits: 1900 converts but has no text, 1901 has
    // both. Above, 2500 is the last year accepted. Month 0 and day 0 are let through, while month
    // 13, day 32, hour 24, minute 60 and second 60 are refused. The negative value is
    // 0x80FFFF0101000000, whose sign bit falls in the year field.
    const Case cases[] = {
        {"zero", 0, false, false},
        {"negative", static_cast<LONGLONG>(0xFFFF0101000000ull | 0x8000000000000000ull), false,
         false},
        {"year 2500", pack(2500, 12, 31, 23, 59, 59), true, true},
        {"year 2501", pack(2501, 1, 1, 0, 0, 0), false, false},
        {"year 1900", pack(1900, 6, 1, 0, 0, 0), true, false},
        {"year 1901", pack(1901, 6, 1, 0, 0, 0), true, true},
        {"month 0", pack(2020, 0, 5, 0, 0, 0), true, true},
        {"day 0", pack(2020, 5, 0, 0, 0, 0), true, true},
        {"month 13", pack(2020, 13, 1, 0, 0, 0), false, false},
        {"month 255", pack(2020, 255, 1, 0, 0, 0), false, false},
        {"day 32", pack(2020, 1, 32, 0, 0, 0), false, false},
        {"hour 24", pack(2020, 1, 1, 24, 0, 0), false, false},
        {"minute 60", pack(2020, 1, 1, 0, 60, 0), false, false},
        {"second 60", pack(2020, 1, 1, 0, 0, 60), false, false},
    };
    for (const Case& c : cases) {
        SYSTEMTIME out{};
        EXPECT_EQ(PackedDateTimeToSystemTime(c.value, out), c.converts) << c.label;
        EXPECT_EQ(!FormatPackedDateTime(c.value, false).empty(), c.text) << c.label;
    }
    std::tm tm{};
    // Fields too low for a tm are raised instead of refused: year 1800 becomes 1900, stored as 0,
    // month 0 becomes January, and day 0 becomes 1. The hour is kept, and tm_isdst is -1 so that
    // mktime decides about daylight saving itself.
    ASSERT_TRUE(PackedDateTimeToTm(pack(1800, 0, 0, 1, 2, 3), tm));
    EXPECT_EQ(tm.tm_year, 0);
    EXPECT_EQ(tm.tm_mon, 0);
    EXPECT_EQ(tm.tm_mday, 1);
    EXPECT_EQ(tm.tm_hour, 1);
    EXPECT_EQ(tm.tm_isdst, -1);

    SYSTEMTIME from_time{};
    // 86400 * 365 seconds is the start of 1971 in UTC, a plain positive time. Zero and negative
    // times, checked below, give no text.
    ASSERT_TRUE(TimeToSystemTime(86400 * 365, from_time));
    EXPECT_EQ(from_time.wMilliseconds, 0);
    EXPECT_EQ(FormatDateTime(0, false), L"");
    EXPECT_EQ(FormatDateTime(-5, true), L"");
    EXPECT_FALSE(FormatDateTime(86400 * 365, true).empty());
}

// The time format loses its seconds field, with the separator before it.
TEST(ShortTimeFormat, WithoutSeconds) {
    struct Case {
        const wchar_t* format;
        const wchar_t* separator;
        const wchar_t* shortened;
    };
    // The separator is removed only if it matches the one passed in: "HH.mm.ss" with ":" keeps its
    // last dot, with "." it does not. A separator after the seconds stays, so "s:mm" becomes
    // ":mm", and "tt" keeps its space. A format without seconds is unchanged.
    const Case cases[] = {
        {L"H:mm:ss", L":", L"H:mm"},   {L"HH:mm:ss tt", L":", L"HH:mm tt"},
        {L"h:mm:s", L":", L"h:mm"},    {L"HH.mm.ss", L":", L"HH.mm."},
        {L"HH.mm.ss", L".", L"HH.mm"}, {L"ss", L":", L""},
        {L"H:mm", L":", L"H:mm"},      {L"", L":", L""},
        {L"s:mm", L":", L":mm"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(consolesnap::detail::RemoveSeconds(c.format, c.separator), c.shortened)
            << Narrow(c.format);
    }
    // Unlike the table, this reads the locale of the user running the test, so the result holds
    // only where that locale uses this format.
    EXPECT_EQ(GetShortTimeFormat(), L"H:mm") << "the user's locale here";
}

// The folder picker: administrative shares of a remote computer come back as drive paths; the
// local one asks without a new-folder button unless allowed, starting in the initial folder.
TEST(FolderPicker, AnsweredByScript) {
    struct Case {
        const char* label;
        const wchar_t* computer;
        const wchar_t* answer;
        const wchar_t* result;
    };
    // A share is turned into a drive path only if it is a drive letter with "$" on the computer
    // asked about. The computer's name is compared without regard to case, but the letter keeps
    // its case: "\\\\srv\\d$" becomes "d:\\", with the backslash that marks the root. Ordinary
    // shares and other computers' shares stay as they are.
    const Case cases[] = {
        {"admin share folder", L"SRV", L"\\\\SRV\\D$\\Data\\x", L"D:\\Data\\x"},
        {"bare admin share", L"SRV", L"\\\\srv\\d$", L"d:\\"},
        {"plain share", L"SRV", L"\\\\SRV\\Public\\x", L"\\\\SRV\\Public\\x"},
        {"other computer", L"SRV", L"\\\\OTHER\\D$\\x", L"\\\\OTHER\\D$\\x"},
        {"local", L"localhost", L"/tmp", L"/tmp"},
    };
    for (const Case& c : cases) {
        UiScript script;
        script.Answer(platform::ui_host::QuestionKind::kBrowseFolder, {TRUE, c.answer});
        EXPECT_EQ(BrowseForFolder(nullptr, L"Выбор папки", c.computer, false, L""), c.result)
            << c.label;
        ASSERT_EQ(script.asked().size(), 1u);
        // Nothing follows the bar because the initial folder passed in is empty; the computer's
        // name does not show up in the question.
        EXPECT_EQ(script.asked()[0], L"browse folder: Выбор папки | ") << c.label;
    }
    UiScript cancelled;
    cancelled.Answer(platform::ui_host::QuestionKind::kBrowseFolder, {FALSE, L""});
    // Cancelling gives the empty string, not the initial folder, so a caller can tell it from a
    // choice.
    EXPECT_EQ(BrowseForFolder(nullptr, L"Выбор папки", L"", true, L"/tmp"), L"");
    ASSERT_EQ(cancelled.asked().size(), 1u);
    EXPECT_EQ(cancelled.asked()[0], L"browse folder: Выбор папки | /tmp")
        << "starts in the initial folder";
}

namespace {

// Holds its own copies of the texts, so the comparison after the call does not depend on the
// pointers lent to AddItem.
struct AddedItem {
    std::wstring name;
    std::wstring status;
    LONG command;
    LONG insertion;
    LONG flags;
    bool operator==(const AddedItem&) const = default;
};

class RecordingMenu final : public platform::RefCounted<IContextMenuCallback> {
public:
    HRESULT AddItem(CONTEXTMENUITEM* item) noexcept override {
        if (item == nullptr) return E_INVALIDARG;
        // A null text is recorded as "<null>" to keep it apart from an empty one; the expected
        // list below needs both. Building a std::wstring from a null pointer would be undefined.
        items.push_back({item->strName != nullptr ? item->strName : L"<null>",
                         item->strStatusBarText != nullptr ? item->strStatusBarText : L"<null>",
                         item->lCommandID, item->lInsertionPointID, item->fFlags});
        return S_OK;
    }
    std::vector<AddedItem> items;
};

}  // namespace

// Every item of the menu reaches the console's menu with its status-bar text, separators without
// texts.
TEST(ContextMenu, AddMenuItems) {
    const HMENU menu = CreatePopupMenu();
    ASSERT_NE(menu, nullptr);
    AppendMenuW(menu, MF_STRING, 169, L"Открыть");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 5000, L"Удалить");
    com_ptr<RecordingMenu> callback = platform::MakeRefCounted<RecordingMenu>();
    EXPECT_TRUE(AddMenuItems(menu, callback.get()));
    // Items arrive in menu order with their menu flags passed on; MF_STRING is 0 and so leaves no
    // trace. Command 169 has a status text, while 5000 has none and gets an empty string, not
    // null.
    const std::vector<AddedItem> expected = {
        {L"Открыть", L"доступ запрещен", 169, CCM_INSERTIONPOINTID_PRIMARY_TOP, 0},
        {L"<null>", L"<null>", 0, CCM_INSERTIONPOINTID_PRIMARY_TOP,
         static_cast<LONG>(MF_SEPARATOR)},
        {L"Удалить", L"", 5000, CCM_INSERTIONPOINTID_PRIMARY_TOP, static_cast<LONG>(MF_GRAYED)},
    };
    EXPECT_EQ(callback->items, expected);
    DestroyMenu(menu);
    // A null menu is not treated as a failure.
    EXPECT_TRUE(AddMenuItems(nullptr, callback.get()));
}

namespace {

// The console's windows as RefreshConsoleView walks them: the main frame, its MDI client that
// names the active child (unless activate is false), the child's view window and the result
// pane control in it. The MDI client and the view window are of the process's own classes.
class ConsoleWindows {
public:
    explicit ConsoleWindows(bool activate = true) {
        // Window class names are unique within the process, and registering this one twice would
        // fail. The static runs the registration once, though the test below builds two sets of
        // windows.
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &DefWindowProcW;
            wc.lpszClassName = L"SnapInTestFrame";
            return RegisterClassExW(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        main = CreateWindowExW(0, L"SnapInTestFrame", L"Консоль", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               100, 100, 600, 400, nullptr, nullptr, nullptr, nullptr);
        client = CreateWindowExW(0, L"MDIClient", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 580, 360,
                                 main, nullptr, nullptr, nullptr);
        child = CreateWindowExW(0, L"SnapInTestFrame", nullptr, WS_CHILD | WS_VISIBLE, 10, 10, 500,
                                300, client, nullptr, nullptr, nullptr);
        view = CreateWindowExW(0, L"MMCViewWindow", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 480, 280,
                               child, nullptr, nullptr, nullptr);
        // For a child window the menu argument carries the control identifier, here 12795. The
        // pane shares its class with the main frame and the MDI child, so the class name alone
        // cannot pick it out.
        pane =
            CreateWindowExW(0, L"SnapInTestFrame", nullptr, WS_CHILD | WS_VISIBLE, 200, 20, 200,
                            200, view, reinterpret_cast<HMENU>(INT_PTR{12795}), nullptr, nullptr);
        // Without this message no child is the active one, which is the state the test for a
        // missing view needs.
        if (activate) SendMessageW(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
    }
    // Destroying the main window destroys its descendants too, so the other handles need no
    // cleanup.
    ~ConsoleWindows() { DestroyWindow(main); }
    // A copy would destroy the same main window a second time.
    ConsoleWindows(const ConsoleWindows&) = delete;
    ConsoleWindows& operator=(const ConsoleWindows&) = delete;

    HWND main = nullptr, client = nullptr, child = nullptr, view = nullptr, pane = nullptr;
};

// A console that only knows its main window.
class MainWindowConsole final : public platform::testing::ConsoleStub<> {
public:
    explicit MainWindowConsole(HWND main) : main_(main) {}
    HRESULT GetMainWindow(HWND* window) noexcept override {
        *window = main_;
        return main_ != nullptr ? S_OK : E_FAIL;
    }

private:
    // Not owned: ConsoleWindows creates and destroys it, and must outlive any call that uses the
    // handle.
    HWND main_;
};

struct Delivered {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    bool operator==(const Delivered&) const = default;
};

// The input messages the thread's queue delivers.
std::vector<Delivered> TakeInput() {
    std::vector<Delivered> delivered;
    MSG msg{};
    // The null window takes messages for all windows of this thread, so a call also serves to
    // empty the queue. Moves, paints and the like are removed and dropped. Nothing is translated
    // or dispatched, so no window reacts and F5 produces no further messages.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONUP ||
            msg.message == WM_KEYDOWN || msg.message == WM_KEYUP) {
            delivered.push_back({msg.hwnd, msg.message, msg.wParam, msg.lParam});
        }
    }
    return delivered;
}

}  // namespace

// The refresh clicks the result pane 5 pixels inside its corner and presses F5 there, through
// the input queue, and puts the pointer back; any missing step gives false and no input.
TEST(ConsoleView, RefreshInjectsClickAndF5) {
    ConsoleWindows windows;
    ASSERT_NE(windows.pane, nullptr);
    com_ptr<MainWindowConsole> console = platform::MakeRefCounted<MainWindowConsole>(windows.main);
    // The refresh refuses to work unless the console is in front, and key presses go to the window
    // with the focus, so both are set up first.
    SetForegroundWindow(windows.main);
    SetFocus(windows.pane);
    TakeInput();
    // The pane lies more than 300 pixels to the right of this point, so clicking it really moves
    // the pointer, and finding 7 and 9 again afterwards proves that it was put back. Draining the
    // queue again keeps the setup out of the result.
    SetCursorPos(7, 9);
    TakeInput();

    ASSERT_TRUE(RefreshConsoleView(console.get()));
    POINT pointer{};
    GetCursorPos(&pointer);
    EXPECT_EQ(pointer.x, 7);
    EXPECT_EQ(pointer.y, 9);
    // Mouse messages carry client coordinates, x in the low word and y in the high word, so this
    // is 0x00050005 measured from the pane's own corner.
    const LPARAM corner = MAKELPARAM(5, 5);
    const std::vector<Delivered> expected = {
        {windows.pane, WM_LBUTTONDOWN, MK_LBUTTON, corner},
        {windows.pane, WM_LBUTTONUP, 0, corner},
        {windows.pane, WM_KEYDOWN, VK_F5, 0},
    };
    const std::vector<Delivered> delivered = TakeInput();
    // TakeInput would also keep a WM_KEYUP, so a count of three means that no release of F5 was
    // delivered. The test stops here on another count because the entries are indexed below.
    ASSERT_EQ(delivered.size(), 3u);
    // The two clicks are compared by window, message and position. The key press is checked apart,
    // without its lparam, which holds the repeat count and scan code rather than a position.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(delivered[i].window, expected[i].window) << i;
        EXPECT_EQ(delivered[i].message, expected[i].message) << i;
        EXPECT_EQ(delivered[i].lparam, expected[i].lparam) << i;
    }
    EXPECT_EQ(delivered[2].message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(delivered[2].wparam, static_cast<WPARAM>(VK_F5));
    EXPECT_EQ(delivered[2].window, windows.pane);

    {
        ConsoleWindows idle(false);
        com_ptr<MainWindowConsole> idle_console =
            platform::MakeRefCounted<MainWindowConsole>(idle.main);
        // Puts this console in front so that the missing active child is the one reason left for
        // refusing. The windows go away at the end of the block.
        SetForegroundWindow(idle.main);
        EXPECT_FALSE(RefreshConsoleView(idle_console.get())) << "no active view";
    }
    // A separate top-level window takes the foreground while the first console keeps its active
    // child and pane, so only the foreground check can make the next call fail.
    const HWND other =
        CreateWindowExW(0, L"SnapInTestFrame", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 10,
                        10, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
    EXPECT_FALSE(RefreshConsoleView(console.get())) << "the console is not in front";
    DestroyWindow(other);
    EXPECT_FALSE(RefreshConsoleView(nullptr));
    // One check for all three refused calls: no click or key press was queued since the successful
    // refresh was read back.
    EXPECT_TRUE(TakeInput().empty());
}
