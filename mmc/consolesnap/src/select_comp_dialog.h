// The modal dialog that chooses the computer the console manages: the local one or another by
// name, optionally with an account whose password leaves the dialog only in protected form.
#pragma once

#include "smart_dialog.h"

#include "basalt/crypt/secure_buffer.h"
#include "connector/credentials.h"

#include "kernel/types.h"
#include "user/controls.h"

#include <string>

namespace Orvex {

class CSelectCompDlg : public CSmartDialog {
public:
    // The caller's choice so far; the account box starts clear for a local connection without
    // a user name.
    CSelectCompDlg(const ConnectionHolder& connection, bool local, const wchar_t* computer,
                   bool useCredentials, const wchar_t* userName);

    BEGIN_MSG_MAP(CSelectCompDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(221, BN_CLICKED, OnLocalClicked)
    COMMAND_HANDLER(222, BN_CLICKED, OnOtherClicked)
    COMMAND_HANDLER(396, BN_CLICKED, OnUseCredentialsClicked)
    COMMAND_HANDLER(224, BN_CLICKED, OnBrowseComputer)
    COMMAND_HANDLER(225, BN_CLICKED, OnBrowseAccount)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    CHAIN_MSG_MAP(CSmartDialog)
    END_MSG_MAP()

    int GetHelpTopic() override;

    // The choice, read after IDOK.
    const std::wstring& computer() const noexcept { return computer_; }
    bool local() const noexcept { return otherComputer_ == 0; }
    bool useCredentials() const noexcept { return useCredentials_ != 0; }
    const std::wstring& userName() const noexcept { return userName_; }
    // The protected password; empty when none was typed in any run.
    ProtectedPassword password() const;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnLocalClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnOtherClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnUseCredentialsClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnBrowseComputer(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnBrowseAccount(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnOK(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);

    void UpdateAccountControls();
    void Warn(UINT textId);

    std::wstring computer_;
    int otherComputer_;
    int useCredentials_;
    std::wstring userName_;
    basalt::SecureBuffer password_;
};

}  // namespace Orvex
