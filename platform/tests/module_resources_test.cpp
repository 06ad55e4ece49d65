// Resources compiled by rescomp into real modules and read back through the loaders: every
// kind byte-exact with Cyrillic texts, lookups kept apart by module, and the localization
// library replacing its base's texts.
#include "kernel/module_resources.h"

#include "kernel/last_error.h"
#include "kernel/module_loader.h"
#include "kernel/winerror.h"
#include "user/dialog_template.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::wstring ModulePath(const std::wstring& name) {
    const std::string folder = TEST_MODULE_DIR;
    return std::wstring(folder.begin(), folder.end()) + L"/" + name;
}

// A file that can't be opened gives an empty vector and no error, so an empty result may mean a
// wrong path.
std::vector<BYTE> FileBytes(const std::string& name) {
    std::ifstream in(std::string(MODULE_TEST_DATA) + "/resources/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An absent string and an empty one both come back as L"".
std::wstring String(HMODULE module, UINT id) {
    wchar_t buffer[1024];
    const int length = LoadStringW(module, id, buffer, 1024);
    return std::wstring(buffer, static_cast<std::size_t>(length));
}

// Copies the bytes out, so the result doesn't depend on the module staying loaded. An absent
// resource gives an empty vector.
std::vector<BYTE> Data(HMODULE module, LPCWSTR type, WORD id) {
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return {};
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    return {bytes, bytes + SizeofResource(module, found)};
}

// Keeps both modules loaded during each test, so that resources with equal numbers exist side by
// side and a lookup that mixes up modules shows.
class ModuleResources : public ::testing::Test {
protected:
    void SetUp() override {
        alpha_ = LoadLibraryW(ModulePath(L"resalpha.dll").c_str());
        beta_ = LoadLibraryW(ModulePath(L"resbeta.dll").c_str());
        ASSERT_NE(alpha_, nullptr);
        ASSERT_NE(beta_, nullptr);
    }
    void TearDown() override {
        FreeLibrary(alpha_);
        FreeLibrary(beta_);
    }

    HMODULE alpha_ = nullptr;
    HMODULE beta_ = nullptr;
};

// Equal numbers in two modules and the executable keep their own texts.
TEST_F(ModuleResources, StringsComeFromTheirOwnModule) {
    // Strings are stored in blocks of 16: block id / 16 + 1, slot id % 16. 174 and 175 are slots
    // 14 and 15 of block 11; 0 is an unused slot of block 1, which id 1 makes present; 3000 falls
    // in block 188, which alpha lacks. 65536 + 174 would find 174 if the id were cut to 16 bits.
    struct Case {
        const char* label;
        HMODULE module;
        UINT id;
        std::wstring text;
    } cases[] = {
        {"alpha 174", alpha_, 174, L"Изменение этого параметра запрещено текущей политикой."},
        {"alpha 175, same block", alpha_, 175, L"Последняя строка блока"},
        {"alpha 1, first block", alpha_, 1, L"Альфа"},
        {"alpha 65535, last block", alpha_, 65535, L"Последний номер"},
        {"alpha absent in a present block", alpha_, 0, L""},
        {"alpha absent block", alpha_, 3000, L""},
        {"beta 174", beta_, 174, L"Бета: другой текст"},
        {"beta 1", beta_, 1, L"Бета"},
        {"beta lacks 175", beta_, 175, L""},
        {"executable 174", nullptr, 174, L"Текст исполняемого файла"},
        {"executable lacks 1", nullptr, 1, L""},
        {"id above 65535", alpha_, 65536 + 174, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(String(c.module, c.id), c.text) << c.label;
}

// The read limit: cchBufferMax - 1 characters and a NUL; 0 gives the text in place.
TEST_F(ModuleResources, LoadStringCutsToTheBuffer) {
    wchar_t buffer[8];
    std::wmemset(buffer, L'#', 8);
    // "Альфа" has five characters: a buffer of 3 takes two and the NUL, a buffer of 1 the NUL
    // alone.
    EXPECT_EQ(LoadStringW(alpha_, 1, buffer, 3), 2);
    EXPECT_EQ(std::wstring(buffer), L"Ал");
    EXPECT_EQ(LoadStringW(alpha_, 1, buffer, 1), 0);
    EXPECT_EQ(buffer[0], L'\0');

    // With a size of 0 the buffer argument is the address of a pointer, which is set to the text
    // inside the resource. The returned count gives its length, so the comparison doesn't rely on
    // a NUL after it.
    const wchar_t* in_place = nullptr;
    EXPECT_EQ(LoadStringW(alpha_, 174, reinterpret_cast<LPWSTR>(&in_place), 0), 54);
    ASSERT_NE(in_place, nullptr);
    EXPECT_EQ(std::wstring(in_place, 54),
              L"Изменение этого параметра запрещено текущей политикой.");

    // The size-1 call left a NUL in buffer[0], so the buffer is filled again to show that the
    // failing call writes its own. Id 2 is an unused slot in a block that exists.
    std::wmemset(buffer, L'#', 8);
    EXPECT_EQ(LoadStringW(alpha_, 2, buffer, 8), 0);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(LoadStringW(alpha_, 1, nullptr, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ModuleResources, FindResourceReportsWhatIsMissing) {
    // The error names the level that fails. Beta has no menus at all, so the type is missing;
    // alpha has dialogs but no 213, so the name is. A type given as the text "dialog" isn't the
    // numbered RT_DIALOG, while "#212" is read as the number 212.
    struct Case {
        const char* label;
        HMODULE module;
        LPCWSTR name;
        LPCWSTR type;
        DWORD error;  // 0: found
    } cases[] = {
        {"dialog by number", alpha_, MAKEINTRESOURCEW(212), RT_DIALOG, 0},
        {"dialog by #text", alpha_, L"#212", RT_DIALOG, 0},
        {"registry type by text, any case", alpha_, MAKEINTRESOURCEW(212), L"dialog",
         ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"absent name", alpha_, MAKEINTRESOURCEW(213), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"absent type", beta_, MAKEINTRESOURCEW(100), RT_MENU, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"bad #text", alpha_, L"#21x", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        const HRSRC found = FindResourceW(c.module, c.name, c.type);
        EXPECT_EQ(found == nullptr, c.error != 0) << c.label;
        if (c.error != 0) {
            EXPECT_EQ(GetLastError(), c.error) << c.label;
        }
    }
    // The Ex form takes the type before the name, the reverse of FindResourceW. The dialog is
    // there for language 1049, so asking for 1033 fails at the language level, with no fallback.
    EXPECT_EQ(FindResourceExW(alpha_, RT_DIALOG, MAKEINTRESOURCEW(212), 1049) != nullptr, true);
    EXPECT_EQ(FindResourceExW(alpha_, RT_DIALOG, MAKEINTRESOURCEW(212), 1033), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_LANG_NOT_FOUND);
    // A module without resources of its own.
    EXPECT_EQ(
        FindResourceW(reinterpret_cast<HMODULE>(&LoadLibraryW), MAKEINTRESOURCEW(1), RT_STRING),
        nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
}

TEST_F(ModuleResources, DialogTemplateRoundTrips) {
    const std::vector<BYTE> bytes = Data(alpha_, RT_DIALOG, 212);
    platform::DialogTemplate dialog;
    std::string error;
    ASSERT_TRUE(platform::ReadDialogTemplate(bytes.data(), bytes.size(), dialog, error)) << error;
    // DS_SETFONT says that a font follows in the template, which has_font, typeface and point_size
    // then confirm.
    EXPECT_EQ(dialog.style, 0x80000000u | 0x00C00000u | 0x80u | DS_SETFONT);
    EXPECT_EQ(dialog.cx, 249);
    EXPECT_EQ(dialog.cy, 66);
    EXPECT_EQ(dialog.title, L"Ожидание");
    EXPECT_TRUE(dialog.has_font);
    EXPECT_EQ(dialog.typeface, L"MS Shell Dlg");
    EXPECT_EQ(dialog.point_size, 8);
    ASSERT_EQ(dialog.items.size(), 3u);

    const platform::DialogItemTemplate& label = dialog.items[0];
    EXPECT_EQ(label.id, 0xFFFFFFFFu);
    EXPECT_TRUE(label.window_class.is_ordinal);
    EXPECT_EQ(label.window_class.ordinal, 0x0082);
    EXPECT_EQ(label.style, 0x40000000u | 0x10000000u | 0x00020000u);
    EXPECT_EQ(label.title.text, L"Подождите, идёт операция…");

    const platform::DialogItemTemplate& list = dialog.items[1];
    EXPECT_EQ(list.id, 201u);
    EXPECT_EQ(list.window_class.text, L"SysListView32");
    EXPECT_EQ(list.style, 0x40000000u | 0x10000000u | 0x1u | 0x1000u | 0x8u);
    EXPECT_EQ(list.ex_style, 0x200u);
    EXPECT_EQ(list.cx, 243);
    EXPECT_EQ(list.cy, 122);

    const platform::DialogItemTemplate& cancel = dialog.items[2];
    EXPECT_EQ(cancel.id, 2u);
    EXPECT_EQ(cancel.window_class.ordinal, 0x0080);
    EXPECT_EQ(cancel.style, 0x40000000u | 0x10000000u | 0x00010000u);
    EXPECT_EQ(cancel.x, 96);
    EXPECT_EQ(cancel.y, 45);
    EXPECT_EQ(cancel.title.text, L"Отмена");
}

// The MENU template words, in order: header, popup, its items, then the last top item.
TEST_F(ModuleResources, MenuAndToolbarTemplatesAreTheDocumentedWords) {
    std::vector<BYTE> expected;
    auto word = [&expected](unsigned value) {
        expected.push_back(static_cast<BYTE>(value));
        expected.push_back(static_cast<BYTE>(value >> 8));
    };
    auto text = [&word](const std::u16string& units) {
        for (const char16_t unit : units) word(unit);
        word(0);
    };
    // The header is two zero words. A popup has flags and text but no id; other items have flags,
    // id and text, and a separator is all zeros. 0x80 marks the last item of its level: once for
    // 102, which closes the popup, and once for 103, which closes the top level.
    word(0), word(0);
    word(0x10), text(u"&Файл");
    word(0), word(101), text(u"&Открыть");
    word(0), word(0), text(u"");
    word(0x80 | 0x1), word(102), text(u"В&ыход");
    word(0x80 | 0x8), word(103), text(u"&Справка");
    EXPECT_EQ(Data(alpha_, RT_MENU, 100), expected);

    const std::vector<BYTE> toolbar = {1, 0, 16, 0, 15, 0, 3, 0, 101, 0, 0, 0, 102, 0};
    EXPECT_EQ(Data(alpha_, RT_TOOLBAR, 100), toolbar);
}

TEST_F(ModuleResources, BitmapsAndIconsKeepTheirFileBytes) {
    const std::vector<BYTE> bmp = FileBytes("two.bmp");
    ASSERT_GT(bmp.size(), 14u);
    // The resource leaves out the 14-byte file header that a .bmp starts with.
    EXPECT_EQ(Data(alpha_, RT_BITMAP, 109), std::vector<BYTE>(bmp.begin() + 14, bmp.end()));

    const std::vector<BYTE> ico = FileBytes("app.ico");
    const std::vector<BYTE> group = Data(alpha_, RT_GROUP_ICON, 1);
    // 6 header bytes and 14 for each of two images, 34 in all. A file entry has 16 since it ends
    // in a 4-byte offset, where the group entry has a 2-byte icon id; the 12 bytes before are the
    // same in both.
    ASSERT_EQ(group.size(), 6u + 2 * 14);
    EXPECT_EQ(group[4], 2);
    for (int i = 0; i < 2; ++i) {
        const BYTE* entry = ico.data() + 6 + 16 * i;
        const BYTE* grouped = group.data() + 6 + 14 * i;
        EXPECT_EQ(std::memcmp(entry, grouped, 12), 0) << i;
        const WORD id = static_cast<WORD>(grouped[12] | (grouped[13] << 8));
        DWORD size = 0, offset = 0;
        // Bytes 8 to 11 hold the image size and 12 to 15 its place in the file; together they cut
        // out what the RT_ICON resource must hold.
        std::memcpy(&size, entry + 8, 4);
        std::memcpy(&offset, entry + 12, 4);
        EXPECT_EQ(Data(alpha_, RT_ICON, id),
                  std::vector<BYTE>(ico.begin() + offset, ico.begin() + offset + size))
            << i;
    }
}

// The localization library answers with its own texts and dialog, under the base's numbers.
TEST_F(ModuleResources, LocalizationLibraryReplacesTexts) {
    // Both modules hold 174, and the handle alone decides which text comes back; loading the
    // library changes nothing for alpha_.
    const HMODULE localized = LoadLibraryW(ModulePath(L"resalpha_ru.dll").c_str());
    ASSERT_NE(localized, nullptr);
    EXPECT_EQ(String(localized, 174), L"Локализованный текст политики");
    EXPECT_EQ(String(localized, 175), L"");  // left out: a build warning, an empty text here
    EXPECT_EQ(String(alpha_, 174), L"Изменение этого параметра запрещено текущей политикой.");
    const std::vector<BYTE> bytes = Data(localized, RT_DIALOG, 212);
    platform::DialogTemplate dialog;
    std::string error;
    ASSERT_TRUE(platform::ReadDialogTemplate(bytes.data(), bytes.size(), dialog, error)) << error;
    EXPECT_EQ(dialog.title, L"Ждите");
    EXPECT_EQ(dialog.items.at(2).title.text, L"Прервать");
    EXPECT_TRUE(FreeLibrary(localized));
}

// Once a module is unloaded its resources are gone with it.
TEST(ModuleResourcesLifetime, UnloadedModuleHasNoResources) {
    // Uses no fixture, whose own load of resbeta.dll would keep the module in memory after the
    // free below.
    const HMODULE module = LoadLibraryW(ModulePath(L"resbeta.dll").c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(String(module, 1), L"Бета");
    ASSERT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleW(L"resbeta.dll"), nullptr);
}

}  // namespace
