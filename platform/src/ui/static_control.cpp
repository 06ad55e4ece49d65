// The static class: text (with "&" mnemonics unless SS_NOPREFIX), icons, bitmaps, rectangles and
// etched lines. Without SS_NOTIFY clicks pass to the window below.
#include "ui/control_base.h"

#include "user/controls.h"
#include "user/draw.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/resource_loaders.h"
#include "user/system_metrics.h"

#include <algorithm>

namespace platform::ui {
namespace {

// Keeps what a static window needs between messages and draws it according to the kind in its
// style. StaticProcedure is the entry: it fetches the window's Static through AttachModel, loads
// an icon or bitmap on WM_NCCREATE, fits the window to its icon on WM_CREATE, and later lets
// messages replace the font or image. Painting goes through HandlePaint to Paint, which reads
// style and text from the window each time. The font and image handles are only held here and are
// not freed.
struct Static {
    HFONT font = nullptr;
    HANDLE image = nullptr;
    int icon_size = 0;  // the side an icon is drawn at; 0 for its own
};

// Read from the window on each call, so a style changed after creation takes effect at the next
// use.
DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

// The side of an icon static's icon from a resource, as its layout leaves room: the standard
// icon when it was given no size or room for one, else the small icon, else the room it has.
int FittingIconSize(int cx, int cy) {
    const int room = std::min(cx, cy);
    // With the standard sizes of 32 and 16, a 0x0 control gets 32, a 32x32 one 32, a 40x20 one 16
    // and a 10x10 one 10.
    if (room <= 0 || (cx >= GetSystemMetrics(SM_CXICON) && cy >= GetSystemMetrics(SM_CYICON))) {
        return GetSystemMetrics(SM_CXICON);
    }
    return std::min(room, GetSystemMetrics(SM_CXSMICON));
}

// Handles the kinds from the most independent to the least: owner-drawn, then shapes, which need
// no colours or font, then images, then text. Each branch returns, so text drawing is reached only
// by what is left.
void Paint(HWND hwnd, Static& model, HDC hdc) {
    RECT client;
    GetClientRect(hwnd, &client);
    const DWORD style = Style(hwnd);
    // The kind is a number in the low bits, not a set of flags, so it must be masked out and
    // compared whole.
    const DWORD kind = style & SS_TYPEMASK;
    if (kind == SS_OWNERDRAW) {
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_STATIC;
        item.CtlID = static_cast<UINT>(GetWindowLongPtrW(hwnd, GWLP_ID));
        item.itemAction = ODA_DRAWENTIRE;
        item.hwndItem = hwnd;
        item.hDC = hdc;
        item.rcItem = client;
        // The message is sent, not posted, since the item lives on this stack and the device
        // context is good only during painting. Without a target nothing is drawn.
        if (const HWND parent = NotifyTarget(hwnd)) {
            SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
        }
        return;
    }
    switch (kind) {
        case SS_BLACKRECT:
            FillRect(hdc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
            return;
        case SS_GRAYRECT:
            FillRect(hdc, &client, GetSysColorBrush(COLOR_BTNSHADOW));
            return;
        case SS_WHITERECT:
            FillRect(hdc, &client, GetSysColorBrush(COLOR_WINDOW));
            return;
        case SS_BLACKFRAME:
            FrameRect(hdc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
            return;
        case SS_ETCHEDHORZ:
            // Only the top side is drawn, so the result is a single line along the upper edge
            // however tall the control is; the vertical kind does the same on the left.
            DrawEdge(hdc, &client, EDGE_ETCHED, BF_TOP);
            return;
        case SS_ETCHEDVERT:
            DrawEdge(hdc, &client, EDGE_ETCHED, BF_LEFT);
            return;
        case SS_ETCHEDFRAME:
            DrawEdge(hdc, &client, EDGE_ETCHED, BF_RECT);
            return;
    }
    ControlColors(hwnd, hdc, WM_CTLCOLORSTATIC, COLOR_BTNFACE);
    if (kind == SS_ICON) {
        // At the size it was loaded for, or the own size of one set.
        if (model.image)
            DrawIconEx(hdc, 0, 0, reinterpret_cast<HICON>(model.image), model.icon_size,
                       model.icon_size, 0, nullptr, DI_NORMAL);
        return;
    }
    if (kind == SS_BITMAP) {
        if (model.image) {
            // A bitmap can only be copied from a memory context it is selected into. It is drawn
            // unscaled from the top left corner, and the earlier object is selected back before
            // the context goes, which releases the bitmap for other use.
            const HDC memory = CreateCompatibleDC(hdc);
            const HGDIOBJ before = SelectObject(memory, model.image);
            BITMAP info{};
            GetObjectW(model.image, sizeof info, &info);
            BitBlt(hdc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
            SelectObject(memory, before);
            DeleteDC(memory);
        }
        return;
    }
    SelectControlFont(hwnd, hdc, model.font);
    SetBkMode(hdc, TRANSPARENT);
    // Comes after ControlColors so that grey replaces whatever text colour was set there.
    if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    UINT format = DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS;
    if (kind == SS_CENTER) format = DT_CENTER | DT_WORDBREAK | DT_EXPANDTABS;
    if (kind == SS_RIGHT) format = DT_RIGHT | DT_WORDBREAK | DT_EXPANDTABS;
    // These two kinds stay on one line and drop both wrapping and tab expansion.
    if (kind == SS_SIMPLE || kind == SS_LEFTNOWORDWRAP) format = DT_LEFT | DT_SINGLELINE;
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    // DT_VCENTER works only with DT_SINGLELINE, so wrapping is taken out. SS_CENTER with
    // SS_CENTERIMAGE ends as DT_CENTER, DT_EXPANDTABS, DT_SINGLELINE and DT_VCENTER.
    if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    if (style & SS_ENDELLIPSIS) format |= DT_END_ELLIPSIS;
    if (style & SS_PATHELLIPSIS) format |= DT_PATH_ELLIPSIS;
    const std::wstring text = WindowText(hwnd);
    DrawTextW(hdc, text.c_str(), -1, &client, format);
}

// Returns the earlier handle to the sender instead of freeing it. The size goes back to 0, so
// DrawIconEx uses the new icon's own size and not the one worked out for the old icon.
HANDLE SetImage(HWND hwnd, Static& model, HANDLE image) {
    const HANDLE before = model.image;
    model.image = image;
    model.icon_size = 0;
    InvalidateRect(hwnd, nullptr, TRUE);
    return before;
}

}  // namespace

LRESULT StaticProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        Static* model = AttachModel<Static>(hwnd, message);
        // With no model attached, the message gets default handling.
        if (model == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
        switch (message) {
            case WM_NCCREATE: {
                // An icon or bitmap static names its image by the window text, often a number.
                const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
                const DWORD kind = static_cast<DWORD>(create->style) & SS_TYPEMASK;
                if ((kind == SS_ICON || kind == SS_BITMAP) && create->lpszName != nullptr) {
                    const LPCWSTR name = create->lpszName;
                    // Set before loading, because the same size is asked of LoadImageW and later
                    // used by WM_CREATE and Paint.
                    if (kind == SS_ICON) model->icon_size = FittingIconSize(create->cx, create->cy);
                    // The order matters: a numeric resource id is packed into the pointer and must
                    // not be read as text, so the first character is looked at only for real
                    // strings. LR_SHARED leaves the icon's lifetime to the system.
                    if (IS_INTRESOURCE(name) || name[0] != L'\0') {
                        model->image =
                            kind == SS_ICON
                                ? LoadImageW(create->hInstance, name, IMAGE_ICON, model->icon_size,
                                             model->icon_size, LR_SHARED)
                                : static_cast<HANDLE>(LoadBitmapW(create->hInstance, name));
                    }
                    // The resource name is not passed on to DefWindowProcW as a window text. A
                    // failed load still lets the window be created, with nothing to draw.
                    return TRUE;
                }
                return DefWindowProcW(hwnd, message, wparam, lparam);
            }
            case WM_CREATE:
                // An icon static takes the size of the icon it shows.
                if ((Style(hwnd) & SS_TYPEMASK) == SS_ICON && model->image != nullptr &&
                    model->icon_size > 0 && !(Style(hwnd) & SS_CENTERIMAGE)) {
                    // The zero position is ignored because of SWP_NOMOVE. Statics with
                    // SS_CENTERIMAGE keep the size they were given.
                    SetWindowPos(hwnd, nullptr, 0, 0, model->icon_size, model->icon_size,
                                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                }
                return 0;
            case WM_GETDLGCODE:
                return DLGC_STATIC;
            case WM_NCHITTEST:
                // HTTRANSPARENT makes the system look for another window of the same thread
                // beneath this one. With SS_NOTIFY, default hit testing applies and the click
                // messages below arrive.
                if (!(Style(hwnd) & SS_NOTIFY)) return HTTRANSPARENT;
                break;
            case WM_LBUTTONDOWN:
                if (Style(hwnd) & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
                return 0;
            case WM_LBUTTONDBLCLK:
                if (Style(hwnd) & SS_NOTIFY) NotifyParent(hwnd, STN_DBLCLK);
                return 0;
            case WM_ENABLE:
                if (Style(hwnd) & SS_NOTIFY) NotifyParent(hwnd, wparam ? STN_ENABLE : STN_DISABLE);
                // Repainted with or without SS_NOTIFY, since disabled text is drawn grey.
                InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            case WM_SETFONT:
                model->font = reinterpret_cast<HFONT>(wparam);
                if (LOWORD(lparam)) InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            case WM_GETFONT:
                return reinterpret_cast<LRESULT>(model->font);
            // The icon comes in wparam here, while STM_SETIMAGE carries its handle in lparam. Both
            // fill the same field, and the window's style decides how it is drawn.
            case STM_SETICON:
                return reinterpret_cast<LRESULT>(
                    SetImage(hwnd, *model, reinterpret_cast<HANDLE>(wparam)));
            case STM_GETICON:
                return reinterpret_cast<LRESULT>(model->image);
            case STM_SETIMAGE:
                return reinterpret_cast<LRESULT>(
                    SetImage(hwnd, *model, reinterpret_cast<HANDLE>(lparam)));
            case STM_GETIMAGE:
                return reinterpret_cast<LRESULT>(model->image);
            case WM_SETTEXT: {
                // The text is stored first, so the repaint that follows reads the new one.
                const LRESULT result = DefWindowProcW(hwnd, message, wparam, lparam);
                InvalidateRect(hwnd, nullptr, TRUE);
                return result;
            }
        }
        // Reached by messages not listed above and by WM_NCHITTEST with SS_NOTIFY; an empty result
        // means it was not a painting message.
        if (const auto painted =
                HandlePaint(hwnd, message, wparam, [&](HDC hdc) { Paint(hwnd, *model, hdc); })) {
            return *painted;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    } catch (...) {
        // Exceptions must not leave a window procedure. For WM_NCCREATE this 0 also makes window
        // creation fail.
        return 0;
    }
}

}  // namespace platform::ui
