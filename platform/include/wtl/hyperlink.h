// Hyperlinks in the WTL shape: a subclassed static control drawn as a coloured, underlined label
// with the hand cursor over it. A click opens the link's address with the shell's "open", or, as
// a command button, sends WM_COMMAND (notification code 0) to the parent, or, as a notify button,
// NM_CLICK. The window text follows the label.
#pragma once

#include "atl/window.h"
#include "gdi/wingdi.h"

#include "controls/common_controls.h"
#include "user/control_messages.h"
#include "user/cursor.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/paint.h"
#include "user/rect.h"
#include "user/resource_loaders.h"
#include "user/shell.h"

#include <string>

// Extended styles of a hyperlink.
inline constexpr DWORD HLINK_UNDERLINED = 0x00000000;
// Read only when Init builds the link font, so it has no effect on a font given through
// SetLinkFont.
inline constexpr DWORD HLINK_NOTUNDERLINED = 0x00000001;
inline constexpr DWORD HLINK_UNDERLINEHOVER = 0x00000002;
inline constexpr DWORD HLINK_COMMANDBUTTON = 0x00000004;
// Navigate tests this before HLINK_COMMANDBUTTON, so with both set the parent gets just the
// notification.
inline constexpr DWORD HLINK_NOTIFYBUTTON = 0x00000008;
inline constexpr DWORD HLINK_USETAGS = 0x00000010;
inline constexpr DWORD HLINK_USETAGSBOLD = 0x00000020;
inline constexpr DWORD HLINK_NOTOOLTIP = 0x00000040;

// SubclassWindow attaches the control and Init then collects label, fonts and cursor and measures
// the label into m_rcLink. Painting, the hand cursor and the click test all use that rectangle, so
// a change of label or font has to go through CalcLabelRect. Mouse and keyboard both end in
// Navigate, called through T so that a derived class can supply its own.
template <typename T, typename TBase = CWindow>
class CHyperLinkImpl : public CWindowImpl<T, TBase> {
public:
    COLORREF m_clrLink = RGB(0, 0, 255);
    COLORREF m_clrVisited = RGB(128, 0, 128);
    HFONT m_hFontLink = nullptr;
    // Borrowed from the control or its parent, so it is not deleted here; it draws the label when
    // there is no link font.
    HFONT m_hFontNormal = nullptr;
    HCURSOR m_hCursor = nullptr;
    // In client coordinates, as measured by CalcLabelRect.
    RECT m_rcLink{};
    // Set after a successful shell open; command and notify clicks leave it alone.
    bool m_bVisited = false;
    // True while m_hFontLink was created by Init and must be deleted here; false for a caller's
    // font.
    bool m_bInternalLinkFont = false;

    CHyperLinkImpl(DWORD extended_style = HLINK_UNDERLINED) : m_dwExtendedStyle(extended_style) {}
    ~CHyperLinkImpl() override {
        if (m_bInternalLinkFont && m_hFontLink != nullptr) ::DeleteObject(m_hFontLink);
    }
    // A copy would hold the same m_hFontLink and delete it a second time.
    CHyperLinkImpl(const CHyperLinkImpl&) = delete;
    CHyperLinkImpl& operator=(const CHyperLinkImpl&) = delete;

    BEGIN_MSG_MAP(CHyperLinkImpl)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_NCHITTEST, OnNcHitTest)
    MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_CHAR, OnChar)
    MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
    MESSAGE_HANDLER(WM_SETFOCUS, OnFocus)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnFocus)
    MESSAGE_HANDLER(WM_ENABLE, OnEnable)
    END_MSG_MAP()

    // Subclasses a static control; its text becomes the label unless one was set.
    BOOL SubclassWindow(HWND hwnd) {
        // Init reads text and fonts through m_hWnd, so the window has to be attached first.
        if (!CWindowImplBase::SubclassWindow(hwnd)) return FALSE;
        Init();
        return TRUE;
    }

    DWORD GetHyperLinkExtendedStyle() const { return m_dwExtendedStyle; }
    // Sets the styles under mask (0: all); the previous styles.
    DWORD SetHyperLinkExtendedStyle(DWORD style, DWORD mask = 0) {
        const DWORD previous = m_dwExtendedStyle;
        // With a mask, bits outside it survive: styles 0x05 with style 0x08 and mask 0x0C become
        // 0x09, which swaps command for notify and keeps the missing underline.
        m_dwExtendedStyle = mask == 0 ? style : ((m_dwExtendedStyle & ~mask) | (style & mask));
        return previous;
    }

    const std::wstring& GetLabel() const { return m_label; }
    // The label, its window text and its clickable rectangle.
    BOOL SetLabel(LPCWSTR label) {
        m_label = label != nullptr ? label : L"";
        // Also set for an empty label, so that Init does not replace it with the window's text.
        m_labelSet = true;
        if (this->m_hWnd != nullptr) {
            ::SetWindowTextW(this->m_hWnd, m_label.c_str());
            CalcLabelRect();
        }
        return TRUE;
    }
    const std::wstring& GetHyperLink() const { return m_hyperLink; }
    // An empty link makes Navigate open the label instead.
    BOOL SetHyperLink(LPCWSTR link) {
        m_hyperLink = link != nullptr ? link : L"";
        return TRUE;
    }

    HFONT GetLinkFont() const { return m_hFontLink; }
    // A font the caller keeps; the link's own font, if any, is freed.
    void SetLinkFont(HFONT font) {
        // Only a font made by Init is deleted. A caller's font must outlive its use here; null
        // falls back to m_hFontNormal. When set before subclassing, it keeps Init from creating
        // one.
        if (m_bInternalLinkFont && m_hFontLink != nullptr) ::DeleteObject(m_hFontLink);
        m_bInternalLinkFont = false;
        m_hFontLink = font;
        if (this->m_hWnd != nullptr) CalcLabelRect();
    }

    // Runs the click: the command, the notification or the shell's "open" of the address.
    bool Navigate() {
        if (this->m_hWnd == nullptr) return false;
        const HWND parent = ::GetParent(this->m_hWnd);
        const int id = ::GetDlgCtrlID(this->m_hWnd);
        if ((m_dwExtendedStyle & HLINK_NOTIFYBUTTON) != 0) {
            // The header can live on the stack because SendMessageW returns only after the parent
            // has handled it.
            NMHDR header{this->m_hWnd, static_cast<UINT_PTR>(id), NM_CLICK};
            ::SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(id),
                           reinterpret_cast<LPARAM>(&header));
            return true;
        }
        if ((m_dwExtendedStyle & HLINK_COMMANDBUTTON) != 0) {
            ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0),
                           reinterpret_cast<LPARAM>(this->m_hWnd));
            return true;
        }
        // Without a separate address the label itself is opened, which suits a label that is the
        // address.
        const std::wstring& target = m_hyperLink.empty() ? m_label : m_hyperLink;
        const auto result = reinterpret_cast<INT_PTR>(
            ::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        // ShellExecuteW reports success with a value above 32; a result of 2, for instance, is a
        // failure and leaves the link unvisited.
        if (result <= 32) return false;
        m_bVisited = true;
        ::InvalidateRect(this->m_hWnd, nullptr, FALSE);
        return true;
    }

    // Measures the label with the link font from the client rectangle's corner (an empty
    // label measures 0 x 0); false without a window.
    bool CalcLabelRect() {
        if (this->m_hWnd == nullptr) return false;
        RECT rect{};
        ::GetClientRect(this->m_hWnd, &rect);
        if (m_label.empty()) {
            // PtInRect leaves out the right and bottom edges, so a rectangle of no size can't be
            // hit.
            m_rcLink = RECT{rect.left, rect.top, rect.left, rect.top};
            return true;
        }
        const HDC dc = ::GetDC(this->m_hWnd);
        // DrawTextW measures with the font selected in the DC, so it must be the one OnPaint uses
        // or the clickable area would not fit the drawn text.
        const HGDIOBJ previous =
            ::SelectObject(dc, m_hFontLink != nullptr ? static_cast<HGDIOBJ>(m_hFontLink)
                                                      : static_cast<HGDIOBJ>(m_hFontNormal));
        ::DrawTextW(dc, m_label.c_str(), -1, &rect, DT_LEFT | DT_WORDBREAK | DT_CALCRECT);
        ::SelectObject(dc, previous);
        ::ReleaseDC(this->m_hWnd, dc);
        // The measuring began with the client width: long text wraps and grows downwards, short
        // text shrinks the rectangle to its own width.
        m_rcLink = rect;
        return true;
    }

protected:
    // The order matters: the normal font is the model for the link font, and both label and link
    // font must be settled before CalcLabelRect.
    void Init() {
        m_hCursor = ::LoadCursorW(nullptr, IDC_HAND);
        if (!m_labelSet) m_label = this->GetWindowText();
        m_hFontNormal = reinterpret_cast<HFONT>(::SendMessageW(this->m_hWnd, WM_GETFONT, 0, 0));
        // A control answers null while it uses the system font, so the parent's font is tried
        // next.
        if (m_hFontNormal == nullptr) {
            m_hFontNormal = reinterpret_cast<HFONT>(
                ::SendMessageW(::GetParent(this->m_hWnd), WM_GETFONT, 0, 0));
        }
        // A font from an earlier SetLinkFont is kept. Otherwise the normal font's description is
        // copied, so face and size match and only the underline is changed.
        if (m_hFontLink == nullptr) {
            LOGFONTW font{};
            const HGDIOBJ source = m_hFontNormal != nullptr ? static_cast<HGDIOBJ>(m_hFontNormal)
                                                            : ::GetStockObject(DEFAULT_GUI_FONT);
            if (::GetObjectW(source, sizeof font, &font) != 0) {
                font.lfUnderline = (m_dwExtendedStyle & HLINK_NOTUNDERLINED) != 0 ? 0 : 1;
                m_hFontLink = ::CreateFontIndirectW(&font);
                // Ownership is claimed only if creation worked.
                m_bInternalLinkFont = m_hFontLink != nullptr;
            }
        }
        // A label set before subclassing had no window to go to, so it is written now.
        if (m_labelSet) ::SetWindowTextW(this->m_hWnd, m_label.c_str());
        CalcLabelRect();
        ::InvalidateRect(this->m_hWnd, nullptr, TRUE);
    }

    // The GET_X and GET_Y macros keep the sign, which matters during capture: a low word of 0xFFFB
    // is -5, left of the window.
    bool InLink(LPARAM lparam) const {
        const POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        return ::PtInRect(&m_rcLink, point) != FALSE;
    }

    // A nonzero wparam is a DC supplied by the sender; BeginPaint and EndPaint are then both
    // skipped, and the sender keeps the DC.
    LRESULT OnPaint(UINT, WPARAM wparam, LPARAM, BOOL&) {
        PAINTSTRUCT paint{};
        const HDC dc =
            wparam != 0 ? reinterpret_cast<HDC>(wparam) : ::BeginPaint(this->m_hWnd, &paint);
        RECT client{};
        ::GetClientRect(this->m_hWnd, &client);
        const HWND parent = ::GetParent(this->m_hWnd);
        // Asks the parent for the background as an ordinary static would, so a dialog's own
        // colours show behind the link. Text colour and background mode are set afterwards and
        // override what the parent chose.
        auto brush = reinterpret_cast<HBRUSH>(
            ::SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                           reinterpret_cast<LPARAM>(this->m_hWnd)));
        if (brush != nullptr) {
            ::FillRect(dc, &client, brush);
        } else {
            ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
        }
        if (!m_label.empty()) {
            const bool enabled = ::IsWindowEnabled(this->m_hWnd) != FALSE;
            ::SetBkMode(dc, TRANSPARENT);
            ::SetTextColor(dc, !enabled     ? ::GetSysColor(COLOR_GRAYTEXT)
                               : m_bVisited ? m_clrVisited
                                            : m_clrLink);
            const HGDIOBJ previous =
                ::SelectObject(dc, m_hFontLink != nullptr ? static_cast<HGDIOBJ>(m_hFontLink)
                                                          : static_cast<HGDIOBJ>(m_hFontNormal));
            // Works on a copy because DrawTextW takes a rectangle it may write to. The flags match
            // those in CalcLabelRect, so lines break at the same places.
            RECT text = m_rcLink;
            ::DrawTextW(dc, m_label.c_str(), -1, &text, DT_LEFT | DT_WORDBREAK);
            ::SelectObject(dc, previous);
            // DrawFocusRect inverts pixels, so it relies on the background having just been
            // filled.
            if (::GetFocus() == this->m_hWnd) ::DrawFocusRect(dc, &m_rcLink);
        }
        if (wparam == 0) ::EndPaint(this->m_hWnd, &paint);
        return 0;
    }
    // Claims the erase as done, since OnPaint fills the whole client area; erasing here as well
    // would flicker.
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    // A static without SS_NOTIFY answers HTTRANSPARENT, which would send the mouse messages to the
    // window beneath.
    LRESULT OnNcHitTest(UINT, WPARAM, LPARAM, BOOL&) { return HTCLIENT; }
    // WM_SETCURSOR carries no position, so the cursor is looked up. Off the label or when
    // disabled, handled is cleared and the default cursor applies.
    LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL& handled) {
        POINT point{};
        ::GetCursorPos(&point);
        ::ScreenToClient(this->m_hWnd, &point);
        if (m_hCursor != nullptr && ::IsWindowEnabled(this->m_hWnd) &&
            ::PtInRect(&m_rcLink, point)) {
            ::SetCursor(m_hCursor);
            return TRUE;
        }
        handled = FALSE;
        return FALSE;
    }
    // Capture brings the button release here even if the mouse has left the window by then.
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM lparam, BOOL&) {
        if (InLink(lparam)) {
            ::SetFocus(this->m_hWnd);
            ::SetCapture(this->m_hWnd);
        }
        return 0;
    }
    // Holding the capture shows that the press began on the label; releasing elsewhere cancels the
    // click. Capture is given up before Navigate, which may run the parent's code or start another
    // program.
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM lparam, BOOL&) {
        if (::GetCapture() == this->m_hWnd) {
            ::ReleaseCapture();
            if (InLink(lparam)) static_cast<T*>(this)->Navigate();
        }
        return 0;
    }
    LRESULT OnChar(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
        if (wparam == VK_RETURN || wparam == VK_SPACE) {
            static_cast<T*>(this)->Navigate();
            return 0;
        }
        handled = FALSE;
        return 0;
    }
    // Asks the dialog manager to pass characters on, which OnChar needs to see the space key.
    LRESULT OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL&) { return DLGC_WANTCHARS; }
    // Serves both gaining and losing focus: the repaint adds or removes the focus rectangle, and
    // clearing handled lets default processing go on.
    LRESULT OnFocus(UINT, WPARAM, LPARAM, BOOL& handled) {
        ::InvalidateRect(this->m_hWnd, nullptr, TRUE);
        handled = FALSE;
        return 0;
    }
    // The label's colour depends on the enabled state, so it is redrawn.
    LRESULT OnEnable(UINT, WPARAM, LPARAM, BOOL& handled) {
        ::InvalidateRect(this->m_hWnd, nullptr, TRUE);
        handled = FALSE;
        return 0;
    }

    DWORD m_dwExtendedStyle = HLINK_UNDERLINED;
    std::wstring m_label;
    std::wstring m_hyperLink;
    bool m_labelSet = false;
};

// The ready-to-use link: it passes itself as T, so clicks reach the inherited Navigate. To change
// what a click does, derive from CHyperLinkImpl with your own class as T.
class CHyperLink : public CHyperLinkImpl<CHyperLink> {
public:
    DECLARE_WND_CLASS(L"WTL_HyperLink")
};
