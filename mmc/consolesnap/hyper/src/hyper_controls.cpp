// The link rich edit and the link check box.
#include "hyper/hyper_controls.h"

#include "hyper/link_font.h"

#include "controls/rich_edit.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/rect.h"
#include "user/system_metrics.h"

#include <algorithm>
#include <cwchar>

namespace Orvex {

namespace {

// The top of character index in a rich edit (client coordinates).
LONG CharTop(HWND edit, int index) {
    // A rich edit fills in the POINTL passed as wParam and takes the index as lParam, whereas a
    // plain edit control returns the position packed in the result. This helper therefore fits
    // rich edits only.
    POINTL at{};
    ::SendMessageW(edit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), index);
    return at.y;
}

// The characters a caption line may be broken at. ComputeLayout uses them to find the same line
// ends as DrawTextW.
bool IsBreak(wchar_t c) { return c == L'\0' || c == L'\n' || c == L'\r' || c == L' '; }

// The pointer in the window's client coordinates; false when it cannot be read.
bool PointerIn(HWND hwnd, POINT* point) {
    if (!::GetCursorPos(point)) return false;
    return ::ScreenToClient(hwnd, point) != FALSE;
}

}  // namespace

// The system's hand cursor is a shared resource, so there is no destructor to free it.
CHyperRichEdit::CHyperRichEdit() : handCursor_(LoadCursorW(nullptr, IDC_HAND)) {}

void CHyperRichEdit::SetLink(int id, int first, int last) {
    // The map is keyed by id, so a second range for the same id replaces the first. Ranges stored
    // before the window exists are formatted only by a later call.
    links_[id] = {first, last};
    if (m_hWnd != nullptr) ApplyLinkFormat();
}

// Walks the marks from left to right, copying plain text and noting where each link lands in the
// text shown. For "See <h=5>here</h>." open is 4, close 8 and end 13; shown grows to "See here",
// link 5 becomes {4, 7} and the scan goes on at 17 with the full stop.
void CHyperRichEdit::SetMarkedText(const std::wstring& text) {
    std::wstring shown;
    links_.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find(L"<h=", at);
        const std::size_t close = open == std::wstring::npos ? open : text.find(L'>', open);
        const std::size_t end = close == std::wstring::npos ? close : text.find(L"</h>", close);
        if (end == std::wstring::npos) break;
        const std::wstring id = text.substr(open + 3, close - open - 3);
        // At most two digits get through, so the std::stoi below can neither throw nor overflow.
        // For any other id the opening mark is copied as plain text and the scan resumes just
        // behind its '>', which leaves its "</h>" visible as well.
        if (id.empty() || id.size() > 2 || id.find_first_not_of(L"0123456789") != id.npos) {
            shown += text.substr(at, close + 1 - at);
            at = close + 1;
            continue;
        }
        shown += text.substr(at, open - at);
        const int first = static_cast<int>(shown.size());
        shown += text.substr(close + 1, end - close - 1);
        // Offsets are taken from shown, not from text, because the control counts characters
        // without the marks. When an id occurs twice, the later range wins.
        links_[std::stoi(id)] = {first, static_cast<int>(shown.size()) - 1};
        at = end + 4;
    }
    // Reached with text left over when no further complete mark was found; the rest goes in
    // unchanged.
    if (at < text.size()) shown += text.substr(at);
    // The ranges are already stored at this point, but the text is kept nowhere. The window has to
    // exist before the call for the text to appear.
    if (m_hWnd == nullptr) return;
    SetWindowTextW(m_hWnd, shown.c_str());
    ApplyLinkFormatOnFace();
}

void CHyperRichEdit::ApplyLinkFormat() {
    for (const auto& [id, range] : links_) {
        if (range.first == range.second) continue;
        // The end of a CHARRANGE is exclusive while the stored range is inclusive, hence the + 1:
        // link {4, 7} selects 4 to 8.
        CHARRANGE selection{range.first, range.second + 1};
        SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
        CHARFORMAT2W format{};
        format.cbSize = sizeof format;
        // The mask limits the change to colour and underline, so face, size and weight of the text
        // stay as they were.
        format.dwMask = CFM_COLOR | CFM_UNDERLINE;
        format.dwEffects = CFE_UNDERLINE;
        format.crTextColor = RGB(0, 0, 255);
        SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    }
    // Formatting works through the selection, so it is collapsed to the start afterwards;
    // otherwise the last link would stay selected. A selection the user had made is lost too.
    CHARRANGE none{0, 0};
    SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&none));
}

void CHyperRichEdit::ApplyLinkFormatOnFace() {
    ApplyLinkFormat();
    // A wParam of 0 makes the control use the colour in lParam; a nonzero one would select the
    // system's window colour instead.
    SendMessage(EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_BTNFACE)));
}

// The character index alone is not enough, because the control answers with the nearest character
// even for a point in empty space. The vertical test limits hits to the link's own lines: with the
// first character's top at 20 and the last one's at 36, y must lie from 21 to 51.
int CHyperRichEdit::LinkAt(POINT point) const {
    const POINTL at{point.x, point.y};
    const auto index =
        static_cast<int>(::SendMessageW(m_hWnd, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&at)));
    if (index < 0) return -1;
    for (const auto& [id, range] : links_) {
        const auto [first, last] = range;
        if (first == last || index < first || index > last) continue;
        if (point.y > CharTop(m_hWnd, first) && point.y < CharTop(m_hWnd, last) + 16) return id;
    }
    return -1;
}

LRESULT CHyperRichEdit::OnSetCursor(UINT, WPARAM, LPARAM, BOOL& handled) {
    POINT point{};
    if (!PointerIn(m_hWnd, &point) || LinkAt(point) < 0) {
        // Clearing handled lets the control choose its usual cursor; returning TRUE further down
        // stops it from replacing the hand.
        handled = FALSE;
        return 0;
    }
    SetCursor(handCursor_);
    return TRUE;
}

LRESULT CHyperRichEdit::OnLButtonUp(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    // The coordinates are read as signed values, since they can be negative when the button is
    // released left of or above the control.
    const int id = LinkAt(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
    if (id < 0) {
        handled = FALSE;
        return 0;
    }
    ::PostMessageW(GetParent(), WM_HYPER_EDIT_LINK, static_cast<WPARAM>(id), 0);
    return 0;
}

CHyperCheckBox::CHyperCheckBox(bool hasBox, bool linkAlwaysActive)
    : hasBox_(hasBox),
      linkAlwaysActive_(linkAlwaysActive),
      handCursor_(LoadCursorW(nullptr, IDC_HAND)) {}

CHyperCheckBox::~CHyperCheckBox() {
    // The font was created for this object alone. The hand cursor is shared and must not be
    // destroyed.
    if (linkFont_ != nullptr) DeleteObject(linkFont_);
}

BOOL CHyperCheckBox::SubclassWindow(HWND hwnd) {
    if (!CWindowImpl<CHyperCheckBox>::SubclassWindow(hwnd)) return FALSE;
    // The button type sits in the low four bits of the style, and BS_OWNERDRAW (0xB) contains the
    // bits of both check box types, so the OR yields exactly that type: 3 | 0xB is 0xB. From here
    // on the parent receives WM_DRAWITEM and has to pass it to DrawItem.
    SetWindowLongPtr(GWL_STYLE, static_cast<LONG_PTR>(GetStyle() | BS_OWNERDRAW));
    // Subclassing again must not leak the font made for the previous window.
    if (linkFont_ != nullptr) DeleteObject(linkFont_);
    linkFont_ = detail::MakeLinkFont(m_hWnd);
    return TRUE;
}

// Splits the markup into caption, link id and link range. "Use <h=7>list</h> now" has open 4,
// close 8 and end 13, which gives id 7, range 4 to 7 and the caption "Use list now". Everything is
// reset first, so a text without a link leaves nothing of the earlier one.
void CHyperCheckBox::SetText(const std::wstring& text) {
    linkId_ = 0;
    linkFirst_ = 0;
    linkLast_ = 0;
    // Zero means not measured; the next ComputeLayout measures the line height again.
    lineHeight_ = 0;
    caption_ = text;
    RefreshWindowText();
    const auto open = text.find(L"<h=");
    const auto close = open == std::wstring::npos ? open : text.find(L'>', open);
    const auto end = close == std::wstring::npos ? close : text.find(L"</h>", close);
    if (end == std::wstring::npos) {
        Repaint();
        return;
    }
    // The conversion stops at the '>', and an id that does not start with a number becomes 0.
    linkId_ = static_cast<int>(std::wcstol(text.c_str() + open + 3, nullptr, 10));
    const auto linkLength = static_cast<int>(end - close - 1);
    linkFirst_ = static_cast<int>(open);
    linkLast_ = linkFirst_ + linkLength - 1;
    // An empty link would otherwise end before it starts. Equal ends are read as "no link" by
    // IsOnLink and DrawCaption, so a link of a single character is inactive too.
    if (linkLength == 0) linkLast_ = linkFirst_;
    caption_ =
        text.substr(0, open) + text.substr(close + 1, end - close - 1) + text.substr(end + 4);
    RefreshWindowText();
    Repaint();
}

void CHyperCheckBox::SetCheck(bool checked) {
    checked_ = checked;
    RefreshWindowText();
    // An owner-drawn button does not draw a check mark itself; checked_ is what DrawItem and
    // WM_HYPER_CHECK_GET go by.
    if (m_hWnd != nullptr) PostMessage(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED);
    Repaint();
}

void CHyperCheckBox::Toggle() {
    // The mark is used up by this one click, even when the control is disabled, so it cannot carry
    // over to a later mouse click.
    const bool keyboard = keyboardClick_;
    keyboardClick_ = false;
    if (!enabled_) return;
    // A click of Space or of the dialog's keyboard interface toggles wherever the pointer is.
    if (!keyboard) {
        POINT point{};
        RECT client{};
        // The state is left alone only if the pointer is known to be outside; when its position or
        // the client area cannot be read, the click counts.
        if (PointerIn(m_hWnd, &point) && GetClientRect(&client) && !PtInRect(&client, point)) {
            return;
        }
    }
    checked_ = !checked_;
    RefreshWindowText();
    Repaint();
}

// Changes this object's state only, not the window's, so a control greyed by a direct call still
// receives mouse messages. With linkAlwaysActive_ set, its link then stays clickable.
void CHyperCheckBox::Enable(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    RefreshWindowText();
    if (!linkAlwaysActive_) linkActive_ = enabled;
    Repaint();
}

void CHyperCheckBox::RefreshWindowText() {
    if (m_hWnd == nullptr) return;
    // The window text carries the state as its first character, for example "1Use list now" when
    // checked. Whoever reads the window text has to skip that character; drawing uses caption_
    // instead.
    SetWindowText(((checked_ ? L"1" : L"0") + caption_).c_str());
}

void CHyperCheckBox::Repaint() {
    if (m_hWnd != nullptr) Invalidate(FALSE);
}

int CHyperCheckBox::Extent(HDC dc, int start, int count) const {
    if (count <= 0) return 0;
    SIZE size{};
    // A failure must stay distinct from a width of 0, which is the valid answer for an empty run
    // at the start of a line.
    if (!GetTextExtentPoint32W(dc, caption_.c_str() + start, count, &size)) return -1;
    return size.cx;
}

// Works out where box, text and focus rectangle go and where each caption line starts. DrawTextW
// does not tell where it wraps, so the lines are found again here; they must agree with its
// wrapping or the link would be drawn and hit beside its words.
CHyperCheckBox::Layout CHyperCheckBox::ComputeLayout(HDC dc) {
    Layout layout;
    RECT client{};
    GetClientRect(&client);
    const int boxWidth = hasBox_ ? GetSystemMetrics(SM_CXMENUCHECK) : 0;
    const int boxHeight = hasBox_ ? GetSystemMetrics(SM_CYMENUCHECK) : 0;
    layout.box =
        RECT{client.left, client.top + 1, client.left + boxWidth, client.top + 1 + boxHeight};
    RECT space = client;
    space.left = layout.box.right + (hasBox_ ? 4 : 0);
    // Moves the text one pixel right and down. In a client area 200 wide with a box 15 wide, the
    // text runs from 20 to 201.
    OffsetRect(&space, 1, 1);
    layout.text = space;
    // Empty rectangles keep a focus frame from being drawn around nothing; the box keeps its
    // place.
    if (caption_.empty()) {
        layout.text = RECT{};
        layout.focus = RECT{};
        return layout;
    }
    if (dc != nullptr) {
        RECT measure{0, 0, space.right - space.left, 0};
        DrawTextW(dc, caption_.c_str(), -1, &measure, DT_CALCRECT | DT_NOCLIP | DT_WORDBREAK);
        // The measured size is capped at the space available, so hits outside the control are
        // ruled out even when the caption needs more room.
        layout.text.right =
            layout.text.left + std::min(measure.right - measure.left, space.right - space.left);
        layout.text.bottom =
            layout.text.top + std::min(measure.bottom - measure.top, space.bottom - space.top);
    }
    layout.focus = layout.text;
    ++layout.focus.right;
    ++layout.focus.bottom;
    if (dc == nullptr) return layout;
    if (lineHeight_ == 0) {
        SIZE size{};
        if (GetTextExtentPoint32W(dc, caption_.c_str(), static_cast<int>(caption_.size()), &size)) {
            lineHeight_ = size.cy;
        }
    }
    layout.lineHeight = lineHeight_;
    // Without a line height no line can be placed, so hit test, link and greyed caption are all
    // left out.
    if (lineHeight_ == 0) return layout;
    const int width = layout.text.right - layout.text.left;
    const auto total = static_cast<int>(caption_.size());
    int start = 0;
    while (start < total) {
        const int remaining = total - start;
        int fit = 0;
        SIZE size{};
        // fit receives how many characters from start fit into the width. A failure drops the
        // lines found so far, so that no half-known layout is used.
        if (!GetTextExtentExPointW(dc, caption_.c_str() + start, remaining, width, &fit, nullptr,
                                   &size)) {
            layout.lines.clear();
            return layout;
        }
        if (fit >= remaining) {
            layout.lines.push_back({start, remaining});
            break;
        }
        int length = fit;
        const auto at = [this, start](int k) {
            return caption_[static_cast<std::size_t>(start) + static_cast<std::size_t>(k)];
        };
        // The line ends exactly at a word's end, and the breaks behind it belong to this line. In
        // "Use list now" with fit 8, the blank at 8 is taken along, length is 9 and the next line
        // starts with "now".
        if (IsBreak(at(fit))) {
            while (start + length < total && IsBreak(at(length))) ++length;
        } else {
            // The limit falls inside a word, so the line goes back to the last break. In "Use list
            // now" with fit 6, the blank at 3 is found, length is 4 and "list" opens the next
            // line.
            int lastBreak = -1;
            for (int k = fit - 1; k >= 0; --k) {
                if (IsBreak(at(k))) {
                    lastBreak = k;
                    break;
                }
            }
            // A word wider than the line is cut where it stops fitting, one character at least.
            length = lastBreak >= 0 ? lastBreak + 1 : std::max(fit, 1);
        }
        layout.lines.push_back({start, length});
        // The length is at least 1 in both cases, which guarantees that the loop ends.
        start += length;
    }
    return layout;
}

int CHyperCheckBox::HitTest(HDC dc, const Layout& layout, POINT point) const {
    if (layout.lineHeight == 0 || !PtInRect(&layout.text, point)) return -1;
    const auto m = static_cast<std::size_t>((point.y - layout.text.top) / layout.lineHeight);
    if (m >= layout.lines.size()) return -1;
    const Line& line = layout.lines[m];
    for (int k = 0; k < line.length; ++k) {
        const int extent = Extent(dc, line.start, k + 1);
        if (extent < 0) return -1;
        if (extent > point.x - layout.text.left) return line.start + k;
    }
    return -1;
}

bool CHyperCheckBox::IsOnLink(POINT point) {
    if (linkFirst_ == linkLast_ || m_hWnd == nullptr) return false;
    const HDC dc = ::GetDC(m_hWnd);
    if (dc == nullptr) return false;
    // A fresh DC holds the system's default font. Measuring must use the font DrawItem draws with,
    // otherwise the link's position would not match the picture.
    const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
    const Layout layout = ComputeLayout(dc);
    const int hit = HitTest(dc, layout, point);
    SelectObject(dc, previous);
    ::ReleaseDC(m_hWnd, dc);
    // A miss is -1 and so always lies below linkFirst_.
    return hit >= linkFirst_ && hit <= linkLast_;
}

// For the parent's WM_DRAWITEM. The DC belongs to the caller, so font and background mode are put
// back before returning.
int CHyperCheckBox::DrawItem(const DRAWITEMSTRUCT* item) {
    if (item == nullptr) return 1;
    const HDC dc = item->hDC;
    const auto font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    const HGDIOBJ previousFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    // The control is transparent: only the box, the caption and the link are drawn.
    const int previousMode = SetBkMode(dc, TRANSPARENT);
    const Layout layout = ComputeLayout(dc);
    if (item->itemAction & ODA_DRAWENTIRE) {
        if (hasBox_) {
            UINT state = DFCS_BUTTONCHECK;
            if (checked_) state |= DFCS_CHECKED;
            if (pressed_) state |= DFCS_PUSHED;
            if (!enabled_ || item->itemState == ODS_DISABLED) state |= DFCS_INACTIVE;
            RECT box = layout.box;
            DrawFrameControl(dc, &box, DFC_BUTTON, state);
        }
        DrawCaption(dc, layout);
        if (hasBox_ && item->itemState == ODS_FOCUS) DrawFocusRect(dc, &layout.focus);
    } else if ((item->itemAction & ODA_FOCUS) && hasBox_) {
        // DrawFocusRect inverts pixels, so the same call draws the frame when the focus arrives
        // and removes it when the focus leaves.
        DrawFocusRect(dc, &layout.focus);
    }
    SetBkMode(dc, previousMode);
    if (previousFont != nullptr) SelectObject(dc, previousFont);
    return 1;
}

void CHyperCheckBox::DrawCaption(HDC dc, const Layout& layout) {
    RECT text = layout.text;
    if (enabled_) {
        DrawTextW(dc, caption_.c_str(), -1, &text, DT_NOCLIP | DT_WORDBREAK);
    } else if (layout.lineHeight != 0) {
        // DrawStateW does not wrap text, so the greyed caption is drawn line by line from the
        // layout.
        for (std::size_t m = 0; m < layout.lines.size(); ++m) {
            const Line& line = layout.lines[m];
            DrawStateW(dc, nullptr, nullptr,
                       reinterpret_cast<LPARAM>(caption_.c_str() + line.start),
                       static_cast<WPARAM>(line.length), text.left,
                       text.top + static_cast<int>(m) * layout.lineHeight, text.right - text.left,
                       layout.lineHeight, DST_TEXT | DSS_DISABLED);
        }
    }
    // An always active link keeps its colour on a disabled control; otherwise the link is greyed
    // with the rest of the caption.
    if (!(enabled_ || linkActive_) || linkFirst_ == linkLast_ || layout.lineHeight == 0) return;
    const COLORREF previousColor = SetTextColor(dc, linkColor_);
    const HGDIOBJ previousFont = linkFont_ != nullptr ? SelectObject(dc, linkFont_) : nullptr;
    for (std::size_t m = 0; m < layout.lines.size(); ++m) {
        const Line& line = layout.lines[m];
        const int first = std::max(linkFirst_, line.start);
        const int last = std::min(linkLast_, line.start + line.length - 1);
        if (first > last) continue;
        const int top = text.top + static_cast<int>(m) * layout.lineHeight;
        const int left = Extent(dc, line.start, first - line.start);
        const int right = Extent(dc, line.start, last - line.start + 1);
        if (left < 0 || right < 0) continue;
        RECT piece{text.left + left, top, text.left + right, top + layout.lineHeight};
        // Drawn over the same words of the caption, now in the link's font and colour.
        DrawTextW(dc, caption_.c_str() + first, last - first + 1, &piece, DT_NOCLIP | DT_WORDBREAK);
    }
    if (previousFont != nullptr) SelectObject(dc, previousFont);
    SetTextColor(dc, previousColor);
}

LRESULT CHyperCheckBox::OnEnable(UINT, WPARAM wparam, LPARAM, BOOL&) {
    Enable(wparam != 0);
    return 0;
}

LRESULT CHyperCheckBox::OnSetCursor(UINT, WPARAM, LPARAM, BOOL& handled) {
    POINT point{};
    if (!linkActive_ || !PointerIn(m_hWnd, &point) || !IsOnLink(point)) {
        handled = FALSE;
        return 0;
    }
    SetCursor(handCursor_);
    return TRUE;
}

LRESULT CHyperCheckBox::OnMouseMove(UINT, WPARAM wparam, LPARAM lparam, BOOL&) {
    // While the button is held, the box looks pressed only with the pointer inside, as with an
    // ordinary check box. The capture is what brings moves from outside the control here.
    if ((wparam & MK_LBUTTON) && GetCapture() == m_hWnd) {
        RECT client{};
        GetClientRect(&client);
        const bool inside = PtInRect(&client, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
        if (inside != pressed_) {
            pressed_ = inside;
            Repaint();
        }
        return 0;
    }
    pressed_ = false;
    return 0;
}

LRESULT CHyperCheckBox::OnLButtonDown(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    // A mouse click starts, so Toggle has to check where the pointer ends up.
    keyboardClick_ = false;
    if (linkActive_ && IsOnLink(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)})) {
        ::PostMessageW(GetParent(), WM_HYPER_CHECK_LINK, static_cast<WPARAM>(linkId_), 0);
        // The button never sees a press on the link, so following the link does not change the
        // check state.
        return 0;
    }
    if (!enabled_) return 0;
    if (hasBox_) {
        pressed_ = true;
        SetCapture(m_hWnd);
        Repaint();
    }
    // Enable never leaves an enabled control with an inactive link, so the press goes on to the
    // button, whose own handling reports BN_CLICKED on release.
    handled = linkActive_ ? FALSE : TRUE;
    return 0;
}

LRESULT CHyperCheckBox::OnLButtonDblClk(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    keyboardClick_ = false;
    // The second press of a quick pair arrives as a double click, so the link is tested here as
    // well and answers like a single click.
    if (linkActive_ && IsOnLink(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)})) {
        ::PostMessageW(GetParent(), WM_HYPER_CHECK_LINK, static_cast<WPARAM>(linkId_), 0);
        return 0;
    }
    if (!enabled_) return 0;
    ::PostMessageW(GetParent(), WM_COMMAND, MAKEWPARAM(kHyperCheckDoubleClickId, 0),
                   reinterpret_cast<LPARAM>(m_hWnd));
    handled = linkActive_ ? FALSE : TRUE;
    return 0;
}

LRESULT CHyperCheckBox::OnCaptureChanged(UINT, WPARAM, LPARAM lparam, BOOL&) {
    // lparam names the window gaining the capture, null on a plain release. The button's own
    // handling may capture for this same window, and the box must stay pressed then.
    if (reinterpret_cast<HWND>(lparam) != m_hWnd) {
        pressed_ = false;
        Repaint();
    }
    return 0;
}

LRESULT CHyperCheckBox::OnKeyboardClick(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    if (message == WM_KEYUP && wparam != VK_SPACE) {
        handled = FALSE;
        return 0;
    }
    // The button's own handling sends BN_CLICKED, on which the parent calls Toggle.
    keyboardClick_ = true;
    // For Space, the button sends BN_CLICKED from inside this call, so Toggle runs while the mark
    // is still set.
    const LRESULT result = DefWindowProc(message, wparam, lparam);
    // Cleared even if no BN_CLICKED came, or the next mouse click would skip the pointer test.
    keyboardClick_ = false;
    return result;
}

LRESULT CHyperCheckBox::OnGetCheck(UINT, WPARAM, LPARAM, BOOL&) { return checked_ ? 1 : 0; }

LRESULT CHyperCheckBox::OnSetCheck(UINT, WPARAM wparam, LPARAM, BOOL&) {
    SetCheck(wparam != 0);
    return 0;
}

}  // namespace Orvex
