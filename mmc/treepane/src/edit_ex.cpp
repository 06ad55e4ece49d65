#include "edit_ex.h"

#include "gdi/wingdi.h"

#include "controls/common_controls.h"
#include "controls/tooltip.h"
#include "user/control_messages.h"
#include "user/controls.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/paint.h"
#include "user/window.h"

namespace Orvex::TreePane {

CEditEx::~CEditEx() = default;

BOOL CEditEx::SubclassWindow(HWND hwnd) {
    if (!CWindowImplBase::SubclassWindow(hwnd)) return FALSE;
    SetUpToolTip();
    return TRUE;
}

void CEditEx::SetUpToolTip() {
    if (toolTip_ != nullptr && ::IsWindow(toolTip_)) return;
    toolTip_ =
        ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr, nullptr, nullptr);
    if (toolTip_ == nullptr) return;
    ::SendMessageW(toolTip_, TTM_ACTIVATE, TRUE, 0);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = m_hWnd;
    tool.uId = 1;
    ::GetClientRect(m_hWnd, &tool.rect);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    ::SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

LRESULT CEditEx::OnCreate(UINT, WPARAM, LPARAM, BOOL& handled) {
    const LRESULT result = DefWindowProc();
    if (result != -1) SetUpToolTip();
    handled = TRUE;
    return result;
}

LRESULT CEditEx::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    if (toolTip_ != nullptr && ::IsWindow(toolTip_)) ::DestroyWindow(toolTip_);
    toolTip_ = nullptr;
    handled = FALSE;
    return 0;
}

LRESULT CEditEx::OnMouse(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    if (toolTip_ != nullptr) {
        MSG msg{};
        msg.hwnd = m_hWnd;
        msg.message = message;
        msg.wParam = wparam;
        msg.lParam = lparam;
        ::SendMessageW(toolTip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    }
    handled = FALSE;
    return 0;
}

LRESULT CEditEx::OnNotify(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (header == nullptr || header->hwndFrom != toolTip_ || header->code != TTN_GETDISPINFOW) {
        handled = FALSE;
        return 0;
    }
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(lparam);
    const int length = GetWindowTextLength();
    tipText_.assign(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowText(tipText_.data(), length + 1);
    tipText_[static_cast<std::size_t>(length)] = L'\0';
    info->lpszText = tipText_.data();
    return 0;
}

LRESULT CEditEx::OnPaint(UINT, WPARAM, LPARAM, BOOL& handled) {
    if (::GetFocus() == m_hWnd) {
        handled = FALSE;
        return 0;
    }
    PAINTSTRUCT paint{};
    const HDC dc = ::BeginPaint(m_hWnd, &paint);
    const std::wstring text = GetWindowText();
    if (!text.empty()) {
        RECT rect{};
        SendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
        const HGDIOBJ previous =
            ::SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
        ::DrawTextW(dc, text.c_str(), -1, &rect, DT_SINGLELINE | DT_END_ELLIPSIS);
        ::SelectObject(dc, previous);
    }
    ::EndPaint(m_hWnd, &paint);
    return 0;
}

LRESULT CEditEx::OnEraseBackground(UINT, WPARAM wparam, LPARAM, BOOL&) {
    const auto dc = reinterpret_cast<HDC>(wparam);
    ::SendMessageW(GetParent(), WM_CTLCOLOREDIT, wparam, reinterpret_cast<LPARAM>(m_hWnd));
    RECT client{};
    GetClientRect(&client);
    const HBRUSH brush = ::CreateSolidBrush(::GetBkColor(dc));
    ::FillRect(dc, &client, brush);
    ::DeleteObject(brush);
    return 1;
}

LRESULT CEditEx::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& handled) {
    SendMessage(EM_SETSEL, 0, 0);
    Invalidate(TRUE);
    handled = FALSE;
    return 0;
}

}  // namespace Orvex::TreePane
