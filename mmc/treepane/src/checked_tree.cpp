/*
 * Keeps check marks consistent in a tree view by writing a state down an item's subtree and then
 * recomputing each ancestor from its children. The control itself is the only store: the kind sits
 * in the item data, the check state in the state-image bits, and the helpers read both back by
 * messages. Paths are not stored either but rebuilt by walking up the parents. The state image
 * list belongs to this object; ResetTree makes it, so the check boxes have no pictures before that
 * call.
 */
#include "checked_tree.h"

#include "area_list.h"
#include "area_node_kind.h"
#include "module.h"

#include "user/message.h"
#include "user/resource_loaders.h"

namespace Orvex::TreePane {

namespace {

constexpr int kStateBitmap = 206;
constexpr UINT kVirtualDrivesText = 5012;
constexpr UINT kNetworkPlacesText = 5004;
// The text buffers are one character longer than this, for the terminating null.
constexpr int kMaxText = 260;

}  // namespace

CCheckedTree::~CCheckedTree() {
    // OnDestroy sets the pointer to null after freeing the list, so the list is destroyed once
    // whichever of the two runs first.
    if (stateImages_ != nullptr) ImageList_Destroy(stateImages_);
}

LRESULT CCheckedTree::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    // The control lets go of the list before it is destroyed; otherwise it would hold a dead
    // handle.
    if (m_hWnd != nullptr) SendMessageW(m_hWnd, TVM_SETIMAGELIST, TVSIL_STATE, 0);
    if (stateImages_ != nullptr) ImageList_Destroy(stateImages_);
    stateImages_ = nullptr;
    // Left unhandled so that the tree view's own WM_DESTROY processing still runs.
    handled = FALSE;
    return 0;
}

long CCheckedTree::KindOf(HTREEITEM item) const {
    TVITEMW data{};
    data.mask = TVIF_PARAM | TVIF_HANDLE;
    data.hItem = item;
    if (item == nullptr ||
        !SendMessageW(m_hWnd, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data))) {
        return 0;
    }
    // Only the low 16 bits count as the kind. No kind has the value 0, so 0 can stand for an item
    // that cannot be read.
    return static_cast<long>(data.lParam & 0xFFFF);
}

std::wstring CCheckedTree::TextOf(HTREEITEM item) const {
    wchar_t text[kMaxText + 1] = {};
    TVITEMW data{};
    data.mask = TVIF_TEXT | TVIF_HANDLE;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = kMaxText + 1;
    if (item == nullptr ||
        !SendMessageW(m_hWnd, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data))) {
        return {};
    }
    return text;
}

HTREEITEM CCheckedTree::ChildOf(HTREEITEM item) const {
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(m_hWnd, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
}
HTREEITEM CCheckedTree::NextOf(HTREEITEM item) const {
    if (item == nullptr) return nullptr;
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(m_hWnd, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
}
HTREEITEM CCheckedTree::ParentOf(HTREEITEM item) const {
    if (item == nullptr) return nullptr;
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(m_hWnd, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)));
}
HTREEITEM CCheckedTree::RootItem() const {
    return reinterpret_cast<HTREEITEM>(SendMessageW(m_hWnd, TVM_GETNEXTITEM, TVGN_ROOT, 0));
}

HTREEITEM CCheckedTree::FindChildOfKind(HTREEITEM parent, long kind) const {
    for (HTREEITEM child = parent == nullptr ? RootItem() : ChildOf(parent); child != nullptr;
         child = NextOf(child)) {
        if (KindOf(child) == kind) return child;
    }
    return nullptr;
}

UINT CCheckedTree::GetCheckState(HTREEITEM item) const {
    const UINT state = static_cast<UINT>(SendMessageW(
        m_hWnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_STATEIMAGEMASK));
    // The state image index sits in bits 12 to 15: 0x2000 gives 2, checked. Index 0 means that no
    // state image was set and is taken as unchecked.
    const UINT index = (state & TVIS_STATEIMAGEMASK) >> 12;
    return index == 0 ? kStateUnchecked : index;
}

void CCheckedTree::SetCheckState(HTREEITEM item, UINT state) {
    // The mask confines the write to the state-image bits, so selection and expansion stay as they
    // are. State 2 is written as 0x2000.
    SetItemState(item, INDEXTOSTATEIMAGEMASK(state), TVIS_STATEIMAGEMASK);
}

void CCheckedTree::SetItemState(HTREEITEM item, UINT state, UINT mask) {
    TVITEMW data{};
    data.mask = TVIF_STATE | TVIF_HANDLE;
    data.hItem = item;
    data.state = state;
    data.stateMask = mask;
    SendMessageW(m_hWnd, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&data));
}

void CCheckedTree::CheckSubtree(HTREEITEM item, UINT state, bool onlyUnchecked) {
    for (HTREEITEM child = ChildOf(item); child != nullptr; child = NextOf(child)) {
        // A child skipped because of onlyUnchecked is still descended into, so unchecked items
        // below a mixed or unavailable one are reached.
        if (!onlyUnchecked || GetCheckState(child) == kStateUnchecked) SetCheckState(child, state);
        CheckSubtree(child, state, onlyUnchecked);
    }
}

void CCheckedTree::SetCheck(HTREEITEM item, bool checked, bool onlyUnchecked) {
    const UINT state = checked ? kStateChecked : kStateUnchecked;
    SetCheckState(item, state);
    CheckSubtree(item, state, onlyUnchecked);
    // Runs from the nearest parent upward, after the subtree is written, because each computed
    // state reads the children's states just set. With two unchecked siblings, checking one gives
    // 2 and 1, so the parent becomes 4, and the grandparent then becomes 4 through that mixed
    // child.
    for (HTREEITEM parent = ParentOf(item); parent != nullptr; parent = ParentOf(parent)) {
        SetCheckState(parent, ComputeCheckState(parent));
    }
}

// The item itself and its ancestors are not recomputed here. Kind 3 also takes children of kind 13
// through RealKind, whereas kind 13 takes only 13.
void CCheckedTree::CheckChildrenOfKind(HTREEITEM item, long kind, bool checked) {
    const UINT state = checked ? kStateChecked : kStateUnchecked;
    for (HTREEITEM child = ChildOf(item); child != nullptr; child = NextOf(child)) {
        const long childKind = KindOf(child);
        if (childKind != kind && RealKind(childKind) != kind) continue;
        SetCheckState(child, state);
        CheckSubtree(child, state, false);
    }
}

void CCheckedTree::ResetTree() {
    // The old list is detached first, then destroyed, and only then are the items deleted and a
    // new list made. A failure to create the list leaves an empty tree without state images.
    SendMessageW(m_hWnd, TVM_SETIMAGELIST, TVSIL_STATE, 0);
    if (stateImages_ != nullptr) ImageList_Destroy(stateImages_);
    stateImages_ = nullptr;
    SendMessageW(m_hWnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    // Five 16 by 16 images, 0 to 4: a state image index of 0 means none, so states 1 to 4 use the
    // images after the first.
    stateImages_ = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 5, 5);
    if (stateImages_ == nullptr) return;
    const HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageW(GetResourceInstance(), MAKEINTRESOURCEW(kStateBitmap), IMAGE_BITMAP, 0, 0, 0));
    if (bitmap != nullptr) {
        // White becomes the transparent colour. The image list copies the bitmap, which is why it
        // can be deleted right after.
        ImageList_AddMasked(stateImages_, bitmap, RGB(255, 255, 255));
        DeleteObject(bitmap);
    }
    SendMessageW(m_hWnd, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(stateImages_));
}

int CCheckedTree::ImageOf(long kind) const { return AreaImageIndex(kind); }

HTREEITEM CCheckedTree::InsertItem(HTREEITEM parent, HTREEITEM after, const std::wstring& text,
                                   long kind, UINT state) {
    // The insert structure wants a writable text pointer, hence the copy; the tree view keeps its
    // own text.
    std::wstring copy = text;
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent == nullptr ? TVI_ROOT : parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = copy.data();
    insert.item.lParam = kind;
    insert.item.state = INDEXTOSTATEIMAGEMASK(state);
    insert.item.stateMask = TVIS_STATEIMAGEMASK;
    insert.item.iImage = ImageOf(kind);
    // The same image for both cases keeps the icon unchanged when the item is selected.
    insert.item.iSelectedImage = insert.item.iImage;
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(m_hWnd, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

HTREEITEM CCheckedTree::AddVirtualDriveItem(const std::wstring& text) {
    const HTREEITEM root = RootItem();
    if (root == nullptr) return nullptr;
    // The group is looked up on each call and made at first use, so later drives join the same
    // group. It stays even when inserting the drive then fails.
    HTREEITEM group = FindChildOfKind(root, kNodeVirtualDrives);
    if (group == nullptr) {
        group = InsertItem(root, TVI_LAST, LoadText(kVirtualDrivesText), kNodeVirtualDrives,
                           kStateUnchecked);
    }
    if (group == nullptr) return nullptr;
    return InsertItem(group, TVI_LAST, text, kNodeVirtualDrive, kStateUnchecked);
}

HTREEITEM CCheckedTree::AddNetworkItem(const std::wstring& text, long kind) {
    const HTREEITEM root = RootItem();
    if (root == nullptr) return nullptr;
    HTREEITEM group = FindChildOfKind(root, kNodeNetworkPlaces);
    if (group == nullptr) {
        // A new network group goes directly after the removable-disk group, or last when there is
        // none.
        const HTREEITEM removable = FindChildOfKind(root, kNodeRemovableDisks);
        group = InsertItem(root, removable != nullptr ? removable : TVI_LAST,
                           LoadText(kNetworkPlacesText), kNodeNetworkPlaces, kStateUnchecked);
    }
    if (group == nullptr) return nullptr;
    return InsertItem(group, TVI_LAST, text, kind, kStateUnchecked);
}

// Path parts run from the outermost to the item itself: a file a.txt in folder Docs on drive C:
// gives C:, Docs, a.txt. The computer, the groups and placeholders succeed with an empty path, so
// callers must look at the kind too.
bool CCheckedTree::GetItemInfo(HTREEITEM item, long& kind, bool& checked, ComponentPath& path) {
    wchar_t text[kMaxText + 1] = {};
    TVITEMW data{};
    data.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_HANDLE;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = kMaxText + 1;
    data.stateMask = TVIS_STATEIMAGEMASK;
    if (item == nullptr ||
        !SendMessageW(m_hWnd, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data))) {
        return false;
    }
    kind = static_cast<long>(data.lParam & 0xFFFF);
    checked = (data.state & TVIS_STATEIMAGEMASK) >> 12 == kStateChecked;
    path.clear();
    const std::wstring own = text;
    // A drive, a network resource or a UNC text is a complete path start, so no ancestor is added.
    if (IsDriveKind(kind) || kind == kNodeNetworkResource || IsUncPath(own)) {
        path.push_back(own);
        return true;
    }
    if (!IsFileKind(kind) && !IsFolderKind(kind)) return true;
    path.push_back(own);
    for (HTREEITEM parent = ParentOf(item); parent != nullptr; parent = ParentOf(parent)) {
        const long parentKind = KindOf(parent);
        // The virtual-drive group and the top-level item are containers, not path parts, so the
        // walk ends before adding them.
        if (parentKind == kNodeVirtualDrives || ParentOf(parent) == nullptr) break;
        const std::wstring parentText = TextOf(parent);
        path.push_front(parentText);
        if (IsDriveKind(parentKind) || parentKind == kNodeNetworkResource ||
            IsUncPath(parentText)) {
            break;
        }
    }
    return true;
}

UINT CCheckedTree::ComputeCheckState(HTREEITEM item) { return ComputeFromChildren(item); }

UINT CCheckedTree::ComputeFromChildren(HTREEITEM item) {
    const HTREEITEM first = ChildOf(item);
    // A leaf has nothing to compute from and keeps its own state.
    if (first == nullptr) return GetCheckState(item);
    long kind = 0;
    bool checked = false;
    ComponentPath path;
    // The qualified call skips an override in a derived class. A first child that is a
    // placeholder, or has kind 0, gives no state to derive from, so the item keeps its own.
    if (CCheckedTree::GetItemInfo(first, kind, checked, path) &&
        (kind == kNodePlaceholder || kind == 0)) {
        return GetCheckState(item);
    }
    // The first child that is not unavailable sets the reference; unavailable children before
    // it would otherwise let unchecked ones after them show as checked.
    bool seenUnchecked = false;
    bool seenChecked = false;
    // States 3, 2, 2 give checked; 3, 1, 2 give mixed, since 1 becomes the reference and 2
    // contradicts it. A mixed child settles the result at once.
    for (HTREEITEM child = first; child != nullptr; child = NextOf(child)) {
        const UINT state = GetCheckState(child);
        if (state == kStateMixed) return kStateMixed;
        if (!seenUnchecked && !seenChecked) {
            seenUnchecked = state == kStateUnchecked;
            seenChecked = state == kStateChecked;
            continue;
        }
        if (state == kStateUnchecked && seenChecked) return kStateMixed;
        if (state == kStateChecked && seenUnchecked) return kStateMixed;
    }
    if (seenUnchecked) return kStateUnchecked;
    // Also reached when each child is unavailable, which therefore counts like checked.
    return MayBeFullyChecked(item) ? kStateChecked : kStateMixed;
}

// An override that returns false makes an item with fully checked children show as mixed.
bool CCheckedTree::MayBeFullyChecked(HTREEITEM) { return true; }

}  // namespace Orvex::TreePane
