// What the common controls share: their class names, the WM_NOTIFY header and the notification
// codes every one of them sends, custom draw, and the text and image callbacks of items.
#pragma once

#include "kernel/types.h"
#include "user/geometry.h"
#include "user/paint.h"
#include "user/window.h"

// The header of WM_NOTIFY.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
using LPNMHDR = NMHDR*;

// Class names of the common controls.
inline constexpr const wchar_t* WC_HEADERW = L"SysHeader32";
inline constexpr const wchar_t* WC_LISTVIEWW = L"SysListView32";
inline constexpr const wchar_t* WC_TREEVIEWW = L"SysTreeView32";
inline constexpr const wchar_t* WC_TABCONTROLW = L"SysTabControl32";
inline constexpr const wchar_t* WC_IPADDRESSW = L"SysIPAddress32";
inline constexpr const wchar_t* WC_LINK = L"SysLink";
inline constexpr const wchar_t* TOOLTIPS_CLASSW = L"tooltips_class32";
inline constexpr const wchar_t* UPDOWN_CLASSW = L"msctls_updown32";
inline constexpr const wchar_t* TRACKBAR_CLASSW = L"msctls_trackbar32";
inline constexpr const wchar_t* PROGRESS_CLASSW = L"msctls_progress32";
inline constexpr const wchar_t* STATUSCLASSNAMEW = L"msctls_statusbar32";
inline constexpr const wchar_t* TOOLBARCLASSNAMEW = L"ToolbarWindow32";
inline constexpr const wchar_t* DATETIMEPICK_CLASSW = L"SysDateTimePick32";
inline constexpr const wchar_t* MONTHCAL_CLASSW = L"SysMonthCal32";
inline constexpr const wchar_t* ANIMATE_CLASSW = L"SysAnimate32";
inline constexpr const wchar_t* HOTKEY_CLASSW = L"msctls_hotkey32";

// InitCommonControlsEx.
inline constexpr DWORD ICC_LISTVIEW_CLASSES = 0x00000001;
inline constexpr DWORD ICC_TREEVIEW_CLASSES = 0x00000002;
inline constexpr DWORD ICC_BAR_CLASSES = 0x00000004;
inline constexpr DWORD ICC_TAB_CLASSES = 0x00000008;
inline constexpr DWORD ICC_UPDOWN_CLASS = 0x00000010;
inline constexpr DWORD ICC_PROGRESS_CLASS = 0x00000020;
inline constexpr DWORD ICC_HOTKEY_CLASS = 0x00000040;
inline constexpr DWORD ICC_ANIMATE_CLASS = 0x00000080;
inline constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;
inline constexpr DWORD ICC_DATE_CLASSES = 0x00000100;
inline constexpr DWORD ICC_USEREX_CLASSES = 0x00000200;
inline constexpr DWORD ICC_COOL_CLASSES = 0x00000400;
inline constexpr DWORD ICC_INTERNET_CLASSES = 0x00000800;
inline constexpr DWORD ICC_PAGESCROLLER_CLASS = 0x00001000;
inline constexpr DWORD ICC_NATIVEFNTCTL_CLASS = 0x00002000;
inline constexpr DWORD ICC_STANDARD_CLASSES = 0x00004000;
inline constexpr DWORD ICC_LINK_CLASS = 0x00008000;

struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
using LPINITCOMMONCONTROLSEX = INITCOMMONCONTROLSEX*;

// The classes are registered when the library loads; these only check the argument.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) noexcept;
void InitCommonControls() noexcept;

// Messages every common control takes.
inline constexpr UINT CCM_FIRST = 0x2000;
inline constexpr UINT CCM_SETBKCOLOR = CCM_FIRST + 1;
inline constexpr UINT CCM_SETUNICODEFORMAT = CCM_FIRST + 5;
inline constexpr UINT CCM_GETUNICODEFORMAT = CCM_FIRST + 6;
inline constexpr UINT CCM_SETVERSION = CCM_FIRST + 7;
inline constexpr UINT CCM_GETVERSION = CCM_FIRST + 8;

// The ranges of notification codes, below zero as unsigned values.
inline constexpr UINT NM_FIRST = 0U - 0U;
inline constexpr UINT LVN_FIRST = 0U - 100U;
inline constexpr UINT HDN_FIRST = 0U - 300U;
inline constexpr UINT TVN_FIRST = 0U - 400U;
inline constexpr UINT TTN_FIRST = 0U - 520U;
inline constexpr UINT TCN_FIRST = 0U - 550U;
inline constexpr UINT TBN_FIRST = 0U - 700U;
inline constexpr UINT UDN_FIRST = 0U - 721U;
inline constexpr UINT DTN_FIRST = 0U - 740U;
inline constexpr UINT MCN_FIRST = 0U - 746U;
inline constexpr UINT DTN_FIRST2 = 0U - 753U;
inline constexpr UINT CBEN_FIRST = 0U - 800U;
inline constexpr UINT RBN_FIRST = 0U - 831U;
inline constexpr UINT IPN_FIRST = 0U - 860U;
inline constexpr UINT SBN_FIRST = 0U - 880U;

// Notifications every common control sends.
inline constexpr UINT NM_OUTOFMEMORY = NM_FIRST - 1;
inline constexpr UINT NM_CLICK = NM_FIRST - 2;
inline constexpr UINT NM_DBLCLK = NM_FIRST - 3;
inline constexpr UINT NM_RETURN = NM_FIRST - 4;
inline constexpr UINT NM_RCLICK = NM_FIRST - 5;
inline constexpr UINT NM_RDBLCLK = NM_FIRST - 6;
inline constexpr UINT NM_SETFOCUS = NM_FIRST - 7;
inline constexpr UINT NM_KILLFOCUS = NM_FIRST - 8;
inline constexpr UINT NM_CUSTOMDRAW = NM_FIRST - 12;
inline constexpr UINT NM_HOVER = NM_FIRST - 13;
inline constexpr UINT NM_NCHITTEST = NM_FIRST - 14;
inline constexpr UINT NM_KEYDOWN = NM_FIRST - 15;
inline constexpr UINT NM_RELEASEDCAPTURE = NM_FIRST - 16;
inline constexpr UINT NM_SETCURSOR = NM_FIRST - 17;
inline constexpr UINT NM_CHAR = NM_FIRST - 18;
inline constexpr UINT NM_TOOLTIPSCREATED = NM_FIRST - 19;
inline constexpr UINT NM_LDOWN = NM_FIRST - 20;
inline constexpr UINT NM_RDOWN = NM_FIRST - 21;

// A click of the mouse on an item (NM_CLICK and the like of controls that name the item).
struct NMMOUSE {
    NMHDR hdr;
    DWORD_PTR dwItemSpec;
    DWORD_PTR dwItemData;
    POINT pt;
    LPARAM dwHitInfo;
};
using LPNMMOUSE = NMMOUSE*;
using NMCLICK = NMMOUSE;
using LPNMCLICK = NMMOUSE*;

// NM_KEYDOWN.
struct NMKEY {
    NMHDR hdr;
    UINT nVKey;
    UINT uFlags;
};
using LPNMKEY = NMKEY*;

// NM_CHAR.
struct NMCHAR {
    NMHDR hdr;
    UINT ch;
    DWORD dwItemPrev;
    DWORD dwItemNext;
};
using LPNMCHAR = NMCHAR*;

// Custom draw: the stages of NM_CUSTOMDRAW.
inline constexpr DWORD CDDS_PREPAINT = 0x00000001;
inline constexpr DWORD CDDS_POSTPAINT = 0x00000002;
inline constexpr DWORD CDDS_PREERASE = 0x00000003;
inline constexpr DWORD CDDS_POSTERASE = 0x00000004;
inline constexpr DWORD CDDS_ITEM = 0x00010000;
inline constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
inline constexpr DWORD CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
inline constexpr DWORD CDDS_ITEMPREERASE = CDDS_ITEM | CDDS_PREERASE;
inline constexpr DWORD CDDS_ITEMPOSTERASE = CDDS_ITEM | CDDS_POSTERASE;
inline constexpr DWORD CDDS_SUBITEM = 0x00020000;

// The answers to NM_CUSTOMDRAW, as flags.
inline constexpr LRESULT CDRF_DODEFAULT = 0x00000000;
inline constexpr LRESULT CDRF_NEWFONT = 0x00000002;
inline constexpr LRESULT CDRF_SKIPDEFAULT = 0x00000004;
inline constexpr LRESULT CDRF_DOERASE = 0x00000008;
inline constexpr LRESULT CDRF_NOTIFYPOSTPAINT = 0x00000010;
inline constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x00000020;
inline constexpr LRESULT CDRF_NOTIFYSUBITEMDRAW = 0x00000020;
inline constexpr LRESULT CDRF_NOTIFYPOSTERASE = 0x00000040;
inline constexpr LRESULT CDRF_SKIPPOSTPAINT = 0x00000100;

// The item states of NMCUSTOMDRAW::uItemState.
inline constexpr UINT CDIS_SELECTED = 0x0001;
inline constexpr UINT CDIS_GRAYED = 0x0002;
inline constexpr UINT CDIS_DISABLED = 0x0004;
inline constexpr UINT CDIS_CHECKED = 0x0008;
inline constexpr UINT CDIS_FOCUS = 0x0010;
inline constexpr UINT CDIS_DEFAULT = 0x0020;
inline constexpr UINT CDIS_HOT = 0x0040;
inline constexpr UINT CDIS_MARKED = 0x0080;
inline constexpr UINT CDIS_INDETERMINATE = 0x0100;
inline constexpr UINT CDIS_SHOWKEYBOARDCUES = 0x0200;
inline constexpr UINT CDIS_NEARHOT = 0x0400;
inline constexpr UINT CDIS_OTHERSIDEHOT = 0x0800;
inline constexpr UINT CDIS_DROPHILITED = 0x1000;

struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage;
    HDC hdc;
    RECT rc;
    DWORD_PTR dwItemSpec;
    UINT uItemState;
    LPARAM lItemlParam;
};
using LPNMCUSTOMDRAW = NMCUSTOMDRAW*;

// An item's text or image asked of the parent when it is needed.
inline const LPWSTR LPSTR_TEXTCALLBACKW = reinterpret_cast<LPWSTR>(static_cast<INT_PTR>(-1));
// An item's state image (bits 12-15 of its state) of a tree or list view.
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) { return i << 12; }
inline constexpr int I_IMAGECALLBACK = -1;
inline constexpr int I_IMAGENONE = -2;

namespace platform::ui {

// Sends WM_NOTIFY from the control to its parent with the header filled in (the control, its
// id and code); the parent's answer, or 0 for a control without a parent.
LRESULT SendNotify(HWND control, UINT code, NMHDR& header);

}  // namespace platform::ui
