/*
 * Gives a modal dialog its icon and a help link whose pointer and colour depend on the current
 * topic. WM_INITDIALOG loads the hand cursor and prepares the link, and the later handlers build
 * on that. The cursor and colour handlers ask for the topic on each message, so a derived dialog
 * may change it while open. F1 and a click on the link meet in ShowHelp.
 */
#include "smart_dialog.h"

#include "help_link.h"
#include "module.h"

#include "user/dialog.h"
#include "user/message.h"
#include "user/resource_loaders.h"

namespace Orvex::TreePane {

CSmartDialog::CSmartDialog(WORD dialogId, LPCWSTR helpFile)
    : dialogId_(dialogId), helpFile_(helpFile != nullptr ? helpFile : L"") {}

CSmartDialog::~CSmartDialog() {
    if (linkFont_ != nullptr) DeleteObject(linkFont_);
}

INT_PTR CSmartDialog::DoModal(HWND owner) {
    return DoModalIn(GetResourceInstance(), dialogId_, owner, 0);
}

void CSmartDialog::ShowHelp() { detail::ShowHelpTopic(m_hWnd, GetHelpTopic(), helpFile_); }

LRESULT CSmartDialog::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    handCursor_ = LoadCursorW(nullptr, IDC_HAND);
    detail::PrepareHelpLink(m_hWnd, linkFont_);
    const HICON icon = LoadIconW(GetResourceInstance(), MAKEINTRESOURCEW(detail::kDialogIconId));
    if (icon != nullptr) {
        // LoadIconW hands out a shared icon, so one handle serves both sizes and is not destroyed
        // here.
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    return TRUE;
}

LRESULT CSmartDialog::OnSetCursor(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    if (!detail::IsLiveHelpLink(reinterpret_cast<HWND>(wparam), GetHelpTopic())) {
        // Any other window is left to the default processing, which picks its own pointer.
        handled = FALSE;
        return 0;
    }
    SetCursor(handCursor_);
    return TRUE;
}

LRESULT CSmartDialog::OnCtlColorStatic(UINT, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    if (!detail::IsLiveHelpLink(reinterpret_cast<HWND>(lparam), GetHelpTopic())) {
        handled = FALSE;
        return 0;
    }
    return detail::ColorHelpLink(reinterpret_cast<HDC>(wparam));
}

LRESULT CSmartDialog::OnHelp(UINT, WPARAM, LPARAM, BOOL&) {
    ShowHelp();
    return TRUE;
}

LRESULT CSmartDialog::OnHelpLink(WORD, WORD, HWND, BOOL&) {
    ShowHelp();
    return 0;
}

}  // namespace Orvex::TreePane
