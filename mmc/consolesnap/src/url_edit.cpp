// The in-place editor of a list item.
#include "url_edit.h"

#include "trusted_zone_texts.h"

#include "user/focus.h"
#include "user/input.h"
#include "user/window.h"

#include <algorithm>
#include <utility>

namespace Orvex {

namespace {

// Cuts blanks at the ends only and keeps the inner ones: for two spaces, "a b" and a tab, first is
// 2 and last is 4, so three characters from 2 on give "a b". Text of nothing but blanks gives an
// empty string.
std::wstring Trimmed(const std::wstring& text) {
    const std::size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return {};
    const std::size_t last = text.find_last_not_of(L" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

// ---- The editor's edit and button.

LRESULT CUrlEdit::CCustomEdit::OnKeyDown(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    switch (wparam) {
        case VK_TAB:
            ::SetFocus(owner_.button());
            return 0;
        case VK_RETURN:
            // Enter takes the text indirectly: the focus moves to the container, this edit gets
            // WM_KILLFOCUS, and its handler calls Commit.
            owner_.FocusContainer();
            return 0;
        case VK_ESCAPE:
            // Cleared before the focus moves, since SetFocus delivers WM_KILLFOCUS before it
            // returns and Commit reads the flag then.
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
    // Coming back into the edit drops an Escape mark left on either control, so the text counts
    // again.
    owner_.editFlag_ = true;
    owner_.buttonFlag_ = true;
    handled = FALSE;
    return 0;
}

LRESULT CUrlEdit::CCustomEdit::OnKillFocus(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    // The control's own procedure must see the message too, or its caret would stay.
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
            // With the rule off the flag stays set, and the focus change below runs Commit just as
            // Enter does.
            if (owner_.rules_.buttonEscapeCancels) owner_.buttonFlag_ = false;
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

CUrlEdit::CUrlEdit(CUrlEditSink& sink, CUrlEditRules rules)
    : sink_(sink), rules_(std::move(rules)), edit_(*this), button_(*this) {}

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
    rejected_.reset();
    editFlag_ = true;
    buttonFlag_ = true;
    // Still true after an earlier edit; until it is cleared IsOpen is false and Commit does
    // nothing.
    closing_ = false;
    RECT rect = itemRect;
    rect.bottom += 3;
    if (Create(list, rect, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0) == nullptr) {
        return false;
    }
    const int height = rect.bottom - rect.top;
    const int width = rect.right - rect.left;
    // The button is twice as wide as high but never wider than the row: at height 20, a width of
    // 200 gives 40 for the button and 160 for the edit, a width of 30 gives 30 and 0.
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
    // Both controls are subclassed before the edit gets the focus, so that its first WM_SETFOCUS
    // already reaches OnSetFocus.
    edit_.SubclassWindow(editWindow);
    button_.SubclassWindow(buttonWindow);
    const auto font = static_cast<WPARAM>(::SendMessageW(list, WM_GETFONT, 0, 0));
    ::SendMessageW(editWindow, WM_SETFONT, font, FALSE);
    ::SendMessageW(buttonWindow, WM_SETFONT, font, FALSE);
    ::SendMessageW(editWindow, EM_LIMITTEXT, rules_.maxLength, 0);
    ::SetFocus(editWindow);
    return true;
}

void CUrlEdit::FocusContainer() { ::SetFocus(m_hWnd); }

// Has three outcomes: after Escape the sink gets the old text as not accepted, a good text goes to
// it trimmed, and a refused one keeps the editor open with the focus back in the edit.
void CUrlEdit::Commit(HWND focus) {
    // The picker and the error message take the focus themselves; without these flags that loss
    // would end the edit under them. After Finish, IsOpen is false, so the sink is told once.
    if (!IsOpen() || pickerOpen_ || errorShown_) return;
    if (focus != nullptr && (focus == edit_.m_hWnd || focus == button_.m_hWnd)) return;
    if (focus != nullptr && std::find(ignored_.begin(), ignored_.end(), focus) != ignored_.end()) {
        return;
    }
    std::wstring typed = ItemText(m_hWnd, kEditId, rules_.maxLength);
    if (!editFlag_ || !buttonFlag_) {
        // Finish comes before the sink, so a focus change made by the sink finds the editor closed
        // and does not commit again.
        Finish();
        sink_.OnEditDone(index_, text_, false, added_);
        return;
    }
    typed = Trimmed(typed);
    // Without an accepts rule every text is refused.
    if (rules_.accepts && rules_.accepts(typed)) {
        Finish();
        sink_.OnEditDone(index_, typed, true, added_);
        return;
    }
    // One message per refused text, the first one (an empty text too) always.
    if (!rejected_ || typed != *rejected_) {
        // Only the last refused text is kept: "ab" twice in a row gives one message, but "ab",
        // "abc", "ab" gives three.
        rejected_ = typed;
        errorShown_ = true;
        ShowErrorText(::GetParent(list_), rules_.badText);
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
    // Set first, so that a focus loss during DestroyWindow does not run Commit and tell the sink.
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
    // Focus still inside the editor goes to the list instead of vanishing with the windows; focus
    // that has moved elsewhere is left alone.
    if (focus == m_hWnd || ::IsChild(m_hWnd, focus)) ::SetFocus(list_);
    ::DestroyWindow(m_hWnd);
    return 0;
}

LRESULT CUrlEdit::OnBrowse(WORD, WORD, HWND, BOOL&) {
    // One picker at a time: a click that reaches the button while it is open opens no other.
    if (pickerOpen_) return 0;
    pickerOpen_ = true;
    std::wstring name;
    const bool chosen = rules_.browse && rules_.browse(m_hWnd, name);
    pickerOpen_ = false;
    // The editor may have been closed while the picker ran, so its windows are used only if it is
    // still open.
    if (!IsOpen()) return 0;
    // The chosen text only fills the edit; Commit checks it later like typed text.
    if (chosen && !name.empty()) ::SetWindowTextW(edit_.m_hWnd, name.c_str());
    ::SetFocus(edit_.m_hWnd);
    return 0;
}

}  // namespace Orvex
