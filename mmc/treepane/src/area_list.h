// The area list of the scope editor: one row per scan area or exclusion with its icon, check
// box and security level, its context menu and the commands that add, edit and remove areas;
// and the row helpers the state pages share.
#pragma once

#include "scope_path.h"
#include "settings_tree.h"

#include "atl/window.h"

#include "controls/image_list.h"
#include "kernel/types.h"

#include <string>

namespace Orvex::TreePane {

// The area icons, in the order of the kinds' image indexes; the caller destroys it.
HIMAGELIST CreateAreaImageList();
// The image index of a node kind.
int AreaImageIndex(long kind);
// The row's text: the name (or the fixed text of kinds 6 to 12) and its suffix in " <...>".
std::wstring AreaRowText(long kind, const std::wstring& name, bool scanObjects, bool scanSubfolders,
                         bool scanSubfiles, bool scanSectors);
// Writes one row (row < 0 appends); the row's index, -1 on failure.
int RenderAreaRow(HWND list, long kind, const std::wstring& name, bool checked, bool scanObjects,
                  bool scanSubfolders, bool scanSubfiles, bool scanSectors, LONG level, int row);
// Appends a row of an on-access area type without suffix; the row's index, -1 on failure.
int AddAreaListItem(HWND list, LONG areaType, const std::wstring& name, bool checked, LONG level);

// Menu 219's commands.
inline constexpr UINT kCmdRemoveArea = 32778;
inline constexpr UINT kCmdAddArea = 32780;
inline constexpr UINT kCmdAddExclusion = 32781;
inline constexpr UINT kCmdEditArea = 32786;
inline constexpr UINT kCmdAddProtectionArea = 32787;
inline constexpr UINT kCmdSubfoldersOn = 32790;
inline constexpr UINT kCmdSubfoldersOff = 32791;
inline constexpr UINT kCmdFilesOn = 32792;
inline constexpr UINT kCmdFilesOff = 32793;
inline constexpr UINT kFirstTemplateCommand = 100;
inline constexpr std::size_t kMaxTemplateCommands = 100;

// Replaces the items of menu with the model's template names as commands 100, 101, ... (at most
// kMaxTemplateCommands); the number of templates, 0 without a model.
std::size_t FillTemplateMenu(HMENU menu, const CSettingsTree* model);

class CMegaList : public CWindowImpl<CMegaList> {
public:
    ~CMegaList() override;

    BEGIN_MSG_MAP(CMegaList)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    END_MSG_MAP()

    // Rebuilds the image list, the columns and the rows from the model's export.
    void Fill(LONG taskType, CSettingsTree* model, bool readOnly, bool isLocal,
              const std::wstring& serverName);
    // The row's kind and path (its text cut at " <"); false for a row that does not exist.
    bool GetRowInfo(int row, long& kind, ComponentPath& path) const;
    // Column 1 gets the level text when the row is checked, else is emptied.
    void SetRowLevel(int row, LONG level);
    // Menu 219 trimmed for the row (-1: none); the caller destroys it. Null when it cannot be
    // loaded.
    HMENU BuildMenu(int row);
    // The host's notification of its list (NM_RCLICK, NM_DBLCLK): the menu or the edit.
    bool OnNotify(const NMHDR& header);
    // Runs a menu command for the selected row; false for a command that is not the list's.
    bool RunCommand(UINT id);

    int selectedRow() const noexcept { return selectedRow_; }
    void SetSelectedRow(int row) noexcept { selectedRow_ = row; }

private:
    LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCommand(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    bool IsRealTime() const { return taskType_ == 4097 || taskType_ == 513; }
    bool IsScopeLocked() const;
    void RemoveSelected();
    void AddArea(bool include);
    void EditSelected();
    bool SetScanFlag(UINT id);
    void ApplyPolicy(const CSettingsTree::NodePtr& node) const;
    void Refill() { Fill(taskType_, model_, readOnly_, isLocal_, serverName_); }

    bool readOnly_ = false;
    bool isLocal_ = true;
    LONG taskType_ = 0;
    HIMAGELIST images_ = nullptr;
    int selectedRow_ = -1;
    std::wstring serverName_;
    CSettingsTree* model_ = nullptr;
    bool filled_ = false;
};

}  // namespace Orvex::TreePane
