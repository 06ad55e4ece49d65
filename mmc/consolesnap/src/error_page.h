// The single page a node shows in its property sheet when it cannot get what its pages need:
// the error icon and the reason. It stores and sends nothing.
#pragma once

#include "smart_property_page.h"

#include <string>

namespace Orvex {

class CErrorPage : public CSmartPropertyPage {
public:
    // A null message shows an empty text.
    CErrorPage(const ConnectionHolder& connection, const wchar_t* message);

    BEGIN_MSG_MAP(CErrorPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // True at once: there is nothing to store or send.
    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }

    const std::wstring& message() const noexcept { return message_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    std::wstring message_;
};

}  // namespace Orvex
