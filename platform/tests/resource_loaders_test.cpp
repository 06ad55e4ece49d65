// Menus, bitmaps and icons loaded from a real module's resources and from image files.
#include "user/resource_loaders.h"

#include "ui_host/display_list.h"

#include "kernel/last_error.h"
#include "kernel/module_loader.h"
#include "kernel/winerror.h"
#include "user/controls.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each byte of the folder becomes one wide character with no decoding, so the path comes out right
// only while TEST_MODULE_DIR is plain ASCII.
std::wstring ModulePath(const std::wstring& name) {
    const std::string folder = TEST_MODULE_DIR;
    return std::wstring(folder.begin(), folder.end()) + L"/" + name;
}

std::wstring DataPath(const std::string& name) {
    const std::string path = std::string(MODULE_TEST_DATA) + "/resources/" + name;
    return std::wstring(path.begin(), path.end());
}

// An item that is not found gives a length of 0 and so an empty string. Text longer than 63
// characters would come back cut, as the buffer also holds the terminator.
std::wstring MenuText(HMENU menu, UINT key, UINT flags) {
    wchar_t buffer[64];
    const int length = GetMenuStringW(menu, key, buffer, 64, flags);
    return std::wstring(buffer, static_cast<std::size_t>(length));
}

// Loads the resource module afresh for each test. The Describe overloads turn a handle into text
// such as "16x16x32", so one comparison covers width, height and depth.
class ResourceLoaders : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryW(ModulePath(L"resalpha.dll").c_str());
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override { FreeLibrary(module_); }

    // Width, height and depth of a bitmap, deleting it.
    static std::string Describe(HBITMAP bitmap) {
        BITMAP info{};
        // GetObjectW returns the number of bytes it filled in; anything but a whole BITMAP gives
        // "none", which matches no expected size.
        if (GetObjectW(bitmap, sizeof info, &info) != sizeof info) return "none";
        DeleteObject(bitmap);
        return std::to_string(info.bmWidth) + "x" + std::to_string(info.bmHeight) + "x" +
               std::to_string(info.bmBitsPixel);
    }
    // GetIconInfo hands the caller two bitmaps to delete: the mask goes here and the colour one in
    // the bitmap overload. The icon itself survives and is still the caller's to destroy.
    static std::string Describe(HICON icon) {
        ICONINFO info{};
        if (!GetIconInfo(icon, &info)) return "none";
        DeleteObject(info.hbmMask);
        return Describe(info.hbmColor);
    }

    HMODULE module_ = nullptr;
};

TEST_F(ResourceLoaders, MenuKeepsItsTree) {
    const HMENU menu = LoadMenuW(module_, MAKEINTRESOURCEW(100));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    EXPECT_EQ(GetMenuItemID(menu, 0), static_cast<UINT>(-1)) << "a pop-up has no id";
    EXPECT_EQ(MenuText(menu, 0, MF_BYPOSITION), L"&Файл");
    // For a pop-up the item count sits above the low eight flag bits: three items give 0x300,
    // joined with MF_POPUP.
    EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION), (3u << 8) | MF_POPUP);
    EXPECT_EQ(GetMenuItemID(menu, 1), 103u);
    EXPECT_EQ(GetMenuState(menu, 103, MF_BYCOMMAND), MF_CHECKED);

    const HMENU file = GetSubMenu(menu, 0);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(GetMenuItemID(file, 0), 101u);
    EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(MenuText(menu, 102, MF_BYCOMMAND), L"В&ыход") << "by command searches sub-menus";
    EXPECT_EQ(GetMenuState(menu, 102, MF_BYCOMMAND), MF_GRAYED);
    wchar_t cut[4];
    // Room for four characters means three of text and a terminator; the returned length leaves
    // the terminator out.
    EXPECT_EQ(GetMenuStringW(menu, 101, cut, 4, MF_BYCOMMAND), 3);
    EXPECT_EQ(std::wstring(cut), L"&От");
    EXPECT_EQ(GetMenuStringW(menu, 999, cut, 4, MF_BYCOMMAND), 0);
    // A missing item must give -1 here, because 0 is a valid state: an enabled, unchecked item.
    EXPECT_EQ(GetMenuState(menu, 999, MF_BYCOMMAND), static_cast<UINT>(-1));

    EXPECT_TRUE(DestroyMenu(menu));
    // The second call gets a handle that is already dead and must fail with an error. The handle
    // in file was taken before the menu went, so it can show below that the sub-menu died too.
    EXPECT_FALSE(DestroyMenu(menu));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    EXPECT_EQ(GetMenuItemCount(file), -1) << "sub-menus go with their menu";
}

// Every cut of a template is refused, never read past.
TEST_F(ResourceLoaders, DamagedMenuTemplateIsRefused) {
    const HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(100), RT_MENU);
    const void* data = LockResource(LoadResource(module_, found));
    const DWORD size = SizeofResource(module_, found);
    // Runs from 0 to size - 1, as the full size is a valid template. The bytes past the cut are
    // still in memory, so a parser that ignored the length would build the menu and fail the null
    // check.
    for (DWORD cut = 0; cut < size; ++cut) {
        EXPECT_EQ(LoadMenuIndirectSized(data, cut), nullptr) << cut;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << cut;
    }
    EXPECT_EQ(LoadMenuW(module_, MAKEINTRESOURCEW(101)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(ResourceLoaders, BitmapsAndIconsBySize) {
    // Every image is loaded while this table is being initialised, before any check runs.
    struct Case {
        const char* label;
        HANDLE image;
        UINT type;
        std::string expected;
    } cases[] = {
        {"bitmap resource", LoadBitmapW(module_, MAKEINTRESOURCEW(109)), IMAGE_BITMAP, "2x2x24"},
        {"bitmap file",
         LoadImageW(nullptr, DataPath("two.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE),
         IMAGE_BITMAP, "2x2x24"},
        {"icon at the standard size", LoadIconW(module_, MAKEINTRESOURCEW(1)), IMAGE_ICON,
         "32x32x32"},
        {"icon at 16", LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, 0), IMAGE_ICON,
         "16x16x32"},
        {"icon at the default size",
         LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE), IMAGE_ICON,
         "32x32x32"},
        {"icon file, first image",
         LoadImageW(nullptr, DataPath("app.ico").c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE),
         IMAGE_ICON, "16x16x32"},
        {"system icon", LoadIconW(nullptr, IDI_WARNING), IMAGE_ICON, "32x32x32"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.image, nullptr) << c.label;
        // A HANDLE does not tell what it refers to, so type picks the cast and with it the
        // Describe overload.
        const std::string got = c.type == IMAGE_BITMAP ? Describe(static_cast<HBITMAP>(c.image))
                                                       : Describe(static_cast<HICON>(c.image));
        EXPECT_EQ(got, c.expected) << c.label;
        // Describe has already deleted a bitmap but only reads an icon, so icons alone are left to
        // destroy.
        if (c.type == IMAGE_ICON) {
            EXPECT_TRUE(DestroyIcon(static_cast<HICON>(c.image))) << c.label;
        }
    }
    EXPECT_EQ(LoadBitmapW(module_, MAKEINTRESOURCEW(110)), nullptr);
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(5)), nullptr);
    EXPECT_EQ(LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_CURSOR, 0, 0, 0), nullptr);
    // Belongs to the cursor request just above: the type is refused although resource 1 loads as
    // an icon.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(DeleteObject(nullptr));
}

// A shared icon loaded again is the same object, so loading in a paint does not grow memory;
// a private one is new each time and counts until it is destroyed.
TEST_F(ResourceLoaders, SharedIconsAreLoadedOnce) {
    // A baseline instead of zero, since objects made earlier may still be alive.
    const int live = ui_host::GdiObjectCount();
    const HICON first = LoadIconW(module_, MAKEINTRESOURCEW(1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LoadIconW(module_, MAKEINTRESOURCEW(1)), first);
    // Size is part of what identifies a shared icon: 32 by 32 matches what LoadIconW gave, while
    // 16 by 16 is another object.
    EXPECT_EQ(LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, LR_SHARED), first);
    EXPECT_NE(LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, LR_SHARED), first);
    EXPECT_EQ(ui_host::GdiObjectCount(), live) << "shared icons do not count";
    auto* own = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0));
    EXPECT_NE(own, first);
    EXPECT_EQ(ui_host::GdiObjectCount(), live + 1);
    EXPECT_TRUE(DestroyIcon(own));
    EXPECT_TRUE(DestroyIcon(first));
    EXPECT_EQ(LoadIconW(module_, MAKEINTRESOURCEW(1)), first) << "DestroyIcon leaves a shared one";
    EXPECT_EQ(ui_host::GdiObjectCount(), live);
}

// An icon static from a resource draws the icon its layout has room for and takes its size, so
// that the text laid out beside it (a link after a small icon) stays clear of it.
TEST_F(ResourceLoaders, IconStaticDrawsTheIconItsLayoutFits) {
    const HWND parent = CreateWindowExW(0, L"Static", L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                                        nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // The side drawn follows the tighter dimension: 40 by 40 has room for 32, 28 by 32 drops to 16
    // because 28 is under 32, and 14 by 16 shrinks the image to 14.
    struct Case {
        const char* label;
        int cx, cy;
        int drawn;      // the side of the image drawn
        int text_left;  // where the text beside it starts, from the icon's left; 0 for none
    } cases[] = {
        {"room for the standard icon", 40, 40, 32, 0},
        {"a small icon's place beside a link", 28, 32, 16, 24},
        {"less than a small icon", 14, 16, 14, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The title carries a resource id instead of a string; SS_ICON makes the control look it
        // up in the module passed as the instance.
        const HWND icon =
            CreateWindowExW(0, L"Static", MAKEINTRESOURCEW(1), WS_CHILD | WS_VISIBLE | SS_ICON, 10,
                            10, c.cx, c.cy, parent, nullptr, module_, nullptr);
        ASSERT_NE(icon, nullptr);
        // Paints at once, so the drawing is recorded before WindowOps reads it.
        UpdateWindow(icon);
        int images = 0;
        for (const ui_host::DisplayOp& op : ui_host::WindowOps(icon)) {
            if (op.kind != ui_host::OpKind::kImage) continue;
            ++images;
            EXPECT_EQ(op.rect.right - op.rect.left, c.drawn);
            EXPECT_EQ(op.rect.bottom - op.rect.top, c.drawn);
            EXPECT_EQ(op.rect.left, 0);
            if (c.text_left != 0) {
                EXPECT_LE(op.rect.right, c.text_left) << "clear of the text";
            }
        }
        // Without this count a control that drew nothing would pass, as the checks inside the loop
        // would never run.
        EXPECT_EQ(images, 1);
        RECT rect{};
        GetWindowRect(icon, &rect);
        EXPECT_EQ(rect.right - rect.left, c.drawn) << "the control takes the icon's size";
        EXPECT_EQ(rect.bottom - rect.top, c.drawn);
        // GetWindowRect works in screen coordinates, and the control starts at 10 in a borderless
        // parent placed at 0, hence the 10 added here. For the second case the right edge is 26,
        // within 34.
        if (c.text_left != 0) {
            EXPECT_LE(rect.right, 10 + c.text_left) << "so its background leaves the text too";
        }
        DestroyWindow(icon);
    }
    DestroyWindow(parent);
}

}  // namespace
