// Wrappers of the list view and header controls in the WTL shape.
#pragma once

#include "atl/window.h"

#include "controls/header.h"
#include "controls/list_view.h"

// Typed wrappers over the window messages of the header and list view controls. Nearly every
// method packs its arguments into WPARAM and LPARAM, sends them through TBase to the window in
// m_hWnd and casts the result back, so items, columns and selection live in the control and the
// templates add no fields of their own. The two classes meet in GetHeader, which wraps the list's
// header window in a CHeaderCtrl. The convenience overloads fill an LVCOLUMNW or LVITEMW and hand
// it to the overload taking the structure, while check marks and selection are built on the item
// state methods.
template <typename TBase>
class CHeaderCtrlT : public TBase {
public:
    CHeaderCtrlT(HWND hwnd = nullptr) : TBase(hwnd) {}
    // Rebinds the wrapper by storing the handle; the window it held before is neither destroyed
    // nor told.
    CHeaderCtrlT& operator=(HWND hwnd) {
        this->m_hWnd = hwnd;
        return *this;
    }
    static const wchar_t* GetWndClassName() { return WC_HEADERW; }
    int GetItemCount() const { return static_cast<int>(this->SendMessage(HDM_GETITEMCOUNT)); }
    // Returns the new item's index, or -1 on failure. An index at or past the item count appends.
    int InsertItem(int index, const HDITEMW* item) {
        return static_cast<int>(
            this->SendMessage(HDM_INSERTITEMW, index, reinterpret_cast<LPARAM>(item)));
    }
    BOOL DeleteItem(int index) {
        return static_cast<BOOL>(this->SendMessage(HDM_DELETEITEM, index));
    }
    // The caller sets item->mask first, since it names the fields to read; for text, pszText and
    // cchTextMax must describe a buffer as well.
    BOOL GetItem(int index, HDITEMW* item) const {
        return static_cast<BOOL>(
            this->SendMessage(HDM_GETITEMW, index, reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItem(int index, const HDITEMW* item) {
        return static_cast<BOOL>(
            this->SendMessage(HDM_SETITEMW, index, reinterpret_cast<LPARAM>(item)));
    }
    BOOL GetItemRect(int index, RECT* rect) const {
        return static_cast<BOOL>(
            this->SendMessage(HDM_GETITEMRECT, index, reinterpret_cast<LPARAM>(rect)));
    }
    // The caller fills info->pt in the header's client coordinates. The control fills the flags
    // and the item, and the result is that item's index or -1.
    int HitTest(HDHITTESTINFO* info) const {
        return static_cast<int>(this->SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    HIMAGELIST SetImageList(HIMAGELIST images) {
        return reinterpret_cast<HIMAGELIST>(
            this->SendMessage(HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images)));
    }
    HIMAGELIST GetImageList() const {
        return reinterpret_cast<HIMAGELIST>(this->SendMessage(HDM_GETIMAGELIST));
    }
    // order needs room for count integers. Entry i receives the index of the item shown at
    // position i from the left, so {2, 0, 1} means that item 2 is drawn first.
    BOOL GetOrderArray(int count, int* order) const {
        return static_cast<BOOL>(
            this->SendMessage(HDM_GETORDERARRAY, count, reinterpret_cast<LPARAM>(order)));
    }
    BOOL SetOrderArray(int count, int* order) {
        return static_cast<BOOL>(
            this->SendMessage(HDM_SETORDERARRAY, count, reinterpret_cast<LPARAM>(order)));
    }
};
using CHeaderCtrl = CHeaderCtrlT<CWindow>;

// TBase must provide m_hWnd, a SendMessage that const methods can call with trailing arguments
// left out, and GetStyle, which SelectItem uses.
template <typename TBase>
class CListViewCtrlT : public TBase {
public:
    CListViewCtrlT(HWND hwnd = nullptr) : TBase(hwnd) {}
    CListViewCtrlT& operator=(HWND hwnd) {
        this->m_hWnd = hwnd;
        return *this;
    }
    static const wchar_t* GetWndClassName() { return WC_LISTVIEWW; }

    // Columns.
    int InsertColumn(int index, const LVCOLUMNW* column) {
        return static_cast<int>(
            this->SendMessage(LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(column)));
    }
    // A width or sub_item of -1 means not given: its mask bit stays clear and the control ignores
    // the field. InsertColumn(0, text, LVCFMT_LEFT, 120) therefore sends text, format and a cx of
    // 120, but no subitem.
    int InsertColumn(int index, LPCWSTR text, int format = LVCFMT_LEFT, int width = -1,
                     int sub_item = -1) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_FMT;
        // The structure also serves calls that write text, so its pointer is not const; on
        // insertion the control just reads it.
        column.pszText = const_cast<LPWSTR>(text);
        column.fmt = format;
        if (width != -1) {
            column.mask |= LVCF_WIDTH;
            column.cx = width;
        }
        if (sub_item != -1) {
            column.mask |= LVCF_SUBITEM;
            column.iSubItem = sub_item;
        }
        return InsertColumn(index, &column);
    }
    BOOL DeleteColumn(int index) {
        return static_cast<BOOL>(this->SendMessage(LVM_DELETECOLUMN, index));
    }
    BOOL GetColumn(int index, LVCOLUMNW* column) const {
        return static_cast<BOOL>(
            this->SendMessage(LVM_GETCOLUMNW, index, reinterpret_cast<LPARAM>(column)));
    }
    BOOL SetColumn(int index, const LVCOLUMNW* column) {
        return static_cast<BOOL>(
            this->SendMessage(LVM_SETCOLUMNW, index, reinterpret_cast<LPARAM>(column)));
    }
    int GetColumnWidth(int index) const {
        return static_cast<int>(this->SendMessage(LVM_GETCOLUMNWIDTH, index));
    }
    // The width travels in the low word with a zero high word, so LVSCW_AUTOSIZE (-1) is sent as
    // 0xFFFF.
    BOOL SetColumnWidth(int index, int width) {
        return static_cast<BOOL>(
            this->SendMessage(LVM_SETCOLUMNWIDTH, index, MAKELPARAM(static_cast<WORD>(width), 0)));
    }
    BOOL GetColumnOrderArray(int count, int* order) const {
        return static_cast<BOOL>(
            this->SendMessage(LVM_GETCOLUMNORDERARRAY, count, reinterpret_cast<LPARAM>(order)));
    }
    // Takes the same layout as GetColumnOrderArray: column indexes listed from left to right,
    // count of them in all.
    BOOL SetColumnOrderArray(int count, int* order) {
        return static_cast<BOOL>(
            this->SendMessage(LVM_SETCOLUMNORDERARRAY, count, reinterpret_cast<LPARAM>(order)));
    }
    // The returned wrapper borrows the header, a child window of the list view that is destroyed
    // along with it.
    CHeaderCtrl GetHeader() const {
        return CHeaderCtrl(reinterpret_cast<HWND>(this->SendMessage(LVM_GETHEADER)));
    }

    // Items.
    int GetItemCount() const { return static_cast<int>(this->SendMessage(LVM_GETITEMCOUNT)); }
    // In an ordinary list this just reserves room and adds no items; in an LVS_OWNERDATA list it
    // sets the number of items the list shows.
    BOOL SetItemCount(int count) {
        return static_cast<BOOL>(this->SendMessage(LVM_SETITEMCOUNT, count));
    }
    // The LVSICF_ flags, which limit repainting and scrolling after the change, matter for
    // LVS_OWNERDATA lists.
    BOOL SetItemCountEx(int count, DWORD flags) {
        return static_cast<BOOL>(this->SendMessage(LVM_SETITEMCOUNT, count, flags));
    }
    // The position is taken from item->iItem, hence the zero WPARAM. iSubItem must be 0, because
    // this inserts whole rows; the other columns are filled afterwards with SetItemText. Use the
    // returned index for that, since a sorting list may place the row elsewhere than asked; -1
    // means failure.
    int InsertItem(const LVITEMW* item) {
        return static_cast<int>(
            this->SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(item)));
    }
    int InsertItem(int index, LPCWSTR text) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = index;
        item.pszText = const_cast<LPWSTR>(text);
        return InsertItem(&item);
    }
    // image is an index into the image list given to the control through SetImageList.
    int InsertItem(int index, LPCWSTR text, int image) {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = index;
        item.pszText = const_cast<LPWSTR>(text);
        item.iImage = image;
        return InsertItem(&item);
    }
    BOOL DeleteItem(int index) {
        return static_cast<BOOL>(this->SendMessage(LVM_DELETEITEM, index));
    }
    BOOL DeleteAllItems() { return static_cast<BOOL>(this->SendMessage(LVM_DELETEALLITEMS)); }
    // mask, iItem and iSubItem select what is read. When asking for text, read it through
    // item->pszText afterwards: the control may point that at its own string instead of filling
    // the buffer.
    BOOL GetItem(LVITEMW* item) const {
        return static_cast<BOOL>(
            this->SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItem(const LVITEMW* item) {
        return static_cast<BOOL>(
            this->SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item)));
    }
    // The row goes in WPARAM, so iItem stays unset. size counts characters including the
    // terminating null, and longer text is cut: with a size of 4, "Alpha" gives "Alp" and a result
    // of 3.
    int GetItemText(int index, int sub_item, LPWSTR text, int size) const {
        LVITEMW item{};
        item.iSubItem = sub_item;
        item.pszText = text;
        item.cchTextMax = size;
        return static_cast<int>(
            this->SendMessage(LVM_GETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item)));
    }
    BOOL SetItemText(int index, int sub_item, LPCWSTR text) {
        LVITEMW item{};
        item.iSubItem = sub_item;
        item.pszText = const_cast<LPWSTR>(text);
        return static_cast<BOOL>(
            this->SendMessage(LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item)));
    }
    // The structure starts zeroed and GetItem's result is not passed on, so a 0 can mean stored
    // data of 0 as well as a read that filled nothing in.
    DWORD_PTR GetItemData(int index) const {
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = index;
        GetItem(&item);
        return static_cast<DWORD_PTR>(item.lParam);
    }
    // The value stored here is what GetItemData returns and what SortItems hands to its comparison
    // function.
    BOOL SetItemData(int index, DWORD_PTR data) {
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = index;
        item.lParam = static_cast<LPARAM>(data);
        return SetItem(&item);
    }
    UINT GetItemState(int index, UINT mask) const {
        return static_cast<UINT>(this->SendMessage(LVM_GETITEMSTATE, index, mask));
    }
    // Just the bits in mask change; a bit in mask but not in state is cleared. An index of -1
    // applies the change to all items, which SelectItem relies on.
    BOOL SetItemState(int index, UINT state, UINT mask) {
        LVITEMW item{};
        item.state = state;
        item.stateMask = mask;
        return static_cast<BOOL>(
            this->SendMessage(LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item)));
    }
    // The state image index sits in bits 12 to 15 of the state. Check boxes use image 1 for clear
    // and 2 for checked, so 0x2000 >> 12 gives 2 and TRUE; an item without a check box has 0 there
    // and gives FALSE.
    BOOL GetCheckState(int index) const {
        return (GetItemState(index, LVIS_STATEIMAGEMASK) >> 12) == 2;
    }
    // The inverse of GetCheckState: the macro shifts the image index left by 12, giving 0x2000 for
    // checked and 0x1000 for clear.
    BOOL SetCheckState(int index, BOOL check) {
        return SetItemState(index, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
    }
    // The search begins after start, so -1 includes the first item, and it returns -1 when nothing
    // matches. Feeding each result back in as start walks all matches.
    int GetNextItem(int start, UINT flags) const {
        return static_cast<int>(this->SendMessage(LVM_GETNEXTITEM, start, MAKELPARAM(flags, 0)));
    }
    UINT GetSelectedCount() const {
        return static_cast<UINT>(this->SendMessage(LVM_GETSELECTEDCOUNT));
    }
    // With several items selected this is the first of them; with none it is -1.
    int GetSelectedIndex() const { return GetNextItem(-1, LVNI_SELECTED); }
    int GetSelectionMark() const {
        return static_cast<int>(this->SendMessage(LVM_GETSELECTIONMARK));
    }
    // Returns the previous mark, the item from which a range selection starts; the selection
    // itself is not changed.
    int SetSelectionMark(int index) {
        return static_cast<int>(this->SendMessage(LVM_SETSELECTIONMARK, 0, index));
    }
    // Selects and focuses the item alone (of a single-selection list) and shows it.
    BOOL SelectItem(int index) {
        // A negative index clears the selection. It must return here, because SetItemState takes
        // -1 as all items and the code below would select every one.
        if (index < 0) return SetItemState(-1, 0, LVIS_SELECTED);
        // A multiple-selection list keeps its other items selected, so they are cleared first; a
        // single-selection list drops the old one by itself.
        if ((this->GetStyle() & LVS_SINGLESEL) == 0) SetItemState(-1, 0, LVIS_SELECTED);
        const BOOL done =
            SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        // FALSE asks for the whole item to be visible, so a partly shown one is scrolled into full
        // view.
        if (done) EnsureVisible(index, FALSE);
        return done;
    }
    int FindItem(LVFINDINFOW* find, int start) const {
        return static_cast<int>(
            this->SendMessage(LVM_FINDITEMW, start, reinterpret_cast<LPARAM>(find)));
    }
    // compare receives the lParam values of two items, not their indexes, so item data must be set
    // beforehand. sort is passed through as its third argument.
    BOOL SortItems(PFNLVCOMPARE compare, LPARAM sort) {
        return static_cast<BOOL>(
            this->SendMessage(LVM_SORTITEMS, sort, reinterpret_cast<LPARAM>(compare)));
    }
    // Here compare receives the items' current indexes instead of their data, so it can read texts
    // through the list.
    BOOL SortItemsEx(PFNLVCOMPARE compare, LPARAM sort) {
        return static_cast<BOOL>(
            this->SendMessage(LVM_SORTITEMSEX, sort, reinterpret_cast<LPARAM>(compare)));
    }

    // View.
    BOOL EnsureVisible(int index, BOOL partial_ok) {
        return static_cast<BOOL>(this->SendMessage(LVM_ENSUREVISIBLE, index, partial_ok));
    }
    // rect is input as well as output: its left field carries the LVIR_ code to the control, so it
    // must point to a real RECT.
    BOOL GetItemRect(int index, RECT* rect, UINT code) const {
        rect->left = static_cast<LONG>(code);
        return static_cast<BOOL>(
            this->SendMessage(LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(rect)));
    }
    // The message has no spare parameter for these two values, so they travel in rect, the subitem
    // in top and the LVIR_ code in left, and are then overwritten by the answer.
    BOOL GetSubItemRect(int index, int sub_item, int code, RECT* rect) const {
        rect->top = sub_item;
        rect->left = code;
        return static_cast<BOOL>(
            this->SendMessage(LVM_GETSUBITEMRECT, index, reinterpret_cast<LPARAM>(rect)));
    }
    int HitTest(LVHITTESTINFO* info) const {
        return static_cast<int>(this->SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    // Unlike HitTest this also fills info->iSubItem, which tells the column that was hit.
    int SubItemHitTest(LVHITTESTINFO* info) const {
        return static_cast<int>(
            this->SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    // last is included. The items are just marked for repainting; UpdateWindow makes it happen at
    // once.
    BOOL RedrawItems(int first, int last) {
        return static_cast<BOOL>(this->SendMessage(LVM_REDRAWITEMS, first, last));
    }
    BOOL Update(int index) { return static_cast<BOOL>(this->SendMessage(LVM_UPDATE, index)); }
    int GetTopIndex() const { return static_cast<int>(this->SendMessage(LVM_GETTOPINDEX)); }
    // The view's size down to the bottom of the item of that index (-1: the last), at the size
    // given (-1: the current).
    SIZE ApproximateViewRect(int cx = -1, int cy = -1, int index = -1) const {
        // A -1 becomes 0xFFFF in its word, which stands for the current size. The answer packs the
        // width in the low word and the height in the high one: 0x00C80140 is 320 by 200.
        const auto result = static_cast<DWORD>(
            this->SendMessage(LVM_APPROXIMATEVIEWRECT, static_cast<WPARAM>(index),
                              MAKELPARAM(static_cast<WORD>(cx), static_cast<WORD>(cy))));
        return SIZE{LOWORD(result), HIWORD(result)};
    }
    int GetCountPerPage() const { return static_cast<int>(this->SendMessage(LVM_GETCOUNTPERPAGE)); }
    // The amounts are relative to the present position; negative values scroll left or up.
    BOOL Scroll(SIZE size) {
        return static_cast<BOOL>(
            this->SendMessage(LVM_SCROLL, static_cast<WPARAM>(size.cx), size.cy));
    }
    DWORD GetExtendedListViewStyle() const {
        return static_cast<DWORD>(this->SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
    }
    // A mask of 0 replaces all extended styles with style. A nonzero mask limits the change to its
    // bits, so passing the same flag as style and mask adds that flag alone. Returns the previous
    // styles.
    DWORD SetExtendedListViewStyle(DWORD style, DWORD mask = 0) {
        return static_cast<DWORD>(this->SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, mask, style));
    }
    // kind is an LVSIL_ value. The list view destroys its image lists with itself unless it has
    // the LVS_SHAREIMAGELISTS style; the replaced list is returned to the caller.
    HIMAGELIST SetImageList(HIMAGELIST images, int kind) {
        return reinterpret_cast<HIMAGELIST>(
            this->SendMessage(LVM_SETIMAGELIST, kind, reinterpret_cast<LPARAM>(images)));
    }
    HIMAGELIST GetImageList(int kind) const {
        return reinterpret_cast<HIMAGELIST>(this->SendMessage(LVM_GETIMAGELIST, kind));
    }
    COLORREF GetBkColor() const { return static_cast<COLORREF>(this->SendMessage(LVM_GETBKCOLOR)); }
    BOOL SetBkColor(COLORREF color) {
        return static_cast<BOOL>(this->SendMessage(LVM_SETBKCOLOR, 0, color));
    }
    COLORREF GetTextColor() const {
        return static_cast<COLORREF>(this->SendMessage(LVM_GETTEXTCOLOR));
    }
    BOOL SetTextColor(COLORREF color) {
        return static_cast<BOOL>(this->SendMessage(LVM_SETTEXTCOLOR, 0, color));
    }
    BOOL SetTextBkColor(COLORREF color) {
        return static_cast<BOOL>(this->SendMessage(LVM_SETTEXTBKCOLOR, 0, color));
    }
    // Measures the text alone; a column needs some padding on top of this to show it uncut.
    int GetStringWidth(LPCWSTR text) const {
        return static_cast<int>(
            this->SendMessage(LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text)));
    }
    // The list must have the focus and the LVS_EDITLABELS style. The returned edit window lives
    // just as long as the editing does, so do not keep its handle.
    HWND EditLabel(int index) {
        return reinterpret_cast<HWND>(this->SendMessage(LVM_EDITLABELW, index));
    }
    HWND GetEditControl() const {
        return reinterpret_cast<HWND>(this->SendMessage(LVM_GETEDITCONTROL));
    }
    UINT GetCallbackMask() const {
        return static_cast<UINT>(this->SendMessage(LVM_GETCALLBACKMASK));
    }
    // The bits in mask are states the application keeps itself; the control asks for them with
    // LVN_GETDISPINFO.
    BOOL SetCallbackMask(UINT mask) {
        return static_cast<BOOL>(this->SendMessage(LVM_SETCALLBACKMASK, mask));
    }
};
using CListViewCtrl = CListViewCtrlT<CWindow>;
