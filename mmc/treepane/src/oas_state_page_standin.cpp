// The task state page's stand-in.
#include "oas_state_page_standin.h"

#include "user/controls.h"
#include "user/window.h"

namespace Orvex::TreePane {

// Shows a child window with one button, counts the calls to Init and SetData while ignoring their
// arguments, and turns a click into a message for the parent. The button exists only after
// CreatePage, whereas the counters work without a window.
COASStatePage::~COASStatePage() {
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

HWND COASStatePage::CreatePage(HWND parent) {
    const RECT rect{0, 0, 300, 200};
    const HWND window = Create(parent, rect, L"", WS_CHILD | WS_CLIPCHILDREN);
    if (window == nullptr) return nullptr;
    ::CreateWindowExW(0, L"BUTTON", L"Настройка области", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10,
                      10, 200, 24, window,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatePageSettingsLink)),
                      nullptr, nullptr);
    return window;
}

HRESULT COASStatePage::Init(int, long*, IUnknown*) {
    ++initCalls_;
    return S_OK;
}

HRESULT COASStatePage::SetData(VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, BSTR, BSTR) {
    ++dataCalls_;
    return S_OK;
}

LRESULT COASStatePage::OnCommand(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    // The low word is the control's id and the high word its notification; anything else is left
    // to default processing.
    if (LOWORD(wparam) != kStatePageSettingsLink || HIWORD(wparam) != BN_CLICKED) {
        handled = FALSE;
        return 0;
    }
    ::PostMessageW(GetParent(), WM_SHOW_EDITOR_VIEW, 1, 1);
    return 0;
}

}  // namespace Orvex::TreePane
