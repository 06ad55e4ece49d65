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

constexpr UINT kBadComputerText = 86;
constexpr std::size_t kMaxNameLength = 259;

std::wstring Trimmed(const std::wstring& text) {
    const std::size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return {};
    const std::size_t last = text.find_last_not_of(L" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

bool IsValidComputerName(const std::wstring& text) {
    VLSTD::StringValidators::PathValidator<wchar_t> validator(0x100 | 0x400, 1000);
    return validator.Validate(text);
}

// ---- The editor's edit and button.

LRESULT CUrlEdit::CCustomEdit::OnKeyDown(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    switch (wparam) {
        case VK_TAB:
            ::SetFocus(owner_.button());
            return 0;
        case VK_RETURN:
            owner_.FocusContainer();
            return 0;
        case VK_ESCAPE:
            owner_.editFlag_ = false;
            owner_.FocusContainer();
            return 0;
    }
    handled = FALSE;
    return 0;
}

LRESULT CUrlEdit::CCustomEdit::OnChar(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    // The keys the editor handles make no character (nor a beep).
    handled = wparam == L'\t' || wparam == L'\r' || wparam == 0x1B;
    return 0;
}

LRESULT CUrlEdit::CCustomEdit::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& handled) {
    owner_.editFlag_ = true;
    owner_.buttonFlag_ = true;
    handled = FALSE;
    return 0;
}

LRESULT CUrlEdit::CCustomEdit::OnKillFocus(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    handled = FALSE;
    owner_.Commit(reinterpret_cast<HWND>(wparam));
    return 0;
}

LRESULT CUrlEdit::CCustomButton::OnKeyDown(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    switch (wparam) {
        case VK_TAB:
            ::SetFocus(owner_.edit());
            return 0;
        case VK_RETURN:
            owner_.FocusContainer();
            return 0;
        case VK_ESCAPE:
            // Escape on the button cancels the edit as it does in the edit.
            owner_.buttonFlag_ = false;
            owner_.FocusContainer();
            return 0;
    }
    handled = FALSE;
    return 0;
}

LRESULT CUrlEdit::CCustomButton::OnChar(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    handled = wparam == L'\t' || wparam == L'\r' || wparam == 0x1B;
    return 0;
}

LRESULT CUrlEdit::CCustomButton::OnKillFocus(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    handled = FALSE;
    owner_.Commit(reinterpret_cast<HWND>(wparam));
    return 0;
}

// ---- The editor.

CUrlEdit::CUrlEdit(CUrlEditSink& sink) : sink_(sink), edit_(*this), button_(*this) {}

CUrlEdit::~CUrlEdit() {
    if (m_hWnd != nullptr) ::DestroyWindow(m_hWnd);
}

bool CUrlEdit::StartEdit(HWND list, const std::wstring& text, const RECT& itemRect, int index,
                         bool added) {
    if (m_hWnd != nullptr) ::DestroyWindow(m_hWnd);
    list_ = list;
    index_ = index;
    added_ = added;
    text_ = text;
    pickerOpen_ = false;
    errorShown_ = false;
    rejected_.clear();
    editFlag_ = true;
    buttonFlag_ = true;
    closing_ = false;
    RECT rect = itemRect;
    rect.bottom += 3;
    if (Create(list, rect, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0) == nullptr) {
        return false;
    }
    const int height = rect.bottom - rect.top;
    const int width = rect.right - rect.left;
    const int buttonWidth = std::min(2 * height, width);
    const HWND editWindow = ::CreateWindowExW(
        0, L"EDIT", text.c_str(), WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, width - buttonWidth,
        height, m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), nullptr, nullptr);
    const HWND buttonWindow = ::CreateWindowExW(
        0, L"BUTTON", L"...", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, width - buttonWidth, 0,
        buttonWidth, height, m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonId)),
        nullptr, nullptr);
    if (editWindow == nullptr || buttonWindow == nullptr) {
        ::DestroyWindow(m_hWnd);
        return false;
    }
    edit_.SubclassWindow(editWindow);
    button_.SubclassWindow(buttonWindow);
    const auto font = static_cast<WPARAM>(::SendMessageW(list, WM_GETFONT, 0, 0));
    ::SendMessageW(editWindow, WM_SETFONT, font, FALSE);
    ::SendMessageW(buttonWindow, WM_SETFONT, font, FALSE);
    ::SendMessageW(editWindow, EM_LIMITTEXT, kMaxNameLength, 0);
    ::SetFocus(editWindow);
    return true;
}

void CUrlEdit::FocusContainer() { ::SetFocus(m_hWnd); }

void CUrlEdit::Commit(HWND focus) {
    if (!IsOpen() || pickerOpen_ || errorShown_) return;
    if (focus != nullptr && (focus == edit_.m_hWnd || focus == button_.m_hWnd)) return;
    if (focus != nullptr && std::find(ignored_.begin(), ignored_.end(), focus) != ignored_.end()) {
        return;
    }
    std::wstring typed = ItemText(m_hWnd, kEditId, kMaxNameLength);
    if (!editFlag_ || !buttonFlag_) {
        Finish();
        sink_.OnEditDone(index_, text_, false, added_);
        return;
    }
    typed = Trimmed(typed);
    if (IsValidComputerName(typed)) {
        Finish();
        sink_.OnEditDone(index_, typed, true, added_);
        return;
    }
    if (typed != rejected_) {
        rejected_ = typed;
        errorShown_ = true;
        ShowErrorText(::GetParent(list_), kBadComputerText);
        errorShown_ = false;
    }
    if (IsOpen()) ::SetFocus(edit_.m_hWnd);
}

void CUrlEdit::Finish() {
    closing_ = true;
    ::ShowWindow(m_hWnd, SW_HIDE);
    // The windows go once their own messages are done.
    ::PostMessageW(m_hWnd, kCloseMessage, 0, 0);
}

void CUrlEdit::Close() {
    if (m_hWnd == nullptr) return;
    closing_ = true;
    ::DestroyWindow(m_hWnd);
}

LRESULT CUrlEdit::OnKeyDown(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    switch (wparam) {
        case VK_TAB:
            ::SetFocus(edit_.m_hWnd);
            return 0;
        case VK_ESCAPE:
            Close();
            return 0;
    }
    handled = FALSE;
    return 0;
}

LRESULT CUrlEdit::OnKillFocus(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    handled = FALSE;
    Commit(reinterpret_cast<HWND>(wparam));
    return 0;
}

LRESULT CUrlEdit::OnCloseMessage(UINT, WPARAM, LPARAM, BOOL&) {
    const HWND focus = ::GetFocus();
    if (focus == m_hWnd || ::IsChild(m_hWnd, focus)) ::SetFocus(list_);
    ::DestroyWindow(m_hWnd);
    return 0;
}

LRESULT CUrlEdit::OnBrowse(WORD, WORD, HWND, BOOL&) {
    // One picker at a time: a click that reaches the button while it is open opens no other.
    if (pickerOpen_) return 0;
    pickerOpen_ = true;
    ObjectPicker picker(nullptr);
    std::wstring name;
    const HRESULT hr = picker.SelectComputer(m_hWnd, name);
    pickerOpen_ = false;
    if (!IsOpen()) return 0;
    if (hr == S_OK && !name.empty()) ::SetWindowTextW(edit_.m_hWnd, name.c_str());
    ::SetFocus(edit_.m_hWnd);
    return 0;
}

// ---- The page.

AllertsComplistPropPage::AllertsComplistPropPage(AlertRecord& record, bool locked,
                                                 const ConnectionHolder& connection)
    : CAlertsSheetPage(149, record, locked, connection), editor_(*this) {}

AllertsComplistPropPage::~AllertsComplistPropPage() = default;

LRESULT AllertsComplistPropPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                              BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    const HWND list = GetDlgItem(kListId);
    RECT client{};
    ::GetClientRect(list, &client);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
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
    editor_.SetIgnored(
        {GetDlgItem(kChangeId), GetDlgItem(kRemoveId), ::GetDlgItem(GetParent(), IDCANCEL)});
    initialized_ = true;
    UpdateButtons();
    return TRUE;
}

std::wstring AllertsComplistPropPage::ItemLabel(int index) const {
    wchar_t text[kMaxNameLength + 1] = {};
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = text;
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

bool AllertsComplistPropPage::EditorStaysOpen() {
    if (!editor_.IsOpen()) return false;
    editor_.Commit(GetDlgItem(kListId));
    return editor_.IsOpen();
}

void AllertsComplistPropPage::StartEdit(int index, bool added) {
    const HWND list = GetDlgItem(kListId);
    RECT rect{};
    rect.left = LVIR_LABEL;
    ::SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&rect));
    startText_ = added ? std::wstring() : ItemLabel(index);
    editor_.StartEdit(list, startText_, rect, index, added);
    Changed();
}

LRESULT AllertsComplistPropPage::OnAdd(WORD, WORD, HWND, BOOL&) {
    if (EditorStaysOpen()) return 0;
    const HWND list = GetDlgItem(kListId);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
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
        index = editor_.index();
        editor_.Close();
    } else {
        index = static_cast<int>(::SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0));
    }
    if (index >= 0) ::SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
    Changed();
    UpdateButtons();
    return 0;
}

LRESULT AllertsComplistPropPage::OnListChanged(int, LPNMHDR, BOOL&) {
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
    if (added || startText_.empty()) {
        ::SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
        const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        ::SendMessageW(list, LVM_SETSELECTIONMARK, 0, std::min(index, count - 1));
    }
    UpdateButtons();
}

bool AllertsComplistPropPage::OnKillActive() {
    if (!EditorStaysOpen()) return true;
    ::SetFocus(GetDlgItem(kListId));
    return false;
}

bool AllertsComplistPropPage::WriteRecord() {
    if (EditorStaysOpen()) return false;
    const HWND list = GetDlgItem(kListId);
    const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    std::vector<std::wstring> names;
    for (int i = 0; i < count; ++i) names.push_back(ItemLabel(i));
    record_.AdminNetsendSettings.Recipients = std::move(names);
    return true;
}

}  // namespace Orvex
