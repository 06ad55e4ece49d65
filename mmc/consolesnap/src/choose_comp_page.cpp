// The add-snap-in computer page.
#include "choose_comp_page.h"

#include "computer_choice.h"

#include "logging/log_manager.h"

#include "controls/property_sheet.h"
#include "mmc/mmc.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/message.h"

#include <string>
#include <vector>

namespace Orvex {

namespace {

// Collects the computer and account chosen in the add-snap-in wizard and passes them to the
// setter. The radio buttons and the account check box decide which controls are enabled, through
// helpers shared in detail. Nothing is stored while the user edits: OnDestroy reads all the
// controls at once and makes the single SetConnection call, while ApplySettings only notifies the
// console.
constexpr LPARAM kPropertyChangeParameter = 12345;
// The longest password the field gives.
constexpr std::size_t kPasswordLimit = 1000;

}  // namespace

CChooseCompPage::CChooseCompPage(const ConnectionHolder& connection, LONG_PTR notifyHandle,
                                 bool freeHandle, Util::ISetConnection* setter)
    : CSmartPropertyPage(204, connection, nullptr, nullptr, 0, GUID_NULL),
      notifyHandle_(notifyHandle),
      freeHandle_(freeHandle),
      setter_(setter) {}

CChooseCompPage::~CChooseCompPage() {
    // Frees the handle only when the page was given ownership; otherwise it remains the caller's
    // to free.
    if (freeHandle_ && notifyHandle_ != 0) static_cast<void>(MMCFreeNotifyHandle(notifyHandle_));
}

bool CChooseCompPage::StorePageData() { return true; }

bool CChooseCompPage::ApplySettings() {
    static_cast<void>(MMCPropertyChangeNotify(notifyHandle_, kPropertyChangeParameter));
    return true;
}

int CChooseCompPage::GetHelpTopic() { return detail::kChooseComputerHelpTopic; }

LRESULT CChooseCompPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ::PostMessageW(GetParent(), PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(PSWIZB_FINISH));
    CheckRadioButton(detail::kLocalRadio, detail::kOtherRadio, detail::kLocalRadio);
    CheckDlgButton(detail::kUseAccountCheck, useAccount_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(detail::kUserEdit, user_.c_str());
    SetDlgItemText(detail::kComputerEdit, computer_.c_str());
    detail::DisableComputerControls(m_hWnd);
    UseAccountRule();
    return TRUE;
}

// Makes the account fields follow the check box; when it is checked, the focus also moves to the
// user name.
void CChooseCompPage::UseAccountRule() {
    detail::EnableAccountControls(m_hWnd,
                                  IsDlgButtonChecked(detail::kUseAccountCheck) == BST_CHECKED);
}

LRESULT CChooseCompPage::OnLocalClicked(WORD, WORD, HWND, BOOL&) {
    detail::DisableComputerControls(m_hWnd);
    return 0;
}

LRESULT CChooseCompPage::OnOtherClicked(WORD, WORD, HWND, BOOL&) {
    // Enabled before the focus call below, as a disabled window cannot take the focus.
    EnableControl(detail::kComputerEdit, true);
    EnableControl(detail::kBrowseComputer, true);
    ::SetFocus(GetDlgItem(detail::kComputerEdit));
    EnableControl(detail::kUseAccountCheck, true);
    // Comes after the focus call, so with the box already checked the focus ends on the user name,
    // not the computer.
    UseAccountRule();
    return 0;
}

LRESULT CChooseCompPage::OnUseAccountClicked(WORD, WORD, HWND, BOOL&) {
    UseAccountRule();
    return 0;
}

LRESULT CChooseCompPage::OnBrowseComputer(WORD, WORD, HWND, BOOL&) {
    detail::BrowseComputer(m_hWnd);
    return 0;
}

LRESULT CChooseCompPage::OnBrowseAccount(WORD, WORD, HWND, BOOL&) {
    detail::BrowseAccount(m_hWnd, connection());
    return 0;
}

// The child controls still exist while their parent handles WM_DESTROY, so this is the last point
// at which they can be read.
LRESULT CChooseCompPage::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;  // the base leaves the open-sheet registry too
    const bool local = IsDlgButtonChecked(detail::kLocalRadio) == BST_CHECKED;
    useAccount_ = IsDlgButtonChecked(detail::kUseAccountCheck) == BST_CHECKED ? 1 : 0;
    user_ = detail::ReadName(m_hWnd, detail::kUserEdit);
    // Read whether or not a user name was given: another computer without an account is a
    // choice of its own.
    computer_ = detail::ReadName(m_hWnd, detail::kComputerEdit);
    DWORD error = ERROR_SUCCESS;
    // An empty field leaves password_ as it was; only a failed protection clears it below.
    if (detail::ReadProtectedPassword(m_hWnd, detail::kPasswordEdit, kPasswordLimit, password_,
                                      &error) == detail::PasswordRead::kFailed) {
        // The connection is still handed over after a failure, with an empty password, and the log
        // gets only the error code.
        password_.Clear();
        if (logging::log_manager::enabled_.load() != 0) {
            logging::log_manager::default_manager().get_logger("gui").log(
                logging::priority::error,
                "the chosen account's password could not be protected, error " +
                    std::to_string(error));
        }
    }
    if (setter_ == nullptr) return 0;
    // Built from bytes that ReadProtectedPassword has already protected, not from plain text. It
    // lives until this method returns, so a setter that keeps the password needs its own copy.
    const ProtectedPassword password(
        std::vector<BYTE>(password_.Data(), password_.Data() + password_.Size()));
    // The computer and user names are passed even for the local choice, so the setter has to look
    // at local first.
    setter_->SetConnection(local, computer_, useAccount_ != 0, user_, password);
    return 0;
}

}  // namespace Orvex
