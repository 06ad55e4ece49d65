// The text library loader: textpack before listpane, the folder's separator, the two errors,
// owned and borrowed libraries, long texts and the folder of a loaded module.
#include "localizer_test_support.h"

#include "localizer/general_localizer.h"

#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

class TextLibraryLoader : public platform::testing::TempFolderTest {
protected:
    // A folder holding copies of the libraries asked for.
    std::wstring Folder(const char* name, bool listpane, bool textpack) {
        const fs::path folder = root() / name;
        fs::create_directories(folder);
        if (listpane) fs::copy_file(LISTPANE_LIBRARY, folder / "liblistpane.so");
        if (textpack) fs::copy_file(TEXTPACK_LIBRARY, folder / "libtextpack.so");
        return folder.wstring();
    }
    static bool Loaded(const std::wstring& path) {
        return GetModuleHandleW(path.c_str()) != nullptr;
    }
};

std::string Message(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "<no error>";
}

}  // namespace

// textpack replaces listpane when both are there; each alone serves its own texts.
TEST_F(TextLibraryLoader, TextpackBeforeListpane) {
    struct Case {
        const char* label;
        bool listpane;
        bool textpack;
        const wchar_t* running;
        const wchar_t* completed;  // textpack lacks it
    };
    const Case cases[] = {
        {"both", true, true, L"Выполняется (textpack)", L""},
        {"textpack", false, true, L"Выполняется (textpack)", L""},
        {"listpane", true, false, L"Выполняется", L"Завершена"},
    };
    for (const Case& c : cases) {
        const std::wstring folder = Folder(c.label, c.listpane, c.textpack);
        const CGeneralLocalizer texts(folder.c_str(), 4096);
        EXPECT_EQ(texts.LoadText(138), c.running) << c.label;
        EXPECT_EQ(texts.LoadText(145), c.completed) << c.label;
    }
}

// A folder without a trailing separator gets "\"; one ending in "\" or "/" is used as it is.
TEST_F(TextLibraryLoader, FolderSeparator) {
    const std::wstring folder = Folder("separators", true, false);
    for (const std::wstring& given : {folder, folder + L"/", folder + L"\\"}) {
        const CGeneralLocalizer texts(given.c_str(), 4096);
        EXPECT_EQ(texts.LoadText(138), L"Выполняется") << fs::path(given).string();
        EXPECT_EQ(fs::path(GetModuleFolder(L"listpane.dll")).wstring(), folder + L"\\");
    }
}

// Without either library, and for null arguments, construction fails with its message and
// nothing stays loaded.
TEST_F(TextLibraryLoader, Errors) {
    const std::wstring empty = Folder("empty", false, false);
    EXPECT_EQ(Message([&] { CGeneralLocalizer texts(empty.c_str(), 4096); }),
              "Failed to load localization library");
    EXPECT_EQ(Message([&] { ScanSettingsTreeWriter texts(empty.c_str(), 4096); }),
              "Failed to load localization library");
    EXPECT_EQ(Message([] { CGeneralLocalizer texts(static_cast<const wchar_t*>(nullptr), 4096); }),
              "Invalid parameter");
    EXPECT_EQ(Message([] { CGeneralLocalizer texts(static_cast<HMODULE>(nullptr), 4096); }),
              "Invalid parameter");
    EXPECT_EQ(Message([] { ScanSettingsTreeWriter texts(static_cast<HMODULE>(nullptr), 4096); }),
              "Invalid parameter");
    EXPECT_EQ(GetModuleHandleW(L"listpane.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleW(L"textpack.dll"), nullptr);
}

// A loading object frees its library; a borrowing one never does.
TEST_F(TextLibraryLoader, OwnedAndBorrowed) {
    const std::wstring folder = Folder("owned", true, false);
    const std::wstring library = folder + L"/liblistpane.so";
    HMODULE module = nullptr;
    {
        const CGeneralLocalizer owner(folder.c_str(), 4096);
        module = owner.GetModule();
        ASSERT_NE(module, nullptr);
        EXPECT_TRUE(Loaded(library));
        {
            const CGeneralLocalizer borrower(module, 4096);
            const ScanSettingsTreeWriter writer(module, 4096);
            const SettingsTextBuilder builder(module);
            EXPECT_EQ(borrower.LoadText(145), L"Завершена");
            EXPECT_EQ(writer.LoadText(145), L"Завершена");
            EXPECT_EQ(builder.LoadText(145), L"Завершена");
        }
        EXPECT_TRUE(Loaded(library)) << "borrowers leave the library loaded";
        EXPECT_EQ(owner.LoadText(145), L"Завершена");
    }
    EXPECT_FALSE(Loaded(library)) << "the owner frees it";
    {
        const ScanSettingsTreeWriter writer(folder.c_str(), 4096);
        EXPECT_EQ(writer.LoadText(138), L"Выполняется");
        EXPECT_TRUE(Loaded(library));
    }
    EXPECT_FALSE(Loaded(library));
}

// A text longer than the buffer comes back cut to 1023 characters; a missing one is empty.
TEST_F(TextLibraryLoader, LongAndMissingTexts) {
    const std::wstring folder = Folder("long", false, true);
    const CGeneralLocalizer texts(folder.c_str(), 4096);
    EXPECT_EQ(texts.LoadText(9000), std::wstring(1023, L'Я'));
    EXPECT_EQ(texts.LoadText(9001), L"");
}

// The folder of a loaded module ends in "\"; a module that is not loaded, or null, gives "".
TEST_F(TextLibraryLoader, ModuleFolder) {
    EXPECT_EQ(GetModuleFolder(nullptr), L"");
    EXPECT_EQ(GetModuleFolder(L"listpane.dll"), L"");
    const std::wstring folder = Folder("loaded", true, false);
    const CGeneralLocalizer texts(folder.c_str(), 4096);
    EXPECT_EQ(GetModuleFolder(L"listpane.dll"), folder + L"\\");
}

// Texts are joined with the separator between two of them; null is refused.
TEST(TextJoinerTest, Joins) {
    TextJoiner days(L", ");
    EXPECT_EQ(days.Text(), L"");
    EXPECT_FALSE(days.Append(nullptr));
    EXPECT_TRUE(days.Append(L"пн."));
    EXPECT_TRUE(days.Append(L""));
    EXPECT_TRUE(days.Append(L"вс."));
    EXPECT_EQ(days.Text(), L"пн., , вс.");
    TextJoiner plain(nullptr);
    plain.Append(L"a");
    plain.Append(L"b");
    EXPECT_EQ(plain.Text(), L"ab");
}
