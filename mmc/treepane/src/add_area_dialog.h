// The dialog through which a person adds or changes a scan area or an exclusion: a predefined
// area, a drive or folder, or a file (or a NetApp server's name), checked before it closes.
#pragma once

#include "scope_path.h"
#include "settings_tree.h"
#include "smart_dialog.h"

#include "user/controls.h"

#include <string>
#include <vector>

namespace Orvex::TreePane {

class CAddAreaDlg : public CSmartDialog {
public:
    // Editing mode when kind is not 0: the area's path fills the field of its kind.
    CAddAreaDlg(LONG taskType, bool isArea, CSettingsTree& model, bool isLocal, LPCWSTR computer,
                long kind, const ComponentPath* path);

    BEGIN_MSG_MAP(CAddAreaDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(268, BN_CLICKED, OnKindChanged)
    COMMAND_HANDLER(269, BN_CLICKED, OnKindChanged)
    COMMAND_HANDLER(270, BN_CLICKED, OnKindChanged)
    COMMAND_HANDLER(273, BN_CLICKED, OnBrowseFolder)
    COMMAND_HANDLER(275, BN_CLICKED, OnBrowseFile)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    CHAIN_MSG_MAP(CSmartDialog)
    END_MSG_MAP()

    // 11189 / 11192 (real-time area / exclusion), 11191 / 11193 otherwise.
    int GetHelpTopic() override;
    // The paths chosen, all of the returned node kind.
    long GetResult(std::vector<ComponentPath>& paths) const;

    const std::wstring& folderText() const noexcept { return folderText_; }
    const std::wstring& fileText() const noexcept { return fileText_; }
    const std::wstring& serverText() const noexcept { return serverText_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnKindChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnBrowseFolder(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnBrowseFile(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnOK(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);

    bool IsRealTime() const { return taskType_ == 4097 || taskType_ == 513; }
    void ReadControls();
    void WriteControls();
    void ApplyKind();
    void ShowError(UINT text);
    void ShowAlreadyIncluded();
    // The syntax test of a typed path; false after its message.
    bool ValidatePathSyntax(const std::wstring& text, bool& unc);
    bool ParseFolderPath(const std::wstring& text, ComponentPath& path);
    bool ParseFilePath(const std::wstring& text, ComponentPath& path);

    LONG taskType_;
    bool isArea_;
    bool isLocal_;
    bool editing_;
    int initialKind_ = 0;
    ComponentPath editedPath_;
    std::wstring computer_;
    CSettingsTree& model_;
    std::wstring serverText_;
    std::wstring folderText_;
    std::wstring fileText_;
    int kind_ = 0;
    long predefinedKind_ = 17;
};

namespace detail {

// The paths of a field: one unquoted path (blanks included) or several quoted ones.
std::vector<std::wstring> SplitPathList(const std::wstring& text);

}  // namespace detail

}  // namespace Orvex::TreePane
