// The custom update sources dialog and its in-place editor.
#include "servers_list_dlg.h"

#include "pending_settings.h"

#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"

#include "controls/common_controls.h"
#include "user/control_messages.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/system_metrics.h"
#include "user/window.h"

#include <algorithm>
#include <vector>

namespace Orvex {

namespace {

constexpr UINT kBadSourceText = 367;
constexpr UINT kBrowseTitle = 339;
// List-view check boxes are state images: image 2 is the ticked box, image 1 the empty one.
// ItemChecked and SetItem compare and write these masks.
constexpr UINT kCheckedState = INDEXTOSTATEIMAGEMASK(2);
constexpr UINT kUncheckedState = INDEXTOSTATEIMAGEMASK(1);

// Limits what the editor accepts and sizes the first buffer in ItemText; a loaded source may be
// longer.
constexpr std::size_t kMaxSourceLength = 999;

// Any text but blanks; folders picked on this computer.
CUrlEditRules SourceRules() {
    CUrlEditRules rules;
    rules.maxLength = kMaxSourceLength;
    rules.badText = kBadSourceText;
    rules.accepts = [](const std::wstring& text) { return !text.empty(); };
    // An empty path from BrowseForFolder counts as nothing chosen, and the callback reports false.
    rules.browse = [](HWND owner, std::wstring& chosen) {
        chosen =
            BrowseForFolder(owner, LoadText(kBrowseTitle), std::wstring(), false, std::wstring());
        return !chosen.empty();
    };
    rules.buttonEscapeCancels = false;
    return rules;
}

}  // namespace

// ---- The dialog.

CServersListDlg::CServersListDlg(const ConnectionHolder& connection)
    : CSmartDialog(kDialogId, connection), editor_(*this, SourceRules()) {}

// Call before the dialog is created: OnInitDialog fills the list from sources_ and applies
// readOnly_, and nothing here refreshes a list already on screen.
void CServersListDlg::SetSources(const SourceList& sources, bool readOnly) {
    sources_ = sources;
    readOnly_ = readOnly;
}

int CServersListDlg::Count() const {
    return static_cast<int>(::SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0));
}

// The search starts before row 0, so this is the lowest selected row when several are selected,
// and -1 when none is.
int CServersListDlg::Selected() const {
    return static_cast<int>(
        ::SendMessageW(List(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

std::wstring CServersListDlg::ItemText(int item) const {
    // The whole text: a source loaded longer than what may be typed keeps every character.
    std::vector<wchar_t> buffer(kMaxSourceLength + 2, L'\0');
    for (;;) {
        LVITEMW lv{};
        lv.iSubItem = 0;
        lv.pszText = buffer.data();
        lv.cchTextMax = static_cast<int>(buffer.size());
        const auto copied = static_cast<std::size_t>(::SendMessageW(
            List(), LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv)));
        // The count leaves out the terminator, so a text that fills the buffer may have been cut.
        // With 1001 characters of room, a text of 999 returns at once (1000 < 1001), while one of
        // 1000 goes round again with 2002.
        if (copied + 1 < buffer.size()) return std::wstring(buffer.data(), copied);
        buffer.assign(buffer.size() * 2, L'\0');
    }
}

bool CServersListDlg::ItemChecked(int item) const {
    const auto state = static_cast<UINT>(
        ::SendMessageW(List(), LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_STATEIMAGEMASK));
    return (state & LVIS_STATEIMAGEMASK) == kCheckedState;
}

// Changing the state makes the list send LVN_ITEMCHANGED, which leads back to UpdateButtons
// through OnNotify. Callers that change several things in a row set updating_ first, so that the
// buttons are not worked out from a half-changed list.
void CServersListDlg::SetItem(int item, const std::wstring& text, bool checked) {
    LVITEMW lv{};
    lv.iSubItem = 0;
    lv.pszText = const_cast<LPWSTR>(text.c_str());
    ::SendMessageW(List(), LVM_SETITEMTEXTW, static_cast<WPARAM>(item),
                   reinterpret_cast<LPARAM>(&lv));
    LVITEMW state{};
    state.stateMask = LVIS_STATEIMAGEMASK;
    state.state = checked ? kCheckedState : kUncheckedState;
    ::SendMessageW(List(), LVM_SETITEMSTATE, static_cast<WPARAM>(item),
                   reinterpret_cast<LPARAM>(&state));
}

int CServersListDlg::InsertItem(int item, const std::wstring& text, bool checked) {
    LVITEMW lv{};
    lv.mask = LVIF_TEXT;
    lv.iItem = item;
    lv.pszText = const_cast<LPWSTR>(text.c_str());
    const int index =
        static_cast<int>(::SendMessageW(List(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&lv)));
    // A row inserted into a list with check boxes starts unticked, so the tick is set in a second
    // step, on the index the list returned. A failed insert passes its negative index to the
    // caller.
    if (index >= 0) SetItem(index, text, checked);
    return index;
}

void CServersListDlg::SelectItem(int item) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(List(), LVM_SETITEMSTATE, static_cast<WPARAM>(item),
                   reinterpret_cast<LPARAM>(&state));
    ::SendMessageW(List(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), FALSE);
}

LRESULT CServersListDlg::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    const HWND list = List();
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES,
                   LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    RECT client{};
    ::GetClientRect(list, &client);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    // Room for the vertical scroll bar is left out, so its appearance does not force a horizontal
    // one.
    column.cx = client.right - client.left - ::GetSystemMetrics(SM_CXVSCROLL);
    ::SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    updating_ = true;
    for (const auto& source : sources_) {
        // Null entries get no row, and since OnOK rebuilds the sources from the rows, they are
        // gone from the result as well.
        if (source) InsertItem(Count(), source->Url, source->Enabled);
    }
    updating_ = false;
    if (Count() == 0) {
        EnableControl(kDeleteId, false);
        EnableControl(kEditId, false);
    }
    UpdateButtons();
    if (readOnly_) {
        for (int id : {static_cast<int>(IDOK), kAddId, kDeleteId, kEditId, kListId}) {
            EnableControl(id, false);
        }
    }
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, kMinimumSize, kMinimumSize,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();
    return TRUE;
}

void CServersListDlg::UpdateButtons() {
    // Nothing changes while a batch update runs or the in-place editor is open; whoever ends
    // either state has to call this again.
    if (m_hWnd == nullptr || updating_ || editor_.IsOpen()) return;
    const int count = Count();
    const int selected = Selected();
    const int selectedCount = static_cast<int>(::SendMessageW(List(), LVM_GETSELECTEDCOUNT, 0, 0));
    bool anyChecked = false;
    for (int i = 0; i < count; ++i) anyChecked = anyChecked || ItemChecked(i);
    if (readOnly_) {
        for (int id : {static_cast<int>(IDOK), kAddId, kDeleteId, kEditId, kUpId, kDownId}) {
            EnableControl(id, false);
        }
        return;
    }
    // Delete needs a second row, so the button cannot be used to empty the list. Up and Down need
    // exactly one selected row with a neighbour on that side: with 3 rows and row 2 selected, Up
    // is enabled and Down is not.
    EnableControl(kDeleteId, selected >= 0 && count > 1);
    EnableControl(kEditId, selected >= 0);
    EnableControl(kUpId, selectedCount == 1 && selected > 0);
    EnableControl(kDownId, selectedCount == 1 && selected >= 0 && selected < count - 1);
    // OK needs at least one ticked source. Ticking a box arrives as LVN_ITEMCHANGED, so this
    // follows each click on a check box.
    EnableControl(IDOK, anyChecked);
}

// True means no editor is open any more and the rows can be used. When Commit leaves the editor
// open, the result is false and the callers drop their own action, so the typed text stays in
// front of the user.
bool CServersListDlg::CommitEditor() {
    if (!editor_.IsOpen()) return true;
    editor_.Commit(List());
    return !editor_.IsOpen();
}

void CServersListDlg::OpenEditor(int item, bool isNew) {
    RECT rect{};
    // LVM_GETITEMRECT reads the wanted part of the row from rect.left, then overwrites the whole
    // rectangle.
    rect.left = LVIR_LABEL;
    ::SendMessageW(List(), LVM_GETITEMRECT, static_cast<WPARAM>(item),
                   reinterpret_cast<LPARAM>(&rect));
    // Kept for OnEditDone, which removes a row whose edit was given up if it had no text to begin
    // with.
    startText_ = isNew ? std::wstring() : ItemText(item);
    // The handlers of these three buttons deal with an open editor themselves: Edit returns the
    // focus to it, while Delete and Cancel close it without a commit.
    editor_.SetIgnored({GetDlgItem(kEditId), GetDlgItem(kDeleteId), GetDlgItem(IDCANCEL)});
    static_cast<void>(editor_.StartEdit(List(), startText_, rect, item, isNew));
}

// An accepted text replaces the row's text and leaves its tick alone. A rejected edit removes a
// row that was just added or was empty before, and leaves a row that had text as it was.
void CServersListDlg::OnEditDone(int index, const std::wstring& text, bool accepted, bool added) {
    if (index < 0 || index >= Count()) return;
    if (accepted) {
        SetItem(index, text, ItemChecked(index));
    } else if (added || startText_.empty()) {
        updating_ = true;
        ::SendMessageW(List(), LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
        if (index < Count()) SelectItem(index);
        updating_ = false;
        EnableControl(kDeleteId, Count() > 0);
        EnableControl(kEditId, Count() > 0);
    }
    UpdateButtons();
}

LRESULT CServersListDlg::OnNotify(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (header == nullptr || header->idFrom != static_cast<UINT_PTR>(kListId)) {
        handled = FALSE;
        return 0;
    }
    if (header->code == NM_DBLCLK) {
        const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(lparam);
        // iItem is -1 for a double click outside the rows. An editor open on another row must be
        // committed before a new one opens.
        if (readOnly_ || activate->iItem < 0 || !CommitEditor()) return 0;
        OpenEditor(activate->iItem, false);
        return 0;
    }
    if (header->code == LVN_ITEMCHANGED || header->code == NM_CLICK) {
        UpdateButtons();
        return 0;
    }
    handled = FALSE;
    return 0;
}

LRESULT CServersListDlg::OnAdd(WORD, WORD, HWND, BOOL&) {
    if (!CommitEditor()) return 0;
    updating_ = true;
    // The new row is empty and ticked. It exists before its text does, so giving up the edit goes
    // through OnEditDone with added set, which takes it out again.
    const int item = InsertItem(Count(), std::wstring(), true);
    updating_ = false;
    if (item < 0) return 0;
    SelectItem(item);
    ::SetFocus(List());
    OpenEditor(item, true);
    return 0;
}

LRESULT CServersListDlg::OnDelete(WORD, WORD, HWND, BOOL&) {
    int item = Selected();
    if (editor_.IsOpen()) {
        // The row being edited is the one to delete, whatever is selected. Its index is read
        // before the editor closes.
        item = editor_.index();
        editor_.Close();
    }
    if (item >= 0 && item < Count()) {
        ::SendMessageW(List(), LVM_DELETEITEM, static_cast<WPARAM>(item), 0);
        // The row that moved up into the gap is selected. After deleting the last row, the index
        // equals Count() and nothing is selected.
        if (item < Count()) SelectItem(item);
    }
    UpdateButtons();
    return 0;
}

LRESULT CServersListDlg::OnEdit(WORD, WORD, HWND, BOOL&) {
    if (editor_.IsOpen()) {
        ::SetFocus(editor_.edit());
        return 0;
    }
    const int item = Selected();
    if (item >= 0) OpenEditor(item, false);
    return 0;
}

// Moves a source by swapping text and tick between two neighbouring rows; the rows themselves
// stay. Moving row 2 up writes row 1's content into row 2, then the saved content of row 2 into
// row 1.
LRESULT CServersListDlg::OnMove(WORD, WORD id, HWND, BOOL&) {
    if (!CommitEditor()) return 0;
    const int item = Selected();
    const int other = id == kUpId ? item - 1 : item + 1;
    // With nothing selected, item is -1 and Down would give row 0, so item needs its own check.
    if (item < 0 || other < 0 || other >= Count()) return 0;
    const std::wstring text = ItemText(item);
    const bool checked = ItemChecked(item);
    updating_ = true;
    SetItem(item, ItemText(other), ItemChecked(other));
    SetItem(other, text, checked);
    // SelectItem adds to the selection without clearing it. With the old row still selected, the
    // count would be 2 and UpdateButtons would disable both Up and Down.
    LVITEMW clear{};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(List(), LVM_SETITEMSTATE, static_cast<WPARAM>(item),
                   reinterpret_cast<LPARAM>(&clear));
    SelectItem(other);
    updating_ = false;
    ::SetFocus(List());
    UpdateButtons();
    return 0;
}

LRESULT CServersListDlg::OnOK(WORD, WORD, HWND, BOOL&) {
    // The rows are read after the commit, so a text still in the editor is part of the result; a
    // refused one keeps the dialog open.
    if (!CommitEditor()) return 0;
    SourceList sources;
    for (int i = 0; i < Count(); ++i) {
        // New objects are built from the rows, so those handed to SetSources stay unchanged. On
        // Cancel, sources_ keeps what it held.
        sources.push_back(boost::make_shared<Settings::UpdateSourceOptions::CustomSource>(
            ItemText(i), ItemChecked(i)));
    }
    sources_ = std::move(sources);
    EndDialog(IDOK);
    return 0;
}

LRESULT CServersListDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
    editor_.Close();
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT CServersListDlg::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lparam, BOOL&) {
    auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
    info->ptMinTrackSize.x = kMinimumSize;
    info->ptMinTrackSize.y = kMinimumSize;
    return 0;
}

LRESULT CServersListDlg::OnSize(UINT, WPARAM, LPARAM, BOOL& handled) {
    // Left unhandled so that other processing of WM_SIZE still takes place.
    handled = FALSE;
    Layout();
    return 0;
}

void CServersListDlg::Layout() {
    // WM_SIZE can arrive before the list exists.
    if (m_hWnd == nullptr || List() == nullptr) return;
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // GetWindowRect gives screen coordinates; mapping both corners turns them into the dialog's
    // client coordinates, which MoveWindow expects for child controls.
    const auto rectOf = [this](int id) {
        RECT rect{};
        const HWND control = GetDlgItem(id);
        ::GetWindowRect(control, &rect);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    };
    // These four are measured before anything moves, because the later steps use the old distances
    // between them.
    const RECT list = rectOf(kListId);
    const RECT add = rectOf(kAddId);
    const RECT ok = rectOf(IDOK);
    const RECT cancel = rectOf(IDCANCEL);
    // The list's left edge serves as the margin on the other sides too. With a client width of
    // 400, a margin of 10 and buttons 80 wide, the button column starts at 310 and the list is 310
    // - 10 - 10 = 290 wide.
    const int margin = list.left;
    const int buttonWidth = add.right - add.left;
    const int buttonLeft = client.right - margin - buttonWidth;
    for (int id : {kAddId, kDeleteId, kEditId, kUpId, kDownId}) {
        const RECT rect = rectOf(id);
        ::MoveWindow(GetDlgItem(id), buttonLeft, rect.top, buttonWidth, rect.bottom - rect.top,
                     TRUE);
    }
    const int bottomHeight = cancel.bottom - cancel.top;
    const int bottomTop = client.bottom - margin - bottomHeight;
    const int cancelLeft = client.right - margin - (cancel.right - cancel.left);
    ::MoveWindow(GetDlgItem(IDCANCEL), cancelLeft, bottomTop, cancel.right - cancel.left,
                 bottomHeight, TRUE);
    // Keeps the old distance between OK and Cancel: with left edges at 120 and 200 before, OK
    // again lands 80 to the left of Cancel.
    const int okLeft = cancelLeft - (cancel.left - ok.left);
    ::MoveWindow(GetDlgItem(IDOK), okLeft, bottomTop, ok.right - ok.left, bottomHeight, TRUE);
    for (int id : {470, 471}) {
        const HWND control = GetDlgItem(id);
        if (control == nullptr) continue;
        const RECT rect = rectOf(id);
        ::MoveWindow(control, rect.left, bottomTop + (rect.top - ok.top), rect.right - rect.left,
                     rect.bottom - rect.top, TRUE);
    }
    ::MoveWindow(List(), list.left, list.top, buttonLeft - margin - list.left,
                 bottomTop - margin - list.top, TRUE);
    // The row's rectangle is asked for after the list has its new size, so the open editor follows
    // its row.
    if (editor_.IsOpen()) {
        RECT rect{};
        rect.left = LVIR_LABEL;
        ::SendMessageW(List(), LVM_GETITEMRECT, static_cast<WPARAM>(editor_.index()),
                       reinterpret_cast<LPARAM>(&rect));
        rect.bottom += 3;
        ::MoveWindow(editor_.m_hWnd, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, TRUE);
    }
}

}  // namespace Orvex
