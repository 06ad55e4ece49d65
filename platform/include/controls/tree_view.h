// The tree view: items in a hierarchy with text, images, state images (check boxes), bold and
// drop-highlight states; expanding, selecting, label editing, hit tests, custom draw and the
// notifications of each, changes by code included where the control sends them.
#pragma once

#include "controls/common_controls.h"
#include "controls/image_list.h"
#include "kernel/types.h"
#include "user/window.h"

struct _TREEITEM;
using HTREEITEM = _TREEITEM*;

inline HTREEITEM TreeItemOf(LONG_PTR value) {
    return reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(value));
}
inline const HTREEITEM TVI_ROOT = TreeItemOf(-0x10000);
inline const HTREEITEM TVI_FIRST = TreeItemOf(-0x0FFFF);
inline const HTREEITEM TVI_LAST = TreeItemOf(-0x0FFFE);
inline const HTREEITEM TVI_SORT = TreeItemOf(-0x0FFFD);

// Styles; the control reads them whenever it draws or hit-tests, so they may change at run time.
inline constexpr DWORD TVS_HASBUTTONS = 0x0001;
inline constexpr DWORD TVS_HASLINES = 0x0002;
inline constexpr DWORD TVS_LINESATROOT = 0x0004;
inline constexpr DWORD TVS_EDITLABELS = 0x0008;
inline constexpr DWORD TVS_DISABLEDRAGDROP = 0x0010;
inline constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;
inline constexpr DWORD TVS_RTLREADING = 0x0040;
inline constexpr DWORD TVS_NOTOOLTIPS = 0x0080;
// Every item has a state image: 1 unchecked, 2 checked; a click on it or Space toggles it.
inline constexpr DWORD TVS_CHECKBOXES = 0x0100;
inline constexpr DWORD TVS_TRACKSELECT = 0x0200;
inline constexpr DWORD TVS_SINGLEEXPAND = 0x0400;
inline constexpr DWORD TVS_INFOTIP = 0x0800;
inline constexpr DWORD TVS_FULLROWSELECT = 0x1000;
inline constexpr DWORD TVS_NOSCROLL = 0x2000;
inline constexpr DWORD TVS_NONEVENHEIGHT = 0x4000;
inline constexpr DWORD TVS_NOHSCROLL = 0x8000;

inline constexpr UINT TVIF_TEXT = 0x0001;
inline constexpr UINT TVIF_IMAGE = 0x0002;
inline constexpr UINT TVIF_PARAM = 0x0004;
inline constexpr UINT TVIF_STATE = 0x0008;
inline constexpr UINT TVIF_HANDLE = 0x0010;
inline constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
inline constexpr UINT TVIF_CHILDREN = 0x0040;
inline constexpr UINT TVIF_INTEGRAL = 0x0080;

inline constexpr UINT TVIS_SELECTED = 0x0002;
inline constexpr UINT TVIS_CUT = 0x0004;
inline constexpr UINT TVIS_DROPHILITED = 0x0008;
inline constexpr UINT TVIS_BOLD = 0x0010;
inline constexpr UINT TVIS_EXPANDED = 0x0020;
inline constexpr UINT TVIS_EXPANDEDONCE = 0x0040;
inline constexpr UINT TVIS_EXPANDPARTIAL = 0x0080;
inline constexpr UINT TVIS_OVERLAYMASK = 0x0F00;
inline constexpr UINT TVIS_STATEIMAGEMASK = 0xF000;
inline constexpr UINT TVIS_USERMASK = 0xF000;

// cChildren: the parent tells whether there are children when asked (TVN_GETDISPINFOW).
inline constexpr int I_CHILDRENCALLBACK = -1;

struct TVITEMW {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;  // LPSTR_TEXTCALLBACKW: asked of the parent
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;  // 0, 1 (there are children) or I_CHILDRENCALLBACK
    LPARAM lParam;
};
using LPTVITEMW = TVITEMW*;

struct TVITEMEXW {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
    int iIntegral;
    UINT uStateEx;
    HWND hwnd;
    int iExpandedImage;
    int iReserved;
};

struct TVINSERTSTRUCTW {
    HTREEITEM hParent;       // TVI_ROOT or null: a top-level item
    HTREEITEM hInsertAfter;  // TVI_FIRST, TVI_LAST, TVI_SORT or a sibling
    union {
        TVITEMEXW itemex;
        TVITEMW item;
    };
};
using LPTVINSERTSTRUCTW = TVINSERTSTRUCTW*;

inline constexpr UINT TV_FIRST = 0x1100;
// lparam: TVINSERTSTRUCTW*; the new item, null for a parent that is not an item of the tree.
inline constexpr UINT TVM_INSERTITEMW = TV_FIRST + 50;
// lparam: the item, TVI_ROOT or null for all; FALSE for an unknown item.
inline constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;
// wparam: TVE_*; lparam: the item; FALSE when nothing could change or the parent refused.
inline constexpr UINT TVM_EXPAND = TV_FIRST + 2;
// wparam: TRUE for the text only; lparam: RECT* holding the item on entry; FALSE when hidden.
inline constexpr UINT TVM_GETITEMRECT = TV_FIRST + 4;
inline constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
inline constexpr UINT TVM_GETINDENT = TV_FIRST + 6;
inline constexpr UINT TVM_SETINDENT = TV_FIRST + 7;
inline constexpr UINT TVM_GETIMAGELIST = TV_FIRST + 8;
// wparam: TVSIL_NORMAL or TVSIL_STATE; lparam: the list; the list before.
inline constexpr UINT TVM_SETIMAGELIST = TV_FIRST + 9;
// wparam: TVGN_*; lparam: the item to start from; the item found, null when none.
inline constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;
// wparam: TVGN_CARET, TVGN_DROPHILITE or TVGN_FIRSTVISIBLE; lparam: the item or null.
inline constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;
inline constexpr UINT TVM_GETEDITCONTROL = TV_FIRST + 15;
inline constexpr UINT TVM_GETVISIBLECOUNT = TV_FIRST + 16;
// lparam: TVHITTESTINFO* with pt in client coordinates; the item hit, null when none.
inline constexpr UINT TVM_HITTEST = TV_FIRST + 17;
inline constexpr UINT TVM_SORTCHILDREN = TV_FIRST + 19;
// Expands the ancestors and scrolls the item into view.
inline constexpr UINT TVM_ENSUREVISIBLE = TV_FIRST + 20;
// wparam: TRUE cancels the edit; FALSE commits it.
inline constexpr UINT TVM_ENDEDITLABELNOW = TV_FIRST + 22;
inline constexpr UINT TVM_SETITEMHEIGHT = TV_FIRST + 27;
inline constexpr UINT TVM_GETITEMHEIGHT = TV_FIRST + 28;
inline constexpr UINT TVM_SETBKCOLOR = TV_FIRST + 29;
inline constexpr UINT TVM_SETTEXTCOLOR = TV_FIRST + 30;
inline constexpr UINT TVM_GETBKCOLOR = TV_FIRST + 31;
inline constexpr UINT TVM_GETTEXTCOLOR = TV_FIRST + 32;
// wparam: the item; lparam: the state bits wanted.
inline constexpr UINT TVM_GETITEMSTATE = TV_FIRST + 39;
// lparam: TVITEMW* (hItem, mask); FALSE for an unknown item.
inline constexpr UINT TVM_GETITEMW = TV_FIRST + 62;
inline constexpr UINT TVM_SETITEMW = TV_FIRST + 63;
// lparam: the item; the edit control, null when the parent refused or the item is unknown.
inline constexpr UINT TVM_EDITLABELW = TV_FIRST + 65;

inline constexpr WPARAM TVE_COLLAPSE = 0x0001;
inline constexpr WPARAM TVE_EXPAND = 0x0002;
inline constexpr WPARAM TVE_TOGGLE = 0x0003;
inline constexpr WPARAM TVE_EXPANDPARTIAL = 0x4000;
// With TVE_COLLAPSE: the children are deleted and the item may expand afresh.
inline constexpr WPARAM TVE_COLLAPSERESET = 0x8000;

inline constexpr WPARAM TVGN_ROOT = 0x0000;
inline constexpr WPARAM TVGN_NEXT = 0x0001;
inline constexpr WPARAM TVGN_PREVIOUS = 0x0002;
inline constexpr WPARAM TVGN_PARENT = 0x0003;
inline constexpr WPARAM TVGN_CHILD = 0x0004;
inline constexpr WPARAM TVGN_FIRSTVISIBLE = 0x0005;
inline constexpr WPARAM TVGN_NEXTVISIBLE = 0x0006;
inline constexpr WPARAM TVGN_PREVIOUSVISIBLE = 0x0007;
inline constexpr WPARAM TVGN_DROPHILITE = 0x0008;
inline constexpr WPARAM TVGN_CARET = 0x0009;
inline constexpr WPARAM TVGN_LASTVISIBLE = 0x000A;

inline constexpr WPARAM TVSIL_NORMAL = 0;
inline constexpr WPARAM TVSIL_STATE = 2;

inline constexpr UINT TVHT_NOWHERE = 0x0001;
inline constexpr UINT TVHT_ONITEMICON = 0x0002;
inline constexpr UINT TVHT_ONITEMLABEL = 0x0004;
inline constexpr UINT TVHT_ONITEMINDENT = 0x0008;
inline constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
inline constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
inline constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;
inline constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
inline constexpr UINT TVHT_ABOVE = 0x0100;
inline constexpr UINT TVHT_BELOW = 0x0200;
inline constexpr UINT TVHT_TORIGHT = 0x0400;
inline constexpr UINT TVHT_TOLEFT = 0x0800;

struct TVHITTESTINFO {
    POINT pt;
    UINT flags;
    HTREEITEM hItem;
};
using LPTVHITTESTINFO = TVHITTESTINFO*;

// How a selection or expansion came about (NMTREEVIEWW::action).
inline constexpr UINT TVC_UNKNOWN = 0x0000;
inline constexpr UINT TVC_BYMOUSE = 0x0001;
inline constexpr UINT TVC_BYKEYBOARD = 0x0002;

inline constexpr UINT TVN_KEYDOWN = TVN_FIRST - 12;
// A non-zero answer keeps the selection.
inline constexpr UINT TVN_SELCHANGINGW = TVN_FIRST - 50;
inline constexpr UINT TVN_SELCHANGEDW = TVN_FIRST - 51;
inline constexpr UINT TVN_GETDISPINFOW = TVN_FIRST - 52;
inline constexpr UINT TVN_SETDISPINFOW = TVN_FIRST - 53;
// A non-zero answer keeps the item as it is.
inline constexpr UINT TVN_ITEMEXPANDINGW = TVN_FIRST - 54;
inline constexpr UINT TVN_ITEMEXPANDEDW = TVN_FIRST - 55;
inline constexpr UINT TVN_BEGINDRAGW = TVN_FIRST - 56;
inline constexpr UINT TVN_BEGINRDRAGW = TVN_FIRST - 57;
inline constexpr UINT TVN_DELETEITEMW = TVN_FIRST - 58;
// A non-zero answer refuses the edit.
inline constexpr UINT TVN_BEGINLABELEDITW = TVN_FIRST - 59;
// item.pszText: the new text, null when cancelled; a non-zero answer takes the text.
inline constexpr UINT TVN_ENDLABELEDITW = TVN_FIRST - 60;

struct NMTREEVIEWW {
    NMHDR hdr;
    UINT action;  // TVC_* for selections, TVE_* for expansions
    TVITEMW itemOld;
    TVITEMW itemNew;
    POINT ptDrag;
};
using LPNMTREEVIEWW = NMTREEVIEWW*;

struct NMTVDISPINFOW {
    NMHDR hdr;
    TVITEMW item;
};
using LPNMTVDISPINFOW = NMTVDISPINFOW*;

struct NMTVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};
using LPNMTVKEYDOWN = NMTVKEYDOWN*;

// NM_CUSTOMDRAW of a tree view: dwItemSpec is the HTREEITEM, lItemlParam its data.
struct NMTVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText;
    COLORREF clrTextBk;
    int iLevel;
};
using LPNMTVCUSTOMDRAW = NMTVCUSTOMDRAW*;
