// The base of the control library's modal dialogs: the help link (control 279) that opens the
// dialog's topic, also on F1, and the dialog's icon.
#pragma once

#include "atl/window.h"
#include "gdi/wingdi.h"

#include "kernel/types.h"
#include "user/cursor.h"

#include <string>

namespace Orvex::TreePane {

class CSmartDialog : public CDialogImplBase {
public:
    // An empty help file means the snap-in's help file, found at the first help request.
    explicit CSmartDialog(WORD dialogId, LPCWSTR helpFile = nullptr);
    // Deletes the link font.
    ~CSmartDialog() override;
    CSmartDialog(const CSmartDialog&) = delete;
    CSmartDialog& operator=(const CSmartDialog&) = delete;

    BEGIN_MSG_MAP(CSmartDialog)
    MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
    MESSAGE_HANDLER(WM_HELP, OnHelp)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(279, 0, OnHelpLink)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
    END_MSG_MAP()

    // The help topic; 0 means no topic (the link is drawn plainly, help shows the contents).
    virtual int GetHelpTopic() { return 0; }

    // Runs the dialog modally on the resource instance in use: IDOK or IDCANCEL, -1 when the
    // template cannot be made.
    INT_PTR DoModal(HWND owner);
    // Opens the dialog's help topic.
    void ShowHelp();

    WORD dialogId() const noexcept { return dialogId_; }

protected:
    // Derived dialogs that handle WM_INITDIALOG call this first.
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

private:
    LRESULT OnSetCursor(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCtlColorStatic(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnHelp(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnHelpLink(WORD code, WORD id, HWND control, BOOL& handled);

    WORD dialogId_;
    std::wstring helpFile_;
    HCURSOR handCursor_ = nullptr;
    HFONT linkFont_ = nullptr;
};

}  // namespace Orvex::TreePane
