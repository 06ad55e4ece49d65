// What the two trusted-zone pages share about their lists: the sort marks of the header, the
// text of the sorted column, and the refusal of check-box changes while a policy locks the list.
#pragma once

#include "gdi/wingdi.h"

#include "controls/list_view.h"
#include "kernel/types.h"
#include "user/resource_loaders.h"

#include <string>

namespace Orvex {

// The two header bitmaps (by default 202 ascending, 201 descending) of the resource module,
// loaded with the flags of LoadImageW; owned.
class SortMarks {
public:
    SortMarks() : SortMarks(202, 201, LR_DEFAULTCOLOR) {}
    SortMarks(WORD ascending, WORD descending, UINT flags);
    ~SortMarks();
    SortMarks(const SortMarks&) = delete;
    SortMarks& operator=(const SortMarks&) = delete;

    // Every header item loses its bitmap; the sorted column (none for -1) shows the mark of the
    // direction to the right of its text.
    void Draw(HWND list, int column, bool ascending) const;

private:
    HBITMAP ascending_ = nullptr;
    HBITMAP descending_ = nullptr;
};

// _wcsicmp of the two texts, negated for descending order.
int CompareTexts(const std::wstring& a, const std::wstring& b, bool ascending);
// True for a change of a row's check box (its state image).
bool IsCheckChange(const NMLISTVIEW& change);
// The row's check state.
bool RowChecked(HWND list, int row);

}  // namespace Orvex
