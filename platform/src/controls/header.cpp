// The header class: items drawn as buttons in their order, clicked (HDN_ITEMCLICKW with
// HDS_BUTTONS) and sized by the divider at their right edge (HDN_BEGINTRACKW, HDN_TRACKW,
// HDN_ENDTRACKW). Every change of an item, by the user or by HDM_SETITEMW, goes through
// HDN_ITEMCHANGINGW, which may veto, and HDN_ITEMCHANGEDW.
#include "controls/header.h"

#include "ui/control_base.h"

#include "controls/controls_internal.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message.h"
#include "user/paint.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace platform::ui {
namespace {

constexpr int kDividerGrip = 4;
constexpr int kTextPadding = 6;

struct HeaderItem {
    int width = 0;
    std::wstring text;
    int fmt = HDF_LEFT | HDF_STRING;
    LPARAM param = 0;
    int image = -1;
    HBITMAP bitmap = nullptr;
};

struct Header {
    std::vector<HeaderItem> items;
    std::vector<int> order;  // position -> item
    HFONT font = nullptr;
    HIMAGELIST images = nullptr;
    int pressed = -1;
    int tracking = -1;
    int track_start_x = 0;
    int track_start_width = 0;
};

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

bool Valid(const Header& h, int item) {
    return item >= 0 && static_cast<std::size_t>(item) < h.items.size();
}

int Height(HWND hwnd, const Header& h) {
    const HDC hdc = GetDC(hwnd);
    SelectControlFont(hwnd, hdc, h.font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(hdc, &metrics);
    ReleaseDC(hwnd, hdc);
    return metrics.tmHeight + 7;
}

RECT ItemRect(HWND hwnd, const Header& h, int item) {
    RECT client{};
    GetClientRect(hwnd, &client);
    int x = 0;
    for (int index : h.order) {
        const int width = h.items[static_cast<std::size_t>(index)].width;
        if (index == item) return RECT{x, 0, x + width, client.bottom};
        x += width;
    }
    return RECT{x, 0, x, client.bottom};
}

// The item under the point and whether it is on that item's divider.
HDHITTESTINFO HitTest(HWND hwnd, const Header& h, POINT pt) {
    HDHITTESTINFO info{};
    info.pt = pt;
    info.iItem = -1;
    RECT client{};
    GetClientRect(hwnd, &client);
    if (pt.y < 0) info.flags |= HHT_ABOVE;
    if (pt.y >= client.bottom) info.flags |= HHT_BELOW;
    if (pt.x < 0) info.flags |= HHT_TOLEFT;
    if (pt.x >= client.right) info.flags |= HHT_TORIGHT;
    if (info.flags != 0) return info;
    // A divider wins over the item it borders; the last one's grip reaches past its edge.
    for (auto it = h.order.rbegin(); it != h.order.rend(); ++it) {
        const RECT rect = ItemRect(hwnd, h, *it);
        if (pt.x >= rect.right - kDividerGrip && pt.x < rect.right + kDividerGrip) {
            info.flags = HHT_ONDIVIDER;
            info.iItem = *it;
            return info;
        }
    }
    for (int index : h.order) {
        const RECT rect = ItemRect(hwnd, h, index);
        if (pt.x >= rect.left && pt.x < rect.right) {
            info.flags = HHT_ONHEADER;
            info.iItem = index;
            return info;
        }
    }
    info.flags = HHT_NOWHERE;
    return info;
}

LRESULT NotifyHeader(HWND hwnd, UINT code, int item, int button, HDITEMW* data) {
    NMHEADERW nm{};
    nm.iItem = item;
    nm.iButton = button;
    nm.pitem = data;
    return SendNotify(hwnd, code, nm.hdr);
}

void ReadItem(const Header& h, int item, HDITEMW& out) {
    const HeaderItem& it = h.items[static_cast<std::size_t>(item)];
    if (out.mask & HDI_WIDTH) out.cxy = it.width;
    if (out.mask & HDI_FORMAT) out.fmt = it.fmt;
    if (out.mask & HDI_LPARAM) out.lParam = it.param;
    if (out.mask & HDI_IMAGE) out.iImage = it.image;
    if (out.mask & HDI_BITMAP) out.hbm = it.bitmap;
    if (out.mask & HDI_ORDER) {
        const auto pos = std::find(h.order.begin(), h.order.end(), item);
        out.iOrder = static_cast<int>(pos - h.order.begin());
    }
    if ((out.mask & HDI_TEXT) && out.pszText != nullptr && out.cchTextMax > 0) {
        const std::size_t n =
            std::min<std::size_t>(it.text.size(), static_cast<std::size_t>(out.cchTextMax) - 1);
        std::wmemcpy(out.pszText, it.text.data(), n);
        out.pszText[n] = L'\0';
    }
}

void WriteItem(HeaderItem& it, const HDITEMW& in) {
    if (in.mask & HDI_WIDTH) it.width = std::max(0, in.cxy);
    if (in.mask & HDI_FORMAT) it.fmt = in.fmt;
    if (in.mask & HDI_LPARAM) it.param = in.lParam;
    if (in.mask & HDI_IMAGE) it.image = in.iImage;
    if (in.mask & HDI_BITMAP) it.bitmap = in.hbm;
    if ((in.mask & HDI_TEXT) && in.pszText != nullptr && in.pszText != LPSTR_TEXTCALLBACKW)
        it.text = in.pszText;
}

void MoveInOrder(Header& h, int item, int position) {
    h.order.erase(std::find(h.order.begin(), h.order.end(), item));
    position = std::clamp(position, 0, static_cast<int>(h.order.size()));
    h.order.insert(h.order.begin() + position, item);
}

// A change of an item through the notifications; false when vetoed or invalid.
bool ChangeItem(HWND hwnd, Header& h, int item, const HDITEMW& in) {
    if (!Valid(h, item)) return false;
    HDITEMW proposed = in;
    if (NotifyHeader(hwnd, HDN_ITEMCHANGINGW, item, 0, &proposed) != 0) return false;
    if (!IsWindow(hwnd) || !Valid(h, item)) return false;
    WriteItem(h.items[static_cast<std::size_t>(item)], in);
    if (in.mask & HDI_ORDER) MoveInOrder(h, item, in.iOrder);
    InvalidateRect(hwnd, nullptr, TRUE);
    HDITEMW changed = in;
    NotifyHeader(hwnd, HDN_ITEMCHANGEDW, item, 0, &changed);
    return true;
}

LRESULT InsertItem(HWND hwnd, Header& h, int at, const HDITEMW* in) {
    if (in == nullptr || at < 0) return -1;
    at = std::min(at, static_cast<int>(h.items.size()));
    HeaderItem item;
    WriteItem(item, *in);
    h.items.insert(h.items.begin() + at, item);
    for (int& index : h.order) {
        if (index >= at) ++index;
    }
    const int position = (in->mask & HDI_ORDER) ? in->iOrder : at;
    h.order.insert(h.order.begin() + std::clamp(position, 0, static_cast<int>(h.order.size())), at);
    InvalidateRect(hwnd, nullptr, TRUE);
    return at;
}

bool DeleteItem(HWND hwnd, Header& h, int item) {
    if (!Valid(h, item)) return false;
    h.items.erase(h.items.begin() + item);
    h.order.erase(std::find(h.order.begin(), h.order.end(), item));
    for (int& index : h.order) {
        if (index > item) --index;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

UINT TextFormat(int fmt) {
    UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | DT_END_ELLIPSIS;
    switch (fmt & HDF_JUSTIFYMASK) {
        case HDF_RIGHT:
            return format | DT_RIGHT;
        case HDF_CENTER:
            return format | DT_CENTER;
    }
    return format | DT_LEFT;
}

void Paint(HWND hwnd, const Header& h, HDC hdc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    FillRect(hdc, &client, GetSysColorBrush(COLOR_BTNFACE));
    SelectControlFont(hwnd, hdc, h.font);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    for (int index : h.order) {
        const HeaderItem& item = h.items[static_cast<std::size_t>(index)];
        RECT rect = ItemRect(hwnd, h, index);
        if (rect.right <= rect.left) continue;
        DrawFrameControl(hdc, &rect, DFC_BUTTON,
                         DFCS_BUTTONPUSH | (h.pressed == index ? DFCS_PUSHED : 0));
        RECT text = rect;
        text.left += kTextPadding;
        text.right -= kTextPadding;
        int cx = 0;
        int cy = 0;
        if ((item.fmt & HDF_IMAGE) && h.images != nullptr && item.image >= 0 &&
            ImageList_GetIconSize(h.images, &cx, &cy)) {
            const int y = rect.top + (rect.bottom - rect.top - cy) / 2;
            if (item.fmt & HDF_BITMAP_ON_RIGHT) {
                ImageList_Draw(h.images, item.image, hdc, text.right - cx, y, ILD_NORMAL);
                text.right -= cx + 2;
            } else {
                ImageList_Draw(h.images, item.image, hdc, text.left, y, ILD_NORMAL);
                text.left += cx + 2;
            }
        }
        if ((item.fmt & HDF_BITMAP) && item.bitmap != nullptr) {
            // The bitmap in a square of the item's height, beside the text.
            const int side = std::max(0, static_cast<int>(rect.bottom - rect.top) - 4);
            const int x = (item.fmt & HDF_BITMAP_ON_RIGHT) ? text.right - side : text.left;
            if (const HDC source = CreateCompatibleDC(hdc)) {
                const HGDIOBJ old = SelectObject(source, item.bitmap);
                BitBlt(hdc, x, rect.top + 2, side, side, source, 0, 0, SRCCOPY);
                SelectObject(source, old);
                DeleteDC(source);
            }
            if (item.fmt & HDF_BITMAP_ON_RIGHT)
                text.right -= side + 2;
            else
                text.left += side + 2;
        }
        if (item.fmt & (HDF_SORTUP | HDF_SORTDOWN)) {
            // The sort mark: a small arrow at the right.
            const int mid = (rect.top + rect.bottom) / 2;
            const bool up = (item.fmt & HDF_SORTUP) != 0;
            for (int row = 0; row < 4; ++row) {
                const int half = up ? row : 3 - row;
                RECT line{text.right - 8 + 3 - half, mid - 2 + row, text.right - 8 + 4 + half,
                          mid - 1 + row};
                FillRect(hdc, &line, GetSysColorBrush(COLOR_BTNTEXT));
            }
            text.right -= 10;
        }
        if (item.fmt & HDF_STRING || !(item.fmt & (HDF_BITMAP | HDF_IMAGE)))
            DrawTextW(hdc, item.text.c_str(), static_cast<int>(item.text.size()), &text,
                      TextFormat(item.fmt));
    }
}

void MouseDown(HWND hwnd, Header& h, LPARAM lparam, bool double_click) {
    const POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    const HDHITTESTINFO hit = HitTest(hwnd, h, pt);
    if (hit.flags & HHT_ONDIVIDER) {
        if (double_click) {
            NotifyHeader(hwnd, HDN_DIVIDERDBLCLICKW, hit.iItem, 0, nullptr);
            return;
        }
        HDITEMW item{};
        item.mask = HDI_WIDTH;
        item.cxy = h.items[static_cast<std::size_t>(hit.iItem)].width;
        if (NotifyHeader(hwnd, HDN_BEGINTRACKW, hit.iItem, 0, &item) != 0) return;
        if (!IsWindow(hwnd) || !Valid(h, hit.iItem)) return;
        h.tracking = hit.iItem;
        h.track_start_x = pt.x;
        h.track_start_width = item.cxy;
        SetCapture(hwnd);
        return;
    }
    if (!(hit.flags & HHT_ONHEADER)) return;
    if (double_click) {
        NotifyHeader(hwnd, HDN_ITEMDBLCLICKW, hit.iItem, 0, nullptr);
        return;
    }
    if (!(Style(hwnd) & HDS_BUTTONS)) return;
    h.pressed = hit.iItem;
    SetCapture(hwnd);
    InvalidateRect(hwnd, nullptr, TRUE);
}

int TrackedWidth(const Header& h, LPARAM lparam) {
    return std::max(0, h.track_start_width + GET_X_LPARAM(lparam) - h.track_start_x);
}

void MouseMove(HWND hwnd, Header& h, LPARAM lparam) {
    if (h.tracking < 0 || !Valid(h, h.tracking)) return;
    HDITEMW item{};
    item.mask = HDI_WIDTH;
    item.cxy = TrackedWidth(h, lparam);
    if (NotifyHeader(hwnd, HDN_TRACKW, h.tracking, 0, &item) != 0) {
        h.tracking = -1;
        ReleaseCapture();
        return;
    }
    if (IsWindow(hwnd) && (Style(hwnd) & HDS_FULLDRAG) && Valid(h, h.tracking))
        ChangeItem(hwnd, h, h.tracking, item);
}

void MouseUp(HWND hwnd, Header& h, LPARAM lparam) {
    if (h.tracking >= 0) {
        const int tracked = h.tracking;
        h.tracking = -1;
        ReleaseCapture();
        if (!Valid(h, tracked)) return;
        HDITEMW item{};
        item.mask = HDI_WIDTH;
        item.cxy = TrackedWidth(h, lparam);
        NotifyHeader(hwnd, HDN_ENDTRACKW, tracked, 0, &item);
        if (IsWindow(hwnd) && Valid(h, tracked)) ChangeItem(hwnd, h, tracked, item);
        return;
    }
    if (h.pressed < 0) return;
    const int pressed = h.pressed;
    h.pressed = -1;
    ReleaseCapture();
    InvalidateRect(hwnd, nullptr, TRUE);
    const HDHITTESTINFO hit = HitTest(hwnd, h, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
    if ((hit.flags & HHT_ONHEADER) && hit.iItem == pressed)
        NotifyHeader(hwnd, HDN_ITEMCLICKW, pressed, 0, nullptr);
}

}  // namespace

LRESULT HeaderProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        Header* h = AttachModel<Header>(hwnd, message);
        if (h == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
        switch (message) {
            case HDM_GETITEMCOUNT:
                return static_cast<LRESULT>(h->items.size());
            case HDM_INSERTITEMW:
                return InsertItem(hwnd, *h, static_cast<int>(wparam),
                                  reinterpret_cast<const HDITEMW*>(lparam));
            case HDM_DELETEITEM:
                return DeleteItem(hwnd, *h, static_cast<int>(wparam)) ? TRUE : FALSE;
            case HDM_GETITEMW: {
                auto* out = reinterpret_cast<HDITEMW*>(lparam);
                if (out == nullptr || !Valid(*h, static_cast<int>(wparam))) return FALSE;
                ReadItem(*h, static_cast<int>(wparam), *out);
                return TRUE;
            }
            case HDM_SETITEMW: {
                const auto* in = reinterpret_cast<const HDITEMW*>(lparam);
                if (in == nullptr) return FALSE;
                return ChangeItem(hwnd, *h, static_cast<int>(wparam), *in) ? TRUE : FALSE;
            }
            case HDM_LAYOUT: {
                auto* layout = reinterpret_cast<HDLAYOUT*>(lparam);
                if (layout == nullptr || layout->prc == nullptr || layout->pwpos == nullptr)
                    return FALSE;
                RECT& rect = *layout->prc;
                const int height = (Style(hwnd) & HDS_HIDDEN) ? 0 : Height(hwnd, *h);
                layout->pwpos->hwnd = hwnd;
                layout->pwpos->hwndInsertAfter = nullptr;
                layout->pwpos->x = rect.left;
                layout->pwpos->y = rect.top;
                layout->pwpos->cx = rect.right - rect.left;
                layout->pwpos->cy = height;
                layout->pwpos->flags = SWP_NOZORDER;
                rect.top += height;
                return TRUE;
            }
            case HDM_HITTEST: {
                auto* info = reinterpret_cast<HDHITTESTINFO*>(lparam);
                if (info == nullptr) return -1;
                *info = HitTest(hwnd, *h, info->pt);
                return info->iItem;
            }
            case HDM_GETITEMRECT: {
                auto* rect = reinterpret_cast<RECT*>(lparam);
                if (rect == nullptr || !Valid(*h, static_cast<int>(wparam))) return FALSE;
                *rect = ItemRect(hwnd, *h, static_cast<int>(wparam));
                return TRUE;
            }
            case HDM_SETIMAGELIST: {
                const HIMAGELIST old = h->images;
                h->images = reinterpret_cast<HIMAGELIST>(lparam);
                InvalidateRect(hwnd, nullptr, TRUE);
                return reinterpret_cast<LRESULT>(old);
            }
            case HDM_GETIMAGELIST:
                return reinterpret_cast<LRESULT>(h->images);
            case HDM_ORDERTOINDEX: {
                const auto position = static_cast<std::size_t>(wparam);
                return position < h->order.size() ? h->order[position]
                                                  : static_cast<LRESULT>(wparam);
            }
            case HDM_GETORDERARRAY: {
                auto* out = reinterpret_cast<int*>(lparam);
                if (out == nullptr || wparam != h->order.size()) return FALSE;
                std::copy(h->order.begin(), h->order.end(), out);
                return TRUE;
            }
            case HDM_SETORDERARRAY: {
                const auto* in = reinterpret_cast<const int*>(lparam);
                if (in == nullptr || wparam != h->order.size()) return FALSE;
                std::vector<int> order(in, in + wparam);
                std::vector<int> sorted = order;
                std::sort(sorted.begin(), sorted.end());
                for (std::size_t i = 0; i < sorted.size(); ++i) {
                    if (sorted[i] != static_cast<int>(i)) return FALSE;
                }
                h->order = std::move(order);
                InvalidateRect(hwnd, nullptr, TRUE);
                return TRUE;
            }
            case WM_SETFONT:
                h->font = reinterpret_cast<HFONT>(wparam);
                if (LOWORD(lparam)) InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            case WM_GETFONT:
                return reinterpret_cast<LRESULT>(h->font);
            case WM_LBUTTONDOWN:
                MouseDown(hwnd, *h, lparam, false);
                return 0;
            case WM_LBUTTONDBLCLK:
                MouseDown(hwnd, *h, lparam, true);
                return 0;
            case WM_MOUSEMOVE:
                MouseMove(hwnd, *h, lparam);
                return 0;
            case WM_LBUTTONUP:
                MouseUp(hwnd, *h, lparam);
                return 0;
            case WM_CAPTURECHANGED:
                if (reinterpret_cast<HWND>(lparam) != hwnd) {
                    h->tracking = -1;
                    if (h->pressed >= 0) InvalidateRect(hwnd, nullptr, TRUE);
                    h->pressed = -1;
                }
                return 0;
            case WM_RBUTTONUP: {
                NMHDR header{};
                if (SendNotify(hwnd, NM_RCLICK, header) != 0) return 0;
                return DefWindowProcW(hwnd, message, wparam, lparam);
            }
            case WM_ERASEBKGND:
            case WM_PAINT:
            case WM_PRINTCLIENT:
                return *HandlePaint(hwnd, message, wparam, [&](HDC hdc) { Paint(hwnd, *h, hdc); });
            case CCM_SETUNICODEFORMAT:
            case CCM_GETUNICODEFORMAT:
                return TRUE;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    } catch (...) {
        return 0;
    }
}

}  // namespace platform::ui
