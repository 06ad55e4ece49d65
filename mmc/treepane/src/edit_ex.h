// A one-line read-only edit field that, without the keyboard focus, draws its text itself cut
// with an ellipsis at the end, and shows the whole text in a tooltip; with the focus it is the
// plain edit control.
#pragma once

#include "atl/window.h"
#include "wtl/controls.h"

#include "user/input.h"

#include <vector>

namespace Orvex::TreePane {

// The mouse messages relayed to the tooltip run from WM_MOUSEFIRST to here.
inline constexpr UINT kLastMouseMessage = 0x020D;

class CEditEx : public CWindowImpl<CEditEx, CEdit> {
public:
    CEditEx() = default;
    ~CEditEx() override;
    CEditEx(const CEditEx&) = delete;
    CEditEx& operator=(const CEditEx&) = delete;

    BEGIN_MSG_MAP(CEditEx)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    MESSAGE_RANGE_HANDLER(WM_MOUSEFIRST, kLastMouseMessage, OnMouse)
    END_MSG_MAP()

    // Subclasses an edit control of a dialog and sets up its tooltip.
    BOOL SubclassWindow(HWND hwnd);
    // The tooltip; null when it could not be made.
    HWND toolTip() const noexcept { return toolTip_; }

private:
    void SetUpToolTip();

    LRESULT OnPaint(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCreate(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnEraseBackground(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnKillFocus(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnNotify(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnMouse(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    HWND toolTip_ = nullptr;
    std::vector<wchar_t> tipText_;
};

}  // namespace Orvex::TreePane
