// The items and texts the settings summaries share.
#include "localizer/summary_items.h"

#include "crt/wide_printf.h"
#include "user/message.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace localizer::detail {

// Adds items to a settings summary tree through window messages and builds the texts for them. A
// null parent puts the item at the top level; each new item goes last among its siblings, so the
// order of calls is the order shown. The returned handle can be the parent of later items or go to
// ExpandSummaryItem, which ignores null.
HTREEITEM InsertSummaryItem(HWND tree, HTREEITEM parent, const std::wstring& text) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent != nullptr ? parent : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<LPWSTR>(text.c_str());
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

void ExpandSummaryItem(HWND tree, HTREEITEM item) {
    if (item == nullptr) return;
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
}

std::wstring FormatNumber(const std::wstring& format, int number) {
    wchar_t buffer[1024] = {};
    const int length = _snwprintf(buffer, std::size(buffer), format.c_str(), number);
    // A negative length can mean a cut text, which may fill all 1024 characters without a
    // terminator, so the scan is bounded.
    if (length < 0) return std::wstring(buffer, wcsnlen(buffer, std::size(buffer)));
    return std::wstring(buffer,
                        std::min<std::size_t>(static_cast<std::size_t>(length), std::size(buffer)));
}

std::wstring JoinList(const std::vector<std::wstring>& texts) {
    std::wstring joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined += L"; ";
        joined += texts[i];
    }
    return joined;
}

}  // namespace localizer::detail
