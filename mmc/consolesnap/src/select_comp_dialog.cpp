// The select-computer dialog.
#include "select_comp_dialog.h"

#include "computer_choice.h"

#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"

#include "kernel/winerror.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/message_box.h"

#include <vector>

namespace Orvex {

namespace {

// Takes the choice of a computer, and optionally an account, from the user and hands it back to
// the caller. The constructor copies the caller's choice into the members, OnInitDialog shows them
// in the controls, and OnOK reads the controls back into the same members for the accessors to
// return. Between those two points the click handlers only enable or disable controls, move the
// focus or open a browser, and the controls alone hold the state.
constexpr UINT kProductNameText = 141;
constexpr UINT kNoComputerText = 143;
constexpr UINT kBadComputerText = 597;
// The longest password the field gives.
constexpr std::size_t kPasswordLimit = 999;

}  // namespace

CSelectCompDlg::CSelectCompDlg(const ConnectionHolder& connection, bool local,
                               const wchar_t* computer, bool useCredentials,
                               const wchar_t* userName)
    : CSmartDialog(205, connection),
      computer_(computer != nullptr ? computer : L""),
      otherComputer_(local ? 0 : 1),
      useCredentials_(useCredentials ? 1 : 0),
      userName_(userName != nullptr ? userName : L"") {
    if (local && userName_.empty()) useCredentials_ = 0;
}

int CSelectCompDlg::GetHelpTopic() { return detail::kChooseComputerHelpTopic; }

// The bytes are copied into a vector of their own, so the result does not point into the dialog's
// buffer.
ProtectedPassword CSelectCompDlg::password() const {
    return ProtectedPassword(
        std::vector<BYTE>(password_.Data(), password_.Data() + password_.Size()));
}

LRESULT CSelectCompDlg::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    // This handler takes WM_INITDIALOG before the chained base map can see it, so the base's setup
    // runs only through this call.
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    SetDlgItemText(detail::kComputerEdit, computer_.c_str());
    CheckRadioButton(detail::kLocalRadio, detail::kOtherRadio,
                     otherComputer_ != 0 ? detail::kOtherRadio : detail::kLocalRadio);
    CheckDlgButton(detail::kUseAccountCheck, useCredentials_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(detail::kUserEdit, userName_.c_str());
    if (otherComputer_ != 0) {
        EnableControl(detail::kComputerEdit, true);
        EnableControl(detail::kBrowseComputer, true);
        EnableControl(detail::kUseAccountCheck, true);
        // Reads the check box and the radios from the window, so it must come after they are set
        // above.
        UpdateAccountControls();
    } else {
        detail::DisableComputerControls(m_hWnd);
    }
    // The password is not put into its edit, so with a remote account filled in it is the field
    // left to type. Returning TRUE here would let the dialog manager move the focus to its default
    // control.
    if (useCredentials_ != 0 && !userName_.empty() && otherComputer_ != 0) {
        ::SetFocus(GetDlgItem(detail::kPasswordEdit));
        return FALSE;  // the focus is set
    }
    return TRUE;
}

void CSelectCompDlg::UpdateAccountControls() {
    const bool enable = IsDlgButtonChecked(detail::kUseAccountCheck) == BST_CHECKED &&
                        IsDlgButtonChecked(detail::kLocalRadio) != BST_CHECKED;
    detail::EnableAccountControls(m_hWnd, enable);
}

LRESULT CSelectCompDlg::OnLocalClicked(WORD, WORD, HWND, BOOL&) {
    detail::DisableComputerControls(m_hWnd);
    return 0;
}

// The edit is enabled before it gets the focus, because a disabled window cannot take keyboard
// input. The account fields are then worked out from the check box instead of being enabled
// outright.
LRESULT CSelectCompDlg::OnOtherClicked(WORD, WORD, HWND, BOOL&) {
    EnableControl(detail::kComputerEdit, true);
    EnableControl(detail::kBrowseComputer, true);
    ::SetFocus(GetDlgItem(detail::kComputerEdit));
    EnableControl(detail::kUseAccountCheck, true);
    UpdateAccountControls();
    return 0;
}

LRESULT CSelectCompDlg::OnUseCredentialsClicked(WORD, WORD, HWND, BOOL&) {
    UpdateAccountControls();
    return 0;
}

LRESULT CSelectCompDlg::OnBrowseComputer(WORD, WORD, HWND, BOOL&) {
    detail::BrowseComputer(m_hWnd);
    return 0;
}

LRESULT CSelectCompDlg::OnBrowseAccount(WORD, WORD, HWND, BOOL&) {
    detail::BrowseAccount(m_hWnd, connection());
    return 0;
}

void CSelectCompDlg::Warn(UINT textId) {
    MessageBoxW(m_hWnd, LoadText(textId).c_str(), LoadText(kProductNameText).c_str(),
                MB_ICONWARNING);
}

LRESULT CSelectCompDlg::OnOK(WORD, WORD, HWND, BOOL&) {
    // The members take the new values before any check, so a refused OK leaves them changed while
    // the dialog stays open; the next OK reads everything again.
    computer_ = detail::ReadName(m_hWnd, detail::kComputerEdit);
    otherComputer_ = IsDlgButtonChecked(detail::kOtherRadio) == BST_CHECKED ? 1 : 0;
    useCredentials_ = IsDlgButtonChecked(detail::kUseAccountCheck) == BST_CHECKED ? 1 : 0;
    userName_ = detail::ReadName(m_hWnd, detail::kUserEdit);
    DWORD error = ERROR_SUCCESS;
    if (detail::ReadProtectedPassword(m_hWnd, detail::kPasswordEdit, kPasswordLimit, password_,
                                      &error) == detail::PasswordRead::kFailed) {
        // Connecting without the password typed would be a silent change of account.
        std::wstring text = GetSystemErrorText(error);
        // The second lookup is for codes the system has no text for; it takes an HRESULT, hence
        // the conversion.
        if (text.empty()) text = GetErrorMessage(HRESULT_FROM_WIN32(error), nullptr, L"");
        MessageBoxW(m_hWnd, text.c_str(), LoadText(kProductNameText).c_str(), MB_ICONERROR);
        return 0;
    }
    // The name matters only for another computer: with the local one chosen, an empty or malformed
    // name is accepted and stays in computer_.
    if (otherComputer_ != 0) {
        if (computer_.empty()) {
            Warn(kNoComputerText);
            return 0;
        }
        if (!IsValidComputerName(computer_)) {
            Warn(kBadComputerText);
            return 0;
        }
    }
    EndDialog(IDOK);
    return 0;
}

LRESULT CSelectCompDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
    EndDialog(IDCANCEL);
    return 0;
}

}  // namespace Orvex
