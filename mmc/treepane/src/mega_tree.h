// The scan-area tree of the scope editor: the computer's groups, drives, folders and files with
// their check boxes, filled from the area model and the drive list, folders listed on demand
// through the browsing source, virtual areas in blue, its context menu 211 and commands.
#pragma once

#include "browsing_source.h"
#include "checked_tree.h"
#include "settings_tree.h"

#include "user/input.h"
#include "user/message.h"

#include <string>
#include <vector>

namespace Orvex::TreePane {

// The tree's messages to its host.
inline constexpr UINT kTreeCheckChanged = WM_APP + 3;  // posted: a check was changed
inline constexpr UINT kTreeExpandItem = WM_APP + 8;  // posted: item shows "Соединение..."
inline constexpr UINT kTreeAddVirtualItem = WM_APP + 9;  // posted: kind 14 or 15 to add
inline constexpr UINT kTreeUncName = WM_APP + 10;        // posted: item got a UNC name
inline constexpr UINT kTreeMouseWheel = WM_APP + 11;     // sent: non-zero lets the tree scroll

// Menu 211's commands.
inline constexpr UINT kCmdAddVirtualDrive = 32768;
inline constexpr UINT kCmdAddVirtualFolder = 32769;
inline constexpr UINT kCmdAddVirtualFile = 32770;
inline constexpr UINT kCmdRemoveVirtualArea = 32771;
inline constexpr UINT kCmdSelectSubfolders = 32774;
inline constexpr UINT kCmdUnselectSubfolders = 32775;
inline constexpr UINT kCmdSelectFiles = 32776;
inline constexpr UINT kCmdUnselectFiles = 32777;
inline constexpr UINT kCmdRemoveNetworkObject = 32782;
inline constexpr UINT kCmdAddNetworkFolder = 32783;
inline constexpr UINT kCmdRename = 32785;
inline constexpr UINT kCmdRefresh = 32788;
inline constexpr UINT kCmdAddNetworkFile = 32789;

// Where an area's settings are shown when the tree loads them (the embedded settings sheet).
class IAreaSettingsSheet {
public:
    virtual ~IAreaSettingsSheet() = default;
    virtual void SetAreaSettings(long kind, const SettingsGroup& settings, bool trustedZone,
                                 bool scopeLocked) = 0;
};

class CInPlaceCombo;

class CMegaTree : public CCheckedTree {
public:
    CMegaTree();
    ~CMegaTree() override;

    // Map 0: the tree's own messages; map 1: the host's, which it passes here first.
    BEGIN_MSG_MAP(CMegaTree)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroyTree)
    MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
    MESSAGE_HANDLER(WM_MOUSEWHEEL, OnMouseWheel)
    MESSAGE_HANDLER(kRestartEdit, OnRestartEdit)
    ALT_MSG_MAP(1)
    NOTIFY_HANDLER(kScopeTreeId, NM_CUSTOMDRAW, OnCustomDraw)
    NOTIFY_HANDLER(kScopeTreeId, NM_DBLCLK, OnDoubleClick)
    NOTIFY_HANDLER(kScopeTreeId, NM_CLICK, OnClick)
    NOTIFY_HANDLER(kScopeTreeId, TVN_ITEMEXPANDINGW, OnItemExpanding)
    NOTIFY_HANDLER(kScopeTreeId, NM_RCLICK, OnRightClick)
    NOTIFY_HANDLER(kScopeTreeId, TVN_ENDLABELEDITW, OnEndLabelEdit)
    COMMAND_RANGE_HANDLER(kCmdAddVirtualDrive, kCmdAddNetworkFile, OnCommand)
    END_MSG_MAP()

    // Rebuilds the tree from the model and the drives; the source and the model stay the
    // host's.
    void FillTree(bool realTimeMode, bool readOnly, bool trustedZone, IBrowsingSource* source,
                  CSettingsTree* model, const std::vector<DriveEntry>& drives);
    // Lists an expanded item's children through the browsing source.
    void FillChildren(HTREEITEM item);
    // Deletes the item's children and lists them again.
    void Refresh(HTREEITEM item);
    // The user's click on the item's check box.
    void ToggleCheck(HTREEITEM item);
    // Menu 211 trimmed for the item, which becomes the current item; the caller destroys it.
    // Null when it cannot be loaded.
    HMENU BuildMenu(HTREEITEM item);
    // Runs a command of menu 211 on the current item; false without a model or for another id.
    bool RunCommand(UINT id);
    // Adds a new virtual folder (14) or file (15) below the current item and edits its name.
    void AddNewItem(long kind);
    void SetCurrentItem(HTREEITEM item) noexcept { currentItem_ = item; }
    HTREEITEM currentItem() const noexcept { return currentItem_; }
    void SetSettingsSheet(IAreaSettingsSheet* sheet) noexcept { sheet_ = sheet; }
    bool IsReadOnly() const noexcept { return readOnly_; }

    bool GetItemInfo(HTREEITEM item, long& kind, bool& checked, ComponentPath& path) override;
    UINT ComputeCheckState(HTREEITEM item) override;
    bool MayBeFullyChecked(HTREEITEM item) override;

    static constexpr UINT kRestartEdit = WM_APP + 20;

private:
    friend class CInPlaceCombo;

    LRESULT OnDestroyTree(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnKeyDown(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnMouseWheel(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnRestartEdit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCustomDraw(int id, LPNMHDR header, BOOL& handled);
    LRESULT OnDoubleClick(int id, LPNMHDR header, BOOL& handled);
    LRESULT OnClick(int id, LPNMHDR header, BOOL& handled);
    LRESULT OnItemExpanding(int id, LPNMHDR header, BOOL& handled);
    LRESULT OnRightClick(int id, LPNMHDR header, BOOL& handled);
    LRESULT OnEndLabelEdit(int id, LPNMHDR header, BOOL& handled);
    LRESULT OnCommand(WORD code, WORD id, HWND control, BOOL& handled);

    // The item under the cursor and the hit-test flags.
    HTREEITEM ItemAtCursor(UINT& flags) const;
    // The state an entry's node gives its item (fill step and listing alike).
    UINT StateOfNode(const CSettingsTree::NodePtr& node, long listedKind) const;
    bool SettingsEqual(const SettingsGroup& a, const SettingsGroup& b) const;
    void ApplyPolicy(const CSettingsTree::NodePtr& node) const;
    void RecomputeAncestors(HTREEITEM item);
    void InsertPlaceholder(HTREEITEM item, UINT text);
    void SetLabelEditing(bool on);
    void StartEditing(HTREEITEM item);
    void RemoveCurrentArea(bool networkOnly);
    void SetScanFlag(bool subfolders, bool on);
    void AddNetworkObject(long kind);
    void OpenDriveCombo(HTREEITEM item, const std::wstring& current);
    // The label edit's outcome: true when the edit ended.
    bool EndLabelEdit(HTREEITEM item, const wchar_t* text);
    void RenameNode(const CSettingsTree::NodePtr& node, const std::wstring& name,
                    std::size_t level);

    bool realTimeMode_ = false;
    bool readOnly_ = false;
    bool trustedZone_ = false;
    IBrowsingSource* source_ = nullptr;
    CSettingsTree* model_ = nullptr;
    IAreaSettingsSheet* sheet_ = nullptr;
    HTREEITEM currentItem_ = nullptr;
    HIMAGELIST images_ = nullptr;
    CInPlaceCombo* combo_ = nullptr;
    bool newItemPending_ = false;
};

}  // namespace Orvex::TreePane
