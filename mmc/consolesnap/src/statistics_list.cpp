// The statistics pages' list helpers.
#include "statistics_list.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"

#include "user/control_messages.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/resource_loaders.h"
#include "user/timer.h"
#include "user/window.h"

#include <algorithm>

namespace Orvex::detail {

namespace {
// Fills and draws list-view controls through window messages. A page's list has two layouts:
// ResetStatisticsColumns gives it headed name and value columns, for InsertListRow and
// SetListValue to fill, and ShowErrorRow replaces them with one row of text and an icon.
// MakeListFonts and MakeErrorImages prepare the handles that ShowErrorRow and DrawStatisticsRow
// take as arguments, so they have to run before these. No state is kept here between calls: fonts
// and images live in the caller's variables.
constexpr WORD kErrorIcon = 108;
constexpr UINT kNameColumnText = 189;
constexpr UINT kValueColumnText = 190;
constexpr UINT kNoDataText = 231;
}  // namespace

void InsertListColumn(HWND list, int index, UINT text, int width) {
    // The title lives until the function ends, which is long enough because SendMessageW returns
    // only after the control has handled the message.
    const std::wstring title = LoadText(text);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.fmt = LVCFMT_LEFT;
    column.pszText = const_cast<LPWSTR>(title.c_str());
    column.cx = width;
    ::SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&column));
}

void InsertListRow(HWND list, int row, const std::wstring& text, int image) {
    LVITEMW item{};
    // Without LVIF_IMAGE the control ignores iImage. With the flag set, -1 would mean
    // I_IMAGECALLBACK, a request to the parent window for the image.
    item.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0);
    item.iItem = row;
    item.pszText = const_cast<LPWSTR>(text.c_str());
    item.iImage = image;
    ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void SetListStyleBit(HWND list, LONG_PTR bit, bool set) {
    const LONG_PTR style = ::GetWindowLongPtrW(list, GWL_STYLE);
    ::SetWindowLongPtrW(list, GWL_STYLE, set ? (style | bit) : (style & ~bit));
}

void SetListValue(HWND list, std::size_t row, ULONG value) {
    SetListText(list, row, std::to_wstring(value));
}

void SetListText(HWND list, std::size_t row, const std::wstring& text) {
    // LVM_SETITEMTEXTW takes the row from wParam and needs no mask. It changes an existing row and
    // adds none, so InsertListRow has to come first.
    LVITEMW item{};
    item.iSubItem = 1;
    item.pszText = const_cast<LPWSTR>(text.c_str());
    ::SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
}

void ResetStatisticsColumns(HWND list, int nameWidth, int valueWidth) {
    ::SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
    ::SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    SetListStyleBit(list, LVS_NOCOLUMNHEADER, false);
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // The new column 0 pushes the old columns to 1 and 2. They are deleted from the right, because
    // deleting 1 first would move 2 down to 1. After an error row only one old column exists, and
    // the deletion of 2 simply fails.
    InsertListColumn(list, 0, kNameColumnText, nameWidth);
    ::SendMessageW(list, LVM_DELETECOLUMN, 2, 0);
    ::SendMessageW(list, LVM_DELETECOLUMN, 1, 0);
    InsertListColumn(list, 1, kValueColumnText, valueWidth);
}

void StartRefreshTimer(HWND page, const ConnectionHolder& connection, UINT_PTR id, UINT local,
                       UINT remote) {
    // No connection counts as local. SetTimer with an id already in use on the page replaces that
    // timer, so a repeated call changes the interval and adds no second timer.
    const bool isLocal = !connection || connection->GetImpl() == nullptr || connection->IsLocal();
    ::SetTimer(page, id, isLocal ? local : remote, nullptr);
}

std::wstring NoDataText(const ConnectionHolder& connection, HRESULT hr) {
    const std::wstring computer = connection && connection->GetImpl() != nullptr
                                      ? connection->GetComputerName()
                                      : std::wstring();
    return LoadText(kNoDataText) + L" (" + GetErrorMessage(hr, nullptr, computer) + L")";
}

void MakeListFonts(HWND list, HFONT& normal, HFONT& bold) {
    normal = reinterpret_cast<HFONT>(::SendMessageW(list, WM_GETFONT, 0, 0));
    // On entry bold must be null or a font the caller owns, since it is deleted here. normal stays
    // the list's property and must not be deleted. When no bold font can be made, bold is left
    // null and DrawStatisticsRow falls back to normal.
    if (bold != nullptr) DeleteObject(bold);
    bold = nullptr;
    LOGFONTW logical{};
    if (normal != nullptr && GetObjectW(normal, sizeof logical, &logical) != 0) {
        logical.lfWeight = 600;
        bold = CreateFontIndirectW(&logical);
    }
}

void MakeErrorImages(HIMAGELIST& images) {
    if (images != nullptr) return;
    images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
    if (images == nullptr) return;
    const auto icon = static_cast<HICON>(
        ::LoadImageW(GetResourceInstance(), MAKEINTRESOURCEW(kErrorIcon), IMAGE_ICON, 16, 16, 0));
    if (icon != nullptr) ImageList_AddIcon(images, icon);
}

void ShowErrorRow(HWND list, HIMAGELIST images, HFONT font, const std::wstring& text,
                  int minWidth) {
    ::SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    ::SendMessageW(list, LVM_DELETECOLUMN, 1, 0);
    ::SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
    SetListStyleBit(list, LVS_NOCOLUMNHEADER, true);
    // Image 0 is the icon MakeErrorImages adds. For the width below, a text of 200 pixels with
    // minWidth 180 gives 240, and with minWidth 300 gives 300.
    InsertListRow(list, 0, text, 0);
    ::SendMessageW(list, LVM_SETCOLUMNWIDTH, 0,
                   std::max(TextWidth(list, font, text) + 40, minWidth));
}

int TextWidth(HWND window, HFONT font, const std::wstring& text) {
    int width = 0;
    if (const HDC dc = ::GetDC(window); dc != nullptr) {
        const HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        if (GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size)) {
            width = size.cx;
        }
        // The former font goes back before the context is released, so that the caller's font is
        // not left selected in it.
        SelectObject(dc, old);
        ::ReleaseDC(window, dc);
    }
    return width;
}

int WidestRowText(HWND list, HFONT font, std::size_t limit) {
    const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    // The extra character holds the terminating null, which cchTextMax counts: a limit of 10 needs
    // a buffer of 11.
    std::wstring buffer(limit + 1, L'\0');
    int widest = 0;
    for (int row = 0; row < count; ++row) {
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(buffer.size());
        const auto length = static_cast<std::size_t>(::SendMessageW(
            list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
        widest = std::max(widest, TextWidth(list, font, buffer.substr(0, std::min(length, limit))));
    }
    return widest;
}

LRESULT DrawStatisticsRow(NMLVCUSTOMDRAW& draw, COLORREF colour, HFONT normal, HFONT bold) {
    switch (draw.nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
        case CDDS_ITEMPREPAINT:
            // CDRF_NOTIFYSUBITEMDRAW has the same value as CDRF_NOTIFYITEMDRAW, so this one answer
            // asks for the rows at the first stage and for their cells at the second.
            return CDRF_NOTIFYSUBITEMDRAW;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
            // Colour 0 stands for no highlight, so pure black cannot serve as a highlight colour.
            if (colour != 0 && bold != nullptr) {
                SelectObject(draw.nmcd.hdc, bold);
                draw.clrText = colour;
            } else if (normal != nullptr) {
                // Selected explicitly because the context may still hold the bold font from a cell
                // drawn before.
                SelectObject(draw.nmcd.hdc, normal);
            }
            return CDRF_NEWFONT;
        default:
            return CDRF_DODEFAULT;
    }
}

}  // namespace Orvex::detail
