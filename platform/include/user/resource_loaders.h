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

inline constexpr UINT MF_INSERT = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_BITMAP = 0x0004;
inline constexpr UINT MF_OWNERDRAW = 0x0100;
inline constexpr UINT MF_DEFAULT = 0x1000;
inline constexpr UINT MF_RIGHTJUSTIFY = 0x4000;

// MENUITEMINFOW fields to read or write.
inline constexpr UINT MIIM_STATE = 0x0001;
inline constexpr UINT MIIM_ID = 0x0002;
inline constexpr UINT MIIM_SUBMENU = 0x0004;
inline constexpr UINT MIIM_CHECKMARKS = 0x0008;
inline constexpr UINT MIIM_TYPE = 0x0010;
inline constexpr UINT MIIM_DATA = 0x0020;
inline constexpr UINT MIIM_STRING = 0x0040;
inline constexpr UINT MIIM_BITMAP = 0x0080;
inline constexpr UINT MIIM_FTYPE = 0x0100;
// Item types and states.
inline constexpr UINT MFT_STRING = MF_STRING;
inline constexpr UINT MFT_BITMAP = MF_BITMAP;
inline constexpr UINT MFT_MENUBARBREAK = MF_MENUBARBREAK;
inline constexpr UINT MFT_MENUBREAK = MF_MENUBREAK;
inline constexpr UINT MFT_OWNERDRAW = MF_OWNERDRAW;
inline constexpr UINT MFT_RADIOCHECK = 0x0200;
inline constexpr UINT MFT_SEPARATOR = MF_SEPARATOR;
inline constexpr UINT MFT_RIGHTORDER = 0x2000;
inline constexpr UINT MFT_RIGHTJUSTIFY = MF_RIGHTJUSTIFY;
inline constexpr UINT MFS_GRAYED = 0x0003;
inline constexpr UINT MFS_DISABLED = MFS_GRAYED;
inline constexpr UINT MFS_CHECKED = MF_CHECKED;
inline constexpr UINT MFS_HILITE = 0x0080;
inline constexpr UINT MFS_ENABLED = MF_ENABLED;
inline constexpr UINT MFS_UNCHECKED = MF_UNCHECKED;
inline constexpr UINT MFS_UNHILITE = 0x0000;
inline constexpr UINT MFS_DEFAULT = MF_DEFAULT;

struct MENUITEMINFOW {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPWSTR dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
};
using LPMENUITEMINFOW = MENUITEMINFOW*;
using LPCMENUITEMINFOW = const MENUITEMINFOW*;

// An empty menu (a popup one, or a menu bar); free with DestroyMenu unless it became another
// menu's sub-menu.
HMENU CreatePopupMenu() noexcept;
HMENU CreateMenu() noexcept;
// Adds an item at the end: text (MF_STRING), a separator, or with MF_POPUP the menu
// uIDNewItem, which the menu then owns. FALSE for an unknown menu or sub-menu.
BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) noexcept;
// Inserts an item before item (a position with fByPosition, else a command id; past the end
// or not found: at the end).
BOOL InsertMenuItemW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW lpmi) noexcept;
// Reads the fields of fMask into lpmii; the text is cut to cch - 1 characters (cch then set to
// the text's length; a null dwTypeData asks the length alone).
BOOL GetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOW lpmii) noexcept;
BOOL SetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW lpmii) noexcept;
// MF_ENABLED, MF_GRAYED or MF_DISABLED for the item; the state before, -1 (as BOOL) when there
// is no such item.
BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) noexcept;
// MF_CHECKED or MF_UNCHECKED; the check state before, -1 (as DWORD) when there is no such item.
DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) noexcept;
// Takes the item out; a sub-menu it opened stays alive for RemoveMenu, goes with DeleteMenu.
BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) noexcept;
BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) noexcept;
// Whether the handle is a live menu.
BOOL IsMenu(HMENU hMenu) noexcept;

// Image kinds and load flags of LoadImageW.
inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT IMAGE_CURSOR = 2;
inline constexpr UINT LR_DEFAULTCOLOR = 0x0000;
inline constexpr UINT LR_LOADFROMFILE = 0x0010;
inline constexpr UINT LR_DEFAULTSIZE = 0x0040;
inline constexpr UINT LR_LOADMAP3DCOLORS = 0x1000;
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
// A bitmap with LR_LOADMAP3DCOLORS has its greys RGB(128,128,128), RGB(192,192,192) and
// RGB(223,223,223) replaced by the shadow, face and light system colours.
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
