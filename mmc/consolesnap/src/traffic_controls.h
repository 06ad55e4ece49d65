// Small helpers of the traffic pages over the combo boxes and report lists of a dialog.
#pragma once

#include "controls/list_view.h"
#include "kernel/types.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/window.h"

#include <string>

namespace Orvex::TrafficControls {

// Appends an item with its data.
void ComboAdd(HWND dialog, int id, const std::wstring& text, LONG data);
// Selects the first item with that data; false (selection unchanged) when none has it.
bool ComboSelectData(HWND dialog, int id, LONG data);
// The selected item's data; fallback when nothing is selected.
LONG ComboSelectedData(HWND dialog, int id, LONG fallback);
// A column of a report list.
void ListAddColumn(HWND list, int index, const std::wstring& text, int width);
// Appends a row with its item parameter; its index.
int ListAddRow(HWND list, const std::wstring& text, LPARAM param);
void ListSetText(HWND list, int row, int column, const std::wstring& text);
// The row whose item parameter is param; -1 for none.
int ListFindParam(HWND list, LPARAM param);
// Selects and focuses the row.
void ListSelectRow(HWND list, int row);

}  // namespace Orvex::TrafficControls
