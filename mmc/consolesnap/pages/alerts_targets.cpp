// The computer list page and its in-place editor.
#include "alerts_targets.h"

#include "path_validator.h"
#include "trusted_zone_texts.h"

#include "consolesnap/module.h"
#include "hyper/object_picker.h"

#include "controls/list_view.h"
#include "user/controls.h"
#include "user/input.h"
#include "user/message.h"

#include <algorithm>

namespace Orvex {

namespace {

// Shows the record's recipients as rows of a list control, which is the working copy while the
// page is open; one in-place editor adds or changes a row. The button handlers open the editor
// through StartEdit, and OnEditDone puts its result into the row or removes a row left without a
// name. WriteRecord then replaces the record's whole recipient list with the rows. A row being
// edited does not hold its final text, so adding, leaving the page and writing the record first go
// through EditorStaysOpen and stop if it returns true.
constexpr UINT kBadComputerText = 86;
// The longest text the editor is told to take; ItemLabel sizes its buffer from the same constant,
// so raising it here keeps both in step.
constexpr std::size_t kMaxNameLength = 259;

// Computer names, picked by the computer picker.
CUrlEditRules ComputerRules() {
    CUrlEditRules rules;
    rules.maxLength = kMaxNameLength;
    rules.badText = kBadComputerText;
    rules.accepts = [](const std::wstring& text) { return IsValidComputerName(text); };
    // True only when the picker returns S_OK; any other result counts as nothing chosen.
    rules.browse = [](HWND owner, std::wstring& chosen) {
        ObjectPicker picker(nullptr);
        return picker.SelectComputer(owner, chosen) == S_OK;
    };
    return rules;
}

}  // namespace

// The 1000 passed here is the validator's own limit; text typed on this page is bounded earlier by
// the 259 in ComputerRules.
bool IsValidComputerName(const std::wstring& text) {
    VLSTD::StringValidators::PathValidator<wchar_t> validator(0x100 | 0x400, 1000);
    return validator.Validate(text);
}

// ---- The page.

AllertsComplistPropPage::AllertsComplistPropPage(AlertRecord& record, bool locked,
                                                 const ConnectionHolder& connection)
    : CAlertsSheetPage(149, record, locked, connection), editor_(*this, ComputerRules()) {}

AllertsComplistPropPage::~AllertsComplistPropPage() = default;

LRESULT AllertsComplistPropPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                              BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    const HWND list = GetDlgItem(kListId);
    RECT client{};
    ::GetClientRect(list, &client);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    // The single column takes the full client width.
    column.cx = client.right - client.left;
    ::SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    int row = 0;
    for (const std::wstring& name : record_.AdminNetsendSettings.Recipients) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = row++;
        item.pszText = const_cast<wchar_t*>(name.c_str());
        ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    for (const int id : {kAddId, kRemoveId, kChangeId, kListId}) SetPolicyLock(id, locked_);
    // OnChange and OnRemove have their own branches for an open editor, so their buttons are among
    // the windows handed over here, together with the sheet's Cancel.
    editor_.SetIgnored(
        {GetDlgItem(kChangeId), GetDlgItem(kRemoveId), ::GetDlgItem(GetParent(), IDCANCEL)});
    // Set only after the rows are in, so that filling the list does not count as a change by the
    // user.
    initialized_ = true;
    UpdateButtons();
    return TRUE;
}

std::wstring AllertsComplistPropPage::ItemLabel(int index) const {
    wchar_t text[kMaxNameLength + 1] = {};
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = text;
    // The count includes the terminating null: 260 here, for a name of up to 259 characters. The
    // buffer starts zeroed, so a row that yields no text gives an empty string.
    item.cchTextMax = static_cast<int>(std::size(text));
    ::SendMessageW(::GetDlgItem(m_hWnd, kListId), LVM_GETITEMTEXTW, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&item));
    return text;
}

void AllertsComplistPropPage::UpdateButtons() {
    const HWND list = GetDlgItem(kListId);
    const bool selected = ::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) > 0;
    EnableControl(kRemoveId, selected);
    EnableControl(kChangeId, selected);
}

// Commit may leave the editor open, so the state is read again afterwards. With no editor open the
// answer is false at once and nothing is committed.
bool AllertsComplistPropPage::EditorStaysOpen() {
    if (!editor_.IsOpen()) return false;
    editor_.Commit(GetDlgItem(kListId));
    return editor_.IsOpen();
}

void AllertsComplistPropPage::StartEdit(int index, bool added) {
    const HWND list = GetDlgItem(kListId);
    RECT rect{};
    // LVM_GETITEMRECT reads the wanted part of the row from left before it overwrites the
    // rectangle, so this must be set before the call.
    rect.left = LVIR_LABEL;
    ::SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&rect));
    // Kept for OnEditDone, which drops a row whose edit was not accepted if it had no text to
    // begin with.
    startText_ = added ? std::wstring() : ItemLabel(index);
    editor_.StartEdit(list, startText_, rect, index, added);
    // The sheet is told as soon as editing starts, even if the edit is later given up.
    Changed();
}

LRESULT AllertsComplistPropPage::OnAdd(WORD, WORD, HWND, BOOL&) {
    if (EditorStaysOpen()) return 0;
    const HWND list = GetDlgItem(kListId);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // The index equal to the row count appends: with 3 rows the new one goes in at 3. The row has
    // to exist before StartEdit can ask for its rectangle.
    item.iItem = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = const_cast<wchar_t*>(L"");
    const int at =
        static_cast<int>(::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(at),
                   reinterpret_cast<LPARAM>(&state));
    ::SendMessageW(list, LVM_SETSELECTIONMARK, 0, at);
    StartEdit(at, true);
    return 0;
}

LRESULT AllertsComplistPropPage::OnChange(WORD, WORD, HWND, BOOL&) {
    // A second click on the button returns the focus to the running edit instead of starting
    // another.
    if (editor_.IsOpen()) {
        ::SetFocus(editor_.edit());
        return 0;
    }
    const HWND list = GetDlgItem(kListId);
    const int selected = static_cast<int>(
        ::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (selected < 0) return 0;
    StartEdit(selected, false);
    return 0;
}

LRESULT AllertsComplistPropPage::OnRemove(WORD, WORD, HWND, BOOL&) {
    const HWND list = GetDlgItem(kListId);
    int index = -1;
    if (editor_.IsOpen()) {
        // The index is taken before Close, while the editor still belongs to the row. Its text is
        // not committed, since the row is about to go.
        index = editor_.index();
        editor_.Close();
    } else {
        index = static_cast<int>(::SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0));
    }
    // A negative index means there is no row to remove, as when the list has no selection mark.
    if (index >= 0) ::SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
    Changed();
    UpdateButtons();
    return 0;
}

LRESULT AllertsComplistPropPage::OnListChanged(int, LPNMHDR, BOOL&) {
    // While a row is being edited, selection changes leave the buttons as they are.
    if (!editor_.IsOpen()) UpdateButtons();
    return 0;
}

void AllertsComplistPropPage::OnEditDone(int index, const std::wstring& text, bool accepted,
                                         bool added) {
    const HWND list = GetDlgItem(kListId);
    if (accepted) {
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = const_cast<wchar_t*>(text.c_str());
        ::SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(index),
                       reinterpret_cast<LPARAM>(&item));
        return;
    }
    // A new row, or one that was empty before, has no earlier text to fall back on and is deleted;
    // other rows keep their old text because the list was never written to.
    if (added || startText_.empty()) {
        ::SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
        // Counted after the deletion, so the mark lands on a row that still exists: dropping row 3
        // of 4 leaves 3 rows and marks min(3, 2) = 2. When the last remaining row goes, the result
        // is -1, which OnRemove takes as nothing to delete.
        const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        ::SendMessageW(list, LVM_SETSELECTIONMARK, 0, std::min(index, count - 1));
    }
    UpdateButtons();
}

bool AllertsComplistPropPage::OnKillActive() {
    if (!EditorStaysOpen()) return true;
    ::SetFocus(GetDlgItem(kListId));
    // False keeps this page active while the editor still holds text it did not commit.
    return false;
}

bool AllertsComplistPropPage::WriteRecord() {
    if (EditorStaysOpen()) return false;
    const HWND list = GetDlgItem(kListId);
    const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    // The names are gathered apart and moved in at the end, replacing the old recipients in row
    // order; an empty list clears them.
    std::vector<std::wstring> names;
    for (int i = 0; i < count; ++i) names.push_back(ItemLabel(i));
    record_.AdminNetsendSettings.Recipients = std::move(names);
    return true;
}

}  // namespace Orvex
