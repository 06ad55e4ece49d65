// What the statistics pages share in their list of counters: columns and rows, the fonts of the
// highlighted rows, the error row with its icon and the custom drawing of a row; the text
// widths by which lists fit a column.
#pragma once

#include "connector/connector_registry.h"
#include "gdi/wingdi.h"

#include "controls/image_list.h"
#include "controls/list_view.h"
#include "kernel/types.h"

#include <string>

namespace Orvex::detail {

void InsertListColumn(HWND list, int index, UINT text, int width);
// image < 0: a row without an image.
void InsertListRow(HWND list, int row, const std::wstring& text, int image);
void SetListStyleBit(HWND list, LONG_PTR bit, bool set);
// The value column (1) of the row.
void SetListValue(HWND list, std::size_t row, ULONG value);
void SetListText(HWND list, std::size_t row, const std::wstring& text);
// No rows and no image list; the headed columns "Имя" and "Значение" of the widths in place of
// those the list had (the error row's or the template's); full-row selection.
void ResetStatisticsColumns(HWND list, int nameWidth, int valueWidth);
// The page's refresh timer: every local milliseconds on the local computer, remote otherwise.
void StartRefreshTimer(HWND page, const ConnectionHolder& connection, UINT_PTR id, UINT local,
                       UINT remote);
// Text 231 with the reason of the failure, as the connection's computer names it, in parentheses.
std::wstring NoDataText(const ConnectionHolder& connection, HRESULT hr);
// normal := the list's font; bold := the same with weight 600 (the old bold one deleted first).
void MakeListFonts(HWND list, HFONT& normal, HFONT& bold);
// The 16 x 16 image list of the error row's icon 108, once.
void MakeErrorImages(HIMAGELIST& images);
// The width of the text drawn in font on the window's context; 0 when it cannot be measured.
int TextWidth(HWND window, HFONT font, const std::wstring& text);
// The widest of the rows' texts (column 0, at most limit characters each) in font.
int WidestRowText(HWND list, HFONT font, std::size_t limit);
// One headerless row of the text with the error image in place of the values; column 0 as wide
// as the text in font plus 40 pixels, minWidth at least.
void ShowErrorRow(HWND list, HIMAGELIST images, HFONT font, const std::wstring& text, int minWidth);
// The custom drawing: a highlighted row (colour not 0) in bold and the colour, others normal.
LRESULT DrawStatisticsRow(NMLVCUSTOMDRAW& draw, COLORREF colour, HFONT normal, HFONT bold);

}  // namespace Orvex::detail
