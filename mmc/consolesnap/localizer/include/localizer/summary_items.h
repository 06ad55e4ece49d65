// What the settings summaries share: inserting a text-only item at the end of its parent's
// children, expanding it, and filling a text format.
#pragma once

#include "controls/tree_view.h"
#include "kernel/types.h"
#include "user/window.h"

#include <string>
#include <vector>

namespace localizer::detail {

// Value words of the summaries.
inline constexpr UINT kYesText = 230;
inline constexpr UINT kNoText = 231;
inline constexpr UINT kScanText = 237;
inline constexpr UINT kNoScanText = 238;

// The new item under parent (the root when null), last of its children; null when the tree
// refuses it.
HTREEITEM InsertSummaryItem(HWND tree, HTREEITEM parent, const std::wstring& text);
// Expands the item; nothing for null.
void ExpandSummaryItem(HWND tree, HTREEITEM item);
// The format (with one %d) filled with the number into a buffer of 1024 characters, cut there.
std::wstring FormatNumber(const std::wstring& format, int number);
// The texts joined with "; ".
std::wstring JoinList(const std::vector<std::wstring>& texts);

}  // namespace localizer::detail
