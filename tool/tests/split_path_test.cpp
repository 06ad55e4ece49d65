// Splitting a path into drive, folder, name and extension.
#include "tool/system/split_path.h"

#include "tool/system/winapi.h"

#include <gtest/gtest.h>

#include <string>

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
