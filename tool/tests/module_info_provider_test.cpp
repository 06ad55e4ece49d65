// The module information of real modules: a complete version resource, one without a product
// name, one without a translation table (the line-85 failure), and files without any.
#include "tool/system/module_info_provider.h"

#include "tool/system/win32exception.h"

#include "kernel/winerror.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Widens the folder one char at a time with no decoding, so the path comes out right only while
// TOOL_TEST_MODULES is plain ASCII.
std::wstring ModulePath(const std::wstring& name) {
    const std::string folder = TOOL_TEST_MODULES;
    return std::wstring(folder.begin(), folder.end()) + L"/" + name;
}

TEST(ReadModuleInfo, ReadsVersionsAndTexts) {
    const std::wstring path = ModulePath(L"toolver_versioned.dll");
    const auto info = winapi::ReadModuleInfo(path);
    EXPECT_FALSE(info->version_info_missing);
    // The number packs four 16-bit parts, highest first: 0x0008, 0x0001, 0x0002, 0x0003 is
    // 8.1.2.3.
    EXPECT_EQ(info->file_version, 0x0008000100020003ull);
    EXPECT_EQ(info->product_version, 0x0008000100000000ull);
    EXPECT_EQ(info->file_name, L"toolver_versioned.dll");
    // The folder keeps its trailing separator, hence the + 1; folder and file name then join
    // without adding one.
    EXPECT_EQ(info->folder, path.substr(0, path.rfind(L'/') + 1));
    EXPECT_EQ(info->product_name, L"Защита серверов");
    EXPECT_EQ(info->company_name, L"Лаборатория");
    EXPECT_EQ(info->file_version_text, L"8.1.2.3");
    EXPECT_EQ(info->product_version_text, L"8.1");
}

// Missing texts take their defaults: the file name for the product, "0.0.0.0" for a version.
TEST(ReadModuleInfo, MissingTextsTakeDefaults) {
    const auto info = winapi::ReadModuleInfo(ModulePath(L"toolver_unnamed.dll"));
    EXPECT_FALSE(info->version_info_missing);
    EXPECT_EQ(info->product_name, L"toolver_unnamed.dll");
    // Unlike the product name and version, an absent company name gets no replacement text.
    EXPECT_EQ(info->company_name, L"");
    EXPECT_EQ(info->file_version_text, L"1.0.0.0");
    EXPECT_EQ(info->product_version_text, L"0.0.0.0");
}

TEST(ReadModuleInfo, FilesWithoutVersionResource) {
    struct Case {
        const char* label;
        std::wstring path;
        std::wstring file_name;
        // With no separator in the path, the folder is expected to equal the whole name, not to be
        // empty.
        std::wstring folder;
    } cases[] = {
        {"not a module", L"/proc/self/status", L"status", L"/proc/self/"},
        {"windows path", L"C:\\Program Files\\app.exe", L"app.exe", L"C:\\Program Files\\"},
        {"no separator", L"no_such_file.exe", L"no_such_file.exe", L"no_such_file.exe"},
    };
    for (const Case& c : cases) {
        const auto info = winapi::ReadModuleInfo(c.path);
        // A missing resource is reported by this flag, not by an exception, and the texts stay
        // empty instead of taking the defaults above.
        EXPECT_TRUE(info->version_info_missing) << c.label;
        EXPECT_EQ(info->file_name, c.file_name) << c.label;
        EXPECT_EQ(info->folder, c.folder) << c.label;
        EXPECT_EQ(info->product_name, L"") << c.label;
        EXPECT_EQ(info->file_version_text, L"") << c.label;
        EXPECT_EQ(info->file_version, 0u) << c.label;
    }
}

TEST(ReadModuleInfo, NoTranslationTableThrowsWithLine85) {
    try {
        winapi::ReadModuleInfo(ModulePath(L"toolver_untranslated.dll"));
        // Without this, a call that returns normally would skip the catch block and the test would
        // pass.
        ADD_FAILURE() << "read without a translation table";
    } catch (const error::win32exception& e) {
        // The line is checked here and again within the message, so both must change together.
        EXPECT_EQ(e.line(), 85);
        EXPECT_EQ(e.code(), ERROR_RESOURCE_TYPE_NOT_FOUND);
        EXPECT_STREQ(e.what(),
                     "winapi error occured at source tool/system/module_info_provider(85): "
                     "error code 1813");
    }
}

}  // namespace
