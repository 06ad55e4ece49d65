// The editors of a notification message's template: a multi-line edit, a button that inserts a
// macro chosen from a popup menu, one that restores the built-in template of the event type,
// and OK, which stores the edited text into the caller's string.
#pragma once

#include "smart_dialog.h"

#include "wtl/ddx.h"

#include "kernel/types.h"

#include <map>
#include <string>

namespace Orvex {

class MessageTextDlg : public CSmartDialog, public CWinDataExchange<MessageTextDlg> {
public:
    // text is the template shown and, on OK, the edited one; locked disables the edit, the
    // macro and the default buttons; defaultDisabled disables the default button only.
    MessageTextDlg(const ConnectionHolder& connection, std::wstring& text, bool locked,
                   bool defaultDisabled, LONG eventType);

    BEGIN_MSG_MAP(MessageTextDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(1015, OnMacroButton)
    COMMAND_ID_HANDLER(557, OnDefaultButton)
    COMMAND_HANDLER(1014, EN_CHANGE, OnTextChanged)
    MESSAGE_HANDLER(WM_COMMAND, OnMacroCommand)
    CHAIN_MSG_MAP(CSmartDialog)
    END_MSG_MAP()

    BEGIN_DDX_MAP(MessageTextDlg)
    DDX_TEXT(1014, editedText_)
    END_DDX_MAP()

    int GetHelpTopic() override { return 11070; }
    // The built-in template of the event type; empty when it has none.
    virtual std::wstring GetDefaultText() = 0;

    LONG eventType() const noexcept { return eventType_; }
    // The macro popup's entries: display name to command id, in the order shown.
    const std::map<std::wstring, UINT>& macroMenu() const noexcept { return macroMenu_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnOK(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnMacroButton(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnDefaultButton(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnTextChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnMacroCommand(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    // OK follows the edit: enabled when its text holds more than blanks, CRs and LFs.
    void UpdateOkButton();

    LONG eventType_;
    std::wstring editedText_;
    std::wstring& result_;
    bool locked_;
    bool defaultAllowed_;
    std::map<std::wstring, UINT> macroMenu_;
};

// The editor of the message sent to the administrator.
class AdminMsgTextDlg : public MessageTextDlg {
public:
    using MessageTextDlg::MessageTextDlg;
    std::wstring GetDefaultText() override;
};

// The editor of the message sent to the user of the event.
class UserMsgTextDlg : public MessageTextDlg {
public:
    using MessageTextDlg::MessageTextDlg;
    std::wstring GetDefaultText() override;
};

}  // namespace Orvex
