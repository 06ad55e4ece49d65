// Property sheets and wizards: pages made from dialog templates, shown one at a time, told of
// activation, apply, reset, help and the wizard's buttons through WM_NOTIFY.
#pragma once

#include "atl/window.h"

#include "kernel/module_resources.h"
#include "kernel/types.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/resource_loaders.h"

struct _PSP;
using HPROPSHEETPAGE = _PSP*;

struct PROPSHEETPAGEW;
using LPPROPSHEETPAGEW = PROPSHEETPAGEW*;
using LPCPROPSHEETPAGEW = const PROPSHEETPAGEW*;
using LPFNPSPCALLBACKW = UINT (*)(HWND hwnd, UINT message, LPPROPSHEETPAGEW page);
using PFNPROPSHEETCALLBACK = int (*)(HWND sheet, UINT message, LPARAM lparam);

// Page flags.
inline constexpr DWORD PSP_DEFAULT = 0x00000000;
inline constexpr DWORD PSP_DLGINDIRECT = 0x00000001;
inline constexpr DWORD PSP_USEHICON = 0x00000002;
inline constexpr DWORD PSP_USEICONID = 0x00000004;
inline constexpr DWORD PSP_USETITLE = 0x00000008;
inline constexpr DWORD PSP_RTLREADING = 0x00000010;
inline constexpr DWORD PSP_HASHELP = 0x00000020;
inline constexpr DWORD PSP_USEREFPARENT = 0x00000040;
inline constexpr DWORD PSP_USECALLBACK = 0x00000080;
inline constexpr DWORD PSP_PREMATURE = 0x00000400;
inline constexpr DWORD PSP_HIDEHEADER = 0x00000800;
inline constexpr DWORD PSP_USEHEADERTITLE = 0x00001000;
inline constexpr DWORD PSP_USEHEADERSUBTITLE = 0x00002000;

// Page callback messages.
inline constexpr UINT PSPCB_ADDREF = 0;
inline constexpr UINT PSPCB_RELEASE = 1;
inline constexpr UINT PSPCB_CREATE = 2;

struct PROPSHEETPAGEW {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    union {
        LPCWSTR pszTemplate;
        LPCDLGTEMPLATEW pResource;
    };
    union {
        HICON hIcon;
        LPCWSTR pszIcon;
    };
    LPCWSTR pszTitle;
    DLGPROC pfnDlgProc;
    LPARAM lParam;
    LPFNPSPCALLBACKW pfnCallback;
    UINT* pcRefParent;
    LPCWSTR pszHeaderTitle;
    LPCWSTR pszHeaderSubTitle;
    HANDLE hActCtx;
};

// Sheet flags.
inline constexpr DWORD PSH_DEFAULT = 0x00000000;
inline constexpr DWORD PSH_PROPTITLE = 0x00000001;
inline constexpr DWORD PSH_USEHICON = 0x00000002;
inline constexpr DWORD PSH_USEICONID = 0x00000004;
inline constexpr DWORD PSH_PROPSHEETPAGE = 0x00000008;
inline constexpr DWORD PSH_WIZARDHASFINISH = 0x00000010;
inline constexpr DWORD PSH_WIZARD = 0x00000020;
inline constexpr DWORD PSH_USEPSTARTPAGE = 0x00000040;
inline constexpr DWORD PSH_NOAPPLYNOW = 0x00000080;
inline constexpr DWORD PSH_USECALLBACK = 0x00000100;
inline constexpr DWORD PSH_HASHELP = 0x00000200;
inline constexpr DWORD PSH_MODELESS = 0x00000400;
inline constexpr DWORD PSH_RTLREADING = 0x00000800;
inline constexpr DWORD PSH_WIZARDCONTEXTHELP = 0x00001000;
inline constexpr DWORD PSH_WATERMARK = 0x00008000;
inline constexpr DWORD PSH_USEHBMWATERMARK = 0x00010000;
inline constexpr DWORD PSH_USEHPLWATERMARK = 0x00020000;
inline constexpr DWORD PSH_STRETCHWATERMARK = 0x00040000;
inline constexpr DWORD PSH_HEADER = 0x00080000;
inline constexpr DWORD PSH_USEHBMHEADER = 0x00100000;
inline constexpr DWORD PSH_USEPAGELANG = 0x00200000;
inline constexpr DWORD PSH_WIZARD_LITE = 0x00400000;
inline constexpr DWORD PSH_WIZARD97 = 0x01000000;
inline constexpr DWORD PSH_NOCONTEXTHELP = 0x02000000;

// Sheet callback messages.
inline constexpr UINT PSCB_INITIALIZED = 1;
inline constexpr UINT PSCB_PRECREATE = 2;

struct PROPSHEETHEADERW {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    union {
        HICON hIcon;
        LPCWSTR pszIcon;
    };
    LPCWSTR pszCaption;
    UINT nPages;
    union {
        UINT nStartPage;
        LPCWSTR pStartPage;
    };
    union {
        LPCPROPSHEETPAGEW ppsp;
        HPROPSHEETPAGE* phpage;
    };
    PFNPROPSHEETCALLBACK pfnCallback;
    union {
        HBITMAP hbmWatermark;
        LPCWSTR pszbmWatermark;
    };
    HANDLE hplWatermark;
    union {
        HBITMAP hbmHeader;
        LPCWSTR pszbmHeader;
    };
};
using LPPROPSHEETHEADERW = PROPSHEETHEADERW*;
using LPCPROPSHEETHEADERW = const PROPSHEETHEADERW*;

// Notifications to pages (WM_NOTIFY codes; the header's hwndFrom is the sheet).
inline constexpr UINT PSN_FIRST = 0U - 200U;
inline constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
inline constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
inline constexpr UINT PSN_APPLY = PSN_FIRST - 2;
inline constexpr UINT PSN_RESET = PSN_FIRST - 3;
inline constexpr UINT PSN_HELP = PSN_FIRST - 5;
inline constexpr UINT PSN_WIZBACK = PSN_FIRST - 6;
inline constexpr UINT PSN_WIZNEXT = PSN_FIRST - 7;
inline constexpr UINT PSN_WIZFINISH = PSN_FIRST - 8;
inline constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9;
inline constexpr UINT PSN_TRANSLATEACCELERATOR = PSN_FIRST - 12;
inline constexpr UINT PSN_QUERYINITIALFOCUS = PSN_FIRST - 13;

// Answers to PSN_APPLY.
inline constexpr LRESULT PSNRET_NOERROR = 0;
inline constexpr LRESULT PSNRET_INVALID = 1;
inline constexpr LRESULT PSNRET_INVALID_NOCHANGEPAGE = 2;
inline constexpr LRESULT PSNRET_MESSAGEHANDLED = 3;

struct PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam;  // PSN_APPLY: TRUE for OK; PSN_RESET: TRUE for the close box
};
using LPPSHNOTIFY = PSHNOTIFY*;

// Messages to the sheet.
inline constexpr UINT PSM_SETCURSEL = WM_USER + 101;
inline constexpr UINT PSM_REMOVEPAGE = WM_USER + 102;
inline constexpr UINT PSM_ADDPAGE = WM_USER + 103;
inline constexpr UINT PSM_CHANGED = WM_USER + 104;
inline constexpr UINT PSM_RESTARTWINDOWS = WM_USER + 105;
inline constexpr UINT PSM_REBOOTSYSTEM = WM_USER + 106;
inline constexpr UINT PSM_CANCELTOCLOSE = WM_USER + 107;
inline constexpr UINT PSM_QUERYSIBLINGS = WM_USER + 108;
inline constexpr UINT PSM_UNCHANGED = WM_USER + 109;
inline constexpr UINT PSM_APPLY = WM_USER + 110;
inline constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;
inline constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;
inline constexpr UINT PSM_SETCURSELID = WM_USER + 114;
inline constexpr UINT PSM_GETTABCONTROL = WM_USER + 116;
inline constexpr UINT PSM_ISDIALOGMESSAGE = WM_USER + 117;
inline constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;
inline constexpr UINT PSM_SETTITLEW = WM_USER + 120;
inline constexpr UINT PSM_SETFINISHTEXTW = WM_USER + 121;
inline constexpr UINT PSM_SETHEADERTITLEW = WM_USER + 126;
inline constexpr UINT PSM_SETHEADERSUBTITLEW = WM_USER + 127;
inline constexpr UINT PSM_HWNDTOINDEX = WM_USER + 129;
inline constexpr UINT PSM_INDEXTOHWND = WM_USER + 130;
inline constexpr UINT PSM_PAGETOINDEX = WM_USER + 131;
inline constexpr UINT PSM_INDEXTOPAGE = WM_USER + 132;
inline constexpr UINT PSM_IDTOINDEX = WM_USER + 133;
inline constexpr UINT PSM_INDEXTOID = WM_USER + 134;
inline constexpr UINT PSM_GETRESULT = WM_USER + 135;

// PSM_SETWIZBUTTONS flags.
inline constexpr DWORD PSWIZB_BACK = 0x00000001;
inline constexpr DWORD PSWIZB_NEXT = 0x00000002;
inline constexpr DWORD PSWIZB_FINISH = 0x00000004;
inline constexpr DWORD PSWIZB_DISABLEDFINISH = 0x00000008;

// PSM_PRESSBUTTON buttons.
inline constexpr int PSBTN_BACK = 0;
inline constexpr int PSBTN_NEXT = 1;
inline constexpr int PSBTN_FINISH = 2;
inline constexpr int PSBTN_OK = 3;
inline constexpr int PSBTN_APPLYNOW = 4;
inline constexpr int PSBTN_CANCEL = 5;
inline constexpr int PSBTN_HELP = 6;

// Ids of the sheet's own items.
inline constexpr int IDD_PROPSHEET_TABCONTROL = 0x3020;
inline constexpr int ID_APPLY_NOW = 0x3021;
inline constexpr int ID_WIZBACK = 0x3023;
inline constexpr int ID_WIZNEXT = 0x3024;
inline constexpr int ID_WIZFINISH = 0x3025;

// Results of a modal sheet beyond 1 (OK or Finish after a successful apply).
inline constexpr INT_PTR ID_PSRESTARTWINDOWS = 0x2;
inline constexpr INT_PTR ID_PSREBOOTSYSTEM = ID_PSRESTARTWINDOWS | 0x1;

// A page of its description (dwSize bytes copied, what follows the structure included); null
// with ERROR_INVALID_PARAMETER for a size smaller than the structure's first fields. With
// PSP_USECALLBACK the callback hears PSPCB_ADDREF now, PSPCB_CREATE before the page's window
// is made (0 refuses it) and PSPCB_RELEASE when the page goes.
HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW page) noexcept;
// Frees a page that no sheet took; FALSE for an unknown one.
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) noexcept;
// Shows the sheet or wizard. Modal: runs until OK, Cancel or Finish; 1 when OK or Finish closed
// it (with ID_PSRESTARTWINDOWS / ID_PSREBOOTSYSTEM added when a page asked), 1 also after
// Cancel when an apply had succeeded before, 0 after Cancel otherwise, -1 when it could not be
// made. PSH_MODELESS: the sheet's window; once it ends PSM_GETCURRENTPAGEHWND answers null and
// PSM_GETRESULT its result, and the caller destroys it. The sheet owns the pages given as
// handles; it releases every page, shown or not, when it goes.
INT_PTR PropertySheetW(LPCPROPSHEETHEADERW header) noexcept;

// Wrappers of the sheet's messages.
inline void PropSheet_Changed(HWND sheet, HWND page) {
    SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}
inline void PropSheet_UnChanged(HWND sheet, HWND page) {
    SendMessageW(sheet, PSM_UNCHANGED, reinterpret_cast<WPARAM>(page), 0);
}
inline BOOL PropSheet_Apply(HWND sheet) {
    return static_cast<BOOL>(SendMessageW(sheet, PSM_APPLY, 0, 0));
}
inline void PropSheet_SetWizButtons(HWND sheet, DWORD flags) {
    PostMessageW(sheet, PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags));
}
inline BOOL PropSheet_SetCurSel(HWND sheet, HPROPSHEETPAGE page, int index) {
    return static_cast<BOOL>(SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index),
                                          reinterpret_cast<LPARAM>(page)));
}
inline void PropSheet_PressButton(HWND sheet, int button) {
    PostMessageW(sheet, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0);
}
// Appends a page to a sheet that is shown; FALSE for a page the sheet holds already or whose
// template does not read.
inline BOOL PropSheet_AddPage(HWND sheet, HPROPSHEETPAGE page) {
    return static_cast<BOOL>(SendMessageW(sheet, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(page)));
}
// Removes and destroys the page (by handle, or by index when page is null); the next page
// shows when it was the current one.
inline BOOL PropSheet_RemovePage(HWND sheet, int index, HPROPSHEETPAGE page) {
    return static_cast<BOOL>(SendMessageW(sheet, PSM_REMOVEPAGE, static_cast<WPARAM>(index),
                                          reinterpret_cast<LPARAM>(page)));
}
inline HWND PropSheet_GetCurrentPageHwnd(HWND sheet) {
    return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}
inline HWND PropSheet_GetTabControl(HWND sheet) {
    return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
}
inline INT_PTR PropSheet_GetResult(HWND sheet) { return SendMessageW(sheet, PSM_GETRESULT, 0, 0); }
inline void PropSheet_CancelToClose(HWND sheet) { PostMessageW(sheet, PSM_CANCELTOCLOSE, 0, 0); }
inline int PropSheet_HwndToIndex(HWND sheet, HWND page) {
    return static_cast<int>(
        SendMessageW(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(page), 0));
}
inline HWND PropSheet_IndexToHwnd(HWND sheet, int index) {
    return reinterpret_cast<HWND>(
        SendMessageW(sheet, PSM_INDEXTOHWND, static_cast<WPARAM>(index), 0));
}
