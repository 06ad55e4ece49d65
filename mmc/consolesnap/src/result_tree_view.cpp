// The result tree view.
#include "result_tree_view.h"

#include "consolesnap/module.h"

#include "user/message.h"
#include "user/resource_loaders.h"

#include <vector>

namespace Orvex {

// Builds the images but does not give them to the tree; that happens in Attach.
ResultTreeView::ResultTreeView(HWND tree) : tree_(tree) { BuildImages(); }

ResultTreeView::~ResultTreeView() {
    if (images_ != nullptr) ImageList_Destroy(images_);
}

void ResultTreeView::BuildImages() {
    if (images_ != nullptr) ImageList_Destroy(images_);
    // The old indexes belong to the list just destroyed.
    imageOfStatus_.clear();
    // Room for three 16 by 16 images, growing by one.
    images_ = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 1);
    // Keys 2, 1 and 0 get the images 0, 1 and 2.
    for (const auto& [status, icon] : {std::pair{2, 108}, std::pair{1, 111}, std::pair{0, 115}}) {
        // An icon that does not load adds no image and its status stays out of the map. The later
        // ones then move down: without icon 111, status 0 gets image 1.
        const auto handle = static_cast<HICON>(LoadImageW(
            GetResourceInstance(), MAKEINTRESOURCEW(icon), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
        const int index = ImageList_AddIcon(images_, handle);
        // The image list keeps a copy, and an icon loaded without LR_SHARED belongs to the caller.
        if (handle != nullptr) DestroyIcon(handle);
        if (index >= 0) imageOfStatus_[status] = index;
    }
}

void ResultTreeView::Attach(HWND tree) {
    tree_ = tree;
    // The new list has to exist before it can be set on the tree.
    BuildImages();
    // The tree keeps using the list; this object owns it.
    SendMessageW(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images_));
}

int ResultTreeView::ImageOf(int status) const {
    const auto found = imageOfStatus_.find(status);
    return found == imageOfStatus_.end() ? -1 : found->second;
}

HTREEITEM ResultTreeView::InsertLine(const std::wstring& text, HTREEITEM parent, HTREEITEM after,
                                     int status, UINT state, std::optional<LPARAM> data,
                                     bool bold) {
    // The control gets a copy of its own.
    std::vector<wchar_t> buffer(text.begin(), text.end());
    // The structure wants a writable, terminated string, which the const text cannot give; the
    // buffer must live until the insert returns.
    buffer.push_back(L'\0');
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = buffer.data();
    // The same image for both states, so the status icon does not change when the line is
    // selected.
    insert.item.iImage = insert.item.iSelectedImage = ImageOf(status);
    if (state != 0) {
        insert.item.mask |= TVIF_STATE;
        // The mask equals the state, so just the requested bits are set.
        insert.item.state = insert.item.stateMask = state;
    }
    // The optional tells "no data" from a data value of 0, which is passed on.
    if (data) {
        insert.item.mask |= TVIF_PARAM;
        insert.item.lParam = *data;
    }
    const HTREEITEM item = InsertItem(insert);
    // Bold is set in a second message on the finished item. Its mask covers TVIS_BOLD alone, so an
    // expanded state from the insert is kept.
    if (item != nullptr && bold) {
        TVITEMW change{};
        change.mask = TVIF_STATE;
        change.hItem = item;
        change.state = change.stateMask = TVIS_BOLD;
        SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&change));
    }
    return item;
}

HTREEITEM ResultTreeView::Insert(const std::wstring& text, HTREEITEM parent, HTREEITEM after,
                                 int status, bool expanded, bool bold) {
    // Expanded is passed as an item state at the insert, when the line has no children yet.
    return InsertLine(text, parent, after, status, expanded ? TVIS_EXPANDED : 0, std::nullopt,
                      bold);
}

HTREEITEM ResultTreeView::InsertWithData(const std::wstring& text, HTREEITEM parent,
                                         HTREEITEM after, int status, std::optional<LPARAM> data,
                                         bool bold) {
    return InsertLine(text, parent, after, status, 0, data, bold);
}

HTREEITEM ResultTreeView::InsertItem(const TVINSERTSTRUCTW& insert) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

}  // namespace Orvex
