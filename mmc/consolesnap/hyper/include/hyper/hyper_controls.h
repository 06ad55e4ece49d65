// Links inside ordinary controls: a read-only rich edit with numbered link ranges, and an
// owner-drawn check box whose caption holds one link written as "<h=" id ">" text "</h>". Both
// show the hand cursor over a link and post the link's id to their parent when it is clicked.
#pragma once

#include "atl/window.h"
#include "gdi/wingdi.h"

#include "kernel/types.h"
#include "user/control_messages.h"
#include "user/controls.h"
#include "user/cursor.h"
#include "user/input.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Orvex {

// To the parent: wParam the link id.
inline constexpr UINT WM_HYPER_CHECK_LINK = 0x8032;  // a check box's link was clicked
inline constexpr UINT WM_HYPER_CHECK_GET = 0x8033;   // the check box answers its state
inline constexpr UINT WM_HYPER_CHECK_SET = 0x8034;   // sets the state from wParam
inline constexpr UINT WM_HYPER_EDIT_LINK = 0x803C;   // a rich edit's link was clicked
// The command a double click beside an enabled check box's link posts to the parent.
inline constexpr int kHyperCheckDoubleClickId = 234;

class CHyperRichEdit : public CWindowImpl<CHyperRichEdit> {
public:
    CHyperRichEdit();

    BEGIN_MSG_MAP(CHyperRichEdit)
    MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    END_MSG_MAP()

    // Stores or replaces link id over characters first..last (inclusive); formats the links
    // again when the window exists.
    void SetLink(int id, int first, int last);
    // The text without its "<h=" id ">" ... "</h>" marks, each marked part a link of that id,
    // formatted on the dialog face colour; an unclosed mark is shown as it is.
    void SetMarkedText(const std::wstring& text);
    // Blue and underlined for every link of more than one character.
    void ApplyLinkFormat();
    // ApplyLinkFormat on the dialog face colour.
    void ApplyLinkFormatOnFace();
    // The id of the link under the point (client coordinates); -1 for none.
    int LinkAt(POINT point) const;

private:
    LRESULT OnSetCursor(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnLButtonUp(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    HCURSOR handCursor_;
    std::map<int, std::pair<int, int>> links_;
};

class CHyperCheckBox : public CWindowImpl<CHyperCheckBox> {
public:
    CHyperCheckBox(bool hasBox, bool linkAlwaysActive);
    // Deletes the link font.
    ~CHyperCheckBox() override;
    CHyperCheckBox(const CHyperCheckBox&) = delete;
    CHyperCheckBox& operator=(const CHyperCheckBox&) = delete;

    BEGIN_MSG_MAP(CHyperCheckBox)
    MESSAGE_HANDLER(WM_ENABLE, OnEnable)
    MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDblClk)
    MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
    MESSAGE_HANDLER(WM_KEYUP, OnKeyboardClick)
    MESSAGE_HANDLER(BM_CLICK, OnKeyboardClick)
    MESSAGE_HANDLER(WM_HYPER_CHECK_GET, OnGetCheck)
    MESSAGE_HANDLER(WM_HYPER_CHECK_SET, OnSetCheck)
    END_MSG_MAP()

    // Takes over the dialog's check box: owner-drawn from now on, with the link font made from
    // its font. FALSE when it cannot be subclassed.
    BOOL SubclassWindow(HWND hwnd);
    // The caption with its markup; a caption without complete markup is shown as it is.
    void SetText(const std::wstring& text);
    void SetCheck(bool checked);
    // Flips the state on the parent's BN_CLICKED: not when disabled, nor for a mouse click
    // that ended outside the control.
    void Toggle();
    void Enable(bool enabled);
    // Draws the box, the caption and the link; 1.
    int DrawItem(const DRAWITEMSTRUCT* item);

    bool IsChecked() const noexcept { return checked_; }
    const std::wstring& caption() const noexcept { return caption_; }
    int linkId() const noexcept { return linkId_; }
    int linkFirst() const noexcept { return linkFirst_; }
    int linkLast() const noexcept { return linkLast_; }
    // Whether the point (client coordinates) lies on the link.
    bool IsOnLink(POINT point);

private:
    struct Line {
        int start = 0;
        int length = 0;
    };
    struct Layout {
        RECT box{};
        RECT text{};
        RECT focus{};
        std::vector<Line> lines;
        int lineHeight = 0;
    };

    LRESULT OnEnable(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnSetCursor(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnMouseMove(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnLButtonDown(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnLButtonDblClk(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCaptureChanged(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnKeyboardClick(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnGetCheck(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnSetCheck(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    void RefreshWindowText();
    void Repaint();
    // The layout in dc (the control's font selected); no lines when it cannot be measured.
    Layout ComputeLayout(HDC dc);
    // The extent of count characters of the caption from start; -1 when it cannot be measured.
    int Extent(HDC dc, int start, int count) const;
    int HitTest(HDC dc, const Layout& layout, POINT point) const;
    void DrawCaption(HDC dc, const Layout& layout);

    HFONT linkFont_ = nullptr;
    bool linkActive_ = true;
    bool checked_ = false;
    bool pressed_ = false;
    bool enabled_ = true;
    bool hasBox_;
    bool linkAlwaysActive_;
    int lineHeight_ = 0;
    int linkId_ = 0;
    std::wstring caption_;
    int linkFirst_ = 0;
    int linkLast_ = 0;
    COLORREF linkColor_ = RGB(0, 0, 255);
    HCURSOR handCursor_;
    bool keyboardClick_ = false;
};

}  // namespace Orvex
