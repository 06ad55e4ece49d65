// The yes-or-no question that the user may choose not to be asked again.
#pragma once

#include "atl/window.h"

#include "com/bstr.h"
#include "com/owners.h"
#include "kernel/types.h"
#include "user/dialog.h"

namespace Orvex {

class CQueryDialog : public CDialogImpl<CQueryDialog> {
public:
    enum { IDD = 230 };

    // Asks question (none when null); the box "do not ask again" starts ticked unless askAgain.
    CQueryDialog(const wchar_t* question, bool askAgain);

    BEGIN_MSG_MAP(CQueryDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnAnswer)
    COMMAND_ID_HANDLER(IDCANCEL, OnAnswer)
    END_MSG_MAP()

    // Moves the check box and the question between the members and the controls.
    void Exchange(bool save);

    bool doNotAskAgain = false;
    platform::unique_bstr question;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    // "Да" (IDOK) ends with IDYES; "Нет" (IDCANCEL), Esc and the close box with IDNO.
    LRESULT OnAnswer(WORD code, WORD id, HWND control, BOOL& handled);
};

}  // namespace Orvex
