/*
 * Draws a row of tabs from edge bitmaps and measured texts. ResetTabs must come first: it builds
 * the strip in a memory DC and sets the edge widths, height and font that AddTab measures with and
 * OnPaint draws with. A click is turned into an index by HitTest and posted to the parent; the
 * look changes only once SelectTab is called, which repaints at once.
 */
#include "tab_strip.h"

#include "module.h"

#include "user/draw.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/resource_loaders.h"

#include <algorithm>

namespace Orvex::TreePane {

namespace {

// The order matters: index 1 is drawn as the selected tab's left edge and index 3 as its right
// edge, and LeftWidth and RightWidth read the same indexes.
constexpr int kStripBitmaps[] = {243, 244, 242, 241};

HBITMAP LoadTabBitmap(int id) {
    const HBITMAP found = LoadBitmapW(GetResourceInstance(), MAKEINTRESOURCEW(id));
    return found != nullptr ? found : LoadBitmapW(GetModuleInstance(), MAKEINTRESOURCEW(id));
}

}  // namespace

CMyTabs::CMyTabs() : borderPen_(CreatePen(PS_SOLID, 1, RGB(211, 210, 209))) {}

CMyTabs::~CMyTabs() {
    FreeStrip();
    if (borderPen_ != nullptr) DeleteObject(borderPen_);
}

void CMyTabs::FreeStrip() {
    if (strip_ == nullptr) return;
    // A bitmap cannot be deleted while selected into a DC, so the first one goes back in before
    // both are deleted.
    SelectObject(strip_, previousBitmap_);
    DeleteObject(stripBitmap_);
    DeleteDC(strip_);
    strip_ = nullptr;
    stripBitmap_ = nullptr;
    previousBitmap_ = nullptr;
}

void CMyTabs::ResetTabs() {
    if (m_hWnd == nullptr) return;
    FreeStrip();
    HBITMAP bitmaps[4] = {};
    int total = 0;
    height_ = 0;
    for (int i = 0; i < 4; ++i) {
        bitmaps[i] = LoadTabBitmap(kStripBitmaps[i]);
        BITMAP info{};
        if (bitmaps[i] != nullptr && GetObjectW(bitmaps[i], sizeof info, &info) != 0) {
            // Widths 5, 6, 4 and 10 give the pieces x 0, 5, 11 and 15 and a total of 25. A bitmap
            // that is not found takes no room.
            pieces_[i] = Piece{total, info.bmWidth};
            total += info.bmWidth;
            height_ = std::max(height_, static_cast<int>(info.bmHeight));
        } else {
            pieces_[i] = Piece{total, 0};
        }
    }
    const HDC window = GetDC(m_hWnd);
    strip_ = CreateCompatibleDC(window);
    // Made compatible with the window's DC, since a new memory DC holds a monochrome bitmap and
    // would give a monochrome strip.
    stripBitmap_ = CreateCompatibleBitmap(window, std::max(total, 1), std::max(height_, 1));
    previousBitmap_ = SelectObject(strip_, stripBitmap_);
    const HDC source = CreateCompatibleDC(window);
    for (int i = 0; i < 4; ++i) {
        if (bitmaps[i] == nullptr) continue;
        const HGDIOBJ previous = SelectObject(source, bitmaps[i]);
        BitBlt(strip_, pieces_[i].x, 0, pieces_[i].width, height_, source, 0, 0, SRCCOPY);
        SelectObject(source, previous);
        DeleteObject(bitmaps[i]);
    }
    DeleteDC(source);
    ReleaseDC(m_hWnd, window);
    // The font still belongs to the parent and is not deleted here. Null means the system font,
    // and then the DC's own font is used.
    font_ = reinterpret_cast<HFONT>(::SendMessageW(::GetParent(m_hWnd), WM_GETFONT, 0, 0));
    // selectedTab_ keeps its value, so the tab later added at that index shows as selected.
    tabs_.clear();
}

void CMyTabs::AddTab(LPCWSTR text) {
    if (text == nullptr || m_hWnd == nullptr) return;
    Tab tab{text, 0};
    const HDC dc = GetDC(m_hWnd);
    const HGDIOBJ previous = font_ != nullptr ? SelectObject(dc, font_) : nullptr;
    SIZE size{};
    GetTextExtentPoint32W(dc, tab.text.c_str(), static_cast<int>(tab.text.size()), &size);
    if (previous != nullptr) SelectObject(dc, previous);
    ReleaseDC(m_hWnd, dc);
    tab.textWidth = size.cx;
    tabs_.push_back(std::move(tab));
    // With edges 6 and 10, texts 40 and 50 wide give 10 + 64 + 74 = 148. The 8 is the padding, 4
    // on each side of the text.
    int width = 10;
    for (const Tab& t : tabs_) width += RightWidth() + LeftWidth() + t.textWidth + 8;
    SetWindowPos(m_hWnd, nullptr, 0, 0, width, height_, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMyTabs::RemoveTab(std::size_t index) {
    if (tabs_.empty() || index >= tabs_.size()) return;
    tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(index));
    Repaint();
}

void CMyTabs::SelectTab(std::size_t index) {
    if (tabs_.empty()) return;
    selectedTab_ = index;
    Repaint();
}

void CMyTabs::Repaint() {
    if (m_hWnd == nullptr) return;
    InvalidateRect(m_hWnd, nullptr, TRUE);
    UpdateWindow(m_hWnd);
}

// Adds up tab widths from the left; a tab excludes its left bound and includes its right one. With
// edges 6 and 10, texts 40 and 50 and tab 0 selected, x 1 to 59 hits tab 0 and 60 to 127 tab 1.
int CMyTabs::HitTest(int x) const {
    int left = 0;
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        const int width = i == selectedTab_
                              ? tabs_[i].textWidth + RightWidth() / 2 + LeftWidth() + 8
                              : (i == 0 ? LeftWidth() : RightWidth() / 2) + tabs_[i].textWidth +
                                    RightWidth() / 2 + 8;
        if (left < x && x <= left + width) return static_cast<int>(i);
        left += width;
    }
    return -1;
}

LRESULT CMyTabs::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(m_hWnd, &paint);
    if (dc == nullptr) return 0;
    if (tabs_.empty()) {
        EndPaint(m_hWnd, &paint);
        return 0;
    }
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    FillRect(dc, &client, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const HGDIOBJ previousFont = font_ != nullptr ? SelectObject(dc, font_) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    const HGDIOBJ previousPen = SelectObject(dc, borderPen_);
    int x = 0;
    int selectedLeft = 0;
    int selectedRight = 0;
    const int textY = height_ / 2 - 8;
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        const Tab& tab = tabs_[i];
        if (i != selectedTab_) {
            if (i == 0) x += LeftWidth();
            TextOutW(dc, x + 4, textY, tab.text.c_str(), static_cast<int>(tab.text.size()));
            x += tab.textWidth + 8;
            if (i > 0) x += LeftWidth();
            continue;
        }
        selectedLeft = x;
        BitBlt(dc, x, 0, LeftWidth(), height_, strip_, pieces_[1].x, 0, SRCCOPY);
        x += LeftWidth();
        // TRIVERTEX colours carry the 8-bit value in the high byte, so the shade runs from
        // RGB(155, 180, 172) at the top to white at the bottom.
        TRIVERTEX vertices[2] = {{x, 0, 0x9B00, 0xB400, 0xAC00, 0xFF00},
                                 {x + tab.textWidth + 8, height_, 0xFF00, 0xFF00, 0xFF00, 0xFF00}};
        GRADIENT_RECT band{0, 1};
        GradientFill(dc, vertices, 2, &band, 1, GRADIENT_FILL_RECT_V);
        MoveToEx(dc, x, 0, nullptr);
        LineTo(dc, x + tab.textWidth + 8, 0);
        TextOutW(dc, x + 4, textY, tab.text.c_str(), static_cast<int>(tab.text.size()));
        x += tab.textWidth + 8;
        BitBlt(dc, x, 0, RightWidth(), height_, strip_, pieces_[3].x, 0, SRCCOPY);
        x += RightWidth();
        selectedRight = x;
    }
    // The bottom line is drawn in two parts that leave a gap under the selected tab. With edges 6
    // and 10 and tab 0 selected with a text 40 wide, the gap is x 0 to 64. The ends at -10 and
    // 1000 are clipped by the window.
    MoveToEx(dc, -10, height_ - 1, nullptr);
    LineTo(dc, selectedLeft, height_ - 1);
    MoveToEx(dc, selectedRight, height_ - 1, nullptr);
    LineTo(dc, 1000, height_ - 1);
    SelectObject(dc, previousPen);
    if (previousFont != nullptr) SelectObject(dc, previousFont);
    EndPaint(m_hWnd, &paint);
    return 0;
}

LRESULT CMyTabs::OnButtonDown(UINT, WPARAM, LPARAM lparam, BOOL&) {
    // Client coordinates are signed, so the low word is cast to short before use.
    const int hit = HitTest(static_cast<short>(LOWORD(lparam)));
    if (hit >= 0) ::PostMessageW(::GetParent(m_hWnd), WM_TAB_CLICKED, static_cast<WPARAM>(hit), 1);
    return 0;
}

LRESULT CMyTabs::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    FreeStrip();
    // Leaves the message unhandled so that the default processing still runs.
    handled = FALSE;
    return 0;
}

}  // namespace Orvex::TreePane
