// Menus, bitmaps and icons loaded from a module's resources (or an image file), with the
// calls that read them back.
#pragma once

#include "kernel/handle.h"
#include "kernel/module_resources.h"
#include "kernel/types.h"

struct HMENU__;
using HMENU = HMENU__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
using HGDIOBJ = void*;

// Menu item flags of templates and queries.
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_MENUBARBREAK = 0x0020;
inline constexpr UINT MF_MENUBREAK = 0x0040;
inline constexpr UINT MF_END = 0x0080;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_HELP = 0x4000;

// The menu of a MENU resource; null with ERROR_RESOURCE_* when it is absent or
// ERROR_INVALID_DATA when its template is damaged. Free with DestroyMenu.
HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName) noexcept;
// The menu of a MENU template in memory of size bytes (the extended template is not read);
// null with ERROR_INVALID_DATA for a damaged one.
HMENU LoadMenuIndirectSized(const void* lpMenuTemplate, SIZE_T size) noexcept;
// Destroys a menu and its sub-menus; FALSE with ERROR_INVALID_MENU_HANDLE for an unknown one.
BOOL DestroyMenu(HMENU hMenu) noexcept;
// The number of items; -1 for an unknown menu.
int GetMenuItemCount(HMENU hMenu) noexcept;
// The command id of the item at nPos; -1 (as UINT) for a pop-up, a bad position or menu.
UINT GetMenuItemID(HMENU hMenu, int nPos) noexcept;
// The pop-up menu of the item at nPos; null when it opens none.
HMENU GetSubMenu(HMENU hMenu, int nPos) noexcept;
// The item's text, cut to cchMax - 1 characters and a NUL (the length alone when lpString is
// null); 0 when there is no such item. uFlag is MF_BYCOMMAND (searching sub-menus too) or
// MF_BYPOSITION.
int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags) noexcept;
// The item's MF_ flags (for a pop-up, its item count in the high byte); -1 (as UINT) when
// there is no such item.
UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) noexcept;

// Image kinds and load flags of LoadImageW.
inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT IMAGE_CURSOR = 2;
inline constexpr UINT LR_DEFAULTCOLOR = 0x0000;
inline constexpr UINT LR_LOADFROMFILE = 0x0010;
inline constexpr UINT LR_DEFAULTSIZE = 0x0040;
inline constexpr UINT LR_SHARED = 0x8000;

// The system's own icons, for a null instance.
inline const LPCWSTR IDI_APPLICATION = MAKEINTRESOURCEW(32512);
inline const LPCWSTR IDI_HAND = MAKEINTRESOURCEW(32513);
inline const LPCWSTR IDI_QUESTION = MAKEINTRESOURCEW(32514);
inline const LPCWSTR IDI_EXCLAMATION = MAKEINTRESOURCEW(32515);
inline const LPCWSTR IDI_ASTERISK = MAKEINTRESOURCEW(32516);
inline const LPCWSTR IDI_WINLOGO = MAKEINTRESOURCEW(32517);
inline const LPCWSTR IDI_SHIELD = MAKEINTRESOURCEW(32518);
inline const LPCWSTR IDI_WARNING = IDI_EXCLAMATION;
inline const LPCWSTR IDI_ERROR = IDI_HAND;
inline const LPCWSTR IDI_INFORMATION = IDI_ASTERISK;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};

// The bitmap of an RT_BITMAP resource; null with ERROR_RESOURCE_* or ERROR_INVALID_DATA.
// Free with DeleteObject.
HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) noexcept;
// The icon of an RT_GROUP_ICON resource at the standard size (32 by 32, or the nearest image);
// a null instance gives the system icon of that IDI_ number. Icons are shared: DestroyIcon
// leaves them.
HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) noexcept;
// A bitmap or icon of a resource, or of a .bmp or .ico file with LR_LOADFROMFILE (name is then
// its path); icons at cx by cy (0 and LR_DEFAULTSIZE: 32 by 32; 0 alone: the first image's).
// Null with ERROR_INVALID_PARAMETER for other kinds.
HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) noexcept;
// Frees a bitmap; FALSE for an unknown object.
BOOL DeleteObject(HGDIOBJ ho) noexcept;
// Frees an icon that is not shared; TRUE for a shared one, FALSE for an unknown one.
BOOL DestroyIcon(HICON hIcon) noexcept;
// Fills a BITMAP for a bitmap (c at least sizeof(BITMAP)); the bytes written, 0 otherwise.
int GetObjectW(HANDLE h, int c, LPVOID pv) noexcept;
// The icon's colour and mask bitmaps, which the caller deletes; FALSE for an unknown icon.
BOOL GetIconInfo(HICON hIcon, ICONINFO* piconinfo) noexcept;
