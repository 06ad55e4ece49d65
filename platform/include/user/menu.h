// Popup menus tracked in the shared modal loop, and keyboard accelerators.
#pragma once

#include "kernel/module_resources.h"
#include "kernel/types.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/resource_loaders.h"

// TrackPopupMenu(Ex) flags.
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RECURSE = 0x0001;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
inline constexpr UINT TPM_HORIZONTAL = 0x0000;
inline constexpr UINT TPM_VERTICAL = 0x0040;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

// Messages of the menu loop.
inline constexpr UINT WM_INITMENU = 0x0116;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_MENUSELECT = 0x011F;
inline constexpr UINT WM_MENUCHAR = 0x0120;
inline constexpr UINT WM_UNINITMENUPOPUP = 0x0125;
inline constexpr UINT WM_ENTERMENULOOP = 0x0211;
inline constexpr UINT WM_EXITMENULOOP = 0x0212;
// Asks a popup menu window for its menu.
inline constexpr UINT MN_GETHMENU = 0x01E1;

struct TPMPARAMS {
    UINT cbSize;
    RECT rcExclude;
};
using LPTPMPARAMS = TPMPARAMS*;

// Shows the popup menu at x, y (screen) and runs the modal loop until an item is chosen or the
// menu dismissed (Esc, a click outside it, WM_CANCELMODE to the owner). owner gets
// WM_ENTERMENULOOP, WM_INITMENUPOPUP and WM_EXITMENULOOP (not with TPM_NONOTIFY). With
// TPM_RETURNCMD the chosen item's id (0 for none); otherwise owner gets WM_COMMAND for it
// (posted) and the result is TRUE. FALSE (0) for an unknown menu or owner.
BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd,
                      LPTPMPARAMS lptpm) noexcept;
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                    const RECT* prcRect) noexcept;
// Closes the popup menus that the calling thread is tracking.
BOOL EndMenu() noexcept;
// The screen rectangle of the item at position uItem of a menu that shows now; FALSE otherwise.
BOOL GetMenuItemRect(HWND hWnd, HMENU hMenu, UINT uItem, LPRECT lprcItem) noexcept;

// The window's own copy of its window menu (move, close), made on first use and destroyed with
// the window; with bRevert the copy is dropped (the next call makes a fresh one) and the result
// is null. While its SC_CLOSE item is disabled or greyed, the close box and Alt+F4 do nothing.
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert) noexcept;

// Accelerator flags.
inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FNOINVERT = 0x02;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;

struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
using LPACCEL = ACCEL*;

struct HACCEL__;
using HACCEL = HACCEL__*;

// A table of the entries; null for none or a null array.
HACCEL CreateAcceleratorTableW(LPACCEL paccel, int cAccel) noexcept;
// The table of an RT_ACCELERATOR resource (entries of 8 bytes, the last marked 0x80); null
// with ERROR_RESOURCE_* or ERROR_INVALID_DATA.
HACCEL LoadAcceleratorsW(HINSTANCE hInstance, LPCWSTR lpTableName) noexcept;
BOOL DestroyAcceleratorTable(HACCEL hAccel) noexcept;
// Copies up to cAccelEntries entries; with a null array, the count.
int CopyAcceleratorTableW(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries) noexcept;
// A key (WM_KEYDOWN / WM_SYSKEYDOWN for FVIRTKEY entries with their Shift, Ctrl and Alt; WM_CHAR
// / WM_SYSCHAR for character entries) that matches an entry becomes WM_COMMAND (high word 1)
// sent to hWnd; nonzero then, and the message is not to be dispatched.
int TranslateAcceleratorW(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg) noexcept;
