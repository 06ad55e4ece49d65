// The tree view wrapper in the WTL shape: items by handle, their text, data, states and check
// boxes, navigation, expansion, selection and label editing.
#pragma once

#include "atl/window.h"
#include "wtl/controls.h"

#include "controls/tree_view.h"

#include <cstring>
#include <string>

// Turns calls into tree view control messages sent to the window in TBase's m_hWnd, and casts the
// results back to handles, flags and strings. The wrapper keeps no copy of the tree, so each query
// asks the control again. Simple commands go through the private Bool and navigation through
// GetNextItem, while reads and writes of item attributes fill a TVITEMW whose mask names the
// fields that count. TBase has to offer a constructor from HWND, m_hWnd and a SendMessage usable
// on const objects.
template <typename TBase>
class CTreeViewCtrlT : public TBase {
public:
    CTreeViewCtrlT(HWND hwnd = nullptr) : TBase(hwnd) {}
    // Only points the wrapper at another window; the one it held before is not destroyed.
    CTreeViewCtrlT& operator=(HWND hwnd) {
        this->m_hWnd = hwnd;
        return *this;
    }
    HTREEITEM InsertItem(LPTVINSERTSTRUCTW insert) {
        return Item(this->SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(insert)));
    }
    // The zeros passed on are placeholders: the mask names the text alone, so the control does not
    // take them as image, state or data.
    HTREEITEM InsertItem(LPCWSTR text, HTREEITEM parent, HTREEITEM after) {
        return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
    }
    HTREEITEM InsertItem(LPCWSTR text, int image, int selected_image, HTREEITEM parent,
                         HTREEITEM after) {
        return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selected_image,
                          0, 0, 0, parent, after);
    }
    // The other field-by-field overloads end here. A field is used only if its bit is in mask, so
    // a param without TVIF_PARAM is not stored.
    HTREEITEM InsertItem(UINT mask, LPCWSTR text, int image, int selected_image, UINT state,
                         UINT state_mask, LPARAM param, HTREEITEM parent, HTREEITEM after) {
        TVINSERTSTRUCTW insert{};
        insert.hParent = parent;
        insert.hInsertAfter = after;
        insert.item.mask = mask;
        // The structure serves reading and writing and so has a non-const pointer; for an
        // insertion the control only reads the text.
        insert.item.pszText = const_cast<LPWSTR>(text);
        insert.item.iImage = image;
        insert.item.iSelectedImage = selected_image;
        insert.item.state = state;
        insert.item.stateMask = state_mask;
        insert.item.lParam = param;
        return InsertItem(&insert);
    }
    BOOL DeleteItem(HTREEITEM item) { return Bool(TVM_DELETEITEM, 0, item); }
    // Deleting TVI_ROOT removes every item.
    BOOL DeleteAllItems() { return Bool(TVM_DELETEITEM, 0, TVI_ROOT); }
    BOOL Expand(HTREEITEM item, UINT code = TVE_EXPAND) { return Bool(TVM_EXPAND, code, item); }
    // The code selects the relation to follow. Lookups that need no starting point, such as the
    // root or the selection, pass a null item; a null result means there is no such item.
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
        return Item(this->SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const {
        return GetNextItem(item, TVGN_NEXTVISIBLE);
    }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    HTREEITEM GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    // One message does three jobs by code: moving the selection, marking a drop target or
    // scrolling an item to the top. A null item with TVGN_CARET clears the selection.
    BOOL Select(HTREEITEM item, UINT code) { return Bool(TVM_SELECTITEM, code, item); }
    BOOL SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
    BOOL SelectDropTarget(HTREEITEM item) { return Select(item, TVGN_DROPHILITE); }
    BOOL SelectSetFirstVisible(HTREEITEM item) { return Select(item, TVGN_FIRSTVISIBLE); }
    BOOL GetItem(LPTVITEMW item) const {
        return static_cast<BOOL>(
            this->SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItem(LPTVITEMW item) {
        return static_cast<BOOL>(
            this->SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item)));
    }
    // The item's text; empty for an unknown item.
    std::wstring GetItemText(HTREEITEM item) const {
        // The size includes the terminator, so a text longer than 1023 characters comes back cut.
        wchar_t text[1024] = {};
        TVITEMW tv{};
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = text;
        tv.cchTextMax = 1024;
        if (!GetItem(&tv)) return {};
        return text;
    }
    BOOL SetItemText(HTREEITEM item, LPCWSTR text) {
        TVITEMW tv{};
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = const_cast<LPWSTR>(text);
        return SetItem(&tv);
    }
    DWORD_PTR GetItemData(HTREEITEM item) const {
        TVITEMW tv{};
        tv.mask = TVIF_PARAM;
        tv.hItem = item;
        // The result is not checked: tv starts zeroed, so a failed query gives 0, just like an
        // item whose data is 0.
        GetItem(&tv);
        return static_cast<DWORD_PTR>(tv.lParam);
    }
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data) {
        TVITEMW tv{};
        tv.mask = TVIF_PARAM;
        tv.hItem = item;
        tv.lParam = static_cast<LPARAM>(data);
        return SetItem(&tv);
    }
    UINT GetItemState(HTREEITEM item, UINT mask) const {
        // Here the item travels in WPARAM and the mask in LPARAM, unlike the messages Bool sends.
        return static_cast<UINT>(
            this->SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), mask));
    }
    // Only bits in mask change: state 0 with mask TVIS_BOLD removes bold and leaves the rest
    // alone.
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask) {
        TVITEMW tv{};
        tv.mask = TVIF_STATE;
        tv.hItem = item;
        tv.state = state;
        tv.stateMask = mask;
        return SetItem(&tv);
    }
    BOOL SetItemImage(HTREEITEM item, int image, int selected_image) {
        TVITEMW tv{};
        // Both images are always written together, so to change one the caller passes the current
        // value of the other.
        tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        tv.hItem = item;
        tv.iImage = image;
        tv.iSelectedImage = selected_image;
        return SetItem(&tv);
    }
    // Checked is the second state image.
    BOOL GetCheckState(HTREEITEM item) const {
        return ((GetItemState(item, TVIS_STATEIMAGEMASK) >> 12) - 1) != 0 ? TRUE : FALSE;
    }
    BOOL SetCheckState(HTREEITEM item, BOOL check) {
        // The state image index sits in bits 12 to 15: checked gives index 2, or 0x2000, and
        // unchecked gives index 1, or 0x1000. The mask keeps the other state bits untouched.
        return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), TVIS_STATEIMAGEMASK);
    }
    BOOL ItemHasChildren(HTREEITEM item) const {
        TVITEMW tv{};
        tv.mask = TVIF_CHILDREN;
        tv.hItem = item;
        // A failed query leaves cChildren at its initial 0, so the answer is then FALSE.
        GetItem(&tv);
        return tv.cChildren != 0 ? TRUE : FALSE;
    }
    // The point is in the control's client coordinates. A null item means none was hit; flags,
    // which may be null, tells which part or side the point fell on.
    HTREEITEM HitTest(POINT point, UINT* flags) const {
        TVHITTESTINFO info{point, 0, nullptr};
        const HTREEITEM item =
            Item(this->SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
        if (flags != nullptr) *flags = info.flags;
        return item;
    }
    // Gives the edit control's window, or null when editing could not start. The tree must have
    // the focus first.
    HWND EditLabel(HTREEITEM item) {
        return reinterpret_cast<HWND>(
            this->SendMessage(TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(item)));
    }
    // TRUE drops the typed text, FALSE ends the edit keeping it.
    BOOL EndEditLabelNow(BOOL cancel) {
        return static_cast<BOOL>(this->SendMessage(TVM_ENDEDITLABELNOW, cancel));
    }
    HWND GetEditControl() const {
        return reinterpret_cast<HWND>(this->SendMessage(TVM_GETEDITCONTROL));
    }
    BOOL EnsureVisible(HTREEITEM item) { return Bool(TVM_ENSUREVISIBLE, 0, item); }
    UINT GetCount() const { return static_cast<UINT>(this->SendMessage(TVM_GETCOUNT)); }
    // Gives back the list used before. The tree does not destroy image lists, so both stay the
    // caller's to free.
    HIMAGELIST SetImageList(HIMAGELIST list, int kind = TVSIL_NORMAL) {
        return reinterpret_cast<HIMAGELIST>(this->SendMessage(
            TVM_SETIMAGELIST, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(list)));
    }
    HIMAGELIST GetImageList(int kind = TVSIL_NORMAL) const {
        return reinterpret_cast<HIMAGELIST>(
            this->SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(kind)));
    }
    BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL text_only) const {
        const auto raw = reinterpret_cast<ULONG_PTR>(item);
        // The message expects the item's handle in the first bytes of the rectangle it will fill.
        // Copying the bytes avoids writing through a handle pointer to a RECT, which may be less
        // strictly aligned. On FALSE, as for an item under a collapsed parent, rect holds no
        // usable coordinates.
        std::memcpy(rect, &raw, sizeof raw);
        return static_cast<BOOL>(
            this->SendMessage(TVM_GETITEMRECT, text_only, reinterpret_cast<LPARAM>(rect)));
    }
    // Sorts the direct children by text; deeper levels keep their order.
    BOOL SortChildren(HTREEITEM item) { return Bool(TVM_SORTCHILDREN, 0, item); }
    int SetVersion(int version) {
        return static_cast<int>(this->SendMessage(CCM_SETVERSION, static_cast<WPARAM>(version)));
    }

private:
    static HTREEITEM Item(LRESULT result) { return reinterpret_cast<HTREEITEM>(result); }
    // For messages that take the item in LPARAM and answer with a success flag. It is non-const
    // because its callers change the control.
    BOOL Bool(UINT message, WPARAM wparam, HTREEITEM item) {
        return static_cast<BOOL>(
            this->SendMessage(message, wparam, reinterpret_cast<LPARAM>(item)));
    }
};
using CTreeViewCtrl = CTreeViewCtrlT<CWindow>;
