/*
 * Lets the user pick a drive letter in a combo box laid over a tree label, and reports the choice
 * to the tree's parent as an ordinary end of label editing. Open creates and fills the window;
 * Enter and Escape only move the focus, and the loss of focus does the reporting and closes the
 * window. The object deletes itself with its window, so it has to live on the heap.
 */
#include "in_place_combo.h"

#include "area_node_kind.h"
#include "mega_tree.h"

#include "wtl/tree_view.h"

#include "user/controls.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message.h"
#include "user/window.h"

namespace Orvex::TreePane {

bool CInPlaceCombo::Open(const std::vector<std::wstring>& letters, const std::wstring& current) {
    RECT rect{};
    if (!CTreeViewCtrl(tree_.m_hWnd).GetItemRect(item_, &rect, TRUE)) return false;
    rect.top -= 1;
    rect.right += 60;
    // The height given to a drop-down combo box includes its open list: a label 16 pixels high
    // gives 1 + 16 + 119 = 136.
    rect.bottom += 119;
    const HWND combo = CreateWindowExW(
        0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | CBS_DROPDOWNLIST,
        rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, tree_.m_hWnd,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kInPlaceComboId)), nullptr, nullptr);
    if (combo == nullptr) return false;
    if (!SubclassWindow(combo)) {
        ::DestroyWindow(combo);
        // The window was never attached, so OnFinalMessage does not run and the object stays with
        // the caller.
        return false;
    }
    SendMessageW(combo, WM_SETFONT, SendMessageW(tree_.m_hWnd, WM_GETFONT, 0, 0), FALSE);
    int selected = 0;
    for (const std::wstring& letter : letters) {
        const int at = static_cast<int>(
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(letter.c_str())));
        if (!current.empty() && letter == current) selected = at;
    }
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    ::SetFocus(combo);
    return true;
}

LRESULT CInPlaceCombo::OnKeyDown(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    const bool dropped = SendMessageW(m_hWnd, CB_GETDROPPEDSTATE, 0, 0) != 0;
    if (dropped || (wparam != VK_RETURN && wparam != VK_ESCAPE)) {
        handled = FALSE;
        return 0;
    }
    // Escape goes back to the first letter, Enter keeps the selected one; both then end through
    // OnKillFocus.
    if (wparam == VK_ESCAPE) SendMessageW(m_hWnd, CB_SETCURSEL, 0, 0);
    ::SetFocus(tree_.m_hWnd);
    return 0;
}

LRESULT CInPlaceCombo::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    if (ended_) return 0;
    // Set before the notification, since the parent's handler may move the focus and bring this
    // method back in.
    ended_ = true;
    wchar_t text[16] = {};
    const LRESULT selected = SendMessageW(m_hWnd, CB_GETCURSEL, 0, 0);
    if (selected >= 0) {
        SendMessageW(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(selected),
                     reinterpret_cast<LPARAM>(text));
    }
    NMTVDISPINFOW info{};
    info.hdr.hwndFrom = tree_.m_hWnd;
    info.hdr.idFrom = kScopeTreeId;
    info.hdr.code = TVN_ENDLABELEDITW;
    info.item.mask = TVIF_TEXT | TVIF_PARAM;
    info.item.hItem = item_;
    info.item.pszText = text;
    info.item.lParam = kNodeVirtualDrive;
    SendMessageW(::GetParent(tree_.m_hWnd), WM_NOTIFY, kScopeTreeId,
                 reinterpret_cast<LPARAM>(&info));
    // Posted, not sent, so that the window and this object outlive the handler still running.
    PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    return 0;
}

void CInPlaceCombo::OnFinalMessage(HWND) {
    // The tree may already point to another combo box, which must not be forgotten.
    if (tree_.combo_ == this) tree_.combo_ = nullptr;
    delete this;
}

}  // namespace Orvex::TreePane
