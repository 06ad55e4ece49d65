// The error page.
#include "error_page.h"

#include "user/controls.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/resource_loaders.h"

namespace Orvex {

namespace {

constexpr int kIconControl = 1085;
constexpr int kMessageControl = 580;

}  // namespace

CErrorPage::CErrorPage(const ConnectionHolder& connection, const wchar_t* message)
    : CSmartPropertyPage(622, connection, nullptr, nullptr, 0, GUID_NULL),
      message_(message != nullptr ? message : L"") {}

LRESULT CErrorPage::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    // Not the base's initialisation: the page has no help link and no locks to apply.
    SendDlgItemMessage(kIconControl, STM_SETICON,
                       reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_ERROR)), 0);
    SetDlgItemText(kMessageControl, message_.c_str());
    return TRUE;
}

}  // namespace Orvex
