// The page the snap-in adds to the console's add-snap-in wizard: the computer to manage and the
// account to reach it with, handed to the snap-in when the page goes.
#pragma once

#include "set_connection.h"
#include "smart_property_page.h"

#include "basalt/crypt/secure_buffer.h"

#include "kernel/types.h"
#include "user/controls.h"

#include <string>

namespace Orvex {

class CChooseCompPage : public CSmartPropertyPage {
public:
    // freeHandle: the page frees notifyHandle when it goes. setter is not owned and must
    // outlive the page's window.
    CChooseCompPage(const ConnectionHolder& connection, LONG_PTR notifyHandle, bool freeHandle,
                    Util::ISetConnection* setter);
    ~CChooseCompPage() override;

    BEGIN_MSG_MAP(CChooseCompPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    COMMAND_HANDLER(221, BN_CLICKED, OnLocalClicked)
    COMMAND_HANDLER(222, BN_CLICKED, OnOtherClicked)
    COMMAND_HANDLER(396, BN_CLICKED, OnUseAccountClicked)
    COMMAND_HANDLER(224, BN_CLICKED, OnBrowseComputer)
    COMMAND_HANDLER(225, BN_CLICKED, OnBrowseAccount)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // True: nothing to check.
    bool StorePageData() override;
    // Tells the console that the snap-in's properties changed (parameter 12345); true.
    bool ApplySettings() override;
    int GetHelpTopic() override;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnLocalClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnOtherClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnUseAccountClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnBrowseComputer(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnBrowseAccount(WORD code, WORD id, HWND control, BOOL& handled);

    void UseAccountRule();

    LONG_PTR notifyHandle_;
    bool freeHandle_;
    Util::ISetConnection* setter_;
    std::wstring computer_;
    int useAccount_ = 0;
    std::wstring user_;
    basalt::SecureBuffer password_;
};

}  // namespace Orvex
