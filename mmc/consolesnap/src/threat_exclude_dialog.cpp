// The threat-name exclusion dialog.
#include "threat_exclude_dialog.h"

#include "trusted_zone_texts.h"

#include "consolesnap/module.h"
#include "wtl/list_view.h"

#include "controls/list_view.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/message_box.h"

#include <algorithm>

namespace Orvex {

namespace {

// Edits the caller's vector of threat names directly, so each add or remove takes effect at once
// and closing the dialog with another button undoes nothing. OnInitDialog fills the list from
// names_, OnAdd and OnRemove then change the list and the vector together. The two may differ in
// order, so a row is matched to its name by text and not by index. Both handlers finish with
// ApplyRemoveRule and ApplyWidthRule, which work out the Remove button and the column width again
// from the current state.
constexpr int kEdit = 1049;
constexpr int kList = 1050;
constexpr int kAdd = 208;
constexpr int kRemove = 338;
constexpr UINT kEmptyNameText = 644;
constexpr UINT kDuplicateText = 645;
// Both limits leave out the terminating null, which is added where the buffers are made.
constexpr std::size_t kMaxRowText = 2000;
constexpr std::size_t kMaxMeasuredText = 10000;

}  // namespace

// Keeps a reference, so the vector must outlive the dialog.
ThreatExcludeDlg::ThreatExcludeDlg(const ConnectionHolder& connection,
                                   std::vector<std::wstring>& names, WORD dialogId)
    : CSmartDialog(dialogId, connection), names_(names) {}

// The buffer has one character more than the reported length for the terminating null, and the
// count copied then trims it. An empty edit gives an empty string.
std::wstring ThreatExcludeDlg::EditText() const {
    const HWND edit = ::GetDlgItem(m_hWnd, kEdit);
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    return text;
}

LRESULT ThreatExcludeDlg::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    SetDlgItemText(kEdit, L"");
    CListViewCtrl list(GetDlgItem(kList));
    list.SetExtendedListViewStyle(LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT rect{};
    ::GetClientRect(list, &rect);
    // Lower bound for ApplyWidthRule: a client width of 300 gives 275, and one below 25 gives 0.
    minimumWidth_ = std::max(0, static_cast<int>(rect.right - rect.left) - 25);
    list.InsertColumn(0, L"extensions", LVCFMT_LEFT, minimumWidth_);
    list.DeleteAllItems();
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i].empty()) continue;
        // Skipped empty names make the list shorter than i, so the index is held to the row count.
        // With "a", "" and "b", the last name has i = 2 but goes in as row 1.
        list.InsertItem(std::min(static_cast<int>(i), list.GetItemCount()), names_[i].c_str());
    }
    EnableControl(kAdd, false);
    ApplyRemoveRule();
    ApplyWidthRule();
    return TRUE;
}

bool ThreatExcludeDlg::Validate() {
    const std::wstring text = EditText();
    UINT error = 0;
    // The comparison is exact, so names that differ only in case count as different.
    if (text.empty()) {
        error = kEmptyNameText;
    } else if (std::find(names_.begin(), names_.end(), text) != names_.end()) {
        error = kDuplicateText;
    }
    if (error == 0) return true;
    ShowErrorText(m_hWnd, error);
    ::SetFocus(GetDlgItem(kEdit));
    return false;
}

LRESULT ThreatExcludeDlg::OnAdd(WORD, WORD, HWND, BOOL&) {
    if (Validate()) {
        const std::wstring text = EditText();
        // The new row goes on top while the name goes to the end of names_, so row numbers are no
        // index into the vector.
        CListViewCtrl(GetDlgItem(kList)).InsertItem(0, text.c_str());
        names_.push_back(text);
        SetDlgItemText(kEdit, L"");
        ::SetFocus(GetDlgItem(kEdit));
    }
    ApplyRemoveRule();
    ApplyWidthRule();
    return 0;
}

LRESULT ThreatExcludeDlg::OnRemove(WORD, WORD, HWND, BOOL&) {
    CListViewCtrl list(GetDlgItem(kList));
    // Runs from the last row up, because a deletion moves the rows below it. With rows 1 and 3
    // selected, deleting 3 first leaves row 1 where it was.
    for (int row = list.GetItemCount() - 1; row >= 0; --row) {
        if ((list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) == 0) continue;
        std::wstring text(kMaxRowText + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            list.GetItemText(row, 0, text.data(), static_cast<int>(text.size()))));
        const auto found = std::find(names_.begin(), names_.end(), text);
        if (found != names_.end()) names_.erase(found);
        list.DeleteItem(row);
    }
    ApplyRemoveRule();
    ApplyWidthRule();
    return 0;
}

LRESULT ThreatExcludeDlg::OnEditChange(WORD, WORD, HWND, BOOL&) {
    EnableControl(kAdd, !EditText().empty());
    return 0;
}

LRESULT ThreatExcludeDlg::OnEditSetFocus(WORD, WORD, HWND, BOOL&) {
    EnableControl(kRemove, false);
    return 0;
}

LRESULT ThreatExcludeDlg::OnEditKillFocus(WORD, WORD, HWND, BOOL&) {
    ApplyRemoveRule();
    return 0;
}

LRESULT ThreatExcludeDlg::OnListClick(int, NMHDR*, BOOL&) {
    ApplyRemoveRule();
    return 0;
}

LRESULT ThreatExcludeDlg::OnListKillFocus(int, NMHDR*, BOOL&) {
    // Clicking Remove takes the focus from the list before the click is reported. Disabling the
    // button at that moment would lose the click.
    if (::GetFocus() != GetDlgItem(kRemove)) EnableControl(kRemove, false);
    return 0;
}

LRESULT ThreatExcludeDlg::OnCloseCommand(WORD code, WORD id, HWND, BOOL& handled) {
    // The message map passes on any notification code for ids 1 to 7. Codes other than a click are
    // handed back as unhandled.
    if (code != BN_CLICKED) {
        handled = FALSE;
        return 0;
    }
    EndDialog(id);
    return 0;
}

void ThreatExcludeDlg::ApplyRemoveRule() {
    const HWND list = GetDlgItem(kList);
    EnableControl(kRemove, ::GetFocus() == list && CListViewCtrl(list).GetSelectedCount() > 0);
}

void ThreatExcludeDlg::ApplyWidthRule() {
    CListViewCtrl list(GetDlgItem(kList));
    int width = minimumWidth_;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        std::wstring text(kMaxMeasuredText + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            list.GetItemText(row, 0, text.data(), static_cast<int>(text.size()))));
        // The widest text plus 7 sets the width, but never below the minimum: with a minimum of
        // 275, a text of 300 gives 307.
        width = std::max(width, list.GetStringWidth(text.c_str()) + 7);
    }
    list.SetColumnWidth(0, width);
}

}  // namespace Orvex
