// The list view (SysListView32) in report mode: columns over a header, rows of items and
// sub-items, kept by the control or, with LVS_OWNERDATA, by the parent, which is asked for the
// visible cells only.
#pragma once

#include "gdi/wingdi.h"

#include "controls/common_controls.h"
#include "controls/header.h"
#include "controls/image_list.h"
#include "kernel/types.h"
#include "user/geometry.h"
#include "user/window.h"

// Styles.
inline constexpr DWORD LVS_ICON = 0x0000;
// The view type is a two-bit value, so compare style & LVS_TYPEMASK with it. Testing the
// LVS_REPORT bit alone would also match LVS_LIST, which is 3, and LVS_ICON is 0 and cannot be
// tested as a bit.
inline constexpr DWORD LVS_REPORT = 0x0001;
inline constexpr DWORD LVS_SMALLICON = 0x0002;
inline constexpr DWORD LVS_LIST = 0x0003;
inline constexpr DWORD LVS_TYPEMASK = 0x0003;
inline constexpr DWORD LVS_SINGLESEL = 0x0004;
inline constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
inline constexpr DWORD LVS_SORTASCENDING = 0x0010;
inline constexpr DWORD LVS_SORTDESCENDING = 0x0020;
inline constexpr DWORD LVS_SHAREIMAGELISTS = 0x0040;
inline constexpr DWORD LVS_NOLABELWRAP = 0x0080;
inline constexpr DWORD LVS_AUTOARRANGE = 0x0100;
inline constexpr DWORD LVS_EDITLABELS = 0x0200;
inline constexpr DWORD LVS_OWNERDRAWFIXED = 0x0400;
inline constexpr DWORD LVS_ALIGNLEFT = 0x0800;
// The list holds a count, set with LVM_SETITEMCOUNT, in place of the items, and asks for their
// contents with LVN_GETDISPINFOW.
inline constexpr DWORD LVS_OWNERDATA = 0x1000;
inline constexpr DWORD LVS_NOSCROLL = 0x2000;
inline constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
inline constexpr DWORD LVS_NOSORTHEADER = 0x8000;

// Extended styles.
inline constexpr DWORD LVS_EX_GRIDLINES = 0x00000001;
// Extended styles have their own numbering and are set with LVM_SETEXTENDEDLISTVIEWSTYLE, not
// passed as window styles: 0x0004 is LVS_SINGLESEL there but LVS_EX_CHECKBOXES here.
inline constexpr DWORD LVS_EX_SUBITEMIMAGES = 0x00000002;
// The check is kept as the state image: 1 is unchecked and 2 is checked, so a checked item has
// INDEXTOSTATEIMAGEMASK(2), or 0x2000, in its state.
inline constexpr DWORD LVS_EX_CHECKBOXES = 0x00000004;
inline constexpr DWORD LVS_EX_TRACKSELECT = 0x00000008;
inline constexpr DWORD LVS_EX_HEADERDRAGDROP = 0x00000010;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x00000020;
inline constexpr DWORD LVS_EX_ONECLICKACTIVATE = 0x00000040;
inline constexpr DWORD LVS_EX_TWOCLICKACTIVATE = 0x00000080;
inline constexpr DWORD LVS_EX_FLATSB = 0x00000100;
inline constexpr DWORD LVS_EX_INFOTIP = 0x00000400;
inline constexpr DWORD LVS_EX_UNDERLINEHOT = 0x00000800;
inline constexpr DWORD LVS_EX_UNDERLINECOLD = 0x00001000;
inline constexpr DWORD LVS_EX_LABELTIP = 0x00004000;
inline constexpr DWORD LVS_EX_BORDERSELECT = 0x00008000;
inline constexpr DWORD LVS_EX_DOUBLEBUFFER = 0x00010000;

// Item masks and states.
inline constexpr UINT LVIF_TEXT = 0x0001;
inline constexpr UINT LVIF_IMAGE = 0x0002;
inline constexpr UINT LVIF_PARAM = 0x0004;
// Covers state together with stateMask; bits outside stateMask are left as they are.
inline constexpr UINT LVIF_STATE = 0x0008;
inline constexpr UINT LVIF_INDENT = 0x0010;
inline constexpr UINT LVIF_NORECOMPUTE = 0x0800;
// Set by the parent in its answer to LVN_GETDISPINFOW to have the control keep the value and not
// ask for it again.
inline constexpr UINT LVIF_DI_SETITEM = 0x1000;

inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;
inline constexpr UINT LVIS_CUT = 0x0004;
inline constexpr UINT LVIS_DROPHILITED = 0x0008;
// Bits 8-11 hold an overlay number, not flags: INDEXTOOVERLAYMASK(3) is 0x0300. It is the same
// field as ILD_OVERLAYMASK.
inline constexpr UINT LVIS_OVERLAYMASK = 0x0F00;
// Bits 12-15 hold the one-based state image number, with 0 for none: (0x2003 & 0xF000) >> 12 is 2,
// on an item that is also focused and selected.
inline constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;

// One cell of the list: iItem is the row, and iSubItem is 0 for the item itself or the one-based
// number of a sub-item. mask says which other fields count. pszText may be LPSTR_TEXTCALLBACKW and
// iImage I_IMAGECALLBACK, so compare pszText with that marker before reading through it.
// cchTextMax matters when text is read into the caller's buffer.
struct LVITEMW {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
    int iIndent;
    int iGroupId;
    UINT cColumns;
    UINT* puColumns;
    int* piColFmt;
    int iGroup;
};
using LPLVITEMW = LVITEMW*;

// Columns.
inline constexpr UINT LVCF_FMT = 0x0001;
inline constexpr UINT LVCF_WIDTH = 0x0002;
inline constexpr UINT LVCF_TEXT = 0x0004;
inline constexpr UINT LVCF_SUBITEM = 0x0008;
inline constexpr UINT LVCF_IMAGE = 0x0010;
inline constexpr UINT LVCF_ORDER = 0x0020;

// The alignment, image and bitmap-on-right values equal their HDF_ counterparts, but
// LVCFMT_COL_HAS_IMAGES is the bit that HDF_OWNERDRAW uses in a header item, so a column's fmt
// cannot be handed to the header unmasked.
inline constexpr int LVCFMT_LEFT = 0x0000;
inline constexpr int LVCFMT_RIGHT = 0x0001;
inline constexpr int LVCFMT_CENTER = 0x0002;
inline constexpr int LVCFMT_JUSTIFYMASK = 0x0003;
inline constexpr int LVCFMT_IMAGE = 0x0800;
inline constexpr int LVCFMT_BITMAP_ON_RIGHT = 0x1000;
inline constexpr int LVCFMT_COL_HAS_IMAGES = 0x8000;

// iSubItem ties the column to the sub-item it shows, while iOrder is its position from the left;
// the two differ once columns are reordered.
struct LVCOLUMNW {
    UINT mask;
    int fmt;
    int cx;
    LPWSTR pszText;
    int cchTextMax;
    int iSubItem;
    int iImage;
    int iOrder;
    int cxMin;
    int cxDefault;
    int cxIdeal;
};
using LPLVCOLUMNW = LVCOLUMNW*;

// LVM_SETCOLUMNWIDTH's automatic widths.
inline constexpr int LVSCW_AUTOSIZE = -1;
// Fits the title as well as the contents; on the last column it takes up the remaining width of
// the view.
inline constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;

// Image lists.
inline constexpr int LVSIL_NORMAL = 0;
// Report mode draws its item icons from this list, not from LVSIL_NORMAL.
inline constexpr int LVSIL_SMALL = 1;
inline constexpr int LVSIL_STATE = 2;

// LVM_GETNEXTITEM.
inline constexpr UINT LVNI_ALL = 0x0000;
// The four state filters have the same values as the LVIS_ states. LVNI_ALL is 0 and filters
// nothing.
inline constexpr UINT LVNI_FOCUSED = 0x0001;
inline constexpr UINT LVNI_SELECTED = 0x0002;
inline constexpr UINT LVNI_CUT = 0x0004;
inline constexpr UINT LVNI_DROPHILITED = 0x0008;
inline constexpr UINT LVNI_ABOVE = 0x0100;
inline constexpr UINT LVNI_BELOW = 0x0200;
inline constexpr UINT LVNI_TOLEFT = 0x0400;
inline constexpr UINT LVNI_TORIGHT = 0x0800;

// LVM_GETITEMRECT and LVM_GETSUBITEMRECT.
inline constexpr int LVIR_BOUNDS = 0;
// The caller puts the LVIR_ code in the left member of the RECT before sending the message, and
// the answer overwrites it. LVM_GETSUBITEMRECT also takes the sub-item number in top.
inline constexpr int LVIR_ICON = 1;
inline constexpr int LVIR_LABEL = 2;
inline constexpr int LVIR_SELECTBOUNDS = 3;

// Hit tests.
inline constexpr UINT LVHT_NOWHERE = 0x0001;
inline constexpr UINT LVHT_ONITEMICON = 0x0002;
inline constexpr UINT LVHT_ONITEMLABEL = 0x0004;
inline constexpr UINT LVHT_ONITEMSTATEICON = 0x0008;
inline constexpr UINT LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;
// Has the same value as LVHT_ONITEMSTATEICON, so LVHT_ONITEM (0x000E) matches it too. Check that
// iItem is not -1 before treating a hit as being on an item.
inline constexpr UINT LVHT_ABOVE = 0x0008;
inline constexpr UINT LVHT_BELOW = 0x0010;
inline constexpr UINT LVHT_TORIGHT = 0x0020;
inline constexpr UINT LVHT_TOLEFT = 0x0040;

// The caller fills pt in client coordinates and the control fills the rest; iItem is -1 when no
// item is hit.
struct LVHITTESTINFO {
    POINT pt;
    UINT flags;
    int iItem;
    int iSubItem;
    int iGroup;
};
using LPLVHITTESTINFO = LVHITTESTINFO*;

// LVM_SETITEMCOUNT flags of owner-data lists.
inline constexpr LPARAM LVSICF_NOINVALIDATEALL = 0x00000001;
inline constexpr LPARAM LVSICF_NOSCROLL = 0x00000002;

// Finding items.
inline constexpr UINT LVFI_PARAM = 0x0001;
inline constexpr UINT LVFI_STRING = 0x0002;
inline constexpr UINT LVFI_SUBSTRING = 0x0004;
inline constexpr UINT LVFI_PARTIAL = 0x0008;
inline constexpr UINT LVFI_WRAP = 0x0020;
inline constexpr UINT LVFI_NEARESTXY = 0x0040;

// flags picks the fields that are read: lParam for LVFI_PARAM, psz for the string searches, pt and
// vkDirection for LVFI_NEARESTXY.
struct LVFINDINFOW {
    UINT flags;
    LPCWSTR psz;
    LPARAM lParam;
    POINT pt;
    UINT vkDirection;
};
using LPLVFINDINFOW = LVFINDINFOW*;

// The order of two items' lParam (LVM_SORTITEMS) or indexes (LVM_SORTITEMSEX): below zero when
// the first goes first.
using PFNLVCOMPARE = int (*)(LPARAM, LPARAM, LPARAM);

// Messages.
inline constexpr UINT LVM_FIRST = 0x1000;
// Message numbers have a meaning only for the class that receives them: LVM_FIRST + 1 and
// DTM_GETSYSTEMTIME are both 0x1001, so sending to the wrong control asks for something else.
inline constexpr UINT LVM_GETBKCOLOR = LVM_FIRST + 0;
inline constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1;
inline constexpr UINT LVM_GETIMAGELIST = LVM_FIRST + 2;
inline constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;
inline constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
inline constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
inline constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
inline constexpr UINT LVM_GETCALLBACKMASK = LVM_FIRST + 10;
// wParam holds the LVIS_ bits that the parent keeps itself and is asked for when they are needed.
inline constexpr UINT LVM_SETCALLBACKMASK = LVM_FIRST + 11;
// The search starts after the index in wParam, so begin with -1 and pass each result back until
// the answer is -1. To delete as you go, start from -1 each time, since deleting shifts the later
// indexes.
inline constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
inline constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;
inline constexpr UINT LVM_HITTEST = LVM_FIRST + 18;
inline constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
inline constexpr UINT LVM_SCROLL = LVM_FIRST + 20;
inline constexpr UINT LVM_REDRAWITEMS = LVM_FIRST + 21;
inline constexpr UINT LVM_GETEDITCONTROL = LVM_FIRST + 24;
inline constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 28;
inline constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
inline constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
inline constexpr UINT LVM_GETHEADER = LVM_FIRST + 31;
inline constexpr UINT LVM_GETTEXTCOLOR = LVM_FIRST + 35;
inline constexpr UINT LVM_SETTEXTCOLOR = LVM_FIRST + 36;
inline constexpr UINT LVM_GETTEXTBKCOLOR = LVM_FIRST + 37;
inline constexpr UINT LVM_SETTEXTBKCOLOR = LVM_FIRST + 38;
inline constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
inline constexpr UINT LVM_GETCOUNTPERPAGE = LVM_FIRST + 40;
inline constexpr UINT LVM_UPDATE = LVM_FIRST + 42;
// wParam is the item, or -1 for all of them; lParam's LVITEMW supplies state and stateMask.
// Selecting without moving the focus needs a stateMask of LVIS_SELECTED alone.
inline constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
inline constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
inline constexpr UINT LVM_SETITEMCOUNT = LVM_FIRST + 47;
// The comparison sees just the lParam values, so each item's lParam has to lead to its data.
// LVM_SORTITEMSEX passes indexes instead, for lists whose lParam does not.
inline constexpr UINT LVM_SORTITEMS = LVM_FIRST + 48;
inline constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
// wParam is a mask of the styles to change and lParam their new values; a mask of 0 replaces the
// whole set.
inline constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
inline constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
inline constexpr UINT LVM_GETSUBITEMRECT = LVM_FIRST + 56;
inline constexpr UINT LVM_SUBITEMHITTEST = LVM_FIRST + 57;
inline constexpr UINT LVM_SETCOLUMNORDERARRAY = LVM_FIRST + 58;
inline constexpr UINT LVM_GETCOLUMNORDERARRAY = LVM_FIRST + 59;
// wParam the item index whose bottom the height reaches (-1: the last item), lParam
// MAKELPARAM(width, height) to assume (-1: the current); MAKELONG(width, height) of the view.
inline constexpr UINT LVM_APPROXIMATEVIEWRECT = LVM_FIRST + 64;
inline constexpr UINT LVM_GETSELECTIONMARK = LVM_FIRST + 66;
inline constexpr UINT LVM_SETSELECTIONMARK = LVM_FIRST + 67;
inline constexpr UINT LVM_GETITEMW = LVM_FIRST + 75;
inline constexpr UINT LVM_SETITEMW = LVM_FIRST + 76;
// Creates the row, so iSubItem must be 0; the other cells are filled afterwards with LVM_SETITEMW
// or LVM_SETITEMTEXTW. Use the index it returns, as a sorted list may place the item elsewhere
// than asked.
inline constexpr UINT LVM_INSERTITEMW = LVM_FIRST + 77;
inline constexpr UINT LVM_SORTITEMSEX = LVM_FIRST + 81;
inline constexpr UINT LVM_FINDITEMW = LVM_FIRST + 83;
inline constexpr UINT LVM_GETSTRINGWIDTHW = LVM_FIRST + 87;
inline constexpr UINT LVM_GETCOLUMNW = LVM_FIRST + 95;
inline constexpr UINT LVM_SETCOLUMNW = LVM_FIRST + 96;
inline constexpr UINT LVM_INSERTCOLUMNW = LVM_FIRST + 97;
inline constexpr UINT LVM_GETITEMTEXTW = LVM_FIRST + 115;
inline constexpr UINT LVM_SETITEMTEXTW = LVM_FIRST + 116;
inline constexpr UINT LVM_EDITLABELW = LVM_FIRST + 118;

// Notifications.
inline constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0;
// Sent after the change. LVN_ITEMCHANGING comes before it and lets the parent refuse by returning
// TRUE.
inline constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
inline constexpr UINT LVN_INSERTITEM = LVN_FIRST - 2;
inline constexpr UINT LVN_DELETEITEM = LVN_FIRST - 3;
// Returning TRUE spares the parent one LVN_DELETEITEM for each item; a parent that frees item data
// there must not do so.
inline constexpr UINT LVN_DELETEALLITEMS = LVN_FIRST - 4;
inline constexpr UINT LVN_COLUMNCLICK = LVN_FIRST - 8;
inline constexpr UINT LVN_BEGINDRAG = LVN_FIRST - 9;
inline constexpr UINT LVN_BEGINRDRAG = LVN_FIRST - 11;
// Announces the range about to be needed, so an owner-data parent can load it in one go before the
// single LVN_GETDISPINFOW requests.
inline constexpr UINT LVN_ODCACHEHINT = LVN_FIRST - 13;
inline constexpr UINT LVN_ITEMACTIVATE = LVN_FIRST - 14;
inline constexpr UINT LVN_ODSTATECHANGED = LVN_FIRST - 15;
// The list view sends the wide forms; the narrow codes are here for code that checks both.
inline constexpr UINT LVN_BEGINLABELEDITA = LVN_FIRST - 5;
inline constexpr UINT LVN_ENDLABELEDITA = LVN_FIRST - 6;
inline constexpr UINT LVN_GETDISPINFOA = LVN_FIRST - 50;
inline constexpr UINT LVN_SETDISPINFOA = LVN_FIRST - 51;
inline constexpr UINT LVN_ODFINDITEMA = LVN_FIRST - 52;
inline constexpr UINT LVN_KEYDOWN = LVN_FIRST - 55;
inline constexpr UINT LVN_BEGINLABELEDITW = LVN_FIRST - 75;
// pszText is null when the user cancelled the edit; otherwise the parent returns TRUE to accept
// the new text.
inline constexpr UINT LVN_ENDLABELEDITW = LVN_FIRST - 76;
inline constexpr UINT LVN_GETDISPINFOW = LVN_FIRST - 77;
inline constexpr UINT LVN_SETDISPINFOW = LVN_FIRST - 78;
inline constexpr UINT LVN_ODFINDITEMW = LVN_FIRST - 79;

// uChanged holds LVIF_ bits, and the two states are compared to find what changed: old 0x0001 and
// new 0x0003 give new & ~old = 0x0002, so the item has just been selected. An iItem of -1 means
// the change applies to all items.
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
};
using LPNMLISTVIEW = NMLISTVIEW*;

// NM_CLICK, NM_DBLCLK, NM_RCLICK and LVN_ITEMACTIVATE of a list view.
struct NMITEMACTIVATE {
    // The fields up to lParam repeat NMLISTVIEW in the same order, and uKeyFlags follows them;
    // keep the two in step.
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
};
using LPNMITEMACTIVATE = NMITEMACTIVATE*;

inline constexpr UINT LVKF_ALT = 0x0001;
inline constexpr UINT LVKF_CONTROL = 0x0002;
inline constexpr UINT LVKF_SHIFT = 0x0004;

// item.mask tells the parent which fields to fill for the cell in iItem and iSubItem. Text is
// copied into pszText within cchTextMax characters, or pszText is pointed at a string that
// outlives the call.
struct NMLVDISPINFOW {
    NMHDR hdr;
    LVITEMW item;
};
using LPNMLVDISPINFOW = NMLVDISPINFOW*;

// Both ends are included: iFrom 10 and iTo 19 are ten items.
struct NMLVCACHEHINT {
    NMHDR hdr;
    int iFrom;
    int iTo;
};
using LPNMLVCACHEHINT = NMLVCACHEHINT*;

// An owner-data parent searches its own data from iStart by the rules in lvfi and returns the
// index found, or -1.
struct NMLVFINDITEMW {
    NMHDR hdr;
    int iStart;
    LVFINDINFOW lvfi;
};
using LPNMLVFINDITEMW = NMLVFINDITEMW*;

struct NMLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};
using LPNMLVKEYDOWN = NMLVKEYDOWN*;

// One change of state for a run of owner-data items, iFrom to iTo inclusive, sent in place of a
// notification for each.
struct NMLVODSTATECHANGE {
    NMHDR hdr;
    int iFrom;
    int iTo;
    UINT uNewState;
    UINT uOldState;
};
using LPNMLVODSTATECHANGE = NMLVODSTATECHANGE*;

// NM_CUSTOMDRAW of a list view: the colours of the item or sub-item are read back.
struct NMLVCUSTOMDRAW {
    // Stays first so that one pointer serves as NMHDR*, NMCUSTOMDRAW* or this type; check the
    // code, then the draw stage, before using the fields below.
    NMCUSTOMDRAW nmcd;
    // Set the colours in a pre-paint stage, before the text is drawn; return CDRF_NEWFONT as well
    // if another font was selected into the device context.
    COLORREF clrText;
    COLORREF clrTextBk;
    // Meaningful in the sub-item stage, CDDS_SUBITEM | CDDS_ITEMPREPAINT (0x00030001). To get
    // there the parent returns CDRF_NOTIFYITEMDRAW at CDDS_PREPAINT, then CDRF_NOTIFYSUBITEMDRAW
    // at CDDS_ITEMPREPAINT.
    int iSubItem;
    DWORD dwItemType;
    COLORREF clrFace;
    int iIconEffect;
    int iIconPhase;
    int iPartId;
    int iStateId;
    RECT rcText;
    UINT uAlign;
};
using LPNMLVCUSTOMDRAW = NMLVCUSTOMDRAW*;
