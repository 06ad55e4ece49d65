// The base of the snap-in's modal dialogs: the help link (control 471) that opens the dialog's
// help topic, also on F1, the module's icon, a copy of the caller's connection, and a few
// control operations. The template number is a constructor argument.
#pragma once

#include "atl/window.h"
#include "connector/connector_registry.h"
#include "gdi/wingdi.h"

#include "kernel/types.h"
#include "user/cursor.h"

namespace Orvex {

class CSmartDialog : public CDialogImplBase {
public:
    CSmartDialog(WORD dialogId, const ConnectionHolder& connection);
    // Deletes the link font.
    ~CSmartDialog() override;
    CSmartDialog(const CSmartDialog&) = delete;
    CSmartDialog& operator=(const CSmartDialog&) = delete;

    BEGIN_MSG_MAP(CSmartDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
    MESSAGE_HANDLER(WM_HELP, OnHelp)
    COMMAND_HANDLER(471, 0, OnHelpLink)
    END_MSG_MAP()

    // The help topic; 0 means no help link.
    virtual int GetHelpTopic() { return 0; }

    // Runs the dialog modally on the resource instance in use; EndDialog's value, -1 when it
    // cannot be made.
    INT_PTR DoModal(HWND parent);
    // Enables or disables a control; false when it does not exist.
    bool EnableControl(int id, bool enable);
    // The edit's number (up to 9 characters, its leading part) clamped to [min, max]; an empty
    // text or a value out of range writes the bound back into the edit.
    int GetClampedInt(int id, int min, int max);
    // Resizes the control to its text; false when it or its font is missing.
    bool FitControlToText(int id);
    // Opens the dialog's help topic.
    void ShowHelp();

    const ConnectionHolder& connection() const noexcept { return connection_; }

protected:
    // Derived dialogs that handle WM_INITDIALOG call this first.
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

private:
    LRESULT OnSetCursor(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCtlColorStatic(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnHelp(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnHelpLink(WORD code, WORD id, HWND control, BOOL& handled);

    WORD dialogId_;
    ConnectionHolder connection_;
    HCURSOR handCursor_ = nullptr;
    HFONT linkFont_ = nullptr;
};

}  // namespace Orvex
