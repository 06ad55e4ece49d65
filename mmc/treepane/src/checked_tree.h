// A tree view whose items carry four-state check boxes (1 unchecked, 2 checked, 3 unavailable,
// 4 mixed), with the state of an item computed from its children and the area path read from
// its chain of ancestors.
#pragma once

#include "scope_path.h"

#include "atl/window.h"

#include "controls/image_list.h"
#include "controls/tree_view.h"

#include <string>

namespace Orvex::TreePane {

inline constexpr UINT kStateUnchecked = 1;
inline constexpr UINT kStateChecked = 2;
inline constexpr UINT kStateUnavailable = 3;
inline constexpr UINT kStateMixed = 4;
// The control id of the tree in the scope editor's dialog.
inline constexpr int kScopeTreeId = 201;

class CCheckedTree : public CWindowImpl<CCheckedTree> {
public:
    ~CCheckedTree() override;

    BEGIN_MSG_MAP(CCheckedTree)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    // The state image index; 0 reads as 1.
    UINT GetCheckState(HTREEITEM item) const;
    void SetCheckState(HTREEITEM item, UINT state);
    // Writes the state bits of mask.
    void SetItemState(HTREEITEM item, UINT state, UINT mask);
    // Every descendant gets state; with onlyUnchecked only those in state 1.
    void CheckSubtree(HTREEITEM item, UINT state, bool onlyUnchecked);
    // The item gets 2 or 1, its subtree the same, then each ancestor its computed state.
    void SetCheck(HTREEITEM item, bool checked, bool onlyUnchecked);
    // Each direct child of kind (or its virtual twin) gets 2 or 1 with its whole subtree.
    void CheckChildrenOfKind(HTREEITEM item, long kind, bool checked);
    // Deletes every item and loads the state images anew.
    void ResetTree();
    // A virtual drive under the virtual-drive group (made when missing); null on failure.
    HTREEITEM AddVirtualDriveItem(const std::wstring& text);
    // An item of kind under the network group (made when missing); null on failure.
    HTREEITEM AddNetworkItem(const std::wstring& text, long kind);

    // The item's kind, checked state and area path; false when the item cannot be read.
    virtual bool GetItemInfo(HTREEITEM item, long& kind, bool& checked, ComponentPath& path);
    // The state the item's children give it.
    virtual UINT ComputeCheckState(HTREEITEM item);
    // Whether an item whose children are all checked may show as checked.
    virtual bool MayBeFullyChecked(HTREEITEM item);

    // Item helpers: the kind (low 16 bits of the item data), text (at most 260 characters),
    // relatives; 0, the empty text or null for none.
    long KindOf(HTREEITEM item) const;
    std::wstring TextOf(HTREEITEM item) const;
    HTREEITEM ChildOf(HTREEITEM item) const;
    HTREEITEM NextOf(HTREEITEM item) const;
    HTREEITEM ParentOf(HTREEITEM item) const;
    HTREEITEM RootItem() const;
    // The direct child of parent (null: the top level) of kind; null when none.
    HTREEITEM FindChildOfKind(HTREEITEM parent, long kind) const;

protected:
    // Inserts an item with text, kind as its data, state and the kind's image; null on failure.
    HTREEITEM InsertItem(HTREEITEM parent, HTREEITEM after, const std::wstring& text, long kind,
                         UINT state);
    LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    // The image of a kind in the normal image list.
    virtual int ImageOf(long kind) const;
    // The generic state computation, whatever the derived class does.
    UINT ComputeFromChildren(HTREEITEM item);

    HIMAGELIST stateImages_ = nullptr;
};

}  // namespace Orvex::TreePane
