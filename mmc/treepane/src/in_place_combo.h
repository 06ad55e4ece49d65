// The drop-down list of drive letters that the scan-area tree opens over a virtual drive's
// label; losing the focus ends the edit as a label edit of the tree with the chosen letter.
#pragma once

#include "atl/window.h"

#include "controls/tree_view.h"

#include <string>
#include <vector>

namespace Orvex::TreePane {

class CMegaTree;

// Control id of the combo box.
inline constexpr int kInPlaceComboId = 7;

class CInPlaceCombo : public CWindowImpl<CInPlaceCombo> {
public:
    CInPlaceCombo(CMegaTree& tree, HTREEITEM item) : tree_(tree), item_(item) {}

    BEGIN_MSG_MAP(CInPlaceCombo)
    MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
    END_MSG_MAP()

    // Opens over the item's label with the letters, current (or the first) selected, and takes
    // the focus; false when the window cannot be made.
    bool Open(const std::vector<std::wstring>& letters, const std::wstring& current);
    // The tree forgets the combo box once its window is gone.
    void OnFinalMessage(HWND) override;

private:
    LRESULT OnKeyDown(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnKillFocus(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    CMegaTree& tree_;
    HTREEITEM item_;
    bool ended_ = false;
};

}  // namespace Orvex::TreePane
