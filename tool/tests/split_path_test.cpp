// Splitting a Windows path into drive, folder, name and extension.
#include "tool/system/split_path.h"

#include <gtest/gtest.h>

#include <string>

// The split rules: only "\" separates folders, the drive ends at the first ":", and a point
// inside the folder part is not an extension.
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
        {"/usr/bin/mmc.exe", "", "", "/usr/bin/mmc", "exe"},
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
