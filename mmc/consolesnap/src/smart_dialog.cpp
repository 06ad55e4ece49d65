// The dialog base.
#include "smart_dialog.h"

#include "help_link.h"

#include "user/dialog.h"
#include "user/draw.h"
#include "user/message.h"

#include <cwchar>

namespace Orvex {

// Runs a dialog from its template and looks after its help link. OnInitDialog prepares the cursor
// and font, the cursor and colour handlers act only on a live link and pass other controls on, and
// both F1 and a click end in ShowHelp.
CSmartDialog::CSmartDialog(WORD dialogId, const ConnectionHolder& connection)
    : dialogId_(dialogId), connection_(connection) {}

CSmartDialog::~CSmartDialog() {
    if (linkFont_ != nullptr) DeleteObject(linkFont_);
}

INT_PTR CSmartDialog::DoModal(HWND parent) { return DoModalOf(dialogId_, parent, 0); }

bool CSmartDialog::EnableControl(int id, bool enable) {
    const HWND control = GetDlgItem(id);
    if (control == nullptr) return false;
    ::EnableWindow(control, enable ? TRUE : FALSE);
    return true;
}

// With bounds 1 and 99, "12ab" gives 12 and stays as typed, "abc" parses as 0 and becomes 1, and
// "150" becomes 99.
int CSmartDialog::GetClampedInt(int id, int min, int max) {
    const std::wstring text = detail::ReadEditText(m_hWnd, id);
    const int value = static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
    if (text.empty() || value < min) {
        detail::WriteEditInt(m_hWnd, id, min);
        return min;
    }
    if (value > max) {
        detail::WriteEditInt(m_hWnd, id, max);
        return max;
    }
    return value;
}

bool CSmartDialog::FitControlToText(int id) { return detail::FitControlToText(GetDlgItem(id)); }

void CSmartDialog::ShowHelp() { detail::ShowHelpTopic(m_hWnd, GetHelpTopic()); }

LRESULT CSmartDialog::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    handCursor_ = LoadCursorW(nullptr, IDC_HAND);
    FitControlToText(detail::kHelpLinkId);
    detail::SetAppIcon(m_hWnd);
    const HWND link = GetDlgItem(detail::kHelpLinkId);
    if (link != nullptr) {
        const HFONT font = detail::MakeLinkFont(link);
        // A control does not own the font WM_SETFONT gives it, so the dialog keeps the handle,
        // replaces it on a repeated initialisation and deletes it at the end.
        if (linkFont_ != nullptr) DeleteObject(linkFont_);
        linkFont_ = font;
        ::SendMessageW(link, WM_SETFONT, reinterpret_cast<WPARAM>(linkFont_), TRUE);
    }
    return 0;
}

LRESULT CSmartDialog::OnSetCursor(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    if (!detail::IsLiveHelpLink(reinterpret_cast<HWND>(wparam), GetHelpTopic())) {
        handled = FALSE;
        return 0;
    }
    SetCursor(handCursor_);
    return TRUE;
}

LRESULT CSmartDialog::OnCtlColorStatic(UINT, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    // This message carries the control in lparam and its device context in wparam, whereas
    // WM_SETCURSOR has the window in wparam.
    if (!detail::IsLiveHelpLink(reinterpret_cast<HWND>(lparam), GetHelpTopic())) {
        handled = FALSE;
        return 0;
    }
    return detail::ColorHelpLink(reinterpret_cast<HDC>(wparam));
}

LRESULT CSmartDialog::OnHelp(UINT, WPARAM, LPARAM, BOOL&) {
    ShowHelp();
    return 0;
}

LRESULT CSmartDialog::OnHelpLink(WORD, WORD, HWND, BOOL&) {
    ShowHelp();
    return 0;
}

}  // namespace Orvex
