// ston, split_path and the wide-to-ANSI conversion.
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tool/system/split_path.h"
#include "tool/system/ston.h"
#include "tool/system/strconv.h"
#include "tool/system/winapi.h"

// Strict and lenient reading differ only in what may follow the number; both must refuse
// text without a number and numbers out of int's range.
TEST(Ston, StrictAndLenient) {
    struct Case {
        const char* text;
        bool lenient_ok;
        int lenient;
        bool strict_ok;
    };
    const Case cases[] = {
        {"42", true, 42, true},          {"42abc", true, 42, false},
        {"  -17", true, -17, true},      {"+5", true, 5, true},
        {"42 ", true, 42, false},        {"abc", false, 0, false},
        {"", false, 0, false},           {" ", false, 0, false},
        {"-", false, 0, false},          {"2147483647", true, 2147483647, true},
        {"2147483648", false, 0, false}, {"-2147483649", false, 0, false},
        {"100abc", true, 100, false},    {"1,000", true, 1, false},
    };
    for (const Case& c : cases) {
        const std::string narrow = c.text;
        const std::wstring wide(narrow.begin(), narrow.end());
        for (const bool strict : {false, true}) {
            const bool ok = strict ? c.strict_ok : c.lenient_ok;
            SCOPED_TRACE(std::string("'") + c.text + "' strict=" + (strict ? "1" : "0"));
            if (ok) {
                EXPECT_EQ(winapi::ston(narrow, strict), c.lenient);
                EXPECT_EQ(winapi::ston(wide, strict), c.lenient);
                continue;
            }
            for (int form = 0; form < 2; ++form) {
                try {
                    form == 0 ? winapi::ston(narrow, strict) : winapi::ston(wide, strict);
                    ADD_FAILURE() << "no error, form " << form;
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "ston(): conversion failed");
                }
            }
        }
    }
}

// The split rules: "\" and "/" both separate folders (a module path here has "/", and its
// name must not take the folders along), the drive ends at the first ":", and a point inside the
// folder part is not an extension.
TEST(SplitPath, Parts) {
    struct Case {
        const char* path;
        const char* drive;
        const char* folder;
        const char* name;
        const char* extension;
    };
    const Case cases[] = {
        {"C:\\dir\\sub\\file.ext", "C", "\\dir\\sub\\", "file", "ext"},
        {"file", "", "", "file", ""},
        {"C:\\dir.d\\file", "C", "\\dir.d\\", "file", ""},
        {"", "", "", "", ""},
        {"C:", "C", "", "", ""},
        {"dir\\", "", "dir\\", "", ""},
        {"a.b.c", "", "", "a.b", "c"},
        {".hidden", "", "", "", "hidden"},
        {"name.", "", "", "name", ""},
        {"/usr/bin/mmc.exe", "", "/usr/bin/", "mmc", "exe"},
        {"/opt/console/bin/console", "", "/opt/console/bin/", "console", ""},
        {"/opt/v1.2/run", "", "/opt/v1.2/", "run", ""},
        {"C:\\dir/sub\\f.txt", "C", "\\dir/sub\\", "f", "txt"},
        {"C:/dir\\sub/f", "C", "/dir\\sub/", "f", ""},
        {"/", "", "/", "", ""},
        {"\\\\server\\share\\f.txt", "", "\\\\server\\share\\", "f", "txt"},
        {"x\\y:z\\w.v", "x\\y", "z\\", "w", "v"},
        {"x\\:y", "x\\", "", "y", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string drive = "#", folder = "#", name = "#", extension = "#";
        winapi::split_path(c.path, &drive, &folder, &name, &extension);
        EXPECT_EQ(drive, c.drive);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(extension, c.extension);

        const std::string path = c.path;
        std::wstring wide_name = L"#";
        winapi::split_path(std::wstring(path.begin(), path.end()), nullptr, nullptr, &wide_name,
                           nullptr);
        EXPECT_EQ(wide_name, std::wstring(name.begin(), name.end()));
    }
}

// The executable's own path splits into its folder and its bare name, as a sink named after the
// program needs it.
TEST(SplitPath, ModuleFileNameGivesTheProgramName) {
    std::string folder;
    std::string name;
    std::string extension;
    winapi::split_path(winapi::module_file_name(), nullptr, &folder, &name, &extension);
    EXPECT_EQ(name, "tool_tests");
    EXPECT_EQ(extension, "");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');

    std::wstring wide_name;
    winapi::split_path(winapi::module_file_name_w(), nullptr, nullptr, &wide_name, nullptr);
    EXPECT_EQ(wide_name, L"tool_tests");
}

// Wide configuration values go to the ANSI code page (1251 by default); a character it lacks
// fails the whole text with the conversion error instead of becoming '?', so a path or a pipe
// name never changes silently.
TEST(ConvToChar, WideToAnsi) {
    EXPECT_EQ(winapi::conv_to_char(L""), "");
    EXPECT_EQ(winapi::conv_to_char(L"logging=on"), "logging=on");
    EXPECT_EQ(winapi::conv_to_char(L"\x0422\x0435\x0441\x0442"), "\xD2\xE5\xF1\xF2");
    EXPECT_EQ(winapi::conv_to_char(std::wstring(L"a\0b", 3)), std::string("a\0b", 3))
        << "embedded NUL kept";

    const std::wstring unconvertible[] = {
        L"a\x4E2D"
        L"b",                                                  // a character 1251 lacks
        L"C:\\trace\\\xE9t\xE9.log",                           // e-acute is not in 1251 either
        std::wstring(L"pipe") + static_cast<wchar_t>(0xD800),  // a lone surrogate
    };
    for (const std::wstring& text : unconvertible) {
        try {
            const std::string converted = winapi::conv_to_char(text);
            ADD_FAILURE() << "converted to '" << converted << "'";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "conv_to_char called wcstombs() and failed.");
        }
    }
}
