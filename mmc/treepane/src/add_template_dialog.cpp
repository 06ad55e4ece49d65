/*
 * Asks for the name and description of a settings template and hands both back as text; nothing is
 * stored here. OnInitDialog offers the existing names in a combo box, and OnNameChosen copies the
 * chosen template's description into its field. OnOK reads both fields into the members, trims and
 * checks them, and closes the dialog only once the name passes. GetResult then hands the values
 * over.
 */
#include "add_template_dialog.h"

#include "module.h"

#include "user/dialog.h"
#include "user/focus.h"
#include "user/message.h"
#include "user/message_box.h"

#include <algorithm>

namespace Orvex::TreePane {

namespace {

constexpr std::size_t kMaxLength = 2000;

// The buffer has one character more than the reported length because GetWindowTextW also writes a
// terminating null; it then shrinks to the count really copied, so "abc" gets 4 characters and
// ends at 3. A missing control reads as empty.
std::wstring ReadText(HWND control) {
    if (control == nullptr) return std::wstring();
    std::wstring text(static_cast<std::size_t>(std::max(GetWindowTextLengthW(control), 0)) + 1,
                      L'\0');
    text.resize(static_cast<std::size_t>(
        std::max(GetWindowTextW(control, text.data(), static_cast<int>(text.size())), 0)));
    return text;
}

}  // namespace

CAddTemplateDlg::CAddTemplateDlg(LONG taskType, const Templates& templates)
    : CSmartDialog(216), taskType_(taskType), templates_(templates) {}

int CAddTemplateDlg::GetHelpTopic() {
    if (taskType_ == 4097) return 11129;
    if (taskType_ == 513) return 82104;
    return 14435;
}

void CAddTemplateDlg::GetResult(std::wstring& name, std::wstring& description) const {
    name = name_;
    description = description_;
}

LRESULT CAddTemplateDlg::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    const HWND names = GetDlgItem(276);
    for (const auto& t : templates_) {
        if (t != nullptr && names != nullptr) {
            ::SendMessageW(names, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t->Name.c_str()));
        }
    }
    if (names != nullptr) ::SetFocus(names);
    SetDlgItemTextW(m_hWnd, 261, description_.c_str());
    // FALSE keeps the focus set above; TRUE would let the dialog manager move it to its default
    // control.
    return FALSE;
}

LRESULT CAddTemplateDlg::OnNameChosen(WORD, WORD, HWND control, BOOL&) {
    const auto index = ::SendMessageW(control, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return 0;
    const auto length = ::SendMessageW(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR) return 0;
    std::wstring chosen(static_cast<std::size_t>(length) + 1, L'\0');
    ::SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(chosen.data()));
    chosen.resize(static_cast<std::size_t>(length));
    for (const auto& t : templates_) {
        if (t != nullptr && t->Name == chosen) {
            SetDlgItemTextW(m_hWnd, 261, t->Description.c_str());
            break;
        }
    }
    return 0;
}

LRESULT CAddTemplateDlg::OnOK(WORD, WORD, HWND, BOOL&) {
    description_ = ReadText(GetDlgItem(261));
    name_ = ReadText(GetDlgItem(276));
    // The cut comes before the trimming, so a blank left last by the cut goes too. A name of
    // blanks only becomes empty and is refused below with 5052.
    if (name_.size() > kMaxLength) name_.resize(kMaxLength);
    if (description_.size() > kMaxLength) description_.resize(kMaxLength);
    const std::size_t last = name_.find_last_not_of(L' ');
    name_.resize(last == std::wstring::npos ? 0 : last + 1);
    const std::wstring caption = LoadText(5051);
    const auto refuse = [&](UINT text) {
        MessageBoxW(m_hWnd, LoadText(text).c_str(), caption.c_str(), MB_ICONERROR);
        if (const HWND names = GetDlgItem(276)) ::SetFocus(names);
        return 0;
    };
    if (name_.empty()) return refuse(5052);
    if (name_.find_first_of(L"\\/:<>|*?\"") != std::wstring::npos) return refuse(5179);
    // The comparison is exact, case included. Any answer but Yes leaves the dialog open with the
    // typed name.
    for (const auto& t : templates_) {
        if (t == nullptr || t->Name != name_) continue;
        if (MessageBoxW(m_hWnd, LoadText(5075).c_str(), caption.c_str(),
                        MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return 0;
        }
    }
    EndDialog(IDOK);
    return 0;
}

LRESULT CAddTemplateDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
    EndDialog(IDCANCEL);
    return 0;
}

}  // namespace Orvex::TreePane
