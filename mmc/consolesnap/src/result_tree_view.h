// A tree view of result lines, each marked by the icon of its status (2, 1 or 0), as the import
// and export wizards report what they did.
#pragma once

#include "controls/image_list.h"
#include "controls/tree_view.h"
#include "kernel/types.h"

#include <map>
#include <optional>
#include <string>

namespace Orvex {

class ResultTreeView {
public:
    // Keeps the window (may be null) and builds the image list.
    explicit ResultTreeView(HWND tree = nullptr);
    ~ResultTreeView();
    ResultTreeView(const ResultTreeView&) = delete;
    ResultTreeView& operator=(const ResultTreeView&) = delete;

    // Keeps the window, builds a new image list and sets it as the tree's normal image list.
    void Attach(HWND tree);
    // Inserts the line with the status's image; expanded and bold as asked. Null on failure.
    HTREEITEM Insert(const std::wstring& text, HTREEITEM parent, HTREEITEM after, int status,
                     bool expanded, bool bold);
    // The same without the expanded state, with the item data when given.
    HTREEITEM InsertWithData(const std::wstring& text, HTREEITEM parent, HTREEITEM after,
                             int status, std::optional<LPARAM> data, bool bold);
    // TVM_INSERTITEM as the caller built it.
    HTREEITEM InsertItem(const TVINSERTSTRUCTW& insert);
    // The image of a status; -1 for an unknown one.
    int ImageOf(int status) const;
    HIMAGELIST images() const noexcept { return images_; }

private:
    void BuildImages();
    HTREEITEM InsertLine(const std::wstring& text, HTREEITEM parent, HTREEITEM after, int status,
                         UINT state, std::optional<LPARAM> data, bool bold);

    HWND tree_ = nullptr;
    HIMAGELIST images_ = nullptr;
    std::map<int, int> imageOfStatus_;
};

}  // namespace Orvex
